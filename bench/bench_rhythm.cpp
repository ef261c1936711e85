// Cost of the rhythm model behind the rhythm-set window: switching notes (the parameter grid's 57
// texts refilled; limit 5 ms), the model's share of opening a bank, and one linked edit.
#include "engine/editing/rhythm_model.h"
#include "engine/params/param_tables.h"
#include "engine/params/wave_cards.h"
#include "engine/sysex/models.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace orvex;

const std::filesystem::path kExampleWaves =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "docs" / "examples";

// Discards what the model would show.
class QuietDialogs : public Dialogs {
public:
    void ShowMessage(const std::string&) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
};

// A valid set whose notes use internal waves and an example expansion board by turns, so the wave
// texts come from both kinds of list.
Bytes Kit(int seed) {
    Bytes set(kRhythmLength, 0);
    CorrectRhythmSet(set);
    for (int note = 0; note < kRhythmNotes; ++note) {
        const int shift = note * kNoteStride;
        const bool board = note % 3 == 0;
        WriteImageValue(set, RhythmNoteParams[1].pos + shift, 1, board ? 2 : 0);
        // Group 2: internal group B, or the example board "Northern Strings".
        WriteImageValue(set, RhythmNoteParams[2].pos + shift, 1, 2);
        WriteImageValue(set, RhythmNoteParams[3].pos + shift, 2, (seed + note) % (board ? 5 : 190));
        WriteImageValue(set, RhythmNoteParams[40].pos + shift, 1, 100);
    }
    return BuildRhythmDump(kDefaultSysExHeader, 1, set);
}

TransferRecord BankRecord() {
    TransferRecord r;
    r.origin = RecordOrigin::MainWindow;
    r.kind = AreaRhythmBank;
    r.channel = kRhythmChannel;
    r.data = Kit(0);
    const Bytes second = Kit(40);
    r.data.insert(r.data.end(), second.begin(), second.end());
    return r;
}

// Clicking the next note: it becomes current and the grid takes its 57 value texts, the mode
// label its text.
void BM_RhythmSwitchNote(benchmark::State& state) {
    const WaveCards cards = LoadWaveCards({kExampleWaves});
    RhythmModel model(cards);
    QuietDialogs dialogs;
    model.Load(BankRecord(), dialogs);
    int note = 0;
    for (auto _ : state) {
        note = (note + 1) % kRhythmNotes;
        model.SelectNote(note);
        auto texts = model.NoteTexts(note);
        auto mode = model.ModeText();
        benchmark::DoNotOptimize(texts);
        benchmark::DoNotOptimize(mode);
    }
}
BENCHMARK(BM_RhythmSwitchNote)->Unit(benchmark::kMicrosecond);

// Loading a bank (range check of both sets) and the texts the window shows first: the 64
// directory rows, note 1's grid, the caption.
void BM_RhythmOpenBankModel(benchmark::State& state) {
    const WaveCards cards = LoadWaveCards({kExampleWaves});
    const TransferRecord record = BankRecord();
    QuietDialogs dialogs;
    for (auto _ : state) {
        RhythmModel model(cards);
        model.Load(record, dialogs);
        std::vector<std::string> directory;
        directory.reserve(2 * kRhythmNotes);
        for (int note = 0; note < kRhythmNotes; ++note) {
            directory.push_back(RhythmModel::NoteLabel(note));
            directory.push_back(model.WaveText(note));
        }
        auto texts = model.NoteTexts(0);
        auto caption = model.Caption(1);
        benchmark::DoNotOptimize(directory);
        benchmark::DoNotOptimize(texts);
        benchmark::DoNotOptimize(caption);
    }
}
BENCHMARK(BM_RhythmOpenBankModel)->Unit(benchmark::kMicrosecond);

// One value change through Apply, with its DT1 message and undo.
void BM_RhythmApplyValue(benchmark::State& state) {
    const WaveCards cards;
    RhythmModel model(cards);
    QuietDialogs dialogs;
    model.Load(BankRecord(), dialogs);
    int v = 0;
    for (auto _ : state) {
        v = (v + 1) & 0x7F;
        auto change = model.Apply(model.ValueEdit(40, v));
        benchmark::DoNotOptimize(change);
    }
}
BENCHMARK(BM_RhythmApplyValue)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
