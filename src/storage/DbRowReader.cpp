/*
 * Runs one statement and walks its rows forward once. The constructor prepares the text, binds a
 * key if the text carried one and takes the first step, so the first row is current, or the end
 * reached, before next() is ever called. The accessors read straight from the statement's current
 * row, so they need atEnd() to be false. Both stepping and the constructor refuse a closed
 * connection.
 */
#include "DbRowReader.h"

#include <QCoreApplication>

#include "Database.h"
#include "DbError.h"
#include "DbStatement.h"
#include "DbValue.h"
#include "StatementKey.h"

#include <sqlite3.h>

using namespace DbDetail;

DbRowReader::DbRowReader(DbConnection& db, const QString& sql) : m_owner(db.shared_from_this())
{
    if (!db.isOpen())
        fail(ConnectionClosed, QCoreApplication::translate("Database", "The library is closed."));
    const SplitStatement split = splitKey(sql);
    m_statement = std::make_unique<Statement>(db.handle(), split.text);
    m_stmt = m_statement->get();
    // The key becomes parameter 1, and before the first step, because SQLite refuses a bind on a
    // statement that is already running.
    if (split.key && sqlite3_bind_int64(m_stmt, 1, *split.key) != SQLITE_OK)
        failFromDb(db.handle());
    step();
}

DbRowReader::~DbRowReader() = default;
DbRowReader::DbRowReader(DbRowReader&&) noexcept = default;
DbRowReader& DbRowReader::operator=(DbRowReader&&) noexcept = default;

void DbRowReader::next()
{
    // Past the end nothing happens: SQLite would reset a finished statement and begin again at its
    // first row.
    if (m_row)
        step();
}

void DbRowReader::step()
{
    if (!m_owner->isOpen()) {
        m_row = false;
        fail(ConnectionClosed, QCoreApplication::translate("Database", "The library is closed."));
    }
    const int rc = sqlite3_step(m_stmt);
    // Set before the error check, so a failed step leaves the reader at its end.
    m_row = rc == SQLITE_ROW;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        failFromDb(m_owner->handle());
}

int DbRowReader::column(QStringView name) const
{
    const int i = m_statement->columns()->names.find(name);
    if (i < 0)
        fail(ItemNotFound,
             QCoreApplication::translate("Database", "Item not found in this collection: '%1'.").arg(name));
    return i;
}

int DbRowReader::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

// One call into the connection per value: the value's own accessors take no lock, and the reader is
// used on one thread (its connection's), as every statement of this program is.
bool DbRowReader::isNull(int column) const
{
    return sqlite3_value_type(sqlite3_column_value(m_stmt, column)) == SQLITE_NULL;
}

std::optional<qint64> DbRowReader::integer(int column) const
{
    sqlite3_value* v = sqlite3_column_value(m_stmt, column);
    // The stored type counts, not the declared one: a real 3.0 or a text '3' gives nothing.
    if (sqlite3_value_type(v) != SQLITE_INTEGER)
        return std::nullopt;
    return sqlite3_value_int64(v);
}

std::optional<QByteArrayView> DbRowReader::utf8(int column) const
{
    sqlite3_value* v = sqlite3_column_value(m_stmt, column);
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return std::nullopt;
    // The text is fetched before its size, since fetching may convert it to UTF-8 and change the
    // byte count.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return QByteArrayView(bytes, sqlite3_value_bytes(v));
}

QVariant DbRowReader::value(int column) const
{
    return columnValue(m_stmt, column, m_statement->columns()->kinds[size_t(column)]);
}
