#include "CSettings.h"
#include "CodeTree.h"
#include "FileName.h"
#include "Icons.h"
#include "TreeEvents.h"
#include "TriggerAction.h"

#include "CodeLibrary.h"
#include "CommandLine.h"
#include "LibraryLock.h"
#include "LibraryOpening.h"
#include "MainWindowFixture.h"
#include "RecentLibraries.h"
#include "ScratchFiles.h"
#include "ScriptedDesktop.h"
#include "SearchIndex.h"
#include "SingleInstance.h"
#include "TestEnvironment.h"
#include "Twips.h"
#include "WindowPlacement.h"
#include "ctlBookmarks.h"
#include "ctlCodeDetails.h"
#include <QCollator>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QSysInfo>
#include <QTabBar>
#include <QTableWidget>
#include <QThread>
#include <QToolBar>
#include <algorithm>
#include <csignal>
#include <numeric>
#include <sys/resource.h>

#include <csignal>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using Interaction::Answer;

namespace {

// The view creates its in-place editor as a child of the viewport, so a search there finds it
// without knowing the delegate. An editor that has been closed can linger until its deferred
// deletion, hence the visibility test. A null result means that no label is being edited, and some
// tests use it as the proof that an edit did not start.
QLineEdit* labelEditor(frmTrovella& w)
{
    for (QLineEdit* editor : w.tree()->viewport()->findChildren<QLineEdit*>())
        if (editor->isVisible())
            return editor;
    return nullptr;
}

// Replaces the text of the open label editor and commits it with Return, as a user would. Without
// an open editor the QVERIFY marks the test as failed but returns from this helper alone, so the
// caller runs on.
void finishLabelEdit(frmTrovella& w, const QString& text)
{
    QLineEdit* editor = labelEditor(w);
    QVERIFY(editor);
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The item delegate commits and closes the editor through a queued call after Return, so the
    // event loop has to run once before the model and the library show the new text.
    QCoreApplication::processEvents();
    // Running the loop by hand leaves deferred deletions waiting. They are sent here so that the
    // closed editor is really gone before the test opens or looks for another one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Moves the tree's current index to the node with this key. A test that wants the effect of a
// click calls tvCodeItems_NodeClick afterwards. An unknown key fails the test here, but the caller
// continues with the old selection.
void select(frmTrovella& w, const QString& key)
{
    QPersistentModelIndex node = w.findNode(key);
    QVERIFY2(node.isValid(), qPrintable(key));
    w.tree()->setCurrentIndex(node);
}

// Joins the keys of the direct children in row order, so one string comparison checks both which
// children there are and how they are sorted. A node without children gives an empty string.
QString childKeys(QModelIndex node)
{
    QStringList keys;
    for (int i = 0; i < rowsOf(node); ++i)
        keys << frmTrovella::nodeKey(childOf(node, i));
    return keys.join(QLatin1Char(','));
}

} // namespace

class tst_MainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void firstStart_withoutSettings();
    void rememberedLibraryGone_data();
    void rememberedLibraryGone();
    void startupBackup_replacesTheOldCopy();
    void caption_showsAtMostAHundredCharactersOfTheVersion_data();
    void caption_showsAtMostAHundredCharactersOfTheVersion();
    void secondInstance_isRefused();
    void crashedInstance_neverLocksOut_data();
    void crashedInstance_neverLocksOut();
    void commandLine_pathThatIsNoLibraryExitsWithTwo_data();
    void commandLine_pathThatIsNoLibraryExitsWithTwo();
    void commandLine_libraryNamedInBytesThatAreNotUtf8Opens();
    void libraryOpenThroughAFusePassthrough_isRefused();
    void libraryOpenElsewhere_isRefused_data();
    void libraryOpenElsewhere_isRefused();
    void libraryGuard_holdsAcrossTheCompaction();
    void exitCompaction_leavesAFileMovedToThePathAlone();

    void commandLine_data();
    void commandLine();
    void program_commandLineWithoutDisplay_data();
    void program_commandLineWithoutDisplay();
    void startWithLibrary_opensIt();
    void handOff_opensTheLibraryInTheRunningInstance_data();
    void handOff_opensTheLibraryInTheRunningInstance();
    void handOff_waitsForTheOpenDialog();
    void handOff_channel();

    void start_removesOnlyStaleScratchFiles_data();
    void start_removesOnlyStaleScratchFiles();
    void start_removesScratchOfKilledRuns();

    void openBadFile_disablesAndLeavesFileAlone_data();
    void openBadFile_disablesAndLeavesFileAlone();
    void failedOpenIsNotRemembered_data();
    void failedOpenIsNotRemembered();
    void chooseDatabase_cancelChangesNothing();
    void getFileName_defaults();

    void fillTree_placesAndSorts();
    void fillTree_orphansAndCycle();
    void fillTree_siblingsInCaseInsensitiveOrder_data();
    void fillTree_siblingsInCaseInsensitiveOrder();
    void expandCollapse_images();

    void addCode_thenLabelEdit();
    void rename_emptyIsRefused();
    void rootLabel_neverReachesLibrary();
    void delete_asksAndRemovesSubtree_data();
    void delete_asksAndRemovesSubtree();
    void delete_failureRollsBackEverything();
    void editMenu_followsSelection();

    void previousNext_data();
    void previousNext();
    void findAndPrint_notYet();
    void typedText_reachesLibraryWithoutFocusLoss_data();
    void typedText_reachesLibraryWithoutFocusLoss();
    void unsavableText_staysUntilGivenUp_data();
    void unsavableText_staysUntilGivenUp();
    void layoutClamps_data();
    void layoutClamps();
    void splitterDrag_clamps();
    void bookmarksPane_quarterOfClient();

    void unload_savesLayout_data();
    void unload_savesLayout();
    void restoredLayout_fitsTheScreen_data();
    void restoredLayout_fitsTheScreen();
    void restoredLayout_largerThanTheScreen();
    void exitCompaction_keepsContentAndLeftover();
    // Keys, new library, recent libraries, exit compaction that does not pay
    void shortcuts_standardKeysShown_data();
    void shortcuts_standardKeysShown();
    void shortcuts_codeBoxKeysListed();
    void shortcuts_uniqueAndClearOfOthers();
    void shortcuts_f2RenamesThroughTheCommand();
    void shortcuts_f5ReloadsTheLibrary();
    void accessKeys_noClashInTheWindow();
    void newDatabase_createsAndOpens();
    void newDatabase_refusedChangesNothing_data();
    void newDatabase_refusedChangesNothing();
    void recentLibraries_lastEightMostRecentFirst();
    void recentLibraries_goneIsToldAndDropped();
    void recentLibraries_noLongerAFileIsToldAndDropped_data();
    void recentLibraries_noLongerAFileIsToldAndDropped();
    void recentLibraries_menuTexts_data();
    void recentLibraries_menuTexts();
    void libraryOpening_openChosenAndHanded_data();
    void libraryOpening_openChosenAndHanded();
    void exitCompaction_skippedWhenItDoesNotPay();
    void exitCompaction_survivesKill();
};

// The folder is a function static because a local one would be deleted on return, while HOME has
// to stay valid for the whole run. Child processes inherit the variable too. This has to happen
// before the first settings access, since paths under HOME may be worked out from then on.
void tst_MainWindow::initTestCase()
{
    // Settings in test mode live under HOME; give this binary a HOME of its own.
    static QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    isolateUserFolders();
}

// ---------------------------------------------------------------------------------------------
// Start-up

