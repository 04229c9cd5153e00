#pragma once

#include "Database.h"
#include "SearchText.h"

#include <QList>
#include <QString>
#include <functional>

// The full-text index of a library: item descriptions, code, notes, usage texts and the names of
// stored files, folded (SearchText), in an FTS5 table with the trigram tokenizer, so that any part of
// a word finds it. It lives in the library file beside the program's tables and touches none of
// them: triggers (plain SQL, so another tool's writes keep working) note each item whose texts or
// files change, and the program indexes the noted items; an item noted and not indexed yet is
// searched by reading its texts, so an answer is never stale.
class SearchIndex
{
public:
    explicit SearchIndex(DbConnection& db);

    enum class Field
    {
        Description = 0,
        Code = 1,
        Notes = 2,
        Usage = 3,
        FileNames = 4
    };

    struct Hit
    {
        qint64 id = 0;
        Field field = Field::Description; // where the first match is
        int position = 0;                 // of that match in the field's text (UTF-16 index)
        QString snippet;                  // one line around it
        QList<std::pair<int, int>> marks; // the matches within the snippet, [start, end)
    };

    struct Result
    {
        QList<Hit> hits;        // best first
        bool usedIndex = false; // false: the texts were scanned
        bool moreHits = false;  // the limit cut the list
    };

    using Progress = std::function<void(qint64 done, qint64 total)>;

    // Whether the index exists in this format with its triggers.
    bool exists();
    // Items noted and not yet indexed; every item when there is no index.
    qint64 pendingCount();

    // Creates the index when it is missing, in another format or damaged, and indexes every noted item;
    // all in one transaction (a savepoint inside the caller's), so a failure leaves the library as it
    // was. Throws the engine's failure.
    void bringUpToDate(const Progress& progress = {});
    // Indexes the noted items, inside the caller's transaction; nothing to do without an index.
    void indexPending();
    // Removes the index and its triggers and tables.
    void drop();

    // The items that hold every term, best first, at most limit of them. With an index, noted items
    // are read and checked one by one; without one, every item is.
    Result find(const SearchText::Query& query, int limit);
    // The same answer from reading every item's texts, never the index.
    Result scan(const SearchText::Query& query, int limit);

    // The snippet of a hit in an item's texts (the five fields); false when no field holds a term.
    static bool describeHit(const QString (&fields)[5], const QStringList& terms, Hit& hit);

private:
    DbConnection& m_db;
};
