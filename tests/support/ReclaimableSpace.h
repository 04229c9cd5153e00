#pragma once

// The exit compaction runs only when it pays. Tests of what it does (its safety, its reports) give their
// library pages to give back first, as a session that deleted something leaves them.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <sqlite3.h>

// Adds a row of `bytes` to CodeItems and deletes it again: the library's rows are as they were, and its
// free list holds the pages the row took.
// The default is more than the first open takes back for the search index's tables (a page of 64 KiB
// each), so that over 1 MB stays free.
inline bool leaveSpaceToReclaim(const QString& library, int bytes = 4 << 20)
{
    sqlite3* db = nullptr;
    const QByteArray sql =
        "begin; insert into CodeItems (ParentID, Description, Code) values (-1, 'scratch', "
        "zeroblob(" +
        QByteArray::number(bytes) + ")); delete from CodeItems where ParentID = -1; commit";
    bool ok = sqlite3_open_v2(QFile::encodeName(library).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
                  SQLITE_OK &&
              sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}
