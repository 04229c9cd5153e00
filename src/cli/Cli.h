#pragma once

#include <QString>
#include <QStringList>

// The program's subcommands: "trovella find|show|add|import|export|tree ...". They run without a
// display, before any application object but their own QCoreApplication. Reading commands open the
// library only to read it; writing commands are handed to a running window that holds the library
// (over the per-user channel), else they open it as the window does.
namespace Cli {

// Whether arguments (arguments[0] the program) name a subcommand.
bool isSubcommand(const QStringList& arguments);
const QStringList& subcommands();

// Runs it: exit code 0 (done; find: hits), 1 (find: no hits; import: the file was cut short) or 2
// (an error, told on standard error in one line).
int run(int argc, char** argv);

// The reading commands (find, show) alone, as run answers them: what the program's lean front
// (TrovellaFront.cpp) answers itself.
int runReading(int argc, char** argv);

constexpr int ExitOk = 0;
constexpr int ExitNone = 1;
constexpr int ExitError = 2;

} // namespace Cli
