#include "LibraryLock.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sameFile(int fd, const QByteArray& path)
{
    struct stat held
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

} // namespace

LibraryLock::~LibraryLock()
{
    release();
}

QString LibraryLock::lockPathFor(const QString& libraryPath)
{
    QFileInfo lib(libraryPath);
    const QString canonical = lib.canonicalFilePath();
    if (!canonical.isEmpty())
        lib = QFileInfo(canonical);
    return lib.absolutePath() + QStringLiteral("/.") + lib.fileName() + QStringLiteral(".trovella-lock");
}

bool LibraryLock::holds(const QString& libraryPath) const
{
    return m_fd >= 0 && !libraryPath.isEmpty() && lockPathFor(libraryPath) == m_lockPath;
}

LibraryLock::Result LibraryLock::acquire(const QString& libraryPath)
{
    if (holds(libraryPath))
        return Result::Acquired;
    release();
    const QString lockPath = lockPathFor(libraryPath);
    const QByteArray path = QFile::encodeName(lockPath);
    // A holder that releases unlinks the file; a lock taken on the unlinked file guards nothing, so the
    // file is opened again until the locked file is the one under the name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno == EACCES)
            fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); // another user's lock file
        if (fd < 0)
            return Result::Unguarded;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            return err == EWOULDBLOCK ? Result::HeldElsewhere : Result::Unguarded;
        }
        if (sameFile(fd, path)) {
            m_fd = fd;
            m_lockPath = lockPath;
            return Result::Acquired;
        }
        ::close(fd);
    }
    return Result::Unguarded;
}

void LibraryLock::release()
{
    if (m_fd < 0)
        return;
    // Unlinked while still held, so that nobody can take the lock on a file that is about to go.
    const QByteArray path = QFile::encodeName(m_lockPath);
    if (sameFile(m_fd, path))
        ::unlink(path.constData());
    ::close(m_fd);
    m_fd = -1;
    m_lockPath.clear();
}
