#include "CodeLibrary.h"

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

bool CodeLibrary::checkSearchIndexHolds(qint64 nItems, const SearchProgress& progress)
{
    if (!m_searchIndexAvailable)
        return false;
    try {
        SearchIndex index(*m_db);
        if (index.pendingCount() == 0 && index.indexedCount() != nItems)
            index.rebuild(progress);
    } catch (const TrovellaError&) {
        m_searchIndexAvailable = false;
    }
    return m_searchIndexAvailable;
}

void CodeLibrary::indexChanges()
{
    sqlite3* db = m_db->handle();
    const bool inTransaction = sqlite3_get_autocommit(db) == 0;
    try {
        SearchIndex(*m_db).indexPending();
    } catch (const TrovellaError&) {
        // A full disk or an I/O failure may end the whole transaction; then the command's own changes
        // are gone too and it must fail.
        if (inTransaction && sqlite3_get_autocommit(db) != 0)
            throw;
    }
}

SearchIndex::Result CodeLibrary::findItems(const QString& userText, int limit)
{
    SearchIndex index(*m_db);
    const SearchText::Query query = SearchText::parseQuery(userText);
    return m_searchIndexAvailable ? index.find(query, limit) : index.scan(query, limit);
}
