// The reading commands, find and show: they need the application layer and Qt Core alone, so that the
// program's lean front (TrovellaFront.cpp) answers them without loading the window's libraries.

#include "CliCommand.h"

namespace Cli::Detail {
namespace {

// Checks the words and options before it opens the library, searches inside a snapshot and prints
// after that has ended. Bad input therefore fails without the library being touched.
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
    // Options must be registered by now: parse refuses unknown ones, and --help lists those it has
    // been told of.
    c.parse(arguments);
    // Separate arguments and one quoted argument give the same search: foo bar and "foo bar" both
    // become "foo bar".
    const QString words = c.parser.positionalArguments().join(QLatin1Char(' '));
    if (words.trimmed().isEmpty())
        throw Failure{QCoreApplication::translate("Cli", "Name the words to find.")};
    LibraryCommands::Field which = LibraryCommands::Field::Any;
    // Without --field the name lookup is skipped and which stays Any. With it, the lookup fills
    // which or reports an unknown name.
    if (c.parser.isSet(field) && !LibraryCommands::fieldFromName(c.parser.value(field), which))
        throw Failure{
            QCoreApplication::translate("Cli", "--field takes name, code, notes, usage or files, not '%1'.")
                .arg(c.parser.value(field))};
    // A limit of 0 is refused; it does not mean "no limit".
    const int maxHits = c.intValue(limit, 1, 200);
    auto library = openForReading(c.libraryPath());
    // Declared outside the block so that the hits outlive the snapshot they were read under.
    QList<LibraryCommands::FoundItem> hits;
    {
        // Ended before any output: a reader of the output that stops reading must not hold the library.
        const LibraryCommands::ReadSnapshot snapshot(*library);
        hits = LibraryCommands::find(*library, words, maxHits, which);
    }
    for (const LibraryCommands::FoundItem& hit : hits) {
        if (c.parser.isSet(json)) {
            // The whole fields are fetched hit by hit while printing, so one item's texts are held
            // here at a time, not those of up to maxHits items.
            QJsonObject object = itemObject(LibraryCommands::item(*library, hit.id), hit.path);
            object.insert(QStringLiteral("line"), hit.line);
            writeOut(jsonLine(object));
        } else {
            // Path and line pass through oneLine so that a record keeps exactly two tabs and one
            // line break: a hit 12 whose line holds a tab still splits into three columns.
            writeLine(QString::number(hit.id) + QLatin1Char('\t') + oneLine(hit.path) + QLatin1Char('\t') +
                      oneLine(hit.line));
        }
    }
    // Before the exit code is chosen: a failed write must end as an error, not as "hits" or "no
    // hits".
    flushOut();
    return hits.isEmpty() ? ExitNone : ExitOk;
}

// Builds the complete output under a snapshot, then writes it. Plain text gets no line break
// added, so redirecting it to a file gives the stored text as UTF-8.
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
    c.parse(arguments);
    // Each flag counts as 0 or 1, so --notes with --json gives 2 and is refused.
    if (int(c.parser.isSet(notes)) + int(c.parser.isSet(usage)) + int(c.parser.isSet(json)) > 1)
        throw Failure{QCoreApplication::translate("Cli", "--notes, --usage and --json cannot be combined.")};
    // A path with blanks must be quoted in the shell; unquoted, its names arrive as several
    // arguments and are refused here.
    const QString named =
        c.oneArgument(QCoreApplication::translate("Cli", "Name one item, by its ID or its path."));
    auto library = openForReading(c.libraryPath());
    QByteArray out;
    {
        // Ended before any output: a reader of the output that stops reading must not hold the library.
        const LibraryCommands::ReadSnapshot snapshot(*library);
        // The name is resolved under the same snapshot that reads the item and its path, so all
        // three describe one state of the library.
        const qint64 id = resolve(*library, named, false);
        const LibraryCommands::Item item = LibraryCommands::item(*library, id);
        // At most one flag is set by now, so the order of these tests does not matter; with none,
        // the code is printed. Only the JSON form ends in a line break, which jsonLine adds.
        out = c.parser.isSet(json) ? jsonLine(itemObject(item, LibraryCommands::itemPath(*library, id)))
                                   : (c.parser.isSet(notes)   ? item.notes
                                      : c.parser.isSet(usage) ? item.usage
                                                              : item.code)
                                         .toUtf8();
    }
    // An empty field writes nothing and still exits 0: the item was found.
    writeOut(out);
    flushOut();
    return ExitOk;
}

} // namespace

// Names match exactly, case included. The failure for any other name, an empty one too, is caught
// by run and becomes exit code 2.
int readingCommand(const QString& command, const QStringList& arguments)
{
    if (command == QLatin1String("find"))
        return find(arguments);
    if (command == QLatin1String("show"))
        return show(arguments);
    throw Failure{QCoreApplication::translate("Cli", "Unknown command '%1'.").arg(command)};
}

} // namespace Cli::Detail

namespace Cli {

// Shares run with its error handling and differs in the dispatcher alone, which knows just find
// and show.
int runReading(int argc, char** argv)
{
    return Detail::run(argc, argv, Detail::readingCommand);
}

} // namespace Cli
