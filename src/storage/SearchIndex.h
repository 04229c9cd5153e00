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
        bool cancelled = false; // given up on request: the hits are not the answer
    };

    using Progress = std::function<void(qint64 done, qint64 total)>;
    // Asked between the short pieces of a long read: true gives the search up.
    using Cancelled = std::function<bool()>;

    // Whether the index exists in this format with its triggers.
    bool exists();
    // Items noted and not yet indexed; every item when there is no index.
    qint64 pendingCount();

    // Creates the index when it is missing, in another format, damaged or out of step with the items
    // (its row count differs), and indexes every noted item; all in one transaction (a savepoint inside
    // the caller's), so a failure leaves the library as it was. Throws the engine's failure.
    // For the open: the check reads the index's structure and counts its rows. Counting the items reads
    // every page of the items' table; a caller that counts them anyway (the tree's fill) passes
    // countRows false and compares indexedCount() with its own count afterwards.
    void bringUpToDate(const Progress& progress = {}, bool countRows = true);
    // Rows the index holds.
    qint64 indexedCount();
    // Builds the index anew from the items, in one savepoint.
    void rebuild(const Progress& progress = {});
    // Indexes the noted items, inside the caller's transaction, without the open's check; nothing to do
    // without an index.
    void indexPending();
    // Removes the index and its triggers and tables.
    void drop();

    // The items that hold every term, best first, at most limit of them. With an index, noted items
    // are read and checked one by one; without one, every item is.
    // Outside a transaction no read holds the library for long (a rollback journal makes a commit on
    // another connection wait for every reader): the scan reads in pieces of a few milliseconds, and
    // noted items one at a time, so a writer waits at most one piece.
    Result find(const SearchText::Query& query, int limit, const Cancelled& cancelled = {});
    // The same answer from reading every item's texts, never the index.
    Result scan(const SearchText::Query& query, int limit, const Cancelled& cancelled = {});

    // The snippet of a hit in an item's texts (the five fields); false when no field holds a term.
    static bool describeHit(const QString (&fields)[5], const QStringList& terms, Hit& hit);

private:
    enum class Check
    {
        None,
        Structure,
        StructureAndRows
    };
    void update(const Progress& progress, Check check, bool anew = false);
    Result findIndexed(const SearchText::Query& query, int limit, const Cancelled& cancelled);
    DbConnection& m_db;
};
