/*
 * Carries one JSON request from a new process to the instance already running for the same user,
 * and brings the answer back. place() settles the lock and socket paths; contact() tries the lock
 * and otherwise calls send(), which blocks on its socket line by line. On the other side
 * Server::accept() works from signals: it checks the peer, reads the request and emits it with a
 * Reply. Copies of that Reply share one State with the socket's callbacks, so whichever answers
 * first, the receiver or a cancel, shuts out the other. A timer started by listen() restores a
 * lost socket until close() stops it.
 */
#include "Channel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

namespace Channel {
namespace {

constexpr int AcknowledgeMs = 2000;
constexpr int WatchIntervalMs = 2000;

// The folder when it is a real folder of this user's that no one else can enter; made when missing.
QString ownFolder(const QString& path, QString& problem)
{
    const QByteArray name = QFile::encodeName(path);
    // Made first and looked at afterwards: EEXIST is no failure here, since the checks below judge
    // whatever has the name.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        problem = QCoreApplication::translate("Channel", "The folder '%1' cannot be made: %2.")
                      .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    struct stat st;
    // lstat does not follow a symbolic link, so a link under this name is refused even when it
    // leads to a folder.
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        problem = QCoreApplication::translate("Channel", "'%1' is not a folder.").arg(path);
        return {};
    }
    if (st.st_uid != ::getuid()) {
        problem =
            QCoreApplication::translate("Channel", "The folder '%1' belongs to another user.").arg(path);
        return {};
    }
    // Any group or other bit counts: 0755 & 077 is 055 and gets closed, 0700 & 077 is 0 and
    // passes.
    if ((st.st_mode & 077) != 0) {
        // Ours, but open to others: closed again (it may be an old folder of ours).
        if (::chmod(name.constData(), 0700) != 0) {
            problem =
                QCoreApplication::translate("Channel", "The folder '%1' is open to other users.").arg(path);
            return {};
        }
    }
    return path;
}

bool usableBase(const QString& base)
{
    if (base.isEmpty())
        return false;
    struct stat st;
    return ::stat(QFile::encodeName(base).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid();
}

} // namespace

// Tries the runtime folder first and the one in /tmp last, and takes the first that passes both
// the length test and ownFolder(). When none does, folder stays empty and problem keeps the
// sentence of the last one tried.
Place place(const QString& lockName, const QString& base)
{
    Place p;
    const QString stem = QFileInfo(lockName).completeBaseName();
    QStringList folders;
    const QString runtime = base.isEmpty() ? qEnvironmentVariable("XDG_RUNTIME_DIR") : base;
    if (usableBase(runtime))
        folders << runtime + QStringLiteral("/trovella");
    folders << QStringLiteral("/tmp/trovella-") + QString::number(::getuid());
    // One byte is kept for the closing null; on Linux sun_path has 108 bytes, which leaves 107.
    // The path is measured encoded, since a letter outside ASCII can take several bytes.
    constexpr qsizetype MaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;
    for (const QString& candidate : folders) {
        const QString socket = candidate + QLatin1Char('/') + stem + QStringLiteral(".socket");
        if (QFile::encodeName(socket).size() > MaxSocketPath) {
            p.problem = QCoreApplication::translate(
                            "Channel", "The folder '%1' has too long a path for the program's channel.")
                            .arg(candidate);
            continue;
        }
        const QString folder = ownFolder(candidate, p.problem);
        if (folder.isEmpty())
            continue;
        p.folder = folder;
        p.lockPath = folder + QLatin1Char('/') + lockName;
        p.socketPath = socket;
        p.problem.clear();
        return p;
    }
    return p;
}

bool peerIsThisUser(QLocalSocket& socket)
{
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0)
        return false;
    struct ucred cred;
    socklen_t length = sizeof cred;
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return false;
    return cred.uid == ::getuid();
}

// --- the server's side

struct Reply::State
{
    // Turns null once the socket is deleted, so a Reply kept longer than its connection finds
    // nothing to write to.
    QPointer<QLocalSocket> socket;
    bool answered = false;
    bool cancelled = false;
    bool pendingSent = false;
};

namespace {

void writeLine(QLocalSocket* socket, const QJsonObject& object)
{
    if (!socket || socket->state() != QLocalSocket::ConnectedState)
        return;
    // The version goes in last and replaces a "v" already in the object. Compact JSON escapes line
    // breaks within strings, so the one added at the end marks the end of the message.
    QJsonObject line = object;
    line.insert(QStringLiteral("v"), ProtocolVersion);
    socket->write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    socket->flush();
}

} // namespace

