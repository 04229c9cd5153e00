#include "SearchIndex.h"
#include "SearchSql.h"

#include "DbError.h"

#include <QHash>
#include <QSet>
#include <QtEndian>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Raised when the folding or the tables change, so that an index of an older form is built anew.
const QString Format = QStringLiteral("3");

// The index proper; each statement as SQLite keeps it in sqlite_master, which is how its shape is
// checked.
const char* const TableStatements[] = {
    "CREATE VIRTUAL TABLE CodeSearchText USING fts5(Texts, content='', detail=none, columnsize=0, "
    "tokenize='trigram case_sensitive 1')",
    "CREATE VIRTUAL TABLE CodeSearchNamed USING fts5(Names, content='', detail=none, columnsize=0, "
    "tokenize='trigram case_sensitive 1')",
    "CREATE TABLE CodeSearchItems(ID INTEGER PRIMARY KEY, Hash INTEGER)",
};
const char* const TableNames[] = {"CodeSearchText", "CodeSearchNamed", "CodeSearchItems"};

// What keeps it current: the notes, the state and the files' index, none of which can make a write
// to the library's own tables fail.
struct Object
{
    const char* type;
    const char* name;
    const char* sql;
    bool onFiles; // made only when the library has CodeFiles
};
const Object NoteObjects[] = {
    {"table", "CodeSearchPending", "CREATE TABLE CodeSearchPending(ID INTEGER PRIMARY KEY)", false},
    {"table", "CodeSearchState", "CREATE TABLE CodeSearchState(Name TEXT PRIMARY KEY, Value TEXT)", false},
    // A hit's file names by its item; a plain index, which cannot make a write fail.
    {"index", "CodeSearchFiles", "CREATE INDEX CodeSearchFiles ON CodeFiles(CodeID)", true},
};

// The triggers that note the program's own changes. They live in the connection's temporary schema,
// never in the file: a trigger in the file would run in every other tool too, and fail its writes while
// the notes' table is missing or of another shape. Another tool's changes are found by the items'
// fingerprints (changedItems). Older versions kept triggers of these names in the file: they are dropped.
const Object NoteTriggers[] = {
    {"trigger", "CodeSearch_ItemAdded",
     "CREATE TEMP TRIGGER IF NOT EXISTS CodeSearch_ItemAdded AFTER INSERT ON main.CodeItems WHEN new.ID IS "
     "NOT NULL BEGIN INSERT OR IGNORE INTO CodeSearchPending(ID) VALUES(CAST(new.ID AS INTEGER)); END",
     false},
    {"trigger", "CodeSearch_ItemChanged",
     "CREATE TEMP TRIGGER IF NOT EXISTS CodeSearch_ItemChanged AFTER UPDATE OF ID, Description, Code, Notes, "
     "Example ON main.CodeItems BEGIN INSERT OR IGNORE INTO CodeSearchPending(ID) SELECT CAST(old.ID AS "
     "INTEGER) WHERE old.ID IS NOT NULL; INSERT OR IGNORE INTO CodeSearchPending(ID) SELECT CAST(new.ID AS "
     "INTEGER) WHERE new.ID IS NOT NULL; END",
     false},
    {"trigger", "CodeSearch_ItemRemoved",
     "CREATE TEMP TRIGGER IF NOT EXISTS CodeSearch_ItemRemoved AFTER DELETE ON main.CodeItems WHEN old.ID IS "
     "NOT NULL BEGIN INSERT OR IGNORE INTO CodeSearchPending(ID) VALUES(CAST(old.ID AS INTEGER)); END",
     false},
    {"trigger", "CodeSearch_FileAdded",
     "CREATE TEMP TRIGGER IF NOT EXISTS CodeSearch_FileAdded AFTER INSERT ON main.CodeFiles WHEN new.CodeID "
     "IS "
     "NOT NULL BEGIN INSERT OR IGNORE INTO CodeSearchPending(ID) VALUES(CAST(new.CodeID AS INTEGER)); END",
     true},
    {"trigger", "CodeSearch_FileChanged",
     "CREATE TEMP TRIGGER IF NOT EXISTS CodeSearch_FileChanged AFTER UPDATE OF CodeID, Description ON "
     "main.CodeFiles BEGIN INSERT OR IGNORE INTO CodeSearchPending(ID) SELECT CAST(old.CodeID AS INTEGER) "
     "WHERE old.CodeID IS NOT NULL; INSERT OR IGNORE INTO CodeSearchPending(ID) SELECT CAST(new.CodeID AS "
     "INTEGER) WHERE new.CodeID IS NOT NULL; END",
     true},
    {"trigger", "CodeSearch_FileRemoved",
     "CREATE TEMP TRIGGER IF NOT EXISTS CodeSearch_FileRemoved AFTER DELETE ON main.CodeFiles WHEN "
     "old.CodeID "
     "IS NOT NULL BEGIN INSERT OR IGNORE INTO CodeSearchPending(ID) VALUES(CAST(old.CodeID AS INTEGER)); END",
     true},
};

} // namespace

