// The rhythm-set window offscreen, a Google Benchmark program of bench/run-all: opening a rhythm
// bank (2 x 4439 bytes) from the transfer record until the window is shown (limit 60 ms), and
// switching notes until the parameter grid is refilled and painted (limit 5 ms).
#include "app/common/null_midi_link.h"
#include "app/common/window_dialogs.h"
#include "app/editors/rhythm_view.h"
#include "app/main/main_window.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"

#include <QApplication>
#include <QTest>

#include <benchmark/benchmark.h>

namespace {

using namespace orvex;

// Says nothing and answers No, so no box ever waits for a click.
class QuietDialogs : public WindowDialogs {
public:
    void ShowMessage(const std::string&) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    std::string SelectFile(const std::string&, const std::string&, DialogMode,
                           FileKindSet) override {
        return NoFile;
    }
    int AskExternalWave(int, const std::string&, const std::vector<ExternalWaveChoice>&) override {
        return 0;
    }
    void SetOwner(QWidget* owner) override { owner_ = owner; }
    QWidget* Owner() const override { return owner_; }
    bool Busy() const override { return false; }
    void SetPatchDir(const std::string&) override {}

private:
    // Borrowed, never deleted here; null until SetOwner is called.
    QWidget* owner_ = nullptr;
};

// A valid set of varied values, addressed to user set `target`.
Bytes Kit(int target, int seed) {
    Bytes set(kRhythmLength, 0);
    for (int note = 0; note < kRhythmNotes; ++note) {
        for (int row = 0; row < kRhythmNoteRows; ++row) {
            const ParamDef& d = RhythmNoteParams[static_cast<std::size_t>(row)];
            // Wraps the running sum into the parameter's own range, both ends included. With min
            // 0, max 3, seed 5, note 2 and row 4 the value is 11 % 4 = 3. Neighbouring notes and
            // rows differ wherever the range has more than one value, and the seed must not be
            // negative.
            const int v = d.min + (seed + note + row) % (d.max - d.min + 1);
            // The table gives each position for note 0; later notes repeat the same layout
            // kNoteStride further on.
            WriteImageValue(set, d.pos + note * kNoteStride, d.size, v);
        }
    }
    return BuildRhythmDump(kDefaultSysExHeader, target, set);
}

// The window is built on the three members above it, so they must stay declared before it: they
// are then constructed first and destroyed last.
struct Program {
    Session session;
    QuietDialogs dialogs;
    NullMidiLink midi;
    MainWindow window{session, dialogs, midi};
    Program() {
        // Registered before any record is opened, since this factory is what supplies the
        // RhythmView that Open looks for.
        window.SetEditorFactory(
            RhythmEditor, [](EditorHost& host, int) -> QWidget* { return new RhythmView(host); });
        window.Startup("");
    }
    // Puts the dump in the session's transfer record, has the main window open an editor for it
    // and returns that view, or null if none is visible. The record is reset first so nothing from
    // an earlier run remains in it.
    RhythmView* Open(const Bytes& data, DumpArea kind) {
        TransferRecord& r = session.Record();
        r = TransferRecord{};
        r.origin = RecordOrigin::MainWindow;
        r.channel = 9;
        r.kind = kind;
        r.data = data;
        (void)window.OpenEditorFor();
        auto* view = qobject_cast<RhythmView*>(QApplication::activeWindow());
        if (view == nullptr) {
            // The new view need not be the active window, so the visible top-level windows are
            // searched too. The last match wins, which is why callers close their view before
            // opening another.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* v = qobject_cast<RhythmView*>(w); v != nullptr && v->isVisible()) {
                    view = v;
                }
            }
        }
        return view;
    }
};

// Built on the first call and shared by both benchmarks. That call must come after main has
// created the QApplication, because the program holds widgets.
Program& TheProgram() {
    static Program program;
    return program;
}

void BM_OpenRhythmBankToShownWindow(benchmark::State& state) {
    Program& p = TheProgram();
    Bytes bank = Kit(1, 0);
    const Bytes second = Kit(2, 5);
    // A bank is simply two complete set dumps end to end, for user sets 1 and 2; the different
    // seeds give them different contents.
    bank.insert(bank.end(), second.begin(), second.end());
    for (auto _ : state) {
        RhythmView* view = p.Open(bank, AreaRhythmBank);
        if (view == nullptr || !QTest::qWaitForWindowExposed(view)) {
            state.SkipWithError("the window did not open");
            // SkipWithError does not leave the loop by itself, so the return is needed.
            return;
        }
        // Closing is kept out of the measured time, and the closed view is no longer visible when
        // the next Open searches.
        state.PauseTiming();
        view->close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenRhythmBankToShownWindow)->Unit(benchmark::kMillisecond);

void BM_SwitchNoteRefillsGrid(benchmark::State& state) {
    Program& p = TheProgram();
    RhythmView* view = p.Open(Kit(1, 3), AreaRhythm);
    if (view == nullptr || !QTest::qWaitForWindowExposed(view)) {
        state.SkipWithError("the window did not open");
        return;
    }
    int note = 0;
    for (auto _ : state) {
        // Starts at note 1 and wraps to 0 after the last, so consecutive iterations ask for
        // different notes.
        note = (note + 1) % kRhythmNotes;
        view->ChooseNote(note, false);
        // repaint draws before it returns, whereas update would only queue the painting and leave
        // it outside the measurement.
        view->Grid()->viewport()->repaint();
    }
    view->close();
    QApplication::processEvents();
}
BENCHMARK(BM_SwitchNoteRefillsGrid)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // A platform already set in the environment is kept, so the windows can be watched on a real
    // display. This has to happen before QApplication is constructed, which reads the variable.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // QApplication has already removed the options it knows from argc and argv; the benchmark
    // library takes its own from what is left.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
