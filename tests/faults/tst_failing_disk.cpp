// A disk that fails while the program writes. The fault VFS fails the 1st, 2nd, ... write or sync of an
// operation (or reports the disk full from there on) until the operation gets through. Every failing
// run must give a clear failure, leave the library's content exactly as it was and no scratch file
// behind, and the library (and the open connection) must go on working.

#include "AppPaths.h"
#include "CodeTree.h"
#include "FaultFixture.h"
#include "FaultVfs.h"
#include "ImportHarness.h"
#include "ScriptedInteraction.h"
#include "SettingsStore.h"
#include "TestEnvironment.h"
#include "TriggerAction.h"
#include "frmTrovella.h"

#include <QSettings>
#include <QtTest>
#include <optional>
#include <unistd.h>

using namespace Faults;

namespace {

// Compares digests of a library before and after an operation that is disturbed on purpose. The
// main test takes the digest of the untouched fixture and that of an undisturbed run, then calls
// run() with n = 1, 2, 3 and so on, each time on a new copy, until a run succeeds with no fault
// injected. run() arms the fault, performs the operation either by direct library calls or through
// the main window, disarms, and hands back an Outcome for the test to judge. The other tests cover
// a page limit, a read-only file and a read-only folder, with one attempt each instead of the
// loop. All of them rely on the fixture made in initTestCase, and run() reads m_ignored, which
// must be set before it is called.
enum class Op
{
    StoreFile,
    DeleteSubtree,
    Import,
    StartupBackup,
    ExitCompaction,
    ExitCompactionLinked, // the library has a second name: compacted inside its file
    BuildSearchIndex,
    WindowDeleteSubtree,
    WindowImport,
    WindowStartupBackup,
    WindowExitCompaction
};

// The kind of fault for a whole series of runs. With sticky false only the nth call fails and
// later ones get through, so a rollback can still write; with sticky true the calls after the nth
// fail as well, as on a disk that stays full.
struct Mode
{
    FaultVfsEvent event;
    int resultCode;
    bool sticky;
};

// What a run left: the failure it reported, if any.
struct Outcome
{
    std::optional<TrovellaError> error; // record level
    QStringList messages;               // window level: every message box shown
    long injected = 0;
    QString digest;        // of the library right after the run, before anything else touches it
    QString searchProblem; // what is wrong with the search index after the run
};

void setOption(const QString& key, bool on)
{
    SettingsStore::writeBool(key, on);
    SettingsStore::sync();
}

} // namespace

