#pragma once

#include <QSystemTrayIcon>

// The notification-area icon of the main window: the product name as its tip, and a double click
// brings the window back to the front, un-minimized. Other activations do nothing.
class TrayIcon final : public QSystemTrayIcon
{
    Q_OBJECT

public:
    TrayIcon(const QIcon& icon, QWidget* window);

    // What an activation with this reason does to the window.
    static void activate(QWidget& window, QSystemTrayIcon::ActivationReason reason);
};
