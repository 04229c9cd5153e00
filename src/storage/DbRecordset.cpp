/*
 * Steps through a query's rows, reads their fields and, for a dynaset, adds and edits rows. Each
 * method branches on d->dynaset: a snapshot reads from its live statement or the rows kept from
 * it, a dynaset goes through keyset, the cursor cur and a key that may still be unresolved.
 * Writing starts with addNew() or edit(), collects values in d->pending through setValue() and
 * appendChunk(), and ends with update() or cancelUpdate(). reserveLongBinary() writes the row
 * early, inside a savepoint that update() releases and dropEdit() rolls back. The const methods
 * can still look up and load rows, because constness does not reach through d.
 */
#include "DbRecordsetImpl.h"

#include <QCoreApplication>

using namespace DbDetail;

DbRecordset::DbRecordset() : d(std::make_unique<Impl>()) {}

DbRecordset::~DbRecordset()
{
    close();
}

// A second call returns at once, so the destructor may follow an explicit close(). An edit still
// open is dropped, which also rolls back a row already written by reserveLongBinary().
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
    // The connection is let go last, since the rollback, the blob handles and the live statement
    // above all belong to it.
    d->owner.reset();
}

// True only for an empty set, as no move goes before the first row. In a live snapshot livePos
// tells an empty result from a finished one: after stepping past a single row livePos is 1, so
// isBof() is false while isEof() is true.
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
    // Asking with values saves a statement: a read that follows the test finds the row loaded,
    // unless a write came between.
    if (d->dynaset)
        d->resolveKey(true);
    return d->dynaset ? d->dynEof() : d->snapshotEof();
}

void DbRecordset::moveFirst()
{
    d->db();
    if (d->dynaset) {
        d->dynMoveToEnd(false);
        return;
    }
    if (!d->materialised) {
        if (!d->liveRow && d->livePos == 0)
            failNoCurrentRecord();
        // Still on the first row, so nothing needs to be kept and the statement can go on
        // stepping.
        if (d->livePos == 0 && d->liveRow)
            return;
        // Going back needs the rows in memory: the statement is reset and run again from the start
        // to its end.
        d->materialise();
    }
    if (d->rows.empty())
        failNoCurrentRecord();
    d->pos = 0;
}

void DbRecordset::moveNext()
{
    d->db();
    if (d->dynaset) {
        // The look-up must come before moved(): while cursorAtOpen is set the key's row is adopted
        // as the current one, but afterwards it would count as a row put in front of the cursor
        // and the step would miss it.
        d->resolveKey(true);
        d->moved();
        // The cursor may step from the last row to the end, but not beyond: with 3 rows cur goes
        // from 2 to 3, and the next call fails.
        if (d->dynEof())
            failNoCurrentRecord();
        ++d->cur;
        return;
    }
    if (d->materialised) {
        if (d->pos >= qint64(d->rows.size()))
            failNoCurrentRecord();
        ++d->pos;
        return;
    }
    if (!d->liveRow)
        failNoCurrentRecord();
    ++d->livePos;
    d->liveStep();
}

void DbRecordset::moveLast()
{
    d->db();
    if (d->dynaset) {
        d->dynMoveToEnd(true);
        return;
    }
    // Reads the whole result, because the last row is not known until the statement is done.
    d->materialise();
    if (d->rows.empty())
        failNoCurrentRecord();
    d->pos = qint64(d->rows.size()) - 1;
}

// Counting a snapshot reads all of its rows into memory, but the current row stays current. For a
// dynaset the ids are enough, so the key is looked up without values.
int DbRecordset::recordCount() const
{
    if (d->dynaset) {
        d->resolveKey(false);
        return int(d->keyset.size());
    }
    d->materialise();
    return int(d->rows.size());
}

// The answer is the index that value(int) takes, and is negative for an unknown name. Looking a
// name up once before a loop spares value(QString) from doing it for each row.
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

// Answers only what is held as an integer; null, real and text values give nullopt and are not
// converted. On a live row the column is read straight from the statement without making a
// QVariant. Other cases, a bad index or a closed set among them, go through value(), which reports
// the failure.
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

