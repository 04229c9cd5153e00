// 100,000 code items created as an import creates them, through CCodeItem, against the same statements
// sent to SQLite directly with statements prepared once. Both in the same run, on fresh libraries.

#include "CCodeItem.h"
#include "LibrarySchema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

namespace {

constexpr int Items = 100000;

QString codeText(int i)
{
    // arg() replaces both %1 marks with the same number, so item 7 gets "i < 7" in the loop and
    // "// item 7" below it, and no two items share a text.
    return QStringLiteral("for (int i = 0; i < %1; ++i)\n    total += values[i] * weight(i);\n// item %1\n")
        .arg(i);
}

// Each item is committed twice: the first Commit inserts it so that Key() has a value, the second
// stores the parent set afterwards. The clock starts after the library is open and stops after
// commitTrans, so the final write to disk counts.
double adapterRun(const QString& path)
{
    auto db = DbConnection::open(path);
    QElapsedTimer t;
    t.start();
    db->beginTrans();
    QString previous = QStringLiteral("0");
    for (int i = 0; i < Items; ++i) {
        CCodeItem item;
        item.Initialise(db, QString());
        item.setCode(codeText(i));
        item.setDescription(QStringLiteral("Imported item %1").arg(i));
        item.setExample(QStringLiteral("example %1").arg(i));
        item.setNotes(QStringLiteral("notes %1").arg(i));
        item.Commit();
        const QString key = item.Key();
        item.setParentKey(previous);
        item.Commit();
        // Items 1 to 100 form one chain, each under the one before; item 100 resets the parent, so
        // item 101 starts a new chain at the top level. rawRun must keep the same rule for the two
        // trees to match.
        previous = i % 100 == 0 ? QStringLiteral("0") : key;
    }
    db->commitTrans();
    return t.elapsed() / 1000.0;
}

struct Stmt
{
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            qFatal("prepare: %s", sqlite3_errmsg(db));
    }
    ~Stmt() { sqlite3_finalize(s); }
};

void bindText(sqlite3_stmt* s, int i, const QString& v)
{
    const QByteArray b = v.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because b is gone when this
    // function returns.
    sqlite3_bind_text(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// Reads every column of the row as the loader does, so both sides turn the same values into text.
void readRow(sqlite3_stmt* s)
{
    if (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            // The text is fetched before its byte count, so the count is that of the UTF-8 form. A
            // NULL column gives a null pointer and length 0, which becomes an empty string.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            // volatile keeps the compiler from dropping the conversion whose cost is being
            // measured.
            volatile int n = int(QString::fromUtf8(p, sqlite3_column_bytes(s, c)).size());
            (void)n;
        }
    }
    // A statement must be reset before new values can be bound to it.
    sqlite3_reset(s);
}

// The statements the record object sends per item: the empty set of statement 3, the insert, the
// row read back by the loader, the set of statement 2 for the update, and the update.
double rawRun(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // Both settings have to be made before BEGIN, as neither can change inside a transaction.
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    QElapsedTimer t;
    t.start();
    {
        // The statements live in this inner block so that they are finalized before sqlite3_close,
        // which refuses to close a connection with open statements.
        Stmt select(db, "select rowid, * from codeitems where id = ?");
        Stmt insert(
            db, "insert into codeitems (ParentID, Description, Code, Notes, Example) values (?, ?, ?, ?, ?)");
        Stmt update(db, "update codeitems set ParentID = ? where rowid = ?");
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        qint64 previous = 0;
        for (int i = 0; i < Items; ++i) {
            // Row ids in a fresh library start at 1, so 0 matches nothing and only the lookup is
            // paid for.
            sqlite3_bind_int64(select.s, 1, 0);
            readRow(select.s);
            // The row goes in under parent 0 and gets its real parent from the update below, like
            // the two commits in adapterRun.
            sqlite3_bind_int64(insert.s, 1, 0);
            bindText(insert.s, 2, QStringLiteral("Imported item %1").arg(i));
            bindText(insert.s, 3, codeText(i));
            bindText(insert.s, 4, QStringLiteral("notes %1").arg(i));
            bindText(insert.s, 5, QStringLiteral("example %1").arg(i));
            if (sqlite3_step(insert.s) != SQLITE_DONE)
                qFatal("insert: %s", sqlite3_errmsg(db));
            sqlite3_reset(insert.s);
            const qint64 key = sqlite3_last_insert_rowid(db);
            volatile int keyLength = int(QString::number(key).size());
            (void)keyLength;
            sqlite3_bind_int64(select.s, 1, key);
            readRow(select.s);
            sqlite3_bind_int64(select.s, 1, key);
            readRow(select.s);
            sqlite3_bind_int64(update.s, 1, previous);
            sqlite3_bind_int64(update.s, 2, key);
            if (sqlite3_step(update.s) != SQLITE_DONE)
                qFatal("update: %s", sqlite3_errmsg(db));
            sqlite3_reset(update.s);
            previous = i % 100 == 0 ? 0 : key;
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    return t.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    double adapter = 1e9;
    double raw = 1e9;
    // Each round uses new files because both runs add rows, and the faster of the two times is
    // kept for each side.
    for (int round = 0; round < 2; ++round) {
        const QString a = dir.filePath(QStringLiteral("adapter%1.mdb").arg(round));
        const QString r = dir.filePath(QStringLiteral("raw%1.mdb").arg(round));
        LibrarySchema::createEmptyLibrary(a);
        LibrarySchema::createEmptyLibrary(r);
        raw = std::min(raw, rawRun(r));
        adapter = std::min(adapter, adapterRun(a));
    }
    std::printf("bench_records: %d items, adapter %.3f s, raw %.3f s, ratio %.2f (target <= 1.5)\n", Items,
                adapter, raw, adapter / raw);
    return 0;
}
