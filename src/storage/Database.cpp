#include "Database.h"

#include "DbDate.h"
#include "DbError.h"
#include "DbFiles.h"
#include "DbValue.h"
#include "DecimalText.h"
#include "StatementKey.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

using namespace DbDetail;

namespace {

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

struct StatementPool;
using StatementPoolPtr = std::shared_ptr<StatementPool>;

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
    bool keyIsRowid = false; // "where <rowid alias> = ?": the key names at most one row
    ColumnNames names;       // "col" and "table.col" -> position
    StatementPoolPtr keysetPool;
    StatementPoolPtr rowPool;
    StatementPoolPtr batchPool;
    // Insert and update statements by the set of columns written (bit = position), made on first use.
    mutable QHash<quint64, StatementPoolPtr> insertPools;
    mutable QHash<quint64, StatementPoolPtr> updatePools;
};
using DynasetPlanPtr = std::shared_ptr<const DynasetPlan>;

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Handles

namespace {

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
        if (sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt,
                               &tail) != SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            failFromDb(db);
        }
        if (!m_stmt)
            fail(SQLITE_MISUSE, QStringLiteral("Empty statement."));
        while (tail && *tail && std::isspace(static_cast<unsigned char>(*tail)))
            ++tail;
        if (tail && *tail) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            fail(ErrorNumber::InvalidKey, QStringLiteral("Characters found after end of SQL statement."));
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

class BlobHandle
{
public:
    BlobHandle() = default;
    ~BlobHandle() { close(); }
    BlobHandle(const BlobHandle&) = delete;
    BlobHandle& operator=(const BlobHandle&) = delete;

    void open(sqlite3* db, const QString& table, const QString& column, qint64 rowid, bool write)
    {
        if (m_blob && m_write == write && m_table == table && m_column == column) {
            if (m_rowid == rowid)
                return;
            if (sqlite3_blob_reopen(m_blob, rowid) == SQLITE_OK) {
                m_rowid = rowid;
                return;
            }
            // reopen leaves the handle aborted; start over.
        }
        close();
        if (sqlite3_blob_open(db, "main", table.toUtf8().constData(), column.toUtf8().constData(), rowid,
                              write ? 1 : 0, &m_blob) != SQLITE_OK) {
            sqlite3_blob_close(m_blob);
            m_blob = nullptr;
            failFromDb(db);
        }
        m_table = table;
        m_column = column;
        m_rowid = rowid;
        m_write = write;
    }
    void close()
    {
        if (m_blob)
            sqlite3_blob_close(m_blob);
        m_blob = nullptr;
    }
    sqlite3_blob* get() const { return m_blob; }
    bool isOpen() const { return m_blob != nullptr; }

private:
    sqlite3_blob* m_blob = nullptr;
    QString m_table;
    QString m_column;
    qint64 m_rowid = 0;
    bool m_write = false;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Connection

struct DbConnection::Impl
{
    DbDetail::DbHandle db;
    QString path;
    DbFileIdentity identity;
    // Prepared statements not in use, by text. A statement in use by an open set is taken out, so two
    // sets of the same text each get their own.
    std::unordered_map<QString, StatementPoolPtr> pools;
    QHash<QString, TableInfoPtr> tables;  // lower-case name
    QHash<QString, DynasetPlanPtr> plans; // prepared text
    int transDepth = 0;
    int savepointCounter = 0;

    sqlite3* handle() const
    {
        if (!db)
            fail(ConnectionClosed, QStringLiteral("The library is closed."));
        return db.get();
    }

    StatementPoolPtr poolFor(const QString& sql)
    {
        auto& p = pools[sql];
        if (!p) {
            p = std::make_shared<StatementPool>();
            p->sql = sql;
        }
        return p;
    }

    void exec(const char* sql)
    {
        if (sqlite3_exec(handle(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            failFromDb(db.get());
    }

    TableInfoPtr tableInfo(const QString& name);
    DynasetPlanPtr plan(const QString& preparedText);
};

namespace {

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
void stepDone(sqlite3* db, sqlite3_stmt* st)
{
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        sqlite3_reset(st);
        failFromDb(db);
    }
}

void checkBind(sqlite3* db, int rc)
{
    if (rc != SQLITE_OK)
        failFromDb(db);
}

// A savepoint that rolls back its changes unless released.
class Savepoint
{
public:
    explicit Savepoint(DbConnection::Impl* conn) : m_conn(conn)
    {
        m_name = "trovella_sp_" + QByteArray::number(++conn->savepointCounter);
        m_conn->exec(QByteArray("SAVEPOINT " + m_name).constData());
        m_active = true;
    }
    ~Savepoint() { rollback(); }
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    void release()
    {
        if (!m_active)
            return;
        m_conn->exec(QByteArray("RELEASE " + m_name).constData());
        m_active = false;
    }
    void rollback() noexcept
    {
        if (!m_active || !m_conn->db)
            return;
        m_active = false;
        sqlite3* db = m_conn->db.get();
        // When the engine has already rolled the whole transaction back the savepoint is gone.
        sqlite3_exec(db, QByteArray("ROLLBACK TO " + m_name).constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, QByteArray("RELEASE " + m_name).constData(), nullptr, nullptr, nullptr);
    }

private:
    DbConnection::Impl* m_conn;
    QByteArray m_name;
    bool m_active = false;
};

} // namespace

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
        if (rc == SQLITE_DONE)
            fail(ErrorNumber::TableNotFound, tableNotFoundText(name));
        if (rc != SQLITE_ROW)
            failFromDb(handle());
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
            if (sqlite3_column_int(q.get(), 2) > 0) {
                ++pkCount;
                if (decl.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                    pkCol = int(info->columns.size());
            }
            info->columns.push_back(c);
        }
        if (rc != SQLITE_DONE)
            failFromDb(handle());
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

    static const QRegularExpression shape(
        QStringLiteral("^\\s*select\\s+(.+?)\\s+from\\s+([A-Za-z_][A-Za-z0-9_]*)"
                       "(?:\\s+where\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*\\?)?"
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
            if (!ident.match(c).hasMatch()) {
                plans.insert(text, nullptr);
                return nullptr;
            }
            const int idx = t.find(c);
            if (idx < 0)
                fail(SQLITE_ERROR, QStringLiteral("no such column: %1").arg(c));
            p->columns.push_back(idx);
        }
    }
    QStringList fetch;
    for (size_t pos = 0; pos < p->columns.size(); ++pos)
        p->names.add(t.columns[p->columns[pos]].name, int(pos));
    for (size_t pos = 0; pos < p->columns.size(); ++pos)
        p->names.add(t.name + QLatin1Char('.') + t.columns[p->columns[pos]].name, int(pos));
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
            fail(SQLITE_ERROR, QStringLiteral("no such column: %1").arg(m.captured(3)));
        keyset += QStringLiteral(" where ") + quoted(t.columns[w].name) + QStringLiteral(" = ?");
        p->hasKey = true;
        p->keyIsRowid = w == t.rowidAlias && m.captured(4).isEmpty();
    }
    if (!m.captured(4).isEmpty())
        keyset += QStringLiteral(" order by ") + m.captured(4).trimmed();
    p->keysetSql = keyset;
    p->rowSql = QStringLiteral("select rowid") + fetchList + QStringLiteral(" from ") + table +
                QStringLiteral(" where rowid = ?");
    QStringList marks;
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

// ---------------------------------------------------------------------------------------------------------
// Recordset

struct DbRecordset::Impl
{
    DbConnectionPtr owner;
    DbConnection::Impl* conn = nullptr;
    bool closed = false;

