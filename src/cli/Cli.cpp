#include "Cli.h"

#include "AppPaths.h"
#include "Channel.h"
#include "CodeTreeModel.h"
#include "FileName.h"
#include "LanguageGuess.h"
#include "LibraryCommands.h"
#include "LibraryFormats.h"
#include "LibraryLock.h"
#include "SettingsStore.h"
#include "Translations.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace Cli {
namespace {

const QString ProgramName = QStringLiteral("trovella");

// A failure told in one line on standard error, exit 2.
struct Failure
{
    Failure(QString t, QStringList m = {}) : text(std::move(t)), more(std::move(m)) {}
    QString text;
    QStringList more; // lines after it (an ambiguous path's candidates)
};

// Standard output closed by its reader (`| head -1`): the command ends quietly.
struct ClosedOutput
{
};

void writeOut(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())) {
        if (errno == EPIPE)
            throw ClosedOutput{};
        throw Failure{QCoreApplication::translate("Cli", "Cannot write the output: %1.")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)))};
    }
}

void flushOut()
{
    if (std::fflush(stdout) != 0) {
        if (errno == EPIPE)
            throw ClosedOutput{};
        throw Failure{QCoreApplication::translate("Cli", "Cannot write the output: %1.")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)))};
    }
}

void writeLine(const QString& text)
{
    writeOut(text.toUtf8() + '\n');
}

// A text on one line of a tab-separated output: its tabs and line breaks as blanks.
QString oneLine(QString text)
{
    for (QChar& c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return text;
}

QString errorText(const TrovellaError& e)
{
    return e.description();
}

struct Command
{
    QString name;
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QCoreApplication::translate("Cli", "Displays this help and exits.")};
    QCommandLineOption library{
        QStringLiteral("library"),
        QCoreApplication::translate("Cli",
                                    "The library to use (a .mdb file); without it, the library last opened."),
        QCoreApplication::translate("Cli", "path")};

    explicit Command(const QString& commandName, const QString& description) : name(commandName)
    {
        parser.setApplicationDescription(description);
        parser.addOption(help);
        parser.addOption(library);
    }

    // Parses; --help prints the help and answers false with exit 0 in `exit`.
    bool parse(const QStringList& arguments, int& exit)
    {
        QStringList args = arguments;
        // "trovella find ..." reads as a program of its own named "trovella find".
        args.removeAt(1);
        args[0] = ProgramName + QLatin1Char(' ') + name;
        if (!parser.parse(args))
            throw Failure{parser.errorText()};
        if (parser.isSet(help)) {
            QString text = parser.helpText();
            // The parser names the program alone; the usage is the command's.
            const QString usage = QStringLiteral(": ") + ProgramName + QLatin1Char(' ');
            if (const qsizetype at = text.indexOf(usage); at >= 0)
                text.insert(at + usage.size(), name + QLatin1Char(' '));
            writeOut(text.toUtf8());
            exit = ExitOk;
            return false;
        }
        return true;
    }

    // The command's one argument; `missing` is the failure when there is not exactly one.
    QString oneArgument(const QString& missing) const
    {
        const QStringList positional = parser.positionalArguments();
        if (positional.size() != 1)
            throw Failure{missing};
        return positional.first();
    }

    // For a command that takes options only; `refused` is the failure when arguments are given.
    void noArguments(const QString& refused) const
    {
        if (!parser.positionalArguments().isEmpty())
            throw Failure{refused};
    }

    // The library named, else the one last opened.
    QString libraryPath() const
    {
        QString path = parser.value(library);
        if (!parser.isSet(library)) {
            path = SettingsStore::readText(QStringLiteral("LastDB"));
            if (path.isEmpty())
                path = AppPaths::besideProgram(QStringLiteral("Trovella.mdb"));
        }
        if (path.isEmpty())
            throw Failure{QCoreApplication::translate("Cli", "The library's path is empty.")};
        const QFileInfo info(path);
        if (!info.exists())
            throw Failure{QCoreApplication::translate("Cli", "There is no library at '%1'.").arg(path)};
        if (info.isDir())
            throw Failure{
                QCoreApplication::translate("Cli", "'%1' is a folder, not a library file.").arg(path)};
        return info.absoluteFilePath();
    }

    int intValue(const QCommandLineOption& option, int minimum, int fallback) const
    {
        if (!parser.isSet(option))
            return fallback;
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (!ok || value < minimum)
            throw Failure{
                QCoreApplication::translate("Cli", "--%1 takes a whole number of at least %2, not '%3'.")
                    .arg(option.names().constLast())
                    .arg(minimum)
                    .arg(parser.value(option))};
        return value;
    }
};

