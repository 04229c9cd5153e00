#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <vector>

// How search sees text: folded for case and accents, and how a user's query becomes terms. Both sides
// of a comparison go through foldForSearch, so "resume" finds "Résumé" and "UserName" finds
// "getUserNameById".
namespace SearchText {

// Case-folded, accents removed (compatibility decomposition without its combining marks), control
// characters as blanks. Everything else, surrogate pairs included, stays as it is.
QString foldForSearch(QStringView text);

// The same, and for each character of the result the index of the character of text it came from.
QString foldForSearch(QStringView text, std::vector<int>& origins);

// A query as the user typed it, taken literally: words separated by blanks; "quoted words" are one
// term, a phrase; a quote without its partner runs to the end. Every term is folded. Nothing in the
// text is an operator: *, -, NEAR, AND and parentheses are characters like any other.
struct Query
{
    QStringList terms; // folded, distinct, in the order typed; an item matches when it holds all
    bool isEmpty() const { return terms.isEmpty(); }
};

// At most this many terms are kept; a pasted page of words still searches, for its first words.
constexpr int MaxTerms = 32;

Query parseQuery(QStringView userText);

// The index's matching works on runs of three characters; a shorter term is checked on the text.
constexpr int IndexedTermLength = 3;

// Whether the index can answer a term: it has at least IndexedTermLength characters (code points).
bool isIndexable(const QString& term);

// The full-text MATCH expression for the terms the index can answer ("" when none can): each term a
// quoted string, all of them required.
QString matchExpression(const Query& query);

// The distinct runs of IndexedTermLength code points of a term, at most MaxPiecesPerTerm of them spread
// over it; runs with a blank or a lone surrogate are left out (the index holds no run across a blank, and
// the engine would encode a lone surrogate otherwise). Empty for a term shorter than a run.
constexpr int MaxPiecesPerTerm = 12;
QStringList termPieces(const QString& term);

// A MATCH expression that every item holding all the terms satisfies: the pieces of every term, all
// required, each a one-token phrase. "" when no term has a piece.
QString piecesExpression(const Query& query);
// The same for items that hold at least one of the terms: the pieces of a term all required, any term.
QString anyTermPiecesExpression(const Query& query);

// The LIKE pattern (escape character '\') that finds term anywhere in a folded text.
QString likePattern(const QString& term);

// Where the terms stand in a folded text: sorted, non-overlapping [start, end) ranges.
QList<std::pair<int, int>> findTerms(QStringView foldedText, const QStringList& terms);

} // namespace SearchText
