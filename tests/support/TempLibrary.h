#pragma once

// A library of its own in a temporary folder, for one test: made with the program's schema (or the
// test's own tables) and opened. Rows are written and read by plain SQL past the adapter, so that the
// fixture does not depend on the code under test. Every test that needs a library file starts here.

#include "Database.h"
#include "LibrarySchema.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

struct TempLibrary
{
    QTemporaryDir dir;
    QString path;
    DbConnectionPtr db;

    enum class Open
    {
        Yes,
        No // the test opens it its own way (CodeLibrary::open, the window)
    };

    explicit TempLibrary(const QString& name = QStringLiteral("Trovella.mdb"), Open open = Open::Yes)
        : path(dir.filePath(name))
    {
        if (!LibrarySchema::createEmptyLibrary(path))
            qFatal("could not create the test library %s", qPrintable(path));
        if (open == Open::Yes)
            db = DbConnection::open(path);
    }

    // Only the tables the test names, made by plain SQL.
    struct OwnTables
    {
        const char* sql;
    };
    explicit TempLibrary(OwnTables tables) : path(dir.filePath(QStringLiteral("Trovella.mdb")))
    {
        sqlite3* raw = nullptr;
        if (sqlite3_open(QFile::encodeName(path).constData(), &raw) != SQLITE_OK ||
            sqlite3_exec(raw, tables.sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("could not create the test library: %s", raw ? sqlite3_errmsg(raw) : "");
        sqlite3_close(raw);
        db = DbConnection::open(path);
    }

    sqlite3* handle() const
    {
        if (!db || !db->handle())
            qFatal("the test library is not open");
        return db->handle();
    }

    void exec(const QString& sql) const
    {
        char* err = nullptr;
        if (sqlite3_exec(handle(), sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK)
            qFatal("test SQL failed: %s: %s", qPrintable(sql), err);
    }

    // The first column of the first row as a number (-1 without a row), or as text.
    qint64 scalar(const QString& sql) const
    {
        qint64 value = -1;
        query(sql, [&](sqlite3_stmt* st) { value = sqlite3_column_int64(st, 0); });
        return value;
    }
    QString text(const QString& sql) const
    {
        QString value;
        query(sql, [&](sqlite3_stmt* st) {
            if (sqlite3_column_type(st, 0) != SQLITE_NULL)
                value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        });
        return value;
    }

    // An item by plain SQL; its ID.
    qint64 addItem(qint64 parent, const QString& description, qint64 id = -1) const
    {
        const QString quoted = QString(description).replace(QLatin1Char('\''), QStringLiteral("''"));
        if (id < 0)
            exec(QStringLiteral("insert into CodeItems (ParentID, Description) values (%1, '%2')")
                     .arg(parent)
                     .arg(quoted));
        else
            exec(QStringLiteral("insert into CodeItems (ID, ParentID, Description) values (%1, %2, '%3')")
                     .arg(id)
                     .arg(parent)
                     .arg(quoted));
        return sqlite3_last_insert_rowid(handle());
    }

private:
    template <typename Read> void query(const QString& sql, Read read) const
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(handle(), sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            qFatal("bad test SQL: %s: %s", qPrintable(sql), sqlite3_errmsg(handle()));
        if (sqlite3_step(st) == SQLITE_ROW)
            read(st);
        sqlite3_finalize(st);
    }
};
