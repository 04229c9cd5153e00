#pragma once

#include "Desktop.h"

#include <QDialog>
#include <QMimeData>
#include <QUrl>
#include <functional>
#include <optional>

// Desktop services for tests: each call goes to its hook when one is set, else to the real service.
// Installed for the object's lifetime; the services installed before come back afterwards.
class ScriptedDesktop final : public Desktop::Services
{
public:
    ScriptedDesktop() : m_previous(Desktop::setServices(this)) {}
    ~ScriptedDesktop() override { Desktop::setServices(m_previous); }
    ScriptedDesktop(const ScriptedDesktop&) = delete;
    ScriptedDesktop& operator=(const ScriptedDesktop&) = delete;

    std::function<int(QDialog&)> onShowModal;
    std::function<Qt::DropAction(QWidget&, std::unique_ptr<QMimeData>)> onExecDrag;
    Qt::DropActions lastDragActions; // the actions the last drag allowed
    std::optional<bool> tray;
    std::function<bool(const QUrl&)> onOpenUrl;

    int showModal(QDialog& dialog) override
    {
        return onShowModal ? onShowModal(dialog) : Services::showModal(dialog);
    }
    Qt::DropAction execDrag(QWidget& source, std::unique_ptr<QMimeData> data,
                            Qt::DropActions actions) override
    {
        lastDragActions = actions;
        return onExecDrag ? onExecDrag(source, std::move(data))
                          : Services::execDrag(source, std::move(data), actions);
    }
    bool trayAvailable() override { return tray ? *tray : Services::trayAvailable(); }
    bool openUrl(const QUrl& url) override { return onOpenUrl ? onOpenUrl(url) : Services::openUrl(url); }

private:
    Desktop::Services* m_previous;
};
