// The window's import and export of folders, Markdown and VS Code snippet files, driven offscreen with
// the dialogs answered from a script: the menu entries, what reaches the library and the disk, and
// that a failure is reported with nothing imported.

#include "CodeTree.h"
#include "LibrarySchema.h"
#include "ScriptedInteraction.h"
#include "SettingsStore.h"
#include "TestEnvironment.h"
#include "frmTrovella.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

namespace {

// Parent folders are made first, so a test can name a nested path such as "snips/fifo-free/b.sh"
// outright. QVERIFY returns from the function it stands in, so a failed open marks the test as
// failed and leaves only this helper.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// One main form on an empty library in a temporary folder of its own, so no test sees another's
// items. Members are destroyed in reverse order of declaration: window must stay below dir, so
// that the form is gone before its folder is removed.
class Window
{
public:
    Window()
    {
        path = dir.filePath(QStringLiteral("Trovella.mdb"));
        if (!LibrarySchema::createEmptyLibrary(path))
            qFatal("could not create the test library");
        // The form gets the library's path through this setting alone, so it has to be written
        // before the form is built and loaded.
        SettingsStore::writeText(QStringLiteral("LastDB"), path);
        SettingsStore::sync();
        window = std::make_unique<frmTrovella>();
        window->Form_Load();
    }
    // Null when the form has no action of that name. menuEntries checks for this; the other tests
    // trigger the result directly.
    QAction* action(const QString& name) { return window->findChild<QAction*>(name); }
    void selectRoot() { window->tree()->setCurrentIndex(window->findNode(QStringLiteral("ROOT"))); }
    // Joins the first column of every row with '|', so one comparison covers values, count and
    // order: rows "snips" and "a.py" give "snips|a.py". It reads through the form's own
    // connection. A statement that fails to prepare leaves st null and gives an empty string.
    QString column(const QString& sql)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(window->database()->handle(), sql.toUtf8().constData(), -1, &st, nullptr);
        QStringList values;
        while (st && sqlite3_step(st) == SQLITE_ROW)
            values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return values.join(QLatin1Char('|'));
    }
    // Run after a command has ended, by success, failure or cancel alike: a wait cursor or
    // progress bar left behind fails the test.
    void verifyAtRest()
    {
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(!window->progressBar()->isVisible());
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<frmTrovella> window;
};

} // namespace

class tst_FormatCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other slots, and so before any Window writes LastDB to the settings.
    void initTestCase() { isolateUserFolders(); }
    void menuEntries();
    void importFolderThenExportMarkdown();
    void importInvalidSnippetsReportsNothingImported();
    void folderImportAndExportCancel();
};

void tst_FormatCommands::menuEntries()
{
    Window w;
    for (const char* name :
         {"mnuImportFile", "mnuImportFolder", "mnuExportFolder", "mnuExportMarkdown", "mnuExportVsCode"}) {
        QAction* action = w.action(QString::fromLatin1(name));
        QVERIFY2(action, name);
        // In the File menu and in the Edit menu, which is the tree's pop-up.
        QCOMPARE(action->associatedObjects().size(), 2);
    }
}

void tst_FormatCommands::importFolderThenExportMarkdown()
{
    Window w;
    ScriptedInteraction interaction;
    QTemporaryDir src;
    writeFile(src.filePath(QStringLiteral("snips/a.py")), "print(1)\n");
    writeFile(src.filePath(QStringLiteral("snips/fifo-free/b.sh")), "echo\n");
    writeFile(src.filePath(QStringLiteral("snips/.env")), "SECRET=1\n");
    w.selectRoot();
    // Answers are queued before the trigger, because the command asks for its folder while
    // trigger() is still running.
    interaction.answerFiles({src.filePath(QStringLiteral("snips"))});
    w.action(QStringLiteral("mnuImportFolder"))->trigger();
    QCOMPARE(interaction.fileDialogs.size(), 1);
    QVERIFY(interaction.fileDialogs.first().request.folder);
    // Two folders and two files make the four items; in ID order each folder comes before what it
    // holds.
    QCOMPARE(w.column(QStringLiteral("select Description from CodeItems order by ID")),
             QStringLiteral("snips|a.py|fifo-free|b.sh"));
    // Asked about the hidden file, answered No (the script's default): it stays out and is listed.
    QCOMPARE(interaction.messages.size(), 2);
    QVERIFY(interaction.messages.first().request.text.contains(QStringLiteral(".env")));
    QCOMPARE(interaction.messages.first().request.buttons, Interaction::Buttons::YesNo);
    QVERIFY2(interaction.messages.last().request.text.startsWith(QStringLiteral("Imported 4 items")),
             qPrintable(interaction.messages.last().request.text));
    QVERIFY(interaction.messages.last().request.text.contains(QStringLiteral(".env is hidden")));
    QVERIFY(w.window->findNode(QStringLiteral("C1")).isValid());
    w.verifyAtRest();

    QTemporaryDir out;
    w.selectRoot();
    interaction.answerFiles({out.filePath(QStringLiteral("all"))}); // no suffix: ".md" is added
    w.action(QStringLiteral("mnuExportMarkdown"))->trigger();
    QFile md(out.filePath(QStringLiteral("all.md")));
    QVERIFY(md.open(QIODevice::ReadOnly));
    // Heading depth follows the tree: snips "#", a.py "##", b.sh "###". The fence's language is
    // python for .py and shell for .sh. The blank line before the closing fence comes from the
    // newline that the stored text already ends with.
    QCOMPARE(md.readAll(), QByteArray("# snips\n\n## a.py\n\n```python\nprint(1)\n\n```\n\n## fifo-free\n\n"
                                      "### b.sh\n\n```shell\necho\n\n```\n\n"));
    QVERIFY(w.window->statusPanelText(1).startsWith(QStringLiteral("Exported 4 items")));
    w.verifyAtRest();
}

