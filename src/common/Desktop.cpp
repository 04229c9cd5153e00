/*
 * Passes desktop requests to Qt through virtual methods, on the object that services() selects:
 * the installed one, or else a default made on first use.
 */
#include "Desktop.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDrag>
#include <QMimeData>
#include <QSystemTrayIcon>
#include <QUrl>
#include <utility>

namespace Desktop {
namespace {

Services* g_installed = nullptr;

} // namespace

int Services::showModal(QDialog& dialog)
{
    return dialog.exec();
}

Qt::DropAction Services::execDrag(QWidget& source, std::unique_ptr<QMimeData> data, Qt::DropActions actions)
{
    auto* drag = new QDrag(&source);
    // The QDrag takes ownership of the data, hence the release.
    drag->setMimeData(data.release());
    // Without MoveAction among the actions, IgnoreAction leaves the choice of default to Qt.
    return drag->exec(actions, actions & Qt::MoveAction ? Qt::MoveAction : Qt::IgnoreAction);
}

bool Services::trayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool Services::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

Services* setServices(Services* services)
{
    return std::exchange(g_installed, services);
}

Services& services()
{
    static Services real;
    return g_installed ? *g_installed : real;
}

} // namespace Desktop