    // --- snapshot (and any statement that is not a plain one-table select) ---
    bool dynaset = false;
    std::optional<Lease> live; // stepping forward over the live statement
    bool liveRow = false;      // the live statement is on a row
    qint64 livePos = 0;        // index of that row
    bool materialised = false;
    std::vector<std::vector<QVariant>> rows;
    std::shared_ptr<const ResultColumns> result;
    qint64 pos = 0;                      // materialised index; == rows.size() at the end
    mutable std::vector<DateMemo> dates; // by result column (snapshot) or plan position (dynaset)

    // --- dynaset ---
    DynasetPlanPtr plan;
    struct Row
    {
        qint64 rowid = 0;
        bool loaded = false;
        sqlite3_int64 generation = 0;  // the connection's change count when the values were read
        std::vector<QVariant> values;  // by plan position; blobs stay invalid
        std::vector<qint64> blobBytes; // by blobSlots; -1: the value is text (its size needs the text)
        // Date columns whose text is held as read, made a date-time when first asked for: a local
        // date-time costs microseconds to make, and most reads of a row do not ask for every date.
        std::vector<bool> dateText;
    };
    std::vector<Row> keyset;
    qint64 cur = 0; // index into keyset; == size() at the end
    // A set keyed by its rowid alias looks its one row up when first asked about it, not at open: a
    // record object that only adds a row needs no look-up, and one that reads its row gets the values
    // with it. Until then `keyset` holds only rows added through this set.
    std::optional<qint64> unresolvedKey;
    bool cursorAtOpen = true; // not moved since open: on the key's row, when it exists
    enum class Mode
    {
        None,
        Add,
        Edit
    } mode = Mode::None;
    std::vector<std::optional<BindValue>> pending; // by plan position
    std::optional<qint64> writtenRowid;            // a row already written by reserveLongBinary
    std::unique_ptr<Savepoint> savepoint;
    BlobHandle writeBlob;
    int writeSlot = -1;
    qint64 writeOffset = 0;
    qint64 writeLength = 0;
    mutable BlobHandle readBlob;
    std::optional<qint64> lastModified;

    sqlite3* db() const
    {
        if (closed)
            fail(ConnectionClosed, QStringLiteral("The record set is closed."));
        return conn->handle();
    }

    // ---- snapshot helpers
    void liveStep()
    {
        const int rc = sqlite3_step(live->get());
        if (rc == SQLITE_ROW) {
            liveRow = true;
            return;
        }
        liveRow = false;
        if (rc != SQLITE_DONE)
            failFromDb(conn->handle());
    }
    void materialise()
    {
        if (materialised || dynaset)
            return;
        sqlite3_stmt* st = live->get();
        sqlite3_reset(st);
        rows.clear();
        int rc;
        const int n = sqlite3_column_count(st);
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::vector<QVariant> r(n);
            for (int i = 0; i < n; ++i)
                r[i] = columnValue(st, i, result->kinds[i], &dates[i]);
            rows.push_back(std::move(r));
        }
        if (rc != SQLITE_DONE)
            failFromDb(conn->handle());
        pos = liveRow ? livePos : qint64(rows.size());
        materialised = true;
        liveRow = false;
        live.reset();
    }
    bool snapshotEof() const { return materialised ? pos >= qint64(rows.size()) : !liveRow; }
    int snapshotColumn(const QString& field) const
    {
        const int i = result->names.find(field);
        if (i < 0)
            fail(ItemNotFound, QStringLiteral("Item not found in this collection: '%1'.").arg(field));
        return i;
    }

