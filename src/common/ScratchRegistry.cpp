#include "ScratchRegistry.h"

#include "FileName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <atomic>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ScratchRegistry {
namespace {

QString notesFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/scratch");
}

QByteArray readAll(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(limit);
}

QByteArray bootId()
{
    return readAll(QStringLiteral("/proc/sys/kernel/random/boot_id"), 64).trimmed();
}

// Field 22 of /proc/PID/stat: the process's start, in clock ticks after boot. Empty when there is no
// such process.
QByteArray startTime(qint64 pid)
{
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid), 4096);
    // The command name (field 2) may hold blanks and parentheses; the fields after it start after
    // its last ')'.
    const qsizetype end = stat.lastIndexOf(')');
    if (end < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    return fields.size() > 19 ? fields.at(19) : QByteArray();
}

std::atomic<int> g_counter{0};

const char MarkerName[] = ".trovella-partial";

// The marker of a dead writer's scratch folder: a regular file of this user that holds that writer's
// identity and nothing else.
bool holdsMarker(const QByteArray& folder, const QByteArray& identity)
{
    const QByteArray marker = folder + '/' + MarkerName;
    struct stat st;
    if (::lstat(marker.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return readAll(FileName::decode(marker), 4096) == identity;
}

// Everything below the folder but its marker.
int removeEntry(const char* path, const struct stat*, int, struct FTW* at)
{
    if (at->level == 0 || (at->level == 1 && std::strcmp(path + at->base, MarkerName) == 0))
        return 0;
    return ::remove(path) == 0 ? 0 : -1;
}

// Depth first, without following links and without leaving the folder's file system; the marker goes
// last, when nothing else is left, so that a removal cut short (a kill, an entry that cannot go) leaves
// a folder the next start still knows for the scratch folder and removes.
bool removeTree(const QByteArray& folder)
{
    if (::nftw(folder.constData(), removeEntry, 32, FTW_DEPTH | FTW_PHYS | FTW_MOUNT) != 0)
        return false;
    // What another file system holds was passed over.
    if (DIR* dir = ::opendir(folder.constData())) {
        bool onlyMarker = true;
        while (const dirent* entry = ::readdir(dir))
            onlyMarker = onlyMarker &&
                         (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0 ||
                          std::strcmp(entry->d_name, MarkerName) == 0);
        ::closedir(dir);
        if (!onlyMarker)
            return false;
    }
    const QByteArray marker = folder + '/' + MarkerName;
    return ::unlink(marker.constData()) == 0 && ::rmdir(folder.constData()) == 0;
}

} // namespace

QString folderMarkerName()
{
    return QString::fromLatin1(MarkerName);
}

bool markFolder(const QString& folder)
{
    const QByteArray marker = QByteArray(FileName::encode(folder) + '/' + MarkerName);
    const int fd = ::open(marker.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray text = processIdentity();
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
    ::close(fd);
    return written;
}

void unmarkFolder(const QString& folder)
{
    ::unlink(QByteArray(FileName::encode(folder) + '/' + MarkerName).constData());
}

QByteArray processIdentity()
{
    const qint64 pid = QCoreApplication::applicationPid();
    return bootId() + ' ' + QByteArray::number(pid) + ' ' + startTime(pid);
}

bool processRuns(const QByteArray& identity)
{
    const QList<QByteArray> parts = identity.trimmed().split(' ');
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const qint64 pid = parts.at(1).toLongLong(&ok);
    if (!ok || pid <= 0)
        return false;
    if (parts.at(0) != bootId())
        return false;
    const QByteArray started = startTime(pid);
    return !started.isEmpty() && started == parts.at(2);
}

QString remember(const QString& path)
{
    const QString folder = notesFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    const QString note =
        folder + QStringLiteral("/%1-%2").arg(QCoreApplication::applicationPid()).arg(g_counter.fetch_add(1));
    const int fd = ::open(FileName::encode(note).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    // The path as the file system's bytes, after the identity's line: a name may hold a line break.
    const QByteArray text = processIdentity() + '\n' + FileName::encode(path);
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
    ::close(fd);
    if (!written) {
        ::unlink(FileName::encode(note).constData());
        return {};
    }
    return note;
}

void forget(const QString& note)
{
    if (!note.isEmpty())
        ::unlink(FileName::encode(note).constData());
}

QStringList removeLeftovers()
{
    QStringList removed;
    const QString folder = notesFolder();
    if (folder.isEmpty())
        return removed;
    const QDir dir(folder);
    struct Note
    {
        QString file;
        QByteArray identity;
        QByteArray path;
        bool running;
    };
    QList<Note> notes;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QByteArray text = readAll(dir.filePath(name), 8192);
        const qsizetype line = text.indexOf('\n');
        Note note{dir.filePath(name), text.left(line), line < 0 ? QByteArray() : text.mid(line + 1), false};
        note.running = processRuns(note.identity);
        notes << note;
    }
    for (const Note& note : notes) {
        if (note.running)
            continue;
        bool claimed = false; // the same path in a note of a running writer
        for (const Note& other : notes)
            claimed = claimed || (other.running && other.path == note.path);
        const QList<QByteArray> parts = note.identity.split(' ');
        const QByteArray pid = parts.size() == 3 ? parts.at(1) : QByteArray();
        struct stat st;
        const QString path = FileName::decode(note.path);
        const QByteArray name = note.path.mid(note.path.lastIndexOf('/') + 1);
        // The names DurableFile gives: "." target ".save-" pid "-" n, or ".trovella-save-" pid "-" n.
        const QRegularExpression scratchName(
            QStringLiteral("\\A\\..*save-%1-(0|[1-9][0-9]{0,9})\\z").arg(QString::fromLatin1(pid)),
            QRegularExpression::DotMatchesEverythingOption);
        const bool present = !claimed && note.path.startsWith('/') &&
                             ::lstat(note.path.constData(), &st) == 0 && st.st_uid == ::geteuid();
        const bool isScratch = present && !pid.isEmpty() && S_ISREG(st.st_mode) &&
                               scratchName.match(QString::fromLatin1(name)).hasMatch();
        // The names the folder export gives: "." target ".partial-" and six letters or digits.
        static const QRegularExpression folderName(QStringLiteral("\\A\\..*\\.partial-[A-Za-z0-9]{6}\\z"),
                                                   QRegularExpression::DotMatchesEverythingOption);
        const bool isScratchFolder = present && S_ISDIR(st.st_mode) &&
                                     folderName.match(QString::fromLatin1(name)).hasMatch() &&
                                     holdsMarker(note.path, note.identity);
        const bool gone =
            (isScratch && ::unlink(note.path.constData()) == 0) || (isScratchFolder && removeTree(note.path));
        if (gone)
            removed << path;
        // Kept while the scratch is there and could not go, so that the next start tries again.
        if (gone || !(isScratch || isScratchFolder))
            ::unlink(FileName::encode(note.file).constData());
    }
    return removed;
}

} // namespace ScratchRegistry