using namespace SearchSql;

SearchIndex::SearchIndex(DbConnection& db) : m_db(db.handle()) {}

SearchIndex::SearchIndex(sqlite3* db) : m_db(db) {}

namespace {

QString storedSql(sqlite3* db, const char* type, const char* name)
{
    DbStatement q(db, "SELECT sql FROM main.sqlite_master WHERE type = ?1 AND name = ?2 COLLATE NOCASE",
                  Failure);
    q.bind(1, QString::fromLatin1(type));
    q.bind(2, QString::fromLatin1(name));
    return q.step() ? q.text(0) : QString();
}

bool hasFiles(sqlite3* db)
{
    return objectExists(db, "table", "CodeFiles");
}

// Triggers in the file that the program must not leave there: any on the index's own tables (another
// tool's, which could make the program's writes fail), and any of the names of the program's own note
// triggers (an older version's, or another tool's of the same name).
const char* const StrayTriggers =
    "SELECT name FROM main.sqlite_master WHERE type = 'trigger' AND (tbl_name LIKE 'CodeSearch%' OR name IN "
    "('CodeSearch_ItemAdded', 'CodeSearch_ItemChanged', 'CodeSearch_ItemRemoved', 'CodeSearch_FileAdded', "
    "'CodeSearch_FileChanged', 'CodeSearch_FileRemoved') COLLATE NOCASE)";

// Every note object present as made, and no stray trigger.
bool notesInShape(sqlite3* db)
{
    const bool files = hasFiles(db);
    for (const Object& o : NoteObjects)
        if ((!o.onFiles || files) && storedSql(db, o.type, o.name) != QLatin1String(o.sql))
            return false;
    DbStatement stray(db, StrayTriggers, Failure);
    return !stray.step();
}

bool tablesInShape(sqlite3* db)
{
    for (int i = 0; i < 3; ++i)
        if (storedSql(db, i < 2 ? "table" : "table", TableNames[i]) != QLatin1String(TableStatements[i]))
            return false;
    return true;
}

} // namespace

void SearchIndex::setState(sqlite3* db, const QString& name, const QString& value)
{
    DbStatement q(db, "INSERT OR REPLACE INTO CodeSearchState(Name, Value) VALUES(?1, ?2)", Failure);
    q.bind(1, name);
    q.bind(2, value);
    q.run();
}

QString SearchIndex::stateValue(sqlite3* db, const QString& name)
{
    // Another tool's table of that name answers nothing.
    if (storedSql(db, "table", "CodeSearchState") != QLatin1String(NoteObjects[1].sql))
        return QString();
    DbStatement q(db, "SELECT Value FROM CodeSearchState WHERE Name = ?1", Failure);
    q.bind(1, name);
    return q.step() ? q.text(0) : QString();
}

namespace {

std::mutex distrustMutex;
std::set<std::pair<quint64, quint64>> distrusted; // device, inode

std::optional<std::pair<quint64, quint64>> fileKey(sqlite3* db)
{
    const char* name = sqlite3_db_filename(db, "main");
    struct stat st;
    if (!name || !*name || ::stat(name, &st) != 0)
        return std::nullopt;
    return std::make_pair(quint64(st.st_dev), quint64(st.st_ino));
}

bool isDistrusted(sqlite3* db)
{
    std::lock_guard<std::mutex> lock(distrustMutex);
    if (distrusted.empty())
        return false;
    const auto key = fileKey(db);
    return key && distrusted.count(*key) > 0;
}

} // namespace

