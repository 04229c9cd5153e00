/*
 * Keeps the program to one running instance and lets a later start hand its library to that
 * instance. SingleInstance asks Channel for a place, from which come both the lock file and the
 * socket path; without a folder it has neither, and the start counts as the only one. A later
 * start sends its request through contact or handOff. In the running instance, received decodes
 * and checks the path of an open request, and only a path that opens as a library reaches the open
 * handler or the signal.
 */
#include "SingleInstance.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "LibraryCommands.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

SingleInstance::SingleInstance(const QString& lockName)
{
    const Channel::Place place = Channel::place(lockName);
    m_problem = place.problem;
    if (place.folder.isEmpty())
        return;
    m_lock = std::make_unique<QLockFile>(place.lockPath);
    // A live owner never lets its lock age; only a dead owner's lock is stale (QLockFile checks the PID).
    m_lock->setStaleLockTime(0);
    m_channelName = place.socketPath;
}

// Defined here, where QLockFile is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
SingleInstance::~SingleInstance() = default;

bool SingleInstance::tryAcquire()
{
    return !m_lock || m_lock->tryLock(0);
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

Channel::Contact SingleInstance::contact(const QJsonObject& request, int waitMs)
{
    if (!m_lock) {
        Channel::Contact own;
        // With nothing to lock, the start goes on as the owner and the request is sent to nobody.
        own.own = true;
        return own;
    }
    return Channel::contact(*m_lock, m_channelName, request, 60000, waitMs);
}

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent)
{
    connect(&m_server, &Channel::Server::requestReceived, this, &InstanceChannel::received);
}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::listen(const QString& name)
{
    return !name.isEmpty() && m_server.listen(name);
}

QJsonObject InstanceChannel::openRequest(const QString& libraryPath)
{
    // The path's bytes as the file system has them, whatever they hold.
    return {
        {QStringLiteral("cmd"), QStringLiteral("open")},
        {QStringLiteral("path"), QString::fromLatin1(QFile::encodeName(libraryPath).toPercentEncoding())}};
}

QString InstanceChannel::requestedPath(const QJsonObject& request, QString* problem)
{
    // Undoes openRequest: "/a b" travels as "%2Fa%20b" and comes back byte for byte. A path that
    // is missing or is not a string reads as empty, so it ends in the empty-path refusal below.
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(request.value(QStringLiteral("path")).toString().toLatin1());
    QString why;
    if (bytes.isEmpty())
        why = QCoreApplication::translate("SingleInstance", "The library's path is empty.");
    else if (bytes.contains('\0'))
        why = QCoreApplication::translate("SingleInstance", "A library's path cannot hold a NUL character.");
    if (problem)
        *problem = why;
    return why.isEmpty() ? QFile::decodeName(bytes) : QString();
}

QString InstanceChannel::notALibrary(const QString& path)
{
    try {
        // Opening is the test itself: the result is dropped, and an exception's text becomes the
        // reason.
        LibraryCommands::openForReading(path);
        return {};
    } catch (const TrovellaError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
}

void InstanceChannel::received(const QJsonObject& request, const Channel::Reply& reply)
{
    if (request.value(QStringLiteral("cmd")).toString() != QLatin1String("open")) {
        if (m_commandHandler)
            m_commandHandler(request, reply);
        else
            reply.send(Channel::answerFailed(
                QStringLiteral("refused"),
                QCoreApplication::translate("SingleInstance", "The request is not understood.")));
        return;
    }
    QString problem;
    const QString path = requestedPath(request, &problem);
    if (problem.isEmpty())
        problem = notALibrary(path);
    if (!problem.isEmpty()) {
        reply.send(Channel::answerFailed(QStringLiteral("refused"), problem));
        return;
    }
    // A relative path is resolved against this process's working directory, not the sender's.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (m_openHandler) {
        m_openHandler(absolute, reply);
        return;
    }
    Q_EMIT libraryRequested(absolute);
    reply.send(Channel::answerOk());
}

bool InstanceChannel::handOff(const QString& name, const QString& libraryPath)
{
    const auto answer = Channel::send(name, openRequest(libraryPath));
    // No answer counts as failure, and so does an answer without a true "ok".
    return answer && answer->value(QStringLiteral("ok")).toBool();
}
