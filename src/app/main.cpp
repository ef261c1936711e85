// Orvex's entry point: one instance, the configuration, the MIDI devices and the main window.
#include "app/dialogs/qt_dialogs.h"
#include "app/main/main_window.h"
#include "app/main/single_instance.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include <string>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvex"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvex"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Editor and librarian for JV-1080/JV-2080"));
    parser.addHelpOption();
    const QCommandLineOption configOption(QStringLiteral("config"),
                                          QStringLiteral("Read the configuration from PATH."),
                                          QStringLiteral("PATH"));
    parser.addOption(configOption);
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("A SysEx file to load into the buffer."),
                                 QStringLiteral("[file]"));
    parser.process(app);
    const QString configPath = parser.value(configOption);
    const QStringList files = parser.positionalArguments();

    // A second start brings the first one to the front and ends.
    orvex::SingleInstance instance(
        QDir::homePath() + QLatin1Char('|') +
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('|') +
        configPath);
    if (instance.ActivateOther()) {
        return 0;
    }
    instance.Listen();

    orvex::QtDialogs dialogs;
    orvex::MainWindow window(dialogs, nullptr);
    dialogs.SetOwner(&window);
    QObject::connect(&instance, &orvex::SingleInstance::activationRequested, &window, [&window] {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    });

    orvex::Config settings;
    settings.patchDir = QDir::currentPath().toStdString();
    window.Startup(settings, files.isEmpty() ? std::string() : files.join(' ').toStdString());
    // For the start-up benchmark: end as soon as the window is up.
    if (qEnvironmentVariableIsSet("ORVEX_QUIT_WHEN_SHOWN")) {
        QTimer::singleShot(0, &app, &QApplication::quit);
    }
    return app.exec();
}
