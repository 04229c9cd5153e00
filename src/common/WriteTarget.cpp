#include "WriteTarget.h"

#include "AppPaths.h"
#include "TrovellaError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <sys/stat.h>

namespace WriteTarget {
namespace {

// A file of the program's own, by its name, or every name in a folder that starts with a prefix.
struct OwnFile
{
    QString path; // exact path, or folder + "/" + prefix when isPrefix
    QString what;
    bool isPrefix = false;
};

const QString Journal = QStringLiteral("the journal of the open library");
const QString Backup = QStringLiteral("the backup of the library made at start-up");
const QString CompactCopy = QStringLiteral("a working copy the program makes while it compacts the library");
const QString BackupCopy = QStringLiteral("a working copy the program makes while it backs up the library");

bool statPath(const QString& path, struct stat& st)
{
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

QList<OwnFile> ownFiles(const QString& libraryPath)
{
    QList<OwnFile> files;
    auto withJournals = [&files](const QString& path, const QString& what, const QString& journalWhat) {
        files.append({path, what});
        // The library runs with a rollback journal; the others are listed in case a tool switched it.
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            files.append({path + QLatin1String(suffix), journalWhat});
    };
    if (!libraryPath.isEmpty()) {
        const QString library = QFileInfo(libraryPath).absoluteFilePath();
        const QString real = resolvedPath(library);
        withJournals(library, QStringLiteral("the open library"), Journal);
        // The engine keeps its journal beside the file a link points to.
        if (real != library)
            withJournals(real, QStringLiteral("the open library"), Journal);
        const QFileInfo realInfo(real);
        // The exit compaction's hidden copy: "." + name + ".compact-<pid>-<n>", and its journal.
        files.append({realInfo.absolutePath() + QStringLiteral("/.") + realInfo.fileName() +
                          QStringLiteral(".compact-"),
                      CompactCopy, true});
    }
    const QString backup = AppPaths::besideProgram(QStringLiteral("codebackup.mdb"));
    withJournals(backup, Backup, Backup);
    // The backup's successor while it is made: "codebackup.mdb.new-<pid>", and its journal.
    files.append({resolvedPath(backup) + QStringLiteral(".new-"), BackupCopy, true});
    const QString compactScratch = AppPaths::besideProgram(QStringLiteral("dbbackup.mdb"));
    withJournals(compactScratch, CompactCopy, CompactCopy);
    return files;
}

[[noreturn]] void refuse(const QString& source, const QString& description)
{
    throw TrovellaError(ErrorNumber::FileFailure, source, description);
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

} // namespace

QString resolvedPath(const QString& path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    // A bounded walk: a loop of links ends where the system would give up too.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            break;
        current = info.symLinkTarget();
    }
    const QFileInfo info(current);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

void check(const QString& target, const QString& libraryPath, const QString& source)
{
    if (target.isEmpty())
        refuse(source, QStringLiteral("No file name was given to write to."));
    struct stat targetStat;
    const bool exists = statPath(target, targetStat);
    const QString real = resolvedPath(target);

    const QList<OwnFile> files = ownFiles(libraryPath);
    for (const OwnFile& own : files) {
        bool same = false;
        if (own.isPrefix) {
            same = real.startsWith(own.path) && !real.mid(own.path.size()).contains(QLatin1Char('/'));
        } else {
            struct stat ownStat;
            same = real == resolvedPath(own.path) ||
                   (exists && statPath(own.path, ownStat) && ownStat.st_dev == targetStat.st_dev &&
                    ownStat.st_ino == targetStat.st_ino);
        }
        if (!same)
            continue;
        // Reached through a link or another name: say which of the program's files it is.
        const bool sameName =
            own.isPrefix || QFileInfo(target).absoluteFilePath() == QFileInfo(own.path).absoluteFilePath();
        const QString named = sameName ? QString() : QStringLiteral(" (\"%1\")").arg(shown(own.path));
        refuse(source, QStringLiteral("\"%1\" is %2%3; it must not be overwritten. Choose another file name.")
                           .arg(shown(target), own.what, named));
    }

    if (exists && !S_ISREG(targetStat.st_mode))
        refuse(source,
               QStringLiteral("\"%1\" is %2, not a file that can be written; choose another file name.")
                   .arg(shown(target), kindOf(targetStat.st_mode)));
}

} // namespace WriteTarget