    // ---- dynaset helpers
    void resolveKey(bool withValues)
    {
        if (!unresolvedKey)
            return;
        const qint64 key = *unresolvedKey;
        Lease q(conn, withValues ? plan->rowPool : plan->keysetPool);
        checkBind(db(), sqlite3_bind_int64(q.get(), 1, key));
        const int rc = sqlite3_step(q.get());
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            failFromDb(db());
        unresolvedKey.reset();
        if (rc != SQLITE_ROW)
            return;
        Row r;
        r.rowid = key;
        if (withValues)
            readRow(q.get(), 1, r, sqlite3_total_changes64(db()));
        adoptKeyRow(std::move(r));
    }
    // The key's row, found to exist, goes first, where the open would have put it.
    void adoptKeyRow(Row r)
    {
        unresolvedKey.reset();
        // A row added here with that very id is the key's row already.
        if (std::any_of(keyset.begin(), keyset.end(), [&r](const Row& k) { return k.rowid == r.rowid; }))
            return;
        keyset.insert(keyset.begin(), std::move(r));
        cur = cursorAtOpen ? 0 : cur + 1;
    }
    // An edit of the key's row before anyone asked whether it exists: the update itself finds out.
    bool editUnresolved() const { return mode == Mode::Edit && unresolvedKey && cursorAtOpen; }
    // A step of such an edit failed: had the row been looked up at edit(), a missing row would have
    // failed first, so that is the failure to report.
    void confirmEditedRow()
    {
        if (!editUnresolved())
            return;
        resolveKey(false);
        if (keyset.empty() || dynEof()) {
            dropEdit();
            fail(ErrorNumber::NoCurrentRecord, QStringLiteral("No current record."));
        }
    }
    void moved() { cursorAtOpen = false; }
    bool dynEof() const { return cur >= qint64(keyset.size()); }
    int slot(const QString& field) const
    {
        const int s = plan->names.find(field);
        if (s < 0)
            fail(ItemNotFound, QStringLiteral("Item not found in this collection: '%1'.").arg(field));
        return s;
    }
    const ColumnInfo& column(int s) const { return plan->table->columns[plan->columns[s]]; }
    // The current row's id, without reading its values.
    qint64 currentRowid()
    {
        resolveKey(false);
        if (keyset.empty() || dynEof() || cur < 0)
            fail(ErrorNumber::NoCurrentRecord, QStringLiteral("No current record."));
        return keyset[cur].rowid;
    }
    bool anyPending() const
    {
        return std::any_of(pending.begin(), pending.end(), [](const auto& p) { return p.has_value(); });
    }
    Row& currentRow()
    {
        resolveKey(true);
        if (keyset.empty() || dynEof() || cur < 0)
            fail(ErrorNumber::NoCurrentRecord, QStringLiteral("No current record."));
        Row& r = keyset[cur];
        // Values are as fresh as the row's visit: read again after any write through this connection.
        const sqlite3_int64 generation = sqlite3_total_changes64(db());
        if (!r.loaded || r.generation != generation) {
            fetchFrom(cur, generation);
            if (!r.loaded)
                fail(RecordIsDeleted, QStringLiteral("Record is deleted."));
        }
        return r;
    }
    // Reads row `first` and the rows after it that are not read yet, up to PrefetchRows, in one
    // statement; a list of many rows costs one engine round per batch instead of one per row.
    void fetchFrom(qint64 first, sqlite3_int64 generation)
    {
        // Only rows never read come along: after a write every row read so far is stale, and a loop
        // that writes as it goes must not read 32 rows for every one it visits.
        std::vector<qint64> batch{first};
        for (qint64 i = first + 1; i < qint64(keyset.size()) && batch.size() < size_t(PrefetchRows); ++i)
            if (!keyset[i].loaded)
                batch.push_back(i);
        keyset[first].loaded = false;
        const bool one = batch.size() == 1;
        Lease q(conn, one ? plan->rowPool : plan->batchPool);
        for (int k = 0; k < (one ? 1 : PrefetchRows); ++k) {
            const int rc = k < int(batch.size()) ? sqlite3_bind_int64(q.get(), k + 1, keyset[batch[k]].rowid)
                                                 : sqlite3_bind_null(q.get(), k + 1);
            checkBind(db(), rc);
        }
        int rc;
        while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
            const qint64 rowid = sqlite3_column_int64(q.get(), 0);
            for (qint64 i : batch)
                if (keyset[i].rowid == rowid) {
                    readRow(q.get(), 1, keyset[i], generation);
                    break;
                }
        }
        if (rc != SQLITE_DONE)
            failFromDb(db());
    }
    void readRow(sqlite3_stmt* st, int first, Row& r, sqlite3_int64 generation)
    {
        r.values.assign(plan->columns.size(), QVariant());
        r.dateText.clear();
        const int n = int(plan->fetchSlots.size());
        if (dates.size() < plan->columns.size())
            dates.resize(plan->columns.size());
        for (int k = 0; k < n; ++k) {
            const int s = plan->fetchSlots[k];
            if (column(s).kind == ColKind::DateTime && sqlite3_column_type(st, first + k) == SQLITE_TEXT) {
                if (r.dateText.empty())
                    r.dateText.assign(plan->columns.size(), false);
                r.values[s] = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, first + k)),
                                         sqlite3_column_bytes(st, first + k));
                r.dateText[s] = true;
                continue;
            }
            r.values[s] = columnValue(st, first + k, column(s).kind, &dates[s]);
        }
        r.blobBytes.resize(plan->blobSlots.size());
        for (size_t k = 0; k < plan->blobSlots.size(); ++k) {
            const int at = first + n + 2 * int(k);
            const bool text = sqlite3_column_type(st, at + 1) == SQLITE_TEXT &&
                              sqlite3_column_bytes(st, at + 1) == 4 &&
                              std::memcmp(sqlite3_column_text(st, at + 1), "text", 4) == 0;
            r.blobBytes[k] = text ? -1 : sqlite3_column_int64(st, at);
        }
        r.generation = generation;
        r.loaded = true;
    }
    void requireUpdatable() const
    {
        if (!dynaset)
            fail(NotUpdatable, QStringLiteral("Cannot update. Database or object is read-only."));
    }
    void requireEditing() const
    {
        if (mode == Mode::None)
            fail(UpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    }
    void dropEdit() noexcept
    {
        writeBlob.close();
        if (savepoint)
            savepoint->rollback();
        savepoint.reset();
        writtenRowid.reset();
        pending.clear();
        writeSlot = -1;
        writeOffset = writeLength = 0;
        mode = Mode::None;
    }
    // Writes the pending columns: a new row, or the row `rowid`. Answers the rowid written.
    qint64 writePending(std::optional<qint64> rowid, int missingError = RecordIsDeleted)
    {
        const TableInfo& t = *plan->table;
        // A new row of a table whose key the engine does not number gets the next free key here, and
        // is taken back unless the key read from the written row is one the program can use.
        std::optional<Savepoint> keyCheck;
        if (!rowid && t.keyColumn >= 0 && t.keyColumn != t.rowidAlias) {
            keyCheck.emplace(conn);
            assignKey();
        }
        // Statements are kept by the set of columns written, one bit a column; a set of a wider table
        // that writes a column past the 64th makes its statement each time.
        quint64 mask = 0;
        bool maskable = true;
        std::vector<const BindValue*> binds;
        binds.reserve(pending.size());
        for (size_t s = 0; s < pending.size(); ++s) {
            if (!pending[s])
                continue;
            if (s < 64)
                mask |= quint64(1) << s;
            else
                maskable = false;
            binds.push_back(&*pending[s]);
        }
        if (rowid && binds.empty())
            return *rowid;
        auto& cache = rowid ? plan->updatePools : plan->insertPools;
        auto cached = maskable ? cache.constFind(mask) : cache.constEnd();
        StatementPoolPtr pool;
        if (cached != cache.constEnd()) {
            pool = *cached;
        } else {
            QString sql;
            QStringList cols;
            for (size_t s = 0; s < pending.size(); ++s)
                if (pending[s])
                    cols << quoted(column(int(s)).name);
            if (!rowid) {
                if (cols.isEmpty())
                    sql = QStringLiteral("insert into ") + quoted(t.name) + QStringLiteral(" default values");
                else {
                    QStringList marks;
                    for (int i = 0; i < cols.size(); ++i)
                        marks << QStringLiteral("?");
                    sql = QStringLiteral("insert into ") + quoted(t.name) + QStringLiteral(" (") +
                          cols.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
                          marks.join(QStringLiteral(", ")) + QLatin1Char(')');
                }
            } else {
                sql = QStringLiteral("update ") + quoted(t.name) + QStringLiteral(" set ") +
                      cols.join(QStringLiteral(" = ?, ")) + QStringLiteral(" = ? where rowid = ?");
            }
            pool = conn->poolFor(sql);
            if (maskable)
                cache.insert(mask, pool);
        }
        Lease q(conn, pool);
        int idx = 1;
        for (const BindValue* b : binds)
            checkBind(db(), bindOne(q.get(), idx++, *b));
        if (rowid)
            checkBind(db(), sqlite3_bind_int64(q.get(), idx, *rowid));
        stepDone(db(), q.get());
        if (rowid && sqlite3_changes(db()) == 0)
            fail(missingError, missingError == RecordIsDeleted ? QStringLiteral("Record is deleted.")
                                                               : QStringLiteral("No current record."));
        pending.assign(pending.size(), std::nullopt);
        if (rowid)
            return *rowid;
        const qint64 added = sqlite3_last_insert_rowid(db());
        if (keyCheck) {
            checkKeyOf(added);
            keyCheck->release();
        }
        return added;
    }
    // The key column's next free key, one above the largest key held, set on the row being added
    // unless the caller set the column itself.
    void assignKey()
    {
        const TableInfo& t = *plan->table;
        const auto at = std::find(plan->columns.begin(), plan->columns.end(), t.keyColumn);
        if (at == plan->columns.end())
            return; // not in the set's columns: the check after the insert refuses the row
        auto& slot = pending[size_t(at - plan->columns.begin())];
        if (slot)
            return;
        const QString key = quoted(t.columns[t.keyColumn].name);
        // Numbers sort before texts, so for a column that holds numbers the range finds the largest
        // one, by its index where it has one; texts of digits are compared as numbers.
        const QString largest =
            t.columns[t.keyColumn].kind == ColKind::Text || t.columns[t.keyColumn].kind == ColKind::Blob
                ? QStringLiteral("select max(cast(%1 as integer)) from %2 where %1 glob '[0-9]*'")
                : QStringLiteral("select cast(max(%1) as integer) from %2 where %1 <= 9223372036854775807");
        Lease q(conn, largest.arg(key, quoted(t.name)));
        const int rc = sqlite3_step(q.get());
        if (rc != SQLITE_ROW)
            failFromDb(db());
        const qint64 top =
            sqlite3_column_type(q.get(), 0) == SQLITE_NULL ? 0 : sqlite3_column_int64(q.get(), 0);
        if (top >= std::numeric_limits<qint64>::max())
            fail(NotUpdatable,
                 QStringLiteral("No row can be added to '%1': its column '%2' already holds the "
                                "largest key there is.")
                     .arg(t.name, t.columns[t.keyColumn].name));
        BindValue b;
        b.type = BindValue::Int;
        b.i = std::max<qint64>(top, 0) + 1;
        slot = b;
    }
    // The key of the row just added, as the program will read it, must be a decimal number.
    void checkKeyOf(qint64 added)
    {
        const TableInfo& t = *plan->table;
        Lease q(conn, QStringLiteral("select %1 from %2 where rowid = ?")
                          .arg(quoted(t.columns[t.keyColumn].name), quoted(t.name)));
        checkBind(db(), sqlite3_bind_int64(q.get(), 1, added));
        const int rc = sqlite3_step(q.get());
        if (rc != SQLITE_ROW)
            failFromDb(db());
        const QVariant key = columnValue(q.get(), 0, ColKind::Other);
        if (key.isNull() || !decimalValue(key.toString()))
            fail(NotUpdatable,
                 QStringLiteral("No row can be added to '%1': its column '%2' gives the new row "
                                "no key that is a decimal number; nothing was added.")
                     .arg(t.name, t.columns[t.keyColumn].name));
    }
};