void tst_MainWindow::firstStart_withoutSettings()
{
    ProgramFolder folder;
    ScriptedInteraction interaction;
    auto w = startExposedWindow();

    QCOMPARE(SettingsStore::readText(QStringLiteral("LastDB")), folder.library);
    QCOMPARE(w->currentLibraryPath(), folder.library);
    QVERIFY(w->database());
    QCOMPARE(w->windowTitle(),
             QStringLiteral("Trovella Tool (") + folder.library + QStringLiteral(" - DB Version 2.0.0)"));
    // Where the screen holds it (the test's screen may be smaller than the window).
    const QRect defaults(Twips::toPixelsX(2055, w.get()), Twips::toPixelsY(2175, w.get()),
                         Twips::toPixelsX(11000, w.get()), Twips::toPixelsY(6210, w.get()));
    QCOMPARE(w->frameGeometry(),
             WindowPlacement::fitted(defaults, QGuiApplication::primaryScreen()->availableGeometry()));
    QCOMPARE(w->tree()->width(), Twips::toPixelsX(3270, w.get()));
    QVERIFY(w->bookmarksVisible());
    QVERIFY(w->bookmarkList()->isVisible());
    QVERIFY(w->menuItem(QStringLiteral("mnuViewBookMarks"))->isChecked());
    QVERIFY(w->toolbarButton(QStringLiteral("VIEWBOOKMARKS"))->isChecked());
    QVERIFY(w->settings()->CompactDatabaseOnExit());
    QVERIFY(!w->settings()->BackupDatabaseAtStart());
    QVERIFY(!QFile::exists(folder.path(QStringLiteral("codebackup.mdb"))));
    QVERIFY(interaction.messages.isEmpty());
    QVERIFY(interaction.fileDialogs.isEmpty());
    QVERIFY(w->tree()->isEnabled());
    // Enabling the interface enables every button; both commands do nothing on the root.
    QVERIFY(w->toolbarButton(QStringLiteral("DELETE"))->isEnabled());
    QVERIFY(w->toolbarButton(QStringLiteral("BOOKMARK"))->isEnabled());

    // The bold root, selected and expanded.
    QPersistentModelIndex root = w->findNode(QStringLiteral("ROOT"));
    QVERIFY(root.isValid());
    QCOMPARE(textOf(root), QStringLiteral("Code Library"));
    QVERIFY(root.data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(w->selectedNode(), root);
    QCOMPARE(imageOf(root), QStringLiteral("VIEWBOOKMARKS"));
    w->close();
}

// The backup flag decides whether a message comes before the file dialog, and the user's choice
// decides whether a library is open afterwards. The rows combine the two so that the dialog is
// seen with and without the message.
void tst_MainWindow::rememberedLibraryGone_data()
{
    QTest::addColumn<bool>("backupAtStart");
    QTest::addColumn<bool>("chooseOther");
    QTest::newRow("cancel") << false << false;
    QTest::newRow("backup on, cancel") << true << false;
    QTest::newRow("backup on, choose another") << true << true;
}

void tst_MainWindow::rememberedLibraryGone()
{
    QFETCH(bool, backupAtStart);
    QFETCH(bool, chooseOther);
    ProgramFolder folder;
    const QString other = folder.path(QStringLiteral("other.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(other));
    RawLibrary(other).addItem(0, QStringLiteral("Kept"));
    const QString gone = folder.path(QStringLiteral("gone.mdb"));
    SettingsStore::writeText(QStringLiteral("LastDB"), gone);
    SettingsStore::writeBool(QStringLiteral("BackupAtStart"), backupAtStart);
    SettingsStore::writeBool(QStringLiteral("CompactOnExit"), false);

    ScriptedInteraction interaction;
    interaction.answerFiles({chooseOther ? other : QString()});
    auto w = startExposedWindow();

    // The remembered path is not replaced by the default.
    QCOMPARE(SettingsStore::readText(QStringLiteral("LastDB")), chooseOther ? other : gone);
    QCOMPARE(interaction.fileDialogs.size(), 1);
    const auto& dialog = interaction.fileDialogs.first().request;
    QCOMPARE(dialog.title, QStringLiteral("Select a Trovella Database"));
    QCOMPARE(dialog.filter, QStringLiteral("Trovella Files (*.mdb)"));
    // Where every file dialog starts (the home folder, or the last file's), never the program's folder.
    QVERIFY(dialog.directory != folder.dir.path());
    QVERIFY(QFileInfo(dialog.directory).isDir());
    QVERIFY(!dialog.save);
    if (backupAtStart) {
        QCOMPARE(interaction.messages.size(), 1);
        QCOMPARE(interaction.messages.first().request.text,
                 QStringLiteral("Cannot find the last opened database : "));
        QCOMPARE(interaction.messages.first().request.title, QStringLiteral("Trovella Tool"));
        QCOMPARE(interaction.messages.first().request.icon, Interaction::Icon::Information);
    } else {
        QVERIFY(interaction.messages.isEmpty());
    }
    QVERIFY(!QFile::exists(folder.path(QStringLiteral("codebackup.mdb"))));
    if (chooseOther) {
        QVERIFY(w->database());
        QCOMPARE(w->currentLibraryPath(), other);
        QCOMPARE(rowsOf(w->findNode(QStringLiteral("ROOT"))), 1);
        QVERIFY(w->tree()->isEnabled());
    } else {
        QVERIFY(!w->database());
        QVERIFY(!w->tree()->isEnabled());
        QVERIFY(!w->toolbar()->isEnabled());
        QVERIFY(!w->menuItem(QStringLiteral("mnuEdit"))->isEnabled());
        QVERIFY(!w->menuItem(QStringLiteral("mnuView"))->isEnabled());
        QVERIFY(w->menuItem(QStringLiteral("mnuOpenDatabase"))->isEnabled());
        QVERIFY(w->menuItem(QStringLiteral("mnuExit"))->isEnabled());
        QVERIFY(w->bookmarkList()->isVisible());
    }
    w->close();
}

// The old backup holds plain text, not a database. If the start skipped an existing backup or
// added to it, reading the file as a library would fail, so the query below proves a whole
// replacement.
void tst_MainWindow::startupBackup_replacesTheOldCopy()
{
    ProgramFolder folder;
    RawLibrary(folder.library).addItem(0, QStringLiteral("Backed up"));
    const QString backup = folder.path(QStringLiteral("codebackup.mdb"));
    {
        // The inner block closes the file, and with that flushes it, before the window starts and
        // replaces it.
        QFile old(backup);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an old generation");
    }
    SettingsStore::writeBool(QStringLiteral("BackupAtStart"), true);
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    QVERIFY(interaction.messages.isEmpty());
    QCOMPARE(RawLibrary(backup).text(QStringLiteral("select Description from CodeItems")),
             QStringLiteral("Backed up"));
    w->close();
}

// The first two rows sit on either side of the limit: 100 characters are shown whole, and 101 are
// the shortest version that is cut.
void tst_MainWindow::caption_showsAtMostAHundredCharactersOfTheVersion_data()
{
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<bool>("whole");
    QTest::newRow("100 characters") << qsizetype(100) << true;
    QTest::newRow("101 characters") << qsizetype(101) << false;
    // A caption this long made the window system end the program at every start.
    QTest::newRow("20 MB") << qsizetype(20 * 1024 * 1024) << false;
}

void tst_MainWindow::caption_showsAtMostAHundredCharactersOfTheVersion()
{
    QFETCH(qsizetype, length);
    QFETCH(bool, whole);
    ProgramFolder folder;
    QString version;
    // The version repeats the digits 0 to 9, so a piece taken from the wrong place, or one that is
    // a character too long or too short, does not match. Reserving first avoids repeated growth
    // for the 20 MB row.
    version.reserve(length);
    for (qsizetype i = 0; i < length; ++i)
        version += QChar(u'0' + char16_t(i % 10));
    // The version row is replaced before the window opens the library. The text can be joined into
    // the SQL without quoting because it consists of digits alone.
    RawLibrary(folder.library)
        .exec(QStringLiteral("delete from CodeDBVersion; insert into CodeDBVersion (Version) values ('") +
              version + QStringLiteral("')"));
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    QVERIFY(w->database());
    const QString prefix =
        QStringLiteral("Trovella Tool (") + folder.library + QStringLiteral(" - DB Version ");
    // What remains after the prefix and without the closing bracket is the version as shown. With
    // 101 digits stored, the caption holds the first 99 and then the ellipsis U+2026, which makes
    // 100 characters in all. The checks of prefix and bracket follow and catch a caption of
    // another shape.
    const QString shown = w->windowTitle().mid(prefix.size()).chopped(1);
    QVERIFY(w->windowTitle().startsWith(prefix));
    QVERIFY(w->windowTitle().endsWith(QLatin1Char(')')));
    if (whole) {
        QCOMPARE(shown, version);
    } else {
        QCOMPARE(shown.size(), 100);
        QCOMPARE(shown.left(99), version.left(99));
        QCOMPARE(shown.back(), QChar(0x2026));
    }
    // The version itself stays as it was stored.
    QCOMPARE(RawLibrary(folder.library).scalar(QStringLiteral("select length(Version) from CodeDBVersion")),
             qint64(length));
    w->close();
}

// ---------------------------------------------------------------------------------------------
// One instance

namespace {

// A copy of this test binary that takes the lock and waits; answers once it holds the lock.
std::unique_ptr<QProcess> startLockHolder()
{
    auto child = std::make_unique<QProcess>();
    child->setProgram(QCoreApplication::applicationFilePath());
    child->setArguments({QStringLiteral("--hold-lock")});
    child->start();
    // The child prints its word after it has taken the lock, so once this wait succeeds the lock
    // is surely held. A null pointer tells the caller that the child did not start, did not answer
    // within ten seconds or could not get the lock. The child sleeps for 60 seconds and then ends,
    // so the caller has to finish its work within that time.
    if (!child->waitForStarted() || !child->waitForReadyRead(10000))
        return {};
    if (!child->readAll().contains("locked"))
        return {};
    return child;
}

QString lockPath()
{
    return Channel::place().lockPath;
}

} // namespace

// The lock is held by a separate process, so the refusal seen here is the one a second start of
// the program meets. The attempt has to fail and to tell the user exactly once.
void tst_MainWindow::secondInstance_isRefused()
{
    auto first = startLockHolder();
    QVERIFY(first);
    {
        ScriptedInteraction interaction;
        SingleInstance second;
        QVERIFY(!second.acquireOrTell());
        QCOMPARE(interaction.messages.size(), 1);
        QCOMPARE(interaction.messages.first().request.text,
                 QStringLiteral("An Instance of the Trovella Tool is already Running"));
        QCOMPARE(interaction.messages.first().request.title, QStringLiteral("Trovella Tool"));
        QCOMPARE(interaction.messages.first().request.icon, Interaction::Icon::None);
    }
    // The holder would go on sleeping for up to a minute. It is killed, and then waited for so
    // that no lock is held when the next test starts.
    first->kill();
    first->waitForFinished();
}

void tst_MainWindow::crashedInstance_neverLocksOut_data()
{
    QTest::addColumn<bool>("handWritten");
    QTest::newRow("killed first instance") << false;
    QTest::newRow("lock file with a dead PID") << true;
}

// Takes the instance lock over after its owner has died without releasing it, once with a lock
// file written by hand and once after a real kill. The next instance must get the lock without a
// message.
void tst_MainWindow::crashedInstance_neverLocksOut()
{
    QFETCH(bool, handWritten);
    if (handWritten) {
        // A lock file as a real instance writes it, but naming a process that has ended.
        QTemporaryDir scratch;
        // The content is read while the sample lock is still held, because QLockFile deletes its
        // file when it lets go. This gives a lock file in the real format for this machine.
        QByteArray content;
        {
            QLockFile sample(scratch.filePath(QStringLiteral("sample.lock")));
            QVERIFY(sample.tryLock(0));
            QFile f(scratch.filePath(QStringLiteral("sample.lock")));
            QVERIFY(f.open(QIODevice::ReadOnly));
            content = f.readAll();
        }
        QProcess ended;
        ended.start(QStringLiteral("true"), {});
        QVERIFY(ended.waitForFinished());
        const qint64 deadPid = ended.processId() > 0 ? ended.processId() : 999999;
        // The process id is the first line of a QLockFile file. The other lines are kept as they
        // were, so the file differs from a live lock in nothing but the process it names.
        QList<QByteArray> lines = content.split('\n');
        lines[0] = QByteArray::number(deadPid > 0 ? deadPid : 999999);
        QDir().mkpath(QFileInfo(lockPath()).absolutePath());
        QFile lock(lockPath());
        QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // processId() is 0 once a process has ended; use a PID that is surely not running.
        if (ended.processId() <= 0) {
            // Signal 0 delivers nothing and merely asks whether a process can be signalled. The
            // search starts at a high number and walks down past the ids that answer.
            pid_t pid = 4194000;
            while (pid > 1 && ::kill(pid, 0) == 0)
                --pid;
            lines[0] = QByteArray::number(pid);
        }
        lock.write(lines.join('\n'));
        lock.close();
    } else {
        auto first = startLockHolder();
        QVERIFY(first);
        ::kill(pid_t(first->processId()), SIGKILL);
        // Waiting reaps the child. Until then a killed process remains as a zombie whose id still
        // exists, and the lock would look as if its owner were alive.
        first->waitForFinished();
    }
    // SIGKILL leaves the program no chance to clean up, so the lock file has to be there still.
    // Without this check the acquisition below could succeed simply because there was nothing to
    // overcome.
    QVERIFY(QFile::exists(lockPath()));
    ScriptedInteraction interaction;
    SingleInstance next;
    QVERIFY(next.acquireOrTell());
    QVERIFY(interaction.messages.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// One program per library

namespace {

// Whether some process holds the library's guard.
bool guardIsHeld(const QString& library)
{
    // The lock of flock belongs to the open file and not to the process. Opening the library anew
    // therefore gives a rival that also collides with a guard held by a window in this same
    // process. A library that cannot be opened counts as not held.
    const int fd = ::open(QFile::encodeName(library).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting. errno is read
    // before close, which could change it. If the probe did get the lock, closing the descriptor
    // gives it back.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// The program itself, started with its own runtime folder and settings, on library.
std::unique_ptr<QProcess>
startProgramElsewhere(const QString& library, const QString& folder, const QStringList& arguments = {},
                      QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels,
                      const QString& program = QStringLiteral(TROVELLA_PROGRAM))
{
    const QString config = folder + QStringLiteral("/config");
    const QString runtime = folder + QStringLiteral("/runtime");
    QDir().mkpath(config + QStringLiteral("/Trovella"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile conf(config + QStringLiteral("/Trovella/Trovella.conf"));
    if (!conf.open(QIODevice::WriteOnly))
        return {};
    conf.write("[Settings]\nLastDB=" + library.toUtf8() + "\nCompactOnExit=False\nBackupAtStart=False\n");
    conf.close();
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(channels);
    child->start(program, arguments);
    if (!child->waitForStarted())
        return {};
    return child;
}

} // namespace

void tst_MainWindow::commandLine_pathThatIsNoLibraryExitsWithTwo_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a PDF") << "pdf";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("nothing there") << "missing";
}

// Without a running instance, a path that cannot be opened is a bad argument: a line on stderr, exit 2,
// no window, and the settings keep the library used last.
void tst_MainWindow::commandLine_pathThatIsNoLibraryExitsWithTwo()
{
    QFETCH(QString, kind);
    QTemporaryDir folder;
    const QString bad = folder.filePath(QStringLiteral("some.pdf"));
    if (kind == QLatin1String("pdf")) {
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n");
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(bad));
    }
    const QString good = folder.filePath(QStringLiteral("good.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(good));
    auto child = startProgramElsewhere(good, folder.path(), {bad}, QProcess::SeparateChannels);
    QVERIFY(child);
    QVERIFY(child->waitForFinished(60000));
    QCOMPARE(child->exitStatus(), QProcess::NormalExit);
    QCOMPARE(child->exitCode(), 2);
    const QString err = QString::fromLocal8Bit(child->readAllStandardError());
    QVERIFY2(err.startsWith(QStringLiteral("trovella: ")) && err.contains(bad), qPrintable(err));
    QSettings conf(folder.filePath(QStringLiteral("config/Trovella/Trovella.conf")), QSettings::IniFormat);
    QCOMPARE(conf.value(QStringLiteral("Settings/LastDB")).toString(), good);
}

// A name that is not valid UTF-8, given on the command line as the file system's bytes: the library
// opens (and is remembered) under those bytes.
void tst_MainWindow::commandLine_libraryNamedInBytesThatAreNotUtf8Opens()
{
    QTemporaryDir folder;
    const QByteArray bytes = QFile::encodeName(folder.path()) + "/bad\xFF\xFE.mdb";
    const QString path = FileName::decode(bytes);
    QVERIFY(LibrarySchema::createEmptyLibrary(path));
    const QString good = folder.filePath(QStringLiteral("good.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(good));
    // QProcess would pass the name as UTF-8 text; the shell passes the bytes.
    auto child = startProgramElsewhere(
        good, folder.path(),
        {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$1$(printf '\\377\\376').mdb\""),
         QStringLiteral(TROVELLA_PROGRAM), folder.filePath(QStringLiteral("bad"))},
        QProcess::ForwardedChannels, QStringLiteral("/bin/sh"));
    QVERIFY(child);
    const QString conf = folder.filePath(QStringLiteral("config/Trovella/Trovella.conf"));
    // LastDB names the library once it opened.
    QTRY_VERIFY_WITH_TIMEOUT(
        FileName::fromSetting(
            QSettings(conf, QSettings::IniFormat).value(QStringLiteral("Settings/LastDB")).toString()) ==
            path,
        120000);
    QVERIFY(child->state() == QProcess::Running);
    child->terminate();
    QVERIFY(child->waitForFinished(60000));
    struct stat st;
    QCOMPARE(::stat(bytes.constData(), &st), 0);
    // What the settings keep names it again.
    QVERIFY(QSettings(conf, QSettings::IniFormat)
                .value(QStringLiteral("Settings/LastDB"))
                .toString()
                .startsWith(QStringLiteral("file-bytes:")));
    QCOMPARE(FileName::encode(FileName::fromSetting(FileName::toSetting(path))), bytes);
}

// A FUSE passthrough of the library's folder (bindfs) is a second path on which neither flock() nor
// POSIX locks see the first program: the lock file beside the library is what both paths see.
void tst_MainWindow::libraryOpenThroughAFusePassthrough_isRefused()
{
    const QString bindfs = QStandardPaths::findExecutable(QStringLiteral("bindfs"));
    if (bindfs.isEmpty())
        QSKIP("bindfs is not installed");
    QTemporaryDir base;
    const QString real = base.filePath(QStringLiteral("real"));
    const QString mount = base.filePath(QStringLiteral("mnt"));
    QVERIFY(QDir().mkpath(real) && QDir().mkpath(mount));
    const QString library = real + QStringLiteral("/lib.mdb");
    QVERIFY(LibrarySchema::createEmptyLibrary(library));
    if (QProcess::execute(bindfs, {real, mount}) != 0)
        QSKIP("FUSE file systems cannot be mounted here");
    struct Unmount
    {
        QString path;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {path}); }
    } unmount{mount};
    QVERIFY(QFileInfo::exists(mount + QStringLiteral("/lib.mdb")));

    QTemporaryDir elsewhere;
    auto program = startProgramElsewhere(library, elsewhere.path());
    QVERIFY(program);
    QTRY_VERIFY_WITH_TIMEOUT(guardIsHeld(library) || program->state() != QProcess::Running, 30000);
    QVERIFY(program->state() == QProcess::Running);
    // flock() first, then the lock file: once both are there the first program holds the library.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(real + QStringLiteral("/.lib.mdb.lock")), 30000);

    LibraryLock lock;
    try {
        CodeLibrary::open(mount + QStringLiteral("/lib.mdb"), lock);
        QFAIL("the library opened through the second path");
    } catch (const TrovellaError& e) {
        QCOMPARE(e.number(), LibraryLock::LibraryInUse);
        QVERIFY2(e.description().contains(QStringLiteral("process %1 ").arg(program->processId())),
                 qPrintable(e.description()));
    }
    ::kill(pid_t(program->processId()), SIGKILL);
    program->waitForFinished();
    // Its holder gone, the lock file is stale. (Opened on the real path: through FUSE the size of a
    // file the kill cut short mid-write may still be the cached one.)
    try {
        CodeLibrary::open(library, lock);
    } catch (const TrovellaError& e) {
        QFAIL(qPrintable(e.description()));
    }
    lock.release();
    QVERIFY(!QFile::exists(real + QStringLiteral("/.lib.mdb.lock")));
}

// In the first row both windows live in this process, in the second the holder is the real
// program. The refusal must not depend on which of the two it is.
void tst_MainWindow::libraryOpenElsewhere_isRefused_data()
{
    QTest::addColumn<QString>("holder");
    QTest::newRow("another window") << "window";
    QTest::newRow("the program with another runtime folder") << "program";
}

// The instance lock lives in the runtime folder; a program started with another one (or from another
// login) reached the same library, and after its exit compaction every change of the first was lost.
void tst_MainWindow::libraryOpenElsewhere_isRefused()
{
    QFETCH(QString, holder);
    ProgramFolder folder;
    {
        RawLibrary raw(folder.library);
        raw.addItem(0, QStringLiteral("Mine"));
        // With its version row in place, the program that holds the library writes nothing at its start.
        raw.exec(QStringLiteral("insert into CodeDBVersion (Version) select '2.0.0' where not exists "
                                "(select * from CodeDBVersion)"));
    }
    {
        // and with its search index current.
        DbConnectionPtr db = DbConnection::open(folder.library);
        // An index left to be brought up to date would be written by whoever opens the library
        // first. Doing it here, and closing the connection again, leaves the holder nothing to
        // write that would disturb the comparison of the file's bytes.
        SearchIndex(*db).bringUpToDate();
        db->close();
    }
    ScriptedInteraction interaction;
    std::unique_ptr<frmTrovella> first;
    std::unique_ptr<QProcess> program;
    QTemporaryDir elsewhere;
    if (holder == QLatin1String("window")) {
        first = startExposedWindow();
        QVERIFY(first->database());
    } else {
        program = startProgramElsewhere(folder.library, elsewhere.path());
        QVERIFY(program);
        // The wait also ends when the program has stopped running, so a failed start is reported
        // by the next line at once and not after 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(guardIsHeld(folder.library) || program->state() != QProcess::Running, 30000);
        QVERIFY(guardIsHeld(folder.library));
    }
    // The hash is taken when the holder has the library open and before the second window starts,
    // so a difference later on is the doing of the second window.
    const QByteArray before = fileHash(folder.library);

    auto second = startExposedWindow();
    QVERIFY2(interaction.messages.size() == 1, qPrintable(interaction.messageTexts().join('\n')));
    const auto& report = interaction.messages.first().request;
    QCOMPARE(report.title, QStringLiteral("Trovella"));
    QVERIFY2(report.text.startsWith(QStringLiteral("3045 The library '") + folder.library +
                                    QStringLiteral("' is open in another Trovella Tool")),
             qPrintable(report.text));
    // The refused window stays up but without a library, with the tree and the Edit menu disabled.
    // The path remains the remembered one, as the check of LastDB below shows, so a later start
    // tries it again.
    QVERIFY(!second->database());
    QVERIFY(!second->tree()->isEnabled());
    QVERIFY(!second->menuItem(QStringLiteral("mnuEdit"))->isEnabled());
    second->close(); // with the exit compaction on: it must not touch a library it did not open
    second.reset();
    QCOMPARE(fileHash(folder.library), before);
    QCOMPARE(SettingsStore::readText(QStringLiteral("LastDB")), folder.library);

    // The first keeps working with its library; once it has gone, even by a kill, the library opens.
    if (first) {
        first->close();
        first.reset();
    } else {
        ::kill(pid_t(program->processId()), SIGKILL);
        program->waitForFinished();
    }
    // The kernel drops a flock when the last descriptor of the open file goes, and that happens
    // for a killed process too. No cleanup by the holder is needed before the third window can
    // open the library.
    QVERIFY(!guardIsHeld(folder.library));
    interaction.clear();
    auto third = startExposedWindow();
    QVERIFY2(interaction.messages.isEmpty(), qPrintable(interaction.messageTexts().join('\n')));
    QVERIFY(third->database());
    QCOMPARE(rowsOf(third->findNode(QStringLiteral("ROOT"))), 1);
    third->close();
    QVERIFY(!guardIsHeld(folder.library));
}

// The compaction renames a new file over the library: a library opened again afterwards is guarded anew,
// and at exit the guard goes only after the compaction.
void tst_MainWindow::libraryGuard_holdsAcrossTheCompaction()
{
    ProgramFolder folder;
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    QVERIFY(w->database());
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(folder.library).constData(), &st), 0);
    const ino_t inode = st.st_ino;
    // Choosing the open library again closes it, compacts it and opens the compacted file.
    interaction.answerFiles({folder.library});
    triggerAction(w->menuItem(QStringLiteral("mnuOpenDatabase")));
    QVERIFY(w->database());
    QCOMPARE(::stat(QFile::encodeName(folder.library).constData(), &st), 0);
    QVERIFY(st.st_ino != inode);
    QVERIFY(guardIsHeld(folder.library));
    // At exit the guard is let go only after the compaction.
    w->close();
    QVERIFY(interaction.messages.isEmpty());
    QVERIFY(!guardIsHeld(folder.library));
    // The guard leaves nothing beside the library.
    QCOMPARE(QDir(folder.dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("Trovella.mdb")});
}

// Another library moved to the library's path while the window runs is not the file that was opened:
// the exit compaction leaves it byte for byte and says why.
void tst_MainWindow::exitCompaction_leavesAFileMovedToThePathAlone()
{
    ProgramFolder folder;
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    QVERIFY(w->database());
    const QString other = folder.path(QStringLiteral("other.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(other));
    RawLibrary(other).exec(
        QStringLiteral("insert into CodeItems (ParentID, Description) values (0, 'keep me');"
                       "delete from CodeItems;"));
    // After the rename the window still has the old file open, although that file has no name any
    // more, while the path leads to another library. A compaction that trusted the path alone
    // would overwrite the newcomer.
    QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(folder.library).constData()),
             0);
    const QByteArray before = fileHash(folder.library);
    w->close(); // the exit compaction is on by default
    QCOMPARE(fileHash(folder.library), before);
    QCOMPARE(interaction.messages.size(), 1);
    // A single report, ending in the name of the routine that gave up, shows that the skipped
    // compaction is told and that nothing else went wrong during the exit.
    QVERIFY2(interaction.messages.first().request.text.endsWith(QLatin1String(" frmTrovella::DoUnload")),
             qPrintable(interaction.messages.first().request.text));
}

// ---------------------------------------------------------------------------------------------
// Command line

void tst_MainWindow::commandLine_data()
{
    // "%lib" stands for an existing library, "%dir" for a folder.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("error");
    const int run = int(CommandLine::Action::Run);
    const int help = int(CommandLine::Action::Help);
    const int version = int(CommandLine::Action::Version);
    const int error = int(CommandLine::Action::Error);
    QTest::newRow("nothing") << QStringList{} << run << ""
                             << "";
    QTest::newRow("a library") << QStringList{"%lib"} << run << "%lib"
                               << "";
    QTest::newRow("after --") << QStringList{"--", "%lib"} << run << "%lib"
                              << "";
    QTest::newRow("--help") << QStringList{"--help"} << help << ""
                            << "";
    QTest::newRow("-h") << QStringList{"-h"} << help << ""
                        << "";
    QTest::newRow("--help with a bad path") << QStringList{"--help", "/no/such/file"} << help << ""
                                            << "";
    QTest::newRow("--version") << QStringList{"--version"} << version << ""
                               << "";
    QTest::newRow("-v") << QStringList{"-v"} << version << ""
                        << "";
    QTest::newRow("the toolkit's options")
        << QStringList{"-platform", "offscreen", "-style=fusion", "-reverse", "%lib"} << run << "%lib"
        << "";
    QTest::newRow("the toolkit's options, two dashes") << QStringList{"--style", "fusion"} << run << ""
                                                       << "";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << error << ""
                                    << "Unknown option 'frobnicate'";
    QTest::newRow("short options run together") << QStringList{"-hv"} << error << ""
                                                << "Unknown option 'hv'";
    QTest::newRow("an option without its value") << QStringList{"-style"} << error << ""
                                                 << "Missing value";
    QTest::newRow("no such file") << QStringList{"/no/such/file.mdb"} << error << ""
                                  << "There is no library at '/no/such/file.mdb'.";
    QTest::newRow("a folder") << QStringList{"%dir"} << error << ""
                              << "is a folder, not a library file.";
    QTest::newRow("not a regular file") << QStringList{"/dev/null"} << error << ""
                                        << "is not a regular file";
    QTest::newRow("an empty path") << QStringList{""} << error << ""
                                   << "The library's path is empty.";
    QTest::newRow("two libraries") << QStringList{"%lib", "%lib"} << error << ""
                                   << "Only one library can be opened at a time.";
    QTest::newRow("no database") << QStringList{"/etc/hostname"} << error << ""
                                 << "is not a Trovella library: it holds something other than a database.";
    QTest::newRow("an exchange file") << QStringList{"%dir/x.trv"} << run << ""
                                      << "";
    QTest::newRow("--quick") << QStringList{"--quick"} << run << ""
                             << "";
    QTest::newRow("--quick with a library") << QStringList{"--quick", "%lib"} << error << ""
                                            << "--quick takes no library.";
}

void tst_MainWindow::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, library);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString lib = dir.filePath(QStringLiteral("Trovella.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(lib));
    QFile exchange(dir.filePath(QStringLiteral("x.trv")));
    QVERIFY(exchange.open(QIODevice::WriteOnly));
    exchange.close();
    for (QString& a : arguments)
        a.replace(QStringLiteral("%lib"), lib).replace(QStringLiteral("%dir"), dir.path());
    library.replace(QStringLiteral("%lib"), lib);
    const CommandLine::Request r = CommandLine::parse(QStringList{QStringLiteral("trovella")} + arguments);
    QCOMPARE(int(r.action), action);
    QCOMPARE(r.library, library);
    QVERIFY2(r.error.contains(error), qPrintable(r.error));
    QCOMPARE(r.error.isEmpty(), error.isEmpty());
}

void tst_MainWindow::program_commandLineWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "%help"
                            << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "trovella " TROVELLA_VERSION_TEXT "\n"
                               << "";
    QTest::newRow("unknown option")
        << QStringList{"--frobnicate"} << 2 << ""
        << "trovella: Unknown option 'frobnicate'.\nTry 'trovella --help' for more information.\n";
    // A path that names no library: its one line, without the help's hint.
    QTest::newRow("no such library") << QStringList{"/no/such/file.mdb"} << 2 << ""
                                     << "trovella: There is no library at '/no/such/file.mdb'.\n";
    QTest::newRow("not a library")
        << QStringList{"/etc/hostname"} << 2 << ""
        << "trovella: The file '/etc/hostname' is not a Trovella library: it holds "
           "something other than a database. Open a library file (.mdb), or make a "
           "new one with File > New Trovella Database.\n";
}

// No display at all, and another instance running: these must print and end, never open a window or
// tell of the other instance.
void tst_MainWindow::program_commandLineWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // The lock is held by another process during the run. If the program looked for a running
    // instance before it dealt with its arguments, the output or the exit code would differ.
    auto running = startLockHolder();
    QVERIFY(running);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these variables a program has neither a display nor the offscreen platform to fall
    // back on, so a run that creates the graphical application too early does not end normally.
    // The variables are taken from the child's environment alone.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TROVELLA_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(30000));
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // The help text would be long to repeat in the table, so "%help" has it built here. It then
    // names this test binary, and that name is replaced by the one the real program is started
    // under.
    if (out == QLatin1String("%help")) {
        out = CommandLine::helpText().replace(QCoreApplication::arguments().constFirst(),
                                              QStringLiteral("trovella"));
        QVERIFY(out.startsWith(QStringLiteral("Usage: trovella [options] [library]\n")));
    }
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), err);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()), out);
    QCOMPARE(program.exitCode(), exitCode);
    running->kill();
    running->waitForFinished();
}

