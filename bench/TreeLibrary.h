#pragma once

#include "LibrarySchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <sqlite3.h>

// The libraries the tree's benchmarks share: `items` items in a random tree (each item's parent drawn
// from the items before it), mixed-case names, 500-byte code, notes and usage texts each. Made once
// with SQL and kept in bench-data/ beside the executable, so that every benchmark reads the same file.
inline QString treeLibrary(int items)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-data");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/model-%1.mdb").arg(items);
    if (QFile::exists(path))
        return path;
    std::fprintf(stderr, "making %s ...\n", qPrintable(path));
    const QString temp = path + QStringLiteral(".part");
    QFile::remove(temp);
    if (!LibrarySchema::createEmptyLibrary(temp))
        qFatal("cannot create %s", qPrintable(temp));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(temp).constData(), &db);
    const auto exec = [db](const QString& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK)
            qFatal("%s: %s", qPrintable(sql), err);
    };
    exec(QStringLiteral("pragma journal_mode = off; pragma synchronous = off"));
    // Descriptions of 16 to 40 characters; every parent lies before its child.
    exec(QStringLiteral("with recursive c(i) as (select 1 union all select i + 1 from c where i < %1) "
                        "insert into CodeItems (ID, ParentID, Description, Code, Notes, Example) "
                        "select i, abs(random()) % i, "
                        "substr('Sort Parse Read Write Open Close Find Match Print Build ', "
                        "1 + abs(random()) % 40, 8 + abs(random()) % 16) || ' item ' || i, "
                        "printf('%.*c', 500, 'c'), printf('%.*c', 500, 'n'), printf('%.*c', 500, 'u') "
                        "from c")
             .arg(items));
    sqlite3_close(db);
    QFile::rename(temp, path);
    return path;
}