DbRecordset::DbRecordset() : d(std::make_unique<Impl>()) {}

DbRecordset::~DbRecordset()
{
    close();
}

void DbRecordset::close()
{
    if (d->closed)
        return;
    d->dropEdit();
    d->readBlob.close();
    d->live.reset();
    d->rows.clear();
    d->keyset.clear();
    d->unresolvedKey.reset();
    d->closed = true;
    d->owner.reset();
}

bool DbRecordset::isBof() const
{
    if (d->dynaset) {
        d->resolveKey(true);
        return d->keyset.empty() || d->cur < 0;
    }
    return d->materialised ? d->rows.empty() : (!d->liveRow && d->livePos == 0);
}

bool DbRecordset::isEof() const
{
    if (d->dynaset)
        d->resolveKey(true);
    return d->dynaset ? d->dynEof() : d->snapshotEof();
}

void DbRecordset::moveFirst()
{
    d->db();
    if (d->dynaset) {
        d->resolveKey(true);
        d->moved();
        if (d->keyset.empty())
            fail(ErrorNumber::NoCurrentRecord, QStringLiteral("No current record."));
        d->cur = 0;
        return;
    }
    if (!d->materialised) {
        if (!d->liveRow && d->livePos == 0)
            fail(ErrorNumber::NoCurrentRecord, QStringLiteral("No current record."));
        if (d->livePos == 0 && d->liveRow)
            return;
        d->materialise();
    }
    if (d->rows.empty())
        fail(ErrorNumber::NoCurrentRecord, QStringLiteral("No current record."));
    d->pos = 0;
}

void DbRecordset::moveNext()
{
    d->db();
    if (d->dynaset) {
        d->resolveKey(true);
        d->moved();
        if (d->dynEof())
            fail(ErrorNumber::NoCurrentRecord, QStringLiteral("No current record."));
        ++d->cur;
        return;
    }
    if (d->materialised) {
        if (d->pos >= qint64(d->rows.size()))
            fail(ErrorNumber::NoCurrentRecord, QStringLiteral("No current record."));
        ++d->pos;
        return;
    }
    if (!d->liveRow)
        fail(ErrorNumber::NoCurrentRecord, QStringLiteral("No current record."));
    ++d->livePos;
    d->liveStep();
}