std::shared_ptr<CodeLibrary> openForReading(const QString& path)
{
    return LibraryCommands::openForReading(path);
}

QJsonObject itemObject(const LibraryCommands::Item& item, const QString& path)
{
    return {{QStringLiteral("id"), item.id},
            {QStringLiteral("parent"), item.parentId},
            {QStringLiteral("name"), item.name},
            {QStringLiteral("path"), path},
            {QStringLiteral("code"), item.code},
            {QStringLiteral("notes"), item.notes},
            {QStringLiteral("usage"), item.usage},
            {QStringLiteral("files"), QJsonArray::fromStringList(item.files)}};
}

QByteArray jsonLine(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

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

qint64 resolve(CodeLibrary& library, const QString& idOrPath, bool parent)
{
    QStringList candidates;
    try {
        return parent ? LibraryCommands::resolveParent(library, idOrPath, &candidates)
                      : LibraryCommands::resolveItem(library, idOrPath, &candidates);
    } catch (const TrovellaError& e) {
        throw Failure{e.description(), candidates};
    }
}

// --- reading commands

int find(const QStringList& arguments)
{
    Command c(QStringLiteral("find"),
              QCoreApplication::translate("Cli",
                                          "Prints the items that hold every word, as the window's search "
                                          "lists them:\nID, path and matching line, tab-separated."));
    QCommandLineOption json(
        QStringLiteral("json"),
        QCoreApplication::translate("Cli", "One JSON object per line, with the whole fields."));
    QCommandLineOption limit(QStringLiteral("limit"),
                             QCoreApplication::translate("Cli", "At most this many hits (200)."),
                             QCoreApplication::translate("Cli", "N"));
    QCommandLineOption field(QStringLiteral("field"),
                             QCoreApplication::translate(
                                 "Cli",
                                 "Only items that hold the words in this field: name, code, notes, usage or "
                                 "files."),
                             QCoreApplication::translate("Cli", "field"));
    c.parser.addOptions({json, limit, field});
    c.parser.addPositionalArgument(QCoreApplication::translate("Cli", "words"),
                                   QCoreApplication::translate("Cli", "What to find."),
                                   QCoreApplication::translate("Cli", "WORDS..."));
    int exit = ExitOk;
    if (!c.parse(arguments, exit))
        return exit;
    const QString words = c.parser.positionalArguments().join(QLatin1Char(' '));
    if (words.trimmed().isEmpty())
        throw Failure{QCoreApplication::translate("Cli", "Name the words to find.")};
    LibraryCommands::Field which = LibraryCommands::Field::Any;
    if (c.parser.isSet(field) && !LibraryCommands::fieldFromName(c.parser.value(field), which))
        throw Failure{
            QCoreApplication::translate("Cli", "--field takes name, code, notes, usage or files, not '%1'.")
                .arg(c.parser.value(field))};
    const int maxHits = c.intValue(limit, 1, 200);
    auto library = openForReading(c.libraryPath());
    const QList<LibraryCommands::FoundItem> hits = LibraryCommands::find(*library, words, maxHits, which);
    for (const LibraryCommands::FoundItem& hit : hits) {
        if (c.parser.isSet(json)) {
            QJsonObject object = itemObject(LibraryCommands::item(*library, hit.id), hit.path);
            object.insert(QStringLiteral("line"), hit.line);
            writeOut(jsonLine(object));
        } else {
            writeLine(QString::number(hit.id) + QLatin1Char('\t') + oneLine(hit.path) + QLatin1Char('\t') +
                      oneLine(hit.line));
        }
    }
    flushOut();
    return hits.isEmpty() ? ExitNone : ExitOk;
}

int show(const QStringList& arguments)
{
    Command c(QStringLiteral("show"),
              QCoreApplication::translate(
                  "Cli", "Prints an item's code (or its notes or usage) exactly as stored."));
    QCommandLineOption notes(QStringLiteral("notes"),
                             QCoreApplication::translate("Cli", "The item's notes instead of its code."));
    QCommandLineOption usage(
        QStringLiteral("usage"),
        QCoreApplication::translate("Cli", "The item's usage text instead of its code."));
    QCommandLineOption json(QStringLiteral("json"),
                            QCoreApplication::translate("Cli", "The whole item as one JSON object."));
    c.parser.addOptions({notes, usage, json});
    c.parser.addPositionalArgument(
        QCoreApplication::translate("Cli", "item"),
        QCoreApplication::translate("Cli", "The item's ID, or its path (\" > \" between the names)."),
        QCoreApplication::translate("Cli", "ID|PATH"));
    int exit = ExitOk;
    if (!c.parse(arguments, exit))
        return exit;
    if (int(c.parser.isSet(notes)) + int(c.parser.isSet(usage)) + int(c.parser.isSet(json)) > 1)
        throw Failure{QCoreApplication::translate("Cli", "--notes, --usage and --json cannot be combined.")};
    const QString named =
        c.oneArgument(QCoreApplication::translate("Cli", "Name one item, by its ID or its path."));
    auto library = openForReading(c.libraryPath());
    const qint64 id = resolve(*library, named, false);
    const LibraryCommands::Item item = LibraryCommands::item(*library, id);
    if (c.parser.isSet(json))
        writeOut(jsonLine(itemObject(item, LibraryCommands::itemPath(*library, id))));
    else
        writeOut((c.parser.isSet(notes)   ? item.notes
                  : c.parser.isSet(usage) ? item.usage
                                          : item.code)
                     .toUtf8());
    flushOut();
    return ExitOk;
}

// The tree's order, as the window shows it.
struct Tree
{
    CodeTreeModel model;
    explicit Tree(CodeLibrary& library) { model.fill(library); }
};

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
    int exit = ExitOk;
    if (!c.parse(arguments, exit))
        return exit;
    c.noArguments(QCoreApplication::translate("Cli", "tree takes no arguments."));
    const int maxDepth = c.intValue(depth, 1, 0);
    auto library = openForReading(c.libraryPath());
    Tree t(*library);
    QHash<qint64, int> depths;
    depths.insert(0, 0);
    for (const qint64 id : t.model.subtreeIds(0)) {
        const qint64 parent = t.model.parentItemId(id);
        const int level = depths.value(parent, 0) + 1;
        depths.insert(id, level);
        if (maxDepth > 0 && level > maxDepth)
            continue;
        const QString name = t.model.description(id);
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
    QCommandLineOption format(QStringLiteral("format"),
                              QCoreApplication::translate("Cli",
                                                          "exchange, folder, markdown or vscode (default: "
                                                          "told by the file's name, else exchange)."),
                              QCoreApplication::translate("Cli", "format"));
    c.parser.addOptions({from, lossy, format});
    c.parser.addPositionalArgument(QCoreApplication::translate("Cli", "file"),
                                   QCoreApplication::translate("Cli", "The exchange file to write."),
                                   QCoreApplication::translate("Cli", "FILE"));
    int exit = ExitOk;
    if (!c.parse(arguments, exit))
        return exit;
    QString target = c.oneArgument(QCoreApplication::translate("Cli", "Name the exchange file to write."));
    if (target.isEmpty())
        throw Failure{QCoreApplication::translate("Cli", "The file's path is empty.")};
    QString formatName = c.parser.value(format);
    if (formatName.isEmpty()) {
        const QString told = formatNameOfPath(target);
        formatName = told.isEmpty() || told == QLatin1String("folder") ? QStringLiteral("exchange") : told;
    }
    std::optional<LibraryFormats::Format> other = LibraryFormats::formatFromName(formatName);
    // Every name the import takes for the exchange file ("trv" too) is taken here as well.
    if (formatName != QLatin1String("exchange") && !other)
        throw Failure{QCoreApplication::translate(
                          "Cli", "--format takes exchange, folder, markdown or vscode, not '%1'.")
                          .arg(formatName)};
    if (other == LibraryFormats::Format::Exchange)
        other.reset(); // written here, in the tree's order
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
    if (ids.size() > size_t(std::numeric_limits<qint32>::max()))
        throw Failure{QCoreApplication::translate("Cli", "Too many items for one exchange file.")};
    CodeLibrary::ExchangeExport file(*library, target, qint32(ids.size()));
    for (const qint64 id : ids) {
        const qint64 parent = t.model.parentItemId(id);
        file.writeItem(QString::number(id),
                       parent == 0 ? QStringLiteral("ROOT") : QLatin1Char('C') + QString::number(parent));
    }
    const qint32 replaced = file.finish();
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
    const Channel::Place place = Channel::place();
    if (place.folder.isEmpty())
        return std::nullopt;
    // How long a command waits for a window busy with a dialog before it gives up (tests shorten it).
    const int waitMs = qEnvironmentVariableIsSet("TROVELLA_CHANNEL_WAIT_MS")
                           ? qEnvironmentVariableIntValue("TROVELLA_CHANNEL_WAIT_MS")
                           : 10000;
    const std::optional<QJsonObject> answer = Channel::send(place.socketPath, std::move(request), waitMs);
    if (!answer || answer->value(QStringLiteral("reason")).toString() == QLatin1String("notHeld"))
        return std::nullopt;
    if (!answer->value(QStringLiteral("ok")).toBool()) {
        QStringList more;
        for (const QJsonValue& v : answer->value(QStringLiteral("candidates")).toArray())
            more << v.toString();
        throw Failure{answer->value(QStringLiteral("error")).toString(), more};
    }
    return answer;
}

QString readStandardInput()
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Failure{QCoreApplication::translate("Cli", "Cannot read standard input: %1.")
                              .arg(QString::fromLocal8Bit(std::strerror(errno)))};
        }
        bytes.append(buffer, n);
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError() || text.contains(QChar(0)))
        throw Failure{
            QCoreApplication::translate("Cli", "Standard input is not UTF-8 text; nothing was added.")};
    return text;
}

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
    int exit = ExitOk;
    if (!c.parse(arguments, exit))
        return exit;
    c.noArguments(
        QCoreApplication::translate("Cli", "add takes no arguments; the code comes from standard input."));
    if (!c.parser.isSet(into))
        throw Failure{
            QCoreApplication::translate("Cli", "Name the item to add under with --into (0: the top level).")};
    const QString itemName = c.parser.value(name);
    if (itemName.trimmed().isEmpty())
        throw Failure{QCoreApplication::translate("Cli", "Name the new item with --name.")};
    const QString lang = c.parser.value(language);
    if (!lang.isEmpty() && !LanguageGuess::isKnown(lang)) {
        QStringList known;
        for (const LanguageGuess::Language& l : LanguageGuess::languages())
            known << QString::fromLatin1(l.id);
        throw Failure{QCoreApplication::translate("Cli", "Unknown language '%1'; known are: %2.")
                          .arg(lang, known.join(QStringLiteral(", ")))};
    }
    const QString path = c.libraryPath();
    const QString code = readStandardInput();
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
        id = answer->value(QStringLiteral("id")).toInteger();
    } else {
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

int importCommand(const QStringList& arguments)
{
    Command c(QStringLiteral("import"),
              QCoreApplication::translate("Cli",
                                          "Adds the items of an exchange file (.trv), a folder, a Markdown "
                                          "file or a VS Code snippet file under an item."));
    QCommandLineOption format(QStringLiteral("format"),
                              QCoreApplication::translate("Cli",
                                                          "The file's format: exchange, folder, markdown or "
                                                          "vscode (default: told by its name)."),
                              QCoreApplication::translate("Cli", "format"));
    c.parser.addOption(format);
    QCommandLineOption into(
        QStringLiteral("into"),
        QCoreApplication::translate("Cli", "The item to add them under (default 0: the top level)."),
        QCoreApplication::translate("Cli", "ID|PATH"));
    c.parser.addOptions({into});
    c.parser.addPositionalArgument(QCoreApplication::translate("Cli", "file"),
                                   QCoreApplication::translate("Cli", "The exchange file to read."),
                                   QCoreApplication::translate("Cli", "FILE"));
    int exit = ExitOk;
    if (!c.parse(arguments, exit))
        return exit;
    const QString named =
        c.oneArgument(QCoreApplication::translate("Cli", "Name the exchange file to import."));
    const QFileInfo file(named);
    if (!file.exists())
        throw Failure{QCoreApplication::translate("Cli", "There is no file '%1'.").arg(named)};
    const QString formatName =
        c.parser.isSet(format) ? c.parser.value(format) : formatNameOfPath(file.absoluteFilePath());
    if (formatName.isEmpty())
        throw Failure{
            QCoreApplication::translate("Cli", "Cannot tell the format of '%1'; name it with --format.")
                .arg(named)};
    if (formatName != QLatin1String("exchange") && !LibraryFormats::formatFromName(formatName))
        throw Failure{QCoreApplication::translate(
                          "Cli", "--format takes exchange, folder, markdown or vscode, not '%1'.")
                          .arg(formatName)};
    const QString path = c.libraryPath();
    const QString target = c.parser.isSet(into) ? c.parser.value(into) : QStringLiteral("0");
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
    for (const QString& line : skipped)
        std::fprintf(stderr, "%s: %s\n", qPrintable(ProgramName), qPrintable(oneLine(line)));
    if (cutShort) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(ProgramName), qPrintable(cutShortText(imported, count)));
        return ExitNone;
    }
    return ExitOk;
}

