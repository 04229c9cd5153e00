#pragma once

// The record base: the state machine, the lazy read, Commit and Delete, the error sources and the reading
// of nulls, once for the three record classes. A class declares its table once (RecordTable); its
// properties are thin calls of text() and setText().

#include "IDataObject.h"

#include <QStringList>
#include <QVariant>
#include <array>

class DbRecordset;

// One column as the loader reads it and a commit writes it.
struct RecordColumn
{
    enum Flag : unsigned
    {
        Key = 1,            // the row's ID: never read by the loader nor written; read back after an insert
        NullReadsEmpty = 2, // a null reads as the empty text; without it a null makes the read fail
        LongText = 4,       // a failed read leaves the value as it was; written as one appended chunk
        Date = 8,           // read as a date and time
        KeptByInitialise = 16,
        WrittenByClass = 32 // the class writes it itself, at the moment it chooses (see writeOwnColumns)
    };

    QString name;
    unsigned flags = 0;
    QVariant initial = QString(); // the value on creation and after Initialise
};

// What a record class declares once: its name (which makes the error sources), its statements and its
// columns, in the order the loader reads them.
struct RecordTable
{
    enum Option : unsigned
    {
        CommitAfterDeleteUpdates = 1 // a Commit once deleted runs the update, which reports the row gone
    };

    // readStatement, updateStatement and deleteStatements end in "= ?", the key bound to it; the insert
    // opens updateStatement with the key 0, which names no row. deleteStatements run in order.
    RecordTable(const QString& className, const QString& readStatement, const QString& updateStatement,
                QStringList deleteStatements, QList<RecordColumn> columns, unsigned options);

    QString loaderSource;
    QString stateSource;
    QString updateSource;
    QString insertSource;
    QString deleteSource;
    QString readStatement;
    QString updateStatement;
    QStringList deleteStatements;
    QList<RecordColumn> columns;
    int keyColumn = -1;
    unsigned options = 0;
};

class CRecordObject : public IDataObject
{
public:
    static constexpr int MaxColumns = 8;

    QString Key() const override;
    void Initialise(DbConnectionPtr oDB, const QString& sKey) override;
    void Delete() override;
    void Commit() override;

    RecordState state() const { return m_state; }
    bool isLoaded() const { return m_loaded; }

protected:
    explicit CRecordObject(const RecordTable& table);
    ~CRecordObject() override = default;

    // The loader, then the column's value.
    QString text(int column);
    // The loader, then the value is stored and the column marked for the next update, then the state
    // step; a step that fails leaves the new value in the object.
    void setText(int column, const QString& value);
    // The value as it stands, without reading the row.
    const QVariant& stored(int column) const { return m_values[size_t(column)]; }
    // Sets the value alone: no read, no state step, nothing marked for writing.
    void store(int column, const QVariant& value) { m_values[size_t(column)] = value; }

    // The connection Initialise gave; failing under source when there is none.
    DbConnection& database(const QString& source) const;
    const DbConnectionPtr& connection() const { return m_db; }

    void GetAttributes();
    void SetStateForLet();

    // Writes the columns marked WrittenByClass into the row being added (inserting) or edited, after every
    // other column has been set.
    virtual void writeOwnColumns(DbRecordset& set, bool inserting);
    // The failure of an insert or update as the user is to read it; the source is set afterwards.
    virtual TrovellaError explainWriteFailure(const TrovellaError& e) const;

private:
    void UpdateObject();
    void InsertObject();
    void DeleteObject();
    void resetValues(bool keepKept);
    void writeColumns(DbRecordset& set, bool inserting);
    const RecordColumn& column(int index) const { return m_table->columns[index]; }

    const RecordTable* m_table;
    std::array<QVariant, MaxColumns> m_values;
    QString m_key;
    RecordState m_state = RecordState::Unchanged;
    bool m_loaded = false;
    unsigned m_dirty = 0; // one bit a column: set since the row was read or written
    DbConnectionPtr m_db;
};
