#include "frmTrovella.h"

#include "Desktop.h"
#include "ErrorText.h"
#include "Icons.h"
#include "Interaction.h"
#include "TrovellaError.h"

#include <QSystemTrayIcon>

void frmTrovella::SetupSysTrayIcon()
{
    const auto report = [this](const TrovellaError& e) {
        Interaction::message(QString::number(e.number()) + QStringLiteral("  ") + e.description() +
                                 QLatin1Char(' ') + e.source() +
                                 QStringLiteral("::frmBrowser_SetupSysTrayIcon"),
                             ErrorText::ProductName, Interaction::Buttons::Ok, Interaction::Icon::None,
                             Interaction::Answer::Ok, this);
    };
    try {
        if (m_trayIcon)
            return;
        // A desktop without a notification area is normal: the program runs on without the icon.
        if (!Desktop::services().trayAvailable())
            return;
        QIcon icon = windowIcon();
        if (icon.isNull())
            icon = Icons::icon(QStringLiteral("APP"));
        m_trayIcon = new QSystemTrayIcon(icon, this);
        m_trayIcon->setToolTip(ErrorText::ProductName);
        connect(m_trayIcon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) { trayIcon_Activated(int(reason)); });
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
    m_trayIcon = nullptr;
}

void frmTrovella::trayIcon_Activated(int Reason)
{
    // Bringing the window back can spin the event loop; an activation arriving meanwhile is dropped.
    static bool busy = false;
    if (busy)
        return;
    busy = true;
    if (Reason == QSystemTrayIcon::DoubleClick) {
        show();
        if (windowState() & Qt::WindowMinimized)
            setWindowState(windowState() & ~Qt::WindowMinimized);
        raise();
        activateWindow();
    }
    busy = false;
}