// The start library has to be set between construction and Form_Load, because loading decides
// which library to open. That is why the window is built by hand here. The path given wins over
// the default and becomes the remembered one.
void tst_MainWindow::startWithLibrary_opensIt()
{
    ProgramFolder folder;
    const QString other = folder.path(QStringLiteral("other.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(other));
    RawLibrary(other).addItem(0, QStringLiteral("From the command line"));
    ScriptedInteraction interaction;
    auto w = std::make_unique<frmTrovella>();
    w->setStartLibrary(other);
    w->Form_Load();
    QCOMPARE(w->currentLibraryPath(), other);
    QVERIFY(w->database());
    QCOMPARE(rowsOf(w->findNode(QStringLiteral("ROOT"))), 1);
    QCOMPARE(SettingsStore::readText(QStringLiteral("LastDB")), other);
    QVERIFY(interaction.messages.isEmpty());
    w->close();
}

void tst_MainWindow::handOff_opensTheLibraryInTheRunningInstance_data()
{
    QTest::addColumn<bool>("sameLibrary");
    QTest::newRow("another library") << false;
    QTest::newRow("the library already open") << true;
}

// A second start with a library, while this process runs as the instance: the program hands the path
// over and ends; the window comes back from the task bar and opens the library as the open-library
// command would.
void tst_MainWindow::handOff_opensTheLibraryInTheRunningInstance()
{
    QFETCH(bool, sameLibrary);
    ProgramFolder folder;
    const QString other = folder.path(QStringLiteral("other.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(other));
    RawLibrary(other).addItem(0, QStringLiteral("Handed over"));
    SettingsStore::writeBool(QStringLiteral("CompactOnExit"), false);
    const QString requested = sameLibrary ? folder.library : other;

    ScriptedInteraction interaction;
    // The order counts: this process takes the instance lock, then the window exists, then the
    // channel listens, and only after that is the program started. Otherwise the program could
    // become the instance itself or find nobody to hand the path to.
    SingleInstance instance;
    QVERIFY(instance.tryAcquire());
    auto w = startExposedWindow();
    InstanceChannel channel;
    connect(&channel, &InstanceChannel::libraryRequested, w.get(), &frmTrovella::OpenRequestedLibrary);
    QVERIFY(channel.listen(instance.channelName()));
    // The connection is kept for comparison. A request for the library that is already open must
    // leave the very same connection in place, while another library brings a new one.
    const DbConnectionPtr before = w->database();
    QVERIFY(before);
    w->showMinimized();
    QTRY_VERIFY(w->isMinimized());

    QProcess second;
    // The rest of the environment is inherited, so the child looks in the same runtime folder and
    // finds this process's lock and channel there.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(TROVELLA_PROGRAM), {requested});
    QVERIFY(second.waitForStarted());
    // The window answers the hand-off from its event loop: wait with the loop running.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 30000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    QTRY_VERIFY(!w->isMinimized());
    QCOMPARE(w->currentLibraryPath(), requested);
    QVERIFY(w->database());
    QCOMPARE(w->database() == before, sameLibrary);
    // The default library is empty and the other one holds a single item, so the number of
    // top-level nodes tells which library the tree shows.
    QCOMPARE(rowsOf(w->findNode(QStringLiteral("ROOT"))), sameLibrary ? 0 : 1);
    QVERIFY(w->tree()->isEnabled());
    QCOMPARE(SettingsStore::readText(QStringLiteral("LastDB")), requested);
    QVERIFY2(interaction.messages.isEmpty(), qPrintable(interaction.messageTexts().join('\n')));
    w->close();
}

// While the user answers a dialog the library is not switched under it; it is, once the dialog is gone.
void tst_MainWindow::handOff_waitsForTheOpenDialog()
{
    ProgramFolder folder;
    const QString other = folder.path(QStringLiteral("other.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(other));
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    QDialog dialog(w.get());
    // The dialog is made modal but opened with show, which returns at once. exec would block here
    // until somebody closed it, and the request could not be made meanwhile.
    dialog.setModal(true);
    dialog.show();
    QTRY_COMPARE(QApplication::activeModalWidget(), &dialog);
    // The request returns with the old library still open because a modal dialog is active. After
    // the dialog has closed, the switch comes from the event loop, and so the new path is awaited
    // and not compared at once.
    w->OpenRequestedLibrary(other);
    QCOMPARE(w->currentLibraryPath(), folder.library);
    dialog.close();
    QTRY_COMPARE(w->currentLibraryPath(), other);
    QVERIFY(w->database());
    w->close();
}

// Nobody listening: the hand-off fails (and the second start tells the user). A socket left by a
// crashed instance does not keep the next one from listening.
void tst_MainWindow::handOff_channel()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("trovella.socket"));
    QVERIFY(!InstanceChannel::handOff(name, QStringLiteral("/some/library.mdb")));
    QVERIFY(writeFileForTest(name, "left by a crashed instance"));
    InstanceChannel channel;
    QVERIFY(channel.listen(name));
    QStringList received;
    connect(&channel, &InstanceChannel::libraryRequested, this,
            [&received](const QString& path) { received << path; });
    // The path's bytes arrive as they were, whatever they hold.
    const QString odd = dir.filePath(QStringLiteral("new\nline %41 \u00e4.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(odd));
    bool handedOver = false;
    QThread* client = QThread::create([&] { handedOver = InstanceChannel::handOff(name, odd); });
    client->start();
    QTRY_VERIFY(client->isFinished());
    delete client;
    QVERIFY(handedOver);
    QCOMPARE(received, QStringList{odd});
}

// ---------------------------------------------------------------------------------------------
// Scratch files of killed runs

namespace {

// A process id that names no process.
qint64 deadPid()
{
    // The id is read while the child has started but has not been waited for, because QProcess
    // reports 0 once it knows of the end. Waiting then reaps the child and frees the id.
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ended.waitForStarted();
    const qint64 pid = ended.processId();
    ended.waitForFinished();
    // ESRCH is the one answer that means there is no such process. A process of another user also
    // makes the call fail, but with a different error, and it is alive. Should the id have been
    // given out again, a search from a high number downwards finds another; -1 means that none was
    // found.
    if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return pid;
    for (pid_t p = 4194000; p > 1; --p)
        if (::kill(p, 0) != 0 && errno == ESRCH)
            return p;
    return -1;
}

} // namespace

void tst_MainWindow::start_removesOnlyStaleScratchFiles_data()
{
    // where: "lib" beside the library (in its own folder), "prog" in the program folder beside the
    // backup. "%d" is a pid that names no process, "%s" this test's own.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // file, symlink, folder, foreign (another user's file)
    QTest::addColumn<bool>("removed");
    // The first five rows are the names that have to go: each has the exact form of a copy or of
    // its journal, lies in the folder where that kind is made and carries the id of a process that
    // has ended. The rows after them differ in one respect and must stay.
    QTest::newRow("compaction copy") << "lib"
                                     << ".Trovella.mdb.compact-%d-0"
                                     << "file" << true;
    QTest::newRow("compaction copy, later number") << "lib"
                                                   << ".Trovella.mdb.compact-%d-12"
                                                   << "file" << true;
    QTest::newRow("compaction journal") << "lib"
                                        << ".Trovella.mdb.compact-%d-0-journal"
                                        << "file" << true;
    QTest::newRow("backup copy") << "prog"
                                 << "codebackup.mdb.new-%d"
                                 << "file" << true;
    QTest::newRow("backup journal") << "prog"
                                    << "codebackup.mdb.new-%d-journal"
                                    << "file" << true;

    QTest::newRow("the exit compaction's only copy") << "prog"
                                                     << "dbbackup.mdb"
                                                     << "file" << false;
    QTest::newRow("dbbackup beside the library") << "lib"
                                                 << "dbbackup.mdb"
                                                 << "file" << false;
    QTest::newRow("a live process's copy") << "lib"
                                           << ".Trovella.mdb.compact-%s-0"
                                           << "file" << false;
    // Process 1 runs as long as the system does. For an ordinary user a signal test on it is
    // refused with a permission error, and that refusal has to count as alive.
    QTest::newRow("another program's live pid") << "prog"
                                                << "codebackup.mdb.new-1"
                                                << "file" << false;
    QTest::newRow("another library's copy") << "lib"
                                            << ".Other.mdb.compact-%d-0"
                                            << "file" << false;
    QTest::newRow("a name with more after it") << "lib"
                                               << ".Trovella.mdb.compact-%d-0.keep"
                                               << "file" << false;
    QTest::newRow("a name with more before it") << "lib"
                                                << "x.Trovella.mdb.compact-%d-0"
                                                << "file" << false;
    QTest::newRow("not hidden") << "lib"
                                << "Trovella.mdb.compact-%d-0"
                                << "file" << false;
    QTest::newRow("no copy number") << "lib"
                                    << ".Trovella.mdb.compact-%d"
                                    << "file" << false;
    // With a zero in front the number has the same value, but the program does not write ids that
    // way. The name is therefore not one of its own and the file stays.
    QTest::newRow("a leading zero") << "prog"
                                    << "codebackup.mdb.new-0%d"
                                    << "file" << false;
    QTest::newRow("no pid") << "prog"
                            << "codebackup.mdb.new-"
                            << "file" << false;
    QTest::newRow("a write-ahead log") << "prog"
                                       << "codebackup.mdb.new-%d-wal"
                                       << "file" << false;
    // This row and the next swap the folders. A name that would be removed in one place is left
    // alone in the other, so the cleaning has to look for each kind in its own folder.
    QTest::newRow("backup copy beside the library") << "lib"
                                                    << "codebackup.mdb.new-%d"
                                                    << "file" << false;
    QTest::newRow("compaction copy beside the backup") << "prog"
                                                       << ".Trovella.mdb.compact-%d-0"
                                                       << "file" << false;
    QTest::newRow("a link to someone's file") << "lib"
                                              << ".Trovella.mdb.compact-%d-0"
                                              << "symlink" << false;
    QTest::newRow("a folder") << "prog"
                              << "codebackup.mdb.new-%d"
                              << "folder" << false;
    QTest::newRow("another user's file") << "lib"
                                         << ".Trovella.mdb.compact-%d-0"
                                         << "foreign" << false;
}

void tst_MainWindow::start_removesOnlyStaleScratchFiles()
{
    QFETCH(QString, where);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    // The library is put into a subfolder, so that the folder of the library and the folder of the
    // backup differ and a row can place its file in either.
    ProgramFolder folder(false);
    const QString libDir = folder.path(QStringLiteral("libs"));
    QVERIFY(QDir().mkpath(libDir));
    const QString library = libDir + QStringLiteral("/Trovella.mdb");
    QVERIFY(LibrarySchema::createEmptyLibrary(library));
    SettingsStore::writeText(QStringLiteral("LastDB"), library);
    const qint64 dead = deadPid();
    QVERIFY(dead > 0);
    QString entryName = name;
    // For a dead id of 4100 the name ".Trovella.mdb.compact-%d-0" becomes
    // ".Trovella.mdb.compact-4100-0". With "%s" the id is that of this running test, so the file
    // belongs to a live process.
    entryName.replace(QStringLiteral("%d"), QString::number(dead))
        .replace(QStringLiteral("%s"), QString::number(QCoreApplication::applicationPid()));
    const QString entry =
        (where == QLatin1String("lib") ? libDir : folder.dir.path()) + QLatin1Char('/') + entryName;
    // This file is the target of the link in the symlink row and is made in the other rows too.
    // Its hash at the end shows that the cleaning did not reach through the link.
    const QString victim = folder.path(QStringLiteral("precious.txt"));
    QVERIFY(writeFileForTest(victim, "not a scratch file"));
    if (kind == QLatin1String("symlink")) {
        QVERIFY(QFile::link(victim, entry));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(entry));
    } else {
        QVERIFY(writeFileForTest(entry, "scratch"));
        // Giving a file to another user needs root, so without that right the row is skipped and
        // not failed.
        if (kind == QLatin1String("foreign") &&
            ::chown(QFile::encodeName(entry).constData(), 4242, 4242) != 0)
            QSKIP("another user's file needs root to be made");
    }
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    QVERIFY(w->database());
    // exists follows a link and would report false for one whose target is gone. Asking for the
    // link itself as well makes sure that a link counts as removed only when the link has gone.
    const bool gone = !QFileInfo(entry).exists() && !QFileInfo(entry).isSymLink();
    QCOMPARE(gone, removed);
    QCOMPARE(fileHash(victim), QCryptographicHash::hash("not a scratch file", QCryptographicHash::Sha256));
    w->close();
    QVERIFY(interaction.messages.isEmpty());
}

// Runs, kills and starts again: what the killed runs left beside the library and beside the backup is
// gone after the next start, and "dbbackup.mdb" (once the compaction's scratch, perhaps the only copy of
// a library) is left alone.
void tst_MainWindow::start_removesScratchOfKilledRuns()
{
    ProgramFolder folder;
    {
        RawLibrary raw(folder.library);
        // One transaction around the 1500 inserts saves a write to disk for each of them. Every
        // row holds 8000 hexadecimal digits, about 12 MB together, so that making a copy takes
        // long enough to be interrupted.
        raw.exec(QStringLiteral("begin"));
        for (int i = 0; i < 1500; ++i)
            raw.exec(
                QStringLiteral("insert into CodeItems (ParentID, Description, Code) values (0, 'item %1', "
                               "hex(randomblob(4000)))")
                    .arg(i));
        raw.exec(QStringLiteral("commit"));
    }
    const qint64 items = RawLibrary(folder.library).items();
    const QString backup = folder.path(QStringLiteral("codebackup.mdb"));
    const QString onlyCopy = folder.path(QStringLiteral("dbbackup.mdb"));
    QVERIFY(writeFileForTest(onlyCopy, "the only copy of some library"));
    const QByteArray onlyCopyHash = fileHash(onlyCopy);

    // Lists the folder with its hidden files, since the compaction's copies begin with a dot.
    // Comparing lists taken before and after shows which files a run has added.
    auto entries = [&folder]() {
        return QDir(folder.dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    };
    const QStringList before = entries();
    const QList<QStringList> runs = {
        {QStringLiteral("--compact"), folder.library},
        {QStringLiteral("--backup"), folder.library, backup},
    };
    for (const QStringList& args : runs) {
        // Three kills for each kind of run, at a later point each time. The counter hides the
        // function of the same name inside the loop, which is why the system call is written with
        // the leading colons.
        for (int kill = 0; kill < 3; ++kill) {
            QProcess child;
            child.setProgram(QCoreApplication::applicationFilePath());
            child.setArguments(args);
            // Leftovers of earlier kills are still in the folder. Taking the list before the child
            // starts keeps them from being mistaken for the copy of this run.
            const QStringList known = entries();
            child.start();
            QVERIFY(child.waitForStarted());
            // Killed once its copy has appeared, and after it has grown for a while the second and third
            // time.
            qint64 grownTo = 0;
            while (child.state() == QProcess::Running) {
                QStringList now = entries();
                for (const QString& old : known)
                    now.removeAll(old);
                if (!now.isEmpty()) {
                    const qint64 size = QFileInfo(folder.path(now.first())).size();
                    // The first kill comes as soon as the copy exists. For the second, the first
                    // size above zero is remembered and the kill comes once the copy has grown by
                    // more than 1,000,000 bytes beyond it, for the third by more than 2,000,000. A
                    // copy already above that size when first seen is killed at once.
                    if (kill == 0 || size > grownTo + kill * 1000000)
                        break;
                    if (grownTo == 0)
                        grownTo = size;
                }
                ::usleep(100);
            }
            ::kill(pid_t(child.processId()), SIGKILL);
            // The child has to be reaped here. As a zombie it would still own its process id, and
            // its copy would not count as stale at the next start.
            child.waitForFinished();
        }
    }
    QStringList left = entries();
    for (const QString& name : before)
        left.removeAll(name);
    // If the kills came too early or too late to leave a file, the checks below would pass without
    // having shown anything, so that case is a failure.
    QVERIFY2(!left.isEmpty(), "no kill left a scratch file: the test tests nothing");
    qInfo("left by the kills: %s", qPrintable(left.join(QLatin1Char(' '))));

    // Compaction is off for this window, so closing it creates no new scratch file and what is
    // listed afterwards is the result of the start.
    SettingsStore::writeBool(QStringLiteral("CompactOnExit"), false);
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    QVERIFY(w->database());
    QCOMPARE(RawLibrary(folder.library).items(), items);
    w->close();
    QVERIFY(interaction.messages.isEmpty());
    QStringList after = entries();
    after.removeAll(QStringLiteral("codebackup.mdb")); // a backup run that got to its end
    // Sorting by name without ignoring case puts capital letters first, so "Trovella.mdb" comes
    // before "dbbackup.mdb" in the expected list.
    QCOMPARE(after, (QStringList{QStringLiteral("Trovella.mdb"), QStringLiteral("dbbackup.mdb")}));
    QCOMPARE(fileHash(onlyCopy), onlyCopyHash);
}

// ---------------------------------------------------------------------------------------------
// Opening a library

void tst_MainWindow::openBadFile_disablesAndLeavesFileAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("not a database") << "text";
    QTest::newRow("corrupt") << "corrupt";
    QTest::newRow("locked") << "locked";
}

void tst_MainWindow::openBadFile_disablesAndLeavesFileAlone()
{
    QFETCH(QString, kind);
    ProgramFolder folder(false);
    const QString bad = folder.path(QStringLiteral("bad.mdb"));
    std::unique_ptr<RawLibrary> locker;
    if (kind == QLatin1String("empty") || kind == QLatin1String("text")) {
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("text"))
            f.write("These are notes, not a library.\n");
    } else if (kind == QLatin1String("corrupt")) {
        QVERIFY(LibrarySchema::createEmptyLibrary(bad));
        {
            RawLibrary raw(bad);
            for (int i = 0; i < 200; ++i)
                raw.addItem(0, QStringLiteral("Item %1").arg(i));
        }
        QFile f(bad);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        QVERIFY(size > 8192);
        f.seek(4096); // the pages after the first: schema and rows scrambled
        f.write(QByteArray(int(size - 4096), '\xA5'));
    } else if (kind == QLatin1String("locked")) {
        QVERIFY(LibrarySchema::createEmptyLibrary(bad));
        locker = std::make_unique<RawLibrary>(bad);
        locker->exec(QStringLiteral("BEGIN EXCLUSIVE"));
        locker->exec(QStringLiteral("insert into CodeItems (ParentID, Description) values (0, 'pending')"));
    }
    const QByteArray before = fileHash(bad);
    // A remembered library that has gone makes the program ask for one.
    SettingsStore::writeText(QStringLiteral("LastDB"), folder.path(QStringLiteral("gone.mdb")));
    SettingsStore::sync();

    ScriptedInteraction interaction;
    interaction.answerFiles({bad});
    auto w = startExposedWindow();

    QVERIFY2(interaction.messages.size() == 1, qPrintable(interaction.messageTexts().join('\n')));
    const auto& report = interaction.messages.first().request;
    QCOMPARE(report.title, QStringLiteral("Trovella"));
    QCOMPARE(report.icon, Interaction::Icon::None);
    QVERIFY2(!report.text.contains(QStringLiteral("frmTrovella")), qPrintable(report.text));
    QVERIFY2(QRegularExpression(QStringLiteral("^-?\\d+ \\S")).match(report.text).hasMatch(),
             qPrintable(report.text));
    QVERIFY(!w->database());
    QVERIFY(!w->tree()->isEnabled());
    QVERIFY(!w->toolbar()->isEnabled());
    QVERIFY(!w->menuItem(QStringLiteral("mnuEdit"))->isEnabled());
    // A file that did not open is never the library of the next start.
    QCOMPARE(SettingsStore::readText(QStringLiteral("LastDB")), folder.path(QStringLiteral("gone.mdb")));
    QVERIFY(RecentLibraries::paths().isEmpty());
    QCOMPARE(w->windowTitle(), QStringLiteral("Trovella Tool (no library open)"));
    w->close();
    w.reset();
    QCOMPARE(fileHash(bad), before);
    QCOMPARE(QFile::exists(bad), kind != QLatin1String("missing"));
    QVERIFY(!QFile::exists(folder.path(QStringLiteral("dbbackup.mdb"))));
    if (locker)
        locker->exec(QStringLiteral("ROLLBACK"));
}

void tst_MainWindow::failedOpenIsNotRemembered_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("leftOpen"); // refused before the open library was left
    QTest::newRow("a PDF") << "pdf" << true;
    QTest::newRow("a folder") << "folder" << true;
    QTest::newRow("a pipe") << "fifo" << true;
    QTest::newRow("a damaged library") << "corrupt" << false;
}

// A library open, then the choice of a file that does not open: the settings keep the library that
// opened last, and the caption never names a library that is not open.
void tst_MainWindow::failedOpenIsNotRemembered()
{
    QFETCH(QString, kind);
    QFETCH(bool, leftOpen);
    ProgramFolder folder;
    RawLibrary(folder.library).addItem(0, QStringLiteral("Stays"));
    const QString bad = folder.path(QStringLiteral("bad.mdb"));
    if (kind == QLatin1String("pdf")) {
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj << /Type /Catalog >> endobj\n");
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(bad));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
    } else {
        QVERIFY(LibrarySchema::createEmptyLibrary(bad));
        {
            RawLibrary raw(bad);
            for (int i = 0; i < 200; ++i)
                raw.addItem(0, QStringLiteral("Item %1").arg(i));
        }
        QFile f(bad);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(4096);
        f.write(QByteArray(int(f.size() - 4096), '\xA5'));
    }
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    const QString title = w->windowTitle();
    const QStringList recent = RecentLibraries::paths();
    QCOMPARE(recent, QStringList{folder.library});
    interaction.answerFiles({bad});
    triggerAction(w->menuItem(QStringLiteral("mnuOpenDatabase")));
    QCOMPARE(interaction.messages.size(), 1);
    QCOMPARE(SettingsStore::readText(QStringLiteral("LastDB")), folder.library);
    QCOMPARE(RecentLibraries::paths(), recent);
    if (leftOpen) {
        QVERIFY(w->database());
        QCOMPARE(w->windowTitle(), title);
        QVERIFY(w->tree()->isEnabled());
        QCOMPARE(rowsOf(w->findNode(QStringLiteral("ROOT"))), 1);
    } else {
        QVERIFY(!w->database());
        QCOMPARE(w->windowTitle(), QStringLiteral("Trovella Tool (no library open)"));
        QVERIFY(!w->tree()->isEnabled());
    }
    w->close();
}

void tst_MainWindow::chooseDatabase_cancelChangesNothing()
{
    ProgramFolder folder;
    RawLibrary(folder.library).addItem(0, QStringLiteral("Stays"));
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    SettingsStore::writeText(QStringLiteral("MainLeft"), QStringLiteral("1"));
    const DbConnectionPtr before = w->database();
    interaction.answerFiles({QString()});
    clickToolbarButton(*w, QStringLiteral("OPENDB"));
    QCOMPARE(w->database(), before);
    QCOMPARE(rowsOf(w->findNode(QStringLiteral("ROOT"))), 1);
    QCOMPARE(SettingsStore::readText(QStringLiteral("LastDB")), folder.library);
    QCOMPARE(SettingsStore::readText(QStringLiteral("MainLeft")), QStringLiteral("1")); // no layout saved
    QVERIFY(interaction.messages.isEmpty());
    w->close();
}

void tst_MainWindow::getFileName_defaults()
{
    ProgramFolder folder;
    ScriptedInteraction interaction;
    auto w = startExposedWindow();

    QString name;
    QString filter;
    interaction.answerFiles({QString()});
    QCOMPARE(w->GetFileName(1, name, QStringLiteral("Save it"), filter), QString());
    QCOMPARE(filter, QStringLiteral("All Files|*.*"));
    QCOMPARE(interaction.fileDialogs.size(), 1);
    auto request = interaction.fileDialogs.last().request;
    QVERIFY(request.save);
    QVERIFY(request.confirmOverwrite);
    QCOMPARE(request.filter, QStringLiteral("All Files (*.*)"));
    QVERIFY(request.directory != folder.dir.path()); // the home folder or the last file's, not the program's
    QVERIFY(QFileInfo(request.directory).isDir());
    QCOMPARE(request.title, QStringLiteral("Save it"));
    QVERIFY(interaction.messages.isEmpty());

    // The pane's request: open dialog, proposed name passed in, chosen path passed back.
    const QString chosen = folder.path(QStringLiteral("attach.txt"));
    interaction.answerFiles({chosen});
    QString requested = QStringLiteral("proposed.txt");
    Q_EMIT w->codeDetails()->RequestFileName(0, &requested, QStringLiteral("Add a file"));
    QCOMPARE(requested, chosen);
    request = interaction.fileDialogs.last().request;
    QVERIFY(!request.save);
    QCOMPARE(request.fileName, QStringLiteral("proposed.txt"));
    QCOMPARE(request.filter, QStringLiteral("All Files (*.*)"));

    interaction.answerFiles({QString()});
    Q_EMIT w->codeDetails()->RequestFileName(1, &requested, QStringLiteral("Save a file"));
    QCOMPARE(requested, QString());
    // The next dialog starts where the last file was chosen.
    QCOMPARE(interaction.fileDialogs.last().request.directory, folder.dir.path());
    QVERIFY(interaction.messages.isEmpty());
    w->close();
}

// ---------------------------------------------------------------------------------------------
// The tree

void tst_MainWindow::fillTree_placesAndSorts()
{
    ProgramFolder folder;
    qint64 deep = 0, middle = 0, top = 0, beta = 0, alpha = 0;
    {
        RawLibrary raw(folder.library);
        // Rows come ordered by parent, so the deepest row (highest ParentID) comes first only if its
        // parent was inserted later: build the chain bottom-up by patching the parents afterwards.
        deep = raw.addItem(0, QStringLiteral("deep"));
        middle = raw.addItem(0, QStringLiteral("middle"));
        top = raw.addItem(0, QStringLiteral("top"));
        raw.exec(QStringLiteral("update CodeItems set ParentID = %1 where ID = %2").arg(middle).arg(deep));
        raw.exec(QStringLiteral("update CodeItems set ParentID = %1 where ID = %2").arg(top).arg(middle));
        beta = raw.addItem(top, QStringLiteral("beta"));
        alpha = raw.addItem(top, QStringLiteral("Alpha"));
    }
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    QVERIFY(interaction.messages.isEmpty());
    QPersistentModelIndex topNode = w->findNode(itemKey(top));
    QVERIFY(topNode.isValid());
    QCOMPARE(topNode.parent(), w->findNode(QStringLiteral("ROOT")));
    // Sorted without regard to case: Alpha, beta, middle.
    QCOMPARE(childKeys(topNode), QStringList({itemKey(alpha), itemKey(beta), itemKey(middle)}).join(','));
    QCOMPARE(w->findNode(itemKey(deep)).parent(), w->findNode(itemKey(middle)));
    QCOMPARE(frmTrovella::nodeTag(w->findNode(itemKey(deep))), itemKey(middle));
    QCOMPARE(frmTrovella::nodeTag(topNode), QStringLiteral("C0"));
    QCOMPARE(imageOf(topNode), QStringLiteral("FOLDER"));
    QCOMPARE(imageOf(w->findNode(itemKey(deep))), QStringLiteral("CHILD"));
    QVERIFY(isOpen(w->findNode(QStringLiteral("ROOT"))));

    // A click shows the item and enables the item buttons; the root empties the pane and keeps the text.
    select(*w, itemKey(beta));
    clickNode(w->tree(), w->findNode(itemKey(beta)));
    QCOMPARE(w->statusPanelText(1), QStringLiteral("beta"));
    QVERIFY(w->toolbarButton(QStringLiteral("DELETE"))->isEnabled());
    QVERIFY(w->toolbarButton(QStringLiteral("BOOKMARK"))->isEnabled());
    select(*w, QStringLiteral("ROOT"));
    clickNode(w->tree(), w->findNode(QStringLiteral("ROOT")));
    QCOMPARE(w->statusPanelText(1), QStringLiteral("beta"));
    QVERIFY(!w->toolbarButton(QStringLiteral("DELETE"))->isEnabled());
    QVERIFY(!w->toolbarButton(QStringLiteral("BOOKMARK"))->isEnabled());

    // Moving the selection with the keyboard shows the item too.
    w->tree()->setFocus();
    select(*w, itemKey(top));
    w->tree()->expand(w->findNode(itemKey(top)));
    QTest::keyClick(w->tree(), Qt::Key_Down);
    QCOMPARE(w->selectedNode(), w->findNode(itemKey(alpha)));
    QCOMPARE(w->statusPanelText(1), QStringLiteral("Alpha"));
    w->close();
}

void tst_MainWindow::fillTree_siblingsInCaseInsensitiveOrder_data()
{
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("case and length") << QStringList{QStringLiteral("beta"),  QStringLiteral("Alpha"),
                                                    QStringLiteral("alpha"), QStringLiteral("ALPHA"),
                                                    QStringLiteral("alp"),   QStringLiteral("Alpha two")};
    // These captions agree in their first characters and differ further on, so a comparison by a
    // shortened key would leave them in the wrong order.
    QTest::newRow("same first eight characters") << QStringList{
        QStringLiteral("Routine 10 b"), QStringLiteral("routine 10 a"), QStringLiteral("Routine 1"),
        QStringLiteral("Routine 10"), QStringLiteral("ROUTINE 10 A")};
    QTest::newRow("punctuation and digits") << QStringList{
        QStringLiteral("_x"), QStringLiteral("[x"),  QStringLiteral("Zed"), QStringLiteral("10"),
        QStringLiteral("9"),  QStringLiteral("a b"), QStringLiteral("ab"),  QString()};
    QTest::newRow("beyond ASCII") << QStringList{QStringLiteral("Émile"),  QStringLiteral("emile"),
                                                 QStringLiteral("Zoë"),    QStringLiteral("zoe"),
                                                 QStringLiteral("Ärger"),  QStringLiteral("arger"),
                                                 QStringLiteral("straße"), QStringLiteral("STRASSE"),
                                                 QStringLiteral("漢字"),   QStringLiteral("Routine ä")};
    QTest::newRow("same caption twice keeps row order")
        << QStringList{QStringLiteral("twin"), QStringLiteral("Twin"), QStringLiteral("twin")};
}

// Siblings are sorted by the locale without regard to case, then by case; equal captions keep the
// order of their rows.
void tst_MainWindow::fillTree_siblingsInCaseInsensitiveOrder()
{
    // The captions are stored twice, below one parent and directly under the root, so that the
    // sorting is checked at both levels. The ids are kept for the first set alone; the second is
    // compared by caption.
    QFETCH(QStringList, captions);
    ProgramFolder folder;
    QList<qint64> ids;
    {
        RawLibrary raw(folder.library);
        const qint64 parent = raw.addItem(0, QStringLiteral("parent"));
        for (const QString& caption : captions)
            ids << raw.addItem(parent, caption);
        for (const QString& caption : captions)
            raw.addItem(0, caption);
    }
    QList<int> order(captions.size());
    std::iota(order.begin(), order.end(), 0);
    // The locale's order without regard to case (the C locale orders as English does), then by case.
    QCollator collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                          : QLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Where the collator sees no difference, the plain comparison decides, and it puts capitals
    // first. In the first row this gives alp, ALPHA, Alpha, alpha, Alpha two, beta, which are the
    // indexes 4, 3, 1, 2, 5, 0. The sort is stable, so twin, Twin, twin becomes 1, 0, 2 and the
    // equal captions keep the order of their rows.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = collator.compare(captions[a], captions[b]);
        return c != 0 ? c < 0 : captions[a] < captions[b];
    });
    QStringList expected;
    for (int i : order)
        expected << itemKey(ids[i]);

    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    // The parent was inserted directly before the first caption, so its id is one less than the
    // first one kept.
    QPersistentModelIndex parent = w->findNode(itemKey(ids.first() - 1));
    QVERIFY(parent.isValid());
    QCOMPARE(childKeys(parent), expected.join(QLatin1Char(',')));
    QStringList topCaptions;
    QPersistentModelIndex root = w->findNode(QStringLiteral("ROOT"));
    for (int i = 0; i < rowsOf(root); ++i)
        if (textOf(childOf(root, i)) != QLatin1String("parent"))
            topCaptions << textOf(childOf(root, i));
    QStringList expectedCaptions;
    for (int i : order)
        expectedCaptions << captions[i];
    QCOMPARE(topCaptions, expectedCaptions);
    w->close();
}

