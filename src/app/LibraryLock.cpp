#include "LibraryLock.h"

#include "DbFiles.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool statOf(const QString& path, struct stat* st)
{
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), st) == 0;
}

} // namespace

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
    const int fd = ::open(QFile::encodeName(libraryPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Result::Unguarded;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Result::Unguarded;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? Result::HeldElsewhere : Result::Unguarded;
    }
    m_fd = fd;
    return Result::Acquired;
}

void LibraryLock::release()
{
    if (m_fd < 0)
        return;
    DbDetail::releaseDescriptor(m_fd); // a compacted library's old file is let go in the background
    m_fd = -1;
}
