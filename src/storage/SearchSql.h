#pragma once

// The search index's own small SQLite helpers, shared by its two source files: statements that throw
// the engine's failure as TrovellaError (source "SearchIndex"), and a savepoint of its own.

#include "TrovellaError.h"

#include <QByteArray>
#include <QString>
#include <sqlite3.h>

namespace SearchSql {

inline const QString Source = QStringLiteral("SearchIndex");

[[noreturn]] inline void fail(sqlite3* db)
{
    throw TrovellaError(sqlite3_extended_errcode(db) & 0xff, Source, QString::fromUtf8(sqlite3_errmsg(db)));
}

class Statement
{
public:
    Statement(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) != SQLITE_OK)
            fail(db);
    }
    Statement(sqlite3* db, const QByteArray& sql) : Statement(db, sql.constData()) {}
    ~Statement() { sqlite3_finalize(m_st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int i, qint64 v) { check(sqlite3_bind_int64(m_st, i, v)); }
    void bind(int i, const QString& v)
    {
        check(sqlite3_bind_text16(m_st, i, v.utf16(), int(v.size() * 2), SQLITE_TRANSIENT));
    }
    // Bytes as they are, for a file name that is not valid UTF-8 (a text would not give them back).
    void bindBytes(int i, const QByteArray& v)
    {
        check(sqlite3_bind_text(m_st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT));
    }
    bool step()
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail(m_db);
        return false;
    }
    void run()
    {
        step();
        reset();
    }
    void reset()
    {
        sqlite3_reset(m_st);
        sqlite3_clear_bindings(m_st);
    }
    qint64 integer(int i) const { return sqlite3_column_int64(m_st, i); }
    bool isNull(int i) const { return sqlite3_column_type(m_st, i) == SQLITE_NULL; }
    // The stored bytes (UTF-8 as the engine keeps text), without a conversion; null for NULL.
    QByteArray bytes(int i) const
    {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(m_st, i));
        if (!p)
            return sqlite3_column_type(m_st, i) == SQLITE_NULL ? QByteArray() : QByteArray("");
        return QByteArray(p, sqlite3_column_bytes(m_st, i));
    }
    QString text(int i) const
    {
        const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(m_st, i));
        return p ? QString::fromUtf16(p, sqlite3_column_bytes16(m_st, i) / 2) : QString();
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            fail(m_db);
    }
    sqlite3* m_db;
    sqlite3_stmt* m_st = nullptr;
};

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
    Statement q(db, "SELECT 1 FROM sqlite_master WHERE type = ?1 AND name = ?2 COLLATE NOCASE");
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

// A savepoint of its own, so that the index's work is all or nothing inside any transaction.
class Savepoint
{
public:
    explicit Savepoint(sqlite3* db) : m_db(db) { exec(db, "SAVEPOINT search_index"); }
    ~Savepoint()
    {
        if (!m_done) {
            sqlite3_exec(m_db, "ROLLBACK TO search_index", nullptr, nullptr, nullptr);
            sqlite3_exec(m_db, "RELEASE search_index", nullptr, nullptr, nullptr);
        }
    }
    void release()
    {
        exec(m_db, "RELEASE search_index");
        m_done = true;
    }

private:
    sqlite3* m_db;
    bool m_done = false;
};

} // namespace SearchSql
