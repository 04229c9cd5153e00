#pragma once

// What the format routines of the application layer share; not for other layers.

#include "CodeLibrary.h"
#include "LibraryFormats.h"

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
        QString description, code, notes, usage, language;
    };
    const std::vector<Entry>& entries() const { return m_order; }
    bool wholeLibrary() const { return m_wholeLibrary; }
    Item read(const Entry& entry);
    QList<CodeLibrary::StoredFileEntry> storedFiles(CodeLibrary& library, const QString& key);
    void saveStoredFile(const QString& fileId, const QString& path);

private:
    DbConnectionPtr m_db;
    std::unique_ptr<DbTransaction> m_transaction;
    std::vector<Entry> m_order;
    bool m_wholeLibrary = false;
};

// The reader of a Markdown or VS Code snippet file.
std::unique_ptr<FormatReader> fileReader(Format format, const QString& path);
// The export to one Markdown or VS Code snippet file.
ExportReport exportFile(CodeLibrary& library, const QString& sItemKey, Format format, const QString& sPath,
                        const Progress& progress);

} // namespace LibraryFormats::Internal
