#pragma once

// A record set's state: a snapshot steps forward over its statement and keeps what it read when asked
// to go back; a dynaset holds its rows' ids and reads their values when visited.

#include "Database.h"

#include "DbBlob.h"
#include "DbConnectionImpl.h"
#include "DbDate.h"
#include "DbValue.h"
#include "DecimalText.h"
#include <QCoreApplication>

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace DbDetail {

struct RecordsetState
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
    std::unique_ptr<DbSavepoint> savepoint;
    BlobHandle writeBlob;
    int writeSlot = -1;
    qint64 writeOffset = 0;
    qint64 writeLength = 0;
    mutable BlobHandle readBlob;
    std::optional<qint64> lastModified;

    sqlite3* db() const
    {
        if (closed)
            fail(ConnectionClosed, QCoreApplication::translate("Database", "The record set is closed."));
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
            failItemNotFound(field);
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
            failNoCurrentRecord();
        }
    }
    void moved() { cursorAtOpen = false; }
    // moveFirst and moveLast of a dynaset.
    void dynMoveToEnd(bool last)
    {
        resolveKey(true);
        moved();
        if (keyset.empty())
            failNoCurrentRecord();
        cur = last ? qint64(keyset.size()) - 1 : 0;
    }
    bool dynEof() const { return cur >= qint64(keyset.size()); }
    int slot(const QString& field) const
    {
        const int s = plan->names.find(field);
        if (s < 0)
            failItemNotFound(field);
        return s;
    }
    const ColumnInfo& column(int s) const { return plan->table->columns[plan->columns[s]]; }
    // The current row's id, without reading its values.
    qint64 currentRowid()
    {
        resolveKey(false);
        if (keyset.empty() || dynEof() || cur < 0)
            failNoCurrentRecord();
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
            failNoCurrentRecord();
        Row& r = keyset[cur];
        // Values are as fresh as the row's visit: read again after any write through this connection.
        const sqlite3_int64 generation = sqlite3_total_changes64(db());
        if (!r.loaded || r.generation != generation) {
            fetchFrom(cur, generation);
            if (!r.loaded)
                fail(RecordIsDeleted, QCoreApplication::translate("Database", "Record is deleted."));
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
            fail(NotUpdatable,
                 QCoreApplication::translate("Database", "Cannot update. Database or object is read-only."));
    }
    void requireEditing() const
    {
        if (mode == Mode::None)
            fail(UpdateWithoutEdit,
                 QCoreApplication::translate("Database", "Update or CancelUpdate without AddNew or Edit."));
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
        std::optional<DbSavepoint> keyCheck;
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
            fail(missingError, missingError == RecordIsDeleted
                                   ? QCoreApplication::translate("Database", "Record is deleted.")
                                   : QCoreApplication::translate("Database", "No current record."));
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
                 QCoreApplication::translate("Database",
                                             "No row can be added to '%1': its column '%2' already holds the "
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
                 QCoreApplication::translate("Database",
                                             "No row can be added to '%1': its column '%2' gives the new row "
                                             "no key that is a decimal number; nothing was added.")
                     .arg(t.name, t.columns[t.keyColumn].name));
    }
};

} // namespace DbDetail

struct DbRecordset::Impl : DbDetail::RecordsetState
{
};
