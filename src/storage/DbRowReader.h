#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class DbConnection;
struct sqlite3_stmt;
namespace DbDetail {
class Statement;
}

// One statement's rows read forward once, for loops over many rows that want plain values: an integer
// as the engine holds it, a text as the engine's own UTF-8 bytes, without a QVariant or a QString per
// value. The key rule of DbConnection::openRecordset holds for its text. The connection stays alive
// while the reader does; the views it gives are valid until the next step.
class DbRowReader
{
public:
    // Prepares the statement and steps to its first row. A failure of the engine throws (TrovellaError,
    // as openRecordset does).
    DbRowReader(DbConnection& db, const QString& sql);
    ~DbRowReader();
    DbRowReader(DbRowReader&&) noexcept;
    DbRowReader& operator=(DbRowReader&&) noexcept;
    DbRowReader(const DbRowReader&) = delete;
    DbRowReader& operator=(const DbRowReader&) = delete;

    bool atEnd() const { return !m_row; }
    // The next row; a failure of the engine throws.
    void next();

    // The position of a result column by name, without regard to case ("Table.Column" on joins); a name
    // the result lacks is refused as DbRecordset::value refuses it (3265).
    int column(QStringView name) const;
    int columnCount() const;

    // The current row's values by position; a position outside the result is the caller's mistake.
    bool isNull(int column) const;
    // When the engine holds an integer there; nothing for any other value.
    std::optional<qint64> integer(int column) const;
    // When the engine holds a text there: its bytes (UTF-8); nothing for any other value.
    std::optional<QByteArrayView> utf8(int column) const;
    // Any value as a record set reads it (null: a null QVariant), for the rare value that is neither.
    QVariant value(int column) const;

private:
    void step();

    std::shared_ptr<DbConnection> m_owner;
    std::unique_ptr<DbDetail::Statement> m_statement;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_row = false;
};