void tst_MainWindow::fillTree_orphansAndCycle()
{
    ProgramFolder folder;
    qint64 good = 0, orphan = 0, orphanChild = 0, d = 0, e = 0, f = 0, self = 0;
    {
        RawLibrary raw(folder.library);
        good = raw.addItem(0, QStringLiteral("good"));
        // No item has the id 99999, so this row has no parent to hang under. It is expected under
        // the root with its own child still below it.
        orphan = raw.addItem(99999, QStringLiteral("orphan"));
        orphanChild = raw.addItem(orphan, QStringLiteral("orphan child"));
        d = raw.addItem(0, QStringLiteral("d"));
        e = raw.addItem(d, QStringLiteral("e"));
        // Now d is a child of e and e a child of d, so neither can be reached from the root by
        // following parents. The later row f hangs on the circle, and self is a circle of one.
        raw.exec(QStringLiteral("update CodeItems set ParentID = %1 where ID = %2").arg(e).arg(d)); // d <-> e
        f = raw.addItem(d, QStringLiteral("f"));
        self = raw.addItem(0, QStringLiteral("self"));
        raw.exec(QStringLiteral("update CodeItems set ParentID = %1 where ID = %1").arg(self));
    }
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    // One report covers the orphan and both circles together, and the tree is filled in spite of
    // it.
    QCOMPARE(interaction.messages.size(), 1);
    const auto& report = interaction.messages.first().request;
    QVERIFY2(report.text.endsWith(QStringLiteral(" frmTrovella::FillTree")), qPrintable(report.text));
    QCOMPARE(report.title, QStringLiteral("Trovella Tool"));

    QPersistentModelIndex root = w->findNode(QStringLiteral("ROOT"));
    for (qint64 id : {good, orphan, orphanChild, d, e, f, self})
        QVERIFY2(w->findNode(itemKey(id)).isValid(), qPrintable(itemKey(id)));
    QCOMPARE(w->findNode(itemKey(good)).parent(), root);
    QCOMPARE(w->findNode(itemKey(orphan)).parent(), root);
    QCOMPARE(w->findNode(itemKey(orphanChild)).parent(), w->findNode(itemKey(orphan)));
    QCOMPARE(w->findNode(itemKey(self)).parent(), root);
    QPersistentModelIndex dn = w->findNode(itemKey(d));
    QPersistentModelIndex en = w->findNode(itemKey(e));
    // One of the circle hangs under the root, the other below it; f stays under d.
    QVERIFY((dn.parent() == root && en.parent() == dn) || (en.parent() == root && dn.parent() == en));
    QCOMPARE(w->findNode(itemKey(f)).parent(), dn);
    // Every node is reachable from the root: the tree is whole and usable.
    int reachable = 0;
    QList<QModelIndex> pending{root};
    while (!pending.isEmpty()) {
        QPersistentModelIndex n = pending.takeLast();
        ++reachable;
        for (int i = 0; i < rowsOf(n); ++i)
            pending << childOf(n, i);
    }
    // The walk counts each node it takes from the list and adds that node's children. The root and
    // the seven items make 8, so no item was lost on the way and none was placed twice.
    QCOMPARE(reachable, 8);
    QVERIFY(w->tree()->isEnabled());
    w->close();
}

