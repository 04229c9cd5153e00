#include "DbFiles.h"
#include "FileName.h"

#include <QCoreApplication>

#include "DbError.h"
#include "DbStatement.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

using namespace DbDetail;

namespace {

constexpr int BusyTimeoutMs = 1000;

// The message that refuses a path that is not a regular file.
QString notAFileText(mode_t mode, const QString& shown)
{
    if (S_ISDIR(mode))
        return QCoreApplication::translate("Database", "'%1' is a folder, not a library file.").arg(shown);
    if (S_ISFIFO(mode))
        return QCoreApplication::translate("Database", "'%1' is a named pipe (FIFO), not a library file.")
            .arg(shown);
    if (S_ISSOCK(mode))
        return QCoreApplication::translate("Database", "'%1' is a socket, not a library file.").arg(shown);
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QCoreApplication::translate("Database", "'%1' is a device, not a library file.").arg(shown);
    return QCoreApplication::translate("Database", "'%1' is not a regular file, not a library file.")
        .arg(shown);
}

} // namespace

namespace DbDetail {

void DbCloser::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
}

DbFileIdentity checkLibraryFile(const QString& path)
{
    const QByteArray name = FileName::encode(path);
    struct stat st;
    if (path.isEmpty() || ::stat(name.constData(), &st) != 0) {
        if (!path.isEmpty() && errno != ENOENT && errno != ENOTDIR)
            fail(SQLITE_CANTOPEN, QCoreApplication::translate("Database", "The file '%1' cannot be read: %2.")
                                      .arg(describePath(path), errnoText()));
        fail(ErrorNumber::FileNotFound,
             QCoreApplication::translate("Database", "Could not find file '%1'.").arg(describePath(path)));
    }
    auto refuseKind = [&path](mode_t mode) { fail(SQLITE_CANTOPEN, notAFileText(mode, describePath(path))); };
    if (!S_ISREG(st.st_mode))
        refuseKind(st.st_mode);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        fail(SQLITE_CANTOPEN, QCoreApplication::translate("Database", "The file '%1' cannot be read: %2.")
                                  .arg(describePath(path), errnoText()));
    struct FdCloser
    {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    // What was opened is checked again: the path may have been given to something else meanwhile.
    if (::fstat(fd, &st) != 0)
        fail(SQLITE_CANTOPEN, QCoreApplication::translate("Database", "The file '%1' cannot be read: %2.")
                                  .arg(describePath(path), errnoText()));
    if (!S_ISREG(st.st_mode))
        refuseKind(st.st_mode);
    const qint64 size = st.st_size;
    if (size == 0)
        fail(SQLITE_NOTADB, QCoreApplication::translate(
                                "Database", "The file '%1' is empty, so it is not a Trovella library. Open a "
                                            "library file (.mdb), or make a new one with File > New Trovella "
                                            "Database.")
                                .arg(describePath(path)));
    QByteArray header(100, '\0');
    const ssize_t got = ::pread(fd, header.data(), 100, 0);
    if (got < 0)
        fail(SQLITE_CANTOPEN, QCoreApplication::translate("Database", "The file '%1' cannot be read: %2.")
                                  .arg(describePath(path), errnoText()));
    if (got < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16)))
        fail(SQLITE_NOTADB,
             QCoreApplication::translate(
                 "Database", "The file '%1' is not a Trovella library: it holds something other "
                             "than a database. Open a library file (.mdb), or make a new one with "
                             "File > New Trovella Database.")
                 .arg(describePath(path)));
    auto be32 = [&](int off) {
        return (quint32(quint8(header[off])) << 24) | (quint32(quint8(header[off + 1])) << 16) |
               (quint32(quint8(header[off + 2])) << 8) | quint32(quint8(header[off + 3]));
    };
    quint32 pageSize = (quint32(quint8(header[16])) << 8) | quint32(quint8(header[17]));
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        fail(SQLITE_NOTADB,
             QCoreApplication::translate("Database",
                                         "The file '%1' is not a Trovella library, or its start is damaged. "
                                         "Open another library file (.mdb), or restore this one from a "
                                         "backup.")
                 .arg(describePath(path)));
    const quint32 pageCount = be32(28);
    // A hot journal beside the file means a write was cut short; SQLite rolls it back on the first
    // read, and until then the header may count pages the file does not have yet.
    const bool hotJournal = FileName::size(path + QStringLiteral("-journal")) > 0;
    const bool countValid = !hotJournal && pageCount != 0 && be32(24) == be32(92);
    if (size < qint64(pageSize) || (countValid && qint64(pageCount) * pageSize > size))
        fail(SQLITE_CORRUPT,
             QCoreApplication::translate(
                 "Database", "The library '%1' is damaged: the file is shorter than its contents (%2 of %3 "
                             "bytes); it may have been cut off while copying.")
                 .arg(describePath(path))
                 .arg(size)
                 .arg(countValid ? qint64(pageCount) * pageSize : qint64(pageSize)));
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

