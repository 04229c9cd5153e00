#pragma once

#include "BookmarkSource.h"
#include "ItemRecord.h"
#include "LibraryFileIdentity.h"
#include "LibrarySearch.h"
#include "StoredFileSource.h"
#include "TreeRows.h"
#include "TrovellaError.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class DbConnection;
class ExchangeReader;
class ExchangeSaveFile;
class ExchangeWriter;
class LibraryLock;
class QIODevice;
struct ExchangeRecord;
// The storage layer's connection, opaque above src/app: only src/app and storage's own tests make a
// CodeLibrary over one or read it back.
using DbConnectionPtr = std::shared_ptr<DbConnection>;

// The application layer: every operation the window and the panes run on a library, as plain calls
// with plain values, without widgets. The slots of the window and the panes turn widget state into one
// call here and show what it answers; no SQL text lives above this layer.
//
// One object per open library, shared by the window and the panes it is handed to; the item records
// (ItemRecord) it gives out share its connection. It keeps little beyond the connection, so a test or a
// tool may make one of its own over a connection and work on the very same library.
//
// Failures are thrown as TrovellaError with the numbers, sources and descriptions the window's and the
// panes' reports have always shown; the callers catch and report them under their own routine names.
class CodeLibrary : public BookmarkSource, public StoredFileSource
{
public:
    explicit CodeLibrary(DbConnectionPtr db);
    ~CodeLibrary();
    CodeLibrary(const CodeLibrary&) = delete;
    CodeLibrary& operator=(const CodeLibrary&) = delete;

    DbConnectionPtr connection() const { return m_db; }
    QString path() const;
    // Closes the connection now, for everyone that shares it (the records the panes hold): the file is
    // let go; every later call fails.
    void close();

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
    // The tree's columns of every code item, ID, ParentID and Description (columns 0, 1, 2), in no
    // particular order, read forward once: what CodeTreeModel::fill reads. A failure throws.
    TreeRows treeRows();
    // Its statement, for the benchmarks' limits.
    static const QString TreeStatement;

    // --- opening, the start-up backup and the exit compaction (CodeLibrary.cpp) ---

    // Opens the library at sPath for this program. The lock is taken on the file first (a lock held on
    // another file is let go), so that no other program that has it open loses its changes to ours:
    // such a library is refused (LibraryLock::LibraryInUse). A damaged file, or another program's
    // database that has neither of the two tables every library has, is refused before anything is
    // written to it. The exit compaction's copies that killed runs left beside it are removed. On
    // failure nothing is open and the lock is let go, so the caller must have closed every connection
    // of its own to the file before (giving up the lock drops the engine's locks of this process too).
    // The schema is not checked yet: CheckDBVersion and CheckCodeFilesTable follow.
    static std::shared_ptr<CodeLibrary> open(const QString& sPath, LibraryLock& lock);
    // The cheap checks of open that need no connection: a regular file that starts as a database does.
    // Anything else (nothing there, a folder, a pipe, an empty or other file) is thrown, described for
    // the user, and the file is not opened beyond its first bytes.
    static void checkLibraryFile(const QString& sPath);
    // A new library with all four tables and no rows. Never replaces an existing file: answers false
    // then. A failure is thrown.
    static bool createEmptyLibrary(const QString& sPath);
    // Makes sure CodeDBVersion exists and holds a row; answers the stored version text, or a null text
    // when it cannot be read (nothing else is reported). A failing repair is thrown.
    QString CheckDBVersion();
    // Makes sure CodeFiles exists. A failing repair is thrown; any other failure is swallowed.
    void CheckCodeFilesTable();
    // Puts right the program's own tables (ItemLanguage's) when another tool changed them. A failure
    // is thrown; the library stays open.
    void repairProgramTables();
    // The file that was opened, for the exit compaction.
    LibraryFileIdentity fileIdentity() const;

    // The start-up backup of the closed library at sLibrary: compacted into a new file beside sBackup,
    // flushed, checked to be a library, then renamed over the old backup in one step. On failure the
    // old backup is left as it was and the new file is removed.
    static void replaceBackup(const QString& sLibrary, const QString& sBackup);
    // The exit compaction of the closed library at sPath, only when it is still the file that was
    // opened (`opened`, fileIdentity() of its connection) and only when it pays (less than 1% of the
    // file and under 1 MB free: skipped); sScratch is never deleted (see DbConnection::compactInPlace).
    static void compactInPlace(const QString& sPath, const QString& sScratch,
                               const LibraryFileIdentity& opened);

    // --- exchange files: import and export (CodeLibrary_Exchange.cpp) ---

    struct ImportProgress
    {
        // Once the count is read, before the first record.
        std::function<void(qint32 nCount)> started;
        // After each record: its number (from 1), the record as read, the key of its new row.
        std::function<void(qint32 nRecord, const ExchangeRecord& record, const QString& sNewKey)> recordDone;
    };
    struct ImportResult
    {
        qint32 imported = 0;   // records added
        qint32 count = 0;      // the file's record count
        bool cutShort = false; // the file ended before its count: only `imported` whole records were there
    };
    // Adds every item of the exchange file at sPath under the item sTargetKey ("0": the top level),
    // with new keys, in one transaction: any failure takes back every row of this import and is thrown.
    ImportResult importFile(const QString& sPath, const QString& sTargetKey,
                            const ImportProgress& progress = {});
    // The same from a device opened for reading (the fuzzer and the tests feed bytes).
    ImportResult importRecords(QIODevice& device, const QString& sTargetKey,
                               const ImportProgress& progress = {});

