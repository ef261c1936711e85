// The organizer's window figures, offscreen in the real program against the in-process virtual
// JV-2080: opening the Patch Organizer with a bank of 128 patches in the buffer (the destination
// filled from it), and "Send bank" with its verification at MIDI wire pacing, compared with the
// wire time of the bank and of the instrument's answer.
// Usage: orvex-bench-organizer [open|send|all]   (default all; send takes about 80 s)
#include "app/app_fixture.h"
#include "app/library/patch_organizer.h"
#include "app/main/shell.h"
#include "support/named_patches.h"

#include "engine/sysex/models.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using orvex::Bytes;

struct Program {
    explicit Program(bool wirePacing) {
        const QString ini = QDir(work.path()).filePath(QStringLiteral("Tessaly.INI"));
        QFile f(ini);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[Tessaly]\nInput=Orvex Virtual JV-2080\n"
                               "Output=Orvex Virtual JV-2080\n\n[Virtual JV-2080]\nPacing=%1\n")
                    .arg(wirePacing ? QStringLiteral("wire") : QStringLiteral("fast"))
                    .toUtf8());
        f.close();
        orvex::ShellOptions options;
        options.configOption = ini.toStdString();
        shell.Start(options);
    }
    ~Program() {
        shell.SharedSession().Buffer().Clear();
        shell.Window().hide();
    }
    // The bank in the buffer as a received one would be, but under a file, so a destination
    // filled from it is clean and closes without a question.
    void LoadBank(const Bytes& bank) {
        orvex::Session& s = shell.SharedSession();
        s.Buffer().Replace(Bytes(bank));
        s.BufferChanged(QDir(work.path()).filePath(QStringLiteral("bank.syx")).toStdString());
    }
    orvex::PatchOrganizer* Open() {
        shell.Window().findChild<QAbstractButton*>(QStringLiteral("cmdOrganizer"))->click();
        return shell.Window().findChild<orvex::PatchOrganizer*>();
    }

    QTemporaryDir work;
    orvex::testing::ScriptedWindowDialogs dialogs;
    orvex::Shell shell{dialogs};
};

int BenchOpen() {
    Program program(false);
    const Bytes bank = orvex::testing::NamedBank(128);
    program.LoadBank(bank);
    std::vector<double> ms;
    for (int run = 0; run < 25; ++run) {
        QElapsedTimer clock;
        clock.start();
        orvex::PatchOrganizer* org = program.Open();
        // Shown and painted: what the user waits for.
        QApplication::processEvents();
        if (org != nullptr) {
            org->repaint();
        }
        const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (org == nullptr || !org->isVisible() ||
            org->Engine().Destination().PatchCount() != 128) {
            std::fprintf(stderr, "the organizer did not open with the bank\n");
            return 1;
        }
        ms.push_back(elapsed);
        QPointer<orvex::PatchOrganizer> gone(org);
        org->close();
        if (!QTest::qWaitFor([&] { return gone.isNull(); }, 2000)) {
            std::fprintf(stderr, "the organizer did not close\n");
            return 1;
        }
    }
    // The first opening builds the window's fonts and styles once; it is reported apart.
    const double first = ms.front();
    ms.erase(ms.begin());
    std::sort(ms.begin(), ms.end());
    std::printf("open organizer, 128 patches in the buffer (offscreen): first %.1f ms; "
                "then median %.1f ms, max %.1f ms over %zu openings (limit 100 ms)\n",
                first, ms[ms.size() / 2], ms.back(), ms.size());
    return first < 100.0 && ms.back() < 100.0 ? 0 : 1;
}

int BenchSend() {
    Program program(true);
    const Bytes bank = orvex::testing::NamedBank(128);
    program.LoadBank(bank);
    orvex::PatchOrganizer* org = program.Open();
    if (org == nullptr) {
        std::fprintf(stderr, "no organizer\n");
        return 1;
    }
    const int sendDelay = program.shell.SharedSession().Configuration().sendDelay;
    QElapsedTimer clock;
    clock.start();
    org->OpenBankMenu(orvex::BankSide::Destination);
    org->BankAction(orvex::PatchOrganizer::BankSend)->trigger();
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    const std::string result =
        program.dialogs.messages.empty() ? "(nothing shown)" : program.dialogs.messages.back();
    // The wire: 320 us a byte each way; the instrument wants SendDelay between the messages it
    // takes and keeps 20 ms between the messages it sends.
    const double bytes = static_cast<double>(bank.size());
    const int messages = 128 * 5;
    const double wireBytes = 2 * bytes * 320e-6;
    const double gaps = (messages - 1) * sendDelay / 1000.0 + (messages - 1) * 0.020;
    const double limit = wireBytes + gaps + 2.0;
    std::printf("send bank, 128 patches, wire pacing: %.1f s, \"%s\"\n", seconds, result.c_str());
    std::printf("  wire time of bank and answer: %.1f s of bytes + %.1f s of message gaps "
                "(SendDelay %d ms out, 20 ms back) = %.1f s; limit %.1f s\n",
                wireBytes, gaps, sendDelay, wireBytes + gaps, limit);
    const bool verified = result == "Bank sent and verified: 128 patches.";
    org->close();
    return verified && seconds <= limit ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const char* what = argc > 1 ? argv[1] : "all";
    int status = 0;
    if (std::strcmp(what, "open") == 0 || std::strcmp(what, "all") == 0) {
        status |= BenchOpen();
    }
    if (std::strcmp(what, "send") == 0 || std::strcmp(what, "all") == 0) {
        status |= BenchSend();
    }
    return status;
}
