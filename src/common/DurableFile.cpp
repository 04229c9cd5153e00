#include "DurableFile.h"

#include "FileName.h"
#include "ScratchRegistry.h"
#include "TrovellaError.h"
#include "WriteTarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Longest scratch name kept in the target's own name; beyond it a plain name keeps within NAME_MAX.
constexpr qsizetype LongestNamedScratch = 200;

} // namespace

DurableFile::DurableFile(const QString& target, const QString& source) : m_target(target), m_source(source) {}

DurableFile::~DurableFile()
{
    discard();
}

void DurableFile::fail(const QString& why) const
{
    refuse(QCoreApplication::translate("DurableFile", "The file \"%1\" cannot be written: %2")
               .arg(QDir::toNativeSeparators(m_target), why));
}

void DurableFile::refuse(const QString& description) const
{
    throw TrovellaError(ErrorNumber::FileFailure, m_source, description);
}

void DurableFile::open()
{
    discard();
    m_committed = false;
    m_final = WriteTarget::resolvedPath(m_target);
    const QFileInfo finalInfo(m_final);
    struct stat old;
    const bool exists = ::stat(FileName::encode(m_final).constData(), &old) == 0;
    // Checked here as well as by the caller's guard: a pipe must never be opened, and renaming over a
    // folder or a device would be no file at all.
    if (exists && !S_ISREG(old.st_mode))
        refuse(QCoreApplication::translate("DurableFile",
                                           "The file \"%1\" cannot be written: it is not a regular file.")
                   .arg(QDir::toNativeSeparators(m_target)));

    const QString folder = finalInfo.absolutePath();
    const QString name = finalInfo.fileName();
    const QString stem = FileName::encode(name).size() <= LongestNamedScratch
                             ? QStringLiteral("/.") + name + QStringLiteral(".save-")
                             : QStringLiteral("/.trovella-save-");
    const QString pid = QString::number(QCoreApplication::applicationPid());
    for (int n = 0; m_fd < 0; ++n) {
        m_scratch = folder + stem + pid + QLatin1Char('-') + QString::number(n);
        // Noted before it exists: a kill right after the file is made leaves it known.
        ScratchRegistry::forget(m_note);
        m_note = ScratchRegistry::remember(m_scratch);
        m_fd = ::open(FileName::encode(m_scratch).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST) {
            const int error = errno;
            m_scratch.clear();
            ScratchRegistry::forget(std::exchange(m_note, QString()));
            // A file that may be written in a folder that takes no new files: say where the obstacle is.
            if (error == EACCES || error == EPERM || error == EROFS)
                refuse(QCoreApplication::translate("DurableFile",
                                                   "The file \"%1\" cannot be written: no new file "
                                                   "can be made in its folder \"%2\" (%3).")
                           .arg(QDir::toNativeSeparators(m_target), QDir::toNativeSeparators(folder),
                                errnoText(error)));
            fail(errnoText(error));
        }
    }
    if (exists) {
        // The owner first: changing it may clear mode bits that fchmod then puts back.
        // Only root may give a file away; anyone else keeps the file as their own.
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
            ::fchown(m_fd, old.st_uid, old.st_gid) != 0)
            errno = 0;
        (void)::fchmod(m_fd, old.st_mode & 07777);
    }
    if (!m_file.open(m_fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        const QString why = m_file.errorString();
        discard();
        fail(why);
    }
}

void DurableFile::commit()
{
    if (m_fd < 0)
        refuse(QCoreApplication::translate("DurableFile",
                                           "The file \"%1\" cannot be written: it was not opened.")
                   .arg(QDir::toNativeSeparators(m_target)));
    if (m_file.failed() || m_file.error() != QFileDevice::NoError) {
        const QString why = m_file.failed() ? m_file.failure() : m_file.errorString();
        discard();
        fail(why);
    }
    m_file.close();
    if (::fsync(m_fd) != 0 || ::close(std::exchange(m_fd, -1)) != 0) {
        const int error = errno;
        discard();
        fail(errnoText(error));
    }
    if (::rename(FileName::encode(m_scratch).constData(), FileName::encode(m_final).constData()) != 0) {
        const int error = errno;
        discard();
        fail(errnoText(error));
    }
    m_scratch.clear();
    ScratchRegistry::forget(std::exchange(m_note, QString()));
    m_committed = true;
    // The new name reaches the disk with its folder. The file is in place already; a folder that cannot
    // be flushed changes nothing that could be reported as not done.
    const int dir = ::open(FileName::encode(QFileInfo(m_final).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void DurableFile::discard()
{
    if (m_file.isOpen())
        m_file.close();
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_scratch.isEmpty() && !m_committed)
        ::unlink(FileName::encode(m_scratch).constData());
    m_scratch.clear();
    ScratchRegistry::forget(std::exchange(m_note, QString()));
}

void replaceFileDurably(const QString& target, const QString& source,
                        const std::function<void(QIODevice&)>& write)
{
    DurableFile file(target, source);
    file.open();
    write(file.device()); // a failure leaves it to the destructor to remove the scratch file
    file.commit();
}
