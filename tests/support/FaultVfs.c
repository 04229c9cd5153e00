/*
 * Wraps SQLite's "unix" VFS to make file operations fail, or to kill the process, at a chosen
 * step. Opens for writing, closes of such files, writes, truncates, syncs and deletes pass through
 * faultCheck(), which counts them and applies the armed plan; other calls go straight to the real
 * VFS. With tracking on, the bytes that each unsynced write replaces are kept, so
 * faultVfsPowerLoss() can put files back to their last synced state. All settings live in plain
 * globals without a lock. faultVfsInstall() must run before the databases are opened, and tracking
 * must be on before a file is opened, since files join the list only then.
 */
#define _GNU_SOURCE
#include "FaultVfs.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- unsynced-write tracking -------------------------------------------------------------------------

// What a byte range held before a write or truncate that no sync has yet made durable.
typedef struct PreImage
{
    sqlite3_int64 offset;
    sqlite3_int64 length;
    unsigned char* bytes;
    // The next older image. Undoing runs from the newest to the oldest, so that the oldest content
    // is written last and stays.
    struct PreImage* prev;
} PreImage;

// One file on disk. The descriptor is our own and is never closed: closing any descriptor of a file
// drops every POSIX lock the process holds on it, SQLite's included. It follows the inode across renames.
typedef struct Tracked
{
    int fd;
    // Device and inode identify the file, so several handles or names of one file share a single
    // entry.
    dev_t dev;
    ino_t ino;
    // Size at the last sync, or when the file was first seen. Bytes beyond it were never durable
    // and need no image.
    sqlite3_int64 syncedSize;
    PreImage* last;
    struct Tracked* next;
} Tracked;

// Entries are added and not removed: a file that SQLite has closed can still hold writes that a
// power loss would undo.
static Tracked* g_tracked = NULL;
static int g_tracking = 0;

static sqlite3_int64 fdSize(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? (sqlite3_int64)st.st_size : 0;
}

// Makes the present content the new durable state by forgetting how to undo it. Call it only once
// a sync has succeeded.
static void dropPreImages(Tracked* t)
{
    while (t->last) {
        PreImage* p = t->last;
        t->last = p->prev;
        free(p->bytes);
        free(p);
    }
    t->syncedSize = fdSize(t->fd);
}

static Tracked* trackPath(const char* path)
{
    if (!g_tracking || !path)
        return NULL;
    // Looked up by name first: opening and closing a second descriptor would drop SQLite's locks.
    struct stat st;
    if (stat(path, &st) != 0)
        return NULL;
    for (Tracked* t = g_tracked; t; t = t->next)
        if (t->dev == st.st_dev && t->ino == st.st_ino)
            return t;
    // Write access is needed to put bytes back later. A read-only descriptor can still read
    // images, but ftruncate() then fails in faultVfsPowerLoss() and the file is passed over.
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return NULL;
    Tracked* t = (Tracked*)calloc(1, sizeof(Tracked));
    t->fd = fd;
    t->dev = st.st_dev;
    t->ino = st.st_ino;
    // What the file holds when first seen counts as durable; a file created just now holds nothing.
    t->syncedSize = st.st_size;
    t->next = g_tracked;
    g_tracked = t;
    return t;
}

// Remembers what [offset, offset + length) held, as far as it lies inside the durable size.
static void savePreImage(Tracked* t, sqlite3_int64 offset, sqlite3_int64 length)
{
    // Only the part within the durable size is kept. With syncedSize 4096, a write of 200 bytes at
    // 4000 saves 96 bytes; the rest is cut off by the truncate in faultVfsPowerLoss().
    if (!t || offset >= t->syncedSize || length <= 0)
        return;
    if (offset + length > t->syncedSize)
        length = t->syncedSize - offset;
    PreImage* p = (PreImage*)calloc(1, sizeof(PreImage));
    p->offset = offset;
    p->length = length;
    p->bytes = (unsigned char*)calloc(1, (size_t)length);
    // Reads what is in the file now, earlier unsynced writes included, so this must run before the
    // new write. pread() needs no file position.
    ssize_t got = pread(t->fd, p->bytes, (size_t)length, offset);
    (void)got; // a short read leaves zeros, as a hole would read
    p->prev = t->last;
    t->last = p;
}

