#pragma once

// The search index's own small SQLite helpers, shared by its source files: the engine's failure thrown
// as TrovellaError (source "SearchIndex") by its statements (DbStatement with Failure) and its savepoint
// (DbSavepoint named "search_index", so that its work is all or nothing inside any transaction).

#include "DbStatement.h"
#include "TrovellaError.h"

#include <QByteArray>
#include <QString>
#include <sqlite3.h>

namespace SearchSql {

inline const QString Source = QStringLiteral("SearchIndex");
inline const DbFailureSource Failure{Source, true};

[[noreturn]] inline void fail(sqlite3* db)
{
    throw TrovellaError(sqlite3_extended_errcode(db) & 0xff, Source, QString::fromUtf8(sqlite3_errmsg(db)));
}

inline void exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db);
}

inline void exec(sqlite3* db, const QByteArray& sql)
{
    exec(db, sql.constData());
}

inline bool objectExists(sqlite3* db, const char* type, const char* name)
{
    DbStatement q(db, "SELECT 1 FROM sqlite_master WHERE type = ?1 AND name = ?2 COLLATE NOCASE", Failure);
    q.bind(1, QString::fromLatin1(type));
    q.bind(2, QString::fromLatin1(name));
    return q.step();
}

// A damaged structure may claim sizes the engine cannot allocate, so its reading fails as out of memory;
// the scan or the rebuild that follows is safe either way, and fails again if memory truly ran out.
inline bool isDamage(const TrovellaError& e)
{
    return e.number() == SQLITE_CORRUPT || e.number() == SQLITE_NOTADB || e.number() == SQLITE_NOMEM;
}

} // namespace SearchSql