std::optional<DbFileIdentity> identityAt(const QString& path)
{
    struct stat st;
    if (::stat(FileName::encode(path).constData(), &st) != 0)
        return std::nullopt;
    return DbFileIdentity{quint64(st.st_dev), quint64(st.st_ino)};
}

bool fsyncPath(const QString& path, bool directory)
{
    const QByteArray p = FileName::encode(path);
    const int fd = ::open(p.constData(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

DbHandle openRaw(const QString& path, int flags)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(FileName::encode(path).constData(), &raw, flags, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK) {
        if (!raw)
            fail(SQLITE_NOMEM, QCoreApplication::translate("Database", "Out of memory opening '%1'.")
                                   .arg(describePath(path)));
        failFromDb(raw, describePath(path));
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, BusyTimeoutMs);
    return db;
}

void releaseDescriptor(int fd)
{
    if (fd < 0)
        return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0) {
        try {
            std::thread([fd] { ::close(fd); }).detach();
            return;
        } catch (const std::system_error&) {
        }
    }
    ::close(fd);
}

[[noreturn]] void failOpen(sqlite3* db, const QString& path)
{
    const int code = sqlite3_extended_errcode(db);
    const int primary = code & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        fail(code,
             QCoreApplication::translate(
                 "Database", "The library '%1' is in use by another program (locked). Close it there and "
                             "try again.")
                 .arg(describePath(path)));
    if (primary == SQLITE_NOTADB)
        fail(code, QCoreApplication::translate(
                       "Database", "The file '%1' is not a Trovella library: it holds something other "
                                   "than a database. Open a library file (.mdb), or make a new one with "
                                   "File > New Trovella Database.")
                       .arg(describePath(path)));
    if (primary == SQLITE_CORRUPT)
        fail(code, QCoreApplication::translate("Database", "The library '%1' is damaged: %2")
                       .arg(describePath(path), QString::fromUtf8(sqlite3_errmsg(db))));
    if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM)
        fail(code, QCoreApplication::translate("Database", "The library '%1' cannot be written: %2")
                       .arg(describePath(path), QString::fromUtf8(sqlite3_errmsg(db))));
    failFromDb(db, describePath(path));
}

} // namespace DbDetail

// ---------------------------------------------------------------------------------------------------------
// Compaction

