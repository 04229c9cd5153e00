#include "CodeLibrary.h"
#include "CommandLine.h"
#include "Icons.h"
#include "SessionEnd.h"
#include "SingleInstance.h"
#include "Translations.h"
#include "frmTrovella.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    // Before the application object: --help, --version and a bad command line need no display.
    const QStringList arguments = CommandLine::argumentsOf(argc, argv);
    const CommandLine::Request request = CommandLine::parse(arguments);
    if (request.action != CommandLine::Action::Run)
        return CommandLine::answer(arguments);

    QApplication app(argc, argv);
    // Before any window: its texts are translated as they are made.
    Translations::install();
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.trovella"));
    QApplication::setOrganizationName(QStringLiteral("Trovella"));
    QApplication::setApplicationName(QStringLiteral("Trovella"));
    // No application display name: the platform would append it to every caption and message title.
    QApplication::setWindowIcon(Icons::icon(QStringLiteral("APP")));

    SingleInstance instance;
    if (!instance.tryAcquire()) {
        // A library named here goes to the running instance; without one (or when it does not answer)
        // the user is told that it runs.
        if (request.library.isEmpty() || !InstanceChannel::handOff(instance.channelName(), request.library))
            SingleInstance::tellRunning();
        return 0;
    }

    // A path that is no library ends the start as a bad argument does, before any window.
    if (!request.library.isEmpty()) {
        try {
            CodeLibrary::checkLibraryFile(request.library);
        } catch (const TrovellaError& e) {
            std::fprintf(stderr, "trovella: %s\n", e.description().toLocal8Bit().constData());
            return 2;
        }
    }

    frmTrovella window;
    SessionEnd sessionEnd(&window); // SIGTERM, SIGINT, SIGHUP and the session's end close the window
    window.setStartLibrary(request.library);
    InstanceChannel channel;
    QObject::connect(&channel, &InstanceChannel::libraryRequested, &window,
                     &frmTrovella::OpenRequestedLibrary);
    channel.listen(instance.channelName());
    window.Form_Load();
    window.show();
    // For the start-up benchmark (bench/startup): a line once the window is shown and the event loop has
    // nothing left to do, then the usual exit.
    if (qEnvironmentVariableIsSet("TROVELLA_QUIT_WHEN_IDLE")) {
        QTimer::singleShot(0, &app, [&app] {
            QTimer::singleShot(0, &app, [&app] {
                std::fputs("trovella: idle\n", stdout);
                std::fflush(stdout);
                app.quit();
            });
        });
    }
    return app.exec();
}
