#pragma once

// The adapter's prepared statement (finalized with its owner), its result columns, and the pool of idle
// statements of one text.

#include "DbError.h"
#include "DbStatement.h"

#include "DbValue.h"
#include <QCoreApplication>

#include <QString>
#include <cctype>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace DbDetail {

// Result column names, looked up without building a string per call: each name is held once in lower
// case and compared in place. The first column that carries a name wins, as the engine of old answered.
class ColumnNames
{
public:
    void add(const QString& name, int index)
    {
        QString lower = name.toLower();
        if (find(lower) < 0)
            m_entries.push_back({std::move(lower), index});
    }
    int find(QStringView name) const
    {
        for (const Entry& e : m_entries)
            if (e.lower.size() == name.size() && matches(e.lower, name))
                return e.index;
        return -1;
    }

private:
    static bool matches(QStringView lower, QStringView name)
    {
        const char16_t* a = lower.utf16();
        const char16_t* b = name.utf16();
        for (qsizetype i = 0; i < name.size(); ++i) {
            const char16_t x = a[i];
            const char16_t y = b[i];
            if (x == y)
                continue;
            if (y >= 128 || x >= 128)
                return lower.compare(name, Qt::CaseInsensitive) == 0;
            if (y < 'A' || y > 'Z' || (y | 0x20) != x)
                return false;
        }
        return true;
    }
    struct Entry
    {
        QString lower;
        int index;
    };
    std::vector<Entry> m_entries;
};

struct ResultColumns
{
    ColumnNames names;
    std::vector<ColKind> kinds;
};

class Statement
{
public:
    Statement(sqlite3* db, const QString& sql) : m_sql(sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        const char* tail = nullptr;
        auto prepare = [&] {
            return sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                                      &m_stmt, &tail);
        };
        int rc = prepare();
        if (rc != SQLITE_OK && notesGaveWay(db)) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            rc = prepare();
        }
        if (rc != SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            failFromDb(db);
        }
        if (!m_stmt)
            fail(SQLITE_MISUSE, QCoreApplication::translate("Database", "Empty statement."));
        while (tail && *tail && std::isspace(static_cast<unsigned char>(*tail)))
            ++tail;
        if (tail && *tail) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            fail(ErrorNumber::InvalidKey,
                 QCoreApplication::translate("Database", "Characters found after end of SQL statement."));
        }
    }
    // On a connection of another part of the program, as it prepares: no guard, no check of the tail.
    Statement(sqlite3* db, QByteArrayView utf8, const DbFailureSource& failure)
    {
        const int rc = sqlite3_prepare_v2(db, utf8.data(), int(utf8.size()), &m_stmt, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            failure.raise(db, rc);
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return m_stmt; }
    const QString& sql() const { return m_sql; }

    // Column names and kinds of the result, worked out once per prepared statement.
    std::shared_ptr<const ResultColumns> columns()
    {
        if (!m_columns) {
            auto c = std::make_shared<ResultColumns>();
            const int n = sqlite3_column_count(m_stmt);
            c->kinds.resize(n);
            for (int i = 0; i < n; ++i) {
                const char* decl = sqlite3_column_decltype(m_stmt, i);
                c->kinds[i] = kindFromDecl(decl ? QString::fromUtf8(decl) : QString());
            }
            // Plain names first, so that a qualified name never hides a column's own name.
            for (int i = 0; i < n; ++i)
                c->names.add(QString::fromUtf8(sqlite3_column_name(m_stmt, i)), i);
            for (int i = 0; i < n; ++i) {
                const char* tab = sqlite3_column_table_name(m_stmt, i);
                if (!tab)
                    continue;
                const QString prefix = QString::fromUtf8(tab) + QLatin1Char('.');
                c->names.add(prefix + QString::fromUtf8(sqlite3_column_name(m_stmt, i)), i);
                if (const char* org = sqlite3_column_origin_name(m_stmt, i))
                    c->names.add(prefix + QString::fromUtf8(org), i);
            }
            m_columns = std::move(c);
        }
        return m_columns;
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    QString m_sql;
    std::shared_ptr<const ResultColumns> m_columns;
};

struct StatementPool
{
    QString sql;
    std::vector<std::unique_ptr<Statement>> idle;
};

using StatementPoolPtr = std::shared_ptr<StatementPool>;

} // namespace DbDetail

namespace DbDetail {

// Binds one value (see DbParams) or all of them from position 1; the engine's failure is thrown.
void bindValue(sqlite3_stmt* st, int position, const QVariant& value);
void bindParams(sqlite3_stmt* st, const QVariantList& params);

} // namespace DbDetail
