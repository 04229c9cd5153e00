#pragma once

// What the files pane needs of the open library, and no more: the files stored with one item, storing,
// exporting and deleting one. CodeLibrary is the one source; the pane includes this header, never the
// library's own.

#include <QDateTime>
#include <QList>
#include <QString>

struct StoredFileEntry
{
    QString sId;
    QString sDescription;
    QDateTime fileDateTime; // the file's own date and time when it was stored; invalid when unknown
    QDateTime dateAdded;
    qint64 nSize = 0; // bytes of the stored contents
};

class StoredFileSource
{
public:
    virtual ~StoredFileSource() = default;
    // The stored files of the item sItemKey, in the order the engine returns them. A listing gives what
    // it can read: a failing query gives no rows, a field that cannot be read is left empty. Never throws.
    virtual QList<StoredFileEntry> storedFiles(const QString& sItemKey) = 0;
    // Stores the file at sPath with the item sItemKey, streamed in pieces; answers the new row's key.
    virtual QString storeFile(const QString& sItemKey, const QString& sPath) = 0;
    // Writes the stored file sFileId to sTarget, replacing it whole at the end (the program's own files
    // and anything that is no regular file are refused). False, with nothing written, when no row has
    // that key (another program may have deleted it).
    virtual bool exportStoredFile(const QString& sFileId, const QString& sTarget) = 0;
    virtual void deleteStoredFile(const QString& sFileId) = 0;
};
