#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The hidden scratch files that writes in progress (DurableFile: PDF and folder exports, stored files
// written back out) keep beside their targets, noted in the per-user data folder while they exist, so
// that those of a killed run can be found again: they lie in any folder the user chose, where no
// one would look for them. A note holds its writer's identity (boot, process id, start time), so a
// process id used again by a later process is never taken for the writer.
namespace ScratchRegistry {

// Notes path as a scratch file of this process; answers the note's handle for forget(), or an empty
// one when no note could be written (the write goes on; only its cleanup after a kill is lost).
QString remember(const QString& path);
// Drops the note once its scratch file is gone or in place under its target's name.
void forget(const QString& note);

// The folder export's scratch folder: its name is "." target ".partial-" and six letters or digits,
// and it holds a marker file naming its writer, written by markFolder() right after the folder was made.
// removeLeftovers() removes such a folder with all it holds, and nothing else.
bool markFolder(const QString& folder);
// Drops the marker before the folder takes its target's name.
void unmarkFolder(const QString& folder);
// The marker's name inside the scratch folder.
QString folderMarkerName();

// Removes the scratch files of writers that are gone, and their notes. A file is removed only when it
// is still such a scratch file: a regular file (no link) of this user whose name is a scratch name of
// that writer's process; a folder only when it is a directory (no link) of this user with a scratch
// folder's name that holds that writer's marker. Answers the paths removed.
QStringList removeLeftovers();

// This process as the notes name it: boot id, process id and start time, one line.
QByteArray processIdentity();
// Whether the process that identity names still runs (on another boot it does not).
bool processRuns(const QByteArray& identity);

} // namespace ScratchRegistry