    // One export to an exchange file: the caller's walk hands it the items in the file's order.
    // Nothing reaches sPath before commit(): the bytes go to a file beside it that then replaces it
    // whole; an export given up (destroyed before commit, or after a failure) leaves an old file as it
    // was and no partial one behind. All items are read in one transaction, from one state of the
    // library; nothing is written to it.
    class ExchangeExport
    {
    public:
        // Refuses sPath when it is the open library, its journal or backup, one of the compaction's
        // copies, or no regular file (a pipe would block the export) (FileFailure, source "frmTrovella");
        // then makes the file beside it and writes the count.
        ExchangeExport(CodeLibrary& library, const QString& sPath, qint32 nCount);
        ~ExchangeExport();
        ExchangeExport(const ExchangeExport&) = delete;
        ExchangeExport& operator=(const ExchangeExport&) = delete;

        // The record of the item sItemKey, read through its record object; sParentNodeKey is the tree
        // key of its parent's node ("ROOT" at the top level). A text the format cannot hold is refused
        // naming the item.
        void writeItem(const QString& sItemKey, const QString& sParentNodeKey);
        // Hands over the last bytes and ends the read. Answers the number of records that hold
        // characters the file cannot, which are written as '?': the caller may still give up.
        qint32 finish();
        // Puts the file in place of sPath.
        void commit();

    private:
        DbConnectionPtr m_db;
        std::unique_ptr<ExchangeSaveFile> m_file;
        std::unique_ptr<ExchangeWriter> m_writer; // after m_file: goes first
        std::unique_ptr<ExchangeRecord> m_record;
        bool m_inTransaction = false;
    };

    // --- bookmarks (CodeLibrary_Bookmarks.cpp) ---

    using BookmarkEntry = ::BookmarkEntry;
    // Every bookmark whose item exists, in the order the engine returns them.
    QList<BookmarkEntry> bookmarks() override;
    // Adds a bookmark with the text sText to the item sItemKey; answers its key.
    QString addBookmark(const QString& sItemKey, const QString& sText) override;
    void removeBookmark(const QString& sBookmarkId) override;
    // The record of the item a bookmark names, unread until first used.
    ItemRecord bookmarkedItem(const QString& sCodeId) { return item(sCodeId); }

    // The record of the item with that key, for the code pane, unread until first used.
    ItemRecord item(const QString& sItemKey);

    // --- stored files (CodeLibrary_Files.cpp) ---

    using StoredFileEntry = ::StoredFileEntry;
    QList<StoredFileEntry> storedFiles(const QString& sItemKey) override;
    // The names of the files stored with sItemKey.
    QStringList storedFileNames(const QString& sItemKey);
    QString storeFile(const QString& sItemKey, const QString& sPath) override;
    bool exportStoredFile(const QString& sFileId, const QString& sTarget) override;
    void deleteStoredFile(const QString& sFileId) override;

    // --- the language a user chose for an item (CodeLibrary_Tree.cpp; ItemLanguage) ---

    // The stored choice; empty when there is none or it cannot be read (the item shows the guess).
    QString languageChoice(const QString& sItemKey);
    // Stores the choice; an empty language removes it. A failure throws and changes nothing.
    void setLanguageChoice(const QString& sItemKey, const QString& language);

    // --- item texts for print (CodeLibrary_Files.cpp) ---

    struct ItemTexts
    {
        QString sKey;
        QString description;
        QString code;
        QString notes;
        QString usage;
        QStringList fileNames;
    };
    // The texts of each item in sKeys, in that order, all read in one transaction so that they show one
    // state of the library. Nothing is written.
    QList<ItemTexts> itemTexts(const QStringList& sKeys);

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
    // countItems false leaves out counting the items against the index's rows (it reads every page of
    // the items' table); the caller then compares its own count with checkSearchIndexHolds.
    bool bringSearchIndexUpToDate(const SearchProgress& progress = {}, bool countItems = true);
    // After bringSearchIndexUpToDate(..., false): builds the index anew when it holds another number of
    // rows than nItems, the items the caller counted (the tree's fill). Never throws.
    bool checkSearchIndexHolds(qint64 nItems, const SearchProgress& progress = {});
    // Whether search answers from the index; false before bringSearchIndexUpToDate and after it failed:
    // search then reads every item's texts.
    bool searchIndexAvailable() const;

    // Indexes the items that the index's triggers noted in the caller's transaction, so that the index
    // is current when it commits; call it just before the commit of every command that writes items or
    // stored files. When the index cannot be written the items stay noted (search reads them as they
    // are) and the command goes on; the engine's failure is thrown only when it took the caller's whole
    // transaction back.
    void indexChanges();

    // The items that hold every word of userText (taken literally), best first: from the index when it
    // is built and ready, else from reading every item; the same answer, in the same order, either way
    // (up to 2,000 candidates; see SearchIndex::find). Every hit holds all the words in its texts as
    // they are now. The search of the program: the window's worker runs the same SearchIndex::find.
    LibrarySearch::Result findItems(const QString& userText, int limit);
    // Whether the item is in the library now (another program may have deleted a hit's item).
    bool itemStillExists(qint64 itemId);

private:
    bool m_searchIndexAvailable = false;
};