void tst_FormatCommands::importInvalidSnippetsReportsNothingImported()
{
    Window w;
    ScriptedInteraction interaction;
    QTemporaryDir src;
    writeFile(src.filePath(QStringLiteral("x.code-snippets")), "{ \"a\": { \"body\": \"x\" }, oops }");
    w.selectRoot();
    interaction.answerFiles({src.filePath(QStringLiteral("x.code-snippets"))});
    w.action(QStringLiteral("mnuImportFile"))->trigger();
    QCOMPARE(interaction.messages.size(), 1);
    QVERIFY(interaction.messages.first().request.text.startsWith(QStringLiteral("Nothing was imported.")));
    QVERIFY(interaction.messages.first().request.text.contains(QStringLiteral("line 1")));
    QCOMPARE(w.column(QStringLiteral("select count(*) from CodeItems")), QStringLiteral("0"));
    w.verifyAtRest();
}

// Cancel on the progress of a folder import takes back every item; on a folder export it leaves the
// (empty) target as it was and nothing beside it.
void tst_FormatCommands::folderImportAndExportCancel()
{
    Window w;
    ScriptedInteraction interaction;
    QTemporaryDir src;
    // i % 30 spreads the files over d0 to d29, 100 in each; file 31 becomes d1/f31.py.
    for (int i = 0; i < 3000; ++i)
        writeFile(src.filePath(QStringLiteral("many/d%1/f%2.py").arg(i % 30).arg(i)), "print(1)\n");
    // Presses Cancel as soon as the progress is there, as a person would.
    QTimer presser;
    bool pressed = false;
    // A zero timer fires on each pass of the event loop, so this runs inside trigger() whenever
    // the command lets events through. Until the dialog exists it does nothing.
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (auto* dialog = w.window->findChild<QProgressDialog*>(QStringLiteral("formatsProgress"))) {
            dialog->cancel();
            pressed = true;
        }
    });
    presser.start(0);
    w.selectRoot();
    interaction.answerFiles({src.filePath(QStringLiteral("many"))});
    w.action(QStringLiteral("mnuImportFolder"))->trigger();
    // Shows that the cancel really came from the dialog. It is reported in the status panel only,
    // with no message box.
    QVERIFY(pressed);
    QVERIFY(interaction.messages.isEmpty());
    QCOMPARE(w.window->statusPanelText(1), QStringLiteral("The import was cancelled; nothing was imported."));
    QCOMPARE(w.column(QStringLiteral("select count(*) from CodeItems")), QStringLiteral("0"));
    w.verifyAtRest();

    // With the presser stopped, the same import runs to its end and gives the export something to
    // write.
    presser.stop();
    w.selectRoot();
    interaction.answerFiles({src.filePath(QStringLiteral("many"))});
    w.action(QStringLiteral("mnuImportFolder"))->trigger();
    // 3000 files, 30 subfolders and the folder "many" itself.
    QCOMPARE(w.column(QStringLiteral("select count(*) from CodeItems")), QStringLiteral("3031"));

    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("kept"));
    QVERIFY(QDir().mkdir(target));
    // Reset, or the check after the export would pass on the press made during the import.
    pressed = false;
    presser.start(0);
    w.selectRoot();
    interaction.answerFiles({target});
    w.action(QStringLiteral("mnuExportFolder"))->trigger();
    QVERIFY(pressed);
    QCOMPARE(w.window->statusPanelText(1), QStringLiteral("The export was cancelled; nothing was written."));
    // Lists the target's parent, hidden names included, so a temporary file or folder left next to
    // the target would show.
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("kept")});
    QVERIFY(QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    w.verifyAtRest();
}

QTEST_MAIN(tst_FormatCommands)
#include "tst_format_commands.moc"
