#pragma once

#include "Database.h"
#include "SearchIndex.h"

#include <QString>
#include <functional>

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

private:
    DbConnectionPtr m_db;

    // --- search
public:
    using SearchProgress = std::function<void(qint64 done, qint64 total)>;

    // Creates, repairs or brings up to date the library's search index (see SearchIndex), for the
    // open: a library changed by another tool, one without an index or one whose index is damaged or
    // out of step gets a current one. progress is told how far it is, every few hundred items, when
    // there is anything to index. Never throws: when the index cannot be built (a full disk, a
    // read-only file) the library is as it was and searchIndexAvailable() is false.
    bool bringSearchIndexUpToDate(const SearchProgress& progress = {});
    // Whether search answers from the index; false before bringSearchIndexUpToDate and after it failed:
    // search then reads every item's texts.
    bool searchIndexAvailable() const { return m_searchIndexAvailable; }

    // Indexes the items that the index's triggers noted in the caller's transaction, so that the index
    // is current when it commits; call it just before the commit of every command that writes items or
    // stored files. When the index cannot be written the items stay noted (search reads them as they
    // are) and the command goes on; the engine's failure is thrown only when it took the caller's whole
    // transaction back.
    void indexChanges();

    // The items that hold every word of userText (taken literally), best first: from the index when it
    // is available, else from reading every item.
    SearchIndex::Result findItems(const QString& userText, int limit);

private:
    bool m_searchIndexAvailable = false;
};
