/*
 * Guesses which language a text is written in and keeps the list of languages with their ids and
 * display names. A guess first tries signs that decide alone, in a fixed order: interpreter line,
 * editor mode line, diff headers, markup, JSON. When these find nothing, the first lines are read
 * one by one, and rules and structure counts add points to a score per language, the highest of
 * which wins. A language's position in the list is also its position in the score array, so the
 * ids used in the rules and tables must match the list. The objects that follow comments, block
 * scalars and structure live for one guess and carry state from line to line, so lines must reach
 * them in order.
 */
#include "LanguageGuess.h"

#include "LanguageComments.h"
#include "LanguageScores.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>

namespace LanguageGuess {

namespace {

using namespace detail;

// The order matters. Entry 0 is what an unknown id falls back to and where the search for the best
// score starts, so it must stay "plain"; of two languages with equal scores the earlier one wins.
// The score array in guess has room for 64 entries. The names are only marked for translation
// here, and displayName looks them up under the same context.
const QList<Language> Languages = {
    {"plain", QT_TRANSLATE_NOOP("LanguageGuess", "Plain text")},
    {"c", QT_TRANSLATE_NOOP("LanguageGuess", "C")},
    {"cpp", QT_TRANSLATE_NOOP("LanguageGuess", "C++")},
    {"csharp", QT_TRANSLATE_NOOP("LanguageGuess", "C#")},
    {"java", QT_TRANSLATE_NOOP("LanguageGuess", "Java")},
    {"javascript", QT_TRANSLATE_NOOP("LanguageGuess", "JavaScript")},
    {"typescript", QT_TRANSLATE_NOOP("LanguageGuess", "TypeScript")},
    {"python", QT_TRANSLATE_NOOP("LanguageGuess", "Python")},
    {"sql", QT_TRANSLATE_NOOP("LanguageGuess", "SQL")},
    {"shell", QT_TRANSLATE_NOOP("LanguageGuess", "Shell")},
    {"html", QT_TRANSLATE_NOOP("LanguageGuess", "HTML")},
    {"xml", QT_TRANSLATE_NOOP("LanguageGuess", "XML")},
    {"css", QT_TRANSLATE_NOOP("LanguageGuess", "CSS")},
    {"json", QT_TRANSLATE_NOOP("LanguageGuess", "JSON")},
    {"yaml", QT_TRANSLATE_NOOP("LanguageGuess", "YAML")},
    {"makefile", QT_TRANSLATE_NOOP("LanguageGuess", "Makefile")},
    {"cmake", QT_TRANSLATE_NOOP("LanguageGuess", "CMake")},
    {"markdown", QT_TRANSLATE_NOOP("LanguageGuess", "Markdown")},
    {"perl", QT_TRANSLATE_NOOP("LanguageGuess", "Perl")},
    {"ruby", QT_TRANSLATE_NOOP("LanguageGuess", "Ruby")},
    {"lua", QT_TRANSLATE_NOOP("LanguageGuess", "Lua")},
    {"pascal", QT_TRANSLATE_NOOP("LanguageGuess", "Pascal")},
    {"fortran", QT_TRANSLATE_NOOP("LanguageGuess", "Fortran")},
    {"batch", QT_TRANSLATE_NOOP("LanguageGuess", "Batch")},
    {"diff", QT_TRANSLATE_NOOP("LanguageGuess", "Diff")},
    {"go", QT_TRANSLATE_NOOP("LanguageGuess", "Go")},
    {"rust", QT_TRANSLATE_NOOP("LanguageGuess", "Rust")},
};

// Only the start of a text is read: a snippet says what it is in its first lines, and a 10 MB text
// must be guessed as fast as a short one.
constexpr qsizetype ReadLimit = 16 * 1024;
// Blank lines and skipped comment lines count towards this limit too; lines of front matter do
// not, as reading starts after them.
constexpr int LineLimit = 300;
// One rule scores at most this often, so that one repeated line does not outweigh the rest.
constexpr int RuleRepeatLimit = 3;
// A best score below this is answered as plain text. One C++ header without an extension gives 3
// points and is enough by itself.
constexpr int MinimumScore = 3;

// Expects the line without blanks at its ends, since Starts, Equals and Ends compare at the very
// edges.
bool matches(const Rule& rule, QStringView trimmed)
{
    const QLatin1StringView text(rule.text);
    const Qt::CaseSensitivity cs = rule.anyCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    switch (rule.where) {
    case Where::Starts:
        return trimmed.startsWith(text, cs);
    case Where::Equals:
        return trimmed.compare(text, cs) == 0;
    case Where::Ends:
        return trimmed.endsWith(text, cs);
    case Where::Contains:
        return trimmed.contains(text, cs);
    // The text alone is not enough: the line must also hold a "(", ";" or "{" somewhere or end
    // with a comma, so a keyword in a sentence of prose does not score.
    case Where::InCode:
        return trimmed.contains(text, cs) &&
               (trimmed.contains(QLatin1Char('(')) || trimmed.contains(QLatin1Char(';')) ||
                trimmed.contains(QLatin1Char('{')) || trimmed.endsWith(QLatin1Char(',')));
    }
    return false;
}

// An id that is not in the list gives 0, so a misspelt id in a rule adds its points to "plain"
// instead of failing.
int languageIndex(const char* id)
{
    for (int i = 0; i < Languages.size(); ++i)
        if (qstrcmp(Languages.at(i).id, id) == 0)
            return i;
    return 0;
}

// The interpreter a "#!" line names, "" when none of ours.
QString fromShebang(QStringView line)
{
    // "#!/usr/bin/env python3", "#!/bin/sh -e": the program's name, without a version at its end.
    QStringView rest = line.mid(2).trimmed();
    qsizetype space = rest.indexOf(QLatin1Char(' '));
    QStringView program = space < 0 ? rest : rest.left(space);
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole word is kept.
    program = program.mid(program.lastIndexOf(QLatin1Char('/')) + 1);
    // With env the interpreter is the first argument that is no option: "#!/usr/bin/env -S python3
    // -u" leaves "-S python3 -u", then "python3 -u", then "python3". If only options follow,
    // program ends up empty and matches no name.
    if (program == QLatin1String("env") && space >= 0) {
        QStringView args = rest.mid(space + 1).trimmed();
        while (args.startsWith(QLatin1Char('-'))) {
            const qsizetype next = args.indexOf(QLatin1Char(' '));
            args = next < 0 ? QStringView() : args.mid(next + 1).trimmed();
        }
        const qsizetype end = args.indexOf(QLatin1Char(' '));
        program = end < 0 ? args : args.left(end);
    }
    // The array's size is written by hand: a row too many does not compile, while a size larger
    // than the rows leaves pairs of null pointers at the end. The same holds for the mode names
    // further down.
    static const std::array<std::pair<const char*, const char*>, 13> interpreters = {{
        {"python", "python"},
        {"bash", "shell"},
        {"sh", "shell"},
        {"zsh", "shell"},
        {"ksh", "shell"},
        {"dash", "shell"},
        {"perl", "perl"},
        {"ruby", "ruby"},
        {"node", "javascript"},
        {"deno", "typescript"},
        {"ts-node", "typescript"},
        {"lua", "lua"},
        {"make", "makefile"},
    }};
    for (const auto& [prefix, language] : interpreters) {
        const QLatin1StringView name(prefix);
        // "python3.11", "lua5.4", but "shellcheck" is not "sh".
        if (program.startsWith(name) && (program.size() == name.size() || program.at(name.size()).isDigit() ||
                                         program.at(name.size()) == QLatin1Char('.')))
            return QString::fromLatin1(language);
    }
    return {};
}

// Expects text that starts at its first visible character. An empty answer means no markup, and
// guess goes on to its next test.
QString fromMarkup(QStringView start)
{
    if (start.startsWith(QLatin1String("<?xml"), Qt::CaseInsensitive)) {
        // XHTML declares itself XML first.
        const QStringView prolog = start.left(1024);
        // Only the first 1024 characters are searched, so an XML file that mentions an html tag
        // further down stays XML.
        if (prolog.contains(QLatin1String("<!DOCTYPE html"), Qt::CaseInsensitive) ||
            prolog.contains(QLatin1String("<html"), Qt::CaseInsensitive))
            return QStringLiteral("html");
        return QStringLiteral("xml");
    }
    if (start.startsWith(QLatin1String("<!DOCTYPE html"), Qt::CaseInsensitive) ||
        start.startsWith(QLatin1String("<html"), Qt::CaseInsensitive))
        return QStringLiteral("html");
    // A leading "<" is not enough; a closing tag must occur as well, so a text that merely begins
    // with a word in angle brackets goes on to the scoring.
    if (!start.startsWith(QLatin1Char('<')) || !start.contains(QLatin1String("</")))
        return {};
    // Most entries have no closing bracket, so that attributes may follow. The paragraph tag is
    // listed with ">" and with a blank instead, because a bare "<p" would also match "<path" or
    // "<param".
    static const char* const htmlTags[] = {"<div",    "<p>",    "<p ",   "<span",  "<a href", "<body",
                                           "<head",   "<table", "<ul",   "<li",    "<br",     "<img",
                                           "<script", "<style", "<form", "<input", "<h1",     "<h2"};
    for (const char* tag : htmlTags)
        if (start.contains(QLatin1StringView(tag), Qt::CaseInsensitive))
            return QStringLiteral("html");
    return QStringLiteral("xml");
}

// "#  define X", "# if defined(X)": C's preprocessor lets blanks follow "#". Such a line, read as
// "#define X", is no "#" comment. Empty when line is no directive written so.
QString spacedDirective(QStringView line)
{
    if (line.size() < 3 || line.at(0) != QLatin1Char('#') || !line.at(1).isSpace())
        return {};
    const QStringView rest = line.mid(1).trimmed();
    // The blank or mark after a word keeps ordinary comments out: "# include the file" lacks the
    // "<" or quote, and "# if the file is missing" matches no entry, so both stay "#" comments.
    static const char* const words[] = {"define ",     "undef ",  "ifdef ",    "ifndef ",    "elif ",
                                        "endif",       "pragma ", "include <", "include \"", "if defined",
                                        "if !defined", "if (",    "else"};
    for (const char* word : words) {
        const QLatin1StringView w(word);
        if (!rest.startsWith(w))
            continue;
        // "#else", "#endif" end there or go on with a blank; the others end with a mark.
        if (!QChar(w.back()).isLetter() || rest.size() == w.size() || rest.at(w.size()).isSpace())
            return QLatin1Char('#') + rest.toString();
    }
    return {};
}

// An editor's mode line in the first lines: Emacs's "-*- mode: c++ -*-" or "-*- Perl -*-", Vim's
// "vim: set ft=python:". Empty when none names a language of ours.
QString fromModeLine(QStringView head)
{
    static const std::array<std::pair<const char*, const char*>, 40> modes = {{
        {"c", "c"},
        {"c++", "cpp"},
        {"cpp", "cpp"},
        {"python", "python"},
        {"perl", "perl"},
        {"cperl", "perl"},
        {"sh", "shell"},
        {"shell-script", "shell"},
        {"bash", "shell"},
        {"makefile", "makefile"},
        {"make", "makefile"},
        {"makefile-gmake", "makefile"},
        {"cmake", "cmake"},
        {"yaml", "yaml"},
        {"sql", "sql"},
        {"lua", "lua"},
        {"ruby", "ruby"},
        {"pascal", "pascal"},
        {"delphi", "pascal"},
        {"opascal", "pascal"},
        {"fortran", "fortran"},
        {"f90", "fortran"},
        {"js", "javascript"},
        {"javascript", "javascript"},
        {"js2", "javascript"},
        {"typescript", "typescript"},
        {"html", "html"},
        {"xml", "xml"},
        {"nxml", "xml"},
        {"css", "css"},
        {"markdown", "markdown"},
        {"md", "markdown"},
        {"go", "go"},
        {"rust", "rust"},
        {"java", "java"},
        {"csharp", "csharp"},
        {"cs", "csharp"},
        {"json", "json"},
        {"diff", "diff"},
        {"dosbat", "batch"},
    }};
    // Compares whole names without regard to case. Empty for an unknown name, which guess takes as
    // no mode line at all.
    const auto known = [](QStringView name) -> QString {
        for (const auto& [mode, language] : modes)
            if (name.compare(QLatin1StringView(mode), Qt::CaseInsensitive) == 0)
                return QString::fromLatin1(language);
        return {};
    };
    qsizetype at = 0;
    // Only the first five lines are searched; the first line whose mode or file type is named
    // decides, even if that name is unknown.
    for (int n = 0; n < 5 && at < head.size(); ++n) {
        qsizetype end = head.indexOf(QLatin1Char('\n'), at);
        if (end < 0)
            end = head.size();
        const QStringView line = head.mid(at, end - at);
        at = end + 1;
        const qsizetype open = line.indexOf(QLatin1String("-*-"));
        // The search for the closing mark starts behind the opening one. When there is no opening
        // mark both positions are -1, and the test below fails.
        const qsizetype close = open < 0 ? -1 : line.indexOf(QLatin1String("-*-"), open + 3);
        if (close > open) {
            const QStringView inside = line.mid(open + 3, close - open - 3).trimmed();
            // Without a colon the whole inside is the mode, as in "-*- Perl -*-". With one it is a
            // list such as "mode: c++; tab-width: 4", of which only the mode entry counts; a list
            // without it falls through to the Vim test.
            if (!inside.contains(QLatin1Char(':')))
                return known(inside);
            for (QStringView part : inside.split(QLatin1Char(';'))) {
                part = part.trimmed();
                if (part.startsWith(QLatin1String("mode:"), Qt::CaseInsensitive))
                    return known(part.mid(5).trimmed());
            }
        }
        const qsizetype vim = line.indexOf(QLatin1String("vim:"));
        if (vim >= 0) {
            for (const char* key : {"ft=", "filetype=", "syntax="}) {
                const qsizetype k = line.indexOf(QLatin1StringView(key), vim);
                if (k < 0)
                    continue;
                QStringView name = line.mid(k + qstrlen(key));
                qsizetype stop = 0;
                // The "+" is accepted so that "ft=c++:" gives "c++"; the colon or blank after the
                // name ends it.
                while (stop < name.size() &&
                       (name.at(stop).isLetterOrNumber() || name.at(stop) == QLatin1Char('+')))
                    ++stop;
                return known(name.left(stop));
            }
        }
    }
    return {};
}

// Where the text after a document's front matter ("---", "key: value" lines, "---") starts: such
// metadata heads Markdown and HTML pages and says nothing of their language. 0 when there is none.
qsizetype frontMatterEnd(QStringView head)
{
    // The opening "---" must be the very first line, so this needs the untrimmed head, and the
    // answer is a position in that same view.
    if (!head.startsWith(QLatin1String("---\n")) && !head.startsWith(QLatin1String("---\r\n")))
        return 0;
    qsizetype at = head.indexOf(QLatin1Char('\n')) + 1;
    for (int n = 0; n < 50 && at < head.size(); ++n) {
        qsizetype end = head.indexOf(QLatin1Char('\n'), at);
        if (end < 0)
            return 0;
        // For "---\ntitle: x\n---\n# Top" the closing line starts at 13 and its line break is at
        // 16, so the answer is 17. When only blanks follow, the answer is 0 and the metadata is
        // scored as the text itself. A closing line without a line break, or one beyond 50 lines,
        // also gives 0.
        if (head.mid(at, end - at).trimmed() == QLatin1String("---"))
            return head.mid(end + 1).trimmed().isEmpty() ? 0 : end + 1;
        at = end + 1;
    }
    return 0;
}

bool looksLikeDiff(QStringView start)
{
    if (start.startsWith(QLatin1String("diff ")) || start.startsWith(QLatin1String("Index: ")))
        return true;
    // The blank after the dashes tells a diff's file header from YAML's "---" line, and the "+++"
    // line must follow somewhere.
    if (start.startsWith(QLatin1String("--- ")) && start.contains(QLatin1String("\n+++ ")))
        return true;
    return start.startsWith(QLatin1String("@@ -")) && start.contains(QLatin1String(" @@"));
}

// A JSON text starts with an object or an array whose first member is a quoted name or a value.
bool looksLikeJson(QStringView start)
{
    if (!start.startsWith(QLatin1Char('{')) && !start.startsWith(QLatin1Char('[')))
        return false;
    const QStringView rest = start.mid(1).trimmed();
    if (rest.isEmpty())
        return false;
    const QChar next = rest.at(0);
    // "{}" or "[]" is a whole JSON text: anything after it ("{\n}\nprogram x;", a Pascal comment)
    // is not JSON.
    if (next == (start.at(0) == QLatin1Char('{') ? QLatin1Char('}') : QLatin1Char(']')))
        return rest.mid(1).trimmed().isEmpty();
    // An object must go on with a quote, so a block of code or "{ color: red }" is not JSON. For
    // arrays the accepted first characters let "[1, 2]" pass but not a section heading like
    // "[general]".
    if (start.at(0) == QLatin1Char('{'))
        return next == QLatin1Char('"');
    return next == QLatin1Char('{') || next == QLatin1Char('"') || next == QLatin1Char('[') ||
           next.isDigit() || next == QLatin1Char('-');
}

} // namespace

const QList<Language>& languages()
{
    return Languages;
}

QString displayName(const QString& id)
{
    for (const Language& language : Languages)
        if (id == QLatin1StringView(language.id))
            return QCoreApplication::translate("LanguageGuess", language.name);
    return {};
}

// Relies on each entry in the list having a display name that is not empty.
bool isKnown(const QString& id)
{
    return !displayName(id).isEmpty();
}

QString guess(QStringView text)
{
    QStringView head = text.left(ReadLimit);
    // A byte-order mark says nothing.
    if (head.startsWith(QChar(0xfeff)))
        head = head.mid(1);
    // An interpreter that is not in the table does not end the guess; the later tests still get
    // their turn.
    if (head.startsWith(QLatin1String("#!"))) {
        const qsizetype end = head.indexOf(QLatin1Char('\n'));
        const QString language = fromShebang(end < 0 ? head : head.left(end).trimmed());
        if (!language.isEmpty())
            return language;
    }
    const QString mode = fromModeLine(head);
    if (!mode.isEmpty())
        return mode;
    // The tests on the first characters use the trimmed text, while the line loop below reads the
    // untrimmed head, because indentation and front matter matter there.
    const QStringView start = head.trimmed();
    if (start.isEmpty())
        return PlainText;
    // This must come before the scoring, since the lines inside a diff are code of some other
    // language and would score for it.
    if (looksLikeDiff(start))
        return QStringLiteral("diff");
    const QString markup = fromMarkup(start);
    if (!markup.isEmpty())
        return markup;
    if (looksLikeJson(start))
        return QStringLiteral("json");

    constexpr int RuleCount = int(std::size(Rules));
    // Hits are counted per rule and points per language, so several rules may score on one line,
    // but a rule of weight 2 adds at most 6 in all.
    std::array<int, RuleCount> hits{};
    std::array<int, 64> score{};
    int lines = 0;
    int standardHeaders = 0;
    Comments comments;
    Structure structure;
    BlockScalar scalar;
    qsizetype at = frontMatterEnd(head);
    while (at < head.size() && lines < LineLimit) {
        qsizetype end = head.indexOf(QLatin1Char('\n'), at);
        if (end < 0)
            end = head.size();
        const QStringView raw = head.mid(at, end - at);
        QStringView line = raw.trimmed();
        at = end + 1;
        ++lines;
        // A blank line ends a run of "#" lines but does not close an open block scalar, which may
        // contain blank lines.
        if (line.isEmpty()) {
            comments.blank();
            continue;
        }
        qsizetype indent = 0;
        // Stops inside the line because a line of blanks only was dropped above. A tab counts as
        // one character.
        while (raw.at(indent).isSpace())
            ++indent;
        if (scalar.inside(indent))
            continue;
        // Line becomes a view into this string, so the string must live until the end of the
        // loop's pass. The replacement has to precede the comment test, which would take "# define
        // X" for a comment.
        const QString directive = spacedDirective(line);
        if (!directive.isEmpty())
            line = directive;
        // This call also moves the comment state on, so it must be made exactly once for each line
        // that gets here.
        if (!comments.scores(line))
            continue;
        // <vector>, <QString>, <cstdint>: a header without an extension is C++'s.
        if (line.startsWith(QLatin1String("#include <")) && standardHeaders < RuleRepeatLimit) {
            // The name starts at position 10, behind the "<". For "#include <vector>" the bracket
            // is at 16 and the name is the 6 characters between; "stdio.h" has a dot and gives
            // nothing.
            const qsizetype close = line.indexOf(QLatin1Char('>'));
            if (close > 10 && !line.mid(10, close - 10).contains(QLatin1Char('.'))) {
                ++standardHeaders;
                score[languageIndex("cpp")] += 3;
            }
        }
        structure.look(line, raw.startsWith(QLatin1Char('\t')));
        // Comes after the inside test, so the line that opens a scalar is scored itself and only
        // the deeper lines below it are skipped.
        scalar.look(line, indent);
        for (int r = 0; r < RuleCount; ++r) {
            const Rule& rule = Rules[r];
            if (hits[r] < RuleRepeatLimit && rule.weight > 0 && matches(rule, line)) {
                ++hits[r];
                score[languageIndex(rule.language)] += rule.weight;
            }
        }
    }
    // These scores depend on what was gathered over all lines read, so they can be added only
    // after the loop.
    score[languageIndex("yaml")] += structure.yamlScore(comments.hashComments());
    score[languageIndex("shell")] += structure.shellScore();
    score[languageIndex("makefile")] += structure.makeScore();
    score[languageIndex("c")] += structure.cScore();
    // C and C++ get the same points here, so this does not tell them apart. With 5 points each and
    // nothing else C wins, as it stands earlier in the list; C++ needs points of its own.
    score[languageIndex("cpp")] += structure.cScore();
    score[languageIndex("markdown")] += structure.markdownScore();
    score[languageIndex("perl")] += structure.perlScore();
    int best = 0;
    // Only a strictly higher score replaces the best so far, which is what makes list order settle
    // a tie.
    for (int i = 1; i < Languages.size(); ++i)
        if (score[i] > score[best])
            best = i;
    if (score[best] < MinimumScore)
        return PlainText;
    return QString::fromLatin1(Languages.at(best).id);
}

} // namespace LanguageGuess
