/*
 * Builds a new library file in a temporary folder, opens it through the adapter, and gives tests a
 * way around that adapter. The constructor creates the file and then opens it, ending the process
 * if creation fails. The scalar and exec helpers run SQL straight on the sqlite3 handle, so a test
 * can check or change stored data independently of the recordsets. The error macro uses QCOMPARE
 * and QVERIFY2, which return from the calling function on failure, so it belongs in functions
 * returning void.
 */
#pragma once

// A fresh library in a temporary folder for each test.

#include "Database.h"
#include "LibrarySchema.h"

#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

// Members are destroyed in reverse order, so this reference to the connection is dropped before
// the temporary folder is removed.
struct LibraryFixture
{
    QTemporaryDir dir;
    QString path;
    DbConnectionPtr db;

    explicit LibraryFixture(const QString& name = QStringLiteral("Trovella.mdb"))
    {
        path = dir.filePath(name);
        if (!LibrarySchema::createEmptyLibrary(path))
            qFatal("could not create the test library");
        db = DbConnection::open(path);
    }

    // A count by plain SQL, past the adapter.
    qint64 scalar(const char* sql) const
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db->handle(), sql, -1, &st, nullptr) != SQLITE_OK)
            qFatal("bad test SQL: %s", sql);
        // The value stays -1 when the query yields no row; an SQL null in the first column reads
        // as 0.
        qint64 v = -1;
        if (sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return v;
    }
    void exec(const char* sql) const
    {
        char* err = nullptr;
        if (sqlite3_exec(db->handle(), sql, nullptr, nullptr, &err) != SQLITE_OK)
            qFatal("test SQL failed: %s: %s", sql, err);
    }
};

// Runs expr and checks it throws TrovellaError with the given number (and source, when not empty).
#define QVERIFY_TROVELLA_ERROR(expr, num, src)                                                               \
    do {                                                                                                     \
        bool thrown_ = false;                                                                                \
        try {                                                                                                \
            expr;                                                                                            \
        } catch (const TrovellaError& e_) {                                                                  \
            thrown_ = true;                                                                                  \
            QCOMPARE(e_.number(), qint32(num));                                                              \
            if (!QString(src).isEmpty())                                                                     \
                QCOMPARE(e_.source(), QString(src));                                                         \
        }                                                                                                    \
        QVERIFY2(thrown_, "expected a TrovellaError from " #expr);                                           \
    } while (0)