void tst_MainWindow::expandCollapse_images()
{
    ProgramFolder folder;
    qint64 parent = 0;
    {
        RawLibrary raw(folder.library);
        parent = raw.addItem(0, QStringLiteral("folder"));
        raw.addItem(parent, QStringLiteral("leaf"));
    }
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    QPersistentModelIndex node = w->findNode(itemKey(parent));
    // Opening a node switches its picture and also shows the item, as the caption in the status
    // panel proves. Icons have no comparison of their own, so they are drawn at 16 pixels and the
    // images are compared.
    setOpen(node, true);
    QCOMPARE(expandedImageOf(node), QStringLiteral("OPENFOLDER"));
    QCOMPARE(iconOf(node).pixmap(16).toImage(),
             Icons::icon(QStringLiteral("OPENFOLDER")).pixmap(16).toImage());
    QCOMPARE(w->statusPanelText(1), QStringLiteral("folder"));
    setOpen(node, false);
    QCOMPARE(iconOf(node).pixmap(16).toImage(), Icons::icon(QStringLiteral("FOLDER")).pixmap(16).toImage());
    QPersistentModelIndex root = w->findNode(QStringLiteral("ROOT"));
    // The root keeps its own picture when it is closed and opened and has no second one for the
    // open state, unlike a folder.
    setOpen(root, false);
    setOpen(root, true);
    QCOMPARE(imageOf(root), QStringLiteral("VIEWBOOKMARKS"));
    QCOMPARE(expandedImageOf(root), QString());
    w->close();
}

// ---------------------------------------------------------------------------------------------
// Item commands

void tst_MainWindow::addCode_thenLabelEdit()
{
    ProgramFolder folder;
    qint64 leaf = 0;
    {
        RawLibrary raw(folder.library);
        leaf = raw.addItem(0, QStringLiteral("leaf"));
    }
    ScriptedInteraction interaction;
    auto w = startExposedWindow();

    // On the root: a top-level item, edited at once, limited to 50 characters.
    select(*w, QStringLiteral("ROOT"));
    clickToolbarButton(*w, QStringLiteral("NEW"));
    QVERIFY(interaction.messages.isEmpty());
    RawLibrary raw(folder.library);
    const qint64 added = raw.scalar(QStringLiteral("select max(ID) from CodeItems"));
    QCOMPARE(raw.text(QStringLiteral("select Description from CodeItems where ID = %1").arg(added)),
             QStringLiteral("New Code item"));
    QCOMPARE(raw.scalar(QStringLiteral("select ParentID from CodeItems where ID = %1").arg(added)), 0);
    QPersistentModelIndex node = w->findNode(itemKey(added));
    QVERIFY(node.isValid());
    QCOMPARE(node.parent(), w->findNode(QStringLiteral("ROOT")));
    QCOMPARE(w->selectedNode(), node);
    QCOMPARE(imageOf(node), QStringLiteral("CHILD"));
    QCOMPARE(imageOf(w->findNode(QStringLiteral("ROOT"))), QStringLiteral("VIEWBOOKMARKS"));
    QLineEdit* editor = labelEditor(*w);
    QVERIFY(editor);
    QCOMPARE(editor->maxLength(), 50);
    QCOMPARE(editor->text(), QStringLiteral("New Code item"));
    finishLabelEdit(*w, QStringLiteral("Sorting routines"));
    QCOMPARE(raw.text(QStringLiteral("select Description from CodeItems where ID = %1").arg(added)),
             QStringLiteral("Sorting routines"));
    QCOMPARE(textOf(node), QStringLiteral("Sorting routines"));
    QCOMPARE(w->statusPanelText(1), QStringLiteral("Sorting routines"));
    QVERIFY(w->toolbarButton(QStringLiteral("DELETE"))->isEnabled());
    // Kept in order among its siblings once renamed.
    QCOMPARE(childKeys(w->findNode(QStringLiteral("ROOT"))),
             itemKey(leaf) + QLatin1Char(',') + itemKey(added));

    // On a leaf: the leaf becomes a folder, the Insert key adds.
    select(*w, itemKey(leaf));
    pressKeyOnTree(w->tree(), Qt::Key_Insert);
    const qint64 child = raw.scalar(QStringLiteral("select max(ID) from CodeItems"));
    QCOMPARE(raw.scalar(QStringLiteral("select ParentID from CodeItems where ID = %1").arg(child)), leaf);
    QCOMPARE(w->findNode(itemKey(child)).parent(), w->findNode(itemKey(leaf)));
    QCOMPARE(imageOf(w->findNode(itemKey(leaf))), QStringLiteral("FOLDER"));
    QVERIFY(labelEditor(*w));
    QTest::keyClick(labelEditor(*w), Qt::Key_Escape);
    QCOMPARE(raw.text(QStringLiteral("select Description from CodeItems where ID = %1").arg(child)),
             QStringLiteral("New Code item"));
    QVERIFY(interaction.messages.isEmpty());
    w->close();
}

void tst_MainWindow::rename_emptyIsRefused()
{
    ProgramFolder folder;
    qint64 id = 0;
    {
        RawLibrary raw(folder.library);
        id = raw.addItem(0, QStringLiteral("Old name"));
    }
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    select(*w, itemKey(id));
    triggerAction(w->menuItem(QStringLiteral("mnuRename")));
    QVERIFY(labelEditor(*w));
    finishLabelEdit(*w, QString());
    QVERIFY2(interaction.messages.size() == 1, qPrintable(interaction.messageTexts().join('\n')));
    QCOMPARE(interaction.messages.first().request.text,
             QStringLiteral("You must enter some text for a description"));
    QCOMPARE(interaction.messages.first().request.title, QStringLiteral("Trovella Tool"));
    QCOMPARE(interaction.messages.first().request.icon, Interaction::Icon::Information);
    QCOMPARE(textOf(w->findNode(itemKey(id))), QStringLiteral("Old name"));
    QCOMPARE(RawLibrary(folder.library).text(QStringLiteral("select Description from CodeItems")),
             QStringLiteral("Old name"));

    // A rename that the library refuses keeps the old caption and is reported.
    RawLibrary(folder.library)
        .exec(QStringLiteral(
            "create trigger refuse before update on CodeItems begin select raise(abort, 'refused'); end"));
    interaction.clear();
    select(*w, itemKey(id));
    triggerAction(w->menuItem(QStringLiteral("mnuRename")));
    finishLabelEdit(*w, QStringLiteral("New name"));
    QCOMPARE(interaction.messages.size(), 1);
    QVERIFY2(interaction.messages.first().request.text.endsWith(
                 QStringLiteral("frmTrovella::tvCodeItems_AfterLabelEdit")),
             qPrintable(interaction.messages.first().request.text));
    QVERIFY(!interaction.messages.first().request.text.endsWith(
        QStringLiteral(" frmTrovella::tvCodeItems_AfterLabelEdit")));
    QCOMPARE(textOf(w->findNode(itemKey(id))), QStringLiteral("Old name"));
    w->close();
}

void tst_MainWindow::rootLabel_neverReachesLibrary()
{
    ProgramFolder folder;
    const qint64 only = RawLibrary(folder.library).addItem(0, QStringLiteral("only"));
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    select(*w, QStringLiteral("ROOT"));
    triggerAction(w->menuItem(QStringLiteral("mnuRename")));
    QVERIFY(!labelEditor(*w));
    QVERIFY(!(w->findNode(QStringLiteral("ROOT")).flags() & Qt::ItemIsEditable));
    // An edited caption that arrives while the root is selected renames nothing.
    QVERIFY(!w->tree()->model()->setData(w->findNode(itemKey(only)), QStringLiteral("Renamed root"),
                                         Qt::EditRole));
    QCOMPARE(textOf(w->findNode(itemKey(only))), QStringLiteral("only"));
    QCOMPARE(textOf(w->findNode(QStringLiteral("ROOT"))), QStringLiteral("Code Library"));
    QCOMPARE(RawLibrary(folder.library).items(), 1);
    QCOMPARE(RawLibrary(folder.library).text(QStringLiteral("select Description from CodeItems")),
             QStringLiteral("only"));
    // The Delete key and the delete command on the root do nothing.
    pressKeyOnTree(w->tree(), Qt::Key_Delete);
    triggerAction(w->menuItem(QStringLiteral("mnuDeleteCode")));
    QVERIFY(interaction.messages.isEmpty());
    QCOMPARE(RawLibrary(folder.library).items(), 1);
    w->close();
}

// The library has six items. Deleting "a" takes a, a1, a2 and a2x and leaves 2, while deleting the
// leaf a2x leaves 5. The question mentions child records only when the item has children.
void tst_MainWindow::delete_asksAndRemovesSubtree_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("remaining");
    QTest::newRow("subtree, yes") << "a"
                                  << "Delete selected Code and all child records ?" << int(Answer::Yes) << 2;
    QTest::newRow("subtree, no") << "a"
                                 << "Delete selected Code and all child records ?" << int(Answer::No) << 6;
    QTest::newRow("last child, yes") << "a2x"
                                     << "Delete selected Code ?" << int(Answer::Yes) << 5;
}

void tst_MainWindow::delete_asksAndRemovesSubtree()
{
    QFETCH(QString, target);
    QFETCH(QString, question);
    QFETCH(int, answer);
    QFETCH(int, remaining);
    ProgramFolder folder;
    QHash<QString, qint64> ids;
    {
        RawLibrary raw(folder.library);
        ids[QStringLiteral("a")] = raw.addItem(0, QStringLiteral("a"));
        ids[QStringLiteral("a1")] = raw.addItem(ids[QStringLiteral("a")], QStringLiteral("a1"));
        ids[QStringLiteral("a2")] = raw.addItem(ids[QStringLiteral("a")], QStringLiteral("a2"));
        ids[QStringLiteral("a2x")] = raw.addItem(ids[QStringLiteral("a2")], QStringLiteral("a2x"));
        ids[QStringLiteral("b")] = raw.addItem(0, QStringLiteral("b"));
        ids[QStringLiteral("b1")] = raw.addItem(ids[QStringLiteral("b")], QStringLiteral("b1"));
        raw.addBookmark(ids[QStringLiteral("a2x")], QStringLiteral("mark"));
        raw.addBookmark(ids[QStringLiteral("b1")], QStringLiteral("other"));
    }
    ScriptedInteraction interaction;
    interaction.answerMessages({Answer(answer)});
    auto w = startExposedWindow();
    QPersistentModelIndex node = w->findNode(itemKey(ids[target]));
    QPersistentModelIndex parent = node.parent();
    select(*w, itemKey(ids[target]));
    clickToolbarButton(*w, QStringLiteral("DELETE"));

    QCOMPARE(interaction.messages.size(), 1);
    const auto& ask = interaction.messages.first().request;
    QCOMPARE(ask.text, question);
    QCOMPARE(ask.title, QStringLiteral("Delete Code Record"));
    QCOMPARE(ask.buttons, Interaction::Buttons::YesNo);
    QCOMPARE(ask.icon, Interaction::Icon::Warning);
    RawLibrary raw(folder.library);
    QCOMPARE(raw.items(), remaining);
    if (Answer(answer) == Answer::No) {
        QVERIFY(w->findNode(itemKey(ids[target])).isValid());
        QCOMPARE(raw.scalar(QStringLiteral("select count(*) from Bookmarks")), 2);
        w->close();
        return;
    }
    QCOMPARE(raw.scalar(QStringLiteral("select count(*) from Bookmarks")), 1);
    // The tree lost the same nodes, and its key index with them.
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
        const bool stored =
            raw.scalar(QStringLiteral("select count(*) from CodeItems where ID = %1").arg(it.value())) == 1;
        QCOMPARE(w->findNode(itemKey(it.value())).isValid(), stored);
    }
    QVERIFY(w->selectedNode().isValid());
    if (target == QLatin1String("a2x")) {
        // The old parent is a leaf now.
        QCOMPARE(imageOf(parent), QStringLiteral("CHILD"));
        QVERIFY(!isOpen(parent));
    }
    w->close();
}

void tst_MainWindow::delete_failureRollsBackEverything()
{
    ProgramFolder folder;
    qint64 a = 0, refused = 0;
    {
        RawLibrary raw(folder.library);
        a = raw.addItem(0, QStringLiteral("a"));
        const qint64 a1 = raw.addItem(a, QStringLiteral("a1"));
        raw.addItem(a1, QStringLiteral("a1x"));
        refused = raw.addItem(a1, QStringLiteral("a1y"));
        raw.addItem(a, QStringLiteral("a2"));
        raw.addBookmark(a, QStringLiteral("mark"));
        raw.exec(QStringLiteral("create trigger refuse before delete on CodeItems when old.ID = %1 "
                                "begin select raise(abort, 'refused by test'); end")
                     .arg(refused));
    }
    ScriptedInteraction interaction;
    interaction.answerMessages({Answer::Yes});
    auto w = startExposedWindow();
    select(*w, itemKey(a));
    triggerAction(w->menuItem(QStringLiteral("mnuDeleteCode")));
    QCOMPARE(interaction.messages.size(), 2);
    const auto& report = interaction.messages.last().request;
    QVERIFY2(report.text.endsWith(QStringLiteral(" frmTrovella::DeleteCodeItem")), qPrintable(report.text));
    QVERIFY2(report.text.contains(QStringLiteral("refused by test")), qPrintable(report.text));
    QCOMPARE(report.title, QStringLiteral("Trovella Tool"));
    RawLibrary raw(folder.library);
    QCOMPARE(raw.items(), 5);
    QCOMPARE(raw.scalar(QStringLiteral("select count(*) from Bookmarks")), 1);
    QVERIFY(w->findNode(itemKey(a)).isValid());
    QCOMPARE(rowsOf(w->findNode(itemKey(a))), 2);
    QVERIFY(!w->database()->inTransaction());
    QVERIFY(!QGuiApplication::overrideCursor());
    w->close();
}

void tst_MainWindow::editMenu_followsSelection()
{
    ProgramFolder folder;
    const qint64 id = RawLibrary(folder.library).addItem(0, QStringLiteral("x"));
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    const QStringList followers{QStringLiteral("mnuRename"), QStringLiteral("mnuDeleteCode"),
                                QStringLiteral("mnuBookMark")};
    const QStringList always{QStringLiteral("mnuAddCode"), QStringLiteral("mnuExport"),
                             QStringLiteral("mnuImport")};
    select(*w, QStringLiteral("ROOT"));
    Q_EMIT qobject_cast<QMenu*>(w->menuItem(QStringLiteral("mnuEdit"))->menu())->aboutToShow();
    for (const QString& name : followers)
        QVERIFY2(!w->menuItem(name)->isEnabled(), qPrintable(name));
    for (const QString& name : always)
        QVERIFY2(w->menuItem(name)->isEnabled(), qPrintable(name));
    select(*w, itemKey(id));
    Q_EMIT qobject_cast<QMenu*>(w->menuItem(QStringLiteral("mnuEdit"))->menu())->aboutToShow();
    for (const QString& name : followers + always)
        QVERIFY2(w->menuItem(name)->isEnabled(), qPrintable(name));
    // Captions with their access keys.
    QCOMPARE(w->menuItem(QStringLiteral("mnuEdit"))->text(), QStringLiteral("&Edit"));
    QCOMPARE(w->menuItem(QStringLiteral("mnuDeleteCode"))->text(),
             QStringLiteral("&Delete Selected Code Item"));
    QCOMPARE(w->menuItem(QStringLiteral("mnuImport"))->text(), QStringLiteral("&Import Code here"));
    QCOMPARE(w->menuItem(QStringLiteral("mnuBookMark"))->text(), QStringLiteral("&BookMark Here"));
    // A new library can be made (the design left it disabled).
    QVERIFY(w->menuItem(QStringLiteral("mnuNewDatabase"))->isEnabled());
    w->close();
}

