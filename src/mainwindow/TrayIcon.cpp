/*
 * Shows the window again when its tray icon is double-clicked.
 */
#include "TrayIcon.h"

#include "ErrorText.h"

#include <QWidget>

TrayIcon::TrayIcon(const QIcon& icon, QWidget* window) : QSystemTrayIcon(icon, window)
{
    setToolTip(ErrorText::productName());
    // The window is the connection's context, so the lambda cannot run with a destroyed window.
    connect(this, &QSystemTrayIcon::activated, window,
            [window](QSystemTrayIcon::ActivationReason reason) { activate(*window, reason); });
}

void TrayIcon::activate(QWidget& window, QSystemTrayIcon::ActivationReason reason)
{
    // Bringing the window back can spin the event loop; an activation arriving meanwhile is dropped.
    static bool busy = false;
    if (busy || reason != QSystemTrayIcon::DoubleClick)
        return;
    busy = true;
    window.show();
    // Only the minimized bit is cleared, so a window that was maximized comes back maximized.
    if (window.windowState() & Qt::WindowMinimized)
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    window.activateWindow();
    busy = false;
}
