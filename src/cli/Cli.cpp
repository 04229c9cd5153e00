/*
 * Runs the command line's subcommands: run() hands tree, export, add and import to the functions
 * here and leaves the rest to Detail::readingCommand(). Each function parses its options first and
 * throws a Failure for a call it cannot carry out. tree and export open the library for reading.
 * add and import build a JSON request and offer it to a running window through throughWindow();
 * only when that gives nothing do they open the library themselves, with a LibraryLock. Both
 * routes fill the same variables, so the output does not depend on who did the work.
 */
#include "Cli.h"

#include "Channel.h"
#include "CliCommand.h"
#include "CodeTreeModel.h"
#include "LanguageGuess.h"
#include "LibraryCommands.h"
#include "LibraryFormats.h"
#include "LibraryLock.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace Cli {
namespace {

using namespace Detail;

// The command line's word for the format a path is read or written as; empty when its name does not tell.
QString formatNameOfPath(const QString& path)
{
    const std::optional<LibraryFormats::Format> format = LibraryFormats::formatOfPath(path);
    if (!format)
        return {};
    switch (*format) {
    case LibraryFormats::Format::Folder:
        return QStringLiteral("folder");
    case LibraryFormats::Format::Markdown:
        return QStringLiteral("markdown");
    case LibraryFormats::Format::VsCode:
        return QStringLiteral("vscode");
    case LibraryFormats::Format::Exchange:
        break;
    }
    return QStringLiteral("exchange");
}

// The --format option of import and export.
QCommandLineOption formatOption(const QString& description)
{
    return {QStringLiteral("format"), description, QCoreApplication::translate("Cli", "format")};
}

// The format a --format word names ("trv" and "exchange" too); a failure for any other word.
LibraryFormats::Format namedFormat(const QString& name)
{
    const std::optional<LibraryFormats::Format> format = LibraryFormats::formatFromName(name);
    if (!format)
        throw Failure{QCoreApplication::translate(
                          "Cli", "--format takes exchange, folder, markdown or vscode, not '%1'.")
                          .arg(name)};
    return *format;
}

// The tree's order, as the window shows it.
struct Tree
{
    CodeTreeModel model;
    explicit Tree(CodeLibrary& library) { model.fill(library); }
};

// Walks the whole tree once and works out each level as the parent's level plus one, so it counts
// on subtreeIds() giving a parent before its children. An item 9 under the top-level item 5 gets
// level 2 and is printed after two spaces, followed by a tab and 9.
int tree(const QStringList& arguments)
{
    Command c(QStringLiteral("tree"),
              QCoreApplication::translate(
                  "Cli", "Prints the tree of items as indented lines: the name, a tab, the ID."));
    QCommandLineOption depth(QStringLiteral("depth"),
                             QCoreApplication::translate("Cli", "Only this many levels."),
                             QCoreApplication::translate("Cli", "N"));
    QCommandLineOption json(QStringLiteral("json"),
                            QCoreApplication::translate("Cli", "One JSON object per item."));
    c.parser.addOptions({depth, json});
    c.parse(arguments);
    c.noArguments(QCoreApplication::translate("Cli", "tree takes no arguments."));
    const int maxDepth = c.intValue(depth, 1, 0);
    auto library = openForReading(c.libraryPath());
    Tree t(*library);
    QHash<qint64, int> depths;
    // Id 0 is the level above the top items, which so get level 1.
    depths.insert(0, 0);
    for (const qint64 id : t.model.subtreeIds(0)) {
        const qint64 parent = t.model.parentItemId(id);
        const int level = depths.value(parent, 0) + 1;
        // Stored before the skip: with --depth 1 a child at level 2 is left out, and its own child
        // still finds 2 here, becomes 3 and is left out as well.
        depths.insert(id, level);
        if (maxDepth > 0 && level > maxDepth)
            continue;
        const QString name = t.model.description(id);
        // JSON carries the name unchanged together with parent and level; the text form passes it
        // through oneLine(), because there each item has to stay on one line.
        if (c.parser.isSet(json))
            writeOut(jsonLine({{QStringLiteral("id"), id},
                               {QStringLiteral("parent"), parent},
                               {QStringLiteral("depth"), level},
                               {QStringLiteral("name"), name}}));
        else
            writeLine(QString(2 * (level - 1), QLatin1Char(' ')) + oneLine(name) + QLatin1Char('\t') +
                      QString::number(id));
    }
    flushOut();
    return ExitOk;
}

// Has two routes. A folder, Markdown or VS Code target is passed whole to
// LibraryFormats::exportSubtree(); an exchange file is written here item by item and ends with
// commit().
int exportCommand(const QStringList& arguments)
{
    Command c(QStringLiteral("export"),
              QCoreApplication::translate(
                  "Cli", "Writes items to an exchange file (.trv): the whole library, or one "
                         "item with everything below it."));
    QCommandLineOption from(QStringLiteral("from"),
                            QCoreApplication::translate("Cli", "The item to export with its subtree."),
                            QCoreApplication::translate("Cli", "ID|PATH"));
    QCommandLineOption lossy(
        QStringLiteral("lossy"),
        QCoreApplication::translate("Cli",
                                    "Write characters the exchange file cannot hold as '?' (without it, such "
                                    "an export is refused)."));
    const QCommandLineOption format = formatOption(QCoreApplication::translate(
        "Cli", "exchange, folder, markdown or vscode (default: told by the file's name, else exchange)."));
    c.parser.addOptions({from, lossy, format});
    c.parser.addPositionalArgument(QCoreApplication::translate("Cli", "file"),
                                   QCoreApplication::translate("Cli", "The exchange file to write."),
                                   QCoreApplication::translate("Cli", "FILE"));
    c.parse(arguments);
    QString target = c.oneArgument(QCoreApplication::translate("Cli", "Name the exchange file to write."));
    if (target.isEmpty())
        throw Failure{QCoreApplication::translate("Cli", "The file's path is empty.")};
    QString formatName = c.parser.value(format);
    if (formatName.isEmpty()) {
        const QString told = formatNameOfPath(target);
        // A folder is never assumed from the path: without --format, a path told as one is written
        // as an exchange file.
        formatName = told.isEmpty() || told == QLatin1String("folder") ? QStringLiteral("exchange") : told;
    }
    std::optional<LibraryFormats::Format> other = namedFormat(formatName);
    if (other == LibraryFormats::Format::Exchange)
        other.reset(); // written here, in the tree's order
    // "backup" becomes "backup.trv", "backup.txt" stays as it is. The other formats keep the path
    // as given.
    if (!other && QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".trv");
    auto library = openForReading(c.libraryPath());
    const qint64 rootId = c.parser.isSet(from) ? resolve(*library, c.parser.value(from), true) : 0;
    if (other) {
        LibraryFormats::exportSubtree(*library, QString::number(rootId), *other, target);
        return ExitOk;
    }
    Tree t(*library);
    const std::vector<qint64> ids = t.model.subtreeIds(rootId);
    // The count is narrowed to qint32 for the file below, so more than 2147483647 items must be
    // stopped before the cast.
    if (ids.size() > size_t(std::numeric_limits<qint32>::max()))
        throw Failure{QCoreApplication::translate("Cli", "Too many items for one exchange file.")};
    CodeLibrary::ExchangeExport file(*library, target, qint32(ids.size()));
    for (const qint64 id : ids) {
        const qint64 parent = t.model.parentItemId(id);
        // The item's own ID goes in bare and the parent's with a C in front: item 9 under 5 is
        // written as "9" and "C5", a top-level item with "ROOT".
        file.writeItem(QString::number(id),
                       parent == 0 ? QStringLiteral("ROOT") : QLatin1Char('C') + QString::number(parent));
    }
    const qint32 replaced = file.finish();
    // finish() tells how many items lost characters, so it is asked after the last one is written.
    // The refusal has to come before commit(), as its message says that nothing was written.
    if (replaced > 0 && !c.parser.isSet(lossy))
        throw Failure{QCoreApplication::translate("Cli",
                                                  "%n item(s) hold characters that the exchange file cannot "
                                                  "hold; nothing was written (--lossy writes them as '?').",
                                                  nullptr, replaced)};
    file.commit();
    return ExitOk;
}

// --- writing commands

// The request handed to a window that holds the library; nothing when none does (or none answers),
// so the caller opens the library itself.
std::optional<QJsonObject> throughWindow(QJsonObject request)
{
    // Without a folder there is no socket to ask, so the caller goes on alone.
    const Channel::Place place = Channel::place();
    if (place.folder.isEmpty())
        return std::nullopt;
    // How long a command waits for a window busy with a dialog before it gives up (tests shorten it).
    const int waitMs = qEnvironmentVariableIsSet("TROVELLA_CHANNEL_WAIT_MS")
                           ? qEnvironmentVariableIntValue("TROVELLA_CHANNEL_WAIT_MS")
                           : 10000;
    const std::optional<QJsonObject> answer = Channel::send(place.socketPath, std::move(request), waitMs);
    // "notHeld" comes from an instance that runs but does not hold this library, so it counts the
    // same as no answer.
    if (!answer || answer->value(QStringLiteral("reason")).toString() == QLatin1String("notHeld"))
        return std::nullopt;
    // Any other refusal is final and is thrown, so the caller does not open the library and try
    // the same again. The candidates go along in the Failure.
    if (!answer->value(QStringLiteral("ok")).toBool()) {
        QStringList more;
        for (const QJsonValue& v : answer->value(QStringLiteral("candidates")).toArray())
            more << v.toString();
        throw Failure{answer->value(QStringLiteral("error")).toString(), more};
    }
    return answer;
}

// Reads to the end of input, collecting bytes, and decodes them in one go, so a character split
// between two reads of at most 65536 bytes is put together first. Empty input gives an empty text
// and is no failure.
QString readStandardInput()
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            // A signal interrupted the read before any byte came; nothing is lost by asking again.
            if (errno == EINTR)
                continue;
            throw Failure{QCoreApplication::translate("Cli", "Cannot read standard input: %1.")
                              .arg(QString::fromLocal8Bit(std::strerror(errno)))};
        }
        bytes.append(buffer, n);
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    // hasError() has a meaning only after the decoding above. A null character is valid UTF-8 but
    // is refused here as well.
    if (decoder.hasError() || text.contains(QChar(0)))
        throw Failure{
            QCoreApplication::translate("Cli", "Standard input is not UTF-8 text; nothing was added.")};
    return text;
}

