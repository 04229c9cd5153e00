#include "Icons.h"
#include "SingleInstance.h"
#include "frmTrovella.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.trovella"));
    QApplication::setOrganizationName(QStringLiteral("Trovella"));
    QApplication::setApplicationName(QStringLiteral("Trovella"));
    // No application display name: the platform would append it to every caption and message title.
    QApplication::setWindowIcon(Icons::icon(QStringLiteral("APP")));

    SingleInstance instance;
    if (!instance.acquireOrTell())
        return 0;

    frmTrovella window;
    window.Form_Load();
    window.show();
    return app.exec();
}
