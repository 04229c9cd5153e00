/*
 * Keeps one process per user by a lock file and lets a later start pass a library path to the one
 * running. The lock and the socket take their names from the same lock name, so both processes
 * arrive at the same channel. The path crosses as one line and is acknowledged before
 * libraryRequested is emitted, so the sender does not wait for the library to open.
 */
#include "SingleInstance.h"

#include "ErrorText.h"
#include "Interaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <unistd.h>

namespace {

// A request is one line: the path's bytes, percent-encoded. The answer is "ok".
constexpr qint64 MaxRequest = 64 * 1024;
// Applies to each single wait in handOff(), so connecting, writing and reading can together take
// longer.
constexpr int HandOffTimeoutMs = 5000;

QString runtimeDirectory()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return dir.isEmpty() ? QDir::tempPath() : dir;
}

} // namespace

SingleInstance::SingleInstance(const QString& lockName)
{
    const QString dir = runtimeDirectory();
    m_lock = std::make_unique<QLockFile>(dir + QLatin1Char('/') + lockName);
    // A live owner never lets its lock age; only a dead owner's lock is stale (QLockFile checks the PID).
    m_lock->setStaleLockTime(0);
    // "trovella.lock" gives "trovella.socket" in the same directory, or for user 1000, when that
    // path is too long, the bare name "trovella-1000". The length is measured in encoded bytes,
    // since one character may take several.
    m_channelName =
        dir + QLatin1Char('/') + QFileInfo(lockName).completeBaseName() + QStringLiteral(".socket");
    // A socket's path has room for 107 bytes; beyond, a name of this user's in the temporary folder.
    if (QFile::encodeName(m_channelName).size() > 100)
        m_channelName =
            QFileInfo(lockName).completeBaseName() + QLatin1Char('-') + QString::number(::getuid());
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
    tellRunning();
    return false;
}

void SingleInstance::tellRunning()
{
    Interaction::message(
        QCoreApplication::translate("SingleInstance", "An Instance of the Trovella Tool is already Running"),
        ErrorText::productName());
}

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent) {}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::listen(const QString& name)
{
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
    if (m_server->listen(name))
        return true;
    // A socket file left behind makes the first attempt fail. Removing it would also cut off a
    // live listener, hence the need to hold the instance lock.
    QLocalServer::removeServer(name);
    return m_server->listen(name);
}

void InstanceChannel::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A request may arrive in pieces: an unfinished line waits for the next readyRead, and
            // one that outgrows MaxRequest ends the connection.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > MaxRequest)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(MaxRequest).trimmed();
            const QString path = QFile::decodeName(QByteArray::fromPercentEncoding(line));
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            if (!path.isEmpty())
                Q_EMIT libraryRequested(path);
        });
    }
}

bool InstanceChannel::handOff(const QString& name, const QString& libraryPath)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(HandOffTimeoutMs))
        return false;
    // Encoding keeps a line break inside the path from ending the request early: "/a b" travels as
    // "%2Fa%20b".
    socket.write(QFile::encodeName(libraryPath).toPercentEncoding() + '\n');
    if (!socket.waitForBytesWritten(HandOffTimeoutMs))
        return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(HandOffTimeoutMs))
            return false;
    return socket.readLine().trimmed() == "ok";
}
