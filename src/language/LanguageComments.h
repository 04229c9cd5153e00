#pragma once

// The lines that score for no language in the guess: comments, fenced code and YAML's block scalars,
// told apart as the text is read line by line. Read by LanguageGuess.cpp alone.

#include <QString>
#include <QStringView>

namespace LanguageGuess::detail {

// Comments and fenced code say little about the text around them (a licence, a usage example, C++ in
// a CMake string): such lines score for no language. Runs of "#" lines are comments (in shell, CMake,
// Python, YAML, make, Perl); one "#" line alone may be a Markdown heading.
class Comments
{
public:
    // Whether line, trimmed and not empty, is one the rules may score.
    bool scores(QStringView line)
    {
        const bool hash =
            line.startsWith(QLatin1Char('#')) &&
            (line.size() == 1 || line.at(1) == QLatin1Char(' ') || line.at(1) == QLatin1Char('#'));
        const bool hashRun = hash && m_lastWasHash;
        m_lastWasHash = hash;
        m_hashComments =
            m_hashComments || hashRun || (hash && line.size() > 1 && line.at(1) == QLatin1Char(' '));
        if (m_inFence) {
            if (line.startsWith(QLatin1String("```")))
                m_inFence = false;
            return line.startsWith(QLatin1String("```"));
        }
        if (line.startsWith(QLatin1String("```"))) {
            m_inFence = true;
            return true;
        }
        if (m_inBlock) {
            if (line.contains(QLatin1String("*/")))
                m_inBlock = false;
            return false;
        }
        if (!m_bracketEnd.isEmpty()) {
            if (line.contains(m_bracketEnd))
                m_bracketEnd.clear();
            return false;
        }
        // CMake's bracket comment, "#[==[" to "]==]": its first line tells CMake, the rest is text.
        if (line.startsWith(QLatin1String("#["))) {
            qsizetype equals = 2;
            while (equals < line.size() && line.at(equals) == QLatin1Char('='))
                ++equals;
            if (equals < line.size() && line.at(equals) == QLatin1Char('[')) {
                const QString end =
                    QLatin1Char(']') + QString(equals - 2, QLatin1Char('=')) + QLatin1Char(']');
                if (!line.mid(equals + 1).contains(end))
                    m_bracketEnd = end;
                m_lastWasHash = false;
                return true;
            }
        }
        if (line.startsWith(QLatin1String("/*"))) {
            m_inBlock = !line.mid(2).contains(QLatin1String("*/"));
            return false;
        }
        // A "*" line: the middle of a block comment whose opening line was beyond the first lines, or
        // a Markdown list item, which other rules see anyway.
        if (line.startsWith(QLatin1String("//")) || line.startsWith(QLatin1String("*/")))
            return false;
        return !hashRun;
    }

    // A blank line ends a run of "#" comment lines: the "#" line after it may be a heading again.
    void blank() { m_lastWasHash = false; }
    bool hashComments() const { return m_hashComments; }

private:
    bool m_inFence = false;
    bool m_inBlock = false;
    bool m_lastWasHash = false;
    bool m_hashComments = false;
    QString m_bracketEnd;
};

// YAML's block scalars ("description: |" and the lines indented below it) are text, not code.
class BlockScalar
{
public:
    // Whether a line at this indentation is inside the scalar opened above.
    bool inside(qsizetype indent)
    {
        if (m_open && indent > m_indent)
            return true;
        m_open = false;
        return false;
    }
    void look(QStringView line, qsizetype indent)
    {
        for (const char* mark : {": |", ": |-", ": |+", ": >", ": >-", ": >+"})
            if (line.endsWith(QLatin1StringView(mark))) {
                m_open = true;
                m_indent = indent;
                return;
            }
    }

private:
    bool m_open = false;
    qsizetype m_indent = 0;
};

} // namespace LanguageGuess::detail