// Checks the options before it reads standard input, so a wrong call fails at once without waiting
// for the code. The item is then added by the window or here, and its ID is printed either way.
int add(const QStringList& arguments)
{
    Command c(QStringLiteral("add"),
              QCoreApplication::translate(
                  "Cli", "Adds an item with the code read from standard input; prints its ID."));
    QCommandLineOption into(
        QStringLiteral("into"),
        QCoreApplication::translate("Cli", "The item to add it under (0: the top level)."),
        QCoreApplication::translate("Cli", "ID|PATH"));
    QCommandLineOption name(QStringLiteral("name"),
                            QCoreApplication::translate("Cli", "The new item's name."),
                            QCoreApplication::translate("Cli", "NAME"));
    QCommandLineOption language(
        QStringLiteral("language"),
        QCoreApplication::translate("Cli", "Its language (default: guessed from the code)."),
        QCoreApplication::translate("Cli", "L"));
    QCommandLineOption notes(QStringLiteral("notes"), QCoreApplication::translate("Cli", "Its notes."),
                             QCoreApplication::translate("Cli", "TEXT"));
    QCommandLineOption usage(QStringLiteral("usage"), QCoreApplication::translate("Cli", "Its usage text."),
                             QCoreApplication::translate("Cli", "TEXT"));
    c.parser.addOptions({into, name, language, notes, usage});
    c.parse(arguments);
    c.noArguments(
        QCoreApplication::translate("Cli", "add takes no arguments; the code comes from standard input."));
    // No default here, unlike import: the top level has to be asked for with 0.
    if (!c.parser.isSet(into))
        throw Failure{
            QCoreApplication::translate("Cli", "Name the item to add under with --into (0: the top level).")};
    const QString itemName = c.parser.value(name);
    // Trimmed only for the test; the name is passed on with its spaces.
    if (itemName.trimmed().isEmpty())
        throw Failure{QCoreApplication::translate("Cli", "Name the new item with --name.")};
    const QString lang = c.parser.value(language);
    // An empty language passes, as the choice is then left to a guess; another word must be a
    // known id, and the failure lists them.
    if (!lang.isEmpty() && !LanguageGuess::isKnown(lang)) {
        QStringList known;
        for (const LanguageGuess::Language& l : LanguageGuess::languages())
            known << QString::fromLatin1(l.id);
        throw Failure{QCoreApplication::translate("Cli", "Unknown language '%1'; known are: %2.")
                          .arg(lang, known.join(QStringLiteral(", ")))};
    }
    const QString path = c.libraryPath();
    const QString code = readStandardInput();
    // The --into value goes out as typed and unresolved, since no library is open in this process
    // yet.
    QJsonObject request{{QStringLiteral("cmd"), QStringLiteral("add")},
                        {QStringLiteral("library"), path},
                        {QStringLiteral("into"), c.parser.value(into)},
                        {QStringLiteral("name"), itemName},
                        {QStringLiteral("code"), code},
                        {QStringLiteral("notes"), c.parser.value(notes)},
                        {QStringLiteral("usage"), c.parser.value(usage)},
                        {QStringLiteral("language"), lang}};
    qint64 id = 0;
    if (const auto answer = throughWindow(request)) {
        // toInteger() keeps the full 64 bits, where toInt() would give its default for an ID
        // beyond 2147483647.
        id = answer->value(QStringLiteral("id")).toInteger();
    } else {
        // Declared before the library, so it is destroyed after it: the lock lasts until the
        // library is closed.
        LibraryLock lock;
        auto library = LibraryCommands::openForWriting(path, lock);
        LibraryCommands::NewItem item;
        item.parentId = resolve(*library, c.parser.value(into), true);
        item.name = itemName;
        item.code = code;
        item.notes = c.parser.value(notes);
        item.usage = c.parser.value(usage);
        item.language = lang;
        id = LibraryCommands::addItem(*library, item);
    }
    writeLine(QString::number(id));
    flushOut();
    return ExitOk;
}

