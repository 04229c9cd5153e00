#include "ErrorText.h"
#include "Icons.h"
#include "Interaction.h"
#include "SingleInstance.h"
#include "frmTrovella.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Trovella"));
    QApplication::setApplicationName(QStringLiteral("Trovella"));
    QApplication::setApplicationDisplayName(QStringLiteral("Trovella"));
    QApplication::setWindowIcon(Icons::icon(QStringLiteral("APP")));

    SingleInstance instance;
    if (!instance.tryAcquire()) {
        Interaction::message(QStringLiteral("An Instance of the Trovella Tool is already Running"),
                             ErrorText::ProductName);
        return 0;
    }

    frmTrovella window;
    window.Form_Load();
    window.show();
    return app.exec();
}