// ---------------------------------------------------------------------------------------------
// Commands and layout

void tst_MainWindow::previousNext_data()
{
    // With a and b under the root and b1 and b2 under b, the rows show the rule. Next goes to the
    // following sibling, without one to the first child, and otherwise stays. Previous goes to the
    // sibling before, without one to the parent, and stays on the root.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("expected");
    QTest::newRow("next sibling") << "a"
                                  << "Next"
                                  << "b";
    QTest::newRow("next on last sibling with children") << "b"
                                                        << "Next"
                                                        << "b1";
    QTest::newRow("next on last leaf") << "b2"
                                       << "Next"
                                       << "b2";
    QTest::newRow("next on root") << "ROOT"
                                  << "Next"
                                  << "a";
    QTest::newRow("previous sibling") << "b"
                                      << "Previous"
                                      << "a";
    QTest::newRow("previous on first child") << "b1"
                                             << "Previous"
                                             << "b";
    QTest::newRow("previous on first top level") << "a"
                                                 << "Previous"
                                                 << "ROOT";
    QTest::newRow("previous on root") << "ROOT"
                                      << "Previous"
                                      << "ROOT";
}

void tst_MainWindow::previousNext()
{
    QFETCH(QString, start);
    QFETCH(QString, button);
    QFETCH(QString, expected);
    ProgramFolder folder;
    QHash<QString, QString> keys{{QStringLiteral("ROOT"), QStringLiteral("ROOT")}};
    {
        RawLibrary raw(folder.library);
        keys[QStringLiteral("a")] = itemKey(raw.addItem(0, QStringLiteral("a")));
        const qint64 b = raw.addItem(0, QStringLiteral("b"));
        keys[QStringLiteral("b")] = itemKey(b);
        keys[QStringLiteral("b1")] = itemKey(raw.addItem(b, QStringLiteral("b1")));
        keys[QStringLiteral("b2")] = itemKey(raw.addItem(b, QStringLiteral("b2")));
    }
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    select(*w, keys[start]);
    clickToolbarButton(*w, button);
    QCOMPARE(frmTrovella::nodeKey(w->selectedNode()), keys[expected]);
    if (expected != start && expected != QLatin1String("ROOT"))
        QCOMPARE(w->statusPanelText(1), expected);
    QVERIFY(interaction.messages.isEmpty());
    w->close();
}

void tst_MainWindow::typedText_reachesLibraryWithoutFocusLoss_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("toolbar Next") << QStringLiteral("next");
    QTest::newRow("toolbar New") << QStringLiteral("new");
    QTest::newRow("window closed") << QStringLiteral("close");
}

// Toolbar buttons take no focus, so the text box never loses it; the typed code must still be kept.
void tst_MainWindow::typedText_reachesLibraryWithoutFocusLoss()
{
    QFETCH(QString, action);
    ProgramFolder folder;
    qint64 a = 0;
    {
        RawLibrary raw(folder.library);
        a = raw.addItem(0, QStringLiteral("a"));
        raw.addItem(0, QStringLiteral("b"));
    }
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    select(*w, itemKey(a));
    clickNode(w->tree(), w->findNode(itemKey(a)));
    auto* box = w->codeDetails()->textBox();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("kept"));
    if (action == QLatin1String("next"))
        clickToolbarButton(*w, QStringLiteral("Next"));
    else if (action == QLatin1String("new"))
        clickToolbarButton(*w, QStringLiteral("NEW"));
    else
        w->close();
    RawLibrary raw(folder.library);
    QCOMPARE(raw.text(QStringLiteral("select Code from CodeItems where ID = %1").arg(a)),
             QStringLiteral("kept"));
    if (action != QLatin1String("close"))
        w->close();
}

void tst_MainWindow::unsavableText_staysUntilGivenUp_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("another item clicked") << QStringLiteral("click");
    QTest::newRow("toolbar Next") << QStringLiteral("next");
    QTest::newRow("toolbar New") << QStringLiteral("new");
    QTest::newRow("window closed, text kept") << QStringLiteral("close no");
    QTest::newRow("window closed, text given up") << QStringLiteral("close yes");
}

// Another program holds the library's write lock: the typed text cannot be saved. It is reported and
// stays in the box on its item; closing the window asks before it goes.
void tst_MainWindow::unsavableText_staysUntilGivenUp()
{
    QFETCH(QString, action);
    ProgramFolder folder;
    qint64 a = 0, b = 0;
    {
        RawLibrary raw(folder.library);
        a = raw.addItem(0, QStringLiteral("a"));
        b = raw.addItem(0, QStringLiteral("b"));
    }
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    select(*w, itemKey(a));
    clickNode(w->tree(), w->findNode(itemKey(a)));
    auto lock = std::make_unique<RawLibrary>(folder.library);
    lock->exec(QStringLiteral("BEGIN IMMEDIATE"));
    const qint64 items = lock->items();
    auto* box = w->codeDetails()->textBox();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("typed"));
    interaction.answerMessages({Answer::Ok, action == QLatin1String("close yes") ? Answer::Yes : Answer::No});

    if (action == QLatin1String("click")) {
        select(*w, itemKey(b));
        clickNode(w->tree(), w->findNode(itemKey(b)));
    } else if (action == QLatin1String("next")) {
        clickToolbarButton(*w, QStringLiteral("Next"));
    } else if (action == QLatin1String("new")) {
        clickToolbarButton(*w, QStringLiteral("NEW"));
    } else {
        w->close();
    }
    QCoreApplication::processEvents();

    QVERIFY(!interaction.messages.isEmpty());
    QVERIFY2(interaction.messages.at(0).request.text.contains(QStringLiteral("CCodeItem::UpdateObject")),
             qPrintable(interaction.messageTexts().join(QLatin1Char('|'))));
    if (action.startsWith(QLatin1String("close"))) {
        QVERIFY(interaction.messages.size() >= 2);
        QCOMPARE(interaction.messages.at(1).request.buttons, Interaction::Buttons::YesNo);
        QCOMPARE(w->isVisible(), action == QLatin1String("close no"));
        if (action == QLatin1String("close yes"))
            return;
    } else {
        QCOMPARE(interaction.messages.size(), 1);
    }
    // Still on the item, with the text; the tree agrees.
    QCOMPARE(w->codeDetails()->itemKey(), QString::number(a));
    QCOMPARE(w->codeDetails()->CodeWindowText(), QStringLiteral("typed"));
    QCOMPARE(frmTrovella::nodeKey(w->tree()->currentIndex()), itemKey(a));
    QCOMPARE(lock->items(), items);

    // Once the lock is gone the next save keeps the text.
    lock.reset();
    interaction.clear();
    w->close();
    QVERIFY(!w->isVisible());
    RawLibrary raw(folder.library);
    QCOMPARE(raw.text(QStringLiteral("select Code from CodeItems where ID = %1").arg(a)),
             QStringLiteral("typed"));
}

void tst_MainWindow::findAndPrint_notYet()
{
    ProgramFolder folder;
    const qint64 item = RawLibrary(folder.library).addItem(0, QStringLiteral("shown"));
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    // FIND searches: no message, the search box takes the keys (tst_search_window has the rest).
    interaction.clear();
    clickToolbarButton(*w, QStringLiteral("mnuFind"));
    QCOMPARE(interaction.messages.size(), 0);
    // The toolbar's buttons are the menus' own commands, one action each; the menus show no images.
    for (const auto& [button, item] : {std::pair{"OPENDB", "mnuOpenDatabase"},
                                       {"NEW", "mnuAddCode"},
                                       {"DELETE", "mnuDeleteCode"},
                                       {"mnuFind", "mnuFind"},
                                       {"PRINT", "mnuPrint"},
                                       {"VIEWBOOKMARKS", "mnuViewBookMarks"},
                                       {"BOOKMARK", "mnuBookMark"},
                                       {"SETTINGS", "mnuSettings"}}) {
        QAction* action = w->menuItem(QString::fromLatin1(item));
        QVERIFY2(action && action == w->toolbarButton(QString::fromLatin1(button)), button);
        QVERIFY(!action->isIconVisibleInMenu());
    }
    QCOMPARE(w->toolbarButton(QStringLiteral("FIND")), nullptr);
    // The tooltips as designed, each with its command's key.
    QCOMPARE(w->toolbarButton(QStringLiteral("BOOKMARK"))->toolTip(),
             QStringLiteral("Add Bookmark to selected Code Item (Ctrl+B)"));
    QCOMPARE(w->toolbarButton(QStringLiteral("OPENDB"))->toolTip(), QStringLiteral("Open Database (Ctrl+O)"));
    QVERIFY(w->toolbarButton(QStringLiteral("SEP1"))->isSeparator());
    // The eleven of the design, then the code pane's own "Copy Code".
    QCOMPARE(w->toolbar()->actions().size(), 12);
    QCOMPARE(w->toolbar()->actions().last()->objectName(), QStringLiteral("COPYCODE"));
    // The print button follows the details view.
    clickNode(w->tree(), w->findNode(itemKey(item)));
    QVERIFY(w->codeDetails()->showView(QStringLiteral("FILES")));
    QVERIFY(!w->toolbarButton(QStringLiteral("PRINT"))->isEnabled());
    QVERIFY(w->codeDetails()->showView(QStringLiteral("CODE")));
    QVERIFY(w->toolbarButton(QStringLiteral("PRINT"))->isEnabled());
    w->close();
}

// The rows lie on both sides of the lower limit: 1499 twips becomes 1500, and 1500 is taken as it
// is. A width far beyond the window becomes the upper limit.
void tst_MainWindow::layoutClamps_data()
{
    QTest::addColumn<int>("wanted");
    QTest::addColumn<QString>("expected"); // "min", "max" or "same"
    QTest::newRow("far left") << 0 << "min";
    QTest::newRow("just below the minimum") << 1499 << "min";
    QTest::newRow("minimum") << 1500 << "same";
    QTest::newRow("inside") << 4500 << "same";
    QTest::newRow("far right") << 100000 << "max";
}

void tst_MainWindow::layoutClamps()
{
    QFETCH(int, wanted);
    QFETCH(QString, expected);
    ProgramFolder folder;
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    // The upper limit is measured from the window's outer width and leaves 1500 twips on the
    // right. In a frame 11000 twips wide, a wanted width of 100000 ends up as 9500.
    const double outer = Twips::fromPixelsX(w->frameGeometry().width(), w.get());
    w->ArrangeControls(wanted);
    const double result = expected == QLatin1String("min")   ? 1500
                          : expected == QLatin1String("max") ? outer - 1500
                                                             : wanted;
    QCOMPARE(w->tree()->width(), Twips::toPixelsX(result, w.get()));
    // The details pane starts 25 twips right of the tree and leaves 50 twips in all.
    const int clientWidth = w->centralWidget()->width();
    QCOMPARE(w->codeDetails()->x(), Twips::toPixelsX(result + 25, w.get()));
    // The width is worked out in twips and turned into pixels, and the widths that go into it have
    // been rounded already. One pixel of difference is therefore accepted here, though not for the
    // position.
    QVERIFY(qAbs(w->codeDetails()->width() -
                 Twips::toPixelsX(Twips::fromPixelsX(clientWidth, w.get()) -
                                      (Twips::fromPixelsX(w->tree()->width(), w.get()) + 50),
                                  w.get())) <= 1);
    // The tree's column (the search box over the tree) beside the details.
    QCOMPARE(w->codeDetails()->y(), w->tree()->parentWidget()->y());
    QCOMPARE(w->codeDetails()->height(), w->tree()->parentWidget()->height());
    w->close();
}

void tst_MainWindow::splitterDrag_clamps()
{
    ProgramFolder folder;
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    auto* grip = w->findChild<QWidget*>(QStringLiteral("imgSplitter"));
    auto* bar = w->findChild<QWidget*>(QStringLiteral("picSplitter"));
    QVERIFY(grip && bar);
    QCOMPARE(grip->cursor().shape(), Qt::SizeHorCursor);
    // The grip is the splitter's handle at the tree's right edge (its grab area a little wider).
    QVERIFY(grip->x() <= w->tree()->width() && grip->geometry().right() >= w->tree()->width());
    QTest::mousePress(grip, Qt::LeftButton, {}, QPoint(1, 5));
    QVERIFY(bar->isVisible());
    // The event is built by hand so that it reports the left button as held, which is what makes a
    // movement a drag. The position lies far outside the grip, and the global position is derived
    // from it so that the two agree.
    QMouseEvent farLeft(QEvent::MouseMove, QPointF(-5000, 5), grip->mapToGlobal(QPointF(-5000, 5)),
                        Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grip, &farLeft);
    // The bar stops at the same limits as ArrangeControls: 1500 twips from the left, and 1500
    // twips short of the outer width on the right.
    QCOMPARE(bar->x(), Twips::toPixelsX(1500, w.get()));
    QMouseEvent farRight(QEvent::MouseMove, QPointF(5000, 5), grip->mapToGlobal(QPointF(5000, 5)),
                         Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grip, &farRight);
    const double outer = Twips::fromPixelsX(w->frameGeometry().width(), w.get());
    QCOMPARE(bar->x(), Twips::toPixelsX(outer - 1500, w.get()));
    // Letting go hides the bar and gives the tree the width the bar had reached. The release is as
    // far out as the last move, so the limit has to hold here too.
    QTest::mouseRelease(grip, Qt::LeftButton, {}, QPoint(5000, 5));
    QVERIFY(!bar->isVisible());
    QCOMPARE(w->tree()->width(), Twips::toPixelsX(outer - 1500, w.get()));
    w->close();
}

void tst_MainWindow::bookmarksPane_quarterOfClient()
{
    ProgramFolder folder;
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    w->resize(900, 600);
    QCoreApplication::processEvents();
    const double client = Twips::fromPixelsY(
        w->centralWidget()->height() + w->toolbar()->height() + w->statusBar()->height(), w.get());
    QVERIFY(w->bookmarkList()->isVisible());
    QVERIFY(qAbs(w->bookmarkList()->height() - Twips::toPixelsY(int(client / 4), w.get())) <= 1);
    QWidget* column = w->tree()->parentWidget(); // the search box over the tree
    QCOMPARE(w->bookmarkList()->y(), column->y() + column->height());
    const int treeHeightWithPane = w->tree()->height();
    clickToolbarButton(*w, QStringLiteral("VIEWBOOKMARKS"));
    QVERIFY(!w->bookmarksVisible());
    QVERIFY(!w->bookmarkList()->isVisible());
    QVERIFY(!w->menuItem(QStringLiteral("mnuViewBookMarks"))->isChecked());
    QVERIFY(!w->toolbarButton(QStringLiteral("VIEWBOOKMARKS"))->isChecked());
    QCOMPARE(column->height(), w->centralWidget()->height());
    QVERIFY(w->tree()->height() > treeHeightWithPane);
    triggerAction(w->menuItem(QStringLiteral("mnuViewBookMarks")));
    QVERIFY(w->bookmarksVisible());
    QVERIFY(w->toolbarButton(QStringLiteral("VIEWBOOKMARKS"))->isChecked());
    QCOMPARE(w->tree()->height(), treeHeightWithPane);

    // The progress bar sits in the second panel while shown.
    w->ShowProgressBar(true);
    QVERIFY(w->progressBar()->isVisible());
    QWidget* panel = w->progressBar()->parentWidget();
    QVERIFY(panel);
    QCOMPARE(panel->objectName(), QStringLiteral("StatusBar1Panel2"));
    QCOMPARE(panel->parentWidget(), w->statusBar());
    QCoreApplication::processEvents();
    QVERIFY(panel->rect().contains(w->progressBar()->geometry()));
    QVERIFY(w->progressBar()->width() >= panel->width() - 2);
    QCOMPARE(w->progressBar()->value(), 1);
    w->ShowProgressBar(false);
    QVERIFY(!w->progressBar()->isVisible());
    QCOMPARE(w->progressBar()->parentWidget(), w.get());
    QVERIFY(!w->statusPanelText(3).isEmpty());
    w->close();
}

// ---------------------------------------------------------------------------------------------
// Shutdown

void tst_MainWindow::unload_savesLayout_data()
{
    QTest::addColumn<bool>("saveLayout");
    QTest::addColumn<bool>("minimized");
    QTest::newRow("save") << true << false;
    QTest::newRow("save while minimized") << true << true;
    QTest::newRow("no saving") << false << false;
}

void tst_MainWindow::unload_savesLayout()
{
    QFETCH(bool, saveLayout);
    QFETCH(bool, minimized);
    ProgramFolder folder;
    SettingsStore::writeBool(QStringLiteral("SaveFormLayout"), saveLayout);
    SettingsStore::writeBool(QStringLiteral("CompactOnExit"), false);
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    w->move(Twips::toPixelsX(3000, w.get()), Twips::toPixelsY(1500, w.get()));
    const QSize frame = w->frameGeometry().size() - w->size();
    w->resize(Twips::toPixelsX(9000, w.get()) - frame.width(),
              Twips::toPixelsY(6000, w.get()) - frame.height());
    QCoreApplication::processEvents();
    w->ArrangeControls(2400);
    if (w->bookmarksVisible())
        triggerAction(w->menuItem(QStringLiteral("mnuViewBookMarks")));
    QVERIFY(!w->bookmarksVisible());
    if (minimized) {
        w->showMinimized();
        QCoreApplication::processEvents();
    }
    w->close();
    QVERIFY(interaction.messages.isEmpty());
    const bool layoutWritten = saveLayout && !minimized;
    const QStringList layoutKeys{QStringLiteral("MainLeft"), QStringLiteral("MainTop"),
                                 QStringLiteral("MainWidth"), QStringLiteral("MainHeight"),
                                 QStringLiteral("TreeWidth")};
    for (const QString& key : layoutKeys)
        QCOMPARE(!SettingsStore::readText(key).isEmpty(), layoutWritten);
    if (layoutWritten) {
        QCOMPARE(SettingsStore::readText(QStringLiteral("MainLeft")), QStringLiteral("3000"));
        QCOMPARE(SettingsStore::readText(QStringLiteral("MainTop")), QStringLiteral("1500"));
        QCOMPARE(SettingsStore::readText(QStringLiteral("MainWidth")), QStringLiteral("9000"));
        QCOMPARE(SettingsStore::readText(QStringLiteral("TreeWidth")), QStringLiteral("2400"));
    }
    QCOMPARE(SettingsStore::readText(QStringLiteral("ViewBookMarks")),
             saveLayout ? QStringLiteral("False") : QString());
    w.reset();
    // The option flags are always written when the window goes.
    QCOMPARE(SettingsStore::readText(QStringLiteral("SaveFormLayout")),
             saveLayout ? QStringLiteral("True") : QStringLiteral("False"));
    QCOMPARE(SettingsStore::readText(QStringLiteral("CompactOnExit")), QStringLiteral("False"));
    QCOMPARE(SettingsStore::readText(QStringLiteral("BackupAtStart")), QStringLiteral("False"));
}

