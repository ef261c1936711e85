// Draws the pictures of docs/: the main window idle, receiving and after a receive, the About
// box and the MIDI device dialog, with the in-process virtual JV-2080 as the instrument.
// Usage: orvex-screenshots OUTPUT_FOLDER
#include "app/dialogs/midi_device_dialog.h"
#include "app/dialogs/qt_dialogs.h"
#include "app/main/shell.h"
#include "support/scripted_dialogs.h"

#include "engine/instrument/memory_map.h"
#include "engine/sysex/models.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

bool Save(QWidget* w, const QString& folder, const char* name) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    const bool ok = w->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

QString Request(int area) {
    orvex::Address start{}, size{};
    orvex::DumpAreaRange(area, start, size);
    const orvex::Bytes rq1 = orvex::BuildRq1(orvex::kDefaultSysExHeader, start, size);
    QStringList hex;
    for (std::uint8_t b : rq1) {
        hex << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return hex.join(QLatin1Char(' '));
}

void Click(QWidget* root, const char* name) {
    root->findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
}

void Choose(QWidget* root, const char* command) {
    auto* list = root->findChild<QComboBox*>(QStringLiteral("lstCmd"));
    const int i = list->findText(QString::fromLatin1(command));
    list->setCurrentIndex(i);
    emit list->activated(i);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvex-screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    QTemporaryDir work;
    const QString ini = QDir(work.path()).filePath(QStringLiteral("Tessaly.INI"));
    {
        QFile f(ini);
        f.open(QIODevice::WriteOnly);
        const QString text =
            QStringLiteral("[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n"
                           "PatchDir=%1\n\n[Dump Request Macros]\n")
                .arg(work.path()) +
            QStringLiteral("Temporary patch=%1\n").arg(Request(orvex::AreaPatch)) +
            QStringLiteral("User patches=%1\n").arg(Request(orvex::AreaPatchBank)) +
            QStringLiteral("User performances=%1\n").arg(Request(orvex::AreaPerfBank)) +
            QStringLiteral("Rhythm sets=%1\n").arg(Request(orvex::AreaRhythmBank)) +
            QStringLiteral("System=%1\n").arg(Request(orvex::AreaSystem)) +
            QStringLiteral("All memory=%1\n\n[Virtual JV-2080]\nPacing=wire\n")
                .arg(Request(orvex::AreaFullDump));
        f.write(text.toUtf8());
    }
    bool ok = true;

    orvex::QtDialogs dialogs;
    orvex::Shell shell(dialogs);
    orvex::MainWindow& window = shell.Window();
    dialogs.SetOwner(&window);
    orvex::ShellOptions options;
    options.configOption = ini.toStdString();
    shell.Start(options);
    QTest::qWait(200);
    ok &= Save(&window, folder, "main-window.png");

    // Receiving a bank at MIDI wire speed: caught a few seconds in.
    Choose(&window, "User patches");
    Click(&window, "cmdExec");
    QTest::qWait(2450);
    ok &= Save(&window, folder, "main-window-receiving.png");
    Click(&window, "cmdExec");
    shell.VirtualInstrument()->WithInstrument(
        [](orvex::VirtualJv2080& jv, orvex::SimTime) { jv.ClearOutput(); });

    // The same request answered at full speed, then shown as received.
    shell.VirtualInstrument()->SetPacing(orvex::Pacing::Unthrottled());
    Click(&window, "cmdExec");
    ok &= QTest::qWaitFor([&] { return window.Mode() == orvex::TransferMode::Idle; }, 20000);
    QTest::qWait(200);
    ok &= Save(&window, folder, "main-window-received.png");

    // About box and device dialog: grabbed while they are up, then closed.
    auto grabModal = [&](const char* name) {
        QTimer::singleShot(300, [&, name] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                ok &= Save(box, folder, name);
                box->close();
            } else {
                ok = false;
            }
        });
    };
    grabModal("about.png");
    Click(&window, "cmdAbout");
    grabModal("midi-devices.png");
    Click(&window, "cmdConfig");

    window.Buffer().Clear();
    window.hide();
    return ok ? 0 : 1;
}