// Acts on files opened from now on. Files already tracked go on saving images after tracking is
// turned off.
void faultVfsSetTracking(int on)
{
    g_tracking = on;
}

// For a sync done outside ffSync(). Any descriptor of the file will do, since the match is by
// device and inode and not by number.
void faultVfsNoteSynced(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return;
    for (Tracked* t = g_tracked; t; t = t->next)
        if (t->dev == st.st_dev && t->ino == st.st_ino)
            dropPreImages(t);
}

// Undoes unsynced content and size only; files created, renamed or deleted stay so. If a synced
// "A" was overwritten by "B" and then "C", the images are B (newest) and A, and writing them back
// in that order leaves "A".
void faultVfsPowerLoss(void)
{
    for (Tracked* t = g_tracked; t; t = t->next) {
        // Works both ways: cuts off what was appended, and lengthens a file that was truncated so
        // that its saved tail can be written back.
        if (ftruncate(t->fd, t->syncedSize) != 0)
            continue;
        for (PreImage* p = t->last; p; p = p->prev) {
            ssize_t put = pwrite(t->fd, p->bytes, (size_t)p->length, p->offset);
            (void)put;
        }
    }
}

// ---- fault state -------------------------------------------------------------------------------------

typedef enum
{
    // Zero, so the static g_fault starts out unarmed.
    ModeNone,
    ModeFail,
    ModeKill
} Mode;

static struct
{
    Mode mode;
    FaultVfsEvent event;
    // Counted from 1 since arming: 1 means the first matching call.
    long n;
    int resultCode;
    int sticky;
    int powerLoss;
    // Indexed by FaultVfsEvent. The FaultVfsAny slot counts every step, writes and syncs included.
    long counts[3];
    long injected;
    // This and the three strings below are heap copies owned by g_fault; NULL turns the setting
    // off.
    char* pathFilter;
    char* readOnlyFile;
    char* readOnlyDir;
    char* dropSync;
} g_fault;

// With no filter every file counts, even one without a name. With a filter, an unnamed file does
// not.
static int pathCounts(const char* path)
{
    if (!g_fault.pathFilter)
        return 1;
    return path && strstr(path, g_fault.pathFilter) != NULL;
}

// Counts one call; answers the result code to fail it with, or 0 to let it through. Kills when armed to.
static int faultCheck(FaultVfsEvent event, const char* path)
{
    if (!pathCounts(path))
        return 0;
    // A write or sync raises its own count and the overall one; other steps raise the overall one
    // once. After open, write, write, sync the counts are 2 writes, 1 sync and 4 in all, so
    // "second write" is the third step. Counting goes on while nothing is armed, so a dry run can
    // tell how many steps there are.
    long mine = ++g_fault.counts[event];
    long any = event == FaultVfsAny ? mine : ++g_fault.counts[FaultVfsAny];
    if (g_fault.mode == ModeNone)
        return 0;
    // Zero means that this call is not of the armed kind and passes.
    long seen = g_fault.event == FaultVfsAny ? any : (g_fault.event == event ? mine : 0);
    if (seen == 0)
        return 0;
    if (g_fault.mode == ModeKill) {
        if (seen == g_fault.n) {
            // The undo has to come first, because nothing runs in this process after SIGKILL.
            if (g_fault.powerLoss)
                faultVfsPowerLoss();
            raise(SIGKILL);
        }
        return 0;
    }
    // With n = 3, a plain failure hits the third call only; a sticky one hits the third and all
    // later ones.
    if (seen == g_fault.n || (g_fault.sticky && seen > g_fault.n)) {
        ++g_fault.injected;
        return g_fault.resultCode;
    }
    return 0;
}

static void resetCounts(void)
{
    g_fault.counts[0] = g_fault.counts[1] = g_fault.counts[2] = 0;
    g_fault.injected = 0;
}

// Counting restarts here, so n is relative to this call. resultCode reaches SQLite from writes and
// syncs; opens and deletes answer with codes of their own, and truncates and closes go ahead
// regardless.
void faultVfsArmFailure(FaultVfsEvent event, long n, int resultCode, int sticky)
{
    resetCounts();
    g_fault.mode = ModeFail;
    g_fault.event = event;
    g_fault.n = n;
    g_fault.resultCode = resultCode;
    g_fault.sticky = sticky;
}