void DbRecordset::moveLast()
{
    d->db();
    if (d->dynaset) {
        d->resolveKey(true);
        d->moved();
        if (d->keyset.empty())
            fail(ErrorNumber::NoCurrentRecord, QStringLiteral("No current record."));
        d->cur = qint64(d->keyset.size()) - 1;
        return;
    }
    d->materialise();
    if (d->rows.empty())
        fail(ErrorNumber::NoCurrentRecord, QStringLiteral("No current record."));
    d->pos = qint64(d->rows.size()) - 1;
}

int DbRecordset::recordCount() const
{
    if (d->dynaset) {
        d->resolveKey(false);
        return int(d->keyset.size());
    }
    d->materialise();
    return int(d->rows.size());
}

int DbRecordset::fieldIndex(const QString& field) const
{
    d->db();
    return d->dynaset ? d->plan->names.find(field) : d->result->names.find(field);
}

int DbRecordset::fieldCount() const
{
    d->db();
    return d->dynaset ? int(d->plan->columns.size()) : int(d->result->kinds.size());
}

QVariant DbRecordset::value(const QString& field) const
{
    d->db();
    return value(d->dynaset ? d->slot(field) : d->snapshotColumn(field));
}

std::optional<qint64> DbRecordset::integerValue(int index) const
{
    if (!d->dynaset && d->liveRow && !d->closed && index >= 0 && index < int(d->result->kinds.size())) {
        sqlite3_stmt* st = d->live->get();
        if (sqlite3_column_type(st, index) == SQLITE_INTEGER)
            return sqlite3_column_int64(st, index);
        return std::nullopt;
    }
    const QVariant v = value(index);
    if (v.typeId() == QMetaType::LongLong)
        return v.toLongLong();
    return std::nullopt;
}

QVariant DbRecordset::value(int index) const
{
    d->db();
    if (index < 0 || index >= (d->dynaset ? int(d->plan->columns.size()) : int(d->result->kinds.size())))
        fail(ItemNotFound, QStringLiteral("Item not found in this collection: %1.").arg(index));
    if (!d->dynaset) {
        const int i = index;
        if (d->liveRow) // the common case: reading forward over the live statement
            return columnValue(d->live->get(), i, d->result->kinds[i], &d->dates[i]);
        if (d->materialised) {
            if (d->snapshotEof())
                fail(ErrorNumber::NoCurrentRecord, QStringLiteral("No current record."));
            return d->rows[d->pos][i];
        }
        if (!d->liveRow)
            fail(ErrorNumber::NoCurrentRecord, QStringLiteral("No current record."));
        return columnValue(d->live->get(), i, d->result->kinds[i], &d->dates[i]);
    }
    const int s = index;
    const ColumnInfo& c = d->column(s);
    if (d->mode != Impl::Mode::None && s < int(d->pending.size()) && d->pending[s]) {
        const BindValue& b = *d->pending[s];
        switch (b.type) {
        case BindValue::Null:
            return {};
        case BindValue::Int:
            return QVariant::fromValue<qlonglong>(b.i);
        case BindValue::Real:
            return b.r;
        case BindValue::Text:
            return c.kind == ColKind::DateTime ? dateFromText(QString::fromUtf8(b.bytes))
                                               : QVariant(QString::fromUtf8(b.bytes));
        case BindValue::Blob:
            return b.bytes;
        case BindValue::ZeroBlob:
            return QByteArray(b.i, '\0');
        }
    }
    if (d->mode == Impl::Mode::Add)
        return {};
    if (d->cursorAtOpen)
        d->resolveKey(true);
    if (d->plan->columns[s] == d->plan->table->rowidAlias && !d->keyset.empty() && !d->dynEof() &&
        d->cur >= 0)
        return QVariant::fromValue<qlonglong>(d->keyset[d->cur].rowid); // no need to read the row
    Impl::Row& r = d->currentRow();
    if (d->plan->columns[s] == d->plan->table->rowidAlias)
        return QVariant::fromValue<qlonglong>(r.rowid);
    if (c.kind != ColKind::Blob) {
        if (!r.dateText.empty() && r.dateText[s]) {
            const QByteArray text = r.values[s].toByteArray();
            r.values[s] = dateFromUtf8(text.constData(), int(text.size()), &d->dates[s]);
            r.dateText[s] = false;
        }
        return r.values[s];
    }
    Lease q(d->conn, QStringLiteral("select ") + quoted(c.name) + QStringLiteral(" from ") +
                         quoted(d->plan->table->name) + QStringLiteral(" where rowid = ?"));
    checkBind(d->db(), sqlite3_bind_int64(q.get(), 1, r.rowid));
    const int rc = sqlite3_step(q.get());
    if (rc == SQLITE_DONE)
        fail(RecordIsDeleted, QStringLiteral("Record is deleted."));
    if (rc != SQLITE_ROW)
        failFromDb(d->db());
    return columnValue(q.get(), 0, c.kind);
}

void DbRecordset::setValue(const QString& field, const QVariant& value)
{
    d->db();
    d->requireUpdatable();
    d->requireEditing();
    try {
        const int s = d->slot(field);
        const ColumnInfo& c = d->column(s);
        if (s == d->writeSlot)
            fail(NotUpdatable, QStringLiteral("The field '%1' is being filled in pieces.").arg(c.name));
        d->pending[s] = toBindValue(value, c.kind);
    } catch (const TrovellaError&) {
        d->confirmEditedRow();
        throw;
    }
}

qint64 DbRecordset::fieldSize(const QString& field) const
{
    d->db();
    if (!d->dynaset) {
        const QVariant v = value(field);
        if (v.isNull())
            return 0;
        return v.typeId() == QMetaType::QByteArray ? v.toByteArray().size() : v.toString().toUtf8().size();
    }
    const int s = d->slot(field);
    const ColumnInfo& c = d->column(s);
    if (s == d->writeSlot)
        return d->writeLength;
    if (c.kind != ColKind::Blob || (d->mode != Impl::Mode::None && d->pending[s])) {
        const QVariant v = value(field);
        if (v.isNull())
            return 0;
        return v.typeId() == QMetaType::QByteArray ? v.toByteArray().size() : v.toString().toUtf8().size();
    }
    // The size came with the row, from the record header; a text in a binary column is measured whole.
    const Impl::Row& r = d->currentRow();
    const auto k =
        std::find(d->plan->blobSlots.begin(), d->plan->blobSlots.end(), s) - d->plan->blobSlots.begin();
    const qint64 bytes = r.blobBytes[size_t(k)];
    if (bytes >= 0)
        return bytes;
    return value(field).toString().toUtf8().size();
}

