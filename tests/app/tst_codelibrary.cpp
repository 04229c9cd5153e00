// The application layer without widgets: opening a library, the start-up backup, the exit compaction,
// import and export, bookmarks, stored files and the texts for print, all under QCoreApplication.

#include "CCodeItem.h"
#include "CodeLibrary.h"
#include "ExchangeFile.h"
#include "FileName.h"
#include "LibraryLock.h"
#include "LibrarySchema.h"
#include "SearchIndexBuild.h"
#include "SearchReader.h"
#include "StorageValues.h"
#include "TempLibrary.h"
#include "TestEnvironment.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A failed check here returns from this helper only: the test is marked as failed, yet the caller
// goes on. The path is encoded by QFile, so names that are not UTF-8 need ::open instead.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    // A file that cannot be opened reads as empty, so a comparison of contents does not tell a
    // missing file from an empty one; where that matters, QFile::exists has to be asked as well.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A process id that no process has: a child that has ended and been reaped.
qint64 deadPid()
{
    // The child leaves through _exit, which runs none of the test program's exit handlers and
    // flushes none of its buffers a second time. waitpid then removes the zombie, which would
    // otherwise keep the id and its /proc entry.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// An SQLite file of another program: neither CodeItems nor Bookmarks.
void makeForeignDatabase(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // The table matters: SQLite writes nothing to a new file until something is stored in it, and
    // an empty file would be another case than a foreign database.
    sqlite3_exec(db, "create table Invoices (ID integer primary key, Total real)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A library file in its own folder, with a few items: Top (Child (Grandchild)), Second.
struct Fixture : TempLibrary
{
    // Members are destroyed in reverse order, so the library reference goes before the lock that
    // was passed to its open.
    LibraryLock lock;
    std::shared_ptr<CodeLibrary> library;
    QString top, child, grandchild, second;

    Fixture() : TempLibrary(QStringLiteral("Trovella.mdb"), Open::No)
    {
        // The library is opened through CodeLibrary with the fixture's own lock, and db is set to
        // the same connection. Both checks run before the first item is added.
        library = CodeLibrary::open(path, lock);
        db = library->connection();
        library->CheckDBVersion();
        library->CheckCodeFilesTable();
        // A parent has to be committed before its child, since addItem needs its key; "0" stands
        // for the top level. Tests count on these four rows, on the line break and tab in Child's
        // code and on Grandchild having no code.
        top = addItem(QStringLiteral("Top"), QStringLiteral("0"), QStringLiteral("int top;"));
        child = addItem(QStringLiteral("Child"), top, QStringLiteral("int child;\r\n\tint more;"));
        grandchild = addItem(QStringLiteral("Grandchild"), child, QString());
        second = addItem(QStringLiteral("Second"), QStringLiteral("0"), QStringLiteral("x"));
    }

    QString addItem(const QString& description, const QString& parent, const QString& code)
    {
        CCodeItem item;
        item.Initialise(library->connection(), QString());
        item.setDescription(description);
        item.setCode(code);
        // Notes and usage are made from the description, so a test can tell which item a text came
        // from: Child gets "Child notes" and "Child usage".
        item.setNotes(description + QStringLiteral(" notes"));
        item.setExample(description + QStringLiteral(" usage"));
        item.setParentKey(parent);
        item.Commit();
        return item.Key();
    }

    // Counts the rows of the table itself rather than asking CodeLibrary, so rows left by a failed
    // import show up. A fresh fixture gives 4.
    int itemCount()
    {
        auto rs = library->connection()->openRecordset(QStringLiteral("select count(*) from codeitems"),
                                                       DbRecordsetKind::Snapshot);
        return rs->value(0).toInt();
    }

    // Exports the given items (key, parent node key) in that order to target.
    void exportItems(const QString& target, const QList<QPair<QString, QString>>& items)
    {
        // The count is announced before the first record, and the target is replaced only by
        // commit after finish. An exception from writeItem skips both, which leaves an old target
        // as it was.
        CodeLibrary::ExchangeExport file(*library, target, qint32(items.size()));
        for (const auto& [key, parentNode] : items)
            file.writeItem(key, parentNode);
        file.finish();
        file.commit();
    }
};

} // namespace

// Qt Test runs the private slots in the order declared; a slot ending in _data fills the table of
// rows for the slot of the same name, which then runs once for each row. The tests keep their
// libraries in temporary folders of their own, so none builds on what another left.
class tst_CodeLibrary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserFolders(); }

    void openRefusesFilesThatAreNoLibrary_data();
    void openRefusesFilesThatAreNoLibrary();
    void openRefusesALibraryOpenInAnotherProgram();
    void fileNamesKeepTheirBytes_data();
    void fileNamesKeepTheirBytes();
    void libraryWithANameThatIsNotUtf8();
    void lockFileBesideTheLibraryKeepsASecondPathOff_data();
    void lockFileBesideTheLibraryKeepsASecondPathOff();
    void openRemovesOnlyStaleCompactionCopies();
    void openRepairsAMissingVersionTable();
    void backupReplacesTheOldBackupOnlyWhenComplete_data();
    void backupReplacesTheOldBackupOnlyWhenComplete();
    void compactionLeavesAnotherFileAlone();

    void exportWritesTheItemsInTheWalksOrder();
    void exportGivenUpLeavesTheOldFile();
    void exportRefusesTheProgramsOwnFilesAndPipes_data();
    void exportRefusesTheProgramsOwnFilesAndPipes();
    void exportCountsItemsWithCharactersTheFileCannotHold();
    void exportRefusesARecordTheImportWouldTakeForTheEnd_data();
    void exportRefusesARecordTheImportWouldTakeForTheEnd();
    void importRebuildsTheSubtreeUnderTheTarget();
    void importFailureTakesBackEveryRow();
    void importOfAFileCutShortKeepsItsWholeItems();

    void bookmarksAreAddedListedAndRemoved();
    void storedFilesAreStoredListedExportedAndDeleted();
    void exportOfAStoredFileGoneMeanwhileWritesNothing();
    void itemTextsComeInTheOrderAsked();
};