void faultVfsArmKill(FaultVfsEvent event, long n, int powerLoss)
{
    resetCounts();
    g_fault.mode = ModeKill;
    g_fault.event = event;
    g_fault.n = n;
    g_fault.powerLoss = powerLoss;
}

// Also clears the counts, so read them before. The path filter, dropped syncs and read-only paths
// stay set.
void faultVfsDisarm(void)
{
    resetCounts();
    g_fault.mode = ModeNone;
}

long faultVfsCount(FaultVfsEvent event)
{
    return g_fault.counts[event];
}

long faultVfsInjected(void)
{
    return g_fault.injected;
}

static void replaceText(char** slot, const char* text)
{
    free(*slot);
    *slot = text ? strdup(text) : NULL;
}

void faultVfsSetPathFilter(const char* substring)
{
    replaceText(&g_fault.pathFilter, substring);
}

void faultVfsSetDropSync(const char* substring)
{
    replaceText(&g_fault.dropSync, substring);
}

// A dropped sync reports success but keeps the images, so a power loss still undoes writes that
// SQLite takes for durable.
int faultVfsSyncDropped(const char* path)
{
    return g_fault.dropSync && path && strstr(path, g_fault.dropSync) != NULL;
}

// Compared as a whole string with the name SQLite opens, so this must be the full path, not a part
// of it as with the filter.
void faultVfsSetReadOnlyFile(const char* path)
{
    replaceText(&g_fault.readOnlyFile, path);
}

void faultVfsSetReadOnlyDirectory(const char* path)
{
    if (!path) {
        replaceText(&g_fault.readOnlyDir, NULL);
        return;
    }
    // Compared with the directory part of full paths, which carries no trailing slash.
    size_t len = strlen(path);
    // "/tmp/lib//" becomes "/tmp/lib", while "/" alone is kept.
    while (len > 1 && path[len - 1] == '/')
        --len;
    free(g_fault.readOnlyDir);
    g_fault.readOnlyDir = strndup(path, len);
}

// True only for entries directly in the folder. For "/a/b", "/a/b/x.db" matches; "/a/b/c/x.db" and
// "/a/bc/x.db" do not, since the lengths must be equal too.
static int inReadOnlyDir(const char* path)
{
    if (!g_fault.readOnlyDir || !path)
        return 0;
    const char* slash = strrchr(path, '/');
    if (!slash)
        return 0;
    size_t len = (size_t)(slash - path);
    return len == strlen(g_fault.readOnlyDir) && strncmp(path, g_fault.readOnlyDir, len) == 0;
}

// ---- the file wrapper --------------------------------------------------------------------------------

typedef struct FaultFile
{
    // Must stay the first member: SQLite hands over a sqlite3_file pointer, which is cast to
    // FaultFile.
    sqlite3_file base;
    // Points just behind this struct, into the same block allocated by SQLite, so it is not freed
    // separately.
    sqlite3_file* real;
    char* path;
    // Belongs to g_tracked and may be shared with other handles. NULL for read-only files and when
    // tracking was off at the open.
    Tracked* tracked;
    int writable;
} FaultFile;

#define REAL(f) (((FaultFile*)(f))->real)

static int ffClose(sqlite3_file* f)
{
    FaultFile* p = (FaultFile*)f;
    if (p->writable)
        faultCheck(FaultVfsAny, p->path); // a close is a step; it is never failed
    int rc = p->real->pMethods ? p->real->pMethods->xClose(p->real) : SQLITE_OK;
    free(p->path);
    p->path = NULL;
    return rc;
}

static int ffRead(sqlite3_file* f, void* buf, int amt, sqlite3_int64 off)
{
    return REAL(f)->pMethods->xRead(REAL(f), buf, amt, off);
}