void tst_MainWindow::restoredLayout_fitsTheScreen_data()
{
    QTest::addColumn<QRect>("outer");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("fitted");
    const QRect screen(0, 0, 1920, 1080);
    QTest::newRow("inside") << QRect(100, 100, 800, 600) << screen << QRect(100, 100, 800, 600);
    QTest::newRow("twice the screen (a doubled scale factor)")
        << QRect(200, 150, 2556, 1574) << screen << QRect(0, 0, 1920, 1080);
    QTest::newRow("off the right and bottom edges")
        << QRect(1800, 1000, 800, 600) << screen << QRect(1120, 480, 800, 600);
    QTest::newRow("above and left of the screen")
        << QRect(-500, -40, 800, 600) << screen << QRect(0, 0, 800, 600);
    QTest::newRow("a panel at the top, a second screen on the right")
        << QRect(1900, 0, 800, 600) << QRect(1920, 32, 1280, 992) << QRect(1920, 32, 800, 600);
    QTest::newRow("no screen known") << QRect(5, 5, 9000, 9000) << QRect() << QRect(5, 5, 9000, 9000);
}

void tst_MainWindow::restoredLayout_fitsTheScreen()
{
    QFETCH(QRect, outer);
    QFETCH(QRect, available);
    QFETCH(QRect, fitted);
    QCOMPARE(WindowPlacement::fitted(outer, available), fitted);
}

// A layout saved on a larger screen: the window is shown inside this one, and an unchanged window
// writes back what was saved.
void tst_MainWindow::restoredLayout_largerThanTheScreen()
{
    ProgramFolder folder;
    SettingsStore::writeBool(QStringLiteral("SaveFormLayout"), true);
    SettingsStore::writeBool(QStringLiteral("CompactOnExit"), false);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QStringList saved{QString::number(Twips::fromPixelsX(screen.width() / 2)),
                            QString::number(Twips::fromPixelsY(screen.height() / 2)),
                            QString::number(Twips::fromPixelsX(screen.width() * 2)),
                            QString::number(Twips::fromPixelsY(screen.height() * 2))};
    const QStringList keys{QStringLiteral("MainLeft"), QStringLiteral("MainTop"), QStringLiteral("MainWidth"),
                           QStringLiteral("MainHeight")};
    for (int i = 0; i < keys.size(); ++i)
        SettingsStore::writeText(keys.at(i), saved.at(i));
    SettingsStore::sync();
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    QVERIFY2(screen.contains(w->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                 .arg(w->frameGeometry().x())
                                                                 .arg(w->frameGeometry().y())
                                                                 .arg(w->frameGeometry().width())
                                                                 .arg(w->frameGeometry().height())));
    QVERIFY(screen.contains(w->mapToGlobal(w->statusBar()->geometry().bottomRight())));
    w->close();
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(SettingsStore::readText(keys.at(i)), saved.at(i));
}

void tst_MainWindow::exitCompaction_keepsContentAndLeftover()
{
    ProgramFolder folder;
    {
        RawLibrary raw(folder.library);
        // A table with a blob of 2,000,000 bytes is filled and dropped again. SQLite keeps the
        // freed pages in the file, so the compaction has something to gain and the file has to be
        // smaller afterwards.
        raw.exec(QStringLiteral("create table Scratch (b blob)"));
        raw.exec(QStringLiteral("insert into Scratch values (zeroblob(2000000))"));
        raw.addItem(0, QStringLiteral("kept"));
        raw.exec(QStringLiteral("drop table Scratch"));
    }
    const qint64 before = QFileInfo(folder.library).size();
    // A leftover scratch file may be the only copy of some library: it is never touched.
    const QString leftover = folder.path(QStringLiteral("dbbackup.mdb"));
    {
        QFile f(leftover);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("only copy of something");
    }
    const QByteArray leftoverHash = fileHash(leftover);
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    w->close();
    QVERIFY2(interaction.messages.isEmpty(), qPrintable(interaction.messageTexts().join('\n')));
    QVERIFY(QFileInfo(folder.library).size() < before);
    QCOMPARE(RawLibrary(folder.library).text(QStringLiteral("select Description from CodeItems")),
             QStringLiteral("kept"));
    QCOMPARE(fileHash(leftover), leftoverHash);
    // Nothing else is left beside the library.
    QCOMPARE(QDir(folder.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Kills a compaction run in a child process at moments spread over its whole length, and at the
// moments the scratch copy appears, stops growing and is renamed; the library must be whole each time.
void tst_MainWindow::exitCompaction_survivesKill()
{
    QTemporaryDir dir;
    const QString library = dir.filePath(QStringLiteral("Trovella.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(library));
    {
        RawLibrary raw(library);
        raw.exec(QStringLiteral("begin"));
        // The 3000 rows of 8000 digits each make about 24 MB, which keeps the copying busy for a
        // while. Deleting every third row then leaves gaps for the compaction to close.
        for (int i = 0; i < 3000; ++i)
            raw.exec(
                QStringLiteral("insert into CodeItems (ParentID, Description, Code) values (0, 'item %1', "
                               "hex(randomblob(4000)))")
                    .arg(i));
        raw.exec(QStringLiteral("delete from CodeItems where ID % 3 = 0"));
        raw.exec(QStringLiteral("commit"));
    }
    // Sums up the library in one string: the integrity check, the number of items and the total
    // length of their code. With ids from 1 to 3000 and a third deleted, that is
    // "ok/2000/16000000". A damaged file, a lost row or a shortened text each changes it.
    auto contentOf = [&library]() -> QString {
        RawLibrary raw(library);
        return raw.text(QStringLiteral("pragma integrity_check")) + QLatin1Char('/') +
               QString::number(raw.items()) + QLatin1Char('/') +
               raw.text(QStringLiteral("select sum(length(Code)) from CodeItems"));
    };
    const QString expected = contentOf();
    QVERIFY(expected.startsWith(QStringLiteral("ok/")));

    auto runChild = [&library]() {
        auto child = std::make_unique<QProcess>();
        child->setProgram(QCoreApplication::applicationFilePath());
        child->setArguments({QStringLiteral("--compact"), library});
        child->start();
        child->waitForStarted();
        return child;
    };
    QElapsedTimer timer;
    timer.start();
    {
        auto child = runChild();
        QVERIFY(child->waitForFinished(60000));
        QCOMPARE(child->exitCode(), 0);
    }
    // One undisturbed run gives the length over which the kills are spread, in microseconds as
    // usleep wants it. The lower bound keeps the range for the random delays from being empty.
    const qint64 fullRun = qMax<qint64>(timer.nsecsElapsed() / 1000, 1000); // microseconds
    QCOMPARE(contentOf(), expected);

    auto scratchFiles = [&dir]() {
        QStringList names =
            QDir(dir.path())
                .entryList({QStringLiteral(".Trovella.mdb.compact-*"), QStringLiteral("dbbackup.mdb")},
                           QDir::Files | QDir::Hidden);
        return names;
    };
    // A new inode at the library's path is the sign that the rename has taken place. 0 stands for
    // a path that could not be examined.
    auto inodeOf = [](const QString& path) {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };

    // Moments: spread evenly, at random, and at the observed steps.
    QList<qint64> delays;
    // The delays are 0, 1/16, 2/16 and so on up to 15/16 of the full run, so the first kill comes
    // right after the start and the last shortly before the end.
    for (int i = 0; i < 16; ++i)
        delays << fullRun * i / 16;
    for (int i = 0; i < 8; ++i)
        delays << QRandomGenerator::global()->bounded(fullRun);
    for (qint64 delay : delays) {
        auto child = runChild();
        ::usleep(useconds_t(delay));
        ::kill(pid_t(child->processId()), SIGKILL);
        child->waitForFinished();
        QCOMPARE(contentOf(), expected);
    }
    const QStringList steps{QStringLiteral("scratch appears"), QStringLiteral("scratch complete"),
                            QStringLiteral("renamed")};
    for (const QString& step : steps) {
        // Copies left by the kills before are noted, so that only a file made by this child counts
        // as its scratch copy. The inode is taken for the same reason, as the state before the
        // run.
        const QStringList leftovers = scratchFiles();
        const ino_t inode = inodeOf(library);
        auto child = runChild();
        qint64 lastSize = -1;
        int stableRounds = 0;
        QElapsedTimer wait;
        wait.start();
        // The time limit ends the watching when a step is not observed. The child is killed then
        // too, and the library is checked as after the other kills.
        while (child->state() == QProcess::Running && wait.elapsed() < 20000) {
            QStringList now = scratchFiles();
            for (const QString& old : leftovers)
                now.removeAll(old);
            bool hit = false;
            if (step == QLatin1String("scratch appears"))
                hit = !now.isEmpty();
            else if (step == QLatin1String("scratch complete") && !now.isEmpty()) {
                const qint64 size = QFileInfo(dir.filePath(now.first())).size();
                // The copy counts as complete when its size has stayed the same, above zero, for
                // three looks in a row. Sizes of 4096, 8192, 8192, 8192, 8192 give the rounds 0,
                // 0, 1, 2, 3, and the last of them is the hit.
                stableRounds = size == lastSize && size > 0 ? stableRounds + 1 : 0;
                lastSize = size;
                hit = stableRounds >= 3;
            } else if (step == QLatin1String("renamed"))
                hit = inodeOf(library) != inode;
            if (hit)
                break;
            ::usleep(50);
        }
        ::kill(pid_t(child->processId()), SIGKILL);
        child->waitForFinished();
        QVERIFY2(QFile::exists(library), qPrintable(step));
        QCOMPARE(contentOf(), expected);
    }
}

// The re-executed test binary: holds the instance lock, or runs one compaction.
// ---------------------------------------------------------------------------------------------
// Keys, new library, recent libraries, exit compaction that does not pay

void tst_MainWindow::shortcuts_standardKeysShown_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QKeySequence>("key");
    // The platform's key; where the platform names none, the usual one.
    auto standard = [](QKeySequence::StandardKey k, QKeySequence usual) {
        // A platform may bind several keys to one command, and the first of them is the one
        // expected. An empty list gives the fallback, so each row has a key.
        return QKeySequence::keyBindings(k).value(0, usual);
    };
    QTest::newRow("new library") << "mnuNewDatabase" << standard(QKeySequence::New, Qt::CTRL | Qt::Key_N);
    QTest::newRow("open library") << "mnuOpenDatabase" << standard(QKeySequence::Open, Qt::CTRL | Qt::Key_O);
    QTest::newRow("print") << "mnuPrint" << standard(QKeySequence::Print, Qt::CTRL | Qt::Key_P);
    QTest::newRow("exit") << "mnuExit" << standard(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q);
    QTest::newRow("delete") << "mnuDeleteCode" << standard(QKeySequence::Delete, Qt::Key_Delete);
    QTest::newRow("help") << "mnuShortcuts" << standard(QKeySequence::HelpContents, Qt::Key_F1);
    QTest::newRow("add code") << "mnuAddCode" << QKeySequence(Qt::Key_Insert);
    QTest::newRow("rename") << "mnuRename" << QKeySequence(Qt::Key_F2);
    QTest::newRow("bookmark") << "mnuBookMark" << QKeySequence(Qt::CTRL | Qt::Key_B);
    QTest::newRow("reload") << "mnuReload" << QKeySequence(Qt::Key_F5);
}

// The keys are on the commands, so the menus show them, and the toolbar's tooltips name them.
void tst_MainWindow::shortcuts_standardKeysShown()
{
    QFETCH(QString, command);
    QFETCH(QKeySequence, key);
    ProgramFolder folder;
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    QVERIFY(!key.isEmpty());
    QVERIFY2(w->menuItem(command), qPrintable(command));
    QCOMPARE(w->menuItem(command)->shortcut(), key);
    QCOMPARE(
        w->toolbarButton(QStringLiteral("DELETE"))->toolTip(),
        QStringLiteral("Delete Selected Code Item (%1)")
            .arg(
                QKeySequence::keyBindings(QKeySequence::Delete).value(0).toString(QKeySequence::NativeText)));
    // A table of two columns, keys and command, each key's column wide enough for its text (a message
    // box with tabs ran them together: "Ctrl+Shift+BBookmarks").
    ScriptedDesktop desktop;
    int shown = 0;
    bool found = false;
    desktop.onShowModal = [&](QDialog& dialog) {
        ++shown;
        auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("tblShortcuts"));
        if (!table)
            return 0;
        dialog.show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(&dialog)); }();
        [&] { QCOMPARE(table->columnCount(), 2); }();
        const QString keys = key.toString(QKeySequence::NativeText);
        const QString caption = w->menuItem(command)->text().remove(QLatin1Char('&'));
        for (int row = 0; row < table->rowCount(); ++row) {
            const QString cellKeys = table->item(row, 0)->text();
            [&] {
                QVERIFY2(table->columnWidth(0) >= table->fontMetrics().horizontalAdvance(cellKeys) + 2,
                         qPrintable(cellKeys));
            }();
            if (cellKeys == keys && table->item(row, 1)->text() == caption)
                found = true;
        }
        return 0;
    };
    triggerAction(w->menuItem(QStringLiteral("mnuShortcuts")));
    QCOMPARE(shown, 1);
    QVERIFY(interaction.messages.isEmpty());
    QVERIFY2(found, qPrintable(command));
    w->close();
}

// The keys no menu shows (the find bar's, the text box's own) are in the list too.
void tst_MainWindow::shortcuts_codeBoxKeysListed()
{
    ProgramFolder folder;
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    ScriptedDesktop desktop;
    QStringList listed;
    desktop.onShowModal = [&](QDialog& dialog) {
        if (auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("tblShortcuts")))
            for (int row = 0; row < table->rowCount(); ++row)
                listed.append(table->item(row, 0)->text() + QStringLiteral(" | ") +
                              table->item(row, 1)->text());
        return 0;
    };
    triggerAction(w->menuItem(QStringLiteral("mnuShortcuts")));
    for (const char* row :
         {"Ctrl+H | Find and Replace", "Ctrl+Z | Undo (in the text)",
          "Ctrl+Y, Ctrl+Shift+Z | Redo (in the text)", "Ctrl++, Ctrl+= | Zoom in (in the text)",
          "Ctrl+- | Zoom out (in the text)", "Ctrl+0 | Normal size (in the text)",
          "Ctrl+Wheel | Zoom in or out (in the text)"})
        QVERIFY2(listed.contains(QLatin1String(row)), qPrintable(listed.join(QLatin1Char('\n'))));
    w->close();
}

// No key of the window's is given twice, and none takes a key another part of the program has.
void tst_MainWindow::shortcuts_uniqueAndClearOfOthers()
{
    ProgramFolder folder;
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    // Collects the names of the actions under each key they use. An entry with two names is a
    // clash, since Qt then treats the key as ambiguous and runs neither command.
    QHash<QKeySequence, QStringList> owners;
    for (QAction* action : w->findChildren<QAction*>())
        for (const QKeySequence& key : action->shortcuts())
            owners[key] << action->objectName();
    QStringList faults;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        if (it.value().size() > 1)
            faults << it.key().toString() + QStringLiteral(": ") + it.value().join(QStringLiteral(", "));
    const QList<QKeySequence> others{QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::Key_F3),
                                     QKeySequence(Qt::SHIFT | Qt::Key_F3), QKeySequence(Qt::Key_Escape),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)};
    // The commands these keys belong to: Find and its next and previous hit, Copy Code.
    const QStringList rightful{QStringLiteral("mnuFind"), QStringLiteral("mnuFindNext"),
                               QStringLiteral("mnuFindPrevious"), QStringLiteral("COPYCODE")};
    for (const QKeySequence& key : others)
        for (const QString& name : owners.value(key))
            if (!rightful.contains(name))
                faults << key.toString() + QStringLiteral(" is taken by ") + name;
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    w->close();
}

// F2 runs the rename command: the label editor opens on an item, and the root is not renamed.
void tst_MainWindow::shortcuts_f2RenamesThroughTheCommand()
{
    ProgramFolder folder;
    const qint64 id = RawLibrary(folder.library).addItem(0, QStringLiteral("named"));
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    // Shortcuts work in the active window only, so it is activated before the first key. The root
    // is tried first, while no editor can be open from the other case.
    w->activateWindow();
    select(*w, QStringLiteral("ROOT"));
    w->tree()->setFocus();
    QTest::keyClick(w->tree(), Qt::Key_F2);
    QVERIFY(!labelEditor(*w));
    select(*w, itemKey(id));
    w->tree()->setFocus();
    QTest::keyClick(w->tree(), Qt::Key_F2);
    QTRY_VERIFY(labelEditor(*w));
    QCOMPARE(labelEditor(*w)->text(), QStringLiteral("named"));
    QVERIFY(interaction.messages.isEmpty());
    w->close();
}

// F5 opens the library again: what another program added meanwhile shows.
void tst_MainWindow::shortcuts_f5ReloadsTheLibrary()
{
    ProgramFolder folder;
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    QCOMPARE(w->tree()->model()->rowCount(w->findNode(QStringLiteral("ROOT"))), 0);
    // The row is added through a connection that closes at the end of the statement. The window is
    // not told of it, so the node can appear only by reading the library again.
    const qint64 id = RawLibrary(folder.library).addItem(0, QStringLiteral("added outside"));
    QTest::keyClick(w.get(), Qt::Key_F5);
    QVERIFY(w->findNode(itemKey(id)).isValid());
    QVERIFY(w->database());
    QCOMPARE(w->currentLibraryPath(), folder.library);
    QVERIFY2(interaction.messages.isEmpty(), qPrintable(interaction.messageTexts().join('\n')));
    w->close();
}

