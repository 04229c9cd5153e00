#include "SearchIndexBuild.h"

#include "DbFiles.h"
#include "FileName.h"
#include "SearchSql.h"
#include "SearchText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <thread>

using namespace SearchSql;

namespace SearchIndexBuild {

namespace {

struct Closer
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Handle = std::unique_ptr<sqlite3, Closer>;

// The index takes about half the bytes of the texts it indexes; this bound leaves room for short
// texts, whose runs weigh more.
constexpr double IndexShare = 0.6;
// Left free for the other programs on the disk, whatever the build needs.
constexpr qint64 MarginBytes = 256LL * 1024 * 1024;
// Items read (and indexed into the scratch file) between two looks at the free space and the request
// to give up.
constexpr int ItemsPerPiece = 512;
// Rows of the index copied into the library per transaction: a few megabytes, tens of milliseconds.
constexpr int BlocksPerCopy = 1000;

class Cancel : public std::exception
{
};

Handle openLibrary(const QString& path, const DbFileIdentity& identity)
{
    const DbFileIdentity before = DbDetail::checkLibraryFile(path);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    auto replaced = [&] {
        throw TrovellaError(
            SQLITE_CANTOPEN, Source,
            QCoreApplication::translate("SearchIndexBuild", "another file has taken the library's place"));
    };
    if (identity != DbFileIdentity{} && before != identity)
        replaced();
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(FileName::encode(absolute).constData(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX, nullptr);
    Handle db(raw);
    if (rc != SQLITE_OK) {
        if (!raw)
            throw TrovellaError(SQLITE_NOMEM, Source, QStringLiteral("out of memory"));
        fail(raw);
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 500);
    const auto after = DbDetail::identityAt(absolute);
    if (!after || *after != before)
        replaced();
    // The window's settings, so that a commit here is as durable as its own.
    exec(raw, "PRAGMA synchronous=FULL");
    return db;
}

bool isBusy(int rc)
{
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

// One write transaction of the library's, waiting for the window's (it takes the write lock at once, and
// tries again while another connection holds it; a commit waits for readers). A lock held for longer
// than LockPatienceMs (a connection left in a transaction) gives the build up as busy.
constexpr qint64 LockPatienceMs = 60 * 1000;

template <typename Body> void writeTransaction(sqlite3* db, const Cancelled& cancelled, Body body)
{
    QElapsedTimer waited;
    waited.start();
    auto waitOrFail = [&] {
        if (!isBusy(sqlite3_extended_errcode(db)) || waited.elapsed() > LockPatienceMs)
            fail(db);
        if (cancelled && cancelled())
            throw Cancel();
    };
    while (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        waitOrFail();
    try {
        body();
        waited.restart();
        while (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            waitOrFail();
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

QString scratchPathFor(const QString& libraryPath)
{
    const QFileInfo fi(libraryPath);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".search-build");
}

void removeScratch(const QString& path)
{
    FileName::remove(path);
    FileName::remove(path + QStringLiteral("-journal"));
}

struct Space
{
    qint64 needed = 0;
    qint64 free = 0;
    bool fits() const { return free < 0 || free >= needed; }
};

Space spaceFor(sqlite3* db, const QString& path)
{
    Space s;
    s.needed = requiredFreeBytes(estimateIndexBytes(db, path));
    s.free = freeBytesAt(path);
    return s;
}

// Builds the whole index into the scratch file at scratchPath from the library's items, read in short
// pieces. Answers the number of items read.
qint64 buildScratch(sqlite3* library, const QString& libraryPath, const QString& scratchPath,
                    const Progress& progress, const Cancelled& cancelled, Space& space)
{
    removeScratch(scratchPath);
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(FileName::encode(scratchPath).constData(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_PRIVATECACHE |
                            SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        Handle failed(raw);
        if (!raw)
            throw TrovellaError(SQLITE_NOMEM, Source, QStringLiteral("out of memory"));
        fail(raw);
    }
    Handle scratch(raw);
    sqlite3_extended_result_codes(raw, 1);
    exec(raw, "PRAGMA journal_mode=OFF");
    exec(raw, "PRAGMA synchronous=OFF");
    exec(raw, "PRAGMA cache_size=-32768");
    for (const QString& sql : SearchIndex::tableStatements())
        exec(raw, sql.toUtf8());
    exec(raw, "BEGIN");

    qint64 total = 0;
    {
        DbStatement count(library, "SELECT count(*) FROM CodeItems", Failure);
        total = count.step() ? count.int64(0) : 0;
    }
    const bool files = objectExists(library, "table", "CodeFiles");
    QHash<qint64, QString> fileNames;
    if (files) {
        DbStatement q(library,
                      "SELECT rowid, CAST(CodeID AS INTEGER), Description FROM CodeFiles WHERE rowid > ?1 "
                      "ORDER BY rowid LIMIT 4096",
                      Failure);
        qint64 from = std::numeric_limits<qint64>::min();
        for (bool more = true; more;) {
            more = false;
            q.bind(1, from);
            while (q.step()) {
                more = true;
                from = q.int64(0);
                if (q.isNull(1))
                    continue;
                QString& names = fileNames[q.int64(1)];
                if (!names.isEmpty())
                    names += QLatin1Char('\n');
                names += q.text(2);
            }
            q.reset();
            if (cancelled && cancelled())
                throw Cancel();
        }
    }

    auto ins = SearchIndex::prepareInsert(raw);
    // The library is read and its texts folded on a thread of their own while this one feeds the engine;
    // a few pieces wait at most, so the memory stays that of a few thousand items.
    struct Prepared
    {
        qint64 id = 0;
        QString fields[5];
        QByteArray stored[4];
        QString all, names;
        qint64 hash = 0;
    };
    using Piece = std::vector<Prepared>;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Piece> ready;
    bool finished = false;
    bool stop = false;
    std::exception_ptr failure;
    constexpr size_t MaxWaiting = 8;
    std::thread reader([&] {
        try {
            DbStatement items(library,
                              "SELECT rowid, CAST(ID AS INTEGER), Description, Code, Notes, Example FROM "
                              "CodeItems WHERE rowid > ?1 ORDER BY rowid LIMIT " +
                                  QByteArray::number(ItemsPerPiece),
                              Failure);
            qint64 from = std::numeric_limits<qint64>::min();
            for (bool more = true; more;) {
                more = false;
                Piece piece;
                piece.reserve(ItemsPerPiece);
                items.bind(1, from);
                // Each piece is one statement: between pieces the library is not held, so the window
                // commits.
                while (items.step()) {
                    more = true;
                    from = items.int64(0);
                    if (items.isNull(1))
                        continue;
                    Prepared p;
                    p.id = items.int64(1);
                    for (int c = 0; c < 4; ++c) {
                        p.stored[c] = items.bytes(2 + c);
                        p.fields[c] = items.text(2 + c);
                    }
                    p.fields[4] = fileNames.value(p.id);
                    piece.push_back(std::move(p));
                }
                items.reset();
                // Folded with the library let go.
                for (Prepared& p : piece) {
                    SearchIndex::indexedTexts(p.fields, p.all, p.names);
                    p.hash = SearchIndex::itemHash(p.stored, p.fields[4]);
                    for (QString& f : p.fields)
                        f.clear();
                    for (QByteArray& b : p.stored)
                        b.clear();
                }
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || ready.size() < MaxWaiting; });
                if (stop)
                    return;
                if (!piece.empty())
                    ready.push_back(std::move(piece));
                changed.notify_all();
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        changed.notify_all();
    });
    struct Join
    {
        std::thread& t;
        std::mutex& m;
        std::condition_variable& c;
        bool& stop;
        ~Join()
        {
            {
                std::lock_guard<std::mutex> lock(m);
                stop = true;
            }
            c.notify_all();
            t.join();
        }
    } join{reader, mutex, changed, stop};
    qint64 done = 0;
    for (;;) {
        Piece piece;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return finished || !ready.empty(); });
            if (ready.empty()) {
                if (failure)
                    std::rethrow_exception(failure);
                break;
            }
            piece = std::move(ready.front());
            ready.pop_front();
            changed.notify_all();
        }
        for (const Prepared& p : piece)
            SearchIndex::insertTexts(*ins, p.id, p.all, p.names, p.hash);
        done += qint64(piece.size());
        if (cancelled && cancelled())
            throw Cancel();
        if (progress)
            progress(done, qMax(total, done));
        if ((done / ItemsPerPiece) % 16 == 0) {
            space.free = freeBytesAt(libraryPath);
            if (space.free >= 0 && space.free < MarginBytes)
                throw TrovellaError(SQLITE_FULL, Source, QStringLiteral("disk full"));
        }
    }
    exec(raw, "COMMIT");
    // One segment: the fewest pages to copy and to read for each run.
    exec(raw, "INSERT INTO CodeSearchText(CodeSearchText) VALUES('optimize')");
    exec(raw, "INSERT INTO CodeSearchNamed(CodeSearchNamed) VALUES('optimize')");
    return done;
}

// Copies rows of one table from the attached scratch file into the library, in key order, in short
// transactions; the library's table is new and empty, so every row is appended.
void copyRows(sqlite3* db, const char* table, const char* key, int perTransaction, const Cancelled& cancelled,
              const QString& libraryPath)
{
    const QByteArray t(table);
    DbStatement last(db, "SELECT max(" + QByteArray(key) + ") FROM build." + t, Failure);
    const qint64 end = last.step() ? last.int64(0) : 0;
    last.reset();
    qint64 from = std::numeric_limits<qint64>::min();
    while (from < end) {
        qint64 upTo = from;
        writeTransaction(db, cancelled, [&] {
            DbStatement bound(db,
                              "SELECT max(" + QByteArray(key) + ") FROM (SELECT " + key + " FROM build." + t +
                                  " WHERE " + key + " > ?1 ORDER BY " + key + " LIMIT " +
                                  QByteArray::number(perTransaction) + ")",
                              Failure);
            bound.bind(1, from);
            upTo = bound.step() ? bound.int64(0) : end;
            bound.reset();
            DbStatement copy(db,
                             "INSERT INTO main." + t + " SELECT * FROM build." + t + " WHERE " + key +
                                 " > ?1 AND " + key + " <= ?2 ORDER BY " + key,
                             Failure);
            copy.bind(1, from);
            copy.bind(2, upTo);
            copy.run();
        });
        from = upTo;
        const qint64 free = freeBytesAt(libraryPath);
        if (free >= 0 && free < MarginBytes / 2)
            throw TrovellaError(SQLITE_FULL, Source, QStringLiteral("disk full"));
        if (cancelled && cancelled())
            throw Cancel();
    }
}

void install(sqlite3* db, const QString& scratchPath, const Cancelled& cancelled, const QString& libraryPath)
{
    {
        DbStatement attach(db, "ATTACH DATABASE ?1 AS build", Failure);
        attach.bindBytes(1, FileName::encode(scratchPath));
        attach.run();
    }
    struct Detach
    {
        sqlite3* db;
        ~Detach() { sqlite3_exec(db, "DETACH DATABASE build", nullptr, nullptr, nullptr); }
    } detach{db};
    // The index goes down here: from now until the last step, search reads every item.
    writeTransaction(db, cancelled, [&] {
        SearchIndex::createNotes(db);
        SearchIndex::setState(db, QStringLiteral("format"), SearchIndex::format());
        SearchIndex::setState(db, QStringLiteral("state"), QStringLiteral("building"));
        SearchIndex::dropIndexTables(db);
        for (const QString& sql : SearchIndex::tableStatements())
            exec(db, sql.toUtf8());
        for (const char* t : {"CodeSearchText", "CodeSearchNamed"}) {
            exec(db, "DELETE FROM main." + QByteArray(t) + "_data");
            exec(db, "DELETE FROM main." + QByteArray(t) + "_idx");
        }
    });
    for (const char* t : {"CodeSearchText_data", "CodeSearchNamed_data"})
        copyRows(db, t, "id", BlocksPerCopy, cancelled, libraryPath);
    copyRows(db, "CodeSearchItems", "ID", 100 * BlocksPerCopy, cancelled, libraryPath);
    writeTransaction(db, cancelled, [&] {
        for (const char* t : {"CodeSearchText", "CodeSearchNamed"}) {
            const QByteArray table(t);
            exec(db, "INSERT INTO main." + table + "_idx SELECT * FROM build." + table + "_idx");
            exec(db, "DELETE FROM main." + table + "_config");
            exec(db, "INSERT INTO main." + table + "_config SELECT * FROM build." + table + "_config");
        }
        SearchIndex::setState(db, QStringLiteral("stale"), QStringLiteral("0"));
        exec(db, "DELETE FROM CodeSearchState WHERE Name = 'nospace'");
        SearchIndex::setState(db, QStringLiteral("state"), QStringLiteral("ready"));
    });
}

} // namespace

qint64 estimateIndexBytes(sqlite3* db, const QString& libraryPath)
{
    qint64 bytes = FileName::size(libraryPath);
    if (objectExists(db, "table", "CodeFiles")) {
        // A blob's length is read from its row's header, not from its pages.
        DbStatement stored(db, "SELECT total(length(File)) FROM CodeFiles", Failure);
        if (stored.step())
            bytes -= qint64(stored.int64(0));
    }
    // The index already in the file (of this or the earlier format) is not text.
    for (const char* t : {"CodeSearchText_data", "CodeSearchNamed_data", "CodeSearch_data"}) {
        if (!objectExists(db, "table", t))
            continue;
        DbStatement q(db, "SELECT total(length(block)) FROM " + QByteArray(t), Failure);
        if (q.step())
            bytes -= qint64(q.int64(0));
    }
    return qint64(qMax<qint64>(0, bytes) * IndexShare);
}

qint64 changeCounter(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(24))
        return -1;
    const QByteArray bytes = file.read(4);
    if (bytes.size() != 4)
        return -1;
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    return (qint64(b[0]) << 24) | (qint64(b[1]) << 16) | (qint64(b[2]) << 8) | qint64(b[3]);
}

qint64 schemaVersion(const QString& path)
{
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(FileName::encode(QFileInfo(path).absoluteFilePath()).constData(), &raw,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX, nullptr);
    Handle db(raw);
    if (rc != SQLITE_OK)
        return -1;
    sqlite3_busy_timeout(raw, 200);
    try {
        DbStatement q(raw, "PRAGMA schema_version", Failure);
        return q.step() ? q.int64(0) : -1;
    } catch (const TrovellaError&) {
        return -1;
    }
}

bool isSmall(const QString& path)
{
    // What its pages hold beyond each table's and index's first page (about 4 MB of 64 KB pages in an
    // empty library): its texts, stored files and any index; 2 MB is about 1,000 items of a page of text
    // each. A build costs about 55 ms a megabyte of them on an idle machine, several times that under
    // load, and all of it delays the window. When the file cannot tell, the build runs in the background.
    if (FileName::size(path) > 64LL * 1024 * 1024)
        return false;
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(FileName::encode(QFileInfo(path).absoluteFilePath()).constData(), &raw,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX, nullptr);
    Handle db(raw);
    if (rc != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(raw, 200);
    qint64 bytes = -1;
    try {
        DbStatement q(raw,
                      "select (select page_count from pragma_page_count()) - (select freelist_count from "
                      "pragma_freelist_count()) - (select count(*) from sqlite_schema where rootpage > 0), "
                      "(select page_size from pragma_page_size())",
                      Failure);
        if (q.step())
            bytes = q.int64(0) * q.int64(1);
    } catch (const TrovellaError&) {
        return false;
    }
    return bytes >= 0 && bytes <= 2LL * 1024 * 1024;
}

qint64 requiredFreeBytes(qint64 indexBytes)
{
    // The scratch copy and the library's copy exist together until the scratch file is removed.
    return 2 * indexBytes + MarginBytes;
}

namespace {
std::mutex probeMutex;
std::function<qint64(const QString&)> freeProbe;
} // namespace

void setFreeBytesProbe(std::function<qint64(const QString& path)> probe)
{
    std::lock_guard<std::mutex> lock(probeMutex);
    freeProbe = std::move(probe);
}

qint64 freeBytesAt(const QString& path)
{
    {
        std::lock_guard<std::mutex> lock(probeMutex);
        if (freeProbe)
            return freeProbe(path);
    }
    struct statvfs st;
    if (::statvfs(FileName::encode(QFileInfo(path).absolutePath()).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

Outcome run(const QString& path, const DbFileIdentity& identity, const Progress& progress,
            const Cancelled& cancelled, Check check)
{
    Outcome out;
    const QString scratch = scratchPathFor(path);
    try {
        Handle db = openLibrary(path, identity);
        SearchIndex index(db.get());
        bool build = !index.built() || index.needsRebuild();
        QList<qint64> changed;
        if (!build && check == Check::Full) {
            // What other tools changed: no trigger of theirs noted it.
            try {
                changed = index.changedItems(cancelled);
            } catch (const TrovellaError& e) {
                if (!isDamage(e))
                    throw;
                build = true;
            }
            if (cancelled && cancelled())
                throw Cancel();
            if (changed.size() > 1000 && changed.size() > index.indexedCount() / 4)
                build = true;
        }
        if (!build && !changed.isEmpty()) {
            try {
                writeTransaction(db.get(), cancelled, [&] { index.note(changed); });
            } catch (const TrovellaError&) {
                SearchIndex::setAnswers(db.get(), false);
                throw;
            }
        }
        if (build) {
            Space space = spaceFor(db.get(), path);
            out.neededBytes = space.needed;
            out.freeBytes = space.free;
            // A build that ran out of room before is not tried again until there is more room than then,
            // or the library changed.
            const QStringList before =
                SearchIndex::stateValue(db.get(), QStringLiteral("nospace")).split(QLatin1Char(' '));
            const qint64 size = FileName::size(path);
            if (before.size() == 2 && space.free >= 0 && space.free <= before[0].toLongLong() &&
                size == before[1].toLongLong()) {
                out.kind = Outcome::NoSpace;
                return out;
            }
            if (!space.fits()) {
                // Nothing is written: the next start checks again, as cheaply, and builds once there is
                // room.
                out.kind = Outcome::NoSpace;
                return out;
            }
            // The triggers note what changes from here on, while the items are read.
            writeTransaction(db.get(), cancelled, [&] {
                SearchIndex::createNotes(db.get());
                if (!index.built()) {
                    SearchIndex::setState(db.get(), QStringLiteral("format"), SearchIndex::format());
                    SearchIndex::setState(db.get(), QStringLiteral("state"), QStringLiteral("building"));
                }
            });
            buildScratch(db.get(), path, scratch, progress, cancelled, space);
            install(db.get(), scratch, cancelled, path);
            removeScratch(scratch);
            out.built = true;
        }
        // What changed meanwhile, a few thousand items per transaction.
        for (qint64 left = index.pendingCount(); left > 0;) {
            const qint64 before = left;
            writeTransaction(db.get(), cancelled, [&] { left = index.indexPending(InlinePending); });
            out.indexed += qMax<qint64>(0, before - left);
            if (cancelled && cancelled())
                throw Cancel();
        }
        if (build || check == Check::Full)
            SearchIndex::setAnswers(db.get(), true);
        out.kind = Outcome::Ready;
    } catch (const Cancel&) {
        removeScratch(scratch);
        out.kind = Outcome::Cancelled;
    } catch (const TrovellaError& e) {
        removeScratch(scratch);
        const int primary = e.number() & 0xff;
        if (primary == SQLITE_FULL) {
            out.kind = Outcome::NoSpace;
            // Remembered in the library (the scratch file is gone, so there is room for a row again).
            try {
                Handle db = openLibrary(path, identity);
                const qint64 free = freeBytesAt(path);
                writeTransaction(db.get(), cancelled, [&] {
                    if (objectExists(db.get(), "table", "CodeSearchState"))
                        SearchIndex::setState(db.get(), QStringLiteral("nospace"),
                                              QStringLiteral("%1 %2").arg(free).arg(FileName::size(path)));
                });
            } catch (...) {
            }
            out.freeBytes = freeBytesAt(path);
        } else {
            out.kind = Outcome::Failed;
            out.description = e.description();
        }
    }
    return out;
}

} // namespace SearchIndexBuild