static int ffWrite(sqlite3_file* f, const void* buf, int amt, sqlite3_int64 off)
{
    FaultFile* p = (FaultFile*)f;
    int rc = faultCheck(FaultVfsWrite, p->path);
    if (rc)
        return rc;
    // After the fault check, so a failed or killed write changes nothing, and before the real
    // write, while the old bytes are still there.
    savePreImage(p->tracked, off, amt);
    return p->real->pMethods->xWrite(p->real, buf, amt, off);
}

static int ffTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    FaultFile* p = (FaultFile*)f;
    faultCheck(FaultVfsAny, p->path);
    // Saves the tail about to be cut off: from 8192 synced bytes down to 4096, it keeps the last
    // 4096. If the new size is not below syncedSize, the length is zero or negative and nothing is
    // saved.
    if (p->tracked)
        savePreImage(p->tracked, size, p->tracked->syncedSize - size);
    return p->real->pMethods->xTruncate(p->real, size);
}

static int ffSync(sqlite3_file* f, int flags)
{
    FaultFile* p = (FaultFile*)f;
    int rc = faultCheck(FaultVfsSync, p->path);
    if (rc)
        return rc;
    if (faultVfsSyncDropped(p->path))
        return SQLITE_OK;
    rc = p->real->pMethods->xSync(p->real, flags);
    // If the real sync fails, the images stay and the writes still count as unsynced.
    if (rc == SQLITE_OK && p->tracked)
        dropPreImages(p->tracked);
    return rc;
}

static int ffFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return REAL(f)->pMethods->xFileSize(REAL(f), size);
}

static int ffLock(sqlite3_file* f, int level)
{
    return REAL(f)->pMethods->xLock(REAL(f), level);
}

static int ffUnlock(sqlite3_file* f, int level)
{
    return REAL(f)->pMethods->xUnlock(REAL(f), level);
}

static int ffCheckReservedLock(sqlite3_file* f, int* out)
{
    return REAL(f)->pMethods->xCheckReservedLock(REAL(f), out);
}

static int ffFileControl(sqlite3_file* f, int op, void* arg)
{
    return REAL(f)->pMethods->xFileControl(REAL(f), op, arg);
}

static int ffSectorSize(sqlite3_file* f)
{
    return REAL(f)->pMethods->xSectorSize(REAL(f));
}

static int ffDeviceCharacteristics(sqlite3_file* f)
{
    return REAL(f)->pMethods->xDeviceCharacteristics(REAL(f));
}

// g_ioMethods states version 3 whatever the real file supports, so the shared-memory wrappers
// check for version 2 themselves. Without it, mapping and locking fail, while unmapping succeeds
// because nothing was mapped. Changes made through the mapping are not counted as steps.
static int ffShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    sqlite3_file* r = REAL(f);
    return r->pMethods->iVersion >= 2 ? r->pMethods->xShmMap(r, region, size, extend, out) : SQLITE_IOERR;
}

static int ffShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    sqlite3_file* r = REAL(f);
    return r->pMethods->iVersion >= 2 ? r->pMethods->xShmLock(r, offset, n, flags) : SQLITE_IOERR;
}

static void ffShmBarrier(sqlite3_file* f)
{
    sqlite3_file* r = REAL(f);
    if (r->pMethods->iVersion >= 2)
        r->pMethods->xShmBarrier(r);
}

static int ffShmUnmap(sqlite3_file* f, int deleteFlag)
{
    sqlite3_file* r = REAL(f);
    return r->pMethods->iVersion >= 2 ? r->pMethods->xShmUnmap(r, deleteFlag) : SQLITE_OK;
}

static int ffFetch(sqlite3_file* f, sqlite3_int64 off, int amt, void** out)
{
    sqlite3_file* r = REAL(f);
    if (r->pMethods->iVersion >= 3)
        return r->pMethods->xFetch(r, off, amt, out);
    *out = NULL;
    return SQLITE_OK;
}

static int ffUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p)
{
    sqlite3_file* r = REAL(f);
    return r->pMethods->iVersion >= 3 ? r->pMethods->xUnfetch(r, off, p) : SQLITE_OK;
}

static const sqlite3_io_methods g_ioMethods = {
    3,
    ffClose,
    ffRead,
    ffWrite,
    ffTruncate,
    ffSync,
    ffFileSize,
    ffLock,
    ffUnlock,
    ffCheckReservedLock,
    ffFileControl,
    ffSectorSize,
    ffDeviceCharacteristics,
    ffShmMap,
    ffShmLock,
    ffShmBarrier,
    ffShmUnmap,
    ffFetch,
    ffUnfetch,
};