void tst_CodeLibrary::openRefusesFilesThatAreNoLibrary_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QString>("words");
    QTest::newRow("missing") << QByteArray("missing") << QString();
    QTest::newRow("not a database") << QByteArray("garbage") << QString();
    QTest::newRow("another program's database")
        << QByteArray("foreign") << QStringLiteral("is not a Trovella library");
}

// A refused file gets none of our tables, and the lock is let go: the next open of a good library (or
// another program) finds the file free.
void tst_CodeLibrary::openRefusesFilesThatAreNoLibrary()
{
    QFETCH(QByteArray, kind);
    QFETCH(QString, words);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lib.mdb"));
    if (kind == "garbage")
        writeFile(path, QByteArray(8192, 'x'));
    else if (kind == "foreign")
        makeForeignDatabase(path);
    const QByteArray before = readFile(path);

    LibraryLock lock;
    try {
        CodeLibrary::open(path, lock);
        QFAIL("opened");
    } catch (const TrovellaError& e) {
        QVERIFY2(e.description().contains(words), qPrintable(e.description()));
        if (kind == "foreign")
            QCOMPARE(e.source(), QStringLiteral("frmTrovella::OpenCodeDatabase"));
    }
    QCOMPARE(readFile(path), before);
    QVERIFY(!lock.holds(path));
    if (kind != "missing") {
        // A second lock object gets the file only if the failed open has let go of it. The missing
        // library is left out, as there is no file to lock.
        LibraryLock other;
        QCOMPARE(other.acquire(path), LibraryLock::Result::Acquired);
    }
}

void tst_CodeLibrary::openRefusesALibraryOpenInAnotherProgram()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lib.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(path));
    LibraryLock elsewhere; // another open file description: to flock() it is another program
    QCOMPARE(elsewhere.acquire(path), LibraryLock::Result::Acquired);

    // This lock is a different object from the holder, so the refusal comes from the file lock and
    // not from the object's own state. Once elsewhere lets go, the same object opens the library,
    // so a refused open leaves it usable.
    LibraryLock lock;
    try {
        CodeLibrary::open(path, lock);
        QFAIL("opened");
    } catch (const TrovellaError& e) {
        QCOMPARE(e.number(), LibraryLock::LibraryInUse);
        QCOMPARE(e.source(), QStringLiteral("frmTrovella::OpenCodeDatabase"));
        QVERIFY(e.description().contains(QStringLiteral("is open in another Trovella Tool")));
    }
    elsewhere.release();
    const auto library = CodeLibrary::open(path, lock);
    QVERIFY(lock.holds(path));
    QCOMPARE(library->path(), path);
}

namespace {

// A lock file as a program with that process id on that host writes it.
QByteArray lockLine(const QByteArray& host, qint64 pid, qint64 laterStart = 0)
{
    // The line reads host, boot id, process id and start time. If the process or /proc is not
    // there, "gone" stands in for the boot id and 0 for the start time, which is what an id from
    // deadPid gets.
    QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!boot.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
        return host + " gone " + QByteArray::number(pid) + " 0\n";
    const QByteArray line = stat.readAll();
    // The second field of stat is the program's name in parentheses and may hold blanks or
    // parentheses itself, so counting begins after the last one. What follows starts with field 3,
    // so index 19 is field 22, the start time in clock ticks since boot.
    const QByteArray start = QByteArray::number(
        line.mid(line.lastIndexOf(')') + 2).split(' ').value(19).toLongLong() + laterStart);
    return host + ' ' + boot.readAll().trimmed() + ' ' + QByteArray::number(pid) + ' ' + start + '\n';
}

} // namespace

void tst_CodeLibrary::lockFileBesideTheLibraryKeepsASecondPathOff_data()
{
    // refused is true when the open has to fail. The reused row writes the id of a live process
    // with a start time one tick too late, so the id alone must not decide; the garbage row has
    // none of the fields and must not keep the library shut.
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("refused");
    QTest::newRow("a running program of this host") << "running" << true;
    QTest::newRow("a program of this host that is gone") << "gone" << false;
    QTest::newRow("a process id used again by a later process") << "reused" << false;
    QTest::newRow("a program of another host") << "other host" << true;
    QTest::newRow("not a lock file's text") << "garbage" << false;
}

