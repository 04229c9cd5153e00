/*
 * Gives a test a temporary SQLite file with items and bookmarks, and short helpers to fill and
 * query it. The constructor creates the tables over a raw handle, closes that and opens the file
 * again as the connection in db, which the helpers and the tested widgets then share. Changes made
 * through exec are therefore seen by a widget at its next query.
 */
#pragma once

#include "Database.h"

#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

// A small library of its own for each test: the two tables the bookmarks need, filled by raw SQL so
// that the fixture does not depend on the code under test.
class BookmarkLibrary
{
public:
    BookmarkLibrary()
    {
        path = dir.filePath(QStringLiteral("Trovella.mdb"));
        sqlite3* raw = nullptr;
        sqlite3_open(path.toUtf8().constData(), &raw);
        sqlite3_exec(raw,
                     "CREATE TABLE CodeItems (ID INTEGER PRIMARY KEY AUTOINCREMENT, ParentID INTEGER, "
                     "Description TEXT(255), Code TEXT, Notes TEXT, Example TEXT);"
                     "CREATE TABLE Bookmarks (ID INTEGER PRIMARY KEY AUTOINCREMENT, CodeID INTEGER, "
                     "Description TEXT(255));",
                     nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        db = DbConnection::open(path);
    }

    // Runs one or more statements. A failure marks the running test as failed with SQLite's
    // message and the SQL, but returns only from this helper.
    void exec(const QString& sql)
    {
        char* error = nullptr;
        const int rc = sqlite3_exec(db->handle(), sql.toUtf8().constData(), nullptr, nullptr, &error);
        const QString message = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        QVERIFY2(rc == SQLITE_OK, qPrintable(message + QStringLiteral(" in ") + sql));
    }

    // Returns the first column of the first row, or -1 when there is no row or the SQL is wrong,
    // so an expected count of 0 cannot come from a broken query.
    qint64 scalar(const QString& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db->handle(), sql.toUtf8().constData(), -1, &stmt, nullptr);
        qint64 value = -1;
        if (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return value;
    }

    // Returns an empty string for NULL, for no row and for an empty text alike. A test that must
    // tell them apart asks with IS NULL through scalar.
    QString text(const QString& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db->handle(), sql.toUtf8().constData(), -1, &stmt, nullptr);
        QString value;
        if (stmt && sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return value;
    }

    // Quotes are doubled for the SQL literal, and a null QString is stored as an empty text, not
    // as NULL.
    void addItem(int id, int parentId, const QString& description)
    {
        exec(QStringLiteral("INSERT INTO CodeItems (ID, ParentID, Description, Code, Notes, Example) "
                            "VALUES (%1, %2, '%3', '', '', '')")
                 .arg(id)
                 .arg(parentId)
                 .arg(QString(description).replace(QLatin1Char('\''), QLatin1String("''"))));
    }

    void addBookmark(int id, int codeId, const QString& description)
    {
        exec(QStringLiteral("INSERT INTO Bookmarks (ID, CodeID, Description) VALUES (%1, %2, '%3')")
                 .arg(id)
                 .arg(codeId)
                 .arg(QString(description).replace(QLatin1Char('\''), QLatin1String("''"))));
    }

    QTemporaryDir dir;
    QString path;
    DbConnectionPtr db;
};