// ---- the VFS -----------------------------------------------------------------------------------------

static sqlite3_vfs g_vfs;
// The wrapped VFS; once set, it also marks the wrapper as installed.
static sqlite3_vfs* g_real = NULL;

static int fvOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    FaultFile* p = (FaultFile*)f;
    memset(p, 0, sizeof(*p));
    // faultVfsInstall() makes szOsFile large enough for both structs.
    p->real = (sqlite3_file*)(p + 1);
    int writable = (flags & SQLITE_OPEN_READWRITE) != 0;
    if (name && writable && g_fault.readOnlyFile && strcmp(name, g_fault.readOnlyFile) == 0) {
        // What the unix VFS does itself when the kernel refuses write access: open read-only.
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
        writable = 0;
    }
    // Only the creation of a missing file is refused; existing files in the folder still open. The
    // block above has already removed the create flag for the read-only file.
    if (name && (flags & SQLITE_OPEN_CREATE) && inReadOnlyDir(name) && access(name, F_OK) != 0)
        return SQLITE_CANTOPEN;
    if (writable && faultCheck(FaultVfsAny, name))
        return SQLITE_CANTOPEN;
    int rc = g_real->xOpen(g_real, name, p->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // The real file may need closing even after a failed open. With pMethods NULL in the
        // wrapper, SQLite will not call ffClose(), so it has to happen here.
        if (p->real->pMethods)
            p->real->pMethods->xClose(p->real);
        p->base.pMethods = NULL;
        return rc;
    }
    p->path = name ? strdup(name) : NULL;
    p->writable = writable;
    // Comes after the real open, since a new file must exist before stat() can find it.
    p->tracked = writable ? trackPath(name) : NULL;
    p->base.pMethods = &g_ioMethods;
    return SQLITE_OK;
}

static int fvDelete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    // Checked before the fault plan, so a delete refused by the folder is not counted as a step.
    if (inReadOnlyDir(name))
        return SQLITE_IOERR_DELETE;
    if (faultCheck(FaultVfsAny, name))
        return SQLITE_IOERR_DELETE;
    return g_real->xDelete(g_real, name, syncDir);
}

static int fvAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out)
{
    int rc = g_real->xAccess(g_real, name, flags, out);
    // Only the question about write access is changed; whether the file exists is answered
    // truthfully.
    if (rc == SQLITE_OK && flags == SQLITE_ACCESS_READWRITE && *out && name) {
        if ((g_fault.readOnlyFile && strcmp(name, g_fault.readOnlyFile) == 0) || inReadOnlyDir(name))
            *out = 0;
    }
    return rc;
}

// This and the calls below pass g_real instead of vfs, because the real methods may rely on data
// in their own sqlite3_vfs.
static int fvFullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out)
{
    return g_real->xFullPathname(g_real, name, n, out);
}

static void* fvDlOpen(sqlite3_vfs* vfs, const char* name)
{
    return g_real->xDlOpen(g_real, name);
}

static void fvDlError(sqlite3_vfs* vfs, int n, char* msg)
{
    g_real->xDlError(g_real, n, msg);
}

static void (*fvDlSym(sqlite3_vfs* vfs, void* h, const char* sym))(void)
{
    return g_real->xDlSym(g_real, h, sym);
}

static void fvDlClose(sqlite3_vfs* vfs, void* h)
{
    g_real->xDlClose(g_real, h);
}

static int fvRandomness(sqlite3_vfs* vfs, int n, char* out)
{
    return g_real->xRandomness(g_real, n, out);
}

static int fvSleep(sqlite3_vfs* vfs, int us)
{
    return g_real->xSleep(g_real, us);
}

static int fvCurrentTime(sqlite3_vfs* vfs, double* out)
{
    return g_real->xCurrentTime(g_real, out);
}

static int fvGetLastError(sqlite3_vfs* vfs, int n, char* out)
{
    return g_real->xGetLastError(g_real, n, out);
}

