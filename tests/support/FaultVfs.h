#pragma once

// A fault-injecting SQLite VFS for tests. It wraps the default "unix" VFS and, once installed, is the
// process's default VFS, so the program's own code runs on it unchanged. It can
//   - fail the Nth xWrite or xSync (or the Nth of either) with a chosen result code, once or from then on;
//   - kill the process with SIGKILL just before the Nth such call, optionally first discarding every byte
//     written since that file's last sync (what a power cut does to data still in the page cache);
//   - make one file open read-only and refuse new files in one directory, as the kernel does for a
//     read-only file or folder even for root, who ignores file modes.
//
// Child processes are steered by the environment, read by faultVfsInstall():
//   TROVELLA_FAULT=kill:<write|sync|any>:N[:powerloss]
//   TROVELLA_FAULT=fail:<write|sync|any>:N:<ioerr|full>[:sticky]
//   TROVELLA_FAULT_TRACK=1   record unsynced writes so that faultVfsPowerLoss() can discard them
//   TROVELLA_FAULT_DROP_SYNC=text   syncs of files whose path contains text succeed without syncing: the
//                                   flush a faulty program forgot (a test of the tests)
// "any" counts every call that changes a file: open for writing, write, truncate, sync, close, delete.

#ifdef __cplusplus
extern "C" {
#endif

typedef enum
{
    FaultVfsWrite = 0,
    FaultVfsSync = 1,
    FaultVfsAny = 2
} FaultVfsEvent;

// Registers the VFS as the default (idempotent) and applies TROVELLA_FAULT. 0 on success.
int faultVfsInstall(void);

// Fails the Nth call of the kind from now on with resultCode (SQLITE_IOERR_WRITE, SQLITE_IOERR_FSYNC,
// SQLITE_FULL, ...). A sticky failure also fails every later call of that kind until disarmed.
void faultVfsArmFailure(FaultVfsEvent event, long n, int resultCode, int sticky);
// SIGKILL just before the Nth call of the kind; with powerLoss, unsynced writes are discarded first.
void faultVfsArmKill(FaultVfsEvent event, long n, int powerLoss);
// No fault any more; the counters restart from 0.
void faultVfsDisarm(void);

// Calls of the kind since the last arm or disarm.
long faultVfsCount(FaultVfsEvent event);
// Failures injected since the last arm or disarm.
long faultVfsInjected(void);
// Only files whose path contains the text are counted and failed; NULL counts every file.
void faultVfsSetPathFilter(const char* substring);

// The file at this path opens read-only whatever SQLite asks for; NULL ends it.
void faultVfsSetReadOnlyFile(const char* path);
// No file can be created or deleted directly in this directory; NULL ends it.
void faultVfsSetReadOnlyDirectory(const char* path);

// Unsynced-write tracking (see TROVELLA_FAULT_TRACK). faultVfsNoteSynced tells the shim that a sync
// outside SQLite (fsync on a descriptor of the file) made the file durable.
void faultVfsSetTracking(int on);
void faultVfsNoteSynced(int fd);
// Whether a sync of this path is to be dropped (TROVELLA_FAULT_DROP_SYNC, faultVfsSetDropSync).
int faultVfsSyncDropped(const char* path);
void faultVfsSetDropSync(const char* substring);
// Puts every tracked file back to its state at its last sync. Then the caller usually raise(SIGKILL).
void faultVfsPowerLoss(void);

#ifdef __cplusplus
}
#endif