// flock() does not cross a FUSE passthrough of the library's folder: the lock file does, as every path
// to the folder sees it. Here the other program's lock file is written as it would write it.
void tst_CodeLibrary::lockFileBesideTheLibraryKeepsASecondPathOff()
{
    QFETCH(QString, holder);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lib.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(path));
    const QString lockFile = dir.filePath(QStringLiteral(".lib.mdb.lock"));
    QCOMPARE(LibraryLock::lockFileFor(path), lockFile);
    // Reached through a link to its folder, it is the same lock file.
    const QString link = dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QFile::link(dir.path(), link));
    QCOMPARE(LibraryLock::lockFileFor(link + QStringLiteral("/lib.mdb")), lockFile);

    QProcess sleeper;
    // A real child process gives an id that is alive and whose start time can be read from /proc.
    // It sleeps far longer than the test needs and is killed below.
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    QVERIFY(sleeper.waitForStarted());
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    QByteArray line;
    if (holder == QLatin1String("running"))
        line = lockLine(host, sleeper.processId());
    else if (holder == QLatin1String("gone"))
        line = lockLine(host, deadPid());
    else if (holder == QLatin1String("reused"))
        line = lockLine(host, sleeper.processId(), 1);
    else if (holder == QLatin1String("other host"))
        line = lockLine("far-away", sleeper.processId());
    else
        line = "written by someone else";
    writeFile(lockFile, line);

    LibraryLock lock;
    try {
        const auto library = CodeLibrary::open(link + QStringLiteral("/lib.mdb"), lock);
        QVERIFY2(!refused, "opened");
        // Taken over: it names this program now, and goes with the lock.
        QVERIFY(readFile(lockFile) != line);
        // The blanks on both sides are part of the search, so process id 123 is not found inside
        // 41234.
        QVERIFY(readFile(lockFile).contains(
            QByteArray(' ' + QByteArray::number(QCoreApplication::applicationPid()) + ' ')));
        lock.release();
        QVERIFY(!QFile::exists(lockFile));
    } catch (const TrovellaError& e) {
        QVERIFY2(refused, qPrintable(e.description()));
        QCOMPARE(e.number(), LibraryLock::LibraryInUse);
        QVERIFY2(e.description().contains(QStringLiteral("is open in another Trovella Tool")) &&
                     e.description().contains(QString::number(sleeper.processId())) &&
                     e.description().contains(lockFile),
                 qPrintable(e.description()));
        // A refused open must not touch the holder's line, or the other program would lose its
        // claim.
        QCOMPARE(readFile(lockFile), line);
        QVERIFY(!lock.holds(path));
    }
    sleeper.kill();
    // Waiting also reaps the child; until then it would be a zombie that still has its id and
    // /proc entry, and would look alive by its id.
    sleeper.waitForFinished();
    if (holder == QLatin1String("running")) {
        // Its holder gone, the lock file is stale.
        const auto library = CodeLibrary::open(path, lock);
        QVERIFY(lock.holds(path));
    }
}

void tst_CodeLibrary::fileNamesKeepTheirBytes_data()
{
    // valid says whether the bytes are well-formed UTF-8. The valid rows include a letter followed
    // by a separate accent, which must not be composed, and a four-byte character, which is a
    // surrogate pair in a QString.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("ASCII") << QByteArray("/tmp/lib.mdb") << true;
    QTest::newRow("UTF-8 in several scripts")
        << QByteArray("/tmp/Bibliothe\xCC\x80que \xE6\x97\xA5\xF0\x9F\x98\x80") << true;
    QTest::newRow("Latin-1 bytes") << QByteArray("/tmp/bad\xFF\xFE.mdb") << false;
    QTest::newRow("a stray continuation byte") << QByteArray("/tmp/\x80x") << false;
    QTest::newRow("an overlong slash") << QByteArray("/tmp/\xC0\xAF") << false;
    QTest::newRow("an encoded surrogate") << QByteArray("/tmp/\xED\xA0\x80") << false;
    QTest::newRow("a cut-off sequence at the end") << QByteArray("/tmp/\xE2\x82") << false;
    // Decoded by the bit pattern this would be U+110000, the first number after the last code
    // point.
    QTest::newRow("past U+10FFFF") << QByteArray("/tmp/\xF4\x90\x80\x80") << false;
}

void tst_CodeLibrary::fileNamesKeepTheirBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    const QString name = FileName::decode(bytes);
    QCOMPARE(FileName::encode(name), bytes);
    // For valid names the string is the one Qt makes, so it can be passed to Qt's file classes.
    // For the rest Qt's own round trip must change the bytes; otherwise the row would show no
    // difference between FileName and Qt.
    if (valid)
        QCOMPARE(name, QFile::decodeName(bytes));
    else
        QVERIFY(FileName::encode(name) != QFile::encodeName(QFile::decodeName(bytes))); // what Qt loses
}