void SearchIndex::setAnswers(sqlite3* db, bool answers)
{
    const auto key = fileKey(db);
    if (!key)
        return;
    std::lock_guard<std::mutex> lock(distrustMutex);
    if (answers)
        distrusted.erase(*key);
    else
        distrusted.insert(*key);
}

bool SearchIndex::exists()
{
    return !isDistrusted(m_db) && built();
}

bool SearchIndex::built()
{
    sqlite3* db = m_db;
    return notesInShape(db) && tablesInShape(db) && stateValue(db, QStringLiteral("format")) == Format &&
           stateValue(db, QStringLiteral("state")) == QLatin1String("ready");
}

bool SearchIndex::isBuilding()
{
    return stateValue(m_db, QStringLiteral("state")) == QLatin1String("building");
}

qint64 SearchIndex::staleCount()
{
    return stateValue(m_db, QStringLiteral("stale")).toLongLong();
}

bool SearchIndex::needsRebuild()
{
    const qint64 stale = staleCount();
    return stale > 1000 && stale > indexedCount() / 4;
}

qint64 SearchIndex::pendingCount()
{
    sqlite3* db = m_db;
    if (!built()) {
        DbStatement q(db, "SELECT count(*) FROM CodeItems WHERE ID IS NOT NULL", Failure);
        return q.step() ? q.int64(0) : 0;
    }
    DbStatement q(db, "SELECT count(*) FROM CodeSearchPending", Failure);
    return q.step() ? q.int64(0) : 0;
}

QString SearchIndex::format()
{
    return Format;
}

const QStringList& SearchIndex::tableStatements()
{
    static const QStringList all = [] {
        QStringList l;
        for (const char* sql : TableStatements)
            l.append(QString::fromLatin1(sql));
        return l;
    }();
    return all;
}

void SearchIndex::createNotes(sqlite3* db)
{
    const bool files = hasFiles(db);
    DbStatement stray(db, StrayTriggers, Failure);
    QList<QByteArray> drop;
    while (stray.step())
        drop.append(stray.text(0).toUtf8());
    stray.reset();
    for (const QByteArray& name : drop)
        exec(db,
             QByteArray("DROP TRIGGER IF EXISTS main.\"" + QByteArray(name).replace("\"", "\"\"") + "\""));
    for (const Object& o : NoteObjects) {
        if (o.onFiles && !files)
            continue;
        const QString stored = storedSql(db, o.type, o.name);
        if (stored == QLatin1String(o.sql))
            continue;
        if (!stored.isNull() || objectExists(db, o.type, o.name)) {
            const QByteArray kind = QByteArray(o.type).toUpper();
            exec(db, QByteArray("DROP " + kind + " IF EXISTS main." + o.name));
        }
        // Another object of that name (a view, a table where an index belongs) is in the way too.
        DbStatement other(db, "SELECT type FROM main.sqlite_master WHERE name = ?1 COLLATE NOCASE", Failure);
        other.bind(1, QString::fromLatin1(o.name));
        if (other.step()) {
            const QByteArray kind = other.text(0).toUpper().toUtf8();
            other.reset();
            exec(db, QByteArray("DROP " + kind + " IF EXISTS main." + o.name));
        }
        exec(db, o.sql);
    }
    attachNotes(db);
}

namespace {
// The connections that carry note triggers, so that a failure can be told to be theirs without a query
// (which would overwrite the failure's message).
std::mutex notingMutex;
std::set<sqlite3*> noting;
} // namespace

bool SearchIndex::attachNotes(sqlite3* db)
{
    if (storedSql(db, "table", "CodeSearchPending") != QLatin1String(NoteObjects[0].sql) ||
        !objectExists(db, "table", "CodeItems"))
        return false;
    const bool files = hasFiles(db);
    for (const Object& o : NoteTriggers)
        if (!o.onFiles || files)
            exec(db, o.sql);
    std::lock_guard<std::mutex> lock(notingMutex);
    noting.insert(db);
    return true;
}

