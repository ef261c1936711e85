// What receiving a dump at MIDI wire speed costs the program's GUI thread: the SysEx Manager
// requests a dump area from the in-process virtual JV-2080 paced at 3,125 bytes/s, and the
// processor time of the UI thread (and of the whole process, the instrument's thread included)
// is compared with the wall time of the receive.
// Usage: orvex-bench-receive [AREA]   (a dump area number; default 7, the full dump)
#include "app/app_fixture.h"
#include "app/dialogs/qt_dialogs.h"
#include "app/main/shell.h"
#include "app_bench.h"

#include "engine/instrument/memory_map.h"
#include "engine/sysex/models.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Counts only the thread that calls it, so both readings of a pair must come from the GUI thread.
// Only the difference of two readings means anything, and time spent asleep does not count.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// User and system time are added, seconds and microseconds apart: 1 s + 0 s and 700,000 us +
// 500,000 us give 2.2 s. No carry is needed because the sum is a double.
double ProcessCpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int area = argc > 1 ? std::atoi(argv[1]) : orvex::AreaFullDump;
    orvex::Address start{}, size{};
    if (!orvex::DumpAreaRange(area, start, size)) {
        std::fprintf(stderr, "no dump area %d\n", area);
        return 2;
    }
    // The request is built first because it goes into the configuration as the text of a macro,
    // which the shell reads when it starts.
    const orvex::Bytes rq1 = orvex::BuildRq1(orvex::kDefaultSysExHeader, start, size);
    // Declared before the shell, so the folder with the configuration is removed only after the
    // shell is gone.
    QTemporaryDir work;
    const QString ini = orvex::bench::WriteConfig(
        work.path(),
        QStringLiteral("[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n"
                       "\n[Dump Request Macros]\nBench=%1\n\n[Virtual JV-2080]\nPacing=wire\n")
            .arg(orvex::bench::HexText(rq1))
            .toUtf8()
            .constData());

    orvex::testing::ScriptedWindowDialogs dialogs;
    orvex::Shell shell(dialogs);
    orvex::ShellOptions options;
    options.configOption = ini.toStdString();
    shell.Start(options);
    orvex::MainWindow& window = shell.Window();
    auto* list = window.findChild<QComboBox*>(QStringLiteral("lstCmd"));
    list->setCurrentIndex(1);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is sent
    // by hand.
    emit list->activated(1);

    QElapsedTimer wall;
    wall.start();
    // Both baselines are read before the click, so work done inside the click handler is counted
    // too.
    const double thread0 = ThreadCpuSeconds();
    const double process0 = ProcessCpuSeconds();
    window.findChild<QAbstractButton*>(QStringLiteral("cmdExec"))->click();
    // Waiting runs the event loop on this thread, which lets the GUI handle the incoming data
    // while it is measured. At 3,125 bytes/s the 120 s limit allows for at most 375,000 bytes.
    if (!QTest::qWaitFor([&] { return shell.SharedSession().Idle(); }, 120000)) {
        std::fprintf(stderr, "the receive did not end\n");
        return 1;
    }
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    const double thread = ThreadCpuSeconds() - thread0;
    const double process = ProcessCpuSeconds() - process0;
    std::printf("received %d bytes (%s) in %.1f s at wire speed\n",
                shell.SharedSession().Buffer().Size(),
                window.findChild<QWidget*>(QStringLiteral("lblBufCont"))
                    ->property("text")
                    .toString()
                    .toUtf8()
                    .constData(),
                seconds);
    // Processor time over wall time: 0.6 s during a 20 s receive would be 3%.
    std::printf("GUI thread: %.3f s of processor time = %.2f%% of one core (limit 3%%)\n", thread,
                100.0 * thread / seconds);
    // Can exceed 100%, since threads running at once add up.
    std::printf("whole process (instrument thread included): %.3f s = %.2f%% of one core\n",
                process, 100.0 * process / seconds);
    shell.SharedSession().Buffer().Clear();
    window.hide();
    return 0;
}
