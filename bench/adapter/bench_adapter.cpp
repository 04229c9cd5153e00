// The cost of one field read through DbRecordset against sqlite3_column_* on the same statement, for
// the shapes the program reads: a snapshot stepped forward (the tree), a dynaset over many rows (the
// files list) and a dynaset of one row read by a record object. Per field, in the same run.

#include "Database.h"
#include "LibrarySchema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

namespace {

constexpr int Rows = 20000;

template <typename F> double bestNs(int runs, F&& f)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, double(t.nsecsElapsed()));
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.mdb"));
    LibrarySchema::createEmptyLibrary(path);
    {
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(
            db,
            "insert into CodeFiles (CodeID, Description, OrigDateTime, DateAdded, File) values "
            "(1, 'file ' || ?1 || '.cpp', datetime(1600000000 + ?1 * 61, 'unixepoch'), "
            "datetime(1700000000 + ?1 * 67, 'unixepoch'), zeroblob(1000))",
            -1, &st, nullptr);
        for (int i = 0; i < Rows; ++i) {
            sqlite3_bind_int(st, 1, i);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    DbConnectionPtr db = DbConnection::open(path);
    const QString sql = QStringLiteral("select * from codefiles where codeid = 1");
    const QString id = QStringLiteral("id"), description = QStringLiteral("description"),
                  added = QStringLiteral("dateadded");
    volatile qint64 sink = 0;

    // Raw: the same three columns, the text made a QString, the date left as text.
    const double raw = bestNs(3, [&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db->handle(), "select * from codefiles where codeid = 1", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            sink = sink + sqlite3_column_int64(st, 0) +
                   QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)),
                                     sqlite3_column_bytes(st, 2))
                       .size() +
                   QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 4)),
                                     sqlite3_column_bytes(st, 4))
                       .size();
        sqlite3_finalize(st);
    });
    // Without a date: what the adapter adds to reading a number and a text.
    const QString codeid = QStringLiteral("codeid");
    for (bool withDate : {false, true}) {
        const QString& third = withDate ? added : codeid;
        for (auto kind : {DbRecordsetKind::Snapshot, DbRecordsetKind::Dynaset}) {
            const char* name = kind == DbRecordsetKind::Snapshot ? "snapshot" : "dynaset ";
            auto read = [&](const QVariant& v) {
                return withDate ? qint64(v.toDateTime().time().second()) : v.toLongLong();
            };
            const double byName = bestNs(3, [&] {
                auto rs = db->openRecordset(sql, kind);
                for (; !rs->isEof(); rs->moveNext())
                    sink = sink + rs->value(id).toLongLong() + rs->value(description).toString().size() +
                           read(rs->value(third));
            });
            const double byIndex = bestNs(3, [&] {
                auto rs = db->openRecordset(sql, kind);
                const int a = rs->fieldIndex(id), b = rs->fieldIndex(description), c = rs->fieldIndex(third);
                for (; !rs->isEof(); rs->moveNext())
                    sink = sink + rs->value(a).toLongLong() + rs->value(b).toString().size() +
                           read(rs->value(c));
            });
            std::printf("%s, id + description + %s, %d rows: by name %.0f ns a field, by index %.0f ns\n",
                        name, withDate ? "a date (each row its own)" : "codeid", Rows, byName / (3.0 * Rows),
                        byIndex / (3.0 * Rows));
        }
    }
    std::printf("raw SQLite, id + description + dateadded as text: %.0f ns a field\n", raw / (3.0 * Rows));
    // A record object's read: a one-row dynaset opened and read, per row.
    const double record = bestNs(3, [&] {
        for (int key = 1; key <= 2000; ++key) {
            auto rs = db->openRecordset(QStringLiteral("select * from codefiles where id = ") +
                                        QString::number(key));
            sink = sink + rs->value(description).toString().size() + rs->fieldSize(QStringLiteral("file"));
        }
    });
    std::printf("one-row dynaset (open, two fields): %.1f us a row\n", record / 2000 / 1000);
    return 0;
}
