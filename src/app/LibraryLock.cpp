#include "LibraryLock.h"
#include "FileName.h"

#include "DbFiles.h"
#include "ScratchRegistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool statOf(const QString& path, struct stat* st)
{
    return !path.isEmpty() && ::stat(FileName::encode(path).constData(), st) == 0;
}

QByteArray readLockFile(const QString& path)
{
    const int fd = ::open(FileName::encode(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes(4096, '\0');
    const ssize_t got = ::read(fd, bytes.data(), size_t(bytes.size()));
    ::close(fd);
    bytes.resize(got > 0 ? got : 0);
    return bytes;
}

// "host boot pid start": this process as a lock file names it.
QByteArray ownIdentity()
{
    QByteArray host = QSysInfo::machineHostName().toUtf8();
    host.replace(' ', '_');
    return (host.isEmpty() ? QByteArray("localhost") : host) + ' ' + ScratchRegistry::processIdentity() +
           '\n';
}

} // namespace

QString LibraryLock::lockFileFor(const QString& libraryPath)
{
    // Beside the file itself, not beside a link to it.
    const QFileInfo real(FileName::canonical(libraryPath).isEmpty()
                             ? QFileInfo(libraryPath).absoluteFilePath()
                             : FileName::canonical(libraryPath));
    return real.absolutePath() + QStringLiteral("/.") + real.fileName() + QStringLiteral(".lock");
}

LibraryLock::Result LibraryLock::takeLockFile(const QString& libraryPath)
{
    const QString lockPath = lockFileFor(libraryPath);
    const QByteArray lockName = FileName::encode(lockPath);
    const QByteArray identity = ownIdentity();
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Written whole under a name of its own, then linked into place: a lock file is never seen
        // half-written, and two programs never both make it.
        const QByteArray temp = lockName + "-" + QByteArray::number(QCoreApplication::applicationPid()) +
                                "-" + QByteArray::number(attempt);
        ::unlink(temp.constData());
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return Result::Unguarded; // a folder that takes no new file: flock() is all there is
        const bool written =
            ::write(fd, identity.constData(), size_t(identity.size())) == ssize_t(identity.size());
        ::close(fd);
        int rc = written ? ::link(temp.constData(), lockName.constData()) : -1;
        int err = errno;
        if (written && rc != 0 && err != EEXIST) {
            // A file system without hard links.
            rc = ::rename(temp.constData(), lockName.constData());
            err = errno;
            if (rc == 0 && readLockFile(lockPath) != identity)
                rc = -1, err = EEXIST;
        }
        ::unlink(temp.constData());
        if (!written)
            return Result::Unguarded;
        if (rc == 0) {
            m_lockFile = lockPath;
            m_identity = identity;
            return Result::Acquired;
        }
        if (err != EEXIST)
            return Result::Unguarded;
        const QByteArray found = readLockFile(lockPath);
        if (found == identity) {
            m_lockFile = lockPath;
            m_identity = identity;
            return Result::Acquired;
        }
        const QList<QByteArray> parts = found.trimmed().split(' ');
        bool pidOk = false;
        bool startOk = false;
        const bool wellFormed = parts.size() == 4 && parts.at(2).toLongLong(&pidOk) > 0 && pidOk &&
                                (parts.at(3).toLongLong(&startOk), startOk);
        const bool thisHost = wellFormed && parts.at(0) == identity.left(identity.indexOf(' '));
        // Text that is no lock file's (a write cut short, another program's file) holds nothing.
        const bool stale = !wellFormed || (thisHost && !ScratchRegistry::processRuns(parts.mid(1).join(' ')));
        if (!stale) {
            m_holder = QCoreApplication::translate("LibraryLock", "process %1 on %2")
                           .arg(QString::fromUtf8(parts.at(2)), QString::fromUtf8(parts.at(0)));
            m_holderFile = lockPath;
            return Result::HeldElsewhere;
        }
        // Its holder is gone: taken over, unless someone else took it over meanwhile.
        if (readLockFile(lockPath) == found)
            ::unlink(lockName.constData());
    }
    return Result::Unguarded;
}

LibraryLock::~LibraryLock()
{
    release();
}

bool LibraryLock::holds(const QString& libraryPath) const
{
    struct stat named
    {
    };
    struct stat held
    {
    };
    return m_fd >= 0 && statOf(libraryPath, &named) && ::fstat(m_fd, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

LibraryLock::Result LibraryLock::acquire(const QString& libraryPath)
{
    if (holds(libraryPath))
        return Result::Acquired;
    release();
    // Only a regular file is opened: opening a FIFO would wait for a writer, a device may act on it.
    struct stat st
    {
    };
    if (!statOf(libraryPath, &st) || !S_ISREG(st.st_mode))
        return Result::Unguarded;
    const int fd = ::open(FileName::encode(libraryPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Result::Unguarded;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Result::Unguarded;
    }
    m_holder.clear();
    m_holderFile.clear();
    const bool flocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!flocked && errno == EWOULDBLOCK) {
        ::close(fd);
        return Result::HeldElsewhere;
    }
    // flock() may not see a holder through another path (FUSE), and some file systems keep no flock()
    // at all: the lock file is checked either way.
    const Result file = takeLockFile(libraryPath);
    if (file == Result::HeldElsewhere) {
        ::close(fd);
        return file;
    }
    if (!flocked) {
        ::close(fd);
        if (file == Result::Acquired) {
            m_fd = -1;
            return Result::Acquired;
        }
        return Result::Unguarded;
    }
    m_fd = fd;
    return Result::Acquired;
}

void LibraryLock::release()
{
    if (!m_lockFile.isEmpty()) {
        // Only our own: a lock file someone took over as stale is theirs now.
        if (readLockFile(m_lockFile) == m_identity)
            ::unlink(FileName::encode(m_lockFile).constData());
        m_lockFile.clear();
        m_identity.clear();
    }
    if (m_fd < 0)
        return;
    DbDetail::releaseDescriptor(m_fd); // a compacted library's old file is let go in the background
    m_fd = -1;
}
