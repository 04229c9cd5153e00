#pragma once

#include "Channel.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <functional>

class frmTrovella;
class InstanceChannel;
class QuickFind;

// The window's side of requests from other starts and from the command line: a library handed over,
// the quick-find window, and the writing commands (add, import) on the library the window holds, so
// that its tree shows their items at once. A request that arrives while the window is busy (a dialog,
// a menu, a drag, the load sequence) waits for it to be free, and is dropped when its sender gives up
// meanwhile: nothing is ever half done.
class ChannelCommands : public QObject
{
    Q_OBJECT

public:
    ChannelCommands(frmTrovella& window, InstanceChannel& channel);
    ~ChannelCommands() override;

    // The quick-find window, made on first use.
    QuickFind* quickFind();
    void showQuickFind();
    // An exchange file opened from a file manager: the window asks whether to import it under the
    // selected item (the top level when none is) and does, with the tree shown at once.
    void offerImport(const QString& file);

private:
    void command(const QJsonObject& request, const Channel::Reply& reply);
    // Runs work once the window is free, while reply's sender still waits.
    void whenFree(const Channel::Reply& reply, std::function<void()> work);
    // Whether the window holds the library the request names; answers "notHeld" when not.
    bool holds(const QJsonObject& request, const Channel::Reply& reply);
    void add(const QJsonObject& request, const Channel::Reply& reply);
    void import(const QJsonObject& request, const Channel::Reply& reply);

    frmTrovella& m_window;
    QPointer<QuickFind> m_quick;
};
