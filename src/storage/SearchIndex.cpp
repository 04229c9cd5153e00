#include "SearchIndex.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <limits>
#include <sqlite3.h>

namespace {

const QString Source = QStringLiteral("SearchIndex");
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
const char* const TriggerNames[] = {"CodeSearch_ItemAdded",   "CodeSearch_ItemChanged",
                                    "CodeSearch_ItemRemoved", "CodeSearch_FileAdded",
                                    "CodeSearch_FileChanged", "CodeSearch_FileRemoved"};

[[noreturn]] void fail(sqlite3* db)
{
    throw TrovellaError(sqlite3_extended_errcode(db) & 0xff, Source, QString::fromUtf8(sqlite3_errmsg(db)));
}

class Statement
{
public:
    Statement(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) != SQLITE_OK)
            fail(db);
    }
    ~Statement() { sqlite3_finalize(m_st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int i, qint64 v) { check(sqlite3_bind_int64(m_st, i, v)); }
    void bind(int i, const QString& v)
    {
        check(sqlite3_bind_text16(m_st, i, v.utf16(), int(v.size() * 2), SQLITE_TRANSIENT));
    }
    bool step()
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail(m_db);
        return false;
    }
    void run()
    {
        step();
        reset();
    }
    void reset()
    {
        sqlite3_reset(m_st);
        sqlite3_clear_bindings(m_st);
    }
    qint64 integer(int i) const { return sqlite3_column_int64(m_st, i); }
    bool isNull(int i) const { return sqlite3_column_type(m_st, i) == SQLITE_NULL; }
    QString text(int i) const
    {
        const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(m_st, i));
        return p ? QString::fromUtf16(p, sqlite3_column_bytes16(m_st, i) / 2) : QString();
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            fail(m_db);
    }
    sqlite3* m_db;
    sqlite3_stmt* m_st = nullptr;
};

void exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db);
}

bool objectExists(sqlite3* db, const char* type, const char* name)
{
    Statement q(db, "SELECT 1 FROM sqlite_master WHERE type = ?1 AND name = ?2 COLLATE NOCASE");
    q.bind(1, QString::fromLatin1(type));
    q.bind(2, QString::fromLatin1(name));
    return q.step();
}

bool isDamage(const TrovellaError& e)
{
    return e.number() == SQLITE_CORRUPT || e.number() == SQLITE_NOTADB;
}

// A savepoint of its own, so that the index's work is all or nothing inside any transaction.
class Savepoint
{
public:
    explicit Savepoint(sqlite3* db) : m_db(db) { exec(db, "SAVEPOINT search_index"); }
    ~Savepoint()
    {
        if (!m_done) {
            sqlite3_exec(m_db, "ROLLBACK TO search_index", nullptr, nullptr, nullptr);
            sqlite3_exec(m_db, "RELEASE search_index", nullptr, nullptr, nullptr);
        }
    }
    void release()
    {
        exec(m_db, "RELEASE search_index");
        m_done = true;
    }

private:
    sqlite3* m_db;
    bool m_done = false;
};

// Item texts and file names in the order of SearchIndex::Field.
struct ItemTexts
{
    qint64 id = 0;
    QString fields[5];
};

int fieldWeight(int field)
{
    return field == 0 ? 10 : field == 4 ? 5 : 1;
}

} // namespace

SearchIndex::SearchIndex(DbConnection& db) : m_db(db) {}

