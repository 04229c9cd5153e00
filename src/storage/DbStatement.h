#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class DbConnection;
struct sqlite3;
struct sqlite3_stmt;
namespace DbDetail {
class Statement;
}

// Values bound to a statement's "?" in order: integers, texts, byte arrays (blobs), doubles; a null
// QVariant binds NULL. Keys go through dbKey first.
using DbParams = QVariantList;

// Whose name a failure of the engine carries. The adapter's own (no source given) reports it as the
// adapter reports every failure; a part of the program that works on a connection of its own names
// itself and keeps the engine's code, whole or its primary part only.
struct DbFailureSource
{
    QString source;
    bool primaryCode = false;

    // rc: the code the failing call returned.
    [[noreturn]] void raise(sqlite3* db, int rc) const;
};

// The one statement type of the adapter for SQL of the program's own: prepared once, its "?" bound,
// stepped row by row, reset and run again. Its rows read as plain values (an integer as the engine holds
// it, a text as the engine's own UTF-8 bytes, without a QVariant or a QString per value), for loops over
// many rows; record sets (DbRecordset) are for rows to edit. A failure of the engine is thrown
// (TrovellaError, source "Database"). The connection stays alive while the statement does; the views it
// gives are valid until the next step.
class DbStatement
{
public:
    // Prepared, not run: bind, then next() or run().
    DbStatement(DbConnection& db, const QString& sql);
    // On a connection the caller holds open while the statement lives, its failures named by failure.
    DbStatement(sqlite3* db, const char* sqlUtf8, const DbFailureSource& failure);
    DbStatement(sqlite3* db, const QByteArray& sqlUtf8, const DbFailureSource& failure);
    // Nothing prepared: only to be assigned.
    DbStatement();
    ~DbStatement();
    DbStatement(DbStatement&&) noexcept;
    DbStatement& operator=(DbStatement&&) noexcept;
    DbStatement(const DbStatement&) = delete;
    DbStatement& operator=(const DbStatement&) = delete;

    // Prepared, bound and stepped to its first row.
    static DbStatement query(DbConnection& db, const QString& sql, const DbParams& params = {});

    // Positions count from 1, as in the statement's text.
    void bind(int position, qint64 value);
    void bind(int position, const QString& value);
    void bind(int position, const QVariant& value);
    void bindAll(const DbParams& params);
    // Bytes as they are, as a text (a file name that is not valid UTF-8 would not come back from a QString).
    void bindBytes(int position, const QByteArray& value);

    // Steps to the next row (the first one after binding); false at the end.
    bool next();
    // Steps once more whatever came before: after the end, the engine runs the statement again.
    bool step();
    // Runs a statement that returns no rows and makes it ready to be bound and run again.
    void run();
    // Back to before the first row, bindings cleared.
    void reset();
    bool atEnd() const { return !m_row; }

    // The position of a result column by name, without regard to case ("Table.Column" on joins); a name
    // the result lacks is refused as DbRecordset::value refuses it (3265).
    int column(QStringView name) const;
    int columnCount() const;

    // The current row's values by position (from 0); a position outside the result is the caller's
    // mistake.
    bool isNull(int column) const;
    // When the engine holds an integer there; nothing for any other value.
    std::optional<qint64> integer(int column) const;
    // Any value as the engine converts it to an integer (null: 0).
    qint64 int64(int column) const;
    // The stored bytes (the engine's UTF-8 for a text) without a conversion; null for NULL.
    QByteArray bytes(int column) const;
    // When the engine holds a text there: its bytes (UTF-8); nothing for any other value.
    std::optional<QByteArrayView> utf8(int column) const;
    // Any text or number as text; a null or a blob reads as a null QString.
    QString text(int column) const;
    // Any value as a record set reads it (null: a null QVariant), for the rare value that is neither.
    QVariant value(int column) const;

private:
    [[noreturn]] void failed(int rc) const;

    std::shared_ptr<DbConnection> m_owner;
    sqlite3* m_db = nullptr;
    DbFailureSource m_failure;
    std::unique_ptr<DbDetail::Statement> m_statement;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_row = false;
    bool m_stepped = false;
};
