#pragma once

#include "Cli.h"
#include "LibraryCommands.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>

// What every subcommand shares: its options' parser, its output to standard output and its failures.
// For the command line's own files only.
namespace Cli::Detail {

extern const QString ProgramName;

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

// --help answered: the command ends there, exit 0.
struct HelpShown
{
};

void writeOut(const QByteArray& bytes);
void flushOut();
void writeLine(const QString& text);
// A text on one line of a tab-separated output: its tabs and line breaks as blanks.
QString oneLine(QString text);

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

    // Parses; --help prints the help and throws HelpShown.
    void parse(const QStringList& arguments)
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
            throw HelpShown{};
        }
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
    QString libraryPath() const;
    int intValue(const QCommandLineOption& option, int minimum, int fallback) const;
};

std::shared_ptr<CodeLibrary> openForReading(const QString& path);
QJsonObject itemObject(const LibraryCommands::Item& item, const QString& path);
QByteArray jsonLine(const QJsonObject& object);
// An item (or, with parent, the item to add under) named by its ID or its path.
qint64 resolve(CodeLibrary& library, const QString& idOrPath, bool parent);

// Runs the command that arguments name (arguments[0] the program, [1] the command) under the command
// line's own application object: its exit code, a failure told on standard error in one line.
using Dispatch = int (*)(const QString& command, const QStringList& arguments);
int run(int argc, char** argv, Dispatch dispatch);

// Runs find or show; any other command is unknown.
int readingCommand(const QString& command, const QStringList& arguments);

} // namespace Cli::Detail