void SearchIndex::detachNotes(sqlite3* db)
{
    {
        std::lock_guard<std::mutex> lock(notingMutex);
        noting.erase(db);
    }
    for (const Object& o : NoteTriggers)
        exec(db, QByteArray("DROP TRIGGER IF EXISTS temp.") + o.name);
}

bool DbDetail::notesGaveWay(sqlite3* db)
{
    const char* message = sqlite3_errmsg(db);
    if (!message || !std::strstr(message, "CodeSearchPending"))
        return false;
    {
        std::lock_guard<std::mutex> lock(notingMutex);
        if (!noting.count(db))
            return false;
    }
    try {
        SearchIndex::detachNotes(db);
    } catch (...) {
        return false;
    }
    // Edits from now on are noted by nothing: the index's next check finds them by their fingerprints.
    SearchIndex::setAnswers(db, false);
    return true;
}

namespace {

void dropTable(sqlite3* db, const char* name, const char* statement)
{
    const QByteArray drop = QByteArray("DROP TABLE IF EXISTS main.") + name;
    if (sqlite3_exec(db, drop.constData(), nullptr, nullptr, nullptr) == SQLITE_OK || !statement)
        return;
    // An FTS5 table whose structure is damaged cannot be opened, not even to be dropped: its structure
    // and settings are put back to those of an empty table first.
    const QByteArray table(name);
    exec(db, "CREATE TABLE IF NOT EXISTS main." + table + "_data(id INTEGER PRIMARY KEY, block BLOB)");
    exec(db, "CREATE TABLE IF NOT EXISTS main." + table + "_config(k PRIMARY KEY, v) WITHOUT ROWID");
    exec(db, "CREATE TABLE IF NOT EXISTS main." + table +
                 "_idx(segid, term, pgno, PRIMARY KEY(segid, term)) "
                 "WITHOUT ROWID");
    exec(db, "DROP TABLE IF EXISTS temp.CodeSearchBlank");
    QByteArray blank(statement);
    blank.replace(QByteArray("CREATE VIRTUAL TABLE " + table), "CREATE VIRTUAL TABLE temp.CodeSearchBlank");
    exec(db, blank);
    exec(db, "DELETE FROM main." + table + "_data");
    exec(db,
         "INSERT INTO main." + table + "_data(id, block) SELECT id, block FROM temp.CodeSearchBlank_data");
    exec(db, "DELETE FROM main." + table + "_idx");
    exec(db, "DELETE FROM main." + table + "_config");
    exec(db, "INSERT INTO main." + table + "_config(k, v) SELECT k, v FROM temp.CodeSearchBlank_config");
    exec(db, "DROP TABLE temp.CodeSearchBlank");
    exec(db, drop);
}

} // namespace

void SearchIndex::dropIndexTables(sqlite3* db)
{
    for (int i = 0; i < 3; ++i)
        dropTable(db, TableNames[i], i < 2 ? TableStatements[i] : nullptr);
    // The earlier format: five columns, its own settings.
    dropTable(db, "CodeSearch",
              "CREATE VIRTUAL TABLE CodeSearch USING fts5(Description, Code, Notes, Usage, FileNames, "
              "tokenize='trigram')");
}

void SearchIndex::dropAll(sqlite3* db)
{
    detachNotes(db);
    dropIndexTables(db);
    for (const Object& o : NoteObjects)
        exec(db,
             QByteArray(QByteArray("DROP ") + QByteArray(o.type).toUpper() + " IF EXISTS main." + o.name));
    for (const Object& o : NoteTriggers)
        exec(db, QByteArray("DROP TRIGGER IF EXISTS main.") + o.name);
}

void SearchIndex::drop()
{
    DbSavepoint sp(m_db, "search_index", Failure);
    dropAll(m_db);
    sp.release();
}

