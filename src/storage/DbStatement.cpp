/*
 * Runs one prepared SQLite statement: values are bound from position 1, next or step moves to a
 * row, and the readers look at that row by column from 0. m_stepped tells whether a run has begun
 * since the last reset, m_row whether a row is current; next, atEnd and reset rest on these two. A
 * statement made on a DbConnection shares its ownership and checks before each step that it is
 * still open. One made on a bare sqlite3 handle has no owner, and its DbFailureSource shapes the
 * errors it throws.
 */
#include "DbStatement.h"

#include <QCoreApplication>

#include "Database.h"
#include "DbError.h"
#include "DbStatementImpl.h"
#include "DbValue.h"

#include <sqlite3.h>

using namespace DbDetail;

namespace DbDetail {

// The type held by the QVariant picks the engine's type, not the column it is meant for. An empty
// byte array is bound as a blob of no bytes, not as NULL, and types without a case of their own go
// in as their toString text.
void bindValue(sqlite3_stmt* st, int position, const QVariant& value)
{
    int rc;
    if (value.isNull()) {
        rc = sqlite3_bind_null(st, position);
    } else {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(st, position, value.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(st, position, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob64(st, position, bytes.constData(), sqlite3_uint64(bytes.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QString text = value.toString();
            // The length is in bytes, so "abc" passes 6. SQLITE_TRANSIENT makes the engine copy
            // the text, which is needed because the local string is gone before the statement is
            // stepped.
            rc = sqlite3_bind_text16(st, position, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        failFromDb(sqlite3_db_handle(st));
}

void bindParams(sqlite3_stmt* st, const DbParams& params)
{
    for (qsizetype i = 0; i < params.size(); ++i)
        bindValue(st, int(i + 1), params[i]);
}

} // namespace DbDetail

void DbFailureSource::raise(sqlite3* db, int rc) const
{
    if (source.isEmpty())
        failFromDb(db);
    // The low byte of an extended code is its primary code: 2067 (a unique constraint) becomes 19.
    // Otherwise the code of the failing call is kept whole.
    const int number = primaryCode ? sqlite3_extended_errcode(db) & 0xff : rc;
    throw TrovellaError(number, source, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

// shared_from_this needs a connection that is already held by a shared_ptr.
DbStatement::DbStatement(DbConnection& db, const QString& sql) : m_owner(db.shared_from_this())
{
    if (!db.isOpen())
        fail(ConnectionClosed, QCoreApplication::translate("Database", "The library is closed."));
    m_db = db.handle();
    m_statement = std::make_unique<Statement>(m_db, sql);
    m_stmt = m_statement->get();
}

// m_owner stays empty here, so step neither checks for a closed connection nor retries.
DbStatement::DbStatement(sqlite3* db, const char* sqlUtf8, const DbFailureSource& failure)
    : m_db(db), m_failure(failure)
{
    m_statement = std::make_unique<Statement>(db, QByteArrayView(sqlUtf8), failure);
    m_stmt = m_statement->get();
}

DbStatement::DbStatement(sqlite3* db, const QByteArray& sqlUtf8, const DbFailureSource& failure)
    : DbStatement(db, sqlUtf8.constData(), failure)
{}

DbStatement::DbStatement() = default;
// Defined here because Statement is incomplete in the header. Members go in reverse order, so the
// statement is finalized before the connection is let go.
DbStatement::~DbStatement() = default;
DbStatement::DbStatement(DbStatement&&) noexcept = default;
DbStatement& DbStatement::operator=(DbStatement&&) noexcept = default;

// The first row is already current on return: test atEnd, read, then call next at the end of the
// loop, or that row is skipped.
DbStatement DbStatement::query(DbConnection& db, const QString& sql, const DbParams& params)
{
    DbStatement q(db, sql);
    q.bindAll(params);
    q.step();
    return q;
}

[[noreturn]] void DbStatement::failed(int rc) const
{
    m_failure.raise(m_db, rc);
}

// The engine refuses a bind on a statement that has been stepped and not reset; this holds for the
// other binds too.
void DbStatement::bind(int position, qint64 value)
{
    if (const int rc = sqlite3_bind_int64(m_stmt, position, value); rc != SQLITE_OK)
        failed(rc);
}

void DbStatement::bind(int position, const QString& value)
{
    if (const int rc =
            sqlite3_bind_text16(m_stmt, position, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT);
        rc != SQLITE_OK)
        failed(rc);
}

void DbStatement::bindBytes(int position, const QByteArray& value)
{
    if (const int rc =
            sqlite3_bind_text(m_stmt, position, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        rc != SQLITE_OK)
        failed(rc);
}

void DbStatement::bind(int position, const QVariant& value)
{
    if (!m_failure.source.isEmpty()) {
        // Another part's failure is its own.
        try {
            // bindValue throws under the adapter's name, so its error is caught and raised again
            // under this statement's source, with the code read back from the handle.
            bindValue(m_stmt, position, value);
        } catch (const TrovellaError&) {
            failed(sqlite3_errcode(m_db));
        }
        return;
    }
    bindValue(m_stmt, position, value);
}

void DbStatement::bindAll(const DbParams& params)
{
    for (qsizetype i = 0; i < params.size(); ++i)
        bind(int(i + 1), params[i]);
}

bool DbStatement::next()
{
    // After the end m_stepped is true and m_row false, so no step is made; sqlite3_step would
    // start the statement over.
    if (!m_stepped || m_row)
        return step();
    return false;
}

// Rows that do come back are stepped over. A failure leaves by exception before the reset, so the
// bindings are then still in place.
void DbStatement::run()
{
    while (next()) {
    }
    reset();
}

void DbStatement::reset()
{
    // The result is ignored because sqlite3_reset only repeats the error of the last step, which
    // step has already thrown.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_row = false;
    m_stepped = false;
}

bool DbStatement::step()
{
    m_stepped = true;
    if (m_owner && !m_owner->isOpen()) {
        m_row = false;
        fail(ConnectionClosed, QCoreApplication::translate("Database", "The library is closed."));
    }
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ERROR && m_owner && DbDetail::notesGaveWay(m_owner->handle())) {
        // One second try only. The failed run must be reset before it can start again, and
        // sqlite3_reset keeps the bindings.
        sqlite3_reset(m_stmt);
        rc = sqlite3_step(m_stmt);
    }
    m_row = rc == SQLITE_ROW;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // Ends the failed run at once so that it holds nothing open in the engine. The error stays
        // on the handle, so failed can still read its message.
        if (m_owner)
            sqlite3_reset(m_stmt);
        failed(rc);
    }
    return m_row;
}

// Compares against the stored names on each call, so look the position up once before a loop over
// rows.
int DbStatement::column(QStringView name) const
{
    const int i = m_statement->columns()->names.find(name);
    if (i < 0)
        failItemNotFound(name);
    return i;
}

int DbStatement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

// One call into the connection per value: the value's own accessors take no lock, and the statement is
// used on one thread (its connection's), as every statement of this program is.
bool DbStatement::isNull(int column) const
{
    return sqlite3_value_type(sqlite3_column_value(m_stmt, column)) == SQLITE_NULL;
}

// Nothing is converted: a real 3.0 or a text "3" gives no value, where int64 gives 3.
std::optional<qint64> DbStatement::integer(int column) const
{
    sqlite3_value* v = sqlite3_column_value(m_stmt, column);
    if (sqlite3_value_type(v) != SQLITE_INTEGER)
        return std::nullopt;
    return sqlite3_value_int64(v);
}

std::optional<QByteArrayView> DbStatement::utf8(int column) const
{
    sqlite3_value* v = sqlite3_column_value(m_stmt, column);
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return std::nullopt;
    // The text is fetched before its size, so that the byte count belongs to the UTF-8 form. An
    // empty text gives an empty view, not a missing one.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return QByteArrayView(bytes, sqlite3_value_bytes(v));
}

qint64 DbStatement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

QByteArray DbStatement::bytes(int column) const
{
    const auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
    // The engine returns a null pointer for a value of no bytes as well as for NULL; the type
    // tells them apart, giving an empty array or a null one.
    if (!p)
        return sqlite3_column_type(m_stmt, column) == SQLITE_NULL ? QByteArray() : QByteArray("");
    return QByteArray(p, sqlite3_column_bytes(m_stmt, column));
}

QString DbStatement::text(int column) const
{
    // The type is asked first because reading as UTF-16 may convert the value, after which its
    // type is no longer defined.
    const int type = sqlite3_column_type(m_stmt, column);
    if (type == SQLITE_NULL || type == SQLITE_BLOB)
        return QString();
    const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(m_stmt, column));
    return p ? QString::fromUtf16(p, sqlite3_column_bytes16(m_stmt, column) / 2) : QString();
}

QVariant DbStatement::value(int column) const
{
    // The kind comes from the column's declared type. The index into kinds is not checked, so
    // column must lie below columnCount.
    return columnValue(m_stmt, column, m_statement->columns()->kinds[size_t(column)]);
}
