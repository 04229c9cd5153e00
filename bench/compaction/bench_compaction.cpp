// The exit compaction, in two cases.
//  1. A library of 100,000 items that changed little: closing it with the exit compaction on (which then
//     decides that compacting does not pay) against closing it with the option off, in the same run.
//  2. A library of about 1 GB with space to reclaim: compactInPlace against one plain `VACUUM INTO` of the
//     same file from a fresh connection, in the same run (best of three each, page cache flushed to disk
//     before every run so that no run pays for another's writes).
// Usage: bench_compaction [folder] (default: a temporary folder beside the executable; it needs ~3 GB).

#include "Database.h"
#include "LibrarySchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <unistd.h>

namespace {

void exec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK)
        qFatal("%s: %s", sql, err);
}

// Items with code of about codeBytes each; blobCount stored files of blobBytes each.
void fill(const QString& path, int items, int codeBytes, int blobCount, int blobBytes)
{
    if (!LibrarySchema::createEmptyLibrary(path))
        qFatal("cannot create %s", qPrintable(path));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    exec(db, "BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into CodeItems (ParentID, Description, Code, Notes, Example) values "
                       "(?, ?, ?, 'notes', 'usage')",
                       -1, &st, nullptr);
    QByteArray code(codeBytes, 'x');
    for (int i = 1; i <= items; ++i) {
        const QByteArray desc = "Item " + QByteArray::number(i);
        code.replace(0, desc.size(), desc);
        sqlite3_bind_int(st, 1, i <= 100 ? 0 : (i % 100) + 1);
        sqlite3_bind_text(st, 2, desc.constData(), int(desc.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db,
                       "insert into CodeFiles (CodeID, Description, File, OrigDateTime, DateAdded) values "
                       "(?, 'file', zeroblob(?), '2024-01-01 00:00:00', '2024-01-01 00:00:00')",
                       -1, &st, nullptr);
    for (int i = 1; i <= blobCount; ++i) {
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_int(st, 2, blobBytes);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

void execOn(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    exec(db, sql);
    sqlite3_close(db);
}

// The compaction lets go of the replaced file on a thread of its own; no run may start while the file
// system is still taking that file's blocks back, or that run would pay for it.
void waitForReleases()
{
    while (QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() > 1)
        ::usleep(10000);
}

double seconds(const std::function<void()>& run)
{
    waitForReleases();
    ::sync();
    QElapsedTimer t;
    t.start();
    run();
    return t.nsecsElapsed() / 1e9;
}

// One plain VACUUM INTO from a fresh connection: the engine's own copy, nothing around it.
void plainVacuumInto(const QString& source, const QString& destination)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(source).constData(), &db);
    const QByteArray sql = "VACUUM INTO '" + QFile::encodeName(destination) + "'";
    exec(db, sql.constData());
    sqlite3_close(db);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--once") == 0) { // one compaction, for a profiler
        const QString lib = QString::fromLocal8Bit(argv[2]);
        DbConnection::compactInPlace(lib, QString(), DbConnection::open(lib)->fileIdentity());
        return 0;
    }
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QCoreApplication::applicationDirPath();
    QTemporaryDir dir(base + QStringLiteral("/bench_compaction-XXXXXX"));
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("BENCH_KEEP"));
    if (!dir.isValid())
        qFatal("no temporary folder in %s", qPrintable(base));

    // 1. 100,000 items, a few of them edited since the library was last compacted.
    {
        const QString lib = dir.filePath(QStringLiteral("items.mdb"));
        fill(lib, 100000, 200, 0, 0);
        DbConnection::compactInPlace(lib, QString());
        execOn(lib, "update CodeItems set Code = Code || ' changed' where ID % 10000 = 0");
        execOn(lib, "delete from CodeItems where ID between 5000 and 5020");
        const DbFileIdentity id = DbConnection::open(lib)->fileIdentity();
        // A session as the window has one: the library open, its tree read, then closed.
        const auto session = [&] {
            auto db = DbConnection::open(lib);
            auto rs = db->openRecordset(QStringLiteral("select ID, ParentID, Description from CodeItems"),
                                        DbRecordsetKind::Snapshot);
            while (!rs->isEof())
                rs->moveNext();
            rs.reset();
            db->close();
        };
        double off = 1e9, on = 1e9;
        for (int i = 0; i < 5; ++i) {
            off = std::min(off, seconds(session));
            on = std::min(on, seconds([&] {
                              session();
                              if (DbConnection::compactInPlace(lib, QString(), id,
                                                               DbConnection::CompactWhen::WhenItPays))
                                  qFatal("a compaction that does not pay ran");
                          }));
        }
        std::printf("100k items, little changed (%.1f MB, %lld bytes reclaimable): close with the exit "
                    "compaction on %.4f s, off %.4f s: %.2fx (target at most 1x, within noise)\n",
                    QFileInfo(lib).size() / 1e6, DbConnection::reclaimableBytes(lib), on, off, on / off);
    }

    // 2. About 1 GB: 100,000 items of 2 KB and 800 stored files of 1 MB, then about 5% of it deleted.
    {
        const QString lib = dir.filePath(QStringLiteral("big.mdb"));
        const QString copy = dir.filePath(QStringLiteral("plain.mdb"));
        fill(lib, 100000, 2000, 800, 1 << 20);
        // A subtree and a few stored files deleted: whole pages come free.
        execOn(lib, "delete from CodeItems where ID between 20000 and 25000");
        execOn(lib, "delete from CodeFiles where ID % 40 = 0");
        std::printf("1 GB library: %.0f MB, %.1f MB reclaimable\n", QFileInfo(lib).size() / 1e6,
                    DbConnection::reclaimableBytes(lib) / 1e6);
        const DbFileIdentity id = DbConnection::open(lib)->fileIdentity();
        DbConnection::compactInPlace(lib, QString(), id); // the first run reclaims; the others copy as much
        double plain = 1e9, inPlace = 1e9;
        for (int i = 0; i < 3; ++i) {
            QFile::remove(copy);
            plain = std::min(plain, seconds([&] { plainVacuumInto(lib, copy); }));
            QFile::remove(copy);
            const DbFileIdentity now = DbConnection::open(lib)->fileIdentity();
            inPlace = std::min(inPlace, seconds([&] { DbConnection::compactInPlace(lib, QString(), now); }));
        }
        std::printf("1 GB library (%.0f MB): compactInPlace %.3f s, one VACUUM INTO %.3f s: %.2fx (target at "
                    "most 1.2x)\n",
                    QFileInfo(lib).size() / 1e6, inPlace, plain, inPlace / plain);
    }
    return 0;
}
