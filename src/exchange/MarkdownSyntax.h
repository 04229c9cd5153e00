#pragma once

// Markdown's line syntax as the reader and the writer both read it: indentation, headings (ATX and
// setext), fences, indented code, list items, the usage mark, and which lines the writer must escape
// so that the reader takes them back as text. Read by MarkdownFormat.cpp alone.

#include <QRegularExpression>
#include <QString>
#include <algorithm>

namespace MarkdownSyntax {

inline const QString UsageMark = QStringLiteral("**Usage**");

// Up to three blanks of indentation, as Markdown allows before a fence or a heading.
inline qsizetype indentOf(const QString& line)
{
    qsizetype i = 0;
    while (i < line.size() && i < 4 && line.at(i) == QLatin1Char(' '))
        ++i;
    return i;
}

// The heading's level (1..6) and its text, or 0.
inline int headingOf(const QString& line, QString& text, int& markedLevel)
{
    const qsizetype indent = indentOf(line);
    if (indent > 3)
        return 0;
    qsizetype i = indent;
    while (i < line.size() && line.at(i) == QLatin1Char('#'))
        ++i;
    const qsizetype level = i - indent;
    if (level < 1 || level > 6)
        return 0;
    if (i < line.size() && line.at(i) != QLatin1Char(' ') && line.at(i) != QLatin1Char('\t'))
        return 0;
    text = line.mid(i).trimmed();
    markedLevel = int(level);
    static const QRegularExpression Mark(QStringLiteral("\\s*<!-- level (\\d+) -->$"));
    if (const QRegularExpressionMatch m = Mark.match(text); m.hasMatch()) {
        markedLevel = std::max(int(level), m.captured(1).toInt());
        text.chop(m.capturedLength());
    }
    // A closing sequence of #s after a blank is no part of the text.
    static const QRegularExpression Closing(QStringLiteral("(^|\\s+)#+$"));
    if (const QRegularExpressionMatch m = Closing.match(text);
        m.hasMatch() && !text.endsWith(QStringLiteral("\\#")))
        text.chop(m.capturedLength());
    if (text.endsWith(QStringLiteral("\\#")))
        text.remove(text.size() - 2, 1);
    return int(level);
}

inline bool isFenceStart(const QString& line, QChar& ch, qsizetype& length, QString& info, qsizetype& indent)
{
    indent = indentOf(line);
    if (indent > 3 || indent >= line.size())
        return false;
    const QChar c = line.at(indent);
    if (c != QLatin1Char('`') && c != QLatin1Char('~'))
        return false;
    qsizetype i = indent;
    while (i < line.size() && line.at(i) == c)
        ++i;
    if (i - indent < 3)
        return false;
    info = line.mid(i).trimmed();
    if (c == QLatin1Char('`') && info.contains(QLatin1Char('`')))
        return false;
    ch = c;
    length = i - indent;
    return true;
}

inline bool isFenceEnd(const QString& line, QChar ch, qsizetype length)
{
    const qsizetype indent = indentOf(line);
    if (indent > 3)
        return false;
    qsizetype i = indent;
    while (i < line.size() && line.at(i) == ch)
        ++i;
    return i - indent >= length && line.mid(i).trimmed().isEmpty();
}

// The indentation of a line as an indented code block counts it, a tab as four columns.
inline qsizetype codeIndentOf(const QString& line)
{
    qsizetype columns = 0;
    for (const QChar c : line) {
        if (c == QLatin1Char(' '))
            ++columns;
        else if (c == QLatin1Char('\t'))
            columns += 4 - columns % 4;
        else
            break;
        if (columns >= 4)
            break;
    }
    return columns;
}

// The line without the first four columns of indentation.
inline QString withoutCodeIndent(const QString& line)
{
    qsizetype columns = 0;
    qsizetype i = 0;
    while (i < line.size() && columns < 4) {
        if (line.at(i) == QLatin1Char(' '))
            ++columns;
        else if (line.at(i) == QLatin1Char('\t'))
            columns += 4 - columns % 4;
        else
            break;
        ++i;
    }
    return line.mid(i);
}

inline bool isBlank(const QString& line)
{
    return line.trimmed().isEmpty();
}

// "=" (level 1) or "-" (level 2) under a one-line paragraph: a setext heading.
inline int setextLevelOf(const QString& line)
{
    static const QRegularExpression Underline(QStringLiteral("\\A {0,3}(=+|-{2,})[ \t]*\\z"));
    const QRegularExpressionMatch m = Underline.match(line);
    if (!m.hasMatch())
        return 0;
    return m.captured(1).startsWith(QLatin1Char('=')) ? 1 : 2;
}

inline bool isListItem(const QString& body)
{
    static const QRegularExpression Marker(QStringLiteral("\\A([-*+]|[0-9]{1,9}[.)])([ \t]|\\z)"));
    return Marker.match(body).hasMatch();
}

// Indented four columns or more, a line is never a heading or the usage mark and stays as it is.
inline bool needsEscape(const QString& line)
{
    if (codeIndentOf(line) > 3)
        return false;
    const QString body = line.mid(indentOf(line));
    return body.startsWith(QLatin1Char('#')) || body.startsWith(QLatin1Char('\\')) ||
           line.trimmed() == UsageMark || setextLevelOf(line) > 0;
}

inline bool isFrontMatterEnd(const QString& line)
{
    const QString end = line.trimmed();
    return line.startsWith(end) && (end == QLatin1String("---") || end == QLatin1String("..."));
}

} // namespace MarkdownSyntax
