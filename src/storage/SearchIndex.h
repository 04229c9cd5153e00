#pragma once

#include "Database.h"
#include "LibrarySearch.h"
#include "SearchText.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

struct sqlite3;

// The search index of a library: item descriptions, code, notes, usage texts and the names of stored
// files, folded (SearchText). It lives in the library file beside the program's tables and changes
// none of them:
// - CodeSearchText, an FTS5 table with the trigram tokenizer, contentless and without positions
//   (detail=none): it only tells which items may hold a query's runs of three characters. Every
//   candidate is checked against its item's current texts, which the hit's snippet reads anyway, so an
//   answer never depends on the index being exact: an item indexed again keeps its older runs as false
//   candidates (a contentless table cannot delete in this engine), a deleted item reads as gone.
// - CodeSearchNamed, the same over the descriptions and file names only: for a word in many items the
//   items named by it come first.
// - CodeSearchItems, the items indexed, each with a fingerprint of its texts; CodeSearchPending, the
//   items changed since, noted by triggers in the writing connection's temporary schema (the file holds
//   none, so no write of another tool can fail for the index's sake; its changes are found by the
//   fingerprints, changedItems); CodeSearchState, the format and the build's state; CodeSearchFiles, an
//   index of CodeFiles by item so that a hit's file names are read directly.
// An item noted and not indexed yet is read and checked like a candidate, so an answer is never stale.
class SearchIndex
{
public:
    explicit SearchIndex(DbConnection& db);
    // A connection of the caller's own (a reader's, a builder's).
    explicit SearchIndex(sqlite3* db);

    using Field = LibrarySearch::Field;
    using Hit = LibrarySearch::Hit;
    using Result = LibrarySearch::Result;

    using Progress = std::function<void(qint64 done, qint64 total)>;
    // Asked between the short pieces of a long read: true gives the search up.
    using Cancelled = std::function<bool()>;

    // Whether the index exists in this format, every table and index of it in the expected shape (and
    // no trigger of the program's left in the file), built and ready to answer.
    bool exists();
    // The same, whatever this process found about its items (setAnswers): whether it needs a build.
    bool built();
    // The index is being built (SearchIndexBuild) or was left half-built: search reads every item.
    bool isBuilding();
    // Items indexed again (changed or gone) since the last build: their older runs are false
    // candidates; past a share of the items a build anew pays (needsRebuild).
    qint64 staleCount();
    bool needsRebuild();
    // The objects that keep the index current (the notes' table, the triggers, the files' index) in the
    // expected shape, made again when missing or different; whatever else another tool attached to the
    // index's tables (a trigger on them) is dropped. Leaves a built index as it is. True when anything
    // had to be repaired. Throws the engine's failure (read-only file, full disk).
    bool repairNotes();
    // Items noted and not yet indexed; every item when there is no index.
    qint64 pendingCount();

    // Creates the index when it is missing, in another format, damaged or out of step with the items
    // (its row count differs), and indexes every noted item; all in one transaction (a savepoint inside
    // the caller's), so a failure leaves the library as it was. Throws the engine's failure.
    // For the open: the check reads the index's structure and counts its rows. Counting the items reads
    // every page of the items' table; a caller that counts them anyway (the tree's fill) passes
    // countRows false and compares indexedCount() with its own count afterwards.
    void bringUpToDate(const Progress& progress = {}, bool countRows = true);
    // Items the index holds.
    qint64 indexedCount();
    // Builds the index anew from the items, in one savepoint.
    void rebuild(const Progress& progress = {});
    // Indexes the noted items, inside the caller's transaction, without the open's check; nothing to do
    // without an index. With a limit: at most that many of them (the lowest IDs); answers how many are
    // left noted.
    void indexPending();
    qint64 indexPending(qint64 limit);
    // Whether the built index answers for the items: its structure reads and it holds every item as it
    // is (changedItems is empty). Reads every item's texts.
    bool holdsEveryItem();
    // The items whose texts or file names differ from what the index holds of them (their fingerprints),
    // those it lacks and those it holds that are gone: what another tool changed, which no trigger noted.
    // Reads every item in short pieces, each its own read outside a transaction; stops early (the list
    // then incomplete) when cancelled answers true. A damaged index throws the engine's failure.
    QList<qint64> changedItems(const Cancelled& cancelled = {});
    // Notes the items, to be indexed again.
    void note(const QList<qint64>& ids);
    // For a connection that writes the library: the notes' table made or repaired (and triggers an older
    // version left in the file dropped) when not in shape, and this connection's own triggers made, so
    // that its changes are noted. Answers whether they are. Throws the engine's failure (read-only file).
    bool prepareNotes();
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
    void update(const Progress& progress, Check check, bool anew = false, qint64 limit = -1);
    Result findIndexed(const SearchText::Query& query, int limit, const Cancelled& cancelled);
    sqlite3* m_db;

public:
    // For the builder: the statements that make the index's objects, and the work of indexing items.
    static const QStringList& tableStatements();
    static QString format();
    static void createNotes(sqlite3* db);
    static void dropIndexTables(sqlite3* db);
    static void dropAll(sqlite3* db);
    static void setState(sqlite3* db, const QString& name, const QString& value);
    static QString stateValue(sqlite3* db, const QString& name);
    // Folds and indexes one item's texts (fields in the order of Field) into the index of db; the
    // statements are the builder's, made by prepareInsert.
    struct Inserter;
    struct InserterDeleter
    {
        void operator()(Inserter* ins) const;
    };
    static std::unique_ptr<Inserter, InserterDeleter> prepareInsert(sqlite3* db, const char* schema = "main");
    static void insertItem(Inserter& ins, qint64 id, const QString (&fields)[5], qint64 hash);
    // The same in two steps, so that the folding can run beside the engine's work: the texts the two
    // index tables take, and their insertion.
    static void indexedTexts(const QString (&fields)[5], QString& all, QString& names);
    static void insertTexts(Inserter& ins, qint64 id, const QString& all, const QString& names, qint64 hash);
    // The fingerprint the index keeps of an item: its four texts as stored (in the order of Field) and
    // its file names.
    static qint64 itemHash(const QByteArray (&texts)[4], const QString& fileNames);
    // The triggers that note this connection's changes to the items and their files, in its temporary
    // schema (never in the file); made when the notes' table is there in shape. Answers whether they are.
    static bool attachNotes(sqlite3* db);
    static void detachNotes(sqlite3* db);
    // Whether the index of db's file (by device and inode, whatever path a connection took) answers for
    // its items in this process: false once another tool's changes were found and could not be noted
    // (a read-only library), so that search reads every item; true again once the index is current.
    static void setAnswers(sqlite3* db, bool answers);
};
