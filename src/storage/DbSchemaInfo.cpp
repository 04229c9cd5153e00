/*
 * Describes tables and turns a simple select text into the SQL statements a dynaset works with.
 * tableInfo asks the engine for a table's or view's columns; plan matches a text against one fixed
 * shape, resolves its names through tableInfo and builds the keyset, single-row and batch
 * statements. Both keep their results in maps of the connection's Impl, so a repeated name or text
 * is answered without asking the engine again. A null plan is a stored answer as well: it means
 * the text does not fit the shape.
 */
#include "DbConnectionImpl.h"

#include <QCoreApplication>

#include <QRegularExpression>
#include <QStringList>

using namespace DbDetail;

TableInfoPtr DbConnection::Impl::tableInfo(const QString& name)
{
    const QString lower = name.toLower();
    auto it = tables.constFind(lower);
    if (it != tables.constEnd())
        return *it;

    auto info = std::make_shared<TableInfo>();
    {
        Lease q(this, QStringLiteral("select name from sqlite_schema where type in ('table','view') and "
                                     "name = ? collate nocase"));
        const QByteArray n = name.toUtf8();
        checkBind(handle(), sqlite3_bind_text(q.get(), 1, n.constData(), int(n.size()), SQLITE_TRANSIENT));
        const int rc = sqlite3_step(q.get());
        // Thrown before anything is stored, so a failed lookup is not remembered and a table
        // created later is found.
        if (rc == SQLITE_DONE)
            fail(ErrorNumber::TableNotFound, tableNotFoundText(name));
        if (rc != SQLITE_ROW)
            failFromDb(handle());
        // The schema's spelling replaces the caller's, so asking for "ORDERS" still yields SQL and
        // qualified names with the table's own "Orders".
        info->name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0)));
    }
    {
        Lease q(this, QStringLiteral("select name, type, pk from pragma_table_info(?)"));
        const QByteArray n = info->name.toUtf8();
        checkBind(handle(), sqlite3_bind_text(q.get(), 1, n.constData(), int(n.size()), SQLITE_TRANSIENT));
        int pkCount = 0;
        int pkCol = -1;
        int rc;
        while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
            ColumnInfo c;
            c.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0)));
            const QString decl =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 1)));
            c.kind = kindFromDecl(decl);
            // pk is 0 for a column outside the primary key, otherwise its place in the key counted
            // from 1.
            if (sqlite3_column_int(q.get(), 2) > 0) {
                ++pkCount;
                // SQLite makes a sole key column an alias of the rowid only when its declared type
                // is exactly INTEGER; INT or BIGINT does not count.
                if (decl.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                    pkCol = int(info->columns.size());
            }
            info->columns.push_back(c);
        }
        // Any other end of the loop means the column list may be cut short, so it must not reach
        // the cache.
        if (rc != SQLITE_DONE)
            failFromDb(handle());
        // A key over two INTEGER columns leaves pkCol at the second one but pkCount at 2, so
        // rowidAlias stays -1.
        if (pkCount == 1)
            info->rowidAlias = pkCol;
    }
    info->keyColumn = info->find(QStringLiteral("ID"));
    tables.insert(lower, info);
    return info;
}

