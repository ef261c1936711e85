// The variation tools: one mutation (under 20 us), a hill-climber generation of 16 (under 1 ms),
// a blend (a morph step), the morph sender's share of a step, and a sweep at wire pace.
#include "engine/editing/patch_model.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"
#include "engine/variation/hill_climb.h"
#include "engine/variation/morph.h"
#include "engine/variation/variation.h"
#include "patch_image.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace orvex;

// A patch with every value drawn within its row's range and the ranges ordered.
Bytes RandomPatch(unsigned seed) {
    Bytes image = bench::TemporaryPatchImage(0x20); // the name all blanks
    std::mt19937 rng(seed);
    for (const VariationParam& v : VariationParams()) {
        const PatchParam& p = v.param;
        const ValueRange r = PatchParamRange(image, p.grid, p.row);
        WriteImageValue(image, PatchParamPos(p), PatchParamSize(p),
                        std::uniform_int_distribution<int>(r.min, r.max)(rng));
    }
    for (int t = 1; t <= 4; ++t) {
        for (int lower : {kVelocityLowerRow, kKeyLowerRow}) {
            const int lo = PatchParamPos({GridTones, lower, t});
            const int hi = PatchParamPos({GridTones, lower + 1, t});
            const int a = ReadImageValue(image, lo, 1);
            const int b = ReadImageValue(image, hi, 1);
            WriteImageValue(image, lo, 1, std::min(a, b));
            WriteImageValue(image, hi, 1, std::max(a, b));
        }
    }
    (void)FramePatchImage(image);
    return image;
}

void BM_Mutate(benchmark::State& state) {
    const Bytes patch = RandomPatch(1);
    const double amount = static_cast<double>(state.range(0)) / 100.0;
    VariationRandom random(7);
    for (auto _ : state) {
        Bytes m = MutatePatch(patch, amount, VariationLocks{}, random);
        benchmark::DoNotOptimize(m.data());
    }
}
BENCHMARK(BM_Mutate)->Arg(5)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_Generation(benchmark::State& state) {
    std::vector<Bytes> parents;
    for (int k = 0; k < state.range(0); ++k) {
        parents.push_back(RandomPatch(static_cast<unsigned>(10 + k)));
    }
    const VariationSettings settings{0.2, DefaultVariationLocks()};
    VariationRandom random(3);
    for (auto _ : state) {
        std::vector<Bytes> kids = BreedCandidates(parents, settings, random);
        benchmark::DoNotOptimize(kids.data());
    }
}
BENCHMARK(BM_Generation)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_Blend(benchmark::State& state) {
    const Bytes a = RandomPatch(20);
    const Bytes b = RandomPatch(21);
    double w = 0;
    for (auto _ : state) {
        Bytes m = BlendPatches(a, b, w);
        benchmark::DoNotOptimize(m.data());
        w = w >= 1.0 ? 0.0 : w + 0.01;
    }
}
BENCHMARK(BM_Blend)->Unit(benchmark::kMicrosecond);

// One slider step: the blend at the new position and what the sender hands out for it.
void BM_MorphStep(benchmark::State& state) {
    const Bytes a = RandomPatch(30);
    const Bytes b = RandomPatch(31);
    MorphSender sender(a, 3125.0);
    double t = 0;
    int step = 0;
    for (auto _ : state) {
        sender.SetTarget(BlendPatches(a, b, (step % 100) / 100.0));
        std::vector<MorphItem> sent = sender.Take(t);
        benchmark::DoNotOptimize(sent.data());
        t += 5.0;
        ++step;
    }
}
BENCHMARK(BM_MorphStep)->Unit(benchmark::kMicrosecond);

// A one-second sweep from A to B at wire pace, the slider moving every 10 ms and the sender
// served every 5 ms, then released: the figures are counters, in simulated milliseconds.
// ahead_ms is the most the wire was ever given beyond the present; release_ms the time from the
// release until the wire has carried the blend shown, last_out_ms until its last message was
// handed to the port. At the release, in_flight_ms is what the wire still had to carry of what it
// was given before, and floor_ms the wire time of the shortest messages that take the instrument
// from there to the blend (DueBytes): release_ms can be no less than their sum.
// Arguments: how far B lies from A: 0 two unrelated patches (every value differs), otherwise B is
// a mutation of A at that amount in percent, with the default locks; and the sender's window
// ahead in ms (10, the program's; 50 for comparison).
void BM_MorphSweepAtWirePace(benchmark::State& state) {
    const Bytes a = RandomPatch(40);
    VariationRandom random(5);
    const Bytes b = state.range(0) == 0
                        ? RandomPatch(41)
                        : MutatePatch(a, static_cast<double>(state.range(0)) / 100.0,
                                      DefaultVariationLocks(), random);
    const double bytesPerSecond = 3125.0;
    double ahead = 0;
    double release = 0;
    double lastOut = 0;
    double bytes = 0;
    double inFlight = 0;
    double floor = 0;
    for (auto _ : state) {
        MorphSender sender(a, bytesPerSecond, static_cast<double>(state.range(1)));
        ahead = 0;
        bytes = 0;
        double t = 0;
        double handed = 0;
        auto serve = [&] {
            for (const MorphItem& item : sender.Take(t)) {
                bytes += MorphItemBytes(item);
                handed = t;
            }
            ahead = std::max(ahead, sender.WireFreeAtMs() - t);
        };
        for (; t <= 1000.0; t += 5.0) {
            if (static_cast<int>(t) % 10 == 0) {
                sender.SetTarget(BlendPatches(a, b, t / 1000.0));
            }
            serve();
        }
        const double released = t;
        sender.SetTarget(BlendPatches(a, b, 1.0));
        inFlight = std::max(released, sender.WireFreeAtMs()) - released;
        floor = sender.DueBytes() * 1000.0 / bytesPerSecond;
        while (!sender.Done()) {
            serve();
            t += 5.0;
        }
        release = std::max(released, sender.WireFreeAtMs()) - released;
        lastOut = std::max(released, handed) - released;
    }
    state.counters["ahead_ms"] = ahead;
    state.counters["release_ms"] = release;
    state.counters["last_out_ms"] = lastOut;
    state.counters["wire_bytes"] = bytes;
    state.counters["in_flight_ms"] = inFlight;
    state.counters["floor_ms"] = floor;
    state.counters["changed"] = static_cast<double>(ChangedParams(a, b).size());
}
BENCHMARK(BM_MorphSweepAtWirePace)
    ->ArgsProduct({{0, 20, 5}, {10, 50}})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