// A library whose name is not valid UTF-8 opens, takes its lock and compacts, under its own bytes.
void tst_CodeLibrary::libraryWithANameThatIsNotUtf8()
{
    QTemporaryDir dir;
    const QByteArray bytes = QFile::encodeName(dir.path()) + "/bad\xFF\xFE.mdb";
    const QString path = FileName::decode(bytes);
    QVERIFY(LibrarySchema::createEmptyLibrary(path));
    struct stat st;
    // Asks the system with the raw bytes, so a file made under a converted name would not be
    // found.
    QCOMPARE(::stat(bytes.constData(), &st), 0);
    // The name carries the id of a process that has ended, which marks the copy as left over from
    // a killed compaction.
    const QString stale = FileName::decode(QFile::encodeName(dir.path()) + "/.bad\xFF\xFE.mdb.compact-" +
                                           QByteArray::number(deadPid()) + "-0");
    {
        // writeFile would encode the name through QFile and lose the two bytes, so the file is
        // made with the system call. O_EXCL makes it fail if the file is there already.
        const int fd = ::open(FileName::encode(stale).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    CodeLibrary::checkLibraryFile(path);
    LibraryLock lock;
    {
        // The block drops this library reference before search and compaction use the file; the
        // lock lives on until it is released below.
        const auto library = CodeLibrary::open(path, lock);
        QVERIFY(lock.holds(path));
        QVERIFY(FileName::exists(LibraryLock::lockFileFor(path)));
        library->addItem(0, QStringLiteral("kept"));
        QCOMPARE(library->path(), path);
    }
    QVERIFY(!FileName::exists(stale)); // a killed compaction's copy of it went at open
    // Search reads it and builds its index through the same bytes.
    const DbFileIdentity identity = DbConnection::open(path)->fileIdentity();
    // The identity is that of the file at the path now. SearchReader::open throws if it finds
    // another one, so a name that led elsewhere would end the test here.
    const SearchIndexBuild::Outcome built = SearchIndexBuild::run(path, identity);
    QVERIFY2(built.kind == SearchIndexBuild::Outcome::Ready, qPrintable(built.description));
    QVERIFY(SearchReader::open(path, identity));
    lock.release();
    QVERIFY(!FileName::exists(LibraryLock::lockFileFor(path)));
    CodeLibrary::compactInPlace(path, FileName::decode(QFile::encodeName(dir.path()) + "/dbbackup.mdb"),
                                fromDb(DbConnection::open(path)->fileIdentity()));
    DbConnectionPtr db = DbConnection::open(path);
    QCOMPARE(db->openRecordset(QStringLiteral("select * from CodeItems"))->recordCount(), 1);
    db->close();
    // Nothing under a name Qt made of it.
    QVERIFY(!QFile::exists(dir.filePath(QString::fromUtf8("bad\xEF\xBF\xBD\xEF\xBF\xBD.mdb"))));
}

// Copies of killed compactions go at open; a running compaction's copy and "dbbackup.mdb" stay.
void tst_CodeLibrary::openRemovesOnlyStaleCompactionCopies()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lib.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(path));
    const QString stale = dir.filePath(QStringLiteral(".lib.mdb.compact-%1-0").arg(deadPid()));
    const QString running =
        dir.filePath(QStringLiteral(".lib.mdb.compact-%1-0").arg(QCoreApplication::applicationPid()));
    const QString scratch = dir.filePath(QStringLiteral("dbbackup.mdb"));
    const QString staleLock = dir.filePath(QStringLiteral(".lib.mdb.lock-%1-0").arg(deadPid()));
    // All five files hold the same text, so only their names can tell them apart: the stale ones
    // carry the id of an ended process, the running copy carries that of this test, and the
    // scratch file carries none.
    for (const QString& p :
         QStringList{stale, stale + QStringLiteral("-journal"), running, scratch, staleLock})
        writeFile(p, "copy");

    LibraryLock lock;
    const auto library = CodeLibrary::open(path, lock);
    QVERIFY(!QFile::exists(stale));
    QVERIFY(!QFile::exists(stale + QStringLiteral("-journal")));
    QVERIFY(!QFile::exists(staleLock));
    QVERIFY(QFile::exists(running));
    QCOMPARE(readFile(scratch), QByteArray("copy"));
}

void tst_CodeLibrary::openRepairsAMissingVersionTable()
{
    Fixture f;
    f.library->connection()->execute(QStringLiteral("drop table CodeDBVersion"));
    // The connection is closed and the library dropped before the reopening, so the second open
    // finds the file on disk without the table. The lock is the fixture's own and is passed in
    // again.
    f.library->connection()->close();
    f.library.reset();
    f.library = CodeLibrary::open(f.path, f.lock);
    QCOMPARE(f.library->CheckDBVersion(), QStringLiteral("2.0.0"));
    // The second call must find the row and not add another; the count below has to be 1.
    QCOMPARE(f.library->CheckDBVersion(), QStringLiteral("2.0.0"));
    auto rs = f.library->connection()->openRecordset(QStringLiteral("select count(*) from CodeDBVersion"),
                                                     DbRecordsetKind::Snapshot);
    QCOMPARE(rs->value(0).toInt(), 1);
}

