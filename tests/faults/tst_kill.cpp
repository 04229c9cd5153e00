// A process killed at any moment of an operation leaves the library whole: it opens, the engine's
// integrity check passes, and it holds exactly the state before the operation or the state after it.
// The child (fault_child) is killed just before each of its file-changing calls in turn, once as a plain
// kill and once as a power cut that also discards every byte not yet synced, then at random moments.

#include "ChildProcess.h"
#include "FaultFixture.h"
#include "ScratchFiles.h"
#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

using namespace Faults;

class tst_kill : public QObject
{
    Q_OBJECT

    struct Expected
    {
        QString before;
        QString after;
        QStringList ignored; // columns that hold the time of the run
        long steps = 0;      // file-changing calls of a whole run
        qint64 runMicroseconds = 0;
    };

    QTemporaryDir m_work;
    QString m_original;
    QString m_fileToStore;
    QString m_exchangeFile;
    Fixture m_fx;
    QHash<QString, Expected> m_expected;
    int m_runs = 0;

    QString libraryIn(const QString& dir) const { return dir + QStringLiteral("/Trovella.mdb"); }

    // A fresh folder holding a copy of the fixture as Trovella.mdb; answers the child's arguments.
    QStringList prepare(const QString& op, QString* dirOut)
    {
        const QString dir = m_work.path() + QStringLiteral("/run-") + QString::number(++m_runs);
        QDir().mkpath(dir);
        QFile::copy(m_original, libraryIn(dir));
        *dirOut = dir;
        const QString lib = libraryIn(dir);
        if (op == QLatin1String("compact"))
            return {op, lib, dir + QStringLiteral("/dbbackup.mdb")};
        if (op == QLatin1String("compact linked")) {
            // A second name for the file: compacted inside the file, under the engine's journal.
            if (::link(QFile::encodeName(lib).constData(),
                       QFile::encodeName(dir + QStringLiteral("/link.mdb")).constData()) != 0)
                qFatal("cannot link the library");
            return {QStringLiteral("compact"), lib, dir + QStringLiteral("/dbbackup.mdb")};
        }
        if (op == QLatin1String("backup")) {
            QFile::copy(m_original, dir + QStringLiteral("/codebackup.mdb")); // last start's generation
            return {op, lib, dir + QStringLiteral("/codebackup.mdb")};
        }
        if (op == QLatin1String("store"))
            return {op, lib, m_fx.topC, m_fileToStore};
        if (op == QLatin1String("import"))
            return {op, lib, m_exchangeFile, m_fx.topB};
        if (op == QLatin1String("index") || op == QLatin1String("build"))
            return {op, lib};
        return {QStringLiteral("delete"), lib, m_fx.topA};
    }

    // The two states a run may leave, from one undisturbed run.
    const Expected& expected(const QString& op)
    {
        if (m_expected.contains(op))
            return m_expected[op];
        Expected e;
        if (op == QLatin1String("store"))
            e.ignored = QStringList{QStringLiteral("CodeFiles.DateAdded")};
        e.before = libraryDigest(m_original, e.ignored);
        QString dir;
        const QStringList args = prepare(op, &dir);
        QElapsedTimer clock;
        clock.start();
        const ChildResult r = runChild(args);
        e.runMicroseconds = clock.nsecsElapsed() / 1000;
        if (r.killed || r.exitCode != 0 || !r.output.startsWith(QLatin1String("done any=")))
            qFatal("undisturbed %s failed: %s", qPrintable(op), qPrintable(r.output));
        e.steps = r.output.section(QLatin1Char('='), 1, 1).section(QLatin1Char(' '), 0, 0).toLong();
        e.after = libraryDigest(libraryIn(dir), e.ignored);
        return m_expected[op] = e;
    }

    // Empty when the folder holds a whole library in one of the two states; else what is wrong.
    QString problemWith(const QString& dir, const Expected& e, bool mustBeAfter = false)
    {
        const QString lib = libraryIn(dir);
        if (!QFileInfo(lib).isFile())
            return QStringLiteral("the library is gone; the folder holds ") +
                   folderEntries(dir).join(QLatin1Char(' '));
        try {
            DbConnection::open(lib)->close();
        } catch (const TrovellaError& err) {
            return QStringLiteral("the program cannot open it: ") + QString::fromLocal8Bit(err.what());
        }
        const QString check = quickCheck(lib);
        if (check != QLatin1String("ok"))
            return QStringLiteral("quick_check: ") + check;
        const QString digest = libraryDigest(lib, e.ignored);
        if (digest == e.after || (!mustBeAfter && digest == e.before)) {
            // Whatever a kill left of the search index, the next open makes it answer right.
            DbConnectionPtr db = DbConnection::open(lib);
            const QString search = searchProblem(*db);
            db->close();
            return search.isEmpty() ? QString() : QStringLiteral("search: ") + search;
        }
        return mustBeAfter ? QStringLiteral("an operation that reported success was lost")
                           : QStringLiteral("the content is neither the state before nor the state after");
    }

private Q_SLOTS:
    void initTestCase()
    {
        isolateUserFolders();
        QVERIFY(m_work.isValid());
        const QString fixtureDir = m_work.path() + QStringLiteral("/fixture");
        QDir().mkpath(fixtureDir);
        m_original = fixtureDir + QStringLiteral("/Trovella.mdb");
        m_fx = buildFixtureLibrary(m_original, fixtureDir);
        m_fileToStore = fixtureDir + QStringLiteral("/to-store.bin");
        QVERIFY(writeFile(m_fileToStore, patternBytes(50000, 7)));
        m_exchangeFile = fixtureDir + QStringLiteral("/three.trv");
        writeExchangeFixture(m_exchangeFile);
    }

