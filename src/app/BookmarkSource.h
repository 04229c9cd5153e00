#pragma once

// What the bookmarks pane and the add-bookmark dialog need of the open library, and no more: the list
// of bookmarks, adding and removing one. CodeLibrary is the one source; a pane or dialog includes this
// header, never the library's own.

#include <QList>
#include <QString>

struct BookmarkEntry
{
    QString sId;              // the bookmark's ID
    QString sCodeId;          // its item's ID
    QString sItemDescription; // its item's description
    QString sDescription;     // the bookmark's text as stored, line breaks included
};

class BookmarkSource
{
public:
    virtual ~BookmarkSource() = default;
    // Every bookmark whose item exists, in the order the engine returns them. Failures are thrown
    // (TrovellaError).
    virtual QList<BookmarkEntry> bookmarks() = 0;
    // Adds a bookmark with the text sText to the item sItemKey; answers its key.
    virtual QString addBookmark(const QString& sItemKey, const QString& sText) = 0;
    virtual void removeBookmark(const QString& sBookmarkId) = 0;
};
