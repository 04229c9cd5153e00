#include "SingleInstance.h"

#include "ErrorText.h"
#include "Interaction.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

SingleInstance::SingleInstance(const QString& lockName)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    m_lock = std::make_unique<QLockFile>(dir + QLatin1Char('/') + lockName);
    // A live owner never lets its lock age; only a dead owner's lock is stale (QLockFile checks the PID).
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::tryAcquire()
{
    return m_lock->tryLock(0);
}

bool SingleInstance::acquireOrTell()
{
    if (tryAcquire())
        return true;
    Interaction::message(QStringLiteral("An Instance of the Trovella Tool is already Running"),
                         ErrorText::ProductName);
    return false;
}