void tst_CodeLibrary::backupReplacesTheOldBackupOnlyWhenComplete_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<bool>("made");
    QTest::newRow("library") << QByteArray("library") << true;
    QTest::newRow("library gone") << QByteArray("missing") << false;
    QTest::newRow("another program's database") << QByteArray("foreign") << false;
    QTest::newRow("not a database") << QByteArray("garbage") << false;
}

void tst_CodeLibrary::backupReplacesTheOldBackupOnlyWhenComplete()
{
    QFETCH(QByteArray, source);
    QFETCH(bool, made);
    Fixture f;
    f.library->connection()->close();
    QTemporaryDir backupDir;
    const QString backup = backupDir.filePath(QStringLiteral("codebackup.mdb"));
    writeFile(backup, "the old backup");
    // Without a match below, the fixture's own library is the source. The other kinds put a path
    // in its place, and the missing one names a file that is never made.
    QString library = f.path;
    if (source == "missing")
        library = f.dir.filePath(QStringLiteral("gone.mdb"));
    else if (source == "foreign")
        makeForeignDatabase(library = f.dir.filePath(QStringLiteral("other.db")));
    else if (source == "garbage")
        writeFile(library = f.dir.filePath(QStringLiteral("junk.mdb")), QByteArray(4096, 'j'));

    bool failed = false;
    try {
        CodeLibrary::replaceBackup(library, backup);
    } catch (const TrovellaError&) {
        failed = true;
    }
    QCOMPARE(failed, !made);
    // Hidden files are listed as well, so a half-written copy left beside the backup fails the
    // test in both outcomes.
    QCOMPARE(QDir(backupDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"codebackup.mdb"});
    if (!made) {
        QCOMPARE(readFile(backup), QByteArray("the old backup"));
        return;
    }
    LibraryLock lock;
    // The backup has to open as a library by itself, and the item is found under the same key,
    // with the line break and tab of its code.
    const auto copy = CodeLibrary::open(backup, lock);
    CCodeItem item;
    item.Initialise(copy->connection(), f.child);
    QCOMPARE(item.Code(), QStringLiteral("int child;\r\n\tint more;"));
}

// A library put in place of the one opened (another program's save, a restored copy) is not ours to
// rewrite: the compaction refuses it and leaves it as it is.
void tst_CodeLibrary::compactionLeavesAnotherFileAlone()
{
    Fixture f;
    const LibraryFileIdentity opened = f.library->fileIdentity();
    f.library->connection()->close();
    const QString scratch = f.dir.filePath(QStringLiteral("dbbackup.mdb"));

    CodeLibrary::compactInPlace(f.path, scratch, opened); // the file opened: compacted
    QVERIFY(!QFile::exists(scratch));

    const QString other = f.dir.filePath(QStringLiteral("other.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(other));
    // The other library was made while the first file was still there, so the two cannot have the
    // same inode. Renaming moves that file to the path: the name is right, the identity is not.
    QVERIFY(QFile::remove(f.path));
    QVERIFY(QFile::rename(other, f.path));
    const QByteArray before = readFile(f.path);
    QVERIFY_THROWS_EXCEPTION(TrovellaError, CodeLibrary::compactInPlace(f.path, scratch, opened));
    QCOMPARE(readFile(f.path), before);
}

void tst_CodeLibrary::exportWritesTheItemsInTheWalksOrder()
{
    Fixture f;
    const QString target = f.dir.filePath(QStringLiteral("out.trv"));
    // Top itself is not exported, so the file begins with a child whose parent is not in it. The
    // parent node key is C followed by the parent's key; the parent key is the bare key.
    f.exportItems(target, {{f.child, QLatin1Char('C') + f.top}, {f.grandchild, QLatin1Char('C') + f.child}});

    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    ExchangeReader reader(file);
    // The reader goes through the file once from front to back, so the calls must follow the order
    // of its parts: the count, the records, the end.
    QCOMPARE(reader.readCount(), 2);
    const ExchangeRecord first = reader.readRecord();
    QCOMPARE(first.description, QStringLiteral("Child"));
    QCOMPARE(first.itemKey, f.child);
    QCOMPARE(first.parentKey, f.top);
    QCOMPARE(first.parentNodeKey, QLatin1Char('C') + f.top);
    QCOMPARE(first.code, QStringLiteral("int child;\r\n\tint more;"));
    QCOMPARE(first.notes, QStringLiteral("Child notes"));
    QCOMPARE(first.usage, QStringLiteral("Child usage"));
    QVERIFY(first.reserved.isEmpty());
    QCOMPARE(reader.readRecord().description, QStringLiteral("Grandchild"));
    reader.expectEnd();
}

// Given up before commit (the user declines, a failure midway): the old file stays, nothing beside it,
// and the library is free for the next command.
void tst_CodeLibrary::exportGivenUpLeavesTheOldFile()
{
    Fixture f;
    const QString target = f.dir.filePath(QStringLiteral("out.trv"));
    writeFile(target, "old export");
    const QStringList before = QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden);
    {
        // Two records are announced, but the second key belongs to no item and writeItem throws.
        // The end of the block destroys the export without finish or commit.
        CodeLibrary::ExchangeExport file(*f.library, target, 2);
        file.writeItem(f.top, QStringLiteral("ROOT"));
        QVERIFY_THROWS_EXCEPTION(TrovellaError,
                                 file.writeItem(QStringLiteral("999999"), QStringLiteral("ROOT")));
    }
    {
        CodeLibrary::ExchangeExport file(*f.library, target, 1);
        file.writeItem(f.top, QStringLiteral("ROOT"));
        // Here the file is complete and lacks only the commit, so finish alone must not replace
        // the target.
        file.finish();
    }
    QCOMPARE(readFile(target), QByteArray("old export"));
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), before);
    QVERIFY(!f.library->connection()->inTransaction());
    f.addItem(QStringLiteral("After"), QStringLiteral("0"), QString());
}

