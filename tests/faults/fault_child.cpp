// Runs one library operation for tst_kill and tst_bad_libraries, so that the parent can kill it at any
// step (the fault VFS reads TROVELLA_FAULT) and then look at what is left on disk.
//
//   fault_child compact LIB SCRATCH     exit compaction (compactInPlace)
//   fault_child backup LIB BACKUP       start-up backup: delete BACKUP, compact LIB into it
//   fault_child store LIB ITEM FILE     store FILE with item ITEM
//   fault_child delete LIB ITEM         delete ITEM and its subtree in one transaction
//   fault_child import LIB FILE ITEM    import the exchange FILE under ITEM in one transaction
//   fault_child hold LIB                take an exclusive lock, print "locked", keep it until stdin closes
//   fault_child index LIB               build the search index (or bring it up to date), as the open does
//
// Prints "done any=N write=W sync=S" (the shim's counts) and exits 0, or prints "error: ..." and exits 3.
// TROVELLA_FAULT_END=powerloss: after the operation has returned, discard what was not synced and die,
// as a power cut right after a successful operation would.

#include "FaultFixture.h"
#include "FaultVfs.h"
#include "ImportHarness.h"
#include "SearchIndex.h"
#include "SearchIndexBuild.h"

#include <QCoreApplication>
#include <cstdio>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

// Syncs made outside SQLite (the adapter flushes the compacted copy itself) make a file durable too;
// a sync the harness is told to drop does nothing, like a flush the program forgot.
static int syncThrough(int fd, const char* name)
{
    char link[64];
    char path[4096] = {0};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n > 0 && faultVfsSyncDropped(path))
        return 0;
    auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, name));
    const int rc = real(fd);
    if (rc == 0)
        faultVfsNoteSynced(fd);
    return rc;
}

extern "C" int fsync(int fd)
{
    return syncThrough(fd, "fsync");
}

extern "C" int fdatasync(int fd)
{
    return syncThrough(fd, "fdatasync");
}

namespace {

int hold(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, "unix") !=
            SQLITE_OK ||
        sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::printf("error: %s\n", sqlite3_errmsg(db));
        return 3;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    char buf[64];
    while (::read(0, buf, sizeof buf) > 0) {
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

void run(const QStringList& args)
{
    const QString& op = args.value(1);
    const QString& lib = args.value(2);
    if (op == QLatin1String("compact")) {
        DbConnection::compactInPlace(lib, args.value(3));
    } else if (op == QLatin1String("backup")) {
        if (QFileInfo::exists(args.value(3)))
            QFile::remove(args.value(3));
        DbConnection::compactDatabase(lib, args.value(3));
    } else if (op == QLatin1String("store")) {
        DbConnectionPtr db = DbConnection::open(lib);
        Faults::storeFile(db, args.value(3), args.value(4));
        db->close();
    } else if (op == QLatin1String("delete")) {
        DbConnectionPtr db = DbConnection::open(lib);
        Faults::deleteSubtree(db, args.value(3));
        db->close();
    } else if (op == QLatin1String("import")) {
        DbConnectionPtr db = DbConnection::open(lib);
        QFile file(args.value(3));
        Exchange::openForReading(file);
        ImportHarness::importInto(db, file, args.value(4));
        db->close();
    } else if (op == QLatin1String("index")) {
        DbConnectionPtr db = DbConnection::open(lib);
        SearchIndex(*db).bringUpToDate();
        db->close();
    } else if (op == QLatin1String("build")) {
        // The window's way: the build on connections of its own, beside the window's open one.
        DbConnectionPtr db = DbConnection::open(lib);
        const auto outcome = SearchIndexBuild::run(lib, db->fileIdentity());
        db->close();
        if (outcome.kind != SearchIndexBuild::Outcome::Ready)
            throw TrovellaError(1, QStringLiteral("fault_child"),
                                QStringLiteral("build: ") + outcome.description);
    } else {
        throw TrovellaError(2, QStringLiteral("fault_child"), QStringLiteral("unknown operation ") + op);
    }
}

} // namespace

int main(int argc, char** argv)
{
    faultVfsInstall();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("hold"))
        return hold(args.value(2));
    try {
        run(args);
    } catch (const TrovellaError& e) {
        std::printf("error: %s\n", e.what());
        return 3;
    }
    std::printf("done any=%ld write=%ld sync=%ld\n", faultVfsCount(FaultVfsAny), faultVfsCount(FaultVfsWrite),
                faultVfsCount(FaultVfsSync));
    std::fflush(stdout);
    if (qgetenv("TROVELLA_FAULT_END") == "powerloss") {
        faultVfsPowerLoss();
        raise(SIGKILL);
    }
    return 0;
}
