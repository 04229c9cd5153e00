#include "CommandLine.h"
#include "Icons.h"
#include "SingleInstance.h"
#include "frmTrovella.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Before the application object: --help, --version and a bad command line need no display.
    const CommandLine::Request request = CommandLine::parse(CommandLine::argumentsOf(argc, argv));
    if (request.action != CommandLine::Action::Run)
        return CommandLine::answer(request);

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Trovella"));
    QApplication::setApplicationName(QStringLiteral("Trovella"));
    // No application display name: the platform would append it to every caption and message title.
    QApplication::setWindowIcon(Icons::icon(QStringLiteral("APP")));

    SingleInstance instance;
    if (!instance.acquireOrTell())
        return 0;

    frmTrovella window;
    window.setStartLibrary(request.library);
    window.Form_Load();
    window.show();
    return app.exec();
}