QByteArray DbRecordset::getChunk(const QString& field, qint64 offset, qint64 length) const
{
    d->db();
    if (offset < 0 || length < 0)
        fail(SQLITE_RANGE, QStringLiteral("Invalid chunk offset or length."));
    if (d->dynaset) {
        const int s = d->slot(field);
        const ColumnInfo& c = d->column(s);
        if (c.kind == ColKind::Blob && d->mode == Impl::Mode::None) {
            d->resolveKey(false);
            if (d->keyset.empty() || d->dynEof() || d->cur < 0)
                fail(ErrorNumber::NoCurrentRecord, QStringLiteral("No current record."));
            const qint64 rowid = d->keyset[d->cur].rowid;
            // One handle serves every piece of the value; a null or empty value has none to open.
            try {
                d->readBlob.open(d->db(), d->plan->table->name, c.name, rowid, false);
            } catch (const TrovellaError&) {
                if (fieldSize(field) == 0)
                    return QByteArray();
                throw;
            }
            const qint64 size = sqlite3_blob_bytes(d->readBlob.get());
            if (offset >= size || length == 0)
                return QByteArray();
            const qint64 n = std::min(length, size - offset);
            QByteArray out(n, Qt::Uninitialized);
            if (sqlite3_blob_read(d->readBlob.get(), out.data(), int(n), int(offset)) != SQLITE_OK) {
                d->readBlob.close();
                failFromDb(d->db());
            }
            return out;
        }
    }
    const QVariant v = value(field);
    const QByteArray bytes = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
    if (offset >= bytes.size())
        return QByteArray();
    return bytes.mid(offset, length);
}

void DbRecordset::reserveLongBinary(const QString& field, qint64 totalLength)
{
    sqlite3* db = d->db();
    d->requireUpdatable();
    d->requireEditing();
    const int s = d->slot(field);
    if (d->writeSlot >= 0)
        fail(NotUpdatable, QStringLiteral("A long value is already being filled."));
    const qint64 limit = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1);
    if (totalLength < 0)
        fail(SQLITE_RANGE, QStringLiteral("Invalid length."));
    if (totalLength > limit)
        fail(ErrorNumber::FileTooLarge,
             QStringLiteral("The file is too large to be stored in the library: %1 bytes, the largest is %2 "
                            "bytes.")
                 .arg(totalLength)
                 .arg(limit));
    // The row is written now, with the bytes reserved, so that the pieces go straight to the file.
    // The savepoint takes it back if anything fails before update().
    d->savepoint = std::make_unique<Savepoint>(d->conn);
    BindValue z;
    z.type = BindValue::ZeroBlob;
    z.i = totalLength;
    d->pending[s] = z;
    std::optional<qint64> target;
    if (d->mode == Impl::Mode::Edit)
        target = d->currentRowid(); // a row deleted meanwhile fails the write
    try {
        d->writtenRowid = d->writePending(target);
        d->writeSlot = s;
        d->writeOffset = 0;
        d->writeLength = totalLength;
        if (totalLength > 0)
            d->writeBlob.open(db, d->plan->table->name, d->column(s).name, *d->writtenRowid, true);
    } catch (...) {
        d->dropEdit();
        throw;
    }
}

void DbRecordset::appendChunk(const QString& field, const QByteArray& chunk)
{
    sqlite3* db = d->db();
    d->requireUpdatable();
    d->requireEditing();
    try {
        const int s = d->slot(field);
        if (s == d->writeSlot) {
            if (d->writeOffset + chunk.size() > d->writeLength)
                fail(SQLITE_RANGE, QStringLiteral("More bytes than were reserved for the field '%1'.")
                                       .arg(d->column(s).name));
            if (chunk.isEmpty())
                return;
            if (sqlite3_blob_write(d->writeBlob.get(), chunk.constData(), int(chunk.size()),
                                   int(d->writeOffset)) != SQLITE_OK)
                failFromDb(db);
            d->writeOffset += chunk.size();
            return;
        }
        const ColumnInfo& c = d->column(s);
        auto& p = d->pending[s];
        if (!p) {
            BindValue b;
            b.type = c.kind == ColKind::Blob ? BindValue::Blob : BindValue::Text;
            // Appending to a column that was not set first continues its stored value.
            if (d->mode == Impl::Mode::Edit) {
                const QVariant old = value(field);
                if (!old.isNull())
                    b.bytes =
                        old.typeId() == QMetaType::QByteArray ? old.toByteArray() : old.toString().toUtf8();
            }
            p = std::move(b);
        }
        if (p->type == BindValue::Null)
            p->type = c.kind == ColKind::Blob ? BindValue::Blob : BindValue::Text;
        if (p->type != BindValue::Text && p->type != BindValue::Blob)
            fail(ErrorNumber::TypeConversion, QStringLiteral("Data type conversion error."));
        p->bytes.append(chunk);
    } catch (const TrovellaError&) {
        d->confirmEditedRow();
        throw;
    }
}

void DbRecordset::addNew()
{
    d->db();
    d->requireUpdatable();
    d->dropEdit();
    d->mode = Impl::Mode::Add;
    d->pending.assign(d->plan->columns.size(), std::nullopt);
}

void DbRecordset::edit()
{
    d->db();
    d->requireUpdatable();
    if (!d->unresolvedKey || !d->cursorAtOpen) {
        d->resolveKey(false);
        if (d->keyset.empty() || d->dynEof() || d->cur < 0)
            fail(ErrorNumber::NoCurrentRecord, QStringLiteral("No current record."));
    }
    d->dropEdit();
    d->mode = Impl::Mode::Edit;
    d->pending.assign(d->plan->columns.size(), std::nullopt);
}

