#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

// One running instance per user: a lock file in the runtime directory. A lock left by a crashed
// instance is detected as stale and taken over.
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
    // Where the instance holding the lock listens for libraries to open (InstanceChannel).
    QString channelName() const { return m_channelName; }

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_channelName;
};

// A library named to a second start goes to the running instance, which opens it and comes to the
// front. A local socket in the runtime directory, so only this user reaches it.
class InstanceChannel : public QObject
{
    Q_OBJECT

public:
    explicit InstanceChannel(QObject* parent = nullptr);
    ~InstanceChannel() override;
    // Listens under name. Only the holder of the instance lock calls it, so a socket found there was left
    // by a crashed instance and is replaced.
    bool listen(const QString& name);
    // The second start's end: true once the instance listening under name has taken the path.
    static bool handOff(const QString& name, const QString& libraryPath);

Q_SIGNALS:
    void libraryRequested(const QString& libraryPath);

private:
    void accept();
    QLocalServer* m_server = nullptr;
};
