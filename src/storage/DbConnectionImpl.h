#pragma once

// The connection's state, shared by the adapter's files, and the small guards that work on it: a
// statement lent from a pool.

#include "Database.h"

#include "DbFiles.h"
#include "DbSchemaInfo.h"
#include "DbStatementImpl.h"
#include <QCoreApplication>

#include <QHash>
#include <QString>
#include <sqlite3.h>
#include <unordered_map>

struct DbConnection::Impl
{
    DbDetail::DbHandle db;
    QString path;
    DbFileIdentity identity;
    // Prepared statements not in use, by text. A statement in use by an open set is taken out, so two
    // sets of the same text each get their own.
    std::unordered_map<QString, DbDetail::StatementPoolPtr> pools;
    QHash<QString, DbDetail::TableInfoPtr> tables;  // lower-case name
    QHash<QString, DbDetail::DynasetPlanPtr> plans; // prepared text
    int transDepth = 0;
    int savepointCounter = 0;

    // A connection that holds db, open on the file at absolute that identity names.
    static DbConnectionPtr adopt(DbDetail::DbHandle db, const QString& absolute,
                                 const DbFileIdentity& identity);

    sqlite3* handle() const
    {
        if (!db)
            DbDetail::fail(DbDetail::ConnectionClosed,
                           QCoreApplication::translate("Database", "The library is closed."));
        return db.get();
    }

    DbDetail::StatementPoolPtr poolFor(const QString& sql)
    {
        auto& p = pools[sql];
        if (!p) {
            p = std::make_shared<DbDetail::StatementPool>();
            p->sql = sql;
        }
        return p;
    }

    void exec(const char* sql)
    {
        if (sqlite3_exec(handle(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            DbDetail::failFromDb(db.get());
    }

    DbDetail::TableInfoPtr tableInfo(const QString& name);
    DbDetail::DynasetPlanPtr plan(const QString& preparedText);
};

namespace DbDetail {

// A prepared statement lent from a pool for one use; reset and returned on release.
class Lease
{
public:
    Lease(DbConnection::Impl* conn, StatementPoolPtr pool) : m_conn(conn), m_pool(std::move(pool))
    {
        if (!m_pool->idle.empty()) {
            m_st = std::move(m_pool->idle.back());
            m_pool->idle.pop_back();
        } else {
            m_st = std::make_unique<Statement>(conn->handle(), m_pool->sql);
        }
    }
    Lease(DbConnection::Impl* conn, const QString& sql) : Lease(conn, conn->poolFor(sql)) {}
    ~Lease() { release(); }
    Lease(Lease&& o) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;

    sqlite3_stmt* get() const { return m_st->get(); }
    Statement& statement() const { return *m_st; }
    void release()
    {
        if (!m_st)
            return;
        sqlite3_reset(m_st->get());
        sqlite3_clear_bindings(m_st->get());
        // After close the statement is finalized here; close_v2 then lets go of the file.
        if (m_conn->db && m_pool->idle.size() < 4)
            m_pool->idle.push_back(std::move(m_st));
        m_st.reset();
    }

private:
    DbConnection::Impl* m_conn;
    StatementPoolPtr m_pool;
    std::unique_ptr<Statement> m_st;
};

// Runs a statement that returns no rows; the engine's failure is thrown.
inline void stepDone(sqlite3* db, sqlite3_stmt* st)
{
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc == SQLITE_ERROR && notesGaveWay(db)) {
        sqlite3_reset(st);
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
    }
    if (rc != SQLITE_DONE) {
        sqlite3_reset(st);
        failFromDb(db);
    }
}

inline void checkBind(sqlite3* db, int rc)
{
    if (rc != SQLITE_OK)
        failFromDb(db);
}

} // namespace DbDetail
