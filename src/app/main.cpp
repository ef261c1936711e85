// Orvex's entry point: one instance, the configuration, the MIDI devices and the main window.
#include "app/dialogs/qt_dialogs.h"
#include "app/main/shell.h"
#include "app/main/single_instance.h"
#include "app/resources/app_icon.h"
#include "engine/config/config.h"
#include "engine/midi/rtmidi_port.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <string>
#include <string_view>

namespace {

struct CommandLine {
    QCommandLineParser parser;
    QCommandLineOption config{QStringLiteral("config"),
                              QStringLiteral("Read the configuration from PATH."),
                              QStringLiteral("PATH")};
    QCommandLineOption library{
        QStringLiteral("library"),
        QStringLiteral("Use the patch library at PATH instead of the default one "
                       "($XDG_DATA_HOME/orvex/library.db); asks before making a new one there."),
        QStringLiteral("PATH")};

    CommandLine() {
        parser.setApplicationDescription(
            QStringLiteral("Editor and librarian for JV-1080/JV-2080"));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(config);
        parser.addOption(library);
        parser.addPositionalArgument(QStringLiteral("file"),
                                     QStringLiteral("A SysEx file to load into the buffer."),
                                     QStringLiteral("[file]"));
    }
};

// Whether the command line only asks for the help or the version text.
bool AsksForTextOnly(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--") {
            return false;
        }
        if (a == "-h" || a == "--help" || a == "-?" || a == "--help-all" || a == "-v" ||
            a == "--version") {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication::setApplicationName(QStringLiteral("orvex"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVEX_VERSION));
    if (AsksForTextOnly(argc, argv)) {
        // The texts need no display: without one the platform plugin would end the program.
        QCoreApplication text(argc, argv);
        CommandLine line;
        line.parser.process(text); // prints the text and ends the program
        return 0;
    }
    QApplication app(argc, argv);
    // No application display name: Qt would add " — Orvex" to every title the window manager
    // shows, and the windows' titles are their own captions alone.
    QApplication::setWindowIcon(orvex::AppIcon());
    // The desktop entry and the icon installed with the program carry this name, so the
    // desktop shows them for its windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvex.Orvex"));

    CommandLine line;
    QCommandLineParser& parser = line.parser;
    const QCommandLineOption& configOption = line.config;
    const QCommandLineOption& libraryOption = line.library;
    parser.process(app);
    const std::string configPath = parser.value(configOption).toStdString();
    const QStringList files = parser.positionalArguments();
    const QString file = files.join(QLatin1Char(' ')).trimmed();

    // A second start with the same configuration brings the first one to the front and ends.
    orvex::SingleInstance instance(QDir::homePath() + QLatin1Char('|') +
                                   QString::fromStdString(orvex::FindIniPath(configPath)));
    // A file double-clicked while the program runs goes to the running program.
    if (instance.ActivateOther(file.isEmpty() ? QString() : QFileInfo(file).absoluteFilePath())) {
        return 0;
    }
    instance.Listen();

    orvex::QtDialogs dialogs;
    orvex::Shell shell(dialogs);
    auto& window = shell.Window();
    dialogs.SetOwner(&window);
    QObject::connect(&instance, &orvex::SingleInstance::activationRequested, &window,
                     [&window, &shell, &dialogs](const QString& handed) {
                         window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
                         window.show();
                         window.raise();
                         window.activateWindow();
                         // Loaded as a drop is: only while no transfer runs and no file
                         // dialog is open, and an unsaved buffer is only replaced after
                         // "Throw SysEx Buffer?".
                         if (!handed.isEmpty() && shell.SharedSession().Idle() && !dialogs.Busy()) {
                             window.LoadFile(handed.toStdString(), false);
                         }
                     });

    orvex::ShellOptions options;
    options.configOption = configPath;
    options.libraryPath = parser.value(libraryOption).toStdString();
    options.file = file.toStdString();
    options.extraBackends = [] {
        std::vector<std::unique_ptr<orvex::MidiBackend>> backends;
        backends.push_back(orvex::MakeRtMidiBackend("Orvex"));
        return backends;
    };
    shell.Start(options);

    // For the start-up benchmark: end as soon as the window is up.
    if (qEnvironmentVariableIsSet("ORVEX_QUIT_WHEN_SHOWN")) {
        QTimer::singleShot(0, &app, &QApplication::quit);
    }
    return app.exec();
}
