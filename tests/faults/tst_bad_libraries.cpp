// Files that are no usable library. Each is refused with a message of its own; none is changed, and
// neither the start-up backup nor the exit compaction writes over it or over the last good backup.

#include "AppPaths.h"
#include "ChildProcess.h"
#include "FaultFixture.h"
#include "FaultVfs.h"
#include "ScriptedInteraction.h"
#include "SettingsStore.h"
#include "TestEnvironment.h"
#include "frmTrovella.h"

#include <QSettings>
#include <QtTest>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using namespace Faults;

namespace {

// A child that holds an exclusive lock on a library until it is let go.
class LockHolder
{
public:
    explicit LockHolder(const QString& path)
    {
        m_process.setProcessEnvironment(childEnvironment({}));
        m_process.start(QStringLiteral(FAULT_CHILD_PATH), {QStringLiteral("hold"), path});
        m_process.waitForStarted();
        while (m_process.state() == QProcess::Running && !m_process.canReadLine())
            m_process.waitForReadyRead(10000);
        m_locked = m_process.readLine().trimmed() == "locked";
    }
    ~LockHolder()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }
    bool locked() const { return m_locked; }

private:
    QProcess m_process;
    bool m_locked = false;
};

} // namespace

class tst_bad_libraries : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    QString m_good;
    int m_runs = 0;

    // Makes the bad library of this kind at dir/Trovella.mdb. A read-only file is made by the open
    // flags (root ignores modes); a lock needs the returned holder alive.
    std::unique_ptr<LockHolder> make(const QString& kind, const QString& dir, const QString& lib)
    {
        if (kind == QLatin1String("0 bytes")) {
            writeFile(lib, {});
        } else if (kind == QLatin1String("a text file")) {
            writeFile(lib, QByteArray("These are my notes, not a library.\n").repeated(40));
        } else if (kind == QLatin1String("random bytes")) {
            writeFile(lib, patternBytes(12288, 5));
        } else if (kind == QLatin1String("another program's database")) {
            sqlite3* db = nullptr;
            sqlite3_open_v2(QFile::encodeName(lib).constData(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "unix");
            sqlite3_exec(db,
                         "create table invoices (id integer primary key, customer text, amount real);"
                         "insert into invoices (customer, amount) values ('Acme', 12.5), ('Initech', 99);",
                         nullptr, nullptr, nullptr);
            sqlite3_close(db);
        } else if (kind == QLatin1String("flipped bytes in a page")) {
            QFile::copy(m_good, lib);
            qint64 root = 0;
            int pageSize = 0;
            {
                RawDb db(lib);
                db.rows("select rootpage from sqlite_schema where name = 'CodeItems'",
                        [&](sqlite3_stmt* st) { root = sqlite3_column_int64(st, 0); });
                db.rows("pragma page_size", [&](sqlite3_stmt* st) { pageSize = sqlite3_column_int(st, 0); });
            }
            QByteArray bytes = fileBytes(lib);
            const qint64 at = (root - 1) * pageSize;
            for (qint64 i = at; i < at + 12; ++i)
                bytes[i] = char(bytes[i] ^ 0x5a);
            writeFile(lib, bytes);
        } else if (kind == QLatin1String("a file cut in half")) {
            const QByteArray bytes = fileBytes(m_good);
            writeFile(lib, bytes.left(bytes.size() / 2));
        } else if (kind == QLatin1String("mode 0444")) {
            QFile::copy(m_good, lib);
            QFile::setPermissions(lib, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
            if (::geteuid() == 0)
                faultVfsSetReadOnlyFile(QFile::encodeName(lib).constData());
        } else if (kind == QLatin1String("a folder")) {
            QDir().mkpath(lib);
        } else if (kind == QLatin1String("locked by another process")) {
            QFile::copy(m_good, lib);
            auto holder = std::make_unique<LockHolder>(lib);
            if (!holder->locked())
                qFatal("the lock holder did not get its lock");
            return holder;
        }
        Q_UNUSED(dir);
        return nullptr;
    }

    QString fresh()
    {
        const QString dir = m_work.path() + QStringLiteral("/run-") + QString::number(++m_runs);
        QDir().mkpath(dir);
        return dir;
    }

    static QByteArray snapshot(const QString& path)
    {
        // A folder has no bytes; its listing stands for them.
        return QFileInfo(path).isDir() ? folderEntries(path).join(QLatin1Char('/')).toUtf8() + "<dir>"
                                       : fileBytes(path);
    }

private Q_SLOTS:
    void initTestCase()
    {
        isolateUserFolders();
        QCOMPARE(faultVfsInstall(), SQLITE_OK);
        const QString fixtureDir = m_work.path() + QStringLiteral("/fixture");
        QDir().mkpath(fixtureDir);
        m_good = fixtureDir + QStringLiteral("/Trovella.mdb");
        buildFixtureLibrary(m_good, fixtureDir);
    }

    void cleanup() { faultVfsSetReadOnlyFile(nullptr); }

    void badLibrary_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"0 bytes", "a text file", "random bytes", "another program's database",
                                 "flipped bytes in a page", "a file cut in half", "mode 0444", "a folder",
                                 "locked by another process"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    // Through the adapter: the open (or, for damage the header does not show, the first read) fails
    // with a description that names the file, and the file is left as it was.
    void badLibrary()
    {
        QFETCH(QString, kind);
        const QString dir = fresh();
        const QString lib = dir + QStringLiteral("/Trovella.mdb");
        const auto holder = make(kind, dir, lib);
        const QByteArray before = snapshot(lib);
        QString description;
        try {
            DbConnectionPtr db = DbConnection::open(lib);
            try {
                auto rs = db->openRecordset(QStringLiteral("select * from codeitems order by parentid"),
                                            DbRecordsetKind::Snapshot);
                while (!rs->isEof())
                    rs->moveNext();
            } catch (const TrovellaError& e) {
                description = e.description();
            }
            db->close();
        } catch (const TrovellaError& e) {
            description = e.description();
            QVERIFY2(e.description().contains(QDir::toNativeSeparators(lib)) ||
                         e.description().contains(QFileInfo(lib).fileName()),
                     qPrintable(e.description()));
        }
        qInfo("%s: %s", qPrintable(kind), qPrintable(description));
        QVERIFY2(!description.isEmpty(), "the bad library was used as if it were good");
        QVERIFY(description != QLatin1String("unable to open database file"));
        QCOMPARE(snapshot(lib), before);
        QCOMPARE(folderEntries(dir), QStringList{QStringLiteral("Trovella.mdb")});
    }

    void windowLeavesItAlone_data() { badLibrary_data(); }

    // Through the window, with the start-up backup and the exit compaction on and last start's backup
    // beside the library: a message, and afterwards the library and that backup as they were.
    void windowLeavesItAlone()
    {
        QFETCH(QString, kind);
        const QString dir = fresh();
        const QString lib = dir + QStringLiteral("/Trovella.mdb");
        const QString backup = dir + QStringLiteral("/codebackup.mdb");
        QFile::copy(m_good, backup);
        const QByteArray oldBackup = fileBytes(backup);
        const auto holder = make(kind, dir, lib);
        const QByteArray before = snapshot(lib);

        AppPaths::setProgramDirectoryOverride(dir);
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Trovella"),
                  QStringLiteral("Trovella"))
            .clear();
        SettingsStore::writeText(QStringLiteral("LastDB"), lib);
        SettingsStore::writeBool(QStringLiteral("BackupAtStart"), true);
        SettingsStore::writeBool(QStringLiteral("CompactOnExit"), true);
        SettingsStore::sync();
        ScriptedInteraction script;
        {
            frmTrovella w;
            w.Form_Load();
            w.Form_Unload();
        }
        AppPaths::setProgramDirectoryOverride(QString());
        qInfo("%s: %s", qPrintable(kind), qPrintable(script.messageTexts().join(QStringLiteral(" | "))));

        QVERIFY2(!script.messages.isEmpty(), "no message told the user what is wrong");
        const bool readable = kind == QLatin1String("mode 0444");
        QCOMPARE(snapshot(lib), before);
        QVERIFY2(!QFileInfo::exists(dir + QStringLiteral("/dbbackup.mdb")),
                 "the compaction's scratch was left");
        if (readable) {
            // A library that can be read can be backed up; the backup is then whole.
            QCOMPARE(quickCheck(backup), QStringLiteral("ok"));
        } else {
            QVERIFY2(QFileInfo::exists(backup), "the last good backup was deleted");
            QCOMPARE(fileBytes(backup), oldBackup);
        }
        QStringList entries = folderEntries(dir);
        QCOMPARE(entries, (QStringList{QStringLiteral("Trovella.mdb"), QStringLiteral("codebackup.mdb")}));
    }

private:
    // Starts the window on dir/Trovella.mdb with the start-up backup on and the exit compaction off;
    // answers whether a library was open and the interface usable, and what the user was told.
    struct Start
    {
        bool opened = false;
        bool viewMenuEnabled = false;
        QStringList messages;
    };
    Start startWithBackup(const QString& dir, const std::function<void()>& beforeLoad = {})
    {
        AppPaths::setProgramDirectoryOverride(dir);
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Trovella"),
                  QStringLiteral("Trovella"))
            .clear();
        SettingsStore::writeText(QStringLiteral("LastDB"), dir + QStringLiteral("/Trovella.mdb"));
        SettingsStore::writeBool(QStringLiteral("BackupAtStart"), true);
        SettingsStore::writeBool(QStringLiteral("CompactOnExit"), false);
        SettingsStore::sync();
        ScriptedInteraction script;
        Start start;
        {
            frmTrovella w;
            if (beforeLoad)
                beforeLoad();
            w.Form_Load();
            faultVfsDisarm();
            faultVfsSetPathFilter(nullptr);
            start.opened = w.database() != nullptr;
            start.viewMenuEnabled = w.menuItem(QStringLiteral("mnuView"))->isEnabled();
            w.Form_Unload();
        }
        AppPaths::setProgramDirectoryOverride(QString());
        start.messages = script.messageTexts();
        return start;
    }