const QStringList Names = {QStringLiteral("find"),   QStringLiteral("show"),   QStringLiteral("add"),
                           QStringLiteral("import"), QStringLiteral("export"), QStringLiteral("tree")};

} // namespace

const QStringList& subcommands()
{
    return Names;
}

bool isSubcommand(const QStringList& arguments)
{
    return arguments.size() >= 2 && Names.contains(arguments.at(1));
}

int run(int argc, char** argv)
{
    // A reader that stops reading ends the command through the failing write, quietly.
    std::signal(SIGPIPE, SIG_IGN);
    static char name[] = "trovella";
    static char* args[] = {name, nullptr};
    static int count = 1;
    QCoreApplication app(count, args);
    QCoreApplication::setOrganizationName(QStringLiteral("Trovella"));
    QCoreApplication::setApplicationName(QStringLiteral("Trovella"));
    Translations::install();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << FileName::decode(QByteArray(argv[i])); // a path keeps every byte
    const QString command = arguments.value(1);
    try {
        if (command == QLatin1String("find"))
            return find(arguments);
        if (command == QLatin1String("show"))
            return show(arguments);
        if (command == QLatin1String("tree"))
            return tree(arguments);
        if (command == QLatin1String("export"))
            return exportCommand(arguments);
        if (command == QLatin1String("add"))
            return add(arguments);
        if (command == QLatin1String("import"))
            return importCommand(arguments);
        throw Failure{QCoreApplication::translate("Cli", "Unknown command '%1'.").arg(command)};
    } catch (const ClosedOutput&) {
        return ExitOk;
    } catch (const Failure& f) {
        std::fprintf(stderr, "%s %s: %s\n", qPrintable(ProgramName), qPrintable(command),
                     qPrintable(oneLine(f.text)));
        for (const QString& line : f.more)
            std::fprintf(stderr, "%s\n", qPrintable(line));
    } catch (const TrovellaError& e) {
        std::fprintf(stderr, "%s %s: %s\n", qPrintable(ProgramName), qPrintable(command),
                     qPrintable(oneLine(errorText(e))));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s %s: %s\n", qPrintable(ProgramName), qPrintable(command), e.what());
    }
    return ExitError;
}

} // namespace Cli