static int fvCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out)
{
    return g_real->xCurrentTimeInt64(g_real, out);
}

// Compares only the start of the word; whatever is neither a write nor a sync counts as any step.
static FaultVfsEvent parseEvent(const char* s)
{
    if (strncmp(s, "write", 5) == 0)
        return FaultVfsWrite;
    if (strncmp(s, "sync", 4) == 0)
        return FaultVfsSync;
    return FaultVfsAny;
}

// TROVELLA_FAULT=kill:<event>:N[:powerloss] or fail:<event>:N:<ioerr|full>[:sticky]
static void applyEnvironment(void)
{
    const char* track = getenv("TROVELLA_FAULT_TRACK");
    if (track && *track == '1')
        faultVfsSetTracking(1);
    const char* drop = getenv("TROVELLA_FAULT_DROP_SYNC");
    if (drop && *drop)
        faultVfsSetDropSync(drop);
    const char* plan = getenv("TROVELLA_FAULT");
    if (!plan || !*plan)
        return;
    char buf[128];
    snprintf(buf, sizeof buf, "%s", plan);
    char* fields[5] = {0};
    int count = 0;
    // strtok() changes its input, hence the copy in buf, and it skips empty fields: "kill::3"
    // gives two fields and is ignored below.
    for (char* tok = strtok(buf, ":"); tok && count < 5; tok = strtok(NULL, ":"))
        fields[count++] = tok;
    if (count < 3)
        return;
    FaultVfsEvent event = parseEvent(fields[1]);
    long n = strtol(fields[2], NULL, 10);
    if (strcmp(fields[0], "kill") == 0) {
        int powerLoss = count > 3 && strcmp(fields[3], "powerloss") == 0;
        // Files opened from here on must have images, or the power loss would have nothing to
        // undo. "kill:write:3:powerloss" undoes all unsynced writes and then kills the process at
        // the third write, before that write is made.
        if (powerLoss)
            faultVfsSetTracking(1);
        faultVfsArmKill(event, n, powerLoss);
    } else if (strcmp(fields[0], "fail") == 0 && count > 3) {
        // Any word other than "full" means an I/O error, with its code chosen by the event:
        // "fail:sync:2:ioerr" makes the second sync return SQLITE_IOERR_FSYNC.
        int code = strcmp(fields[3], "full") == 0
                       ? SQLITE_FULL
                       : (event == FaultVfsSync ? SQLITE_IOERR_FSYNC : SQLITE_IOERR_WRITE);
        faultVfsArmFailure(event, n, code, count > 4 && strcmp(fields[4], "sticky") == 0);
    }
}

int faultVfsInstall(void)
{
    // A repeated call changes nothing, so an armed plan and its counts stand.
    if (g_real)
        return SQLITE_OK;
    int rc = sqlite3_initialize();
    if (rc != SQLITE_OK)
        return rc;
    g_real = sqlite3_vfs_find("unix");
    if (!g_real)
        return SQLITE_ERROR;
    // Version 3 adds methods for replacing system calls, which this wrapper does not offer, so it
    // claims at most 2.
    g_vfs.iVersion = g_real->iVersion < 2 ? g_real->iVersion : 2;
    g_vfs.szOsFile = (int)sizeof(FaultFile) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "trovella_fault";
    g_vfs.xOpen = fvOpen;
    g_vfs.xDelete = fvDelete;
    g_vfs.xAccess = fvAccess;
    g_vfs.xFullPathname = fvFullPathname;
    g_vfs.xDlOpen = fvDlOpen;
    g_vfs.xDlError = fvDlError;
    g_vfs.xDlSym = fvDlSym;
    g_vfs.xDlClose = fvDlClose;
    g_vfs.xRandomness = fvRandomness;
    g_vfs.xSleep = fvSleep;
    g_vfs.xCurrentTime = fvCurrentTime;
    g_vfs.xGetLastError = fvGetLastError;
    g_vfs.xCurrentTimeInt64 = fvCurrentTimeInt64;
    // The plan is in place before the VFS is registered, so it covers the first file opened
    // through it. The 1 below makes this the default VFS, used by databases that name none.
    applyEnvironment();
    return sqlite3_vfs_register(&g_vfs, 1);
}
