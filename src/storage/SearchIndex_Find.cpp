// The search index's answers: the index's query, the scan of every item's texts, and the snippets.

#include "SearchIndex.h"
#include "SearchSql.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <iterator>
#include <limits>

using namespace SearchSql;

namespace {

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

namespace {

// An item's five texts folded for search, each once: the check, the ranking and the snippet all
// compare the terms with these.
struct FoldedTexts
{
    QString fields[5];
    void fold(const QString (&texts)[5])
    {
        for (int f = 0; f < 5; ++f)
            fields[f] = SearchText::foldForSearch(texts[f]);
    }
};

// The snippet from the first field that holds a term; only that field is folded again, with the
// origins of its characters.
bool describeFolded(const QString (&fields)[5], const FoldedTexts& folded, const QStringList& terms,
                    SearchIndex::Hit& hit)
{
    for (int f = 0; f < 5; ++f) {
        if (std::none_of(terms.begin(), terms.end(),
                         [&](const QString& term) { return folded.fields[f].contains(term); }))
            continue;
        std::vector<int> origins;
        const QString foldedField = SearchText::foldForSearch(fields[f], origins);
        const auto found = SearchText::findTerms(foldedField, terms);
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
        hit.field = SearchIndex::Field(f);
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

} // namespace

bool SearchIndex::describeHit(const QString (&fields)[5], const QStringList& terms, Hit& hit)
{
    FoldedTexts folded;
    folded.fold(fields);
    return describeFolded(fields, folded, terms, hit);
}

namespace {

// Reads item texts with their file names, folded or not.
class ItemReader
{
public:
    explicit ItemReader(sqlite3* db)
        : m_db(db),
          m_item(db, "SELECT Description, Code, Notes, Example FROM CodeItems WHERE ID = ?1", Failure),
          m_hasFiles(objectExists(db, "table", "CodeFiles"))
    {
        if (m_hasFiles)
            m_files = std::make_unique<DbStatement>(db,
                                                    "SELECT Description FROM CodeFiles WHERE CodeID = ?1 "
                                                    "ORDER BY ID",
                                                    Failure);
        // CodeSearchFiles (the index's own, on CodeFiles(CodeID)) makes that a lookup, not a scan of the
        // table.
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
    DbStatement m_item;
    bool m_hasFiles;
    std::unique_ptr<DbStatement> m_files;
};

// Whether every term stands in one of the fields (a term holds no control character, so none spans two).
bool holdsAll(const FoldedTexts& folded, const QStringList& terms)
{
    for (const QString& term : terms)
        if (std::none_of(std::begin(folded.fields), std::end(folded.fields),
                         [&](const QString& field) { return field.contains(term); }))
            return false;
    return true;
}

// The scan's order: items whose description holds a term first, then by how many fields do.
int scanScore(const FoldedTexts& folded, const QStringList& terms)
{
    int score = 0;
    for (int f = 0; f < 5; ++f)
        for (const QString& term : terms)
            if (folded.fields[f].contains(term))
                score += fieldWeight(f);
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
    DbStatement q(db, text.constData(), Failure);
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
            const qint64 rowid = q.int64(0);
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
    sqlite3* db = m_db;
    const bool files = objectExists(db, "table", "CodeFiles");
    QHash<qint64, QString> fileNames;
    if (files && !readInPieces(db, "SELECT rowid, CAST(CodeID AS INTEGER), Description FROM CodeFiles",
                               cancelled, [&](const DbStatement& q) {
                                   QString& names = fileNames[q.int64(1)];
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
    FoldedTexts folded;
    const bool whole = readInPieces(
        db, "SELECT rowid, CAST(ID AS INTEGER), Description, Code, Notes, Example FROM CodeItems", cancelled,
        [&](const DbStatement& items) {
            if (items.isNull(1))
                return;
            const qint64 id = items.int64(1);
            if (seen.contains(id))
                return;
            seen.insert(id);
            for (int c = 0; c < 4; ++c)
                fields[c] = items.text(2 + c);
            fields[4] = fileNames.value(id);
            folded.fold(fields);
            if (!holdsAll(folded, query.terms))
                return;
            Hit hit;
            hit.id = id;
            describeFolded(fields, folded, query.terms, hit);
            found.push_back({scanScore(folded, query.terms), std::move(hit)});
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
    if (!exists()) {
        Result result = scan(query, limit, cancelled);
        result.building = isBuilding();
        return result;
    }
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

namespace {

// The rowids of an index table's matches, ascending.
std::vector<qint64> matches(sqlite3* db, const char* table, const QString& expression)
{
    std::vector<qint64> ids;
    if (expression.isEmpty())
        return ids;
    const QByteArray sql = QByteArray("SELECT rowid FROM ") + table + " WHERE " + table + " MATCH ?1";
    DbStatement q(db, sql.constData(), Failure);
    q.bind(1, expression);
    while (q.step())
        ids.push_back(q.int64(0));
    return ids;
}

// Whether a term the user typed stands in the description or a file name (the index's "named" pass).
bool named(const FoldedTexts& folded, const QStringList& terms)
{
    for (const QString& term : terms)
        if (SearchText::isIndexable(term) &&
            (folded.fields[0].contains(term) || folded.fields[4].contains(term)))
            return true;
    return false;
}

} // namespace

SearchIndex::Result SearchIndex::findIndexed(const SearchText::Query& query, int limit,
                                             const Cancelled& cancelled)
{
    sqlite3* db = m_db;
    Result result;
    result.usedIndex = true;
    const QString expression = SearchText::piecesExpression(query);
    if (expression.isEmpty()) {
        // Every term is shorter than the index's runs: nothing narrows the items down, they are all read.
        Result scanned = scan(query, limit, cancelled);
        scanned.usedIndex = true;
        return scanned;
    }
    // The candidates: what the index holds, and the items noted since, read as they are now.
    std::vector<qint64> candidates = matches(db, "CodeSearchText", expression);
    std::vector<qint64> noted;
    {
        DbStatement pending(db, "SELECT ID FROM CodeSearchPending ORDER BY ID", Failure);
        while (pending.step())
            noted.push_back(pending.int64(0));
    }
    if (!noted.empty()) {
        std::vector<qint64> merged;
        merged.reserve(candidates.size() + noted.size());
        std::set_union(candidates.begin(), candidates.end(), noted.begin(), noted.end(),
                       std::back_inserter(merged));
        candidates.swap(merged);
    }
    if (cancelled && cancelled()) {
        result.cancelled = true;
        return result;
    }

    ItemReader reader(db);
    QString fields[5];
    FoldedTexts folded;
    size_t reads = 0;
    // Reads and checks one candidate: whether it holds every term now.
    auto check = [&](qint64 id) {
        if (!reader.read(id, fields))
            return false;
        folded.fold(fields);
        return holdsAll(folded, query.terms);
    };
    auto givenUp = [&] {
        if (cancelled && ++reads % 64 == 0 && cancelled()) {
            result.cancelled = true;
            return true;
        }
        return false;
    };

    // Few enough to read them all: ranked as the scan ranks, so both give the same answer.
    constexpr size_t RankedCandidates = 2000;
    if (candidates.size() <= RankedCandidates) {
        struct Scored
        {
            int score;
            Hit hit;
        };
        std::vector<Scored> found;
        for (const qint64 id : candidates) {
            if (givenUp())
                return result;
            if (!check(id))
                continue;
            Hit hit;
            hit.id = id;
            describeFolded(fields, folded, query.terms, hit);
            found.push_back({scanScore(folded, query.terms), std::move(hit)});
        }
        std::sort(found.begin(), found.end(), [](const Scored& a, const Scored& b) {
            return a.score != b.score ? a.score > b.score : a.hit.id < b.hit.id;
        });
        for (auto& f : found) {
            if (result.hits.size() == limit) {
                result.moreHits = true;
                break;
            }
            result.hits.append(std::move(f.hit));
        }
        return result;
    }

    // A word in many items: ranking them all would read them all. The items whose description or file
    // names hold a term come first, then the rest, each in the order of the IDs.
    std::vector<qint64> namedIds = matches(db, "CodeSearchNamed", SearchText::anyTermPiecesExpression(query));
    if (!noted.empty()) {
        std::vector<qint64> merged;
        std::set_union(namedIds.begin(), namedIds.end(), noted.begin(), noted.end(),
                       std::back_inserter(merged));
        namedIds.swap(merged);
    }
    std::vector<qint64> firstPass;
    std::set_intersection(candidates.begin(), candidates.end(), namedIds.begin(), namedIds.end(),
                          std::back_inserter(firstPass));
    auto inFirstPass = [&](qint64 id) { return std::binary_search(firstPass.begin(), firstPass.end(), id); };
    auto add = [&](qint64 id, bool namedPass) {
        if (!check(id))
            return true;
        const bool isNamed = named(folded, query.terms);
        if (namedPass ? !isNamed : isNamed && inFirstPass(id))
            return true;
        if (result.hits.size() == limit) {
            result.moreHits = true;
            return false;
        }
        Hit hit;
        hit.id = id;
        describeFolded(fields, folded, query.terms, hit);
        result.hits.append(std::move(hit));
        return true;
    };
    for (const qint64 id : firstPass) {
        if (givenUp())
            return result;
        if (!add(id, true))
            return result;
    }
    // The second pass takes what the first did not: items the names' index did not hold, and items it
    // held only through older texts.
    for (const qint64 id : candidates) {
        if (givenUp())
            return result;
        if (!add(id, false))
            return result;
    }
    return result;
}
