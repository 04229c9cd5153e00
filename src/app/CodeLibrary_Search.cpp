#include "CodeLibrary.h"
#include "StorageValues.h"

#include "SearchIndexBuild.h"

#include <optional>

#include <sqlite3.h>

bool CodeLibrary::bringSearchIndexUpToDate(const SearchProgress& progress, bool countItems)
{
    try {
        SearchIndex(*m_db).bringUpToDate(progress, countItems);
        m_searchIndexAvailable = true;
    } catch (const TrovellaError&) {
        // The index's work was one savepoint: nothing of it is left, and the library opens without it.
        m_searchIndexAvailable = false;
    }
    return m_searchIndexAvailable;
}

bool CodeLibrary::checkSearchIndexHolds(qint64 nItems, const SearchProgress&)
{
    // A build anew would hold the window up: the index's job (SearchIndexJob) counts and builds in the
    // background; until then a stale index only gives false candidates, which the texts' check removes,
    // and the noted items are read as they are.
    try {
        SearchIndex index(*m_db);
        m_searchIndexAvailable =
            index.exists() && (index.pendingCount() > 0 || index.indexedCount() == nItems);
    } catch (const TrovellaError&) {
        m_searchIndexAvailable = false;
    }
    return m_searchIndexAvailable;
}

bool CodeLibrary::searchIndexAvailable() const
{
    try {
        return SearchIndex(*m_db).exists();
    } catch (const TrovellaError&) {
        return false;
    }
}

void CodeLibrary::indexChanges()
{
    sqlite3* db = m_db->handle();
    const bool inTransaction = sqlite3_get_autocommit(db) == 0;
    try {
        SearchIndex index(*m_db);
        // A large import's items are left noted for the index's job: indexing them here would make the
        // command several times slower, and search reads noted items as they are meanwhile.
        if (index.exists() && index.pendingCount() <= SearchIndexBuild::InlinePending)
            index.indexPending();
    } catch (const TrovellaError&) {
        // A full disk or an I/O failure may end the whole transaction; then the command's own changes
        // are gone too and it must fail.
        if (inTransaction && sqlite3_get_autocommit(db) != 0)
            throw;
    }
}

LibrarySearch::Result CodeLibrary::findItems(const QString& userText, int limit)
{
    // The same matching and order whatever answers: the index when it is built and ready, else a scan.
    return SearchIndex(*m_db).find(SearchText::parseQuery(userText), limit);
}

bool CodeLibrary::itemStillExists(qint64 itemId)
{
    std::optional<DbStatement> q;
    try {
        q.emplace(m_db->handle(), "SELECT 1 FROM CodeItems WHERE ID = ?1", DbFailureSource{});
    } catch (const TrovellaError&) {
        return true; // cannot tell: the item is gone to as before
    }
    try {
        q->bind(1, itemId);
        return q->step();
    } catch (const TrovellaError&) {
        return false;
    }
}
