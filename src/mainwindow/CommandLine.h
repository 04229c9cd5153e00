#pragma once

#include <QString>
#include <QStringList>

// The program's command line: "trovella [options] [library|file.trv]" (the subcommands are Cli's). It is read
// before the application object exists, so that --help, --version and a bad command line need no display.
namespace CommandLine {

enum class Action
{
    Run,     // start (or hand library to the running instance)
    Help,    // print the help, exit 0
    Version, // print "trovella <version>", exit 0
    Error    // print error, exit 2
};

struct Request
{
    Action action = Action::Run;
    QString library;      // absolute path of the library named, or empty
    QString exchangeFile; // absolute path of an exchange file (.trv) named, to be offered for import
    bool quick = false;   // --quick: the quick-find window of the running instance
    QString error;        // for Action::Error: what is wrong, one sentence
    // The error is in the command line's form (an option): the help's hint follows it. A path that
    // names no library is told in its one line.
    bool usageHint = true;
};

// arguments[0] is the program as it was started. The toolkit's own options (-platform, -style, ...) are
// accepted and left to the application object.
Request parse(const QStringList& arguments);

// The program's arguments as text.
QStringList argumentsOf(int argc, char** argv);

// Prints what the command line asks for (help or version on standard output, the error on standard
// error) in the user's language and answers the exit code. Needs no display; creates what it needs
// itself.
int answer(const QStringList& arguments);

// The text --help prints.
QString helpText();

constexpr int ExitUsage = 2;

} // namespace CommandLine
