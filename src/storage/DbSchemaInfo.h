#pragma once

// What the adapter knows of a table (its columns, kinds, rowid alias and key column) and how a dynaset
// reads and writes it, worked out once per statement text.

#include "DbStatementImpl.h"
#include "DbValue.h"

#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace DbDetail {

struct ColumnInfo
{
    QString name;
    ColKind kind = ColKind::Other;
};

struct TableInfo
{
    QString name; // as stored in the schema
    std::vector<ColumnInfo> columns;
    int rowidAlias = -1;
    // The "ID" column, whose decimal text is a row's key in the program. When it is not the rowid the
    // engine does not number new rows in it, and the adapter does.
    int keyColumn = -1;
    int find(const QString& column) const
    {
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].name.compare(column, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }
};
using TableInfoPtr = std::shared_ptr<const TableInfo>;

// Rows of a dynaset read in one statement when the first of them is visited.
constexpr int PrefetchRows = 32;

// How a dynaset reads and writes its table, worked out once per statement text.
struct DynasetPlan
{
    TableInfoPtr table;
    std::vector<int> columns;    // selected table columns, in order
    std::vector<int> fetchSlots; // positions (into columns) read with the row; blobs are not
    std::vector<int> blobSlots;  // positions whose size and type are read with the row, not their bytes
    QString keysetSql;
    QString rowSql;   // the fetched columns of one row, by rowid
    QString batchSql; // the same for up to PrefetchRows rows
    bool hasKey = false;
    bool keyIsRowid = false;          // "where <rowid alias> = ?": the key names at most one row
    std::optional<qint64> literalKey; // "where <column> = <digits>" written in the statement's text
    ColumnNames names;                // "col" and "table.col" -> position
    StatementPoolPtr keysetPool;
    StatementPoolPtr rowPool;
    StatementPoolPtr batchPool;
    // Insert and update statements by the set of columns written (bit = position), made on first use.
    mutable QHash<quint64, StatementPoolPtr> insertPools;
    mutable QHash<quint64, StatementPoolPtr> updatePools;
};
using DynasetPlanPtr = std::shared_ptr<const DynasetPlan>;

} // namespace DbDetail