bool SearchIndex::repairNotes()
{
    if (notesInShape(m_db))
        return false;
    DbSavepoint sp(m_db, "search_index", Failure);
    createNotes(m_db);
    // Items changed while the notes were missing are unknown: the built index no longer answers.
    if (stateValue(m_db, QStringLiteral("state")) == QLatin1String("ready"))
        setState(m_db, QStringLiteral("state"), QStringLiteral("stale"));
    sp.release();
    return true;
}

struct SearchIndex::Inserter
{
    Inserter(sqlite3* db, const QByteArray& schema)
        : text(db, QByteArray("INSERT INTO " + schema + ".CodeSearchText(rowid, Texts) VALUES(?1, ?2)"),
               Failure),
          named(db, QByteArray("INSERT INTO " + schema + ".CodeSearchNamed(rowid, Names) VALUES(?1, ?2)"),
                Failure),
          item(db,
               QByteArray("INSERT INTO " + schema +
                          ".CodeSearchItems(ID, Hash) VALUES(?1, ?2) ON CONFLICT(ID) DO UPDATE SET Hash = "
                          "excluded.Hash"),
               Failure)
    {}
    DbStatement text;
    DbStatement named;
    DbStatement item;
};

void SearchIndex::InserterDeleter::operator()(Inserter* ins) const
{
    delete ins;
}

std::unique_ptr<SearchIndex::Inserter, SearchIndex::InserterDeleter>
SearchIndex::prepareInsert(sqlite3* db, const char* schema)
{
    return std::unique_ptr<Inserter, InserterDeleter>(new Inserter(db, QByteArray(schema)));
}

namespace {

// What the index holds of a text: each distinct run of characters between blanks, once, and only runs
// long enough to hold a piece. A query's pieces hold no blank (SearchText::termPieces), so each lies
// within one such run; the runs' order and repetitions only ever mattered to positions, which the
// index does not keep. The runs are joined without a blank (one run fewer between two of them); the
// trigrams that span two of them are false candidates at worst.
void appendRuns(const QString& folded, QSet<QStringView>& seen, QString& out)
{
    const qsizetype n = folded.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && (folded[i] == QLatin1Char(' ') || folded[i] == QLatin1Char('\n')))
            ++i;
        qsizetype e = i;
        while (e < n && folded[e] != QLatin1Char(' ') && folded[e] != QLatin1Char('\n'))
            ++e;
        if (e - i >= SearchText::IndexedTermLength) {
            const QStringView run = QStringView(folded).mid(i, e - i);
            if (!seen.contains(run)) {
                seen.insert(run);
                out += run;
            }
        }
        i = e;
    }
}

} // namespace

void SearchIndex::indexedTexts(const QString (&fields)[5], QString& all, QString& names)
{
    QString folded[5];
    for (int f = 0; f < 5; ++f)
        folded[f] = SearchText::foldForSearch(fields[f]);
    QSet<QStringView> seen;
    all.clear();
    for (int f = 0; f < 5; ++f)
        appendRuns(folded[f], seen, all);
    QSet<QStringView> namedSeen;
    names.clear();
    appendRuns(folded[0], namedSeen, names);
    appendRuns(folded[4], namedSeen, names);
}

qint64 SearchIndex::itemHash(const QByteArray (&texts)[4], const QString& fileNames)
{
    // Eight bytes at a time, each word read in little-endian order: the same on every machine and in
    // every version, so that a library moved elsewhere is not read as changed throughout. The texts as
    // stored (no conversion), so that bytes that are not valid UTF-8 still tell one text from another.
    quint64 h = 0x9E3779B97F4A7C15ULL;
    const auto mix = [&h](quint64 word) {
        h ^= word;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 32;
    };
    const auto add = [&mix](const char* data, qsizetype size, bool isNull) {
        mix(quint64(size) | (isNull ? (1ULL << 63) : 0));
        const auto* p = reinterpret_cast<const uchar*>(data);
        qsizetype i = 0;
        for (; i + 8 <= size; i += 8)
            mix(qFromLittleEndian<quint64>(p + i));
        quint64 tail = 0;
        for (int k = 0; i < size; ++i, ++k)
            tail |= quint64(p[i]) << (8 * k);
        mix(tail);
    };
    for (const QByteArray& t : texts)
        add(t.constData(), t.size(), t.isNull());
    add(reinterpret_cast<const char*>(fileNames.utf16()), fileNames.size() * 2, fileNames.isNull());
    return qint64(h);
}

