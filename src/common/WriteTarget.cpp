#include "WriteTarget.h"

#include "AppPaths.h"
#include "FileName.h"
#include "TrovellaError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace WriteTarget {
namespace {

enum class Own
{
    Library,
    Journal,
    Lock,
    Backup,
    CompactCopy,
    BackupCopy
};

// A file of the program's own, by its name, or every name in a folder that starts with a prefix.
struct OwnFile
{
    QString path; // exact path, or folder + "/" + prefix when isPrefix
    Own what;
    bool isPrefix = false;
};

// Looks the text up at run time. The callers mark their literals with QT_TRANSLATE_NOOP because
// the translation tools collect literals and could not find them through this helper's parameter.
QString translated(const char* text)
{
    return QCoreApplication::translate("WriteTarget", text);
}

// Why target may not be written: it is one of the program's own files, reached by its own name or
// (when realName is not empty) through another.
QString ownFileRefusal(Own what, const QString& target, const QString& realName)
{
    struct Texts
    {
        const char* byItsName;
        const char* throughAnother;
    };
    static constexpr Texts texts[] = {
        // Library
        {QT_TRANSLATE_NOOP("WriteTarget", "\"%1\" is the open library; it must not be overwritten. "
                                          "Choose another file name."),
         QT_TRANSLATE_NOOP("WriteTarget", "\"%1\" is the open library (\"%2\"); it must not be "
                                          "overwritten. Choose another file name.")},
        // Journal
        {QT_TRANSLATE_NOOP("WriteTarget", "\"%1\" is the journal of the open library; it must not be "
                                          "overwritten. Choose another file name."),
         QT_TRANSLATE_NOOP("WriteTarget", "\"%1\" is the journal of the open library (\"%2\"); it must "
                                          "not be overwritten. Choose another file name.")},
        // Lock
        {QT_TRANSLATE_NOOP("WriteTarget", "\"%1\" is the lock file of the open library; it must not be "
                                          "overwritten. Choose another file name."),
         QT_TRANSLATE_NOOP("WriteTarget", "\"%1\" is the lock file of the open library (\"%2\"); it "
                                          "must not be overwritten. Choose another file name.")},
        // Backup
        {QT_TRANSLATE_NOOP("WriteTarget", "\"%1\" is the backup of the library made at start-up; it "
                                          "must not be overwritten. Choose another file name."),
         QT_TRANSLATE_NOOP("WriteTarget", "\"%1\" is the backup of the library made at start-up "
                                          "(\"%2\"); it must not be overwritten. Choose another file "
                                          "name.")},
        // CompactCopy
        {QT_TRANSLATE_NOOP("WriteTarget", "\"%1\" is a working copy the program makes while it "
                                          "compacts the library; it must not be overwritten. Choose "
                                          "another file name."),
         QT_TRANSLATE_NOOP("WriteTarget", "\"%1\" is a working copy the program makes while it compacts "
                                          "the library (\"%2\"); it must not be overwritten. Choose "
                                          "another file name.")},
        // BackupCopy
        {QT_TRANSLATE_NOOP("WriteTarget", "\"%1\" is a working copy the program makes while it backs "
                                          "up the library; it must not be overwritten. Choose another "
                                          "file name."),
         QT_TRANSLATE_NOOP("WriteTarget", "\"%1\" is a working copy the program makes while it backs up "
                                          "the library (\"%2\"); it must not be overwritten. Choose "
                                          "another file name.")},
    };
    const Texts& text = texts[int(what)];
    if (realName.isEmpty())
        return translated(text.byItsName).arg(target);
    return translated(text.throughAnother).arg(target, realName);
}

bool statPath(const QString& path, struct stat& st)
{
    return !path.isEmpty() && ::stat(FileName::encode(path).constData(), &st) == 0;
}

QList<OwnFile> ownFiles(const QString& libraryPath)
{
    QList<OwnFile> files;
    auto withJournals = [&files](const QString& path, Own what, Own journalWhat) {
        files.append({path, what});
        // The library runs with a rollback journal; the others are listed in case a tool switched it.
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            files.append({path + QLatin1String(suffix), journalWhat});
    };
    if (!libraryPath.isEmpty()) {
        const QString library = FileName::absolute(libraryPath);
        const QString real = resolvedPath(library);
        withJournals(library, Own::Library, Own::Journal);
        // The engine keeps its journal beside the file a link points to.
        if (real != library)
            withJournals(real, Own::Library, Own::Journal);
        const QFileInfo realInfo(real);
        // The lock file beside it (LibraryLock), and the lock's own working copies ("-<pid>-<n>").
        const QString lock =
            realInfo.absolutePath() + QStringLiteral("/.") + realInfo.fileName() + QStringLiteral(".lock");
        files.append({lock, Own::Lock});
        files.append({lock + QLatin1Char('-'), Own::Lock, true});
        // The exit compaction's hidden copy: "." + name + ".compact-<pid>-<n>", and its journal.
        files.append({realInfo.absolutePath() + QStringLiteral("/.") + realInfo.fileName() +
                          QStringLiteral(".compact-"),
                      Own::CompactCopy, true});
    }
    const QString backup = AppPaths::besideProgram(QStringLiteral("codebackup.mdb"));
    withJournals(backup, Own::Backup, Own::Backup);
    // The backup's successor while it is made: "codebackup.mdb.new-<pid>", and its journal.
    files.append({resolvedPath(backup) + QStringLiteral(".new-"), Own::BackupCopy, true});
    const QString compactScratch = AppPaths::besideProgram(QStringLiteral("dbbackup.mdb"));
    withJournals(compactScratch, Own::CompactCopy, Own::CompactCopy);
    return files;
}

// Each refusal leaves through here, so callers see one error number and tell the cases apart only
// by the description. It never returns, which the code after a call relies on.
[[noreturn]] void refuse(const QString& source, const QString& description)
{
    throw TrovellaError(ErrorNumber::FileFailure, source, description);
}

// For messages only; the comparisons work on Qt's form with forward slashes.
QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Why target, which exists and is no regular file, may not be written.
QString kindRefusal(mode_t mode, const QString& target)
{
    // The mode comes from stat, which follows links, so a link to a folder is reported as a
    // folder.
    if (S_ISDIR(mode))
        return translated(
                   QT_TRANSLATE_NOOP(
                       "WriteTarget",
                       "\"%1\" is a folder, not a file that can be written; choose another file name."))
            .arg(target);
    if (S_ISFIFO(mode))
        return translated(QT_TRANSLATE_NOOP("WriteTarget",
                                            "\"%1\" is a named pipe, not a file that can be written; choose "
                                            "another file name."))
            .arg(target);
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return translated(
                   QT_TRANSLATE_NOOP(
                       "WriteTarget",
                       "\"%1\" is a device, not a file that can be written; choose another file name."))
            .arg(target);
    if (S_ISSOCK(mode))
        return translated(
                   QT_TRANSLATE_NOOP(
                       "WriteTarget",
                       "\"%1\" is a socket, not a file that can be written; choose another file name."))
            .arg(target);
    return translated(QT_TRANSLATE_NOOP("WriteTarget",
                                        "\"%1\" is not a regular file, not a file that can be written; "
                                        "choose another file name."))
        .arg(target);
}

} // namespace