// In a dynaset a value set in the current edit comes before the stored one, so the caller reads
// back what it wrote. A column not set on a new row reads as null, not as the current row's value.
QVariant DbRecordset::value(int index) const
{
    d->db();
    if (index < 0 || index >= (d->dynaset ? int(d->plan->columns.size()) : int(d->result->kinds.size())))
        fail(ItemNotFound,
             QCoreApplication::translate("Database", "Item not found in this collection: %1.").arg(index));
    if (!d->dynaset) {
        const int i = index;
        if (d->liveRow) // the common case: reading forward over the live statement
            return columnValue(d->live->get(), i, d->result->kinds[i], &d->dates[i]);
        if (d->materialised) {
            if (d->snapshotEof())
                failNoCurrentRecord();
            return d->rows[d->pos][i];
        }
        if (!d->liveRow)
            failNoCurrentRecord();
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
    // The values are fetched with the id here. After moveToLastModified() the cursor is on a row
    // added through this set, whose id is known without looking the key up.
    if (d->cursorAtOpen)
        d->resolveKey(true);
    if (d->plan->columns[s] == d->plan->table->rowidAlias && !d->keyset.empty() && !d->dynEof() &&
        d->cur >= 0)
        return QVariant::fromValue<qlonglong>(d->keyset[d->cur].rowid); // no need to read the row
    Impl::Row& r = d->currentRow();
    if (d->plan->columns[s] == d->plan->table->rowidAlias)
        return QVariant::fromValue<qlonglong>(r.rowid);
    if (c.kind != ColKind::Blob) {
        // The text is turned into a date-time once and put back in the row, so later reads of the
        // column find it ready.
        if (!r.dateText.empty() && r.dateText[s]) {
            const QByteArray text = r.values[s].toByteArray();
            r.values[s] = dateFromUtf8(text.constData(), int(text.size()), &d->dates[s]);
            r.dateText[s] = false;
        }
        return r.values[s];
    }
    // Blobs are not kept with the row, so each call reads the value again. SQLITE_DONE here means
    // that the row went away after currentRow() had found it.
    Lease q(d->conn, QStringLiteral("select ") + quoted(c.name) + QStringLiteral(" from ") +
                         quoted(d->plan->table->name) + QStringLiteral(" where rowid = ?"));
    checkBind(d->db(), sqlite3_bind_int64(q.get(), 1, r.rowid));
    const int rc = sqlite3_step(q.get());
    if (rc == SQLITE_DONE)
        fail(RecordIsDeleted, QCoreApplication::translate("Database", "Record is deleted."));
    if (rc != SQLITE_ROW)
        failFromDb(d->db());
    return columnValue(q.get(), 0, c.kind);
}

// Only changes d->pending; the table is not touched before update() or reserveLongBinary(). When
// the value is refused during an edit whose row was never looked up, confirmEditedRow() looks now,
// and a missing row is reported instead of the bad value.
void DbRecordset::setValue(const QString& field, const QVariant& value)
{
    d->db();
    d->requireUpdatable();
    d->requireEditing();
    try {
        const int s = d->slot(field);
        const ColumnInfo& c = d->column(s);
        if (s == d->writeSlot)
            fail(NotUpdatable,
                 QCoreApplication::translate("Database", "The field '%1' is being filled in pieces.")
                     .arg(c.name));
        d->pending[s] = toBindValue(value, c.kind);
    } catch (const TrovellaError&) {
        d->confirmEditedRow();
        throw;
    }
}

// Sizes are in bytes. Values that are not binary count as their UTF-8 text, so the integer 120 has
// size 3, and null has size 0.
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
    // The answer is the length reserved, however many bytes have been appended so far.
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
    // blobBytes runs parallel to blobSlots, so the column's place in the one is its index in the
    // other.
    const auto k =
        std::find(d->plan->blobSlots.begin(), d->plan->blobSlots.end(), s) - d->plan->blobSlots.begin();
    const qint64 bytes = r.blobBytes[size_t(k)];
    if (bytes >= 0)
        return bytes;
    return value(field).toString().toUtf8().size();
}