void SearchIndex::insertItem(Inserter& ins, qint64 id, const QString (&fields)[5], qint64 hash)
{
    QString all, names;
    indexedTexts(fields, all, names);
    insertTexts(ins, id, all, names, hash);
}

void SearchIndex::insertTexts(Inserter& ins, qint64 id, const QString& all, const QString& names, qint64 hash)
{
    ins.text.bind(1, id);
    ins.text.bind(2, all);
    ins.text.run();
    if (!names.isEmpty()) {
        ins.named.bind(1, id);
        ins.named.bind(2, names);
        ins.named.run();
    }
    ins.item.bind(1, id);
    ins.item.bind(2, hash);
    ins.item.run();
}

namespace {

// Whether the index answers for the items it holds: its structure reads, and it holds every item not
// noted (another tool may have emptied the notes, or restored an older copy of the index).
// A damaged index throws the engine's failure.
bool inStep(sqlite3* db, bool countRows)
{
    for (const char* probe :
         {"SELECT rowid FROM CodeSearchText WHERE CodeSearchText MATCH '\"the\"' LIMIT 1",
          "SELECT rowid FROM CodeSearchNamed WHERE CodeSearchNamed MATCH '\"the\"' LIMIT 1"}) {
        DbStatement q(db, probe, Failure);
        q.step();
    }
    if (!countRows)
        return true;
    DbStatement q(db,
                  "SELECT (SELECT count(*) FROM CodeSearchItems WHERE ID NOT IN (SELECT ID FROM "
                  "CodeSearchPending)) = (SELECT count(DISTINCT CAST(ID AS INTEGER)) FROM CodeItems WHERE ID "
                  "IS NOT NULL AND CAST(ID AS INTEGER) NOT IN (SELECT ID FROM CodeSearchPending))",
                  Failure);
    return q.step() && q.int64(0) == 1;
}

// Reads the texts of the noted items (every item in a new build) with their file names.
struct NotedItems
{
    NotedItems(sqlite3* db, qint64 limit)
        : items(db,
                "SELECT p.ID, i.Description, i.Code, i.Notes, i.Example, i.ID IS NOT NULL FROM (SELECT ID "
                "FROM CodeSearchPending ORDER BY ID LIMIT ?1) p LEFT JOIN CodeItems i ON i.ID = p.ID ORDER "
                "BY p.ID",
                Failure)
    {
        items.bind(1, limit);
        if (hasFiles(db)) {
            DbStatement files(db,
                              "SELECT CAST(f.CodeID AS INTEGER), f.Description FROM CodeFiles f JOIN (SELECT "
                              "ID FROM CodeSearchPending ORDER BY ID LIMIT ?1) p ON p.ID = CAST(f.CodeID AS "
                              "INTEGER) ORDER BY f.ID",
                              Failure);
            files.bind(1, limit);
            while (files.step()) {
                QString& names = fileNames[files.int64(0)];
                if (!names.isEmpty())
                    names += QLatin1Char('\n');
                names += files.text(1);
            }
        }
    }
    DbStatement items;
    QHash<qint64, QString> fileNames;
};

} // namespace

void SearchIndex::bringUpToDate(const Progress& progress, bool countRows)
{
    update(progress, countRows ? Check::StructureAndRows : Check::Structure);
}

qint64 SearchIndex::indexedCount()
{
    if (!objectExists(m_db, "table", "CodeSearchItems"))
        return 0;
    DbStatement q(m_db, "SELECT count(*) FROM CodeSearchItems", Failure);
    return q.step() ? q.int64(0) : 0;
}

void SearchIndex::rebuild(const Progress& progress)
{
    update(progress, Check::None, true);
}

