// The hidden scratch files of writes cut short by a kill: found again at the next start and removed,
// and nothing else.

#include "DurableFile.h"
#include "ScratchRegistry.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QStringList hiddenEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A child that starts writing target through DurableFile and is killed before it commits, as a killed
// PDF export is; answers the child's pid once it is gone.
pid_t killedWriter(const QString& target)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        DurableFile file(target, QStringLiteral("test"));
        file.open();
        file.device().write("half a PDF");
        if (::write(ready[1], "r", 1) != 1)
            ::_exit(1);
        ::pause(); // killed here
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    const bool started = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return started ? pid : -1;
}

// A child that makes the folder export's scratch folder (folder/name, marked and noted, with a nested
// file and a link to outside) and is killed before it renames it; answers the child's pid once it is
// gone.
pid_t killedFolderWriter(const QString& folder, const QString& name, const QString& outside)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        const QString scratch = folder + QLatin1Char('/') + name;
        const bool made = QDir().mkpath(scratch + QStringLiteral("/sub/deeper")) &&
                          ScratchRegistry::markFolder(scratch) &&
                          !ScratchRegistry::remember(scratch).isEmpty();
        QFile file(scratch + QStringLiteral("/sub/deeper/half.py"));
        if (!made || !file.open(QIODevice::WriteOnly) || file.write("print(") != 6)
            ::_exit(1);
        file.close();
        if (!QFile::link(outside, scratch + QStringLiteral("/sub/outside")) || ::write(ready[1], "r", 1) != 1)
            ::_exit(1);
        ::pause(); // killed here
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    const bool started = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return started ? pid : -1;
}

} // namespace

class tst_ScratchFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserFolders(); }
    void killedExportsScratchIsRemovedAtTheNextStart_data();
    void killedExportsScratchIsRemovedAtTheNextStart();
    void aRunningWritersScratchStays();
    void onlyScratchNamesOfTheDeadWriterGo();
    void killedFolderExportsScratchGoesAndNothingElse_data();
    void killedFolderExportsScratchGoesAndNothingElse();
    void processIdentityTellsALaterProcessFromTheWriter();
    void removalCutShortIsFinishedAtTheStartAfter();
};

void tst_ScratchFiles::killedExportsScratchIsRemovedAtTheNextStart_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("a new PDF") << "export.pdf";
    QTest::newRow("a name with a line break and a blank") << "two\nlines .pdf";
    QTest::newRow("a name too long for a named scratch") << QString(220, QLatin1Char('n')) + ".pdf";
}

void tst_ScratchFiles::killedExportsScratchIsRemovedAtTheNextStart()
{
    QFETCH(QString, name);
    QTemporaryDir folder;
    const QString target = folder.filePath(name);
    QVERIFY(killedWriter(target) > 0);
    const QStringList left = hiddenEntries(folder.path());
    QCOMPARE(left.size(), 1); // the scratch file, and no target
    QVERIFY(left.first().startsWith(QLatin1Char('.')));
    const QStringList removed = ScratchRegistry::removeLeftovers();
    QCOMPARE(removed, QStringList{folder.filePath(left.first())});
    QVERIFY(hiddenEntries(folder.path()).isEmpty());
    // The note went with it.
    QVERIFY(ScratchRegistry::removeLeftovers().isEmpty());
}

void tst_ScratchFiles::aRunningWritersScratchStays()
{
    QTemporaryDir folder;
    DurableFile file(folder.filePath(QStringLiteral("open.pdf")), QStringLiteral("test"));
    file.open();
    file.device().write("in progress");
    QVERIFY(ScratchRegistry::removeLeftovers().isEmpty());
    QCOMPARE(hiddenEntries(folder.path()).size(), 1);
    file.commit();
    QCOMPARE(hiddenEntries(folder.path()), QStringList{QStringLiteral("open.pdf")});
    QVERIFY(ScratchRegistry::removeLeftovers().isEmpty());
    QCOMPARE(hiddenEntries(folder.path()), QStringList{QStringLiteral("open.pdf")});
}

// A note of a dead writer whose path now names the user's own file, a link or another name: kept.
void tst_ScratchFiles::onlyScratchNamesOfTheDeadWriterGo()
{
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("export.pdf"));
    const pid_t dead = killedWriter(target);
    QVERIFY(dead > 0);
    const QString scratch = folder.filePath(hiddenEntries(folder.path()).first());
    // The user's own file in its place now, through a link: not a scratch file any more.
    QVERIFY(QFile::remove(scratch));
    const QString precious = folder.filePath(QStringLiteral("precious.pdf"));
    QFile f(precious);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("keep");
    f.close();
    QCOMPARE(::symlink(QFile::encodeName(precious).constData(), QFile::encodeName(scratch).constData()), 0);
    QVERIFY(ScratchRegistry::removeLeftovers().isEmpty());
    QVERIFY(QFileInfo(scratch).isSymLink());
    QVERIFY(QFile::exists(precious));
}

