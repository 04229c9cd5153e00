/*
 * Builds the full-text index inside the library file and keeps it in step with the items. Triggers
 * write the ID of each touched item to CodeSearchPending; update() works through that list,
 * replaces each item's row in CodeSearch with its folded texts and then empties the list. A full
 * build takes the same path, with every item noted first. bringUpToDate, rebuild and indexPending
 * differ in the check they ask update() for and in whether it starts anew. The work runs in a
 * savepoint, and damage met there leads to one more try that builds from nothing.
 */
#include "SearchIndex.h"
#include "SearchSql.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <limits>
#include <sqlite3.h>

namespace {

// Raised when the folding or the tables change, so that an index of an older form is built anew.
const QString Format = QStringLiteral("1");

// The triggers note changed items; each one is a plain statement that any SQLite client can run.
const char* const CreateStatements[] = {
    "CREATE VIRTUAL TABLE CodeSearch USING fts5(Description, Code, Notes, Usage, FileNames, "
    "tokenize='trigram')",
    "CREATE TABLE CodeSearchPending(ID INTEGER PRIMARY KEY)",
    "CREATE TABLE CodeSearchState(Name TEXT PRIMARY KEY, Value TEXT)",
    "CREATE TRIGGER CodeSearch_ItemAdded AFTER INSERT ON CodeItems WHEN new.ID IS NOT NULL BEGIN "
    "INSERT OR IGNORE INTO CodeSearchPending(ID) VALUES(CAST(new.ID AS INTEGER)); END",
    "CREATE TRIGGER CodeSearch_ItemChanged AFTER UPDATE OF ID, Description, Code, Notes, Example ON "
    "CodeItems "
    "BEGIN INSERT OR IGNORE INTO CodeSearchPending(ID) SELECT CAST(old.ID AS INTEGER) WHERE old.ID IS NOT "
    "NULL; INSERT OR IGNORE INTO CodeSearchPending(ID) SELECT CAST(new.ID AS INTEGER) WHERE new.ID IS NOT "
    "NULL; END",
    "CREATE TRIGGER CodeSearch_ItemRemoved AFTER DELETE ON CodeItems WHEN old.ID IS NOT NULL BEGIN "
    "INSERT OR IGNORE INTO CodeSearchPending(ID) VALUES(CAST(old.ID AS INTEGER)); END",
};
// Kept apart because a trigger cannot be created on a table that does not exist, and a library may
// lack CodeFiles. They note the owning item, not the file: moving a file from item 3 to item 8
// notes both.
const char* const FileTriggers[] = {
    "CREATE TRIGGER CodeSearch_FileAdded AFTER INSERT ON CodeFiles WHEN new.CodeID IS NOT NULL BEGIN "
    "INSERT OR IGNORE INTO CodeSearchPending(ID) VALUES(CAST(new.CodeID AS INTEGER)); END",
    "CREATE TRIGGER CodeSearch_FileChanged AFTER UPDATE OF CodeID, Description ON CodeFiles BEGIN "
    "INSERT OR IGNORE INTO CodeSearchPending(ID) SELECT CAST(old.CodeID AS INTEGER) WHERE old.CodeID IS NOT "
    "NULL; INSERT OR IGNORE INTO CodeSearchPending(ID) SELECT CAST(new.CodeID AS INTEGER) WHERE new.CodeID "
    "IS NOT NULL; END",
    "CREATE TRIGGER CodeSearch_FileRemoved AFTER DELETE ON CodeFiles WHEN old.CodeID IS NOT NULL BEGIN "
    "INSERT OR IGNORE INTO CodeSearchPending(ID) VALUES(CAST(old.CodeID AS INTEGER)); END",
};
// The order counts: exists() always asks for the first three, and for the last three when
// CodeFiles exists.
const char* const TriggerNames[] = {"CodeSearch_ItemAdded",   "CodeSearch_ItemChanged",
                                    "CodeSearch_ItemRemoved", "CodeSearch_FileAdded",
                                    "CodeSearch_FileChanged", "CodeSearch_FileRemoved"};

} // namespace

using namespace SearchSql;

SearchIndex::SearchIndex(DbConnection& db) : m_db(db) {}

bool SearchIndex::exists()
{
    sqlite3* db = m_db.handle();
    if (!objectExists(db, "table", "CodeSearch") || !objectExists(db, "table", "CodeSearchPending") ||
        !objectExists(db, "table", "CodeSearchState"))
        return false;
    // When CodeFiles is added after the index was built, its triggers are missing and the answer
    // turns false, so the next bringUpToDate builds anew and file names are followed from then on.
    const bool files = objectExists(db, "table", "CodeFiles");
    for (int i = 0; i < 6; ++i)
        if ((i < 3 || files) && !objectExists(db, "trigger", TriggerNames[i]))
            return false;
    Statement q(db, "SELECT Value FROM CodeSearchState WHERE Name = 'format'");
    return q.step() && q.text(0) == Format;
}