// Answers fewer bytes than asked for at the end of the value, and none past it: from 10 bytes,
// offset 8 and length 5 give 2.
QByteArray DbRecordset::getChunk(const QString& field, qint64 offset, qint64 length) const
{
    d->db();
    if (offset < 0 || length < 0)
        fail(SQLITE_RANGE, QCoreApplication::translate("Database", "Invalid chunk offset or length."));
    if (d->dynaset) {
        const int s = d->slot(field);
        const ColumnInfo& c = d->column(s);
        // During an edit the handle is passed over, as it would show the stored bytes and not a
        // pending value.
        if (c.kind == ColKind::Blob && d->mode == Impl::Mode::None) {
            d->resolveKey(false);
            if (d->keyset.empty() || d->dynEof() || d->cur < 0)
                failNoCurrentRecord();
            const qint64 rowid = d->keyset[d->cur].rowid;
            // One handle serves every piece of the value; a null or empty value has none to open.
            try {
                d->readBlob.open(d->db(), d->plan->table->name, c.name, rowid, false);
            } catch (const TrovellaError&) {
                // An open that failed because there is nothing to read is an empty answer; for a
                // value with a size the failure is real and goes on to the caller.
                if (fieldSize(field) == 0)
                    return QByteArray();
                throw;
            }
            const qint64 size = sqlite3_blob_bytes(d->readBlob.get());
            if (offset >= size || length == 0)
                return QByteArray();
            // sqlite3_blob_bytes() answers an int, and offset is below it, so both casts in the
            // read below fit.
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

// Stores a blob of zeros of the full length first, because SQLite's incremental writes cannot
// change a value's size. appendChunk() then fills it in order, and update() requires that it was
// filled completely. One column can be filled this way in each edit.
void DbRecordset::reserveLongBinary(const QString& field, qint64 totalLength)
{
    sqlite3* db = d->db();
    d->requireUpdatable();
    d->requireEditing();
    const int s = d->slot(field);
    if (d->writeSlot >= 0)
        fail(NotUpdatable, QCoreApplication::translate("Database", "A long value is already being filled."));
    // A limit of -1 asks for the current setting and leaves it unchanged.
    const qint64 limit = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1);
    if (totalLength < 0)
        fail(SQLITE_RANGE, QCoreApplication::translate("Database", "Invalid length."));
    if (totalLength > limit)
        fail(ErrorNumber::FileTooLarge,
             QCoreApplication::translate(
                 "Database", "The file is too large to be stored in the library: %1 bytes, the largest is %2 "
                             "bytes.")
                 .arg(totalLength)
                 .arg(limit));
    // The row is written now, with the bytes reserved, so that the pieces go straight to the file.
    // The savepoint takes it back if anything fails before update().
    d->savepoint = std::make_unique<DbSavepoint>(d->conn);
    BindValue z;
    z.type = BindValue::ZeroBlob;
    z.i = totalLength;
    d->pending[s] = z;
    std::optional<qint64> target;
    if (d->mode == Impl::Mode::Edit)
        target = d->currentRowid(); // a row deleted meanwhile fails the write
    try {
        // Writes the other columns set so far along with the reserved one and empties pending.
        // Columns set after this are written by update() to the same row.
        d->writtenRowid = d->writePending(target);
        d->writeSlot = s;
        d->writeOffset = 0;
        d->writeLength = totalLength;
        // A zero length needs no handle: appendChunk() returns on an empty chunk and refuses a
        // longer one before using it.
        if (totalLength > 0)
            d->writeBlob.open(db, d->plan->table->name, d->column(s).name, *d->writtenRowid, true);
    } catch (...) {
        // Ends the edit as well as undoing the row, so the caller has to begin again with edit()
        // or addNew().
        d->dropEdit();
        throw;
    }
}

// For the reserved column the bytes go straight into the stored blob; for others they gather in
// d->pending until update(). Pieces are joined as bytes, so a chunk of text may end in the middle
// of a UTF-8 character.
void DbRecordset::appendChunk(const QString& field, const QByteArray& chunk)
{
    sqlite3* db = d->db();
    d->requireUpdatable();
    d->requireEditing();
    try {
        const int s = d->slot(field);
        if (s == d->writeSlot) {
            // With 10 bytes reserved and 8 written, a chunk of 3 is refused whole; the offset
            // stays at 8 and the edit stays open.
            if (d->writeOffset + chunk.size() > d->writeLength)
                fail(SQLITE_RANGE, QCoreApplication::translate(
                                       "Database", "More bytes than were reserved for the field '%1'.")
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
        // A column set to null takes the chunk as the start of a new value.
        if (p->type == BindValue::Null)
            p->type = c.kind == ColKind::Blob ? BindValue::Blob : BindValue::Text;
        if (p->type != BindValue::Text && p->type != BindValue::Blob)
            fail(ErrorNumber::TypeConversion,
                 QCoreApplication::translate("Database", "Data type conversion error."));
        p->bytes.append(chunk);
    } catch (const TrovellaError&) {
        d->confirmEditedRow();
        throw;
    }
}

// Drops an unfinished edit or add without writing it. The cursor does not move and no key is
// looked up.
void DbRecordset::addNew()
{
    d->db();
    d->requireUpdatable();
    d->dropEdit();
    d->mode = Impl::Mode::Add;
    // One entry for each column of the set; setValue() and appendChunk() index it by slot without
    // growing it.
    d->pending.assign(d->plan->columns.size(), std::nullopt);
}

void DbRecordset::edit()
{
    d->db();
    d->requireUpdatable();
    // With the cursor still on an unresolved key the look-up is left out and the write finds out
    // whether the row exists. Otherwise the row is checked before dropEdit(), so a failing edit()
    // leaves an earlier edit as it was.
    if (!d->unresolvedKey || !d->cursorAtOpen) {
        d->resolveKey(false);
        if (d->keyset.empty() || d->dynEof() || d->cur < 0)
            failNoCurrentRecord();
    }
    d->dropEdit();
    d->mode = Impl::Mode::Edit;
    d->pending.assign(d->plan->columns.size(), std::nullopt);
}

// Writes the pending columns and ends the edit. A failure ends it too: the catch below drops the
// pending values and rolls back a row written early.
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
                     QCoreApplication::translate(
                         "Database", "Only %1 of the %2 bytes reserved for the field '%3' were written.")
                         .arg(d->writeOffset)
                         .arg(d->writeLength)
                         .arg(d->column(d->writeSlot).name));
        }
        // A row already written by reserveLongBinary() is updated even in Add mode, as a second
        // insert would make another row. Without a target writePending() inserts.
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
        // The write succeeded, so the key's row exists. It is adopted without values, which are
        // read when first asked for.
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
            // Taken before the row is appended, which changes what counts as the end. With 3 rows
            // and cur at 3, cur must become 4, or the cursor would land on the new row.
            const bool atEnd = d->dynEof();
            d->keyset.push_back(r);
            if (atEnd)
                d->cur = qint64(d->keyset.size()); // stays at the end, as before the add
        } else {
            // The values held are from before the write, so the next read fetches the row again.
            d->keyset[d->cur].loaded = false;
        }
        d->lastModified = rowid;
        // SQLite expires an open blob handle when its row is updated, so getChunk() has to open a
        // new one.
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

// Also takes back a row that reserveLongBinary() had written. With no edit open it does nothing
// and does not fail.
void DbRecordset::cancelUpdate()
{
    d->dropEdit();
}

void DbRecordset::moveToLastModified()
{
    d->db();
    d->requireUpdatable();
    if (!d->lastModified)
        failNoCurrentRecord();
    // The key may still be unresolved here. Marking the cursor as moved makes a later look-up
    // shift it: an added row at 0 goes to 1 when the key's row is put in front, and stays current.
    d->moved();
    // Added rows are appended, so searching from the back finds a new one soonest.
    for (qint64 i = qint64(d->keyset.size()) - 1; i >= 0; --i)
        if (d->keyset[i].rowid == *d->lastModified) {
            d->cur = i;
            return;
        }
    failNoCurrentRecord();
}
