// What the library remembers, timed: finding the sounds most like one over 100,000 sounds of one
// to four tones each (target under 50 ms), the first search of a library just opened (its
// vectors read), and storing a received bank of 128 patches (target under 50 ms added to the
// receive), new sounds and sounds the library holds already.
#include "engine/editing/patch_model.h"
#include "engine/library/patch_library.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace orvex;

void Put(Bytes& image, const PatchParam& p, int v) {
    WriteImageValue(image, PatchParamPos(p), PatchParamSize(p), v);
}

// Patch `i` of the collection at user patch `n`: every value drawn within its row's range from
// a seed of its own, one to four tones on internal waves, a name of its own; valid messages.
Bytes SoundPatch(int i, int n) {
    std::mt19937 rng(static_cast<unsigned>(i) * 2654435761u + 1);
    Bytes image(kPatchLength, 0);
    const auto frame = [&image](std::size_t at, std::uint8_t a3, std::size_t length) {
        image[at] = 0xF0;
        image[at + 1] = 0x41;
        image[at + 2] = 0x10;
        image[at + 3] = 0x6A;
        image[at + 4] = 0x12;
        image[at + 5] = 0x03;
        image[at + 6] = 0x00;
        image[at + 7] = a3;
        image[at + 8] = 0x00;
        image[at + length - 1] = 0xF7;
    };
    frame(0, 0x00, kPatchCommonLength);
    for (int t = 0; t < 4; ++t) {
        frame(std::size_t(kPatchCommonLength + t * kPatchToneLength), std::uint8_t(0x10 + 2 * t),
              kPatchToneLength);
    }
    const std::string name = "SOUND " + std::to_string(i);
    for (std::size_t k = 0; k < 12; ++k) {
        image[kDt1DataOffset + k] = k < name.size() ? std::uint8_t(name[k]) : ' ';
    }
    const int efx = int(rng() % 40);
    Put(image, {GridEfx, kEfxTypeRow, 0}, efx);
    const auto draw = [&](const PatchParam& p) {
        const ValueRange r = PatchRowRange(p.grid, p.row, efx);
        Put(image, p, std::uniform_int_distribution<int>(r.min, r.max)(rng));
    };
    for (int r = 1; r < kPatchEfxRows; ++r) {
        draw({GridEfx, r, 0});
    }
    for (int r = 0; r < kPatchCommonRows; ++r) {
        draw({GridCommon, r, 0});
    }
    const int tones = 1 + i % 4;
    for (int t = 1; t <= 4; ++t) {
        for (int r = 0; r < kPatchToneRows; ++r) {
            draw({GridTones, r, t});
        }
        Put(image, {GridTones, kToneSwitchRow, t}, t <= tones ? 1 : 0);
        Put(image, {GridTones, kWaveSourceRow, t}, 0);
        Put(image, {GridTones, kWaveGroupRow, t}, 1 + int(rng() % 2));
        Put(image, {GridTones, kWaveNameRow, t}, int(rng() % 190));
    }
    FramePatchImage(image);
    return BuildPatchDump(kDefaultSysExHeader, n, image);
}

Bytes SoundBank(int first, int count) {
    Bytes bank;
    for (int k = 0; k < count; ++k) {
        const Bytes p = SoundPatch(first + k, k % 128 + 1);
        bank.insert(bank.end(), p.begin(), p.end());
    }
    return bank;
}

fs::path Base() {
    return fs::temp_directory_path() / ("orvex-bench-memory-" + std::to_string(::getpid()));
}

void Remove(const std::string& db) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code ec;
        fs::remove(db + suffix, ec);
    }
}

// 100,000 sounds, made once for every benchmark below.
const std::string& BigLibraryPath() {
    static const std::string db = [] {
        const fs::path dir = Base();
        fs::create_directories(dir);
        for (int b = 0; b < 800; ++b) {
            const Bytes bank = SoundBank(b * 125, 125);
            const std::string file = (dir / ("bank" + std::to_string(b) + ".syx")).string();
            std::FILE* f = std::fopen(file.c_str(), "wb");
            if (f == nullptr || std::fwrite(bank.data(), 1, bank.size(), f) != bank.size()) {
                std::fprintf(stderr, "bench: cannot write %s\n", file.c_str());
                std::exit(1);
            }
            std::fclose(f);
        }
        const std::string path = dir.string() + ".db";
        std::string error;
        auto lib = PatchLibrary::Open(path, error);
        if (!lib || !lib->Import({dir.string()}).committed) {
            std::fprintf(stderr, "bench: cannot build the library: %s\n", error.c_str());
            std::exit(1);
        }
        fs::remove_all(dir);
        return path;
    }();
    static const struct Cleanup {
        ~Cleanup() { Remove(db); }
    } cleanup;
    return db;
}

std::unique_ptr<PatchLibrary> OpenBig() {
    std::string error;
    return PatchLibrary::Open(BigLibraryPath(), error);
}

Bytes ImageOf(int i) {
    return NormalizePatch(SoundPatch(i, 1));
}

// A search from a window that has searched before: the vectors are in memory.
void BM_Similar100k(benchmark::State& state) {
    auto lib = OpenBig();
    (void)lib->Similar(ImageOf(0), 1);
    int i = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        const auto hits = lib->Similar(ImageOf(i++ * 997 % 100000), int(state.range(0)));
        found = hits.size();
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["sounds"] = 100000;
    state.counters["results"] = double(found);
}
BENCHMARK(BM_Similar100k)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// The first search of a library just opened: its 100,000 vectors read, then the search.
void BM_SimilarFirst100k(benchmark::State& state) {
    BigLibraryPath();
    for (auto _ : state) {
        auto lib = OpenBig();
        const auto hits = lib->Similar(ImageOf(12345), 10);
        benchmark::DoNotOptimize(hits.data());
    }
}
BENCHMARK(BM_SimilarFirst100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// A received bank of 128 stored in the 100,000-sound library: new sounds (arg 0), or sounds it
// holds already, which only gain a sighting (arg 1).
void BM_CaptureBank128(benchmark::State& state) {
    const std::string copy = Base().string() + "-capture.db";
    Remove(copy);
    {
        auto big = OpenBig();
        big.reset(); // checkpointed into the one file
    }
    fs::copy_file(BigLibraryPath(), copy, fs::copy_options::overwrite_existing);
    std::string error;
    auto lib = PatchLibrary::Open(copy, error);
    const bool known = state.range(0) == 1;
    int next = 200000;
    std::int64_t time = 1;
    int stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Bytes bank = known ? SoundBank(5000, 128) : SoundBank(next, 128);
        next += 128;
        state.ResumeTiming();
        const CaptureReport r = lib->Capture(bank, SightingKind::Received, "", time++);
        if (!r.committed || r.patches != 128) {
            state.SkipWithError("the capture did not store 128 patches");
        }
        stored = r.patchesNew;
    }
    state.counters["new_sounds"] = stored;
    lib.reset();
    Remove(copy);
}
BENCHMARK(BM_CaptureBank128)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