void DbRecordset::update()
{
    sqlite3* db = d->db();
    d->requireUpdatable();
    d->requireEditing();
    try {
        if (d->writeSlot >= 0) {
            d->writeBlob.close();
            if (d->writeOffset != d->writeLength)
                fail(SQLITE_IOERR_SHORT_READ,
                     QStringLiteral("Only %1 of the %2 bytes reserved for the field '%3' were written.")
                         .arg(d->writeOffset)
                         .arg(d->writeLength)
                         .arg(d->column(d->writeSlot).name));
        }
        std::optional<qint64> target = d->writtenRowid;
        // Writing needs only the row's id; a row deleted meanwhile fails the write. With nothing to
        // write the row is read, so that a deleted one still fails.
        const bool unresolved = !target && d->editUnresolved() && d->anyPending();
        if (unresolved)
            target = *d->unresolvedKey;
        else if (!target && d->mode == Impl::Mode::Edit)
            target = d->anyPending() ? d->currentRowid() : d->currentRow().rowid;
        // A key that names no row is an empty set, which has no row to edit.
        const qint64 rowid =
            d->writePending(target, unresolved ? int(ErrorNumber::NoCurrentRecord) : int(RecordIsDeleted));
        if (unresolved) {
            Impl::Row r;
            r.rowid = rowid;
            d->adoptKeyRow(std::move(r));
        }
        if (d->savepoint)
            d->savepoint->release();
        d->savepoint.reset();
        if (d->mode == Impl::Mode::Add) {
            Impl::Row r;
            r.rowid = rowid;
            const bool atEnd = d->dynEof();
            d->keyset.push_back(r);
            if (atEnd)
                d->cur = qint64(d->keyset.size()); // stays at the end, as before the add
        } else {
            d->keyset[d->cur].loaded = false;
        }
        d->lastModified = rowid;
        d->readBlob.close();
        d->writtenRowid.reset();
        d->writeSlot = -1;
        d->mode = Impl::Mode::None;
        d->pending.clear();
    } catch (...) {
        d->dropEdit();
        (void)db;
        throw;
    }
}

void DbRecordset::cancelUpdate()
{
    d->dropEdit();
}

void DbRecordset::moveToLastModified()
{
    d->db();
    d->requireUpdatable();
    if (!d->lastModified)
        fail(ErrorNumber::NoCurrentRecord, QStringLiteral("No current record."));
    d->moved();
    for (qint64 i = qint64(d->keyset.size()) - 1; i >= 0; --i)
        if (d->keyset[i].rowid == *d->lastModified) {
            d->cur = i;
            return;
        }
    fail(ErrorNumber::NoCurrentRecord, QStringLiteral("No current record."));
}

DbConnection::DbConnection() : d(std::make_unique<Impl>()) {}

DbConnection::~DbConnection()
{
    close();
}

