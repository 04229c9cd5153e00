/*
 * Translates between language ids and the names that files, Markdown fences and VS Code use for
 * them. Three constant tables are turned into hashes on first use, and the functions that read a
 * name look it up there in lower case. The way back does not use the hashes: extensionFor searches
 * the extension table in order, and the other two return the id itself but for a few exceptions. A
 * name that is not known gives an empty string, while an unknown id gets the extension "txt".
 */
#include "FormatLanguages.h"

#include <QFileInfo>
#include <QHash>

namespace FormatLanguages {

namespace {

// One row: a name in lower case and the language id it stands for. Rows for the same language may
// repeat, and their order matters to extensionFor.
struct Alias
{
    const char* word;
    const char* language;
};

// File extensions, lower case, the first one per language being the one an export writes.
const Alias Extensions[] = {
    {"txt", "plain"},
    {"text", "plain"},
    {"c", "c"},
    {"h", "c"},
    {"cpp", "cpp"},
    {"cc", "cpp"},
    {"cxx", "cpp"},
    {"c++", "cpp"},
    {"hpp", "cpp"},
    {"hh", "cpp"},
    {"hxx", "cpp"},
    {"ipp", "cpp"},
    {"cs", "csharp"},
    {"java", "java"},
    {"js", "javascript"},
    {"mjs", "javascript"},
    {"cjs", "javascript"},
    {"jsx", "javascript"},
    {"ts", "typescript"},
    {"tsx", "typescript"},
    {"mts", "typescript"},
    {"py", "python"},
    {"pyw", "python"},
    {"pyi", "python"},
    {"sql", "sql"},
    {"sh", "shell"},
    {"bash", "shell"},
    {"zsh", "shell"},
    {"ksh", "shell"},
    {"html", "html"},
    {"htm", "html"},
    {"xhtml", "html"},
    {"xml", "xml"},
    {"xsd", "xml"},
    {"xsl", "xml"},
    {"svg", "xml"},
    {"ui", "xml"},
    {"css", "css"},
    {"json", "json"},
    {"jsonc", "json"},
    {"yaml", "yaml"},
    {"yml", "yaml"},
    {"mk", "makefile"},
    {"mak", "makefile"},
    {"cmake", "cmake"},
    {"md", "markdown"},
    {"markdown", "markdown"},
    {"pl", "perl"},
    {"pm", "perl"},
    {"rb", "ruby"},
    {"lua", "lua"},
    {"pas", "pascal"},
    {"pp", "pascal"},
    {"dpr", "pascal"},
    {"f90", "fortran"},
    {"f", "fortran"},
    {"for", "fortran"},
    {"f95", "fortran"},
    {"f03", "fortran"},
    {"bat", "batch"},
    {"cmd", "batch"},
    {"diff", "diff"},
    {"patch", "diff"},
    {"go", "go"},
    {"rs", "rust"},
};

// Whole file names, lower case.
const Alias FileNames[] = {
    {"makefile", "makefile"}, {"gnumakefile", "makefile"}, {"cmakelists.txt", "cmake"}, {".bashrc", "shell"},
    {".profile", "shell"},    {".zshrc", "shell"},         {"rakefile", "ruby"},        {"gemfile", "ruby"},
};

// Info strings and VS Code ids beyond the ids and extensions themselves.
const Alias Words[] = {
    {"text", "plain"},        {"plaintext", "plain"},
    {"plain", "plain"},       {"txt", "plain"},
    {"c++", "cpp"},           {"cxx", "cpp"},
    {"objective-cpp", "cpp"}, {"c#", "csharp"},
    {"cs", "csharp"},         {"javascriptreact", "javascript"},
    {"node", "javascript"},   {"typescriptreact", "typescript"},
    {"python3", "python"},    {"py3", "python"},
    {"bash", "shell"},        {"sh", "shell"},
    {"zsh", "shell"},         {"shellscript", "shell"},
    {"console", "shell"},     {"shell-session", "shell"},
    {"posix", "shell"},       {"make", "makefile"},
    {"yml", "yaml"},          {"md", "markdown"},
    {"bat", "batch"},         {"cmd", "batch"},
    {"patch", "diff"},        {"golang", "go"},
    {"rs", "rust"},           {"xhtml", "html"},
    {"sqlite", "sql"},        {"postgresql", "sql"},
    {"mysql", "sql"},         {"plsql", "sql"},
    {"delphi", "pascal"},     {"objectpascal", "pascal"},
    {"jsonc", "json"},
};

// When a word occurs twice, its first row wins.
QHash<QString, QString> table(const Alias* begin, const Alias* end)
{
    QHash<QString, QString> map;
    for (const Alias* a = begin; a != end; ++a)
        if (!map.contains(QLatin1String(a->word)))
            map.insert(QLatin1String(a->word), QLatin1String(a->language));
    return map;
}

// Built once, on the first call. Every call returns the same object, so iterators from separate
// calls can be compared, as fromFileName does with fileNames().
const QHash<QString, QString>& extensions()
{
    static const QHash<QString, QString> map = table(std::begin(Extensions), std::end(Extensions));
    return map;
}

const QHash<QString, QString>& fileNames()
{
    static const QHash<QString, QString> map = table(std::begin(FileNames), std::end(FileNames));
    return map;
}

const QHash<QString, QString>& words()
{
    // The rows of Words go in first and an extension only fills a gap, so a word listed there
    // keeps its meaning. An id is always inserted and stands for itself.
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m = table(std::begin(Words), std::end(Words));
        // Every id and every extension is a word too.
        for (const Alias& a : Extensions) {
            m.insert(QLatin1String(a.language), QLatin1String(a.language));
            if (!m.contains(QLatin1String(a.word)))
                m.insert(QLatin1String(a.word), QLatin1String(a.language));
        }
        return m;
    }();
    return map;
}

} // namespace

