#pragma once

#include <QString>
#include <QStringList>

// The hidden copies that the exit compaction and the start-up backup write before they put a file in
// place, and their removal once the process that wrote them is gone. A file is removed only when it is
// provably such a copy: its exact name, in its exact folder, a regular file (no link) of this user,
// naming a process that no longer exists. "dbbackup.mdb" is never touched: an earlier run may have left
// the only copy of a library there.
namespace ScratchFiles {

// The start-up backup's copy of the library, written beside the backup by process pid.
QString backupScratch(const QString& backupPath, qint64 pid);

// Removes the exit compaction's copies of the library ("." name ".compact-" pid "-" n, and their
// "-journal") in the library's folder, and the lock file's copies ("." name ".lock-" pid "-" n) that a
// kill left. Answers the paths removed.
QStringList removeStaleCompactions(const QString& libraryPath);

// Removes the start-up backup's copies (backup name ".new-" pid, and their "-journal") beside the
// backup. Answers the paths removed.
QStringList removeStaleBackups(const QString& backupPath);

} // namespace ScratchFiles