QString cutShortText(qint32 imported, qint32 count)
{
    return QCoreApplication::translate(
               "Cli",
               "The file ended after %1 of its %2 items: it is cut short. Imported the items it holds whole; "
               "the rest is missing.")
        .arg(imported)
        .arg(count);
}

// Settles file, format and target first, then lets the window import or does it here. Messages go
// to standard error, and a file that was cut short changes the exit code, though the items it held
// whole stay imported.
int importCommand(const QStringList& arguments)
{
    Command c(QStringLiteral("import"),
              QCoreApplication::translate("Cli",
                                          "Adds the items of an exchange file (.trv), a folder, a Markdown "
                                          "file or a VS Code snippet file under an item."));
    const QCommandLineOption format = formatOption(QCoreApplication::translate(
        "Cli", "The file's format: exchange, folder, markdown or vscode (default: told by its name)."));
    c.parser.addOption(format);
    QCommandLineOption into(
        QStringLiteral("into"),
        QCoreApplication::translate("Cli", "The item to add them under (default 0: the top level)."),
        QCoreApplication::translate("Cli", "ID|PATH"));
    c.parser.addOptions({into});
    c.parser.addPositionalArgument(QCoreApplication::translate("Cli", "file"),
                                   QCoreApplication::translate("Cli", "The exchange file to read."),
                                   QCoreApplication::translate("Cli", "FILE"));
    c.parse(arguments);
    const QString named =
        c.oneArgument(QCoreApplication::translate("Cli", "Name the exchange file to import."));
    const QFileInfo file(named);
    // exists() is true for folders as well, which are among the things that can be imported.
    if (!file.exists())
        throw Failure{QCoreApplication::translate("Cli", "There is no file '%1'.").arg(named)};
    // A given --format wins over the name. Given but empty, it ends in the failure below, as a
    // name that tells nothing does.
    const QString formatName =
        c.parser.isSet(format) ? c.parser.value(format) : formatNameOfPath(file.absoluteFilePath());
    if (formatName.isEmpty())
        throw Failure{
            QCoreApplication::translate("Cli", "Cannot tell the format of '%1'; name it with --format.")
                .arg(named)};
    namedFormat(formatName); // refused before a window is asked
    const QString path = c.libraryPath();
    const QString target = c.parser.isSet(into) ? c.parser.value(into) : QStringLiteral("0");
    // The file's path is sent absolute because the window may have another working directory.
    QJsonObject request{{QStringLiteral("cmd"), QStringLiteral("import")},
                        {QStringLiteral("library"), path},
                        {QStringLiteral("into"), target},
                        {QStringLiteral("file"), file.absoluteFilePath()},
                        {QStringLiteral("format"), formatName}};
    qint32 imported = 0, count = 0;
    bool cutShort = false;
    QStringList skipped;
    if (const auto answer = throughWindow(request)) {
        imported = answer->value(QStringLiteral("imported")).toInt();
        count = answer->value(QStringLiteral("count")).toInt();
        cutShort = answer->value(QStringLiteral("cutShort")).toBool();
        for (const QJsonValue& v : answer->value(QStringLiteral("skipped")).toArray())
            skipped << v.toString();
    } else {
        LibraryLock lock;
        auto library = LibraryCommands::openForWriting(path, lock);
        const qint64 parent = resolve(*library, target, true);
        const LibraryCommands::Imported result =
            LibraryCommands::importFile(*library, file.absoluteFilePath(), formatName, parent);
        imported = result.imported;
        count = result.count;
        cutShort = result.cutShort;
        skipped = result.skipped;
    }
    // What was skipped is only reported; it does not change the exit code. oneLine() keeps each
    // message on a single line.
    for (const QString& line : skipped)
        std::fprintf(stderr, "%s: %s\n", qPrintable(ProgramName), qPrintable(oneLine(line)));
    if (cutShort) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(ProgramName), qPrintable(cutShortText(imported, count)));
        return ExitNone;
    }
    return ExitOk;
}

// isSubcommand() accepts just these words. find and show have no branch in run() and so reach
// readingCommand(); a word added here without a branch would go there too.
const QStringList Names = {QStringLiteral("find"),   QStringLiteral("show"),   QStringLiteral("add"),
                           QStringLiteral("import"), QStringLiteral("export"), QStringLiteral("tree")};

} // namespace

const QStringList& subcommands()
{
    return Names;
}

bool isSubcommand(const QStringList& arguments)
{
    // Element 0 is the program itself, so a subcommand is the second one; the size is tested first
    // because at(1) needs it. The match is exact: "Tree" is not accepted.
    return arguments.size() >= 2 && Names.contains(arguments.at(1));
}

int run(int argc, char** argv)
{
    return Detail::run(argc, argv, [](const QString& command, const QStringList& arguments) {
        if (command == QLatin1String("tree"))
            return tree(arguments);
        if (command == QLatin1String("export"))
            return exportCommand(arguments);
        if (command == QLatin1String("add"))
            return add(arguments);
        if (command == QLatin1String("import"))
            return importCommand(arguments);
        return Detail::readingCommand(command, arguments);
    });
}

} // namespace Cli
