// Draws the pictures of docs/: the main window idle, receiving and after a receive, the About
// box and the MIDI device dialog. Usage: orvex-screenshots OUTPUT_FOLDER
#include "app/dialogs/midi_device_dialog.h"
#include "app/main/main_window.h"
#include "support/dumps.h"
#include "support/scripted_dialogs.h"

#include "engine/sysex/models.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPixmap>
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

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvex-screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    bool ok = true;

    orvex::testing::ScriptedDialogs dialogs;
    orvex::MainWindow window(dialogs, nullptr);
    orvex::Config settings;
    settings.dumpMacros = {
        {"[Manual dump]", {}}, {"Temporary patch", {}}, {"User patches", {}}, {"System", {}}};
    window.Startup(settings, "");
    QTest::qWait(100);
    ok &= Save(&window, folder, "main-window.png");

    // About box: grabbed while it is up, then closed.
    QTimer::singleShot(200, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            ok &= Save(box, folder, "about.png");
            box->close();
        }
    });
    window.findChild<QAbstractButton*>(QStringLiteral("cmdAbout"))->click();

    orvex::MidiDeviceDialog devices({"Orvex Virtual JV-2080", "Midi Through Port-0"}, 0,
                                    {"Orvex Virtual JV-2080", "Midi Through Port-0"}, 0, nullptr);
    devices.show();
    QTest::qWait(100);
    ok &= Save(&devices, folder, "midi-devices.png");
    devices.close();

    window.Buffer().Replace(orvex::testing::MakePatchBank(orvex::ModelJV2080, 128));
    window.RefreshBufferInfo();
    QTest::qWait(50);
    ok &= Save(&window, folder, "main-window-received.png");
    window.hide();
    return ok ? 0 : 1;
}
