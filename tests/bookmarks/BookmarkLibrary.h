#pragma once

#include "CodeLibrary.h"
#include "Database.h"
#include "TempLibrary.h"

#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

// A small library of its own for each test: the two tables the bookmarks need, filled by raw SQL so
// that the fixture does not depend on the code under test.
class BookmarkLibrary : public TempLibrary
{
public:
    BookmarkLibrary()
        : TempLibrary(
              OwnTables{"CREATE TABLE CodeItems (ID INTEGER PRIMARY KEY AUTOINCREMENT, ParentID INTEGER, "
                        "Description TEXT(255), Code TEXT, Notes TEXT, Example TEXT);"
                        "CREATE TABLE Bookmarks (ID INTEGER PRIMARY KEY AUTOINCREMENT, CodeID INTEGER, "
                        "Description TEXT(255));"})
    {}

    // The library's bookmarks as the window hands them to the pane.
    std::shared_ptr<BookmarkSource> source() const { return std::make_shared<CodeLibrary>(db); }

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
};
