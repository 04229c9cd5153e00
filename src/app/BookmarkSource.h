#pragma once

// What the bookmarks pane needs of the open library, and no more: the list of bookmarks and the removal
// of one. CodeLibrary is the one source; a pane includes this header, never the library's own.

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
    virtual void removeBookmark(const QString& sBookmarkId) = 0;
};