void Reply::send(const QJsonObject& answer) const
{
    if (!d || d->answered)
        return;
    // Marked before writing, so a call that comes in during the write or the disconnect cannot
    // answer twice.
    d->answered = true;
    writeLine(d->socket, answer);
    if (d->socket)
        d->socket->disconnectFromServer();
}

bool Reply::waiting() const
{
    return d && !d->answered && d->socket && d->socket->state() == QLocalSocket::ConnectedState;
}

bool Reply::cancelled() const
{
    return d && d->cancelled;
}

void Reply::pending() const
{
    if (!d || d->answered || d->pendingSent)
        return;
    d->pendingSent = true;
    writeLine(d->socket, {{QStringLiteral("state"), QStringLiteral("pending")}});
}

QJsonObject answerOk(const QJsonObject& fields)
{
    QJsonObject answer = fields;
    answer.insert(QStringLiteral("ok"), true);
    return answer;
}

QJsonObject answerFailed(const QString& reason, const QString& error)
{
    return {
        {QStringLiteral("ok"), false}, {QStringLiteral("reason"), reason}, {QStringLiteral("error"), error}};
}

Server::Server(QObject* parent) : QObject(parent)
{
    m_watch = new QTimer(this);
    m_watch->setInterval(WatchIntervalMs);
    connect(m_watch, &QTimer::timeout, this, &Server::check);
}

Server::~Server() = default;

bool Server::listen(const QString& path)
{
    delete m_server;
    m_path = path;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(MaxConnections);
    connect(m_server, &QLocalServer::newConnection, this, &Server::accept);
    bool listening = m_server->listen(path);
    if (!listening) {
        QLocalServer::removeServer(path);
        listening = m_server->listen(path);
    }
    // Started even when both attempts failed: check() then tries again after 2000 ms.
    m_watch->start();
    return listening;
}

void Server::close()
{
    // Stopped first, because check() would take the closed server for a lost one and listen again.
    m_watch->stop();
    if (m_server)
        m_server->close();
}

// Qt's server closes itself when an accept fails (no descriptor left), and another start may have
// removed the socket file: either way no one could reach this instance any more.
void Server::check()
{
    if (!m_server)
        return;
    struct stat st;
    const bool present = ::lstat(QFile::encodeName(m_path).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
    if (m_server->isListening() && present)
        return;
    listen(m_path);
}

void Server::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Turned away before the count goes up and before the disconnected handler is connected,
        // so m_connections stays balanced.
        if (m_connections >= MaxConnections || !peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        auto state = std::make_shared<Reply::State>();
        state->socket = socket;
        // Child of the socket, so it goes with it. The first whole line stops it; the request may
        // then take as long as it needs.
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->start(IdleTimeoutMs);
        connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            --m_connections;
            socket->deleteLater();
        });
        // Shared by the readyRead calls of this connection: the first line is the request, and
        // whatever follows can only cancel it.
        auto received = std::make_shared<bool>(false);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, idle, state, received] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(MaxRequestBytes);
                QJsonParseError error;
                const QJsonDocument document = QJsonDocument::fromJson(line, &error);
                const QJsonObject request = document.object();
                Reply reply;
                reply.d = state;
                if (*received) {
                    // A second line can only be the cancel of the request still waiting.
                    if (request.value(QStringLiteral("cmd")).toString() == QLatin1String("cancel") &&
                        !state->answered) {
                        // Set first, so that a receiver that still holds a Reply can see that its
                        // work is no longer wanted.
                        state->cancelled = true;
                        reply.send(answerFailed(QStringLiteral("busy"),
                                                QCoreApplication::translate(
                                                    "Channel",
                                                    "The running Trovella Tool is busy (a dialog is open); "
                                                    "nothing was done.")));
                    }
                    continue;
                }
                *received = true;
                idle->stop();
                if (error.error != QJsonParseError::NoError || !document.isObject()) {
                    reply.send(answerFailed(
                        QStringLiteral("refused"),
                        QCoreApplication::translate("Channel", "The request is not understood.")));
                    return;
                }
                // A missing or non-numeric version reads as -1, which never matches.
                if (request.value(QStringLiteral("v")).toInt(-1) != ProtocolVersion) {
                    reply.send(answerFailed(QStringLiteral("version"),
                                            QCoreApplication::translate(
                                                "Channel",
                                                "The running Trovella Tool is another version; close it and "
                                                "try again.")));
                    return;
                }
                // Goes out before the signal: a receiver may work for long, and the client waits
                // only 2000 ms for this first line.
                writeLine(socket, {{QStringLiteral("state"), QStringLiteral("received")}});
                Q_EMIT requestReceived(request, reply);
                if (!state->answered && socket->bytesAvailable() == 0)
                    return;
            }
            // No line break within 262144 bytes: dropped, so that an endless line cannot fill the
            // buffer.
            if (!*received && socket->bytesAvailable() > MaxRequestBytes)
                socket->abort();
        });
        // Bytes may have come with the connection.
        if (socket->bytesAvailable() > 0)
            QMetaObject::invokeMethod(socket, &QLocalSocket::readyRead, Qt::QueuedConnection);
    }
}

