// Cost of the performance editor's model: opening a bank of 32 performances (the window's part
// of it must stay under 50 ms) and a performance with its parts (under 80 ms to the window
// shown), a linked edit, an EFX type switch, a part move and the format-1 MIDI export.
#include "engine/editing/performance_files.h"
#include "engine/editing/performance_model.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"

#include <benchmark/benchmark.h>

namespace {

using namespace orvex;

// Drops messages and answers every question with no, so a load inside a timed loop never waits for
// input.
class NoDialogs : public Dialogs {
public:
    void ShowMessage(const std::string&) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
};

// Builds a zeroed image with a single two-byte value, 120, written at offset 10 + 0x2D = 55, then
// wraps it as the dump for number n.
Bytes Performance(int n) {
    Bytes image(kPerformanceLength, 0);
    WriteImageValue(image, 10 + 0x2D, 2, 120);
    return BuildPerformanceDump(kDefaultSysExHeader, n, image);
}

Bytes Bank() {
    Bytes bank;
    // Dump numbers start at 1, so the upper bound is inclusive; the dumps are joined back to back
    // with nothing between them.
    for (int n = 1; n <= kPerfBankMax; ++n) {
        const Bytes p = Performance(n);
        bank.insert(bank.end(), p.begin(), p.end());
    }
    return bank;
}

// One performance dump followed by 16 part dumps in part order. Patch dumps are numbered from 1,
// so part 0 becomes patch 1; the part at kRhythmPart gets a rhythm dump numbered 1 instead, and
// its own patch number is skipped.
Bytes WithParts() {
    Bytes out = Performance(1);
    for (int part = 0; part < 16; ++part) {
        const Bytes p = part == kRhythmPart
                            ? BuildRhythmDump(kDefaultSysExHeader, 1, Bytes(kRhythmLength, 0))
                            : BuildPatchDump(kDefaultSysExHeader, part + 1, Bytes(kPatchLength, 0));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

void BM_LoadBankOf32(benchmark::State& state) {
    const Bytes bank = Bank();
    NoDialogs dialogs;
    for (auto _ : state) {
        // A new model for each iteration keeps one load from building on the last; its
        // construction and destruction are therefore timed too.
        PerformanceModel model;
        benchmark::DoNotOptimize(model.Load(AreaPerfBank, bank, dialogs));
        benchmark::DoNotOptimize(model.BankEntries().data());
    }
}
BENCHMARK(BM_LoadBankOf32)->Unit(benchmark::kMicrosecond);

// Loading plus every text of the parts grid, as the window fills it.
void BM_OpenWithPartsAndFillTheGrid(benchmark::State& state) {
    const Bytes data = WithParts();
    NoDialogs dialogs;
    for (auto _ : state) {
        PerformanceModel model;
        benchmark::DoNotOptimize(model.Load(AreaPerfParts, data, dialogs));
        // Asks for 16 * kPartColumns texts per iteration, on top of the load.
        for (int part = 0; part < 16; ++part) {
            for (int column = 0; column < kPartColumns; ++column) {
                benchmark::DoNotOptimize(model.CellText(part, column));
            }
        }
    }
}
BENCHMARK(BM_OpenWithPartsAndFillTheGrid)->Unit(benchmark::kMicrosecond);

// The model is loaded once, outside the timing, and keeps every edit.
void BM_LinkedValueEdit(benchmark::State& state) {
    NoDialogs dialogs;
    PerformanceModel model;
    (void)model.Load(AreaPerformance, Performance(1), dialogs);
    int v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.Apply(PerfSetValue{{PerfGrid::Parts, 1, 2}, v}).send.data());
        // Steps through 0 to 127 and wraps (128 & 0x7F is 0), so consecutive edits carry different
        // values.
        v = (v + 1) & 0x7F;
    }
}
BENCHMARK(BM_LinkedValueEdit);

void BM_EfxTypeSwitch(benchmark::State& state) {
    NoDialogs dialogs;
    PerformanceModel model;
    (void)model.Load(AreaPerformance, Performance(1), dialogs);
    int type = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            model.Apply(PerfSetValue{{PerfGrid::Efx, kPerfEfxTypeRow, 0}, type}).send.data());
        // Cycles through types 0 to 39, so each iteration asks for a different type than the one
        // before.
        type = (type + 1) % 40;
    }
}
BENCHMARK(BM_EfxTypeSwitch);

void BM_MovePartWithParts(benchmark::State& state) {
    NoDialogs dialogs;
    PerformanceModel model;
    (void)model.Load(AreaPerfParts, WithParts(), dialogs);
    for (auto _ : state) {
        // The model is not reloaded, so each move starts from the state the previous one left.
        benchmark::DoNotOptimize(model.Apply(PerfMovePart{11, 4}).send.data());
    }
}
BENCHMARK(BM_MovePartWithParts)->Unit(benchmark::kMicrosecond);

void BM_MidiExport(benchmark::State& state) {
    NoDialogs dialogs;
    PerformanceModel model;
    (void)model.Load(AreaPerfParts, WithParts(), dialogs);
    for (auto _ : state) {
        benchmark::DoNotOptimize(BuildPerformanceMidiFile(model).data());
    }
}
BENCHMARK(BM_MidiExport)->Unit(benchmark::kMicrosecond);

// The 16 part names out of the instrument's 368-byte answer (the window draws them next).
void BM_PartNamesFromAnswer(benchmark::State& state) {
    Bytes answer;
    for (int k = 0; k < 16; ++k) {
        // Twelve copies of one letter, from A for part 0 to P for part 15. With the 11 bytes of
        // DT1 overhead each message takes 23 bytes, and 16 * 23 = 368.
        const Bytes name(12, static_cast<std::uint8_t>('A' + k));
        const Bytes m = BuildDt1(kDefaultSysExHeader,
                                 Address{0x02, static_cast<std::uint8_t>(k), 0x00, 0x00}, name);
        answer.insert(answer.end(), m.begin(), m.end());
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(PartNamesFromAnswer(answer));
    }
}
BENCHMARK(BM_PartNamesFromAnswer);

} // namespace

BENCHMARK_MAIN();
