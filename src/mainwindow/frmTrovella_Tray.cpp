/*
 * Shows the program's icon in the desktop's notification area and takes it away again. Setting up
 * twice leaves the first icon in place, and a failure is reported in a message box instead of
 * being thrown, so the caller goes on without an icon.
 */
#include "frmTrovella.h"

#include "Desktop.h"
#include "ErrorText.h"
#include "Icons.h"
#include "Interaction.h"
#include "TrayIcon.h"
#include "TrovellaError.h"

void frmTrovella::SetupSysTrayIcon()
{
    const auto report = [this](const TrovellaError& e) {
        Interaction::message(QString::number(e.number()) + QStringLiteral("  ") + e.description() +
                                 QLatin1Char(' ') + e.source() +
                                 QStringLiteral("::frmBrowser_SetupSysTrayIcon"),
                             ErrorText::productName(), Interaction::Buttons::Ok, Interaction::Icon::None,
                             Interaction::Answer::Ok, this);
    };
    try {
        if (m_trayIcon)
            return;
        // A desktop without a notification area is normal: the program runs on without the icon.
        if (!Desktop::services().trayAvailable())
            return;
        QIcon icon = windowIcon();
        // A window that has no icon of its own yet gets the program's picture.
        if (icon.isNull())
            icon = Icons::icon(QStringLiteral("APP"));
        m_trayIcon = new TrayIcon(icon, this);
        m_trayIcon->show();
    } catch (...) {
        report(caughtError());
    }
}

void frmTrovella::RemoveSysTrayIcon()
{
    if (!m_trayIcon)
        return;
    m_trayIcon->hide();
    delete m_trayIcon;
    // Null again, so that a later SetupSysTrayIcon makes a new icon.
    m_trayIcon = nullptr;
}

QSystemTrayIcon* frmTrovella::trayIcon() const
{
    return m_trayIcon;
}
