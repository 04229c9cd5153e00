/*
 * Moves a record between memory and its row, guided by a RecordTable that supplies the statements
 * and columns. Initialise only notes the connection and key; the first text() or setText() on an
 * existing record reads the row through GetAttributes. A setter marks its column in m_dirty and
 * advances m_state, from which Commit chooses insert, update or delete. Insert and update share
 * writeColumns, which ends in a hook for the derived class. Commit changes the state and marks
 * only once the database work has succeeded, so after a failure it can be called again.
 */
#include "CRecordObject.h"

#include <QCoreApplication>

#include "DbKey.h"
#include "TrovellaError.h"

#include <QDateTime>

namespace {

constexpr qint32 ObjectNotSet = 91;
constexpr qint32 InvalidUseOfNull = 94;

[[noreturn]] void nullFailure()
{
    throw TrovellaError(InvalidUseOfNull, QStringLiteral("Database"),
                        QCoreApplication::translate("CRecordObject", "Invalid use of Null"));
}

QVariant readColumn(const DbRecordset& set, const RecordColumn& c)
{
    const QVariant v = set.value(c.name);
    // Tested before the date branch, so a null date without NullReadsEmpty fails as an invalid use
    // of null, not as a type mismatch.
    if (v.isNull()) {
        if (!(c.flags & RecordColumn::NullReadsEmpty))
            nullFailure();
        return QString(QLatin1String(""));
    }
    if (c.flags & RecordColumn::Date) {
        QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            throw TrovellaError(ErrorNumber::TypeConversion, QStringLiteral("Database"),
                                QCoreApplication::translate("CRecordObject", "Type mismatch"));
        return dt;
    }
    return v.toString();
}

} // namespace

// The class name "CCodeItem" gives "CCodeItem:GetAttributes", with a single colon, but
// "CCodeItem::UpdateObject" with two.
RecordTable::RecordTable(const QString& className, const QString& readStatement,
                         const QString& updateStatement, QStringList deleteStatements,
                         QList<RecordColumn> columns, unsigned options)
    : loaderSource(className + QStringLiteral(":GetAttributes")),
      stateSource(className + QStringLiteral("::SetStateForLet")),
      updateSource(className + QStringLiteral("::UpdateObject")),
      insertSource(className + QStringLiteral("::InsertObject")),
      deleteSource(className + QStringLiteral("::DeleteObject")), readStatement(readStatement),
      updateStatement(updateStatement), deleteStatements(std::move(deleteStatements)),
      columns(std::move(columns)), options(options)
{
    // The parameter of the same name has been moved from by now, so the body must reach the member
    // through this->. The limit is the size of m_values, which is indexed by column.
    Q_ASSERT(this->columns.size() <= CRecordObject::MaxColumns);
    for (int i = 0; i < this->columns.size(); ++i)
        if (this->columns[i].flags & RecordColumn::Key)
            keyColumn = i;
    Q_ASSERT(keyColumn >= 0);
}

// Only the table's address is kept, so the table must outlive the object; the record classes pass
// a function's static.
CRecordObject::CRecordObject(const RecordTable& table) : m_table(&table)
{
    resetValues(false);
}

QString CRecordObject::Key() const
{
    return m_key;
}

void CRecordObject::Initialise(DbConnectionPtr oDB, const QString& sKey)
{
    resetValues(true);
    m_dirty = 0;
    m_db = std::move(oDB);
    m_key = sKey;
    // An empty key means there is no row yet, so Commit will insert. With a key the row is taken
    // to exist, and nothing is read until a value is asked for.
    m_state = sKey.isEmpty() ? RecordState::New : RecordState::Unchanged;
    m_loaded = false;
}

void CRecordObject::Delete()
{
    // The database is untouched until Commit; until then setters fail, while text() still answers
    // from the values in memory.
    m_state = RecordState::DeletePending;
}

void CRecordObject::Commit()
{
    switch (m_state) {
    case RecordState::New:
        InsertObject();
        break;
    case RecordState::Changed:
        UpdateObject();
        break;
    case RecordState::DeletePending:
        DeleteObject();
        break;
    case RecordState::Deleted:
        if (m_table->options & RecordTable::CommitAfterDeleteUpdates)
            UpdateObject(); // the row is gone: the update fails and says so
        break;
    case RecordState::Unchanged:
        break; // nothing was set since the row was read or written
    }
}

QString CRecordObject::text(int column)
{
    GetAttributes();
    return m_values[size_t(column)].toString();
}

void CRecordObject::setText(int column, const QString& value)
{
    // Reading first matters: a read after the assignment would overwrite the new value with the
    // stored one.
    GetAttributes();
    m_values[size_t(column)] = value;
    // Setting column 2 turns on bit 4, and the next update writes the columns whose bits are on.
    m_dirty |= 1u << column;
    SetStateForLet();
}

DbConnection& CRecordObject::database(const QString& source) const
{
    if (!m_db)
        throw TrovellaError(
            ObjectNotSet, source,
            QCoreApplication::translate("CRecordObject", "Object variable or With block variable not set"));
    return *m_db;
}