QString fromFileName(const QString& fileName)
{
    const QString lower = fileName.toLower();
    // Whole names come before extensions; otherwise "CMakeLists.txt" would be found under "txt"
    // and read as plain text.
    if (const auto it = fileNames().constFind(lower); it != fileNames().constEnd())
        return *it;
    // Only the last extension counts: "x.py.bak" is looked up as "bak" and gives nothing.
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    // Without a dot, or with one only at the start as in ".gitignore", there is no extension to
    // look up.
    if (dot <= 0)
        return {};
    return extensions().value(lower.mid(dot + 1));
}

QString extensionFor(const QString& language)
{
    // The array is searched rather than the hash because the first row decides: "c" gives "c" and
    // not "h", "fortran" gives "f90". The id must match in case.
    for (const Alias& a : Extensions)
        if (language == QLatin1String(a.language))
            return QLatin1String(a.word);
    return QStringLiteral("txt");
}

QString fromInfoString(const QString& info)
{
    // The first word names the language; braces and a leading dot are common note tools' attributes.
    QString word = info.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
    // The brace has to go before the dot is looked for: "{.py}" becomes ".py}", then ".py", then
    // "py", which is Python. In "{.python .numberLines}" the first word has no closing brace, and
    // only the opening one is removed.
    if (word.startsWith(QLatin1Char('{')))
        word = word.mid(1);
    if (word.endsWith(QLatin1Char('}')))
        word.chop(1);
    if (word.startsWith(QLatin1Char('.')))
        word = word.mid(1);
    return words().value(word);
}

QString infoStringFor(const QString& language)
{
    // Plain text gets a bare fence, so reading it back gives an empty language and not "plain".
    if (language.isEmpty() || language == QLatin1String("plain"))
        return {};
    return language;
}

QString fromVsCodeId(const QString& id)
{
    // This is the table the info strings use, so extensions and the program's own ids are accepted
    // as well.
    return words().value(id.trimmed().toLower());
}

QString vsCodeIdFor(const QString& language)
{
    if (language.isEmpty() || language == QLatin1String("plain"))
        return {};
    // These two ids differ from VS Code's. Both results are listed in Words, so fromVsCodeId leads
    // back to the same language.
    if (language == QLatin1String("shell"))
        return QStringLiteral("shellscript");
    if (language == QLatin1String("batch"))
        return QStringLiteral("bat");
    return language;
}

} // namespace FormatLanguages
