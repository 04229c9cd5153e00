#pragma once

#include "IDataObject.h"

#include <QDateTime>

class DbRecordset;

class CFileObject : public IDataObject
{
public:
    CFileObject() = default;

    QString CodeID();
    void setCodeID(const QString& sCodeID);
    QString Description();
    // Path of the file to copy in at the next Commit; also derives the description from its name.
    void setStoredFile(const QString& sFilename);
    // Writes the stored bytes to sFilename, 16 KiB at a time, into a file beside it that replaces it
    // whole at the end: a failure leaves an old file there as it was. The open library, its backup and
    // journal, the compaction's copies and anything that is no regular file are refused before anything
    // is written. False, with nothing written and nothing raised, when no row has the key.
    bool SaveToFile(const QString& sFilename);

    QString Key() const override;
    void Initialise(DbConnectionPtr oDB, const QString& sKey) override;
    void Delete() override;
    void Commit() override;

    RecordState state() const { return m_state; }
    QDateTime fileDateTime() const { return m_fileDateTime; }
    QDateTime dateAdded() const { return m_dateAdded; }

    // The description a path gives: the file name, with its extension appended when the name lacks it.
    static QString descriptionFromPath(const QString& path);

private:
    void GetAttributes();
    void SetStateForLet();
    void UpdateObject();
    void InsertObject();
    void DeleteObject();
    void SetDescriptionFromFile(const QString& path);
    // withDates: also sets OrigDateTime and DateAdded, before the bytes, as an insert needs.
    void StoreFileContents(DbRecordset& set, bool withDates);

    QString m_key;
    QString m_codeID;
    QString m_description;
    QString m_storedFile;
    QDateTime m_fileDateTime;
    QDateTime m_dateAdded;
    RecordState m_state = RecordState::Unchanged;
    bool m_loaded = false;
    bool m_contentsReplaced = false;
    DbConnectionPtr m_db;
};
