#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>
#include <memory>

// The code view's highlighting of a text for white paper: the editor's lexers and words, each style in
// the lexer's own light colour (never the dark palette's), bold and italic where the style has them.
// For print. The lexers run in hidden editors, one per language asked for, kept for the next text in
// that language; nothing is ever shown. Needs a QApplication.
class CodeHighlighting
{
public:
    CodeHighlighting();
    ~CodeHighlighting();
    CodeHighlighting(const CodeHighlighting&) = delete;
    CodeHighlighting& operator=(const CodeHighlighting&) = delete;

    // The stretches of code that look other than plain text, in order and never overlapping, adjacent
    // stretches of one look joined. Positions count UTF-16 units of code as given: line ends as stored,
    // a surrogate pair two units, a lone surrogate (the editor's U+FFFD) one. Empty for plain text and
    // for an id that is no language of LanguageGuess's.
    QList<QTextLayout::FormatRange> formats(const QString& code, const QString& languageId);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