private Q_SLOTS:
    // A backup that cannot be made (here: the disk is full) is told in the standard report; the library
    // opens all the same, and the last backup stays as it was.
    void failingBackup_isToldAndTheLibraryOpens()
    {
        const QString dir = fresh();
        const QString lib = dir + QStringLiteral("/Trovella.mdb");
        const QString backup = dir + QStringLiteral("/codebackup.mdb");
        QFile::copy(m_good, lib);
        QVERIFY(writeFile(backup, QByteArray("last start's backup")));
        // The open adds the search index; what the user keeps stays as it was.
        const QString before = libraryDigest(lib);
        const Start start = startWithBackup(dir, [] {
            faultVfsSetPathFilter("codebackup.mdb.new-");
            faultVfsArmFailure(FaultVfsWrite, 1, SQLITE_FULL, 1);
        });
        QCOMPARE(start.messages.size(), 1);
        QVERIFY2(start.messages.first().endsWith(QLatin1String(" frmTrovella::DoStartUp")),
                 qPrintable(start.messages.first()));
        QVERIFY(start.opened);
        QVERIFY(start.viewMenuEnabled);
        QCOMPARE(fileBytes(backup), QByteArray("last start's backup"));
        QCOMPARE(libraryDigest(lib), before);
        QCOMPARE(quickCheck(lib), QStringLiteral("ok"));
        QCOMPARE(folderEntries(dir),
                 (QStringList{QStringLiteral("Trovella.mdb"), QStringLiteral("codebackup.mdb")}));
    }

    // A program killed while it stored a file leaves a hot journal. The next start with the backup on
    // opens the library, rolled back to the state before the store, with the interface usable; the
    // backup is either made whole or told as failed with the old one kept.
    void hotJournal_backupNeverLocksTheLibraryAway()
    {
        const QString fixtureDir = m_work.path() + QStringLiteral("/fixture");
        const QString toStore = fixtureDir + QStringLiteral("/hot-journal.bin");
        QVERIFY(writeFile(toStore, patternBytes(200000, 3)));
        QString topC;
        RawDb(m_good).rows("select ID from CodeItems where Description = 'Top C'",
                           [&](sqlite3_stmt* st) { topC = QString::number(sqlite3_column_int64(st, 0)); });
        QVERIFY(!topC.isEmpty());
        const QString before = libraryDigest(m_good);
        int hotJournals = 0;
        for (long n = 1; n < 2000; ++n) {
            const QString dir = fresh();
            const QString lib = dir + QStringLiteral("/Trovella.mdb");
            QFile::copy(m_good, lib);
            const QString backup = dir + QStringLiteral("/codebackup.mdb");
            QFile::copy(m_good, backup);
            const QByteArray oldBackup = fileBytes(backup);
            const ChildResult r =
                runChild({QStringLiteral("store"), lib, topC, toStore},
                         {{QStringLiteral("TROVELLA_FAULT"), QStringLiteral("kill:write:%1").arg(n)}});
            if (!r.killed)
                break; // the store got through: every step has been tried
            if (QFileInfo(lib + QStringLiteral("-journal")).size() == 0)
                continue;
            ++hotJournals;
            const Start start = startWithBackup(dir);
            const QByteArray where = QStringLiteral("killed at write %1: %2")
                                         .arg(n)
                                         .arg(start.messages.join(QStringLiteral(" | ")))
                                         .toLocal8Bit();
            QVERIFY2(start.opened, where.constData());
            QVERIFY2(start.viewMenuEnabled, where.constData());
            QCOMPARE(libraryDigest(lib), before);
            if (start.messages.isEmpty()) {
                QCOMPARE(libraryDigest(backup), before);
            } else {
                QCOMPARE(start.messages.size(), 1);
                QVERIFY2(start.messages.first().endsWith(QLatin1String(" frmTrovella::DoStartUp")),
                         where.constData());
                QCOMPARE(fileBytes(backup), oldBackup);
            }
        }
        QVERIFY2(hotJournals > 0, "no kill left a hot journal: the test tests nothing");
    }

    // A process killed inside a write leaves a hot journal. With the start-up backup on, the next start
    // rolls it back, backs up what was committed and opens the library, with no message.
    void startAfterACrashBacksUpWhatWasCommitted()
    {
        const QString dir = fresh();
        const QString lib = dir + QStringLiteral("/Trovella.mdb");
        const QString backup = dir + QStringLiteral("/codebackup.mdb");
        QVERIFY(QFile::copy(m_good, lib));
        const QString committed = libraryDigest(lib);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // A small cache makes the engine write changed pages into the file before the commit.
            sqlite3* db = nullptr;
            sqlite3_open_v2(QFile::encodeName(lib).constData(), &db, SQLITE_OPEN_READWRITE, "unix");
            sqlite3_exec(db,
                         "PRAGMA cache_size=2; BEGIN; update codeitems set code = hex(randomblob(3000)); "
                         "update codefiles set file = randomblob(70000)",
                         nullptr, nullptr, nullptr);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY2(QFileInfo(lib + QStringLiteral("-journal")).size() > 0, "no hot journal was left");

        AppPaths::setProgramDirectoryOverride(dir);
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Trovella"),
                  QStringLiteral("Trovella"))
            .clear();
        SettingsStore::writeText(QStringLiteral("LastDB"), lib);
        SettingsStore::writeBool(QStringLiteral("BackupAtStart"), true);
        SettingsStore::writeBool(QStringLiteral("CompactOnExit"), false);
        SettingsStore::sync();
        ScriptedInteraction script;
        bool opened = false;
        {
            frmTrovella w;
            w.Form_Load();
            opened = w.database() != nullptr;
            w.Form_Unload();
        }
        AppPaths::setProgramDirectoryOverride(QString());
        QVERIFY2(script.messages.isEmpty(), qPrintable(script.messageTexts().join(QStringLiteral(" | "))));
        QVERIFY(opened);
        QCOMPARE(libraryDigest(backup), committed);
        QCOMPARE(libraryDigest(lib), committed);
    }
};

QTEST_MAIN(tst_bad_libraries)
#include "tst_bad_libraries.moc"