void SearchIndex::update(const Progress& progress, Check check, bool anew, qint64 limit)
{
    sqlite3* db = m_db;
    auto build = [&] {
        DbSavepoint sp(db, "search_index", Failure);
        bool fresh = anew || !built() || (check != Check::None && !inStep(db, false));
        if (!fresh && check == Check::StructureAndRows) {
            // Another tool's changes are noted by nothing: the items' fingerprints tell them.
            const QList<qint64> changed = changedItems();
            if (changed.size() > 1000 && changed.size() > indexedCount() / 4)
                fresh = true;
            else
                note(changed);
        }
        if (fresh) {
            dropIndexTables(db);
            createNotes(db);
            for (const char* sql : TableStatements)
                exec(db, sql);
            exec(db, "DELETE FROM CodeSearchState");
            setState(db, QStringLiteral("format"), Format);
            setState(db, QStringLiteral("state"), QStringLiteral("ready"));
            exec(db, "INSERT OR IGNORE INTO CodeSearchPending(ID) SELECT CAST(ID AS INTEGER) FROM CodeItems "
                     "WHERE ID IS NOT NULL");
        }
        qint64 total = 0;
        if (progress) {
            DbStatement count(db, "SELECT count(*) FROM CodeSearchPending", Failure);
            total = count.step() ? count.int64(0) : 0;
        }
        qint64 done = 0;
        qint64 stale = 0;
        NotedItems noted(db, limit);
        auto ins = prepareInsert(db);
        DbStatement known(db, "SELECT 1 FROM CodeSearchItems WHERE ID = ?1", Failure);
        DbStatement forget(db, "DELETE FROM CodeSearchItems WHERE ID = ?1", Failure);
        QSet<qint64> seen;
        QString fields[5];
        qint64 last = 0;
        while (noted.items.step()) {
            const qint64 id = noted.items.int64(0);
            last = id;
            if (seen.contains(id))
                continue; // another tool's table may hold one ID twice: the first row is the item
            seen.insert(id);
            if (!fresh) {
                known.bind(1, id);
                const bool wasIndexed = known.step();
                known.reset();
                if (wasIndexed)
                    ++stale; // its older runs stay behind as false candidates
            }
            if (noted.items.int64(5) == 0) {
                forget.bind(1, id);
                forget.run();
                continue; // the item is gone
            }
            QByteArray stored[4];
            for (int c = 0; c < 4; ++c) {
                stored[c] = noted.items.bytes(1 + c);
                fields[c] = noted.items.text(1 + c);
            }
            fields[4] = noted.fileNames.value(id);
            insertItem(*ins, id, fields, itemHash(stored, fields[4]));
            if (progress && (++done % 256 == 0))
                progress(done, total);
        }
        // Clearing an empty table would still rewrite its page: an open with nothing noted writes nothing.
        if (!seen.isEmpty()) {
            if (limit < 0) {
                exec(db, "DELETE FROM CodeSearchPending");
            } else {
                DbStatement done(db, "DELETE FROM CodeSearchPending WHERE ID <= ?1", Failure);
                done.bind(1, last);
                done.run();
            }
        }
        if (stale > 0)
            setState(db, QStringLiteral("stale"), QString::number(staleCount() + stale));
        sp.release();
        if (progress)
            progress(total, total);
    };
    try {
        build();
    } catch (const TrovellaError& e) {
        if (!isDamage(e))
            throw;
        anew = true;
        build();
    }
}

void SearchIndex::indexPending()
{
    if (built())
        update({}, Check::None);
}

qint64 SearchIndex::indexPending(qint64 limit)
{
    if (!built())
        return pendingCount();
    update({}, Check::None, false, qMax<qint64>(1, limit));
    DbStatement q(m_db, "SELECT count(*) FROM CodeSearchPending", Failure);
    return q.step() ? q.int64(0) : 0;
}

bool SearchIndex::holdsEveryItem()
{
    try {
        return exists() && inStep(m_db, false) && changedItems().isEmpty();
    } catch (const TrovellaError& e) {
        if (!isDamage(e))
            throw;
        return false;
    }
}

