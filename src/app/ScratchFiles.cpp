#include "ScratchFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <climits>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ScratchFiles {
namespace {

// A process id as the program writes it: decimal, no sign, no leading zero.
const QString PidPattern = QStringLiteral("([1-9][0-9]{0,9})");

bool processIsGone(const QString& pidText)
{
    bool ok = false;
    const qlonglong pid = pidText.toLongLong(&ok);
    if (!ok || pid <= 0 || pid > INT_MAX)
        return false;
    // EPERM means a live process of another user: alive all the same.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

bool isOwnRegularFile(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == ::geteuid();
}

// Removes the entries of folder whose whole name matches pattern (its first group the writer's pid)
// and that pass the checks above.
QStringList removeMatching(const QString& folder, const QRegularExpression& pattern)
{
    QStringList removed;
    if (folder.isEmpty())
        return removed;
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (!m.hasMatch())
            continue;
        const QString path = dir.filePath(name);
        if (!isOwnRegularFile(path) || !processIsGone(m.captured(1)))
            continue;
        if (::unlink(QFile::encodeName(path).constData()) == 0)
            removed << path;
    }
    return removed;
}

} // namespace

QString backupScratch(const QString& backupPath, qint64 pid)
{
    return backupPath + QStringLiteral(".new-") + QString::number(pid);
}

QStringList removeStaleCompactions(const QString& libraryPath)
{
    // The compaction names its copy after the library's real file, in that file's folder.
    const QFileInfo lib(QFileInfo(libraryPath).canonicalFilePath());
    if (lib.filePath().isEmpty())
        return {};
    const QRegularExpression pattern(QStringLiteral("\\A\\.") + QRegularExpression::escape(lib.fileName()) +
                                     QStringLiteral("\\.compact-") + PidPattern +
                                     QStringLiteral("-(0|[1-9][0-9]{0,9})(-journal)?\\z"));
    return removeMatching(lib.absolutePath(), pattern);
}

QStringList removeStaleBackups(const QString& backupPath)
{
    const QFileInfo backup(backupPath);
    const QRegularExpression pattern(QStringLiteral("\\A") + QRegularExpression::escape(backup.fileName()) +
                                     QStringLiteral("\\.new-") + PidPattern +
                                     QStringLiteral("(-journal)?\\z"));
    return removeMatching(backup.absolutePath(), pattern);
}

} // namespace ScratchFiles