// Alt+E is the Edit menu's alone; the tabs' access keys are no menu's.
void tst_MainWindow::accessKeys_noClashInTheWindow()
{
    ProgramFolder folder;
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    // Finds the letter after the ampersand and lowers it, so "&Edit" gives e and two texts clash
    // whatever their case. A text without an access key gives a null character, and the check
    // below leaves those out because several texts may lack one.
    auto accessKey = [](const QString& text) {
        const qsizetype at = text.indexOf(QRegularExpression(QStringLiteral("&[^&]")));
        return at < 0 ? QChar() : text.at(at + 1).toLower();
    };
    QHash<QChar, QStringList> owners;
    for (QAction* menu : w->menuBar()->actions())
        owners[accessKey(menu->text())] << menu->text();
    QTabBar* tabs = w->codeDetails()->tabStrip();
    QVERIFY(tabs && tabs->count() == 4);
    for (int i = 0; i < tabs->count(); ++i)
        owners[accessKey(tabs->tabText(i))] << tabs->tabText(i);
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        QVERIFY2(it.key().isNull() || it.value().size() == 1,
                 qPrintable(it.value().join(QStringLiteral(", "))));
    QCOMPARE(owners.value(QLatin1Char('e')), QStringList{QStringLiteral("&Edit")});
    w->close();
}

// "New Trovella Database" makes an empty library where the user says and opens it.
void tst_MainWindow::newDatabase_createsAndOpens()
{
    ProgramFolder folder;
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    RawLibrary(folder.library).addItem(0, QStringLiteral("old library's"));
    const QString made = folder.path(QStringLiteral("Fresh Library")); // the suffix is added
    interaction.answerFiles({made});
    triggerAction(w->menuItem(QStringLiteral("mnuNewDatabase")));
    const QString path = made + QStringLiteral(".mdb");
    QVERIFY2(interaction.messages.isEmpty(), qPrintable(interaction.messageTexts().join('\n')));
    QCOMPARE(interaction.fileDialogs.size(), 1);
    QVERIFY(interaction.fileDialogs.first().request.save);
    QVERIFY(!interaction.fileDialogs.first().request.confirmOverwrite);
    QCOMPARE(w->currentLibraryPath(), path);
    QVERIFY(w->database());
    QCOMPARE(w->tree()->model()->rowCount(w->findNode(QStringLiteral("ROOT"))), 0);
    QVERIFY(w->toolbar()->isEnabled());
    QCOMPARE(SettingsStore::readText(QStringLiteral("LastDB")), path);
    QCOMPARE(RecentLibraries::paths().value(0), path);
    QCOMPARE(RawLibrary(path).items(), qint64(0));
    QCOMPARE(RawLibrary(path).text(QStringLiteral("select Version from CodeDBVersion")),
             LibrarySchema::VersionText);
    w->close();
}

void tst_MainWindow::newDatabase_refusedChangesNothing_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("told");
    QTest::newRow("a file is there") << "file"
                                     << "already exists";
    QTest::newRow("a folder is there") << "folder"
                                       << "already exists";
    QTest::newRow("a folder that does not exist") << "missing folder"
                                                  << "could not be created";
    QTest::newRow("the disk is full") << "full"
                                      << "could not be created";
}

void tst_MainWindow::newDatabase_refusedChangesNothing()
{
    QFETCH(QString, where);
    QFETCH(QString, told);
    ProgramFolder folder;
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    const DbConnectionPtr before = w->database();
    QString path = folder.path(QStringLiteral("target.mdb"));
    if (where == QLatin1String("file"))
        QVERIFY(writeFileForTest(path, "someone's notes"));
    else if (where == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(path));
    else if (where == QLatin1String("missing folder"))
        path = folder.path(QStringLiteral("no such folder/target.mdb"));
    const QStringList filesBefore =
        QDir(folder.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QByteArray contentBefore = fileHash(path);
    interaction.answerFiles({path});
    struct rlimit limit
    {
    };
    getrlimit(RLIMIT_FSIZE, &limit);
    const struct rlimit saved = limit;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (where == QLatin1String("full")) {
        limit.rlim_cur = 1024; // no page of a library fits: the writes fail as on a full disk
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    triggerAction(w->menuItem(QStringLiteral("mnuNewDatabase")));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(interaction.messages.size(), 1);
    const auto& message = interaction.messages.first().request;
    QVERIFY2(message.text.contains(told) && message.text.contains(QDir::toNativeSeparators(path)),
             qPrintable(message.text));
    QCOMPARE(message.icon, Interaction::Icon::Warning);
    QCOMPARE(w->database(), before);
    QCOMPARE(w->currentLibraryPath(), folder.library);
    QCOMPARE(SettingsStore::readText(QStringLiteral("LastDB")), folder.library);
    QCOMPARE(QDir(folder.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             filesBefore);
    QCOMPARE(fileHash(path), contentBefore);
    w->close();
}

// The File menu lists the last eight libraries opened, most recent first, each with its full path.
void tst_MainWindow::recentLibraries_lastEightMostRecentFirst()
{
    ProgramFolder folder;
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    // The recent libraries sit with the library commands, above printing.
    QStringList fileMenu;
    for (QAction* a : w->menuItem(QStringLiteral("mnuFile"))->menu()->actions())
        if (!a->isSeparator())
            fileMenu << a->objectName();
    QCOMPARE(fileMenu, (QStringList{"mnuNewDatabase", "mnuOpenDatabase", "mnuRecent", "mnuReload", "mnuPrint",
                                    "mnuExportPdf", "mnuImportFile", "mnuImportFolder", "mnuExportFolder",
                                    "mnuExportMarkdown", "mnuExportVsCode", "mnuExit"}));
    QStringList opened{folder.library};
    for (int i = 1; i <= 9; ++i) {
        const QString path = folder.path(QStringLiteral("lib%1.mdb").arg(i));
        QVERIFY(LibrarySchema::createEmptyLibrary(path));
        interaction.answerFiles({path});
        triggerAction(w->menuItem(QStringLiteral("mnuOpenDatabase")));
        QVERIFY(w->database());
        opened.prepend(path);
    }
    // The same file under another spelling of its path is one entry, and goes to the top.
    const QString spelledOtherwise = folder.path(QStringLiteral("sub/../lib3.mdb"));
    QVERIFY(QDir().mkdir(folder.path(QStringLiteral("sub"))));
    interaction.answerFiles({spelledOtherwise});
    triggerAction(w->menuItem(QStringLiteral("mnuOpenDatabase")));
    opened.removeAll(folder.path(QStringLiteral("lib3.mdb")));
    opened.prepend(folder.path(QStringLiteral("lib3.mdb")));
    QVERIFY2(interaction.messages.isEmpty(), qPrintable(interaction.messageTexts().join('\n')));
    QCOMPARE(RecentLibraries::paths(), opened.mid(0, 8));
    Q_EMIT w->recentMenu()->aboutToShow();
    QList<QAction*> entries;
    for (QAction* a : w->recentMenu()->actions())
        if (a->objectName().startsWith(QLatin1String("mnuRecent")) &&
            a->objectName() != QLatin1String("mnuRecentClear"))
            entries << a;
    QCOMPARE(entries.size(), 8);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(entries.at(i)->toolTip(), QDir::toNativeSeparators(opened.at(i)));
        QCOMPARE(entries.at(i)->text(),
                 QStringLiteral("&%1 ").arg(i + 1) + QFileInfo(opened.at(i)).fileName());
    }
    // Choosing one opens it as the open-library command does.
    entries.at(3)->trigger();
    QCOMPARE(w->currentLibraryPath(), opened.at(3));
    QCOMPARE(SettingsStore::readText(QStringLiteral("LastDB")), opened.at(3));
    QCOMPARE(RecentLibraries::paths().value(0), opened.at(3));
    w->close();
}

// A recent library that has gone is told, dropped from the list, and the library open stays open.
void tst_MainWindow::recentLibraries_goneIsToldAndDropped()
{
    ProgramFolder folder;
    const QString gone = folder.path(QStringLiteral("gone.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(gone));
    RecentLibraries::add(gone);
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    // The start puts its own library in front of the one added before, so the entry that will be
    // gone is the second, found below as "mnuRecent2".
    QCOMPARE(RecentLibraries::paths(), (QStringList{folder.library, gone}));
    QVERIFY(QFile::remove(gone));
    const DbConnectionPtr before = w->database();
    Q_EMIT w->recentMenu()->aboutToShow();
    QAction* entry = w->recentMenu()->findChild<QAction*>(QStringLiteral("mnuRecent2"));
    QVERIFY(entry);
    QCOMPARE(entry->toolTip(), QDir::toNativeSeparators(gone));
    entry->trigger();
    QCOMPARE(interaction.messages.size(), 1);
    QVERIFY2(interaction.messages.first().request.text.contains(QStringLiteral("no longer exists")),
             qPrintable(interaction.messages.first().request.text));
    QCOMPARE(RecentLibraries::paths(), QStringList{folder.library});
    // The entry is looked up again by its name and not through the old pointer, since the menu may
    // have been rebuilt in the meantime.
    QVERIFY(!w->recentMenu()->findChild<QAction*>(QStringLiteral("mnuRecent2")));
    QCOMPARE(w->database(), before);
    QCOMPARE(SettingsStore::readText(QStringLiteral("LastDB")), folder.library);
    QVERIFY(!QFileInfo::exists(gone));
    w->close();
}

// A recent library whose path now holds a folder or a pipe is told and dropped; nothing waits on the pipe.
void tst_MainWindow::recentLibraries_noLongerAFileIsToldAndDropped_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::newRow("a folder") << false;
    QTest::newRow("a pipe") << true;
}

void tst_MainWindow::recentLibraries_noLongerAFileIsToldAndDropped()
{
    QFETCH(bool, fifo);
    ProgramFolder folder;
    const QString other = folder.path(QStringLiteral("other.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(other));
    RecentLibraries::add(other);
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    QVERIFY(QFile::remove(other));
    if (fifo)
        QCOMPARE(::mkfifo(QFile::encodeName(other).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(other));
    const DbConnectionPtr before = w->database();
    Q_EMIT w->recentMenu()->aboutToShow();
    QAction* entry = w->recentMenu()->findChild<QAction*>(QStringLiteral("mnuRecent2"));
    QVERIFY(entry);
    entry->trigger();
    QCOMPARE(interaction.messages.size(), 1);
    QVERIFY2(interaction.messages.first().request.text.contains(QStringLiteral("no longer a library file")),
             qPrintable(interaction.messages.first().request.text));
    QCOMPARE(RecentLibraries::paths(), QStringList{folder.library});
    QCOMPARE(w->database(), before);
    QCOMPARE(SettingsStore::readText(QStringLiteral("LastDB")), folder.library);
    w->close();
}

void tst_MainWindow::recentLibraries_menuTexts_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("names apart") << QStringList{"/a/one.mdb", "/b/two.mdb"}
                                 << QStringList{"one.mdb", "two.mdb"};
    QTest::newRow("one name in two folders")
        << QStringList{"/work/Trovella.mdb", "/home/Trovella.mdb", "/x/other.mdb"}
        << QStringList{"Trovella.mdb (/work)", "Trovella.mdb (/home)", "other.mdb"};
    QTest::newRow("an ampersand is shown, not an access key")
        << QStringList{"/a/R&D.mdb"} << QStringList{"R&&D.mdb"};
    const QString longName = QString(150000, QLatin1Char('a')) + QString(150000, QLatin1Char('z')) + ".mdb";
    QTest::newRow("300,000 characters, cut in the middle")
        << QStringList{"/lib/" + longName}
        << QStringList{QString(39, QLatin1Char('a')) + QChar(0x2026) + QString(36, QLatin1Char('z')) +
                       ".mdb"};
    QTest::newRow("the same name in a long folder")
        << QStringList{"/" + QString(300, QLatin1Char('f')) + "/T.mdb", "/b/T.mdb"}
        << QStringList{"T.mdb (/" + QString(31, QLatin1Char('f')) + QChar(0x2026) +
                           QString(39, QLatin1Char('f')) + ")",
                       "T.mdb (/b)"};
    // An emoji is two UTF-16 units; the cut never parts them.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("a character outside the basic plane at the cut")
        << QStringList{"/e/" + QString(38, QLatin1Char('x')) + emoji + QString(100, QLatin1Char('y'))}
        << QStringList{QString(38, QLatin1Char('x')) + QChar(0x2026) + QString(40, QLatin1Char('y'))};
}

void tst_MainWindow::recentLibraries_menuTexts()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, texts);
    QCOMPARE(RecentLibraries::menuTexts(paths), texts);
}

// The window's opening part, called directly: a file that is no library is told and the open library
// stays; a library is opened and remembered first; the library already open, handed over again, is only
// shown, not opened a second time.
void tst_MainWindow::libraryOpening_openChosenAndHanded_data()
{
    QTest::addColumn<QString>("chosen"); // "open": the library open; "library": another library
    QTest::addColumn<bool>("handed");
    QTest::addColumn<bool>("opens");
    QTest::newRow("text file chosen") << "text" << false << false;
    QTest::newRow("nothing there chosen") << "missing" << false << false;
    QTest::newRow("library chosen") << "library" << false << true;
    QTest::newRow("text file handed over") << "text" << true << false;
    QTest::newRow("library handed over") << "library" << true << true;
    QTest::newRow("the open library handed over") << "open" << true << true;
}

void tst_MainWindow::libraryOpening_openChosenAndHanded()
{
    QFETCH(QString, chosen);
    QFETCH(bool, handed);
    QFETCH(bool, opens);
    ProgramFolder folder;
    QString path = folder.library;
    if (chosen == QLatin1String("library")) {
        path = folder.path(QStringLiteral("other.mdb"));
        QVERIFY(LibrarySchema::createEmptyLibrary(path));
    } else if (chosen == QLatin1String("text")) {
        path = folder.path(QStringLiteral("notes.mdb"));
        QVERIFY(writeFileForTest(path, "not a library\n"));
    } else if (chosen == QLatin1String("missing")) {
        path = folder.path(QStringLiteral("missing.mdb"));
    }
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    const DbConnectionPtr before = w->database();
    QVERIFY(before);
    LibraryOpening* opening = w->opening();
    QVERIFY(opening);
    const bool answer = handed ? opening->openHanded(path) : opening->openChosen(path);
    QCOMPARE(answer, opens);
    QVERIFY(w->database());
    if (chosen == QLatin1String("open")) {
        QCOMPARE(w->database(), before);
        QVERIFY2(interaction.messages.isEmpty(), qPrintable(interaction.messageTexts().join('\n')));
    } else if (opens) {
        QVERIFY(w->database() != before);
        QCOMPARE(w->currentLibraryPath(), path);
        QCOMPARE(RecentLibraries::paths().value(0), path);
        QVERIFY2(interaction.messages.isEmpty(), qPrintable(interaction.messageTexts().join('\n')));
    } else {
        QCOMPARE(w->database(), before);
        QCOMPARE(w->currentLibraryPath(), folder.library);
        QCOMPARE(RecentLibraries::paths().value(0), folder.library);
        QCOMPARE(interaction.messages.size(), 1);
    }
    w->close();
}

// Closing a library that changed little leaves its file as it is, though the exit compaction is on.
void tst_MainWindow::exitCompaction_skippedWhenItDoesNotPay()
{
    ProgramFolder folder(false);
    QVERIFY(LibrarySchema::createEmptyLibrary(folder.library));
    RawLibrary(folder.library).addItem(0, QStringLiteral("one"));
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    QVERIFY(w->settings()->CompactDatabaseOnExit());
    select(*w, QStringLiteral("ROOT"));
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(folder.library).constData(), &st), 0);
    // A compaction puts a new file in the library's place and so changes the inode. An unchanged
    // number after closing shows that the file was not replaced, which its size or content alone
    // could not tell.
    const ino_t inode = st.st_ino;
    w->close();
    QVERIFY2(interaction.messages.isEmpty(), qPrintable(interaction.messageTexts().join('\n')));
    QCOMPARE(::stat(QFile::encodeName(folder.library).constData(), &st), 0);
    QCOMPARE(st.st_ino, inode);
    QCOMPARE(RawLibrary(folder.library).items(), qint64(1));
}

// With one of the three options the binary does a single job as a child process and returns before
// any test exists. A core application is enough for these jobs, so the children need no display.
// Without an option the tests run in a full graphical application.
int main(int argc, char** argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--hold-lock") == 0) {
        QCoreApplication app(argc, argv);
        SingleInstance instance;
        // Exit code 3 means that the lock was already taken. Nothing is printed then, so the
        // parent waiting for the word sees that the child failed.
        if (!instance.tryAcquire())
            return 3;
        std::fputs("locked\n", stdout);
        // Output into a pipe is buffered, so without the flush the parent would not see the word
        // until the child ended. The lock is held during the sleep that follows, for a minute at
        // the longest.
        std::fflush(stdout);
        ::sleep(60);
        return 0;
    }
    if (argc >= 4 && qstrcmp(argv[1], "--backup") == 0) {
        QCoreApplication app(argc, argv);
        try {
            // The first argument is the library, the second the backup to replace. A TrovellaError
            // goes to standard error and gives exit code 1, so it does not end the child as an
            // uncaught exception.
            frmTrovella::replaceBackup(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        } catch (const TrovellaError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (argc >= 3 && qstrcmp(argv[1], "--compact") == 0) {
        QCoreApplication app(argc, argv);
        const QString library = QString::fromLocal8Bit(argv[2]);
        try {
            // Compacts without asking whether it pays, so the tests that kill the child can count
            // on a copy being made. The second path lies in the library's own folder.
            DbConnection::compactInPlace(library,
                                         QFileInfo(library).absolutePath() + QStringLiteral("/dbbackup.mdb"));
        } catch (const TrovellaError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        return 0;
    }
    QApplication app(argc, argv);
    tst_MainWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
