/*
 * Passes the reading calls on to one statement behind a unique pointer; a moved-from object has
 * none left and must not be read.
 */
#include "TreeRows.h"

#include "DbStatement.h"

TreeRows::TreeRows(DbStatement rows) : m_rows(std::make_unique<DbStatement>(std::move(rows))) {}

TreeRows TreeRows::query(DbConnection& db, const QString& sql)
{
    return TreeRows(DbStatement::query(db, sql));
}

// Defaulted here because deleting the statement needs the complete DbStatement, which the header
// only declares.
TreeRows::~TreeRows() = default;
TreeRows::TreeRows(TreeRows&&) noexcept = default;
TreeRows& TreeRows::operator=(TreeRows&&) noexcept = default;

bool TreeRows::atEnd() const
{
    return m_rows->atEnd();
}

void TreeRows::next()
{
    m_rows->next();
}

int TreeRows::column(QStringView name) const
{
    return m_rows->column(name);
}

bool TreeRows::isNull(int column) const
{
    return m_rows->isNull(column);
}

std::optional<qint64> TreeRows::integer(int column) const
{
    return m_rows->integer(column);
}

std::optional<QByteArrayView> TreeRows::utf8(int column) const
{
    return m_rows->utf8(column);
}

QVariant TreeRows::value(int column) const
{
    return m_rows->value(column);
}
