#include "ChannelCommands.h"
#include "Cli.h"
#include "CodeLibrary.h"
#include "CommandLine.h"
#include "Icons.h"
#include "SessionEnd.h"
#include "SingleInstance.h"
#include "Translations.h"
#include "frmTrovella.h"

#include <QApplication>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

namespace {

// What a second start asks of the running instance.
QJsonObject requestOf(const CommandLine::Request& request)
{
    if (request.quick)
        return {{QStringLiteral("cmd"), QStringLiteral("quick")}};
    if (!request.exchangeFile.isEmpty())
        return {{QStringLiteral("cmd"), QStringLiteral("offerImport")},
                {QStringLiteral("file"), request.exchangeFile}};
    if (!request.library.isEmpty())
        return InstanceChannel::openRequest(request.library);
    return {{QStringLiteral("cmd"), QStringLiteral("ping")}};
}

void tellOnTerminal(const QString& text)
{
    std::fprintf(stderr, "trovella: %s\n", qPrintable(text));
}

} // namespace

int main(int argc, char** argv)
{
    const QStringList arguments = CommandLine::argumentsOf(argc, argv);
    // The subcommands need no display: they run before any application object but their own.
    if (Cli::isSubcommand(arguments))
        return Cli::run(argc, argv);
    // Before the application object: --help, --version and a bad command line need no display.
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
    if (!instance.problem().isEmpty())
        tellOnTerminal(instance.problem());
    const Channel::Contact contact = instance.contact(requestOf(request));
    if (!contact.own) {
        const bool plainStart = request.library.isEmpty() && request.exchangeFile.isEmpty() && !request.quick;
        if (!contact.answer) {
            // It holds the lock but has not answered for a long time.
            SingleInstance::tellRunning();
            return plainStart ? 0 : CommandLine::ExitUsage;
        }
        if (plainStart) {
            SingleInstance::tellRunning();
            return 0;
        }
        if (contact.answer->value(QStringLiteral("ok")).toBool())
            return 0;
        tellOnTerminal(contact.answer->value(QStringLiteral("error")).toString());
        return CommandLine::ExitUsage;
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
    ChannelCommands commands(window, channel);
    channel.listen(instance.channelName());
    window.Form_Load();
    if (request.quick) {
        // Started for the quick-find window: the main window waits minimized, and the program keeps
        // running after the quick-find window closes, so its clipboard stays.
        window.showMinimized();
        commands.showQuickFind();
    } else {
        window.show();
    }
    if (!request.exchangeFile.isEmpty())
        QTimer::singleShot(0, &window, [&commands, &request] { commands.offerImport(request.exchangeFile); });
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
