// What a hardware knob costs in the running program, offscreen with the in-process virtual
// JV-2080 and a linked patch editor open: from a controller message arriving (as the controller
// input hands it over) to its DT1 taken by the instrument (median and max of 200; goals 1 ms and
// 5 ms), and a knob swept through 128 values in one second with the instrument at wire pace (no
// event-loop gap over 50 ms, the instrument ends at the last value).
// Usage: bench/app_knob.sh [BUILD_DIR]
#include "app/editors/patch_view.h"
#include "app/main/shell.h"
#include "app_bench.h"
#include "app_fixture.h"
#include "support/dumps.h"

#include "engine/sysex/models.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace orvex;

PatchView* OpenEditor() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* v = qobject_cast<PatchView*>(w); v != nullptr && v->isVisible()) {
            return v;
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir work;
    const QString ini = orvex::bench::WriteConfig(
        work.path(), "[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n"
                     "\n[Virtual JV-2080]\nPacing=unthrottled\n");
    testing::ScriptedWindowDialogs dialogs;
    Shell shell(dialogs);
    ShellOptions options;
    options.configOption = ini.toStdString();
    shell.Start(options);
    MainWindow& window = shell.Window();
    const QString file = QDir(work.path()).filePath(QStringLiteral("patch.syx"));
    if (!bench::WriteBytes(file, testing::MakePatch(ModelJV2080))) {
        return 1;
    }
    window.LoadFile(file.toStdString(), false);
    window.findChild<QAbstractButton*>(QStringLiteral("cmdViewer"))->click();
    PatchView* editor = OpenEditor();
    if (editor == nullptr || !QTest::qWaitForWindowExposed(editor)) {
        return 1;
    }
    editor->findChild<QAbstractButton*>(QStringLiteral("chkLinked"))->click();
    QTest::qWait(50);
    // Controller 74 on channel 1 sets tone 1's TVF cutoff (row 80).
    (void)StoreControllerMapping(shell.SharedSession().EditConfiguration(),
                                 {74, 0, MapEditor::Patch, {GridTones, 80, 1}, "TVF Cutoff"},
                                 dialogs);
    auto arrive = [&](int value) {
        const std::uint32_t m = 0xB0u | (74u << 8) | (static_cast<std::uint32_t>(value) << 16);
        shell.MidiEngine().onControllerData(m);
    };
    auto cutoff = [&] {
        int now = -1;
        shell.VirtualInstrument()->WithInstrument([&](VirtualJv2080& jv, SimTime) {
            const auto b = jv.ReadByte({0x03, 0x00, 0x10, 0x51});
            now = b ? *b : -1;
        });
        return now;
    };

    // 1. One message at a time, each to its DT1 at the instrument.
    std::vector<double> times;
    for (int k = 0; k < 201; ++k) {
        const int value = (k * 37) % 128 == cutoff() ? (k * 37 + 1) % 128 : (k * 37) % 128;
        const auto t0 = std::chrono::steady_clock::now();
        arrive(value);
        while (cutoff() != value) {
            QCoreApplication::processEvents();
        }
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                .count();
        if (k > 0) {
            times.push_back(us);
        }
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    std::printf("controller message to its DT1 at the instrument: 99th percentile %.1f us\n",
                sorted[sorted.size() * 99 / 100]);
    std::printf("controller message to its DT1 at the instrument: median %.1f us, max %.1f us of "
                "200 (goals 1000 and 5000)\n",
                bench::Median(times), *std::max_element(times.begin(), times.end()));

    // 2. A sweep through 128 values in one second, the instrument at wire pace.
    shell.VirtualInstrument()->SetPacing(Pacing{});
    arrive(0);
    QTest::qWait(600); // the knob rests: the sweep is a gesture of its own
    const int stepsBefore = editor->UndoStack()->count();
    QElapsedTimer loop;
    loop.start();
    qint64 last = 0, worst = 0;
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qint64 now = loop.elapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    watch.start();
    last = loop.elapsed();
    for (int v = 0; v < 128; ++v) {
        QTimer::singleShot(1000 * v / 128, [&, v] { arrive(v); });
    }
    QElapsedTimer sweep;
    sweep.start();
    const bool done =
        QTest::qWaitFor([&] { return sweep.elapsed() > 1000 + 600 && cutoff() == 127; }, 20000);
    watch.stop();
    std::printf("sweep of 128 values in 1 s at wire pace: longest event-loop gap %lld ms (limit "
                "50), instrument at %d (expected 127)%s, %d undo step(s) for the sweep\n",
                worst, cutoff(), done ? "" : " - TIMED OUT",
                editor->UndoStack()->count() - stepsBefore);
    editor->close();
    window.hide();
    return done ? 0 : 1;
}