    void undisturbedRunsChangeWhatTheyShould()
    {
        QCOMPARE(expected(QStringLiteral("compact")).after, expected(QStringLiteral("compact")).before);
        QCOMPARE(expected(QStringLiteral("compact linked")).after,
                 expected(QStringLiteral("compact linked")).before);
        QCOMPARE(expected(QStringLiteral("backup")).after, expected(QStringLiteral("backup")).before);
        QVERIFY(expected(QStringLiteral("store")).after != expected(QStringLiteral("store")).before);
        QVERIFY(expected(QStringLiteral("delete")).after != expected(QStringLiteral("delete")).before);
        QVERIFY(expected(QStringLiteral("import")).after != expected(QStringLiteral("import")).before);
        // The index is made from the program's tables and changes none of them.
        QCOMPARE(expected(QStringLiteral("index")).after, expected(QStringLiteral("index")).before);
        QCOMPARE(expected(QStringLiteral("build")).after, expected(QStringLiteral("build")).before);
        for (const char* op : {"compact", "backup", "store", "delete", "import", "index", "build"})
            qInfo("%s: %ld file-changing steps", op, expected(QString::fromLatin1(op)).steps);
    }

    void killedAtEveryStep_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("powerCut");
        for (const char* op :
             {"compact", "compact linked", "backup", "store", "delete", "import", "index", "build"}) {
            QTest::addRow("%s, killed", op) << QString::fromLatin1(op) << false;
            QTest::addRow("%s, power cut", op) << QString::fromLatin1(op) << true;
        }
    }

    void killedAtEveryStep()
    {
        QFETCH(QString, op);
        QFETCH(bool, powerCut);
        const Expected& e = expected(op);
        QStringList problems;
        for (long n = 1; n <= e.steps; ++n) {
            QString dir;
            const QStringList args = prepare(op, &dir);
            const QString fault = QStringLiteral("kill:any:%1%2").arg(n).arg(powerCut ? ":powerloss" : "");
            const ChildResult r = runChild(args, {{QStringLiteral("TROVELLA_FAULT"), fault}});
            if (!r.killed && r.exitCode != 0)
                problems << QStringLiteral("step %1: the child failed: %2").arg(n).arg(r.output);
            const QString problem = problemWith(dir, e);
            if (!problem.isEmpty())
                problems << QStringLiteral("step %1: %2").arg(n).arg(problem);
            QDir(dir).removeRecursively();
        }
        // A killed insert leaves a hot journal and a header that may count pages not yet written; the
        // open must let SQLite roll it back instead of taking the file for a cut-off one.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // What an operation reported as done is on disk: a power cut right after it loses nothing.
    void powerCutAfterSuccess_data()
    {
        QTest::addColumn<QString>("op");
        for (const char* op :
             {"compact", "compact linked", "backup", "store", "delete", "import", "index", "build"})
            QTest::newRow(op) << QString::fromLatin1(op);
    }

    void powerCutAfterSuccess()
    {
        QFETCH(QString, op);
        const Expected& e = expected(op);
        QString dir;
        const QStringList args = prepare(op, &dir);
        const ChildResult r =
            runChild(args, {{QStringLiteral("TROVELLA_FAULT_TRACK"), QStringLiteral("1")},
                            {QStringLiteral("TROVELLA_FAULT_END"), QStringLiteral("powerloss")}});
        QVERIFY2(r.killed, qPrintable(r.output));
        if (op == QLatin1String("index") || op == QLatin1String("build")) {
            DbConnectionPtr db = DbConnection::open(libraryIn(dir));
            SearchIndex index(*db);
            QVERIFY2(index.exists(), "an index reported built was lost");
            QCOMPARE(index.pendingCount(), 0);
            db->close();
        }
        const QString problem = problemWith(dir, e, true);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        if (op == QLatin1String("backup")) {
            QCOMPARE(quickCheck(dir + QStringLiteral("/codebackup.mdb")), QStringLiteral("ok"));
            QCOMPARE(libraryDigest(dir + QStringLiteral("/codebackup.mdb")), e.before);
        }
    }

    // The test of the test: a compaction whose copy is never flushed before it replaces the library
    // must be caught. The shim drops every sync in the folder and the power cut then takes the copy.
    void missingFlushIsCaught()
    {
        const Expected& e = expected(QStringLiteral("compact"));
        QString dir;
        const QStringList args = prepare(QStringLiteral("compact"), &dir);
        const ChildResult r =
            runChild(args, {{QStringLiteral("TROVELLA_FAULT_TRACK"), QStringLiteral("1")},
                            {QStringLiteral("TROVELLA_FAULT_DROP_SYNC"), dir + QLatin1Char('/')},
                            {QStringLiteral("TROVELLA_FAULT_END"), QStringLiteral("powerloss")}});
        QVERIFY2(r.killed, qPrintable(r.output));
        const QString problem = problemWith(dir, e, true);
        qInfo("without the flush: %s", qPrintable(problem));
        QVERIFY2(!problem.isEmpty(), "a compaction that never flushed its copy went unnoticed");
    }

    void killedAtRandomMoments_data()
    {
        QTest::addColumn<QString>("op");
        for (const char* op :
             {"compact", "compact linked", "backup", "store", "delete", "import", "index", "build"})
            QTest::newRow(op) << QString::fromLatin1(op);
    }

    void killedAtRandomMoments()
    {
        QFETCH(QString, op);
        const Expected& e = expected(op);
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        QStringList problems;
        for (int i = 0; i < 12; ++i) {
            QString dir;
            const QStringList args = prepare(op, &dir);
            QProcess p;
            p.setProcessEnvironment(childEnvironment({}));
            p.start(QStringLiteral(FAULT_CHILD_PATH), args);
            QVERIFY(p.waitForStarted());
            const qint64 delay = qint64(random.bounded(quint32(e.runMicroseconds + 1)));
            QThread::usleep(quint64(delay));
            p.kill();
            p.waitForFinished();
            const QString problem = problemWith(dir, e);
            if (!problem.isEmpty())
                problems << QStringLiteral("seed %1, kill after %2 us: %3").arg(seed).arg(delay).arg(problem);
            QDir(dir).removeRecursively();
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // A compaction killed at any step leaves its hidden copy (and its journal) beside the library; the
    // next start removes exactly those, and never "dbbackup.mdb", which may be the only copy of a library.
    void killedCompaction_scratchIsRemovedAtTheNextStart()
    {
        const Expected& e = expected(QStringLiteral("compact"));
        QStringList problems;
        int leftBehind = 0;
        for (long n = 1; n <= e.steps; ++n) {
            QString dir;
            const QStringList args = prepare(QStringLiteral("compact"), &dir);
            // An earlier run's leftover under the scratch name: the compaction writes a hidden copy instead.
            const QString onlyCopy = dir + QStringLiteral("/dbbackup.mdb");
            QFile::copy(m_original, onlyCopy);
            const QString onlyCopyDigest = libraryDigest(onlyCopy);
            const ChildResult r =
                runChild(args, {{QStringLiteral("TROVELLA_FAULT"), QStringLiteral("kill:any:%1").arg(n)}});
            if (!r.killed)
                problems << QStringLiteral("step %1: the child was not killed: %2").arg(n).arg(r.output);
            const QStringList killed = folderEntries(dir);
            if (killed.size() > 2)
                ++leftBehind;
            ScratchFiles::removeStaleCompactions(libraryIn(dir));
            ScratchFiles::removeStaleBackups(dir + QStringLiteral("/codebackup.mdb"));
            const QStringList entries = folderEntries(dir);
            if (entries != QStringList{QStringLiteral("Trovella.mdb"), QStringLiteral("dbbackup.mdb")})
                problems << QStringLiteral("step %1: left %2 (after the kill: %3)")
                                .arg(n)
                                .arg(entries.join(QLatin1Char(' ')), killed.join(QLatin1Char(' ')));
            const QString problem = problemWith(dir, e);
            if (!problem.isEmpty())
                problems << QStringLiteral("step %1: %2").arg(n).arg(problem);
            if (libraryDigest(onlyCopy) != onlyCopyDigest)
                problems << QStringLiteral("step %1: dbbackup.mdb was changed").arg(n);
            QDir(dir).removeRecursively();
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QVERIFY2(leftBehind > 0, "no kill left a scratch file: the test tests nothing");
    }
};

QTEST_GUILESS_MAIN(tst_kill)
#include "tst_kill.moc"
