#pragma once

#include "Database.h"
#include "SearchIndex.h"
#include "SearchIndexOutcome.h"

#include <QString>
#include <functional>

// Builds or brings up to date a library's search index away from the window: on connections of its
// own, in any thread, while the window edits the library.
//
// A build reads the items in short pieces (a commit of the window waits at most one piece) into a
// scratch database beside the library, where the index is built in one go and merged into one
// segment; only then is it copied into the library, in short transactions of appended rows, so the
// library gains no free pages and the window's writes get in between. Until the copy's last step marks
// it ready, search reads every item. The window's changes made meanwhile are noted by its triggers and
// indexed afterwards. A kill at any moment leaves the library's own tables as they were; the next build
// starts again (and removes the scratch file). Before a build the space it needs is estimated and the
// build is not started when the disk cannot hold it with a margin; during it the free space is watched.
namespace SearchIndexBuild {

using Outcome = SearchIndexOutcome;

using Progress = std::function<void(qint64 done, qint64 total)>;
using Cancelled = std::function<bool()>;

// The bytes the index of a library will take at most, from what the library holds (its file size less
// its stored files), and the room a build needs on the library's disk beyond that: the scratch copy and
// a margin for the other programs on that disk.
qint64 estimateIndexBytes(sqlite3* db, const QString& libraryPath);
qint64 requiredFreeBytes(qint64 indexBytes);
// Free bytes for an ordinary user on the file system of path; -1 when unknown.
qint64 freeBytesAt(const QString& path);
// For tests: answers the free bytes in place of the file system (empty: the file system again).
void setFreeBytesProbe(std::function<qint64(const QString& path)> probe);

// Checks the index of the library at path (which must still be the file of that identity) and builds
// it when it is missing, of another shape, out of step with the items or holds too many stale entries;
// indexes the noted items in short transactions when there are many. The library's own tables are never
// written.
// Check::Full compares every item with the fingerprint the index keeps of it, so that what another tool
// changed (which no trigger notes) is indexed again; Check::Quick leaves that out (it reads every
// item's texts): for the looks of a running program, whose own commands note what they change.
enum class Check
{
    Full,
    Quick
};
Outcome run(const QString& path, const DbFileIdentity& identity, const Progress& progress = {},
            const Cancelled& cancelled = {}, Check check = Check::Full);

// Whether the library at path is small enough for run() to take a moment only (well under a second):
// the window then runs it before it shows the library.
bool isSmall(const QString& path);

// The library's schema version (PRAGMA schema_version), read without a lock held for long; -1 when it
// cannot be read. Another program's change of a table or trigger changes it.
qint64 schemaVersion(const QString& path);

// The file's change counter (its header's bytes 24 to 27), which every commit of any program changes;
// -1 when it cannot be read.
qint64 changeCounter(const QString& path);

// Noted items the window's commands index themselves; more are left to run().
constexpr qint64 InlinePending = 2000;

} // namespace SearchIndexBuild
