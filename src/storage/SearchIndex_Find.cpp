// The search index's answers: the index's query, the scan of every item's texts, and the snippets.

#include "SearchIndex.h"
#include "SearchSql.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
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