class tst_failing_disk : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    // The pristine fixture. Runs work on copies of it, so its digest stays the reference for the
    // state before an operation.
    QString m_original;
    QString m_fileToStore;
    QString m_exchangeFile;
    Fixture m_fx;
    // Columns left out of the digests that run() takes. The test sets it before its first run,
    // because a digest compared with another must have skipped the same columns.
    QStringList m_ignored;
    int m_runs = 0;

    // Makes a new numbered folder with a copy of the fixture, so nothing a failed run leaves can
    // reach the next one. The counter goes up before use: the first folder is run-1.
    QString fresh(QString* lib)
    {
        const QString dir = m_work.path() + QStringLiteral("/run-") + QString::number(++m_runs);
        QDir().mkpath(dir);
        *lib = dir + QStringLiteral("/Trovella.mdb");
        QFile::copy(m_original, *lib);
        return dir;
    }

    // Depends on the order of Op: the window operations must stay last, in one block. A
    // record-level value added after WindowDeleteSubtree would be driven through the form.
    static bool isWindowOp(Op op) { return op >= Op::WindowDeleteSubtree; }

    // Runs one operation with the fault armed at its start to hit the nth call of its kind; n = 0 runs it
    // undisturbed.
    Outcome run(Op op, const QString& dir, const QString& lib, const Mode& mode, long n)
    {
        Outcome out;
        // Called at a different point for each operation, so that the count to n starts with the
        // operation and leaves out the calls made while setting up.
        auto arm = [&] {
            if (n > 0)
                faultVfsArmFailure(mode.event, n, mode.resultCode, mode.sticky);
        };
        if (isWindowOp(op)) {
            AppPaths::setProgramDirectoryOverride(dir);
            // The user settings are emptied before the values below are written, so that no
            // setting of an earlier run steers this one.
            QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Trovella"),
                      QStringLiteral("Trovella"))
                .clear();
            SettingsStore::writeText(QStringLiteral("LastDB"), lib);
            setOption(QStringLiteral("BackupAtStart"), op == Op::WindowStartupBackup);
            setOption(QStringLiteral("CompactOnExit"), op == Op::WindowExitCompaction);
            ScriptedInteraction script;
            script.answerMessages({Interaction::Answer::Yes});
            script.answerFiles({m_exchangeFile});
            {
                // The inner block destroys the window before the digest is taken, so the library
                // is judged with the form gone.
                frmTrovella w;
                // The start-up backup is made while the form loads, so the fault has to be armed
                // before Form_Load. The other window operations arm only after loading; otherwise
                // the low values of n would hit the start-up instead of the command.
                if (op == Op::WindowStartupBackup)
                    arm();
                w.Form_Load();
                if (op == Op::WindowDeleteSubtree) {
                    // The node is selected before arming, because the menu command acts on the
                    // current item. The key is the letter C followed by the fixture's key.
                    w.tree()->setCurrentIndex(w.findNode(QStringLiteral("C") + m_fx.topA));
                    arm();
                    triggerAction(w.menuItem(QStringLiteral("mnuDeleteCode")));
                }
                if (op == Op::WindowImport) {
                    w.tree()->setCurrentIndex(w.findNode(QStringLiteral("C") + m_fx.topB));
                    arm();
                    triggerAction(w.menuItem(QStringLiteral("mnuImport")));
                }
                if (op == Op::WindowExitCompaction)
                    arm();
                // The fault is still armed here for the delete and the import too, so writes made
                // while the window closes count towards n.
                w.Form_Unload();
                out.injected = faultVfsInjected();
                faultVfsDisarm();
            }
            out.digest = libraryDigest(lib, m_ignored);
            // A window reports failure only through its message boxes. Boxes with just an Ok
            // button count as failures, except the import's success message; questions, such as a
            // request to confirm, are passed over.
            for (const auto& m : script.messages)
                if (m.request.buttons == Interaction::Buttons::Ok &&
                    !m.request.text.startsWith(QLatin1String("Successfully imported ")))
                    out.messages << m.request.text;
            AppPaths::setProgramDirectoryOverride(QString());
            return out;
        }
        try {
            if (op == Op::StartupBackup) {
                arm();
                DbConnection::compactDatabase(lib, dir + QStringLiteral("/codebackup.mdb"));
            } else if (op == Op::ExitCompaction || op == Op::ExitCompactionLinked) {
                // The second name outside the folder, whose entries are compared after the run.
                const QString link = dir + QStringLiteral(".link");
                // For run-7 the link is run-7.link, beside the folder and not in it. A leftover is
                // removed first because link() fails when the new name already exists.
                QFile::remove(link);
                if (op == Op::ExitCompactionLinked &&
                    ::link(QFile::encodeName(lib).constData(), QFile::encodeName(link).constData()) != 0)
                    qFatal("cannot link the library");
                arm();
                DbConnection::compactInPlace(lib, dir + QStringLiteral("/dbbackup.mdb"));
            } else {
                // Opened before arming, so the calls made by the open are not counted. An error
                // from the open itself goes to the outer catch.
                DbConnectionPtr db = DbConnection::open(lib);
                arm();
                // The inner try keeps the connection alive after a failure, so that the same
                // connection can be tested again below.
                try {
                    if (op == Op::StoreFile) {
                        storeFile(db, m_fx.topC, m_fileToStore);
                    } else if (op == Op::BuildSearchIndex) {
                        SearchIndex(*db).bringUpToDate();
                    } else if (op == Op::Import) {
                        QFile file(m_exchangeFile);
                        file.open(QIODevice::ReadOnly);
                        ImportHarness::importInto(db, file, m_fx.topB);
                    } else {
                        deleteSubtree(db, m_fx.topA);
                    }
                } catch (const TrovellaError& e) {
                    out.error = e;
                }
                out.injected = faultVfsInjected();
                faultVfsDisarm();
                // The digest comes before the checks that follow, since those add and delete a row
                // and may touch the search index.
                out.digest = libraryDigest(lib, m_ignored);
                if (op == Op::BuildSearchIndex) {
                    // A failed build leaves no part of an index; a later one gives right answers.
                    if (out.error && SearchIndex(*db).exists())
                        out.searchProblem = QStringLiteral("a failed build left an index");
                    else
                        out.searchProblem = Faults::searchProblem(*db);
                }
                // The window keeps working with the same connection after a failed command.
                if (out.error) {
                    // Adds an item, reads it back through a second object and deletes it again,
                    // which shows that the connection can still write, read and commit after the
                    // failed command.
                    const QString key = addItem(db, QStringLiteral("0"), QStringLiteral("after the failure"));
                    CCodeItem check;
                    check.Initialise(db, key);
                    if (check.Description() != QLatin1String("after the failure"))
                        qFatal("the connection lost a row after a failed command");
                    check.Delete();
                    check.Commit();
                }
                db->close();
                return out;
            }
        } catch (const TrovellaError& e) {
            out.error = e;
        }
        // Reached by the backup and the compactions, which use no open connection here, and by
        // errors that escape the inner try. The injected count is read before disarming.
        out.injected = faultVfsInjected();
        faultVfsDisarm();
        out.digest = libraryDigest(lib, m_ignored);
        return out;
    }

    // The state an undisturbed run leaves, as a digest of the library (and of the backup for a backup).
    QString undisturbed(Op op, const QStringList& ignored)
    {
        // With n = 0 the arming does nothing, so the mode passed here has no effect. A backup
        // leaves the library as it was, so its result is the digest of codebackup.mdb instead.
        QString lib;
        const QString dir = fresh(&lib);
        const Outcome out = run(op, dir, lib, {FaultVfsWrite, SQLITE_OK, false}, 0);
        if (out.error || !out.messages.isEmpty())
            qFatal("undisturbed run failed: %s %s", out.error ? out.error->what() : "",
                   qPrintable(out.messages.join(QLatin1Char('|'))));
        if (op == Op::StartupBackup || op == Op::WindowStartupBackup)
            return libraryDigest(dir + QStringLiteral("/codebackup.mdb"), ignored);
        return libraryDigest(lib, ignored);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes first, because the window runs clear the user's settings and must not reach the
        // real ones.
        isolateUserFolders();
        QCOMPARE(faultVfsInstall(), SQLITE_OK);
        // Finding a VFS by a null name gives the default one. Connections that name no VFS
        // therefore go through the fault layer; without this check the tests could run with no
        // fault ever reaching the file.
        QCOMPARE(QString::fromLatin1(sqlite3_vfs_find(nullptr)->zName), QStringLiteral("trovella_fault"));
        const QString fixtureDir = m_work.path() + QStringLiteral("/fixture");
        QDir().mkpath(fixtureDir);
        m_original = fixtureDir + QStringLiteral("/Trovella.mdb");
        m_fx = buildFixtureLibrary(m_original, fixtureDir);
        m_fileToStore = fixtureDir + QStringLiteral("/to-store.bin");
        QVERIFY(writeFile(m_fileToStore, patternBytes(50000, 9)));
        m_exchangeFile = fixtureDir + QStringLiteral("/three.trv");
        writeExchangeFixture(m_exchangeFile);
    }

    // Eleven operations with three faults each make 33 rows. The enums travel as int because the
    // columns are declared that way, and the test casts them back.
    void failingEveryStepInTurn_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("event");
        QTest::addColumn<int>("resultCode");
        QTest::addColumn<bool>("sticky");
        const QList<QPair<const char*, Op>> ops = {
            {"store a file", Op::StoreFile},
            {"delete a subtree", Op::DeleteSubtree},
            {"import", Op::Import},
            {"start-up backup", Op::StartupBackup},
            {"exit compaction", Op::ExitCompaction},
            {"exit compaction of a linked library", Op::ExitCompactionLinked},
            {"build the search index", Op::BuildSearchIndex},
            {"window: delete a subtree", Op::WindowDeleteSubtree},
            {"window: import", Op::WindowImport},
            {"window: start-up backup", Op::WindowStartupBackup},
            {"window: exit compaction", Op::WindowExitCompaction},
        };
        for (const auto& [name, op] : ops) {
            QTest::addRow("%s, a write fails", name)
                << int(op) << int(FaultVfsWrite) << SQLITE_IOERR_WRITE << false;
            QTest::addRow("%s, a sync fails", name)
                << int(op) << int(FaultVfsSync) << SQLITE_IOERR_FSYNC << false;
            QTest::addRow("%s, the disk is full", name)
                << int(op) << int(FaultVfsWrite) << SQLITE_FULL << true;
        }
    }

    void failingEveryStepInTurn()
    {
        QFETCH(int, op);
        QFETCH(int, event);
        QFETCH(int, resultCode);
        QFETCH(bool, sticky);
        const Op operation = Op(op);
        // The date a file was added differs from run to run, so an undisturbed run and a later one
        // would never match if it were compared.
        const QStringList ignored =
            operation == Op::StoreFile ? QStringList{QStringLiteral("CodeFiles.DateAdded")} : QStringList{};
        m_ignored = ignored;
        const QString before = libraryDigest(m_original, ignored);
        const QString after = undisturbed(operation, ignored);
        const bool isBackup = operation == Op::StartupBackup || operation == Op::WindowStartupBackup;

        int failures = 0;
        // If an operation makes five writes, n = 1 to 5 each hit one, and n = 6 finds none left:
        // the run succeeds with injected at 0 and the loop ends.
        for (long n = 1;; ++n) {
            // Stops a loop that would otherwise never end, for instance when the operation fails
            // for a reason that has nothing to do with n.
            QVERIFY2(n < 2000, "the operation never got through");
            QString lib;
            const QString dir = fresh(&lib);
            const QStringList entriesBefore = folderEntries(dir);
            // The fault hits the nth call of its kind; earlier ones go through.
            const Outcome out = run(operation, dir, lib, {FaultVfsEvent(event), resultCode, sticky}, n);
            QVERIFY2(out.searchProblem.isEmpty(),
                     qPrintable(QStringLiteral("step %1: %2").arg(n).arg(out.searchProblem)));
            const bool failed = out.error.has_value() || !out.messages.isEmpty();
            const QString what =
                out.error ? QString::fromLocal8Bit(out.error->what()) : out.messages.join(QLatin1Char('|'));
            // Success despite a fault is allowed, as long as the result is complete: for a backup
            // the library is unchanged and the copy whole, for the rest the library equals the
            // undisturbed result. The loop then goes on, since only a run without any fault ends
            // it.
            if (!failed) {
                QVERIFY2(out.injected == 0 || libraryDigest(lib, ignored) == (isBackup ? before : after),
                         qPrintable(QStringLiteral("step %1: a failure was injected and success reported, "
                                                   "but the result is wrong")
                                        .arg(n)));
                if (isBackup)
                    QCOMPARE(libraryDigest(dir + QStringLiteral("/codebackup.mdb"), ignored), after);
                else
                    QCOMPARE(libraryDigest(lib, ignored), after);
                if (out.injected == 0)
                    break;
                continue;
            }
            ++failures;
            const QByteArray where = QStringLiteral("step %1 (%2)").arg(n).arg(what).toLocal8Bit();
            QVERIFY2(out.injected > 0, where.constData()); // a failure without a fault is a fault of its own
            if (out.error) {
                // At record level an error must carry both a text and the place it came from; at
                // window level the message must name a method of the form.
                QVERIFY2(!out.error->description().trimmed().isEmpty(), where.constData());
                QVERIFY2(!out.error->source().isEmpty(), where.constData());
            } else {
                QVERIFY2(what.contains(QLatin1String("frmTrovella::")), where.constData());
            }
            // Logs only the first step and the first failure, which keeps a series of many steps
            // readable.
            if (n == 1 || failures == 1)
                qInfo("%s", where.constData());
            // Keeps the damaged library and the fixture in the temporary folder for study, as the
            // work folder goes away with the test object. The old copies are removed first because
            // QFile::copy does not overwrite.
            if (out.digest != before) {
                const QString copy = QDir::tempPath() + QStringLiteral("/faults-mismatch.mdb");
                QFile::remove(copy + QStringLiteral(".orig"));
                QFile::copy(m_original, copy + QStringLiteral(".orig"));
                QFile::remove(copy);
                QFile::copy(lib, copy);
            }
            // Uses the digest taken inside run(), not a new one, because the probe after a failed
            // command has since written to the library.
            QVERIFY2(out.digest == before, where.constData());
            QCOMPARE(quickCheck(lib), QStringLiteral("ok"));
            QStringList entries = folderEntries(dir);
            QStringList expectedEntries = entriesBefore;
            // A window run may or may not leave a codebackup.mdb, so the name is dropped from both
            // lists. If the file is there, it must hold the complete state before the operation.
            // At record level no such exception is made, and a failed backup must leave nothing.
            if (isWindowOp(operation)) {
                expectedEntries.removeAll(QStringLiteral("codebackup.mdb"));
                entries.removeAll(QStringLiteral("codebackup.mdb"));
                if (QFileInfo::exists(dir + QStringLiteral("/codebackup.mdb")))
                    QVERIFY2(libraryDigest(dir + QStringLiteral("/codebackup.mdb")) == before,
                             qPrintable(QStringLiteral("step %1: a partial backup was left").arg(n)));
            }
            QVERIFY2(
                entries == expectedEntries,
                qPrintable(
                    QStringLiteral("step %1: left behind: %2").arg(n).arg(entries.join(QLatin1Char(' ')))));
            // And the library goes on working.
            DbConnectionPtr db = DbConnection::open(lib);
            // Opens a new connection once the digest and the folder have been checked, because the
            // added item changes the library.
            const QString key = addItem(db, m_fx.topB, QStringLiteral("still works"));
            QVERIFY(!key.isEmpty());
            db->close();
            QDir(dir).removeRecursively();
        }
        // Without this, an operation that never makes the chosen kind of call would end the loop
        // at n = 1 and pass with nothing tested.
        QVERIFY2(failures > 0, "no step of the operation was ever failed");
    }

    // SQLite's own limit on the file's size: the disk is full for the library alone.
    void diskFullByPageLimit()
    {
        QString lib;
        fresh(&lib);
        const QString before = libraryDigest(lib);
        DbConnectionPtr db = DbConnection::open(lib);
        // The fixture leaves pages free for the exit compaction to give back: none here, so that the
        // file must grow to take the stored file.
        QCOMPARE(sqlite3_exec(db->handle(), "VACUUM", nullptr, nullptr, nullptr), SQLITE_OK);
        // SQLite does not lower the limit below the file's present size, so asking for 1 page
        // freezes the file at the size it has after the VACUUM.
        sqlite3_exec(db->handle(), "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr); // no growth
        try {
            storeFile(db, m_fx.topC, m_fileToStore);
            QFAIL("a file was stored on a full disk");
        } catch (const TrovellaError& e) {
            qInfo("full: %s", e.what());
            // The low byte of an extended SQLite code is the primary code: SQLITE_IOERR_WRITE,
            // 778, gives 778 & 0xff = 10, which is SQLITE_IOERR. The mask lets any extended form
            // of SQLITE_FULL match.
            QCOMPARE(e.number() & 0xff, SQLITE_FULL);
            QVERIFY(!e.description().isEmpty());
        }
        QCOMPARE(libraryDigest(lib), before);
        // The limit belongs to the connection, so it is raised on the same one. Storing the same
        // file again then shows that the failed attempt did not spoil the connection.
        sqlite3_exec(db->handle(), "PRAGMA max_page_count = 1073741823", nullptr, nullptr, nullptr);
        QVERIFY(!storeFile(db, m_fx.topC, m_fileToStore).isEmpty());
        db->close();
    }

    // Root ignores file modes, so the kernel's refusal is made by the open flags the shim passes;
    // with a user's account the file mode itself is tried as well.
    void readOnlyLibrary_data()
    {
        QTest::addColumn<bool>("byMode");
        QTest::newRow("opened read-only") << false;
        QTest::newRow("file mode 0444") << true;
    }

    void readOnlyLibrary()
    {
        QFETCH(bool, byMode);
        if (byMode && ::geteuid() == 0)
            QSKIP("root ignores file modes; the read-only open covers this case");
        QString lib;
        const QString dir = fresh(&lib);
        // Raw bytes instead of a digest: a refused open must not change even the parts of the file
        // that a digest of the content would miss.
        const QByteArray bytes = fileBytes(lib);
        const QByteArray path = QFile::encodeName(lib);
        if (byMode)
            QFile::setPermissions(lib, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        else
            faultVfsSetReadOnlyFile(path.constData());
        try {
            DbConnection::open(lib);
            QFAIL("a read-only library was opened for changes");
        } catch (const TrovellaError& e) {
            qInfo("read-only: %s", e.what());
            QVERIFY(e.description().contains(QLatin1String("read-only")) ||
                    e.description().contains(QLatin1String("cannot be written")));
        }
        faultVfsSetReadOnlyFile(nullptr);
        QCOMPARE(fileBytes(lib), bytes);
        // The library must be the only entry, so the refused open left no journal or other file
        // beside it.
        QCOMPARE(folderEntries(dir), QStringList{QStringLiteral("Trovella.mdb")});
    }

    void readOnlyFolder_data()
    {
        QTest::addColumn<bool>("byMode");
        QTest::newRow("no file can be made there") << false;
        QTest::newRow("folder mode 0555") << true;
    }

    void readOnlyFolder()
    {
        QFETCH(bool, byMode);
        if (byMode && ::geteuid() == 0)
            QSKIP("root ignores file modes; the refused create covers this case");
        QString lib;
        const QString dir = fresh(&lib);
        const QString before = libraryDigest(lib);
        const QByteArray folder = QFile::encodeName(dir);
        if (byMode)
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
        else
            faultVfsSetReadOnlyDirectory(folder.constData());
        // Either the open refuses the library, or the first change fails cleanly: no journal can be made.
        try {
            // Two tries because two outcomes are accepted: the open may throw, or it may succeed
            // and the store must throw. Only a store that succeeds fails the test.
            DbConnectionPtr db = DbConnection::open(lib);
            try {
                storeFile(db, m_fx.topC, m_fileToStore);
                QFAIL("a change was saved without a journal");
            } catch (const TrovellaError& e) {
                qInfo("read-only folder, storing: %s", e.what());
            }
            db->close();
        } catch (const TrovellaError& e) {
            qInfo("read-only folder, opening: %s", e.what());
        }
        try {
            // Tried whichever way the first part ended. Here only an error is accepted, since
            // compacting needs a copy in the same folder.
            DbConnection::compactInPlace(lib, dir + QStringLiteral("/dbbackup.mdb"));
            QFAIL("compacted in a folder where no copy can be made");
        } catch (const TrovellaError& e) {
            qInfo("read-only folder, compacting: %s", e.what());
        }
        faultVfsSetReadOnlyDirectory(nullptr);
        // Write permission comes back before the checks; without it the temporary folder could not
        // be emptied at the end.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(libraryDigest(lib), before);
        QCOMPARE(folderEntries(dir), QStringList{QStringLiteral("Trovella.mdb")});
    }
};

// The window operations need a GUI application object, which QTEST_MAIN creates and the guiless
// variant does not.
QTEST_MAIN(tst_failing_disk)
#include "tst_failing_disk.moc"
