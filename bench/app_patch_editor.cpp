// What the patch editor costs in the running program, offscreen with the in-process virtual
// JV-2080: opening it from Viewer to the window shown (median of 20, limit 50 ms), a linked edit
// from the value change to the DT1 handed to the port (limit 1 ms), a drag through all 128
// values with the instrument at wire pace (no event-loop stall over 50 ms, the instrument ends
// at the last value), and the resident memory each open editor adds (limit 5 MB).
// Usage: orvex-bench-patch-editor
#include "app/editors/patch_view.h"
#include "app_bench.h"
#include "support/dumps.h"

#include "engine/sysex/models.h"

#include <QMouseEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

using namespace orvex;
using bench::Median;

long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Viewer clicked: the editor of that slot, shown, or null.
PatchView* OpenEditor(bench::BenchProgram& program, int slot) {
    return program.OpenFromViewer<PatchView>(
        [slot](PatchView* v) { return v->ViewerNumber() == slot + 1; });
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::BenchProgram program;
    Shell& shell = program.shell;
    MainWindow& window = program.Window();
    testing::ScriptedWindowDialogs& dialogs = program.dialogs;
    QTest::qWait(100);

    // The buffer holds a patch, as after a receive.
    if (!program.LoadBuffer("patch.syx", testing::MakePatch(ModelJV2080))) {
        return 1;
    }

    // 1. Resident memory each open editor adds, the first in a process that has shown none.
    QTest::qWait(50);
    const long before = ResidentKiB();
    PatchView* firstOne = OpenEditor(program, 0);
    if (firstOne == nullptr) {
        return 1;
    }
    QTest::qWait(50);
    const long one = ResidentKiB();
    PatchView* second = OpenEditor(program, 1);
    if (second == nullptr) {
        return 1;
    }
    QTest::qWait(50);
    const long two = ResidentKiB();
    std::printf(
        "resident memory: first editor +%.2f MB, second editor +%.2f MB (limit 5 MB each)\n",
        static_cast<double>(one - before) / 1024.0, static_cast<double>(two - one) / 1024.0);
    // The bench's patch has values the editor corrects, so closing asks; Yes closes.
    auto closeEditor = [&dialogs](PatchView* v) {
        dialogs.answers.assign({true});
        v->close();
        dialogs.answers.clear();
    };
    closeEditor(second);
    closeEditor(firstOne);
    QTest::qWait(20);

    // 2. Viewer to the window shown, 20 times (each closed again).
    std::vector<double> opens;
    for (int k = 0; k < 21; ++k) {
        QElapsedTimer t;
        t.start();
        PatchView* v = OpenEditor(program, 0);
        if (v == nullptr) {
            std::fprintf(stderr, "the editor did not open\n");
            return 1;
        }
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        if (k > 0) { // the first run also builds what every later one shares (fonts, styles)
            opens.push_back(ms);
        }
        closeEditor(v);
        QTest::qWait(5);
    }
    std::printf("open from Viewer to shown: median %.2f ms of 20 (min %.2f, max %.2f; limit 50)\n",
                Median(opens), *std::min_element(opens.begin(), opens.end()),
                *std::max_element(opens.begin(), opens.end()));

    PatchView* first = OpenEditor(program, 0);
    if (first == nullptr) {
        return 1;
    }

    // 3. A linked edit: the value change to the DT1 handed to the port (the port takes it at
    //    once: the instrument runs unpaced here).
    first->activateWindow();
    first->findChild<QAbstractButton*>(QStringLiteral("chkLinked"))->click();
    ParamGrid* grid = first->Grid(GridTones);
    grid->SetCurrentCell(127, 3);
    emit grid->cellChosen(127, 3);
    std::vector<double> edits;
    for (int k = 0; k < 200; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        first->CommitValue(k & 0x7F);
        edits.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    std::printf("linked edit, value change to DT1 handed over: median %.1f us, max %.1f us of 200 "
                "(limit 1000)\n",
                Median(edits), *std::max_element(edits.begin(), edits.end()));

    // 4. A vertical drag through all 128 values with the instrument at wire pace.
    shell.VirtualInstrument()->SetPacing(Pacing{});
    grid->SetCurrentCell(80, 1);
    emit grid->cellChosen(80, 1);
    first->CommitValue(0);
    grid->scrollTo(grid->model()->index(80, 1), QAbstractItemView::PositionAtTop);
    const QPoint at = grid->visualRect(grid->model()->index(80, 1)).center();
    const int rowHeight = grid->RowHeight();
    auto mouse = [&](QEvent::Type type, QPoint pos, Qt::MouseButtons held) {
        auto* e = new QMouseEvent(type, pos, grid->viewport()->mapToGlobal(pos), Qt::LeftButton,
                                  held, {});
        QCoreApplication::postEvent(grid->viewport(), e);
    };
    bench::LoopWatch watch;
    watch.Start();
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    // The hand moves one row every 8 ms, about 1 s for the whole range.
    for (int step = 1; step <= 127; ++step) {
        QTimer::singleShot(8 * step, [&, step] {
            mouse(QEvent::MouseMove, at + QPoint(0, step * rowHeight + 1), Qt::LeftButton);
        });
    }
    QTimer::singleShot(8 * 128, [&] {
        mouse(QEvent::MouseButtonRelease, at + QPoint(0, 127 * rowHeight + 1), Qt::NoButton);
    });
    QElapsedTimer dragTime;
    dragTime.start();
    int arrived = -1;
    const bool done = bench::RunEventLoopUntil(
        [&] {
            arrived = program.InstrumentByte({0x03, 0x00, 0x10, 0x51});
            return dragTime.elapsed() > 8 * 128 + 50 && arrived == 127;
        },
        20000);
    watch.Stop();
    // One undo takes the whole drag back (the history is full by now, so its count says nothing).
    first->UndoStack()->undo();
    const bool oneStep = first->Model().GetParamValue({GridTones, 80, 1}) == 0;
    std::printf("drag through 128 values at wire pace: longest event-loop gap %lld ms (limit 50), "
                "instrument at %d (expected 127)%s, %s\n",
                watch.WorstMs(), arrived, done ? "" : " - TIMED OUT",
                oneStep ? "one undo step takes the drag back" : "the drag is more than one step");
    closeEditor(first);
    window.hide();
    return done ? 0 : 1;
}
