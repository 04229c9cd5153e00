#pragma once

#include "CRecordObject.h"

#include <QDateTime>

// Keeps the design's name, which the failures' sources print ("CFileObject::CFileObject_SaveToFile").
class CFileObject : public CRecordObject
{
public:
    CFileObject();

    QString CodeID() { return text(CodeIdColumn); }
    void setCodeID(const QString& sCodeID) { setText(CodeIdColumn, sCodeID); }
    QString Description() { return text(DescriptionColumn); }
    // Path of the file to copy in at the next Commit; also derives the description from its name.
    void setStoredFile(const QString& sFilename);
    // A name other than the file's own (after setStoredFile), at most 50 characters.
    void setDescription(const QString& sDescription) { setText(DescriptionColumn, sDescription); }
    // Writes the stored bytes to sFilename, 16 KiB at a time, into a file beside it that replaces it
    // whole at the end: a failure leaves an old file there as it was. The open library, its backup and
    // journal, the compaction's copies and anything that is no regular file are refused before anything
    // is written. False, with nothing written and nothing raised, when no row has the key.
    bool SaveToFile(const QString& sFilename);

    // The stored-file path and the two dates stay as they were.
    void Initialise(DbConnectionPtr oDB, const QString& sKey) override;

    QDateTime fileDateTime() const { return stored(FileDateColumn).toDateTime(); }
    QDateTime dateAdded() const { return stored(DateAddedColumn).toDateTime(); }

    // The description a path gives: the file name, with its extension appended when the name lacks it.
    static QString descriptionFromPath(const QString& path);

protected:
    // An insert stores the file with both dates; an update stores it again only when its contents were
    // replaced, and never writes the dates.
    void writeOwnColumns(DbRecordset& set, bool inserting) override;
    TrovellaError explainWriteFailure(const TrovellaError& e) const override;

private:
    // In the order of the table's declaration in CFileObject.cpp.
    enum Column
    {
        IdColumn,
        CodeIdColumn,
        DescriptionColumn,
        DateAddedColumn,
        FileDateColumn
    };
    static const RecordTable& codeFiles();

    // withDates: also sets OrigDateTime and DateAdded, before the bytes, as an insert needs.
    void StoreFileContents(DbRecordset& set, bool withDates);

    QString m_storedFile;
    bool m_contentsReplaced = false;
};