void tst_ScratchFiles::killedFolderExportsScratchGoesAndNothingElse_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("change"); // what happened to the folder after the kill
    QTest::addColumn<bool>("removed");
    const QString scratch = QStringLiteral(".export.partial-a1B2c3");
    QTest::newRow("the scratch folder") << scratch << "" << true;
    QTest::newRow("its marker gone") << scratch << "no marker" << false;
    QTest::newRow("a marker of another writer") << scratch << "other marker" << false;
    QTest::newRow("a link in its place") << scratch << "link" << false;
    QTest::newRow("not a scratch folder's name") << QStringLiteral("export") << "" << false;
    QTest::newRow("a name with a line break") << QStringLiteral(".two\nlines.partial-XyZ789") << "" << true;
}

// A killed folder export's hidden folder goes with all it holds, but no link is followed out of it,
// and a folder that is not provably that scratch folder stays.
void tst_ScratchFiles::killedFolderExportsScratchGoesAndNothingElse()
{
    QFETCH(QString, name);
    QFETCH(QString, change);
    QFETCH(bool, removed);
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("precious.txt"));
    QFile precious(outside);
    QVERIFY(precious.open(QIODevice::WriteOnly));
    precious.write("keep");
    precious.close();
    QVERIFY(killedFolderWriter(folder.path(), name, outside) > 0);
    const QString scratch = folder.filePath(name);
    const QString marker = scratch + QLatin1Char('/') + ScratchRegistry::folderMarkerName();
    QVERIFY(QFile::exists(marker));
    if (change == QLatin1String("no marker")) {
        QVERIFY(QFile::remove(marker));
    } else if (change == QLatin1String("other marker")) {
        QFile file(marker);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ScratchRegistry::processIdentity());
    } else if (change == QLatin1String("link")) {
        QVERIFY(QDir().rename(scratch, elsewhere.filePath(QStringLiteral("moved"))));
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("moved")), scratch));
    }
    const QStringList gone = ScratchRegistry::removeLeftovers();
    QCOMPARE(gone, removed ? QStringList{scratch} : QStringList());
    QCOMPARE(QFileInfo::exists(scratch) || QFileInfo(scratch).isSymLink(), !removed);
    QVERIFY(QFile::exists(outside));
    // The note went with it either way.
    QVERIFY(ScratchRegistry::removeLeftovers().isEmpty());
}

void tst_ScratchFiles::processIdentityTellsALaterProcessFromTheWriter()
{
    const QByteArray me = ScratchRegistry::processIdentity();
    QVERIFY(ScratchRegistry::processRuns(me));
    QList<QByteArray> parts = me.split(' ');
    QCOMPARE(parts.size(), 3);
    // This process id with another start time: a later process that got the same number.
    const QByteArray later =
        parts.at(0) + ' ' + parts.at(1) + ' ' + QByteArray::number(parts.at(2).toLongLong() + 1);
    QVERIFY(!ScratchRegistry::processRuns(later));
    // Another boot.
    QVERIFY(!ScratchRegistry::processRuns("00000000-0000-0000-0000-000000000000 " + parts.at(1) + ' ' +
                                          parts.at(2)));
    QVERIFY(!ScratchRegistry::processRuns("garbage"));
}

// A start whose removal of a large scratch folder stops half-way (killed, or an entry that cannot go)
// must leave it known: the marker and the note stay until the folder is gone.
void tst_ScratchFiles::removalCutShortIsFinishedAtTheStartAfter()
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString name = QStringLiteral(".export.partial-Q1w2E3");
    QVERIFY(killedFolderWriter(folder.path(), name, elsewhere.filePath(QStringLiteral("x"))) > 0);
    const QString scratch = folder.filePath(name);
    // A file system of its own inside it: the removal, which never leaves the folder's, cannot end.
    const QString stuck = scratch + QStringLiteral("/sub/stuck");
    QVERIFY(QDir().mkpath(stuck));
    struct Unmount
    {
        QByteArray at;
        ~Unmount()
        {
            if (!at.isEmpty())
                ::umount2(at.constData(), MNT_DETACH);
        }
    } unmount;
    if (::mount("tmpfs", QFile::encodeName(stuck).constData(), "tmpfs", 0, "size=16k") != 0)
        QSKIP("a file system cannot be mounted here (needs root)");
    unmount.at = QFile::encodeName(stuck);

    QCOMPARE(ScratchRegistry::removeLeftovers(), QStringList());
    QVERIFY(QFile::exists(scratch + QLatin1Char('/') + ScratchRegistry::folderMarkerName()));
    QVERIFY(!QFile::exists(scratch + QStringLiteral("/sub/deeper/half.py")));

    QCOMPARE(::umount2(unmount.at.constData(), MNT_DETACH), 0);
    unmount.at.clear();
    QCOMPARE(ScratchRegistry::removeLeftovers(), QStringList{scratch});
    QVERIFY(!QFileInfo::exists(scratch));
}

QTEST_GUILESS_MAIN(tst_ScratchFiles)
#include "tst_scratchfiles.moc"