void tst_CodeLibrary::exportRefusesTheProgramsOwnFilesAndPipes_data()
{
    // Names are taken in the fixture's folder, where the library is Trovella.mdb. The test makes
    // the pipe and the folder itself; it does not make the journal, so that row does not count on
    // the file being there.
    QTest::addColumn<QString>("name");
    QTest::newRow("the library") << QStringLiteral("Trovella.mdb");
    QTest::newRow("its journal") << QStringLiteral("Trovella.mdb-journal");
    QTest::newRow("its lock file") << QStringLiteral(".Trovella.mdb.lock");
    QTest::newRow("a pipe") << QStringLiteral("pipe");
    QTest::newRow("a folder") << QStringLiteral("folder");
}

void tst_CodeLibrary::exportRefusesTheProgramsOwnFilesAndPipes()
{
    QFETCH(QString, name);
    Fixture f;
    const QString target = f.dir.filePath(name);
    // Opening a pipe for writing waits until someone reads from it, so without the refusal the
    // test could hang instead of failing.
    if (name == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    if (name == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(target));
    const QByteArray library = readFile(f.path);
    try {
        CodeLibrary::ExchangeExport file(*f.library, target, 0);
        QFAIL("not refused");
    } catch (const TrovellaError& e) {
        QCOMPARE(e.number(), qint32(ErrorNumber::FileFailure));
        QCOMPARE(e.source(), QStringLiteral("frmTrovella"));
    }
    QCOMPARE(readFile(f.path), library);
    QCOMPARE(f.itemCount(), 4);
}

void tst_CodeLibrary::exportCountsItemsWithCharactersTheFileCannotHold()
{
    Fixture f;
    const QString greek = f.addItem(QStringLiteral("Greek"), QStringLiteral("0"), QStringLiteral("αβγ"));
    const QString target = f.dir.filePath(QStringLiteral("out.trv"));
    CodeLibrary::ExchangeExport file(*f.library, target, 3);
    file.writeItem(f.top, QStringLiteral("ROOT"));
    file.writeItem(greek, QStringLiteral("ROOT"));
    file.writeItem(f.second, QStringLiteral("ROOT"));
    // Three letters in one item count once: finish returns the number of items affected, not of
    // characters.
    QCOMPARE(file.finish(), 1);
    // The records are finished, but the target appears only with commit, so a caller can still
    // give up after seeing the number from finish.
    QVERIFY(!QFile::exists(target));
    file.commit();
    QVERIFY(QFile::exists(target));
}

void tst_CodeLibrary::exportRefusesARecordTheImportWouldTakeForTheEnd_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("words");
    QTest::newRow("row deleted by another program") << true << QStringLiteral("is no longer in the library");
    QTest::newRow("item without a description") << false << QStringLiteral("has no description");
}

// A record without a description would end the import there, and every later item of the file would
// be lost without a word: the export refuses it and names the item.
void tst_CodeLibrary::exportRefusesARecordTheImportWouldTakeForTheEnd()
{
    QFETCH(bool, deleted);
    QFETCH(QString, words);
    Fixture f;
    // The row is changed by SQL behind the library's back, as another program would do it. Only
    // Child is touched; Grandchild is still there and comes after it in the export, so it is the
    // item that would be lost.
    if (deleted)
        f.library->connection()->execute(QStringLiteral("delete from codeitems where id = ?"),
                                         {dbKey(f.child)});
    else
        f.library->connection()->execute(QStringLiteral("update codeitems set Description = '' where id = ?"),
                                         {dbKey(f.child)});
    const QString target = f.dir.filePath(QStringLiteral("out.trv"));
    writeFile(target, "old export");
    try {
        f.exportItems(target, {{f.top, QStringLiteral("ROOT")},
                               {f.child, QLatin1Char('C') + f.top},
                               {f.grandchild, QLatin1Char('C') + f.child}});
        QFAIL("exported");
    } catch (const TrovellaError& e) {
        QVERIFY2(e.description().contains(words), qPrintable(e.description()));
        QVERIFY(e.description().contains(QStringLiteral("key ") + f.child));
        QCOMPARE(e.source(), QStringLiteral("frmTrovella"));
    }
    QCOMPARE(readFile(target), QByteArray("old export"));
}

