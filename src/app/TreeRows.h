#pragma once

// The rows of the tree, ID, ParentID and Description, as the tree's model reads them: forward once,
// each value as the engine holds it. The model sees this type and not the adapter's statement, so it
// includes no storage header.

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <memory>
#include <optional>

class DbConnection;
class DbStatement;

class TreeRows
{
public:
    explicit TreeRows(DbStatement rows);
    // Any statement's rows, for a fill of hand-written SQL (tests: the rows a damaged library gives).
    static TreeRows query(DbConnection& db, const QString& sql);
    ~TreeRows();
    TreeRows(TreeRows&&) noexcept;
    TreeRows& operator=(TreeRows&&) noexcept;

    bool atEnd() const;
    void next();
    // As DbStatement reads them: a name the result lacks is refused (3265).
    int column(QStringView name) const;
    bool isNull(int column) const;
    std::optional<qint64> integer(int column) const;
    std::optional<QByteArrayView> utf8(int column) const;
    QVariant value(int column) const;

    // The statement itself, for the application layer's own walks.
    DbStatement& statement() { return *m_rows; }

private:
    std::unique_ptr<DbStatement> m_rows;
};