QString resolvedPath(const QString& path)
{
    // Through the file system's bytes: a name that is not valid UTF-8 is no name to Qt's file calls.
    QString current = FileName::absolute(path);
    // A bounded walk: a loop of links ends where the system would give up too.
    for (int hops = 0; hops < 40; ++hops) {
        const QByteArray bytes = FileName::encode(current);
        struct stat st;
        if (::lstat(bytes.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        QByteArray link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(bytes.constData(), link.data(), size_t(link.size()));
        if (length <= 0 || length >= link.size())
            break;
        link.truncate(length);
        const QString target = FileName::decode(link);
        current = QDir::cleanPath(target.startsWith(QLatin1Char('/'))
                                      ? target
                                      : QFileInfo(current).absolutePath() + QLatin1Char('/') + target);
    }
    const QFileInfo info(current);
    const QString folder = FileName::canonical(info.absolutePath());
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

void check(const QString& target, const QString& libraryPath, const QString& source)
{
    if (target.isEmpty())
        refuse(source, translated(QT_TRANSLATE_NOOP("WriteTarget", "No file name was given to write to.")));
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
        const bool sameName = own.isPrefix || FileName::absolute(target) == FileName::absolute(own.path);
        refuse(source, ownFileRefusal(own.what, shown(target), sameName ? QString() : shown(own.path)));
    }

    if (exists && !S_ISREG(targetStat.st_mode))
        refuse(source, kindRefusal(targetStat.st_mode, shown(target)));
}

} // namespace WriteTarget
