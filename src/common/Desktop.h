#pragma once

#include <QtCore/qnamespace.h>
#include <memory>

class QDialog;
class QMimeData;
class QUrl;
class QWidget;

// What the program asks of the desktop beyond message boxes and file dialogs (those go through
// Interaction): modal dialogs, the drag loop, the notification area, opening an address. Each of these
// blocks or depends on the session, so tests install their own services in place of the real ones.
namespace Desktop {

class Services
{
public:
    virtual ~Services() = default;
    // Runs the dialog modally and answers its result.
    virtual int showModal(QDialog& dialog);
    // Runs the platform's drag loop with the data and answers the action it ended with; a target that
    // accepts a move gets it before any other of the allowed actions.
    virtual Qt::DropAction execDrag(QWidget& source, std::unique_ptr<QMimeData> data,
                                    Qt::DropActions actions = Qt::MoveAction);
    virtual bool trayAvailable();
    virtual bool openUrl(const QUrl& url);
};

// Installs services (tests) and answers the ones installed before; nullptr restores the real ones.
// The caller keeps ownership.
Services* setServices(Services* services);
Services& services();

} // namespace Desktop