DynasetPlanPtr DbConnection::Impl::plan(const QString& text)
{
    auto it = plans.constFind(text);
    if (it != plans.constEnd())
        return *it;

    // Groups: 1 column list, 2 table, 3 and 4 the where column and its value, 5 the order list. A
    // join or a second condition does not match. Eighteen digits at most keep a literal key within
    // qint64.
    static const QRegularExpression shape(
        QStringLiteral("^\\s*select\\s+(.+?)\\s+from\\s+([A-Za-z_][A-Za-z0-9_]*)"
                       "(?:\\s+where\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*(\\?|[0-9]{1,18}))?"
                       "(?:\\s+order\\s+by\\s+([A-Za-z0-9_,\\s]+?))?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const auto m = shape.match(text);
    if (!m.hasMatch()) {
        plans.insert(text, nullptr);
        return nullptr;
    }
    auto p = std::make_shared<DynasetPlan>();
    p->table = tableInfo(m.captured(2));
    const TableInfo& t = *p->table;
    const QString cols = m.captured(1).trimmed();
    if (cols == QLatin1String("*")) {
        for (size_t i = 0; i < t.columns.size(); ++i)
            p->columns.push_back(int(i));
    } else {
        for (const QString& raw : cols.split(QLatin1Char(','))) {
            const QString c = raw.trimmed();
            // An expression, an alias or "distinct a" is no bare identifier and gives a null plan,
            // while a bare name the table lacks is an error.
            if (!ident.match(c).hasMatch()) {
                plans.insert(text, nullptr);
                return nullptr;
            }
            const int idx = t.find(c);
            if (idx < 0)
                fail(SQLITE_ERROR, QCoreApplication::translate("Database", "no such column: %1").arg(c));
            p->columns.push_back(idx);
        }
    }
    QStringList fetch;
    // Plain names go in before qualified ones because add keeps the first entry for a name. The
    // index is the position in the select list, not in the table.
    for (size_t pos = 0; pos < p->columns.size(); ++pos)
        p->names.add(t.columns[p->columns[pos]].name, int(pos));
    for (size_t pos = 0; pos < p->columns.size(); ++pos)
        p->names.add(t.name + QLatin1Char('.') + t.columns[p->columns[pos]].name, int(pos));
    // Result order matters to whoever reads the rows: rowid, then the non-blob columns, then two
    // values per blob. For a, b, c with b a blob, fetchSlots is {0, 2}, blobSlots is {1} and the
    // row reads rowid, a, c, length(b), typeof(b).
    for (size_t pos = 0; pos < p->columns.size(); ++pos) {
        const ColumnInfo& c = t.columns[p->columns[pos]];
        if (c.kind != ColKind::Blob) {
            p->fetchSlots.push_back(int(pos));
            fetch << quoted(c.name);
        }
    }
    // length() and typeof() of a blob read its record header only; the bytes stay on disk.
    for (size_t pos = 0; pos < p->columns.size(); ++pos) {
        const ColumnInfo& c = t.columns[p->columns[pos]];
        if (c.kind == ColKind::Blob) {
            p->blobSlots.push_back(int(pos));
            fetch << QStringLiteral("length(") + quoted(c.name) + QLatin1Char(')')
                  << QStringLiteral("typeof(") + quoted(c.name) + QLatin1Char(')');
        }
    }
    const QString table = quoted(t.name);
    const QString fetchList =
        fetch.isEmpty() ? QString() : QStringLiteral(", ") + fetch.join(QStringLiteral(", "));
    // Only the row ids: a set that is opened to edit or add reads no values at all.
    QString keyset = QStringLiteral("select rowid from ") + table;
    if (!m.captured(3).isEmpty()) {
        const int w = t.find(m.captured(3));
        if (w < 0)
            fail(SQLITE_ERROR,
                 QCoreApplication::translate("Database", "no such column: %1").arg(m.captured(3)));
        // Digits in the text become a parameter too: "where ID = 42" gives "= ?" with literalKey
        // 42, which has to be bound before stepping.
        keyset += QStringLiteral(" where ") + quoted(t.columns[w].name) + QStringLiteral(" = ?");
        p->hasKey = true;
        p->keyIsRowid = w == t.rowidAlias && m.captured(5).isEmpty();
        if (m.captured(4) != QLatin1String("?"))
            p->literalKey = m.captured(4).toLongLong();
    }
    if (!m.captured(5).isEmpty())
        keyset += QStringLiteral(" order by ") + m.captured(5).trimmed();
    p->keysetSql = keyset;
    p->rowSql = QStringLiteral("select rowid") + fetchList + QStringLiteral(" from ") + table +
                QStringLiteral(" where rowid = ?");
    QStringList marks;
    // The number of marks is fixed, so one statement text serves smaller batches as well: a mark
    // left unbound is NULL and matches no row. The engine promises no row order here; the leading
    // rowid tells which row was read.
    for (int i = 0; i < PrefetchRows; ++i)
        marks << QStringLiteral("?");
    p->batchSql = QStringLiteral("select rowid") + fetchList + QStringLiteral(" from ") + table +
                  QStringLiteral(" where rowid in (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    p->keysetPool = poolFor(p->keysetSql);
    p->rowPool = poolFor(p->rowSql);
    p->batchPool = poolFor(p->batchSql);
    plans.insert(text, p);
    return p;
}