namespace {

// Makes the empty file a copy of source is written into, with source's permission bits from the
// first instant: a private library never has a copy others can read, not even for a moment. Fails when
// anything is at path already.
void createCopyFile(const QString& path, const QString& sourcePath)
{
    struct stat src;
    if (::stat(FileName::encode(sourcePath).constData(), &src) != 0)
        fail(ErrorNumber::FileFailure,
             QCoreApplication::translate("Database", "The file '%1' cannot be read: %2")
                 .arg(describePath(sourcePath), errnoText()));
    const mode_t mode = src.st_mode & 07777 & ~mode_t(S_ISUID | S_ISGID);
    const int fd = ::open(FileName::encode(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        const int err = errno;
        if (err == EEXIST)
            fail(DatabaseExists, QCoreApplication::translate("Database", "The database '%1' already exists.")
                                     .arg(describePath(path)));
        fail(ErrorNumber::FileFailure,
             QCoreApplication::translate("Database", "The copy '%1' cannot be created: %2")
                 .arg(describePath(path), QString::fromLocal8Bit(std::strerror(err))));
    }
    // The umask may have taken bits away; what is left is never more than the library's, and the
    // file is still empty when it gets the library's own.
    ::fchmod(fd, mode);
    ::close(fd);
}

// VACUUM INTO destination from a connection to source, then the new file is flushed to disk with its
// folder entry. A failure removes what was written of destination. The connection may write: a hot
// journal left by a crash is rolled back by its first read, as the open does, and the copy is made of
// what was committed; a read-only connection would refuse the whole copy.
void vacuumInto(const QString& sourcePath, const QString& destinationPath)
{
    checkLibraryFile(sourcePath);
    auto src = openRaw(QFileInfo(sourcePath).absoluteFilePath(), SQLITE_OPEN_READWRITE);
    if (sqlite3_exec(src.get(), "select count(*) from sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK)
        failOpen(src.get(), sourcePath);
    const QString destination = QFileInfo(destinationPath).absoluteFilePath();
    const QByteArray dst = FileName::encode(destination);
    std::optional<DbStatement> st;
    try {
        st.emplace(src.get(), "VACUUM INTO ?", DbFailureSource{});
    } catch (const TrovellaError&) {
        failOpen(src.get(), sourcePath);
    }
    createCopyFile(destination, sourcePath);
    bool copied = false;
    try {
        st->bindBytes(1, dst);
        copied = !st->step();
    } catch (const TrovellaError&) {
    }
    if (!copied) {
        const int code = sqlite3_extended_errcode(src.get());
        const QString msg = QString::fromUtf8(sqlite3_errmsg(src.get()));
        st.reset();
        src.reset();
        FileName::remove(destination);
        if ((code & 0xff) == SQLITE_BUSY)
            fail(code, QCoreApplication::translate("Database",
                                                   "The library '%1' is in use by another program (locked).")
                           .arg(describePath(sourcePath)));
        fail(code, QCoreApplication::translate("Database", "Compacting '%1' into '%2' failed: %3")
                       .arg(describePath(sourcePath), describePath(destinationPath), msg));
    }
    st.reset();
    src.reset();
    if (!fsyncPath(destination, false)) {
        const QString why = errnoText();
        FileName::remove(destination);
        fail(ErrorNumber::FileFailure,
             QCoreApplication::translate("Database",
                                         "The compacted copy '%1' could not be written to disk: %2")
                 .arg(describePath(destinationPath), why));
    }
    fsyncPath(QFileInfo(destination).absolutePath(), true);
}

// Puts the flushed copy in place of target in one step, then flushes the folder so the new name
// survives a power cut. On failure the copy is removed and target is as it was.
void replaceWithCopy(const QString& copy, const QString& target, const QString& shownPath)
{
    if (::rename(FileName::encode(copy).constData(), FileName::encode(target).constData()) != 0) {
        const QString why = errnoText();
        FileName::remove(copy);
        fail(ErrorNumber::FileFailure,
             QCoreApplication::translate("Database", "The compacted library could not replace '%1': %2; the "
                                                     "library was left as it was.")
                 .arg(describePath(shownPath), why));
    }
    fsyncPath(QFileInfo(target).absolutePath(), true);
}

// Gives the flushed copy the library's group and permission bits (its owner is this user already) and
// flushes that too. False when the copy cannot have them: the copy must then not replace the library.
bool takeOwnershipOf(const QString& copy, const struct stat& library)
{
    const int fd = ::open(FileName::encode(copy).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool same = ::fstat(fd, &st) == 0;
    if (same && (st.st_uid != library.st_uid || st.st_gid != library.st_gid))
        same = ::fchown(fd, library.st_uid, library.st_gid) == 0;
    // After the owner: a change of owner clears the set-id bits.
    if (same)
        same = ::fchmod(fd, library.st_mode & 07777) == 0 && ::fstat(fd, &st) == 0 &&
               st.st_uid == library.st_uid && st.st_gid == library.st_gid &&
               (st.st_mode & 07777) == (library.st_mode & 07777) && ::fsync(fd) == 0;
    ::close(fd);
    return same;
}

// Compacts the library inside its own file (the engine's VACUUM, under its rollback journal): slower
// than a copy put in its place, but the file keeps its owner, group, mode and every name it has. A kill
// at any step leaves the journal, which the next open rolls back.
void vacuumInPlace(sqlite3* guard, const QString& libraryPath)
{
    sqlite3_exec(guard, "ROLLBACK", nullptr, nullptr, nullptr);
    if (sqlite3_exec(guard, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(guard, "VACUUM", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(guard);
        if ((code & 0xff) == SQLITE_BUSY)
            fail(code, QCoreApplication::translate("Database",
                                                   "The library '%1' is in use by another program (locked).")
                           .arg(describePath(libraryPath)));
        fail(code, QCoreApplication::translate("Database", "Compacting '%1' failed: %2; the library was left "
                                                           "as it was.")
                       .arg(describePath(libraryPath), QString::fromUtf8(sqlite3_errmsg(guard))));
    }
}

} // namespace

void DbConnection::compactDatabase(const QString& sourcePath, const QString& destinationPath)
{
    vacuumInto(sourcePath, destinationPath);
}

namespace {

bool compactLibraryInPlace(const QString& libraryPath, const QString& scratchPath,
                           std::optional<DbFileIdentity> opened, DbConnection::CompactWhen when)
{
    const DbFileIdentity found = checkLibraryFile(libraryPath);
    const auto refuseOther = [&libraryPath] {
        fail(ErrorNumber::FileFailure,
             QCoreApplication::translate(
                 "Database", "The file '%1' is no longer the library that was opened: another file has taken "
                             "its place. It was not compacted.")
                 .arg(describePath(libraryPath)));
    };
    if (opened && found != *opened)
        refuseOther();
    if (when == DbConnection::CompactWhen::WhenItPays && !DbConnection::compactionWouldPay(libraryPath))
        return false;
    const QFileInfo lib(FileName::canonical(libraryPath));
    const QString libDir = lib.absolutePath();
    QString scratch = QFileInfo(scratchPath).absoluteFilePath();
    // The rename is atomic only within one folder; a scratch elsewhere is replaced by one beside the library.
    if (scratchPath.isEmpty() || QFileInfo(scratch).absolutePath() != libDir || FileName::exists(scratch)) {
        int n = 0;
        do {
            scratch = libDir + QStringLiteral("/.") + lib.fileName() + QStringLiteral(".compact-") +
                      QString::number(::getpid()) + QLatin1Char('-') + QString::number(n++);
        } while (FileName::exists(scratch));
    }

    // A descriptor of the old file, so that the last close of the replaced library is ours and waits for
    // nobody (see releaseDescriptor). Declared before the guard: it is closed only after the guard's
    // connection has let go of its locks, which closing any descriptor of the file would drop.
    struct OldFile
    {
        int fd = -1;
        ~OldFile() { releaseDescriptor(fd); }
    } oldFile;
    // A write lock on the library for the whole run keeps another writer from changing it between the
    // copy and the rename, which would lose that change.
    // Reading first lets this connection roll back a hot journal left by a crash before the copy is made.
    auto guard = openRaw(lib.absoluteFilePath(), SQLITE_OPEN_READWRITE);
    if (sqlite3_exec(guard.get(), "select count(*) from sqlite_schema", nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(guard.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        failOpen(guard.get(), libraryPath);
    // Checked under the lock: the file locked is the file at the path, the one that was opened, and
    // a library, never another program's database that was put there.
    if (identityAt(lib.absoluteFilePath()) != found)
        refuseOther();
    oldFile.fd =
        ::open(FileName::encode(lib.absoluteFilePath()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    {
        const char* sql = "select count(*) from sqlite_schema where type = 'table' and (name = 'CodeItems' "
                          "collate nocase or name = 'Bookmarks' collate nocase)";
        std::optional<DbStatement> q;
        bool row = false;
        try {
            q.emplace(guard.get(), sql, DbFailureSource{});
            row = q->step();
        } catch (const TrovellaError&) {
            failOpen(guard.get(), libraryPath);
        }
        if (!row)
            failOpen(guard.get(), libraryPath);
        if (q->int64(0) == 0)
            fail(SQLITE_NOTADB,
                 QCoreApplication::translate("Database",
                                             "The file '%1' is not a library (it has neither CodeItems nor "
                                             "Bookmarks); it was not compacted.")
                     .arg(describePath(libraryPath)));
    }

    struct stat libStat;
    if (oldFile.fd < 0 || ::fstat(oldFile.fd, &libStat) != 0)
        fail(ErrorNumber::FileFailure,
             QCoreApplication::translate("Database", "The file '%1' cannot be read: %2")
                 .arg(describePath(libraryPath), errnoText()));
    // A rename would give the library a new file: its other names (hard links) would keep the old one,
    // and it would belong to whoever compacts it. Such a library is compacted inside its own file.
    if (libStat.st_nlink > 1 || libStat.st_uid != ::geteuid()) {
        vacuumInPlace(guard.get(), libraryPath);
        guard.reset();
        return true;
    }
    vacuumInto(lib.absoluteFilePath(), scratch);
    if (identityAt(lib.absoluteFilePath()) != found) {
        FileName::remove(scratch);
        refuseOther();
    }
    if (!takeOwnershipOf(scratch, libStat)) {
        // Another group that this user cannot give the copy.
        FileName::remove(scratch);
        vacuumInPlace(guard.get(), libraryPath);
        guard.reset();
        return true;
    }
    replaceWithCopy(scratch, lib.absoluteFilePath(), libraryPath);
    sqlite3_exec(guard.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    guard.reset();
    return true;
}

} // namespace

void DbConnection::compactInPlace(const QString& libraryPath, const QString& scratchPath)
{
    compactLibraryInPlace(libraryPath, scratchPath, std::nullopt, CompactWhen::Always);
}

bool DbConnection::compactInPlace(const QString& libraryPath, const QString& scratchPath,
                                  const DbFileIdentity& opened, CompactWhen when)
{
    return compactLibraryInPlace(libraryPath, scratchPath, opened, when);
}

qint64 DbConnection::reclaimableBytes(const QString& libraryPath)
{
    // A journal or log not yet folded into the file holds pages the header does not count.
    for (const char* suffix : {"-journal", "-wal"})
        if (FileName::size(libraryPath + QLatin1String(suffix)) > 0)
            return -1;
    const int fd =
        ::open(FileName::encode(libraryPath).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    unsigned char header[100];
    struct stat st;
    const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pread(fd, header, 100, 0) == 100;
    ::close(fd);
    if (!read || std::memcmp(header, "SQLite format 3", 16) != 0)
        return -1;
    quint32 pageSize = (quint32(header[16]) << 8) | header[17];
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 freePages = (quint32(header[36]) << 24) | (quint32(header[37]) << 16) |
                              (quint32(header[38]) << 8) | quint32(header[39]);
    return qint64(freePages) * pageSize;
}

bool DbConnection::compactionWouldPay(const QString& libraryPath)
{
    constexpr qint64 WorthBytes = 1024 * 1024;
    const qint64 reclaimable = reclaimableBytes(libraryPath);
    if (reclaimable < 0)
        return true;
    return reclaimable >= WorthBytes || reclaimable * 100 >= FileName::size(libraryPath);
}
