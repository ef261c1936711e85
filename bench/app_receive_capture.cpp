// What keeping every patch adds to a receive: the SysEx Manager requests the user bank (128
// patches) from the in-process virtual JV-2080 again and again, each time with new sounds, with
// "Keep every patch" off and on. The capture runs on a thread of its own, so what it adds to the
// receive is the receive's own time: from the click on Execute to the end of the receive (where
// the main window hands the dump to the capture), and the hand-over itself. With capture on, the
// receives run back to back (each while the capture of the bank before may still be storing), and
// once more each after the capture before it has finished, which also times the capture itself.
// Usage: orvex-bench-receive-capture [ROUNDS]   (default 10 of each)
#include "app/app_fixture.h"
#include "app/main/shell.h"
#include "app_bench.h"

#include "engine/editing/patch_model.h"
#include "engine/instrument/memory_map.h"
#include "engine/library/patch_library.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using orvex::Bytes;

struct Figures {
    std::vector<double> receiveMs;  // click to the end of the receive
    std::vector<double> handOverUs; // the main window's hand-over to the capture
    std::vector<double> captureMs;  // the end of the receive to the capture stored
    std::vector<double> threadMs;   // the GUI thread's processor time during the receive
};

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double Median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Max(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    orvex::Address start{}, size{};
    if (!orvex::DumpAreaRange(orvex::AreaPatchBank, start, size)) {
        std::fprintf(stderr, "no user bank area\n");
        return 2;
    }
    const Bytes rq1 = orvex::BuildRq1(orvex::kDefaultSysExHeader, start, size);
    QTemporaryDir work;
    const QString ini = orvex::bench::WriteConfig(
        work.path(),
        QStringLiteral("[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n"
                       "\n[Dump Request Macros]\nUser patches=%1\n")
            .arg(orvex::bench::HexText(rq1))
            .toUtf8()
            .constData());
    const std::string library =
        QDir(work.path()).filePath(QStringLiteral("memory.db")).toStdString();
    {
        std::string error;
        if (!orvex::PatchLibrary::Open(library, error)) {
            std::fprintf(stderr, "cannot make the library: %s\n", error.c_str());
            return 1;
        }
    }

    orvex::testing::ScriptedWindowDialogs dialogs;
    orvex::Shell shell(dialogs);
    orvex::ShellOptions options;
    options.configOption = ini.toStdString();
    options.libraryPath = library;
    shell.Start(options);
    orvex::MainWindow& window = shell.Window();
    auto* list = window.findChild<QComboBox*>(QStringLiteral("lstCmd"));
    const int index = list->findText(QStringLiteral("User patches"));
    list->setCurrentIndex(index);
    emit list->activated(index);

    QElapsedTimer clock;
    clock.start();
    double handedAt = 0;
    double handOverUs = 0;
    const auto handOver = window.patchesSeen;
    window.patchesSeen = [&](orvex::ByteView data, orvex::SightingKind how,
                             const std::string& file) {
        handedAt = double(clock.nsecsElapsed()) / 1e6;
        handOver(data, how, file);
        handOverUs = double(clock.nsecsElapsed()) / 1e3 - handedAt * 1e3;
    };

    // Each round the bank holds new sounds: tone 1's cutoff of every patch changes.
    int cutoffRow = -1;
    for (int r = 0; r < orvex::kPatchToneRows; ++r) {
        if (orvex::PatchToneParams[std::size_t(r)].name == "TVF Cutoff freq") {
            cutoffRow = r;
        }
    }
    const int toneOffset = orvex::PatchParamPos({orvex::GridTones, cutoffRow, 1}) - 1 -
                           int(orvex::kPatchMessageStarts[1] + orvex::kDt1DataOffset);
    int value = 0;
    auto newSounds = [&] {
        value = (value + 1) % 128;
        shell.VirtualInstrument()->WithInstrument(
            [&](orvex::VirtualJv2080& jv, orvex::SimTime now) {
                for (int n = 0; n < 128; ++n) {
                    const Bytes dt1 =
                        orvex::BuildDt1(orvex::kDefaultSysExHeader,
                                        {0x11, std::uint8_t(n), 0x10, std::uint8_t(toneOffset)},
                                        Bytes{std::uint8_t(value)});
                    jv.Receive(dt1, now);
                }
            });
    };
    auto receive = [&](Figures& into, bool waitForCapture) -> bool {
        newSounds();
        shell.SharedSession().Buffer().Clear();
        shell.SharedSession().BufferChanged();
        handedAt = -1;
        const double clicked = double(clock.nsecsElapsed()) / 1e6;
        const double cpu = ThreadCpuMs();
        window.findChild<QAbstractButton*>(QStringLiteral("cmdExec"))->click();
        if (!QTest::qWaitFor([&] { return shell.SharedSession().Idle() && handedAt >= 0; },
                             60000) ||
            shell.SharedSession().Buffer().Size() != 128 * orvex::kPatchLength) {
            std::fprintf(stderr, "the receive did not end with the bank\n");
            return false;
        }
        into.threadMs.push_back(ThreadCpuMs() - cpu);
        into.receiveMs.push_back(handedAt - clicked);
        into.handOverUs.push_back(handOverUs);
        if (waitForCapture) {
            shell.Memory()->WaitIdle();
            into.captureMs.push_back(double(clock.nsecsElapsed()) / 1e6 - handedAt);
        }
        return true;
    };

    Figures off, onBackToBack, onAfterCapture;
    shell.SetKeepEveryPatch(false);
    for (int k = 0; k < rounds; ++k) {
        if (!receive(off, false)) {
            return 1;
        }
    }
    shell.SetKeepEveryPatch(true);
    for (int k = 0; k < rounds; ++k) {
        if (!receive(onBackToBack, false)) {
            return 1;
        }
    }
    shell.Memory()->WaitIdle();
    for (int k = 0; k < rounds; ++k) {
        if (!receive(onAfterCapture, true)) {
            return 1;
        }
    }
    std::string error;
    const auto lib = orvex::PatchLibrary::Open(library, error);
    const long long stored = lib ? static_cast<long long>(lib->Stats().patches) : -1;

    std::printf("user bank of 128 patches received %d times each way from the virtual JV-2080\n",
                rounds);
    std::printf("%-34s %12s %12s %14s %14s %12s\n", "", "receive ms", "(max)", "hand-over us",
                "(max)", "GUI cpu ms");
    auto row = [](const char* what, const Figures& fig) {
        std::printf("%-34s %12.2f %12.2f %14.1f %14.1f %12.2f\n", what, Median(fig.receiveMs),
                    Max(fig.receiveMs), Median(fig.handOverUs), Max(fig.handOverUs),
                    Median(fig.threadMs));
    };
    row("keep every patch off", off);
    row("on, receives back to back", onBackToBack);
    row("on, each after the last capture", onAfterCapture);
    std::printf("added to the receive (median): %.2f ms back to back, %.2f ms after the capture"
                " (limit 50 ms)\n",
                Median(onBackToBack.receiveMs) - Median(off.receiveMs),
                Median(onAfterCapture.receiveMs) - Median(off.receiveMs));
    std::printf("the capture itself, on its thread: %.1f ms median, %.1f ms max per bank of 128"
                " new sounds\n",
                Median(onAfterCapture.captureMs), Max(onAfterCapture.captureMs));
    std::printf("sounds in the library: %lld (expected %d)\n", stored, 2 * rounds * 128);
    window.hide();
    return 0;
}
