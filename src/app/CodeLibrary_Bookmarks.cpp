// Bookmarks: the list of all of them, adding one to an item, removing one.

#include "CodeLibrary.h"
#include "StorageValues.h"

#include "CBookmark.h"

namespace {

// The inner join leaves out a bookmark whose CodeID matches no item. Both tables have a
// Description column, so bookmarks() asks for each with its table's name in front.
const QString BookmarkListSql =
    QStringLiteral("SELECT Bookmarks.ID, Bookmarks.CodeID, CodeItems.Description, ") +
    QStringLiteral("Bookmarks.Description FROM Bookmarks INNER JOIN ") +
    QStringLiteral("CodeItems ON Bookmarks.codeID = CodeItems.ID");

} // namespace

QList<CodeLibrary::BookmarkEntry> CodeLibrary::bookmarks()
{
    QList<BookmarkEntry> entries;
    std::unique_ptr<DbRecordset> rs = m_db->openRecordset(BookmarkListSql, DbRecordsetKind::Snapshot);
    // Start and end at once means there are no rows: moveFirst is passed over and the list stays
    // empty.
    if (!(rs->isBof() && rs->isEof())) {
        rs->moveFirst();
        while (!rs->isEof()) {
            BookmarkEntry entry;
            entry.sId = rs->value(QStringLiteral("ID")).toString();
            entry.sItemDescription = rs->value(QStringLiteral("CodeItems.Description")).toString();
            entry.sCodeId = rs->value(QStringLiteral("CodeID")).toString();
            entry.sDescription = rs->value(QStringLiteral("bookmarks.Description")).toString();
            entries.append(std::move(entry));
            rs->moveNext();
        }
    }
    rs->close();
    return entries;
}

// The empty key starts a new bookmark instead of loading one. Its key is read after Commit, once
// the bookmark has been stored, and handed to the caller.
QString CodeLibrary::addBookmark(const QString& sItemKey, const QString& sText)
{
    CBookmark oBookmark;
    oBookmark.Initialise(m_db, QString());
    oBookmark.setCodeItemKey(sItemKey);
    oBookmark.setDescription(sText);
    oBookmark.Commit();
    return oBookmark.Key();
}

// Delete alone does not finish the removal; the Commit after it does, the same pair of calls as in
// deleteStoredFile.
void CodeLibrary::removeBookmark(const QString& sBookmarkId)
{
    CBookmark oBookmark;
    oBookmark.Initialise(m_db, sBookmarkId);
    oBookmark.Delete();
    oBookmark.Commit();
}

ItemRecord CodeLibrary::item(const QString& sItemKey)
{
    auto oCodeItem = std::make_shared<CCodeItem>();
    oCodeItem->Initialise(m_db, sItemKey);
    return itemRecord(std::move(oCodeItem));
}
