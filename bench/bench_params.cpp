// Cost of building the parameter tables at start-up (limit 2 ms of CPU) and of rendering the
// parameter sheets that orvex-tool show prints.
#include "engine/params/efx_types.h"
#include "engine/params/sheet.h"
#include "engine/params/tables.h"
#include "engine/sysex/models.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace orvex;

// The shipped example wave lists: two boards and two cards, a realistic amount of file reading.
const std::filesystem::path kExampleWaves =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "docs" / "examples";

// The first build in a fresh process, with cold caches, as the program meets it at start-up:
// runs once, before any other benchmark of this program.
void BM_FirstBuildInProcess(benchmark::State& state) {
    for (auto _ : state) {
        const Tables& tables = []() -> const Tables& {
            static const Tables t = InitParameterTables({kExampleWaves});
            return t;
        }();
        benchmark::DoNotOptimize(&tables);
    }
}
BENCHMARK(BM_FirstBuildInProcess)->Iterations(1)->Unit(benchmark::kMicrosecond);

// Everything start-up builds: the EFX tables (texts pool, 480 slot records with labels), the
// patch groups and both wave-list files. The other tables are compile-time data.
void BM_BuildAllTables(benchmark::State& state) {
    for (auto _ : state) {
        EfxTables efx = BuildEfxTables(kTargetModel);
        auto groups = PatchGroups();
        WaveCards cards = LoadWaveCards({kExampleWaves});
        benchmark::DoNotOptimize(efx);
        benchmark::DoNotOptimize(groups);
        benchmark::DoNotOptimize(cards);
    }
}
BENCHMARK(BM_BuildAllTables)->Unit(benchmark::kMicrosecond);

void BM_BuildEfxTables(benchmark::State& state) {
    for (auto _ : state) {
        EfxTables efx = BuildEfxTables(kTargetModel);
        benchmark::DoNotOptimize(efx);
    }
}
BENCHMARK(BM_BuildEfxTables)->Unit(benchmark::kMicrosecond);

void BM_LoadWaveCards(benchmark::State& state) {
    for (auto _ : state) {
        WaveCards cards = LoadWaveCards({kExampleWaves});
        benchmark::DoNotOptimize(cards);
    }
}
BENCHMARK(BM_LoadWaveCards)->Unit(benchmark::kMicrosecond);

Bytes ZeroImage(std::size_t length) {
    Bytes image(length, 0);
    image[0] = 0xF0;
    return image;
}

void BM_PatchSheet(benchmark::State& state) {
    const Bytes patch = ZeroImage(kPatchLength);
    const WaveCards cards;
    for (auto _ : state) {
        auto rows = PatchSheet(patch, cards);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_PatchSheet)->Unit(benchmark::kMicrosecond);

void BM_RhythmSheet(benchmark::State& state) {
    const Bytes rhythm = ZeroImage(kRhythmLength);
    const WaveCards cards;
    for (auto _ : state) {
        auto rows = RhythmSheet(rhythm, cards);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_RhythmSheet)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