qint64 SearchIndex::pendingCount()
{
    sqlite3* db = m_db.handle();
    if (!exists()) {
        Statement q(db, "SELECT count(*) FROM CodeItems WHERE ID IS NOT NULL");
        return q.step() ? q.integer(0) : 0;
    }
    Statement q(db, "SELECT count(*) FROM CodeSearchPending");
    return q.step() ? q.integer(0) : 0;
}

namespace {

void dropIndexObjects(sqlite3* db)
{
    // The triggers go first: one left behind without CodeSearchPending would make writes to the
    // items fail.
    for (const char* name : TriggerNames)
        exec(db, QByteArray(QByteArray("DROP TRIGGER IF EXISTS ") + name).constData());
    // Called directly for its result code, since a failure here leads to the repair below.
    if (sqlite3_exec(db, "DROP TABLE IF EXISTS CodeSearch", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // An index whose structure is damaged cannot be opened, not even to be dropped: its structure
        // and settings are put back to those of an empty index first.
        exec(db, "CREATE TABLE IF NOT EXISTS main.CodeSearch_data(id INTEGER PRIMARY KEY, block BLOB)");
        exec(db, "CREATE TABLE IF NOT EXISTS main.CodeSearch_config(k PRIMARY KEY, v) WITHOUT ROWID");
        exec(db, "DROP TABLE IF EXISTS temp.CodeSearchBlank");
        // Columns and tokenizer must equal those of CodeSearch, because the blank table's stored
        // structure and settings are copied into it.
        exec(db, "CREATE VIRTUAL TABLE temp.CodeSearchBlank USING fts5(Description, Code, Notes, Usage, "
                 "FileNames, tokenize='trigram')");
        exec(db, "DELETE FROM main.CodeSearch_data");
        exec(db,
             "INSERT INTO main.CodeSearch_data(id, block) SELECT id, block FROM temp.CodeSearchBlank_data");
        exec(db, "DELETE FROM main.CodeSearch_config");
        exec(db, "INSERT INTO main.CodeSearch_config(k, v) SELECT k, v FROM temp.CodeSearchBlank_config");
        exec(db, "DROP TABLE temp.CodeSearchBlank");
        exec(db, "DROP TABLE CodeSearch");
    }
    exec(db, "DROP TABLE IF EXISTS CodeSearchPending");
    exec(db, "DROP TABLE IF EXISTS CodeSearchState");
}

} // namespace

void SearchIndex::drop()
{
    sqlite3* db = m_db.handle();
    Savepoint sp(db);
    dropIndexObjects(db);
    sp.release();
}

namespace {

// Whether the index answers for the items it holds: its structure reads, and it holds one row for each
// item not noted (another tool may have emptied the notes, or restored an older copy of the index).
// A damaged index throws the engine's failure.
bool inStep(sqlite3* db, bool countRows)
{
    {
        // A MATCH makes FTS5 read its structure; whether a row comes back does not matter. The
        // word has three letters because the trigram tokenizer finds nothing for fewer.
        Statement probe(db, "SELECT rowid FROM CodeSearch WHERE CodeSearch MATCH '\"the\"' LIMIT 1");
        probe.step();
    }
    if (!countRows)
        return true;
    // CodeSearch_docsize has one row for each indexed row. With 100 items, two changed and one
    // added since the last update, it holds 99 rows; without the two noted ones 97 remain, equal
    // to the 100 items less three noted. DISTINCT is needed because an ID held twice gets one
    // index row.
    Statement q(db,
                "SELECT (SELECT count(*) FROM CodeSearch_docsize WHERE id NOT IN (SELECT ID FROM "
                "CodeSearchPending)) = (SELECT count(DISTINCT CAST(ID AS INTEGER)) FROM CodeItems WHERE ID "
                "IS NOT NULL AND CAST(ID AS INTEGER) NOT IN (SELECT ID FROM CodeSearchPending))");
    return q.step() && q.integer(0) == 1;
}

} // namespace

void SearchIndex::bringUpToDate(const Progress& progress, bool countRows)
{
    update(progress, countRows ? Check::StructureAndRows : Check::Structure);
}

qint64 SearchIndex::indexedCount()
{
    // Includes the old rows of noted items, so the number fits a count of the items only while
    // nothing is noted.
    Statement q(m_db.handle(), "SELECT count(*) FROM CodeSearch_docsize");
    return q.step() ? q.integer(0) : 0;
}

void SearchIndex::rebuild(const Progress& progress)
{
    update(progress, Check::None, true);
}

void SearchIndex::update(const Progress& progress, Check check, bool anew)
{
    sqlite3* db = m_db.handle();
    auto build = [&] {
        Savepoint sp(db);
        // exists() has to come before inStep(), which reads the index tables and would fail
        // without them.
        if (anew || !exists() || (check != Check::None && !inStep(db, check == Check::StructureAndRows))) {
            dropIndexObjects(db);
            for (const char* sql : CreateStatements)
                exec(db, sql);
            if (objectExists(db, "table", "CodeFiles"))
                for (const char* sql : FileTriggers)
                    exec(db, sql);
            // The value must equal Format: exists() would otherwise reject the new index, and each
            // bringUpToDate would build it again.
            exec(db, "INSERT INTO CodeSearchState(Name, Value) VALUES('format', '1')");
            exec(db, "INSERT OR IGNORE INTO CodeSearchPending(ID) SELECT CAST(ID AS INTEGER) FROM CodeItems "
                     "WHERE ID IS NOT NULL");
        }
        qint64 total = 0;
        if (progress) {
            Statement count(db, "SELECT count(*) FROM CodeSearchPending");
            total = count.step() ? count.integer(0) : 0;
        }
        // The progress goes to the caller's loop between items.
        qint64 done = 0;
        // The LEFT JOIN keeps noted IDs whose item was deleted; column 5 is 0 for them, and the
        // loop below then just removes their row.
        Statement items(db, "SELECT p.ID, i.Description, i.Code, i.Notes, i.Example, i.ID IS NOT NULL FROM "
                            "CodeSearchPending p LEFT JOIN CodeItems i ON i.ID = p.ID ORDER BY p.ID");
        QHash<qint64, QString> fileNames;
        if (objectExists(db, "table", "CodeFiles")) {
            Statement files(db, "SELECT CAST(f.CodeID AS INTEGER), f.Description FROM CodeFiles f "
                                "JOIN CodeSearchPending p ON p.ID = CAST(f.CodeID AS INTEGER) ORDER BY f.ID");
            while (files.step()) {
                QString& names = fileNames[files.integer(0)];
                // Two files a.txt and b.txt give one text with a line break between them, so the
                // names do not run together into a false match.
                if (!names.isEmpty())
                    names += QLatin1Char('\n');
                names += SearchText::foldForSearch(files.text(1));
            }
        }
        Statement remove(db, "DELETE FROM CodeSearch WHERE rowid = ?1");
        Statement insert(db, "INSERT INTO CodeSearch(rowid, Description, Code, Notes, Usage, FileNames) "
                             "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        QSet<qint64> seen;
        while (items.step()) {
            const qint64 id = items.integer(0);
            if (seen.contains(id))
                continue; // another tool's table may hold one ID twice: the first row is the item
            seen.insert(id);
            // The old row goes before anything else is decided: a deleted item must leave the
            // index, and inserting a rowid that is still there would fail.
            remove.bind(1, id);
            remove.run();
            if (items.integer(5) == 0)
                continue; // the item is gone
            insert.bind(1, id);
            for (int c = 0; c < 4; ++c)
                insert.bind(2 + c, SearchText::foldForSearch(items.text(1 + c)));
            insert.bind(6, fileNames.value(id));
            insert.run();
            // For 600 noted items that all exist, reports come at 256 and 512, and the last one,
            // 600 of 600, after the savepoint is released.
            if (progress && (++done % 256 == 0))
                progress(done, total);
        }
        // Clearing an empty table would still rewrite its page: an open with nothing noted writes nothing.
        if (!seen.isEmpty())
            exec(db, "DELETE FROM CodeSearchPending");
        sp.release();
        if (progress)
            progress(total, total);
    };
    try {
        build();
    } catch (const TrovellaError& e) {
        // Other failures, such as a locked library, say nothing against the index and go to the
        // caller.
        if (!isDamage(e))
            throw;
        // build holds this variable by reference, so the second run drops and creates everything.
        // The first run's savepoint ended when the exception left build; damage in the second run
        // reaches the caller.
        anew = true;
        build();
    }
}

void SearchIndex::indexPending()
{
    // Without this test update() would create a missing index, a full build inside the caller's
    // transaction.
    if (exists())
        update({}, Check::None);
}