// --- the client's side

namespace {

// The next whole line as an object, waiting at most ms (forever when ms < 0).
std::optional<QJsonObject> readObject(QLocalSocket& socket, int ms)
{
    // With ms 0 a line already buffered is still returned, because the loop looks for one before
    // it looks at the time.
    QDeadlineTimer deadline = ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms);
    while (!socket.canReadLine()) {
        if (socket.state() != QLocalSocket::ConnectedState && socket.bytesAvailable() == 0)
            return std::nullopt;
        if (deadline.hasExpired())
            return std::nullopt;
        // Waits in slices of at most 1000 ms, so that the connection's state is looked at again
        // even when the wait has no limit.
        const qint64 left = deadline.isForever() ? 1000 : std::max<qint64>(1, deadline.remainingTime());
        if (!socket.waitForReadyRead(int(std::min<qint64>(left, 1000))) &&
            socket.state() != QLocalSocket::ConnectedState && !socket.canReadLine())
            return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(socket.readLine(Server::MaxRequestBytes));
    // An empty object, unlike nothing, means that a line came: send() skips it and reads on.
    if (!document.isObject())
        return QJsonObject{};
    return document.object();
}

} // namespace

std::optional<QJsonObject> send(const QString& socketPath, QJsonObject request, int waitMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    // The peer is checked before anything is written, so another user's process never gets the
    // request.
    if (!socket.waitForConnected(AcknowledgeMs) || !peerIsThisUser(socket))
        return std::nullopt;
    request.insert(QStringLiteral("v"), ProtocolVersion);
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    if (!socket.waitForBytesWritten(AcknowledgeMs))
        return std::nullopt;
    std::optional<QJsonObject> line = readObject(socket, AcknowledgeMs);
    if (!line)
        return std::nullopt;
    // A refusal, such as one for the version, comes without a "received" line before it.
    if (line->contains(QStringLiteral("ok")))
        return line;
    // Received: the instance works on it (an import may take long) or waits for its window.
    bool pending = false;
    QElapsedTimer since;
    for (;;) {
        // Before "pending" there is no limit. After it the rest of waitMs counts: of 10000 ms with
        // 4000 gone, 6000 are left. Clamped at 0 because a negative number would mean forever.
        line = readObject(socket, pending ? int(std::max<qint64>(0, waitMs - since.elapsed())) : -1);
        if (line && line->contains(QStringLiteral("ok")))
            return line;
        if (line && line->value(QStringLiteral("state")).toString() == QLatin1String("pending")) {
            pending = true;
            since.start();
            continue;
        }
        if (line)
            continue;
        // Nothing came: without "pending" the wait had no limit, so the connection must have
        // ended.
        if (!pending || socket.state() != QLocalSocket::ConnectedState)
            return std::nullopt;
        // Waited long enough: cancelled, unless it was done meanwhile (then that answer comes first).
        QJsonObject cancel{{QStringLiteral("v"), ProtocolVersion},
                           {QStringLiteral("cmd"), QStringLiteral("cancel")}};
        socket.write(QJsonDocument(cancel).toJson(QJsonDocument::Compact) + '\n');
        socket.waitForBytesWritten(AcknowledgeMs);
        // No limit here either: only the last line tells whether the request was done or dropped,
        // and a lost connection ends the wait.
        for (;;) {
            line = readObject(socket, -1);
            if (!line || line->contains(QStringLiteral("ok")))
                return line;
        }
    }
}

Contact contact(QLockFile& lock, const QString& socketPath, const QJsonObject& request, int giveUpMs,
                int waitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        Contact c;
        if (lock.tryLock(0)) {
            c.own = true;
            return c;
        }
        c.answer = send(socketPath, request, waitMs);
        // An instance on its way out answers "closing": its lock goes soon.
        if (c.answer && c.answer->value(QStringLiteral("reason")).toString() != QLatin1String("closing"))
            return c;
        // Looked at only between rounds, so one long send() can pass giveUpMs. The reset keeps a
        // "closing" from reaching the caller as an answer.
        if (elapsed.hasExpired(giveUpMs)) {
            c.answer.reset();
            return c;
        }
        // Starting (not listening yet) or closing (its exit compaction): ask again shortly.
        QThread::msleep(100);
    }
}

} // namespace Channel
