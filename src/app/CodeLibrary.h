#pragma once

#include "Database.h"

#include <QString>

#include <vector>

// The application layer: every operation the window and the panes run on a library, as plain calls
// with plain values, without widgets. The slots of the window and the panes turn widget state into one
// call here and show what it answers; no SQL text lives above this layer.
//
// One object per open library. It shares the connection with the record objects that the panes hold.
class CodeLibrary
{
public:
    explicit CodeLibrary(DbConnectionPtr db);
    ~CodeLibrary();
    CodeLibrary(const CodeLibrary&) = delete;
    CodeLibrary& operator=(const CodeLibrary&) = delete;

    DbConnectionPtr connection() const { return m_db; }
    QString path() const;

    // --- the tree (CodeLibrary_Tree.cpp)
    // Each writes the library only; the caller then tells the tree's model. A failure throws
    // (TrovellaError) and leaves the library as it was.
    // A new item "New Code item" under parentId (0: the top level); answers its ID.
    qint64 addItem(qint64 parentId, const QString& sDescription = QStringLiteral("New Code item"));
    // One update of the item's description.
    void renameItem(qint64 itemId, const QString& sDescription);
    // Deletes the items with their bookmarks and stored files in one transaction, all or none.
    void deleteSubtree(const std::vector<qint64>& itemIds);
    // One update of the item's ParentID (0: the top level); the items below it keep theirs.
    void moveItem(qint64 itemId, qint64 newParentId);
    // The item's code, as a drag offers it to other programs.
    QString itemCode(qint64 itemId);

private:
    DbConnectionPtr m_db;
};
