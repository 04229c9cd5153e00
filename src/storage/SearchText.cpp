/*
 * Folds text to a plain form for comparison, splits a typed query into folded terms, and turns
 * those terms into MATCH expressions, LIKE patterns and the ranges where they stand. Folding runs
 * in one pass through fold, which reports for each input character how many it put out. The
 * expression builders take the Query that parseQuery makes: matchExpression quotes whole terms,
 * while the other two cut them into three-character runs with termPieces. No state is kept between
 * calls.
 */
#include "SearchText.h"

#include <algorithm>

namespace SearchText {

namespace {

bool isBlank(char16_t c)
{
    // Besides the ASCII blanks this takes control characters up to 0x9f, the two Unicode
    // separators and what Qt counts as space, such as the no-break space 0xa0.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v' || c < 0x20 ||
           (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029 || QChar::isSpace(c);
}

// Appends the folded form of one character that is not ASCII.
void foldOne(char16_t c, QString& out)
{
    if (QChar::isSurrogate(c)) {
        out.append(QChar(c));
        return;
    }
    if (QChar::category(c) == QChar::Mark_NonSpacing)
        return; // a combining accent typed on its own
    if (QChar::decompositionTag(c) == QChar::NoDecomposition) {
        out.append(QChar(QChar::toCaseFolded(c)));
        return;
    }
    // Most accented letters decompose in one step into a letter and one accent, neither of which
    // decomposes further: that is their whole compatibility decomposition already.
    if (QChar::decompositionTag(c) == QChar::Canonical) {
        // é (U+00E9) gives e and U+0301, so e is appended. ế (U+1EBF) gives ê and an accent; ê
        // decomposes again, so it fails the test and takes the full normalization below.
        const QString pair = QChar::decomposition(c);
        if (pair.size() == 2 && !pair[0].isSurrogate() &&
            pair[0].decompositionTag() == QChar::NoDecomposition &&
            pair[0].category() != QChar::Mark_NonSpacing && pair[1].category() == QChar::Mark_NonSpacing &&
            pair[1].decompositionTag() == QChar::NoDecomposition) {
            out.append(QChar(QChar::toCaseFolded(pair[0].unicode())));
            return;
        }
    }
    const QString parts = QString(QChar(c)).normalized(QString::NormalizationForm_KD);
    for (QChar part : parts) {
        if (part.category() == QChar::Mark_NonSpacing)
            continue;
        out.append(part.isSurrogate() ? part : QChar(QChar::toCaseFolded(part.unicode())));
    }
}

// Writes into the result's own buffer: one character in gives one out, but for the few that decompose
// or are dropped (foldOne).
template <typename Record> QString fold(QStringView text, Record record)
{
    QString out(text.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            d[n++] = c < 0x20 || c == 0x7f ? u' ' : c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
        } else if (isBlank(c)) {
            d[n++] = u' ';
        } else if (QChar::isSurrogate(c)) {
            d[n++] = c;
        } else if (QChar::decompositionTag(c) == QChar::NoDecomposition &&
                   QChar::category(c) != QChar::Mark_NonSpacing) {
            d[n++] = char16_t(QChar::toCaseFolded(c));
        } else {
            // foldOne appends, so the unwritten tail goes first and room for the characters still
            // to come is added after. For a, U+FB01 (the fi ligature), b: cut to 1, grown to 3 by
            // f and i, then to 4 for the b. d is fetched again because a resize may move the
            // buffer.
            out.resize(n);
            foldOne(c, out);
            const qsizetype added = out.size() - n;
            out.resize(out.size() + text.size() - i - 1);
            d = reinterpret_cast<char16_t*>(out.data());
            n += added;
            record(added, int(i));
            continue;
        }
        record(1, int(i));
    }
    out.resize(n);
    return out;
}

} // namespace

QString foldForSearch(QStringView text)
{
    return fold(text, [](qsizetype, int) {});
}

// A character that unfolds to two gives its index twice, a dropped accent gives none: a, U+FB01, b
// yields 0, 1, 1, 2.
QString foldForSearch(QStringView text, std::vector<int>& origins)
{
    origins.clear();
    origins.reserve(size_t(text.size()));
    return fold(text, [&origins](qsizetype added, int from) {
        for (qsizetype k = 0; k < added; ++k)
            origins.push_back(from);
    });
}

Query parseQuery(QStringView userText)
{
    Query query;
    auto add = [&query](QStringView raw) {
        QString term = foldForSearch(raw);
        // The test comes after folding, so Résumé and resume count as one term. Blanks inside or
        // around a phrase stay in the term; only a term of nothing but blanks is dropped.
        if (term.trimmed().isEmpty() || query.terms.size() >= MaxTerms || query.terms.contains(term))
            return;
        query.terms.append(term);
    };
    qsizetype i = 0;
    const qsizetype n = userText.size();
    while (i < n) {
        const char16_t c = userText[i].unicode();
        if (isBlank(c)) {
            ++i;
            continue;
        }
        if (c == u'"') {
            const qsizetype close = userText.indexOf(u'"', i + 1);
            // Without a partner the term runs to n and i becomes n + 1, which ends the loop.
            const qsizetype end = close < 0 ? n : close;
            add(userText.mid(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        qsizetype end = i;
        while (end < n && !isBlank(userText[end].unicode()) && userText[end] != u'"')
            ++end;
        add(userText.mid(i, end - i));
        i = end;
    }
    return query;
}

bool isIndexable(const QString& term)
{
    qsizetype points = 0;
    for (QChar c : term)
        if (!c.isLowSurrogate() && ++points >= IndexedTermLength)
            return true;
    return false;
}

QString matchExpression(const Query& query)
{
    QString expression;
    for (const QString& term : query.terms) {
        if (!isIndexable(term))
            continue;
        if (!expression.isEmpty())
            expression += QStringLiteral(" AND ");
        // A quote inside a quoted string is written twice, or it would end the string. parseQuery
        // splits at the ASCII quote, but folding can bring one in, from the full-width U+FF02.
        QString quoted = term;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        expression += QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return expression;
}

QStringList termPieces(const QString& term)
{
    // Code point starts, so that a run never splits a surrogate pair.
    std::vector<qsizetype> starts;
    for (qsizetype i = 0; i < term.size(); ++i) {
        starts.push_back(i);
        if (term[i].isHighSurrogate() && i + 1 < term.size() && term[i + 1].isLowSurrogate())
            ++i;
    }
    // The end of the term closes the last run. abcd gives starts 0 to 4 and the runs abc and bcd;
    // ab gives three starts and no run.
    starts.push_back(term.size());
    QStringList all;
    for (size_t k = 0; k + IndexedTermLength < starts.size(); ++k) {
        const QString piece = term.mid(starts[k], starts[k + IndexedTermLength] - starts[k]);
        // The index holds runs between blanks only (SearchIndex): a piece with a blank is not in it.
        bool pairedOnly = !piece.contains(QLatin1Char(' '));
        for (qsizetype i = 0; i < piece.size() && pairedOnly; ++i) {
            if (piece[i].isHighSurrogate())
                pairedOnly = i + 1 < piece.size() && piece[++i].isLowSurrogate();
            else if (piece[i].isLowSurrogate())
                pairedOnly = false;
        }
        if (pairedOnly && !all.contains(piece))
            all.append(piece);
    }
    if (all.size() <= MaxPiecesPerTerm)
        return all;
    QStringList spread;
    // Evenly spaced from the first piece to the last: 23 pieces give 0, 2, 4 up to 22. With more
    // than 12 pieces the step is above 1, so none is taken twice.
    for (int k = 0; k < MaxPiecesPerTerm; ++k)
        spread.append(all[qsizetype(k) * (all.size() - 1) / (MaxPiecesPerTerm - 1)]);
    return spread;
}

namespace {

// seen carries the pieces that earlier terms require, unescaped, so that a repeated one is left
// out; null keeps them all.
QString quotedPieces(const QString& term, QStringList* seen)
{
    QString expression;
    for (QString piece : termPieces(term)) {
        if (seen) {
            if (seen->contains(piece))
                continue;
            seen->append(piece);
        }
        if (!expression.isEmpty())
            expression += QStringLiteral(" AND ");
        piece.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        expression += QLatin1Char('"') + piece + QLatin1Char('"');
    }
    return expression;
}

} // namespace

QString piecesExpression(const Query& query)
{
    QStringList seen;
    QString expression;
    for (const QString& term : query.terms) {
        // The terms name and names give "nam" AND "ame" AND "mes". A term whose pieces are all
        // required already gives an empty part, which adds no AND.
        const QString part = quotedPieces(term, &seen);
        if (part.isEmpty())
            continue;
        if (!expression.isEmpty())
            expression += QStringLiteral(" AND ");
        expression += part;
    }
    return expression;
}

QString anyTermPiecesExpression(const Query& query)
{
    QString expression;
    for (const QString& term : query.terms) {
        // Each group has to stand alone, so pieces are not shared between terms: dropping nam and
        // ame from names would leave mes, which also matches items with neither term.
        const QString part = quotedPieces(term, nullptr);
        if (part.isEmpty())
            continue;
        if (!expression.isEmpty())
            expression += QStringLiteral(" OR ");
        expression += QLatin1Char('(') + part + QLatin1Char(')');
    }
    return expression;
}

QString likePattern(const QString& term)
{
    QString pattern;
    pattern.reserve(term.size() + 2);
    pattern += QLatin1Char('%');
    for (QChar c : term) {
        // 50% becomes %50\%%, so its own percent sign is matched as a character.
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    pattern += QLatin1Char('%');
    return pattern;
}

QList<std::pair<int, int>> findTerms(QStringView foldedText, const QStringList& terms)
{
    QList<std::pair<int, int>> found;
    for (const QString& term : terms) {
        // An empty term would be found at the same place forever.
        if (term.isEmpty())
            continue;
        for (qsizetype at = foldedText.indexOf(term); at >= 0;
             at = foldedText.indexOf(term, at + term.size()))
            found.append({int(at), int(at + term.size())});
    }
    // Sorted by start, a range can only meet the last merged one. Touching ranges join as well:
    // [0, 3) and [3, 5) become [0, 5).
    std::sort(found.begin(), found.end());
    QList<std::pair<int, int>> merged;
    for (const auto& range : found) {
        if (!merged.isEmpty() && range.first <= merged.last().second)
            merged.last().second = std::max(merged.last().second, range.second);
        else
            merged.append(range);
    }
    return merged;
}

} // namespace SearchText
