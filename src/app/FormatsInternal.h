#pragma once

// What the format routines of the application layer share; not for other layers.

#include "CodeLibrary.h"
#include "DbStatement.h"
#include "LibraryFormats.h"
#include "StorageValues.h"

#include <QHash>

#include <memory>
#include <vector>

class FormatReader;

namespace LibraryFormats::Internal {

// The items of a subtree in the tree's pre-order, read in one transaction (one state of the library).
class SubtreeWalk
{
public:
    // sItemKey "0": the whole library. Throws InvalidKey (3075) for an item that is not there.
    SubtreeWalk(CodeLibrary& library, const QString& sItemKey);
    ~SubtreeWalk();
    SubtreeWalk(const SubtreeWalk&) = delete;
    SubtreeWalk& operator=(const SubtreeWalk&) = delete;

    struct Node
    {
        qint64 id = 0;
        QString description;
    };
    struct Entry
    {
        qint64 id = 0;
        int depth = 0;
        bool hasChildren = false;
    };
    struct Item
    {
        QString key;
        int depth = 0;
        bool hasChildren = false;
        QString description;
        QByteArray code; // UTF-8, as the library holds it: a folder export writes it without a detour
        QString notes, usage, language;
    };
    const std::vector<Entry>& entries() const { return m_order; }
    bool wholeLibrary() const { return m_wholeLibrary; }
    Item read(const Entry& entry);
    struct StoredFile
    {
        QString id;
        QString description;
    };
    // The stored files of an item, from one query of them all made with the walk.
    QList<StoredFile> storedFiles(qint64 itemId) const { return m_files.value(itemId); }
    void saveStoredFile(const QString& fileId, const QString& path);

private:
    DbConnectionPtr m_db;
    std::unique_ptr<DbTransaction> m_transaction;
    std::unique_ptr<DbStatement> m_itemQuery; // prepared once for the whole walk
    std::vector<Entry> m_order;
    QHash<qint64, QString> m_languages;       // the users' choices, read once
    QHash<qint64, QList<StoredFile>> m_files; // by item
    bool m_wholeLibrary = false;
};

// The reader of a Markdown or VS Code snippet file.
std::unique_ptr<FormatReader> fileReader(Format format, const QString& path);
// The export to one Markdown or VS Code snippet file.
ExportReport exportFile(CodeLibrary& library, const QString& sItemKey, Format format, const QString& sPath,
                        const Progress& progress);

} // namespace LibraryFormats::Internal