DbConnectionPtr DbConnection::open(const QString& path)
{
    const DbFileIdentity identity = checkLibraryFile(path);
    const QFileInfo fi(path);
    const QString absolute = fi.absoluteFilePath();
    if (::access(QFile::encodeName(absolute).constData(), W_OK) != 0)
        fail(SQLITE_READONLY,
             QStringLiteral("The library '%1' is read-only; it cannot be opened for changes.")
                 .arg(describePath(path)));
    if (::access(QFile::encodeName(fi.absolutePath()).constData(), W_OK | X_OK) != 0)
        fail(SQLITE_READONLY,
             QStringLiteral("The folder of the library '%1' cannot be written, so changes could not be saved "
                            "safely.")
                 .arg(describePath(path)));

    auto db = openRaw(absolute, SQLITE_OPEN_READWRITE | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX);
    sqlite3* h = db.get();
    if (sqlite3_db_readonly(h, "main") == 1)
        fail(SQLITE_READONLY,
             QStringLiteral("The library '%1' is read-only; it cannot be opened for changes.")
                 .arg(describePath(path)));
    // Reading the schema proves the file is a database; a write lock taken and dropped at once proves
    // no one else holds it.
    if (sqlite3_exec(h, "select count(*) from sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK)
        failOpen(h, path);
    if (sqlite3_exec(h, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
        failOpen(h, path);
    if (sqlite3_exec(h, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK)
        failOpen(h, path);
    if (sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        failOpen(h, path);
    sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    if (sqlite3_db_readonly(h, "main") == 1)
        fail(SQLITE_READONLY,
             QStringLiteral("The library '%1' is read-only; it cannot be opened for changes.")
                 .arg(describePath(path)));

    if (identityAt(absolute) != identity)
        fail(SQLITE_CANTOPEN,
             QStringLiteral("The library '%1' was replaced by another file while it was being "
                            "opened; it was not opened.")
                 .arg(describePath(path)));

    DbConnectionPtr conn(new DbConnection());
    conn->d->db = std::move(db);
    conn->d->path = absolute;
    conn->d->identity = identity;
    return conn;
}

DbConnectionPtr DbConnection::createNew(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const int fd =
        ::open(QFile::encodeName(absolute).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        fail(err == EEXIST ? DatabaseExists : ErrorNumber::FileFailure,
             err == EEXIST ? QStringLiteral("The database '%1' already exists.").arg(describePath(path))
                           : QStringLiteral("The database '%1' cannot be created: %2")
                                 .arg(describePath(path), QString::fromLocal8Bit(std::strerror(err))));
    }
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    try {
        auto db = openRaw(absolute, SQLITE_OPEN_READWRITE | SQLITE_OPEN_PRIVATECACHE);
        // Large pages: stored files stream in and out with few system calls; before the first table.
        sqlite3_exec(db.get(), "PRAGMA page_size=65536", nullptr, nullptr, nullptr);
        if (sqlite3_exec(db.get(), "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr,
                         nullptr) != SQLITE_OK)
            failFromDb(db.get(), describePath(path));
        DbConnectionPtr conn(new DbConnection());
        conn->d->db = std::move(db);
        conn->d->path = absolute;
        if (known)
            conn->d->identity = {quint64(st.st_dev), quint64(st.st_ino)};
        return conn;
    } catch (...) {
        QFile::remove(absolute);
        throw;
    }
}

void DbConnection::close()
{
    if (!d->db)
        return;
    d->pools.clear();
    d->plans.clear();
    d->tables.clear();
    if (!sqlite3_get_autocommit(d->db.get()))
        sqlite3_exec(d->db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    d->transDepth = 0;
    // Sets still open finish their statements later; close_v2 lets go of the file when they do.
    d->db.reset();
}

bool DbConnection::isOpen() const
{
    return d->db != nullptr;
}

QString DbConnection::path() const
{
    return d->path;
}

DbFileIdentity DbConnection::fileIdentity() const
{
    return d->identity;
}

sqlite3* DbConnection::handle() const
{
    return d->db.get();
}

std::unique_ptr<DbRecordset> DbConnection::openRecordset(const QString& sql, DbRecordsetKind kind)
{
    d->handle();
    const SplitStatement split = splitKey(sql);
    std::unique_ptr<DbRecordset> rs(new DbRecordset());
    DbRecordset::Impl& r = *rs->d;
    r.owner = shared_from_this();
    r.conn = d.get();

    DynasetPlanPtr plan;
    if (kind == DbRecordsetKind::Dynaset)
        plan = d->plan(split.text);
    if (plan) {
        r.dynaset = true;
        r.plan = plan;
        if (plan->keyIsRowid && split.key) {
            r.unresolvedKey = *split.key;
            return rs;
        }
        Lease q(d.get(), plan->keysetPool);
        if (split.key)
            checkBind(d->handle(), sqlite3_bind_int64(q.get(), 1, *split.key));
        int rc;
        while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
            DbRecordset::Impl::Row row;
            row.rowid = sqlite3_column_int64(q.get(), 0);
            r.keyset.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE)
            failFromDb(d->handle());
        return rs;
    }

    r.live.emplace(d.get(), split.text);
    if (split.key)
        checkBind(d->handle(), sqlite3_bind_int64(r.live->get(), 1, *split.key));
    r.result = r.live->statement().columns();
    r.dates.resize(r.result->kinds.size());
    r.liveStep();
    return rs;
}

std::unique_ptr<DbRecordset> DbConnection::openTable(const QString& tableName)
{
    const TableInfoPtr t = d->tableInfo(tableName);
    return openRecordset(QStringLiteral("select * from ") + t->name);
}

void DbConnection::execute(const QString& sql)
{
    sqlite3* db = d->handle();
    const SplitStatement split = splitKey(sql);
    Lease q(d.get(), split.text);
    if (split.key)
        checkBind(db, sqlite3_bind_int64(q.get(), 1, *split.key));
    stepDone(db, q.get());
}

bool DbConnection::tableExists(const QString& tableName)
{
    try {
        d->tableInfo(tableName);
        return true;
    } catch (const TrovellaError& e) {
        if (e.number() == ErrorNumber::TableNotFound)
            return false;
        throw;
    }
}

void DbConnection::createTable(const DbTableDef& def)
{
    sqlite3* db = d->handle();
    if (def.name.isEmpty() || def.fields.isEmpty())
        fail(SQLITE_ERROR, QStringLiteral("A table needs a name and at least one field."));
    // Long binary columns go last. SQLite can stream a value into a row only when nothing but empty
    // columns follows it in the row's record; any later value makes it build the whole record, the
    // whole file included, in memory on every write.
    QList<DbFieldDef> fields;
    for (const DbFieldDef& f : def.fields)
        if (f.type != DbType::LongBinary)
            fields << f;
    for (const DbFieldDef& f : def.fields)
        if (f.type == DbType::LongBinary)
            fields << f;
    QStringList cols;
    for (const DbFieldDef& f : fields) {
        QString c = quoted(f.name) + QLatin1Char(' ');
        switch (f.type) {
        case DbType::Long:
            c += (f.attributes & DbAutoIncrField) ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                                  : QStringLiteral("INTEGER");
            break;
        case DbType::Date:
            c += QStringLiteral("DATETIME");
            break;
        case DbType::Text:
            c += QStringLiteral("TEXT");
            if (f.size > 0)
                c +=
                    QStringLiteral(" CONSTRAINT %1 CHECK(length(%2) <= %3)")
                        .arg(quoted(QStringLiteral("%1 takes at most %2 characters").arg(f.name).arg(f.size)),
                             quoted(f.name))
                        .arg(f.size);
            break;
        case DbType::LongBinary:
            c += QStringLiteral("BLOB");
            break;
        }
        cols << c;
    }
    const QString sql = QStringLiteral("CREATE TABLE ") + quoted(def.name) + QStringLiteral(" (") +
                        cols.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        failFromDb(db);
    d->tables.clear();
    d->plans.clear();
}

void DbConnection::beginTrans()
{
    sqlite3* db = d->handle();
    if (d->transDepth == 0) {
        if (!sqlite3_get_autocommit(db))
            fail(SQLITE_ERROR, QStringLiteral("A transaction is already active."));
        d->exec("BEGIN IMMEDIATE");
    } else {
        d->exec(QByteArray("SAVEPOINT trovella_trans_" + QByteArray::number(d->transDepth)).constData());
    }
    ++d->transDepth;
}

void DbConnection::commitTrans()
{
    sqlite3* db = d->handle();
    if (d->transDepth == 0)
        fail(NotInTransaction,
             QStringLiteral("You tried to commit or roll back a transaction without first beginning one."));
    if (sqlite3_get_autocommit(db)) {
        // The engine gave the transaction up after a failure (disk full, I/O error): nothing to commit.
        d->transDepth = 0;
        fail(SQLITE_ABORT, QStringLiteral("The transaction was rolled back by the engine after a failure; "
                                          "its changes were not saved."));
    }
    --d->transDepth;
    if (d->transDepth == 0) {
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            const int code = sqlite3_extended_errcode(db);
            const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
            if (!sqlite3_get_autocommit(db))
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            fail(code, msg);
        }
    } else {
        d->exec(QByteArray("RELEASE trovella_trans_" + QByteArray::number(d->transDepth)).constData());
    }
}

void DbConnection::rollback()
{
    sqlite3* db = d->handle();
    if (d->transDepth == 0)
        fail(NotInTransaction,
             QStringLiteral("You tried to commit or roll back a transaction without first beginning one."));
    --d->transDepth;
    if (sqlite3_get_autocommit(db)) {
        d->transDepth = 0;
        return;
    }
    if (d->transDepth == 0) {
        d->exec("ROLLBACK");
    } else {
        const QByteArray name = "trovella_trans_" + QByteArray::number(d->transDepth);
        d->exec(QByteArray("ROLLBACK TO " + name).constData());
        d->exec(QByteArray("RELEASE " + name).constData());
    }
}

bool DbConnection::inTransaction() const
{
    return d->db && d->transDepth > 0;
}

int DbConnection::transactionDepth() const
{
    return d->transDepth;
}

// ---------------------------------------------------------------------------------------------------------

DbTransaction::DbTransaction(DbConnection& db) : m_db(db)
{
    m_db.beginTrans();
    m_depth = m_db.transactionDepth();
}

DbTransaction::~DbTransaction()
{
    if (m_done)
        return;
    try {
        if (m_db.isOpen() && m_db.transactionDepth() == m_depth)
            m_db.rollback();
    } catch (...) {
    }
}

void DbTransaction::commit()
{
    m_done = true;
    m_db.commitTrans();
}

void DbTransaction::rollback()
{
    m_done = true;
    m_db.rollback();
}