void CRecordObject::GetAttributes()
{
    // A new record has no row to read, and one deleted or about to be keeps the values it has.
    if ((m_state != RecordState::Unchanged && m_state != RecordState::Changed) || m_loaded)
        return;
    const RecordTable& t = *m_table;
    try {
        DbConnection& db = database(t.loaderSource);
        auto set = db.openRecordset(t.readStatement, {dbKey(m_key)});
        // A missing row is no failure here: the values stay as they were and the record counts as
        // loaded.
        if (!(set->isBof() && set->isEof())) {
            for (int i = 0; i < t.columns.size(); ++i) {
                const RecordColumn& c = t.columns[i];
                if (c.flags & RecordColumn::Key)
                    continue;
                if (!(c.flags & RecordColumn::LongText)) {
                    m_values[size_t(i)] = readColumn(*set, c);
                    continue;
                }
                // A long text that cannot be read does not stop the columns after it from loading.
                try {
                    m_values[size_t(i)] = readColumn(*set, c);
                } catch (const TrovellaError&) {
                }
            }
        }
        set->close();
        // Reached only when the read got through; after a failure the next access tries again.
        m_loaded = true;
    } catch (const TrovellaError& e) {
        throw e.withSource(t.loaderSource);
    }
}

void CRecordObject::SetStateForLet()
{
    switch (m_state) {
    case RecordState::Unchanged:
        m_state = RecordState::Changed;
        break;
    // A new record must stay New however often it is set, or Commit would update a row that does
    // not exist.
    case RecordState::New:
    case RecordState::Changed:
        break;
    case RecordState::DeletePending:
        throw TrovellaError(
            ErrorNumber::RecordAboutToBeDeleted, m_table->stateSource,
            QCoreApplication::translate("CRecordObject", "This Record is About to be deleted"));
    case RecordState::Deleted:
        throw TrovellaError(ErrorNumber::RecordDeleted, m_table->stateSource,
                            QCoreApplication::translate("CRecordObject", "This record has been deleted"));
    }
}

// A class that flags columns WrittenByClass has to override this, because writeColumns passes over
// them.
void CRecordObject::writeOwnColumns(DbRecordset&, bool) {}

TrovellaError CRecordObject::explainWriteFailure(const TrovellaError& e) const
{
    return e;
}

void CRecordObject::writeColumns(DbRecordset& set, bool inserting)
{
    // An update writes only what was set since the row was read: a stale object must not undo a move or
    // a rename made through another object.
    for (int i = 0; i < m_table->columns.size(); ++i) {
        const RecordColumn& c = column(i);
        if (c.flags & (RecordColumn::Key | RecordColumn::WrittenByClass))
            continue;
        // An insert writes unset columns too, with their initial values. With m_dirty at 4, an
        // update writes column 2 alone.
        if (!inserting && !(m_dirty & (1u << i)))
            continue;
        const QVariant& v = m_values[size_t(i)];
        if (c.flags & RecordColumn::LongText) {
            // A chunk appended to an edited column would continue its stored text.
            if (!inserting)
                set.setValue(c.name, QLatin1String(""));
            set.appendChunk(c.name, v.toString().toUtf8());
        } else {
            set.setValue(c.name, v);
        }
    }
    writeOwnColumns(set, inserting);
}

void CRecordObject::UpdateObject()
{
    const RecordTable& t = *m_table;
    try {
        auto set = database(t.updateSource).openRecordset(t.updateStatement, {dbKey(m_key)});
        set->edit();
        writeColumns(*set, false);
        set->update();
        set->close();
    } catch (const TrovellaError& e) {
        // The explanation comes before the source is set, so an override can still test the
        // engine's own error number.
        throw explainWriteFailure(e).withSource(t.updateSource);
    }
    m_dirty = 0;
    m_state = RecordState::Unchanged;
    m_loaded = true;
}

void CRecordObject::InsertObject()
{
    const RecordTable& t = *m_table;
    QString key;
    try {
        auto set = database(t.insertSource).openRecordset(t.updateStatement, {qint64(0)});
        set->addNew();
        writeColumns(*set, true);
        set->update();
        set->moveToLastModified();
        key = set->value(column(t.keyColumn).name).toString();
        set->close();
    } catch (const TrovellaError& e) {
        throw explainWriteFailure(e).withSource(t.insertSource);
    }
    // Assigned after the try block, so a failed insert leaves the record New and without a key.
    m_key = key;
    m_dirty = 0;
    // m_loaded is still false from Initialise, so the next access reads back the row as it was
    // stored.
    m_state = RecordState::Unchanged;
}

void CRecordObject::DeleteObject()
{
    DbConnection& db = database(m_table->deleteSource);
    const qint64 key = dbKey(m_key);
    for (const QString& statement : m_table->deleteStatements)
        db.execute(statement, {key});
    // Not reached when a statement throws: the record stays DeletePending, and another Commit runs
    // all the statements from the first.
    m_state = RecordState::Deleted;
}

void CRecordObject::resetValues(bool keepKept)
{
    // The constructor passes false and fills every column. Initialise passes true, so a
    // CFileObject keeps its two dates while its other columns return to their initial values.
    for (int i = 0; i < m_table->columns.size(); ++i)
        if (!keepKept || !(column(i).flags & RecordColumn::KeptByInitialise))
            m_values[size_t(i)] = column(i).initial;
}
