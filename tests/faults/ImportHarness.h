#pragma once

// Feeds one exchange file through the whole import into a library file and checks what must hold for
// every input: either every record before the end is in the library, under the right parent, with
// every text whole, or the import fails with a clear failure and the library holds what it held.
// Shared by fuzz/fuzz_import.cpp and tst_import_corpus, so every corpus file is checked the same way.
//
// The import is the application layer's own (CodeLibrary::importRecords), the one the window runs.

#include "CCodeItem.h"
#include "CodeLibrary.h"
#include "Database.h"
#include "ExchangeFile.h"
#include "ExchangeImport.h"
#include "LibrarySchema.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

namespace ImportHarness {

struct Outcome
{
    bool refused = false;
    QString error;
    qint32 imported = 0;
};

[[noreturn]] inline void broken(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "import invariant broken: %s %s\n", what, qPrintable(detail));
    std::abort();
}

struct Row
{
    QString parent, description, code, notes, example;
    bool operator==(const Row&) const = default;
};

// Every item row, by key, read past the program's adapter.
inline QHash<QString, Row> rows(const QString& path)
{
    QHash<QString, Row> out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select ID, ParentID, Description, Code, Notes, Example from CodeItems", -1,
                           &st, nullptr) != SQLITE_OK)
        broken("cannot read the library", QString::fromUtf8(sqlite3_errmsg(db)));
    auto text = [&](int c) {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        return QString::fromUtf8(t, sqlite3_column_bytes(st, c)); // a text may hold NUL characters
    };
    while (sqlite3_step(st) == SQLITE_ROW)
        out.insert(text(0), {text(1), text(2), text(3), text(4), text(5)});
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// The library every input starts from: a target item with one child. Made once per process.
struct Library
{
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/trovella-import-XXXXXX")};
    QString path = dir.path() + QStringLiteral("/Trovella.mdb");
    QByteArray pristine;
    QString target;

    Library()
    {
        if (!LibrarySchema::createEmptyLibrary(path))
            broken("no library");
        DbConnectionPtr db = DbConnection::open(path);
        LibrarySchema::CheckDBVersion(*db);
        CCodeItem t;
        t.Initialise(db, QString());
        t.setDescription(QStringLiteral("Target"));
        t.Commit();
        target = t.Key();
        CCodeItem c;
        c.Initialise(db, QString());
        c.setDescription(QStringLiteral("Already there"));
        c.setParentKey(target);
        c.Commit();
        db->close();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        pristine = f.readAll();
    }
};

inline Library& library()
{
    static Library lib;
    return lib;
}

// The import of one file under target, in one transaction that a failure rolls back before it is
// thrown on. Answers the number of records imported; records and newKeys collect them when given.
inline qint32 importInto(const DbConnectionPtr& oDB, QIODevice& device, const QString& target,
                         QList<ExchangeRecord>* records = nullptr, QList<QString>* newKeys = nullptr)
{
    CodeLibrary::ImportProgress progress;
    progress.recordDone = [&](qint32, const ExchangeRecord& record, const QString& newKey) {
        if (records)
            records->append(record);
        if (newKeys)
            newKeys->append(newKey);
    };
    return CodeLibrary(oDB).importRecords(device, target, progress).imported;
}

inline Outcome run(const QByteArray& input)
{
    Library& lib = library();
    {
        QFile f(lib.path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(lib.pristine) != lib.pristine.size())
            broken("cannot reset the library");
    }
    QFile::remove(lib.path + QStringLiteral("-journal"));
    const QHash<QString, Row> before = rows(lib.path);

    Outcome outcome;
    QList<ExchangeRecord> records;
    QList<QString> newKeys;
    DbConnectionPtr oDB = DbConnection::open(lib.path);
    QByteArray bytes = input;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    try {
        outcome.imported = importInto(oDB, device, lib.target, &records, &newKeys);
    } catch (const TrovellaError& e) {
        outcome.refused = true;
        outcome.error = e.description();
    }
    oDB->close();

    const QHash<QString, Row> after = rows(lib.path);
    if (outcome.refused) {
        if (outcome.error.trimmed().isEmpty())
            broken("a failure without a description");
        if (after != before)
            broken("a failed import left rows behind", outcome.error);
        return outcome;
    }
    if (after.size() != before.size() + records.size())
        broken("the number of new rows is not the number of records");
    for (auto it = before.begin(); it != before.end(); ++it)
        if (after.value(it.key()) != it.value())
            broken("an item that was there before changed");
    for (int r = 0; r < records.size(); ++r) {
        const Row row = after.value(newKeys[r]);
        const ExchangeRecord& rec = records[r];
        if (row.description != rec.description || row.code != rec.code || row.notes != rec.notes ||
            row.example != rec.usage)
            broken("an imported text is not the record's text", newKeys[r]);
        // Every new item hangs below the target, and no chain of parents runs in a circle.
        QString k = newKeys[r];
        for (int steps = 0; k != lib.target; ++steps) {
            if (steps > records.size() || !after.contains(k))
                broken("an imported item is not below the target", newKeys[r]);
            k = after.value(k).parent;
        }
    }
    return outcome;
}

} // namespace ImportHarness
