#include "ScratchFiles.h"
#include "FileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <climits>
#include <dirent.h>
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
    return ::lstat(FileName::encode(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == ::geteuid();
}

// Removes the entries of folder whose name is prefix followed by what pattern matches whole (its first
// group the writer's pid) and that pass the checks above. The prefix is compared as text: a name that
// is not valid UTF-8 holds lone surrogates, which a regular expression does not take.
QStringList removeMatching(const QString& folder, const QString& prefix, const QRegularExpression& pattern)
{
    QStringList removed;
    if (folder.isEmpty())
        return removed;
    // Read as the file system's bytes: QDir leaves out names that are not valid UTF-8.
    QStringList names;
    if (DIR* dir = ::opendir(FileName::encode(folder).constData())) {
        while (const dirent* entry = ::readdir(dir))
            names << FileName::decode(QByteArray(entry->d_name));
        ::closedir(dir);
    }
    for (const QString& name : names) {
        if (!name.startsWith(prefix))
            continue;
        const QRegularExpressionMatch m = pattern.match(name.mid(prefix.size()));
        if (!m.hasMatch())
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        if (!isOwnRegularFile(path) || !processIsGone(m.captured(1)))
            continue;
        if (::unlink(FileName::encode(path).constData()) == 0)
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
    const QFileInfo lib(FileName::canonical(libraryPath));
    if (lib.filePath().isEmpty())
        return {};
    const QRegularExpression pattern(QStringLiteral("\\A\\.compact-") + PidPattern +
                                     QStringLiteral("-(0|[1-9][0-9]{0,9})(-journal)?\\z"));
    QStringList removed = removeMatching(lib.absolutePath(), QLatin1Char('.') + lib.fileName(), pattern);
    // And the lock file's own copy, which a kill between its writing and its linking leaves
    // (LibraryLock: "." name ".lock-" pid "-" n).
    const QRegularExpression lockCopy(QStringLiteral("\\A") + PidPattern + QStringLiteral("-[0-9]\\z"));
    removed += removeMatching(lib.absolutePath(),
                              QLatin1Char('.') + lib.fileName() + QStringLiteral(".lock-"), lockCopy);
    return removed;
}

QStringList removeStaleBackups(const QString& backupPath)
{
    const QFileInfo backup(backupPath);
    const QRegularExpression pattern(QStringLiteral("\\A\\.new-") + PidPattern +
                                     QStringLiteral("(-journal)?\\z"));
    return removeMatching(backup.absolutePath(), backup.fileName(), pattern);
}

} // namespace ScratchFiles
