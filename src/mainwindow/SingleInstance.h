#pragma once

#include "Channel.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLockFile;

// One running instance per user: a lock file in the user's own channel folder (Channel::place). A lock
// left by a crashed instance is detected as stale and taken over. Without a folder of the user's own
// (another user made it, say) there is no lock: every start runs on its own, the library lock still
// keeps two programs off one library.
class SingleInstance
{
public:
    explicit SingleInstance(const QString& lockName = QStringLiteral("trovella.lock"));
    ~SingleInstance();
    // True when this process is the only instance (and now holds the lock).
    bool tryAcquire();
    // tryAcquire, telling the user when another instance runs: the start routine's refusal.
    bool acquireOrTell();
    static void tellRunning();
    // Where the instance holding the lock listens for requests (InstanceChannel); empty without a place.
    QString channelName() const { return m_channelName; }
    // Why there is no lock and channel; empty when there are.
    QString problem() const { return m_problem; }

    // For a start: the lock, or the running instance's answer to request. Retries while another
    // instance holds the lock without answering (it is starting, or closing after its exit compaction)
    // until it answers or is gone (Channel::contact).
    Channel::Contact contact(const QJsonObject& request, int waitMs = 10000);

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_channelName;
    QString m_problem;
};

// The instance's end of the channel. A library handed over ("open") is checked first: a path with a
// NUL, or one that names no library, is refused with the reason and the open library stays. Other
// requests go to the command handler.
class InstanceChannel : public QObject
{
    Q_OBJECT

public:
    explicit InstanceChannel(QObject* parent = nullptr);
    ~InstanceChannel() override;
    // Listens under name. Only the holder of the instance lock calls it, so a socket found there was left
    // by a crashed instance and is replaced.
    bool listen(const QString& name);

    // Opens a checked library and answers through the reply (now or later). Without one, the library
    // is announced by libraryRequested and the answer is "ok" at once.
    using OpenHandler = std::function<void(const QString& path, const Channel::Reply& reply)>;
    void setOpenHandler(OpenHandler handler) { m_openHandler = std::move(handler); }
    using CommandHandler = std::function<void(const QJsonObject& request, const Channel::Reply& reply)>;
    void setCommandHandler(CommandHandler handler) { m_commandHandler = std::move(handler); }

    // The second start's end: true once the instance listening under name has opened the path.
    static bool handOff(const QString& name, const QString& libraryPath);
    // The request that hands over a library, and the path it names (empty with a NUL or bad bytes).
    static QJsonObject openRequest(const QString& libraryPath);
    static QString requestedPath(const QJsonObject& request, QString* problem = nullptr);
    // Why the file at path is no library to open, or empty when it is one.
    static QString notALibrary(const QString& path);

Q_SIGNALS:
    void libraryRequested(const QString& libraryPath);

private:
    void received(const QJsonObject& request, const Channel::Reply& reply);
    Channel::Server m_server;
    OpenHandler m_openHandler;
    CommandHandler m_commandHandler;
};