void tst_CodeLibrary::importRebuildsTheSubtreeUnderTheTarget()
{
    Fixture f;
    const QString target = f.dir.filePath(QStringLiteral("out.trv"));
    f.exportItems(target, {{f.top, QStringLiteral("ROOT")},
                           {f.child, QLatin1Char('C') + f.top},
                           {f.grandchild, QLatin1Char('C') + f.child}});

    QList<qint32> numbers;
    // -1 is no possible count, so a callback that is not called shows up.
    qint32 announced = -1;
    CodeLibrary::ImportProgress progress;
    progress.started = [&](qint32 nCount) { announced = nCount; };
    progress.recordDone = [&](qint32 i, const ExchangeRecord&, const QString&) { numbers << i; };
    // Second is the target, so the exported root becomes its child. Record numbers start at 1, and
    // the four old rows plus three new ones make 7.
    const CodeLibrary::ImportResult result = f.library->importFile(target, f.second, progress);
    QCOMPARE(result.imported, 3);
    QCOMPARE(result.count, 3);
    QVERIFY(!result.cutShort);
    QCOMPARE(announced, 3);
    QCOMPARE(numbers, (QList<qint32>{1, 2, 3}));
    QCOMPARE(f.itemCount(), 7);

    // Top' under Second, Child' under Top', Grandchild' under Child', texts whole.
    auto rs = f.library->connection()->openRecordset(
        QStringLiteral("select a.Description, b.Description, a.Code from codeitems a join codeitems b on "
                       "a.ParentID = b.ID where a.ID > ") +
            f.second,
        DbRecordsetKind::Snapshot);
    // Each row becomes one string of description, parent's description and code, so one comparison
    // checks nesting, text and order together. Grandchild has no code and ends with the colon.
    QStringList pairs;
    for (; !rs->isEof(); rs->moveNext())
        pairs << rs->value(0).toString() + QLatin1Char('<') + rs->value(1).toString() + QLatin1Char(':') +
                     rs->value(2).toString();
    QCOMPARE(pairs, (QStringList{"Top<Second:int top;", "Child<Top:int child;\r\n\tint more;",
                                 "Grandchild<Child:"}));
}

// One transaction: a record whose parent is nowhere in the file takes back the rows before it.
void tst_CodeLibrary::importFailureTakesBackEveryRow()
{
    Fixture f;
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    ExchangeWriter writer(device);
    // Records 1 and 2 hang together; 3 names 77 as its parent, which no record has. So the failure
    // comes after two records that could be imported, and the count must be back at 4.
    writer.writeCount(3);
    ExchangeRecord record;
    record.description = QStringLiteral("First");
    record.itemKey = QStringLiteral("1");
    record.parentKey = QStringLiteral("0");
    writer.writeRecord(record);
    record.description = QStringLiteral("Second");
    record.itemKey = QStringLiteral("2");
    record.parentKey = QStringLiteral("1");
    writer.writeRecord(record);
    record.description = QStringLiteral("Orphan");
    record.itemKey = QStringLiteral("3");
    record.parentKey = QStringLiteral("77");
    writer.writeRecord(record);
    writer.flush();
    // Closed and opened again, the buffer is read from its beginning.
    device.close();
    device.open(QIODevice::ReadOnly);

    QVERIFY_THROWS_EXCEPTION(TrovellaError, f.library->importRecords(device, f.top));
    QCOMPARE(f.itemCount(), 4);
    QVERIFY(!f.library->connection()->inTransaction());

    const QString missing = f.dir.filePath(QStringLiteral("missing.trv"));
    QVERIFY_THROWS_EXCEPTION(TrovellaError, f.library->importFile(missing, f.top));
    QCOMPARE(f.itemCount(), 4);
}

void tst_CodeLibrary::importOfAFileCutShortKeepsItsWholeItems()
{
    Fixture f;
    const QString target = f.dir.filePath(QStringLiteral("out.trv"));
    f.exportItems(target, {{f.top, QStringLiteral("ROOT")}, {f.child, QLatin1Char('C') + f.top}});
    QByteArray bytes = readFile(target);
    bytes.chop(3); // into the last record
    writeFile(target, bytes);

    // The file still announces 2 items, so count is 2 while imported is 1. cutShort reports the
    // loss in the result, where a failure would throw and take back every row. Four rows and the
    // one whole item make 5.
    const CodeLibrary::ImportResult result = f.library->importFile(target, QStringLiteral("0"));
    QCOMPARE(result.imported, 1);
    QCOMPARE(result.count, 2);
    QVERIFY(result.cutShort);
    QCOMPARE(f.itemCount(), 5);
}

