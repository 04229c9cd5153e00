#pragma once

#include <QString>
#include <memory>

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

private:
    std::unique_ptr<QLockFile> m_lock;
};