bool SearchIndex::exists()
{
    sqlite3* db = m_db.handle();
    if (!objectExists(db, "table", "CodeSearch") || !objectExists(db, "table", "CodeSearchPending") ||
        !objectExists(db, "table", "CodeSearchState"))
        return false;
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
    for (const char* name : TriggerNames)
        exec(db, QByteArray(QByteArray("DROP TRIGGER IF EXISTS ") + name).constData());
    if (sqlite3_exec(db, "DROP TABLE IF EXISTS CodeSearch", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // An index whose structure is damaged cannot be opened, not even to be dropped: its structure
        // and settings are put back to those of an empty index first.
        exec(db, "CREATE TABLE IF NOT EXISTS main.CodeSearch_data(id INTEGER PRIMARY KEY, block BLOB)");
        exec(db, "CREATE TABLE IF NOT EXISTS main.CodeSearch_config(k PRIMARY KEY, v) WITHOUT ROWID");
        exec(db, "DROP TABLE IF EXISTS temp.CodeSearchBlank");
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
        Statement probe(db, "SELECT rowid FROM CodeSearch WHERE CodeSearch MATCH '\"the\"' LIMIT 1");
        probe.step();
    }
    if (!countRows)
        return true;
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
        if (anew || !exists() || (check != Check::None && !inStep(db, check == Check::StructureAndRows))) {
            dropIndexObjects(db);
            for (const char* sql : CreateStatements)
                exec(db, sql);
            if (objectExists(db, "table", "CodeFiles"))
                for (const char* sql : FileTriggers)
                    exec(db, sql);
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
        Statement items(db, "SELECT p.ID, i.Description, i.Code, i.Notes, i.Example, i.ID IS NOT NULL FROM "
                            "CodeSearchPending p LEFT JOIN CodeItems i ON i.ID = p.ID ORDER BY p.ID");
        QHash<qint64, QString> fileNames;
        if (objectExists(db, "table", "CodeFiles")) {
            Statement files(db, "SELECT CAST(f.CodeID AS INTEGER), f.Description FROM CodeFiles f "
                                "JOIN CodeSearchPending p ON p.ID = CAST(f.CodeID AS INTEGER) ORDER BY f.ID");
            while (files.step()) {
                QString& names = fileNames[files.integer(0)];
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
            remove.bind(1, id);
            remove.run();
            if (items.integer(5) == 0)
                continue; // the item is gone
            insert.bind(1, id);
            for (int c = 0; c < 4; ++c)
                insert.bind(2 + c, SearchText::foldForSearch(items.text(1 + c)));
            insert.bind(6, fileNames.value(id));
            insert.run();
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
        if (!isDamage(e))
            throw;
        anew = true;
        build();
    }
}

void SearchIndex::indexPending()
{
    if (exists())
        update({}, Check::None);
}

bool SearchIndex::describeHit(const QString (&fields)[5], const QStringList& terms, Hit& hit)
{
    for (int f = 0; f < 5; ++f) {
        std::vector<int> origins;
        const QString folded = SearchText::foldForSearch(fields[f], origins);
        const auto found = SearchText::findTerms(folded, terms);
        if (found.isEmpty())
            continue;
        const QString& text = fields[f];
        const int position = origins[size_t(found.first().first)];
        // One line around the first match, at most this many characters before and in all.
        constexpr int Before = 30, Length = 120;
        int start = position;
        while (start > 0 && text[start - 1] != QLatin1Char('\n') && text[start - 1] != QLatin1Char('\r') &&
               position - start < Before)
            --start;
        int end = position;
        while (end < text.size() && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r') &&
               end - start < Length)
            ++end;
        const QString prefix =
            start > 0 && text[start - 1] != QLatin1Char('\n') && text[start - 1] != QLatin1Char('\r')
                ? QStringLiteral("…")
                : QString();
        hit.field = Field(f);
        hit.position = position;
        hit.snippet = prefix + text.mid(start, end - start).replace(QLatin1Char('\t'), QLatin1Char(' '));
        hit.marks.clear();
        for (const auto& range : found) {
            const int a = origins[size_t(range.first)];
            const int b = origins[size_t(range.second - 1)] + 1;
            if (b <= start || a >= end)
                continue;
            hit.marks.append(
                {int(prefix.size()) + qMax(a, start) - start, int(prefix.size()) + qMin(b, end) - start});
        }
        return true;
    }
    return false;
}

namespace {

// Reads item texts with their file names, folded or not.
class ItemReader
{
public:
    explicit ItemReader(sqlite3* db)
        : m_db(db), m_item(db, "SELECT Description, Code, Notes, Example FROM CodeItems WHERE ID = ?1"),
          m_hasFiles(objectExists(db, "table", "CodeFiles"))
    {
        if (m_hasFiles)
            m_files = std::make_unique<Statement>(db, "SELECT Description FROM CodeFiles WHERE CodeID = ?1 "
                                                      "ORDER BY ID");
    }

    bool read(qint64 id, QString (&fields)[5])
    {
        m_item.bind(1, id);
        const bool found = m_item.step();
        if (found)
            for (int c = 0; c < 4; ++c)
                fields[c] = m_item.text(c);
        m_item.reset();
        if (!found)
            return false;
        fields[4].clear();
        if (m_files) {
            m_files->bind(1, id);
            while (m_files->step()) {
                if (!fields[4].isEmpty())
                    fields[4] += QLatin1Char('\n');
                fields[4] += m_files->text(0);
            }
            m_files->reset();
        }
        return true;
    }

private:
    sqlite3* m_db;
    Statement m_item;
    bool m_hasFiles;
    std::unique_ptr<Statement> m_files;
};

bool holdsAll(const QString (&fields)[5], const QStringList& terms)
{
    QString all;
    for (const QString& f : fields)
        all += SearchText::foldForSearch(f) + QChar(0x1f);
    for (const QString& term : terms)
        if (!all.contains(term))
            return false;
    return true;
}

// The scan's order: items whose description holds a term first, then by how many fields do.
int scanScore(const QString (&fields)[5], const QStringList& terms)
{
    int score = 0;
    for (int f = 0; f < 5; ++f) {
        const QString folded = SearchText::foldForSearch(fields[f]);
        for (const QString& term : terms)
            if (folded.contains(term))
                score += fieldWeight(f);
    }
    return score;
}

// Reads a table in rowid order (sql selects the rowid first and has no WHERE or ORDER BY), each piece
// for at most PieceNs: between pieces no statement of the connection is active, so outside a transaction
// its read lock is let go and another connection's commit gets in. False when cancelled.
constexpr qint64 PieceNs = 20 * 1000 * 1000;

template <typename Row>
bool readInPieces(sqlite3* db, const char* sql, const SearchIndex::Cancelled& cancelled, Row row)
{
    const QByteArray text = QByteArray(sql) + " WHERE rowid >= ?1 ORDER BY rowid";
    Statement q(db, text.constData());
    qint64 from = std::numeric_limits<qint64>::min();
    bool first = true;
    QElapsedTimer clock;
    for (;;) {
        if (cancelled && cancelled())
            return false;
        q.bind(1, from);
        clock.start();
        bool more = false;
        while (q.step()) {
            const qint64 rowid = q.integer(0);
            if (!first && rowid == from)
                continue; // the last row of the piece before
            first = false;
            from = rowid;
            row(q);
            if (clock.nsecsElapsed() > PieceNs) {
                more = true;
                break;
            }
        }
        q.reset();
        if (!more)
            return true;
    }
}
} // namespace

SearchIndex::Result SearchIndex::scan(const SearchText::Query& query, int limit, const Cancelled& cancelled)
{
    Result result;
    if (query.isEmpty() || limit <= 0)
        return result;
    sqlite3* db = m_db.handle();
    const bool files = objectExists(db, "table", "CodeFiles");
    QHash<qint64, QString> fileNames;
    if (files && !readInPieces(db, "SELECT rowid, CAST(CodeID AS INTEGER), Description FROM CodeFiles",
                               cancelled, [&](const Statement& q) {
                                   QString& names = fileNames[q.integer(1)];
                                   if (!names.isEmpty())
                                       names += QLatin1Char('\n');
                                   names += q.text(2);
                               })) {
        result.cancelled = true;
        return result;
    }
    struct Scored
    {
        int score;
        Hit hit;
    };
    std::vector<Scored> found;
    QSet<qint64> seen;
    QString fields[5];
    const bool whole = readInPieces(
        db, "SELECT rowid, CAST(ID AS INTEGER), Description, Code, Notes, Example FROM CodeItems", cancelled,
        [&](const Statement& items) {
            if (items.isNull(1))
                return;
            const qint64 id = items.integer(1);
            if (seen.contains(id))
                return;
            seen.insert(id);
            for (int c = 0; c < 4; ++c)
                fields[c] = items.text(2 + c);
            fields[4] = fileNames.value(id);
            if (!holdsAll(fields, query.terms))
                return;
            Hit hit;
            hit.id = id;
            describeHit(fields, query.terms, hit);
            found.push_back({scanScore(fields, query.terms), std::move(hit)});
        });
    if (!whole) {
        result.cancelled = true;
        return result;
    }
    // Equal scores in the order of the IDs, whatever order the rows are stored in.
    std::sort(found.begin(), found.end(), [](const Scored& a, const Scored& b) {
        return a.score != b.score ? a.score > b.score : a.hit.id < b.hit.id;
    });
    for (auto& s : found) {
        if (result.hits.size() == limit) {
            result.moreHits = true;
            break;
        }
        result.hits.append(std::move(s.hit));
    }
    return result;
}

SearchIndex::Result SearchIndex::find(const SearchText::Query& query, int limit, const Cancelled& cancelled)
{
    if (query.isEmpty() || limit <= 0)
        return {};
    if (!exists())
        return scan(query, limit, cancelled);
    try {
        return findIndexed(query, limit, cancelled);
    } catch (const TrovellaError& e) {
        // Until the index is built anew (the open does so when its check meets the damage), the texts
        // answer.
        if (!isDamage(e))
            throw;
        return scan(query, limit, cancelled);
    }
}

SearchIndex::Result SearchIndex::findIndexed(const SearchText::Query& query, int limit,
                                             const Cancelled& cancelled)
{
    sqlite3* db = m_db.handle();
    QStringList shortTerms;
    for (const QString& term : query.terms)
        if (!SearchText::isIndexable(term))
            shortTerms.append(term);
    const QString match = SearchText::matchExpression(query);

    QByteArray where = "rowid NOT IN (SELECT ID FROM CodeSearchPending)";
    if (!match.isEmpty())
        where += " AND CodeSearch MATCH ?1";
    for (int i = 0; i < shortTerms.size(); ++i) {
        const QByteArray p = "?" + QByteArray::number(i + 2);
        where += " AND (Description LIKE " + p + " ESCAPE '\\' OR Code LIKE " + p +
                 " ESCAPE '\\' OR Notes LIKE " + p + " ESCAPE '\\' OR Usage LIKE " + p +
                 " ESCAPE '\\' OR FileNames LIKE " + p + " ESCAPE '\\')";
    }
    // Each statement: its text, the MATCH expression it binds and at most how many rows it reads.
    auto select = [&](const QByteArray& order, const QString& expression, int rows) {
        auto q = std::make_unique<Statement>(db, QByteArray("SELECT rowid FROM CodeSearch WHERE " + where +
                                                            order + " LIMIT " + QByteArray::number(rows))
                                                     .constData());
        if (!match.isEmpty())
            q->bind(1, expression);
        for (int i = 0; i < shortTerms.size(); ++i)
            q->bind(i + 2, SearchText::likePattern(shortTerms[i]));
        return q;
    };
    std::vector<std::unique_ptr<Statement>> passes;
    if (match.isEmpty()) {
        passes.push_back(select(" ORDER BY rowid", match, limit + 1));
    } else {
        // Ranking reads every match's positions: for a word in most items that costs more than the
        // whole answer may. Past that many matches, hits named by the words come first, then the rest.
        constexpr int RankedMatches = 2000;
        auto probe = select(QByteArray(), match, RankedMatches + 1);
        int matches = 0;
        while (matches <= RankedMatches && probe->step())
            ++matches;
        if (matches <= RankedMatches) {
            passes.push_back(
                select(" ORDER BY bm25(CodeSearch, 10.0, 1.0, 1.0, 1.0, 5.0)", match, limit + 1));
        } else {
            QString named;
            for (const QString& term : query.terms)
                if (SearchText::isIndexable(term)) {
                    QString quoted = term;
                    named += (named.isEmpty() ? QString() : QStringLiteral(" OR ")) + QLatin1Char('"') +
                             quoted.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
                }
            named = QStringLiteral("{Description FileNames} : (") + named + QLatin1Char(')');
            passes.push_back(select(" ORDER BY rowid",
                                    QLatin1Char('(') + match + QStringLiteral(") AND ") + named, limit + 1));
            passes.push_back(select(" ORDER BY rowid",
                                    QLatin1Char('(') + match + QStringLiteral(") NOT ") + named, limit + 1));
        }
    }

    Result result;
    result.usedIndex = true;
    ItemReader reader(db);
    QString fields[5];
    auto add = [&](qint64 id) {
        if (!reader.read(id, fields))
            return;
        Hit hit;
        hit.id = id;
        if (!describeHit(fields, query.terms, hit))
            return;
        result.hits.append(std::move(hit));
    };
    for (const auto& q : passes) {
        while (!result.moreHits && q->step()) {
            if (result.hits.size() == limit)
                result.moreHits = true;
            else
                add(q->integer(0));
        }
    }
    // Items changed since they were indexed are read as they are now, each in a read of its own.
    std::vector<qint64> noted;
    {
        Statement pending(db, "SELECT ID FROM CodeSearchPending ORDER BY ID");
        while (pending.step())
            noted.push_back(pending.integer(0));
    }
    for (size_t i = 0; i < noted.size(); ++i) {
        if (cancelled && i % 64 == 0 && cancelled()) {
            result.cancelled = true;
            break;
        }
        const qint64 id = noted[i];
        if (!reader.read(id, fields) || !holdsAll(fields, query.terms))
            continue;
        if (result.hits.size() == limit) {
            result.moreHits = true;
            break;
        }
        add(id);
    }
    return result;
}