void tst_CodeLibrary::bookmarksAreAddedListedAndRemoved()
{
    Fixture f;
    const QString first = f.library->addBookmark(f.child, QStringLiteral("line one\r\nline two"));
    const QString second = f.library->addBookmark(f.second, QString());
    // A bookmark of an item deleted without its bookmarks is not listed.
    f.library->addBookmark(QStringLiteral("999999"), QStringLiteral("orphan"));

    QList<CodeLibrary::BookmarkEntry> entries = f.library->bookmarks();
    // Three were added and two come back, in the order they were added; each carries the
    // description of its item next to its own text.
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).sId, first);
    QCOMPARE(entries.at(0).sCodeId, f.child);
    QCOMPARE(entries.at(0).sItemDescription, QStringLiteral("Child"));
    QCOMPARE(entries.at(0).sDescription, QStringLiteral("line one\r\nline two"));
    QCOMPARE(entries.at(1).sId, second);
    QVERIFY(entries.at(1).sDescription.isEmpty());

    f.library->removeBookmark(first);
    entries = f.library->bookmarks();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.at(0).sId, second);
    QCOMPARE(f.library->bookmarkedItem(f.second).Description(), QStringLiteral("Second"));
}

void tst_CodeLibrary::storedFilesAreStoredListedExportedAndDeleted()
{
    Fixture f;
    const QString source = f.dir.filePath(QStringLiteral("notes.txt"));
    const QByteArray contents(70000, 'n');
    writeFile(source, contents);
    const QString empty = f.dir.filePath(QStringLiteral("empty.txt"));
    // An empty file is stored as well and has to come back in the list with size 0 instead of
    // being left out.
    writeFile(empty, QByteArray());

    const QString id = f.library->storeFile(f.child, source);
    f.library->storeFile(f.child, empty);
    QVERIFY(f.library->storedFiles(f.top).isEmpty());
    const QList<CodeLibrary::StoredFileEntry> files = f.library->storedFiles(f.child);
    QCOMPARE(files.size(), 2);
    QCOMPARE(files.at(0).sId, id);
    QCOMPARE(files.at(0).sDescription, QStringLiteral("notes.txt"));
    QCOMPARE(files.at(0).nSize, qint64(contents.size()));
    QVERIFY(files.at(0).fileDateTime.isValid());
    QVERIFY(files.at(0).dateAdded.isValid());
    QCOMPARE(files.at(1).nSize, qint64(0));
    QCOMPARE(f.library->storedFileNames(f.child), (QStringList{"notes.txt", "empty.txt"}));

    const QString out = f.dir.filePath(QStringLiteral("back.txt"));
    QVERIFY(f.library->exportStoredFile(id, out));
    QCOMPARE(readFile(out), contents);
    // The stored-file export keeps the write-target guard: never the library itself.
    QVERIFY_THROWS_EXCEPTION(TrovellaError, f.library->exportStoredFile(id, f.path));

    // Only the row with this id goes; the other file of the same item stays.
    f.library->deleteStoredFile(id);
    QCOMPARE(f.library->storedFileNames(f.child), QStringList{"empty.txt"});
}

void tst_CodeLibrary::exportOfAStoredFileGoneMeanwhileWritesNothing()
{
    Fixture f;
    const QString source = f.dir.filePath(QStringLiteral("a.txt"));
    writeFile(source, "abc");
    const QString id = f.library->storeFile(f.top, source);
    f.library->deleteStoredFile(id);
    const QString out = f.dir.filePath(QStringLiteral("out.txt"));
    // With the row gone the export answers false instead of throwing, and leaves no file at the
    // target.
    QVERIFY(!f.library->exportStoredFile(id, out));
    QVERIFY(!QFile::exists(out));
}

void tst_CodeLibrary::itemTextsComeInTheOrderAsked()
{
    Fixture f;
    const QString source = f.dir.filePath(QStringLiteral("a.txt"));
    writeFile(source, "abc");
    f.library->storeFile(f.second, source);
    // Asked for in the reverse of the order they were added in, so a list in the order of adding
    // would fail.
    const QList<CodeLibrary::ItemTexts> texts = f.library->itemTexts({f.second, f.child});
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts.at(0).sKey, f.second);
    QCOMPARE(texts.at(0).description, QStringLiteral("Second"));
    QCOMPARE(texts.at(0).fileNames, QStringList{"a.txt"});
    QCOMPARE(texts.at(1).code, QStringLiteral("int child;\r\n\tint more;"));
    QCOMPARE(texts.at(1).notes, QStringLiteral("Child notes"));
    QCOMPARE(texts.at(1).usage, QStringLiteral("Child usage"));
    // Child has no file, so its list stays empty: the file of Second must not end up with its
    // neighbour.
    QVERIFY(texts.at(1).fileNames.isEmpty());
    QVERIFY(!f.library->connection()->inTransaction());
}

// Runs the tests under QCoreApplication, without a display. The class is declared in this source
// file, so its moc output is included after it.
QTEST_GUILESS_MAIN(tst_CodeLibrary)
#include "tst_codelibrary.moc"