QList<qint64> SearchIndex::changedItems(const Cancelled& cancelled)
{
    sqlite3* db = m_db;
    inStep(db, false);
    QList<qint64> changed;
    const bool files = hasFiles(db);
    // In pieces, each one statement, so that between them the library is not held.
    constexpr int ItemsPerPiece = 1024;
    DbStatement items(db,
                      "SELECT i.rowid, CAST(i.ID AS INTEGER), i.Description, i.Code, i.Notes, i.Example, "
                      "s.Hash, s.ID IS NOT NULL FROM CodeItems i LEFT JOIN CodeSearchItems s ON s.ID = "
                      "CAST(i.ID AS INTEGER) WHERE i.rowid > ?1 AND i.ID IS NOT NULL ORDER BY i.rowid "
                      "LIMIT " +
                          QByteArray::number(ItemsPerPiece),
                      Failure);
    std::unique_ptr<DbStatement> fileNames;
    if (files)
        fileNames = std::make_unique<DbStatement>(
            db,
            "SELECT CAST(CodeID AS INTEGER), Description FROM CodeFiles WHERE CodeID >= ?1 AND CodeID <= "
            "?2 ORDER BY ID",
            Failure);
    DbStatement gone(db,
                     "SELECT s.ID FROM CodeSearchItems s WHERE s.ID > ?1 AND s.ID <= ?2 AND NOT EXISTS "
                     "(SELECT 1 FROM CodeItems i WHERE i.ID = s.ID)",
                     Failure);
    struct Row
    {
        qint64 id;
        QByteArray texts[4];
        QString fileNames;
        qint64 hash;
        bool indexed;
    };
    qint64 from = std::numeric_limits<qint64>::min();
    qint64 lastId = std::numeric_limits<qint64>::min();
    for (bool more = true; more;) {
        more = false;
        std::vector<Row> rows;
        rows.reserve(ItemsPerPiece);
        items.bind(1, from);
        while (items.step()) {
            more = true;
            from = items.int64(0);
            Row r{items.int64(1), {}, {}, items.int64(6), items.int64(7) != 0};
            for (int c = 0; c < 4; ++c)
                r.texts[c] = items.bytes(2 + c);
            rows.push_back(std::move(r));
        }
        items.reset();
        if (rows.empty())
            break;
        qint64 low = rows.front().id, high = rows.front().id;
        for (const Row& r : rows) {
            low = qMin(low, r.id);
            high = qMax(high, r.id);
        }
        if (fileNames) {
            QHash<qint64, QString> names;
            fileNames->bind(1, low);
            fileNames->bind(2, high);
            while (fileNames->step()) {
                QString& n = names[fileNames->int64(0)];
                if (!n.isEmpty())
                    n += QLatin1Char('\n');
                n += fileNames->text(1);
            }
            fileNames->reset();
            for (Row& r : rows)
                r.fileNames = names.value(r.id);
        }
        for (const Row& r : rows)
            if (!r.indexed || itemHash(r.texts, r.fileNames) != r.hash)
                changed.append(r.id);
        // Index rows of items that are gone, up to the highest item of this piece.
        gone.bind(1, lastId);
        gone.bind(2, high);
        while (gone.step())
            changed.append(gone.int64(0));
        gone.reset();
        lastId = qMax(lastId, high);
        if (cancelled && cancelled())
            return changed;
    }
    gone.bind(1, lastId);
    gone.bind(2, std::numeric_limits<qint64>::max());
    while (gone.step())
        changed.append(gone.int64(0));
    gone.reset();
    return changed;
}

void SearchIndex::note(const QList<qint64>& ids)
{
    DbStatement q(m_db, "INSERT OR IGNORE INTO CodeSearchPending(ID) VALUES(?1)", Failure);
    for (const qint64 id : ids) {
        q.bind(1, id);
        q.run();
    }
}

bool SearchIndex::prepareNotes()
{
    // Another program's database never gains tables of ours.
    if (!objectExists(m_db, "table", "CodeItems"))
        return false;
    if (!notesInShape(m_db)) {
        const bool outermost = sqlite3_get_autocommit(m_db) != 0;
        try {
            DbSavepoint sp(m_db, "search_index", Failure);
            createNotes(m_db);
            sp.release();
        } catch (...) {
            // A failed release (a full disk) leaves the transaction open, and its lock would hold off
            // every other connection.
            if (outermost && sqlite3_get_autocommit(m_db) == 0)
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        return true;
    }
    return attachNotes(m_db);
}
