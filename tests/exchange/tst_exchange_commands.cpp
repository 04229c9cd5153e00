// The main window's export and import commands, driven offscreen with the file dialogs answered from a
// script: the bytes written, the rows made, and that a bad file changes nothing.

#include "CodeTree.h"
#include "ExchangeBytes.h"
#include "ExchangeFile.h"
#include "LibrarySchema.h"
#include "ScriptedInteraction.h"
#include "SettingsStore.h"
#include "TempLibrary.h"
#include "TestEnvironment.h"
#include "TriggerAction.h"
#include "frmTrovella.h"

#include "CodeTreeModel.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Drives the export and import commands of a real frmTrovella window against throwaway libraries.
// A test fills a Library, builds a Window on its path, queues the answers in a
// ScriptedInteraction, selects a node and triggers the menu item. The answers must be queued
// before the trigger, because the command asks for them while it runs. Results are read back from
// the written file, through the window's own database handle and from the tree, and verifyAtRest
// checks that the command has cleaned up after itself.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check returns from this helper alone: the test is marked as failed, but its caller
// carries on with the next statement.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Builds a record as an export would hold it, with the parent's tree key derived from its item
// key: "0" gives "ROOT" and "2" gives "C2". Notes and usage stay empty unless the test sets them.
ExchangeRecord record(const QString& description, const QString& itemKey, const QString& parentKey,
                      const QString& code = QString())
{
    ExchangeRecord r;
    r.description = description;
    r.itemKey = itemKey;
    r.parentKey = parentKey;
    r.parentNodeKey =
        parentKey == QLatin1String("0") ? QStringLiteral("ROOT") : QStringLiteral("C") + parentKey;
    r.code = code;
    return r;
}

// One row of CodeItems. The tests fill it by position, so the order of the fields matters. A
// parentId of 0 puts the item at the top level, and example is what an exchange record calls
// usage.
struct Item
{
    int id;
    int parentId;
    QString description;
    QString code;
    QString notes;
    QString example;
};

// A library file of its own, filled past the code under test.
class Library : public TempLibrary
{
public:
    // add and the window each open the file by its path, so the base is given Open::No.
    explicit Library(const QString& name = QStringLiteral("Trovella.mdb")) : TempLibrary(name, Open::No) {}

    // Writes through a connection of its own and closes it again, before a window has the file
    // open. The IDs are chosen by the test, so the tree keys are known beforehand: the item with
    // ID 3 is the node "C3".
    void add(const QList<Item>& items)
    {
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO CodeItems (ID, ParentID, Description, Code, Notes, Example) "
                           "VALUES (?, ?, ?, ?, ?, ?)",
                           -1, &st, nullptr);
        for (const Item& item : items) {
            sqlite3_bind_int(st, 1, item.id);
            sqlite3_bind_int(st, 2, item.parentId);
            // The bytes live for one pass of the loop while the statement keeps its bindings
            // beyond it, so SQLITE_TRANSIENT below makes SQLite take copies.
            const QByteArray texts[] = {item.description.toUtf8(), item.code.toUtf8(), item.notes.toUtf8(),
                                        item.example.toUtf8()};
            // Parameters count from 1 and the first two hold the IDs, so i = 0 fills the third,
            // Description, and i = 3 the sixth, Example. An empty string is bound as empty text,
            // not as NULL.
            for (int i = 0; i < 4; ++i)
                sqlite3_bind_text(st, 3 + i, texts[i].constData(), int(texts[i].size()), SQLITE_TRANSIENT);
            // Ends the whole run, since the checks that follow count on these rows being there.
            if (sqlite3_step(st) != SQLITE_DONE)
                qFatal("test insert failed: %s", sqlite3_errmsg(db));
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // the next item needs this.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
};

// The main window with a library open, as the program starts it.
class Window
{
public:
    explicit Window(const QString& libraryPath)
    {
        // The path reaches the window through the stored LastDB setting and not as an argument, so
        // it has to be written before the form is made and Form_Load runs.
        SettingsStore::writeText(QStringLiteral("LastDB"), libraryPath);
        SettingsStore::sync();
        window = std::make_unique<frmTrovella>();
        window->Form_Load();
    }

    // With these two, "window->" reaches the form itself, while "window." reaches the helpers of
    // this class.
    frmTrovella& operator*() { return *window; }
    frmTrovella* operator->() { return window.get(); }

    // Makes a node current as a click would. Keys are "ROOT" or "C" followed by the item's ID. An
    // unknown key fails the test but returns from here alone, leaving the earlier selection in
    // place.
    void select(const QString& key)
    {
        const QModelIndex node = window->findNode(key);
        QVERIFY2(node.isValid(), qPrintable(key));
        window->tree()->setCurrentIndex(node);
    }

    // Gives the first column of the first row, or -1 when there is no row or the statement cannot
    // be prepared. It runs on the window's own connection. A statement without a result, such as a
    // DELETE, is carried out as well and gives -1.
    qint64 scalar(const QString& sql)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(window->database()->handle(), sql.toUtf8().constData(), -1, &st, nullptr);
        qint64 value = -1;
        if (st && sqlite3_step(st) == SQLITE_ROW)
            value = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return value;
    }

    qint64 rows() { return scalar(QStringLiteral("SELECT count(*) FROM CodeItems")); }

    // The user selects `key`, chooses the command and answers its file dialog with `file`.
    void exportFrom(ScriptedInteraction& interaction, const QString& key, const QString& file)
    {
        // The answer is queued first, because the command opens its file dialog as soon as it is
        // triggered.
        interaction.answerFiles({file});
        select(key);
        triggerAction(window->menuItem(QStringLiteral("mnuExport")));
    }
    // The items of `file` go under the node `key`; "ROOT" puts them at the top level.
    void importUnder(ScriptedInteraction& interaction, const QString& key, const QString& file)
    {
        select(key);
        interaction.answerFiles({file});
        triggerAction(window->menuItem(QStringLiteral("mnuImport")));
    }
    // SQLite reports autocommit as 0 between a BEGIN and its COMMIT or ROLLBACK, so a transaction
    // that a command left open shows here.
    bool inTransaction() { return sqlite3_get_autocommit(window->database()->handle()) == 0; }

    // The items under parentId, each with its texts and its children, sorted by description: the shape
    // of a subtree without its keys.
    QStringList shape(qint64 parentId, int depth = 0)
    {
        QStringList lines;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(window->database()->handle(),
                           "SELECT ID, Description, Code, Notes, Example FROM CodeItems WHERE ParentID = ? "
                           "ORDER BY Description",
                           -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, parentId);
        // The children are gathered before going deeper, so the statement is finalized by the time
        // the recursion prepares its own.
        QList<QPair<qint64, QString>> children;
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList texts;
            // Columns 1 to 4 are the texts. Column 0, the ID, serves the recursion alone and stays
            // out of the line, so that copies with new keys compare equal.
            for (int c = 1; c <= 4; ++c)
                texts << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            // Two spaces for each level, then the four texts joined by bars. An item B one level
            // down that has nothing but a description gives "  B|||".
            children.append(
                {sqlite3_column_int64(st, 0), QString(depth * 2, QLatin1Char(' ')) + texts.join('|')});
        }
        sqlite3_finalize(st);
        // A parent's line is followed at once by those of its whole subtree, so an item hung under
        // the wrong parent changes the order or the indent.
        for (const auto& child : children) {
            lines << child.second;
            lines << shape(child.first, depth + 1);
        }
        return lines;
    }

    // Everything the command shows while it runs must be back to rest afterwards.
    // After a successful import the tree's expand events have put a node's text in panel 1.
    void verifyAtRest(bool statusEmpty = true)
    {
        // Qt keeps override cursors on a stack, so a null pointer here means that each one set has
        // also been restored.
        QVERIFY(!QGuiApplication::overrideCursor());
        // A finished export says what it wrote; nothing else is left in the status bar.
        if (statusEmpty)
            QVERIFY2(window->statusPanelText(1).isEmpty() ||
                         window->statusPanelText(1).startsWith(QStringLiteral("Exported ")),
                     qPrintable(window->statusPanelText(1)));
        QVERIFY(!window->progressBar()->isVisible());
        // An open transaction would hold its lock on the library and leave the imported rows
        // uncommitted.
        QVERIFY(!inTransaction());
    }

    // Held by pointer because the form may be made only after the constructor body has written
    // LastDB; a plain member would be built before that body runs.
    std::unique_ptr<frmTrovella> window;
};

// Two trees: Algorithms (1) holds Sorting (2), which holds Quick sort (3) and Merge sort (4);
// Strings (5) holds Trim (6). The tests rely on these keys and on the position in the list. The
// texts mix line breaks, tabs, accents and empty fields, but keep to characters the exchange file
// can hold: any other would bring up the question about question marks, and exportThreeLevels
// accepts no message.
const QList<Item>& threeLevels()
{
    static const QList<Item> items = {
        {1, 0, QStringLiteral("Algorithms"), QStringLiteral("// top\r\n\tint x;"),
         QStringLiteral("Notizen: größer"), QString()},
        {2, 1, QStringLiteral("Sorting"), QString(), QString(), QStringLiteral("sort(v.begin(), v.end());")},
        {3, 2, QStringLiteral("Quick sort café"), QStringLiteral("void qs()\r\n{\r\n\t// à faire\r\n}"),
         QStringLiteral("Ça va\tbien"), QStringLiteral("qs();\r\n")},
        {4, 2, QStringLiteral("Merge sort"), QStringLiteral("merge();"), QString(), QString()},
        {5, 0, QStringLiteral("Strings"), QString(), QStringLiteral("Empty code and usage"), QString()},
        {6, 5, QStringLiteral("Trim"), QStringLiteral("s.trimmed()"), QStringLiteral("Ünïcödé — naïve"),
         QStringLiteral("€ 5")},
    };
    return items;
}

// The three-level library exported whole to `file` from a window of its own, with its shape.
void exportThreeLevels(const QString& file, QStringList* shape)
{
    // The source library and its window are gone when this returns, so a later import has nothing
    // but the file to draw on.
    Library source;
    source.add(threeLevels());
    ScriptedInteraction interaction;
    Window window(source.path);
    *shape = window.shape(0);
    // Exporting from the root takes in the six items of both trees.
    window.exportFrom(interaction, QStringLiteral("ROOT"), file);
    QVERIFY(interaction.messages.isEmpty());
}

} // namespace

// Lets the test tables carry items and answers, since Qt Test keeps its data columns as meta
// types.
Q_DECLARE_METATYPE(Item)
Q_DECLARE_METATYPE(Interaction::Answer)

class tst_ExchangeCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once ahead of the first test, and so before a Window first writes LastDB
    // to the settings.
    void initTestCase() { isolateUserFolders(); }

    // Qt Test calls the slots in the order of declaration and takes the rows for a test from the
    // slot of the same name ending in _data. Each test makes its own library and window, so none
    // depends on an earlier one.
    void exportFromRootMatchesTheReference();
    void exportOfAnEmptyLibraryIsFourZeroBytes();
    void exportAddsTheExtension();
    void exportOfALeafNamesItsParent();
    void exportReplacesALongerFileWhole();
    void cancelledDialogsChangeNothing();
    void exportFailureLeavesTheOldFile_data();
    void exportFailureLeavesTheOldFile();

    void roundTripUnderAnItemKeepsShapeAndTexts();
    void wholeLibraryUnderTheRootRebuildsTheTopLevel();
    void importingTwiceMakesTheItemsTwice();
    void emptyDescriptionEndsTheImport();
    void emptyCountsImportNothing_data();
    void emptyCountsImportNothing();
    void longTextsAreNotCut();
    void badFilesChangeNothing_data();
    void badFilesChangeNothing();
    void cutShortFilesImportTheirWholeItems_data();
    void cutShortFilesImportTheirWholeItems();
    void exportAsksBeforeWritingQuestionMarks_data();
    void exportAsksBeforeWritingQuestionMarks();
    void progressBarRunsToItsMaximum_data();
    void progressBarRunsToItsMaximum();
};

// Compares a one-item export byte for byte with a stored reference file, so a change in the format
// shows even if reader and writer change together.
void tst_ExchangeCommands::exportFromRootMatchesTheReference()
{
    Library library;
    library.add({{7, 0, QStringLiteral("Sort"), QString(), QString(), QString()}});
    ScriptedInteraction interaction;
    Window window(library.path);
    const QString target = library.dir.filePath(QStringLiteral("sort.trv"));
    interaction.answerFiles({target});
    window.select(QStringLiteral("ROOT"));
    triggerAction(window->menuItem(QStringLiteral("mnuExport")));

    QCOMPARE(interaction.fileDialogs.size(), 1);
    const Interaction::FileRequest& request = interaction.fileDialogs.first().request;
    QVERIFY(request.save);
    // The wording of the dialog is part of the check, and no file name is suggested to the user.
    QCOMPARE(request.title, QStringLiteral("Export Data To File :"));
    QCOMPARE(request.fileName, QString());
    QCOMPARE(request.filter, QStringLiteral("Trovella Export (*.trv)"));
    QVERIFY2(interaction.messages.isEmpty(), qPrintable(interaction.messageTexts().join('\n')));

    const QByteArray expected = readFile(QStringLiteral(TROVELLA_EXCHANGE_REFERENCE_DIR "/sort.trv"));
    // Four bytes of count, then eight texts that each carry a two-byte length, 16 bytes. The
    // characters are "Sort", "7", "0" and "ROOT", 10 bytes, and the other texts are empty: 4 + 16
    // + 10 = 30.
    QCOMPARE(expected.size(), 30);
    // Compared as spaced hex, so that a failure prints readable bytes.
    QCOMPARE(readFile(target).toHex(' '), expected.toHex(' '));
    QCOMPARE(window->statusPanelText(1), QStringLiteral("Exported 1 item to \"%1\".").arg(target));
    window.verifyAtRest();
}

// A name without ".trv" gets it, as a new library gets ".mdb"; a file of that name is replaced only
// when the user says so.
void tst_ExchangeCommands::exportAddsTheExtension()
{
    Library library;
    library.add({{7, 0, QStringLiteral("Sort"), QString(), QString(), QString()},
                 {8, 0, QStringLiteral("Search"), QString(), QString(), QString()}});
    ScriptedInteraction interaction;
    Window window(library.path);
    const QString typed = library.dir.filePath(QStringLiteral("backup"));
    const QString written = typed + QStringLiteral(".trv");
    interaction.answerFiles({typed});
    window.select(QStringLiteral("ROOT"));
    triggerAction(window->menuItem(QStringLiteral("mnuExport")));
    QVERIFY2(interaction.messages.isEmpty(), qPrintable(interaction.messageTexts().join('\n')));
    // The typed name itself must stay unused; the export goes to the longer name alone.
    QVERIFY(!QFileInfo::exists(typed));
    QVERIFY(readFile(written).contains("Search"));
    // Two items take the plural; the single item in the test above reads "1 item".
    QCOMPARE(window->statusPanelText(1), QStringLiteral("Exported 2 items to \"%1\".").arg(written));

    // backup.trv is there now: the same typed name asks, and No keeps the file.
    writeFile(written, "the old export");
    // ROOT is still selected from the first export, so the answers are all that has to be queued
    // again.
    interaction.answerFiles({typed});
    // This question comes from the command and not from the file dialog, which was given "backup",
    // a name under which no file exists.
    interaction.answerMessages({Interaction::Answer::No});
    triggerAction(window->menuItem(QStringLiteral("mnuExport")));
    QCOMPARE(interaction.messages.size(), 1);
    QVERIFY2(interaction.messages.first().request.text.contains(QStringLiteral("already exists")),
             qPrintable(interaction.messages.first().request.text));
    QCOMPARE(readFile(written), QByteArray("the old export"));
    window.verifyAtRest();
}

// With nothing to export the file still gets its header: a 32-bit count of zero and no record
// after it.
void tst_ExchangeCommands::exportOfAnEmptyLibraryIsFourZeroBytes()
{
    Library library;
    ScriptedInteraction interaction;
    Window window(library.path);
    const QString target = library.dir.filePath(QStringLiteral("empty.trv"));
    interaction.answerFiles({target});
    window.select(QStringLiteral("ROOT"));
    triggerAction(window->menuItem(QStringLiteral("mnuExport")));
    QVERIFY(interaction.messages.isEmpty());
    QCOMPARE(readFile(target), QByteArray(4, '\0'));
    window.verifyAtRest();
}

// Selecting an item exports the item itself along with what lies below it. The record keeps the
// key of its parent although the parent is not in the file.
void tst_ExchangeCommands::exportOfALeafNamesItsParent()
{
    Library library;
    library.add(threeLevels());
    ScriptedInteraction interaction;
    Window window(library.path);
    const QString target = library.dir.filePath(QStringLiteral("leaf.trv"));
    interaction.answerFiles({target});
    window.select(QStringLiteral("C3"));
    triggerAction(window->menuItem(QStringLiteral("mnuExport")));

    QByteArray bytes = readFile(target);
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    ExchangeReader reader(device);
    QCOMPARE(reader.readCount(), 1);
    // The texts hold accents and line breaks, so reading them back also checks the conversion to
    // the file's character set and back.
    const ExchangeRecord leaf = reader.readRecord();
    reader.expectEnd();
    QCOMPARE(leaf.description, QStringLiteral("Quick sort café"));
    QCOMPARE(leaf.itemKey, QStringLiteral("3"));
    QCOMPARE(leaf.parentKey, QStringLiteral("2"));
    QCOMPARE(leaf.reserved, QString());
    QCOMPARE(leaf.parentNodeKey, QStringLiteral("C2"));
    // Index 2 in the list is the item with ID 3, the node selected above.
    QCOMPARE(leaf.code, threeLevels()[2].code);
    QCOMPARE(leaf.notes, threeLevels()[2].notes);
    // The Example column of the library travels in the record's usage field.
    QCOMPARE(leaf.usage, threeLevels()[2].example);
}

void tst_ExchangeCommands::exportReplacesALongerFileWhole()
{
    Library library;
    library.add({{7, 0, QStringLiteral("Sort"), QString(), QString(), QString()}});
    ScriptedInteraction interaction;
    Window window(library.path);
    const QString target = library.dir.filePath(QStringLiteral("old.trv"));
    // Far longer than the 30 bytes of the new export: writing over the start without replacing the
    // file would leave its size at 5000.
    writeFile(target, QByteArray(5000, 'x'));
    interaction.answerFiles({target});
    window.select(QStringLiteral("ROOT"));
    triggerAction(window->menuItem(QStringLiteral("mnuExport")));
    QCOMPARE(readFile(target).size(), 30);
    // The library, its lock file while it is open, and the export.
    QCOMPARE(QDir(library.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

void tst_ExchangeCommands::cancelledDialogsChangeNothing()
{
    Library library;
    library.add(threeLevels());
    ScriptedInteraction interaction;
    Window window(library.path);
    window.select(QStringLiteral("C1"));
    // Selecting an item can put text in panel 1, so the test compares the panel with what it held
    // before, and verifyAtRest is told not to expect it empty.
    const QString status = window->statusPanelText(1);
    // An empty name is how the script cancels a file dialog. There is one for each of the two
    // commands, used in order.
    interaction.answerFiles({QString(), QString()});
    triggerAction(window->menuItem(QStringLiteral("mnuExport")));
    triggerAction(window->menuItem(QStringLiteral("mnuImport")));
    QCOMPARE(interaction.fileDialogs.size(), 2);
    QCOMPARE(interaction.fileDialogs[1].request.title, QStringLiteral("Import Data From File :"));
    QVERIFY(!interaction.fileDialogs[1].request.save);
    QVERIFY(interaction.messages.isEmpty());
    QCOMPARE(window.rows(), qint64(threeLevels().size()));
    QCOMPARE(window->statusPanelText(1), status);
    window.verifyAtRest(false);
}

void tst_ExchangeCommands::exportFailureLeavesTheOldFile_data()
{
    QTest::addColumn<QString>("fileName"); // relative to the library's folder
    QTest::addColumn<bool>("bigText");
    QTest::addColumn<QString>("expectedStart");
    QTest::addColumn<bool>("deleteLeaf"); // by another program, once the tree shows it

    // The notes are 70000 bytes long, while the two-byte length in the file reaches no further
    // than 65535. The message has to name the item, its key and the text at fault.
    QTest::newRow("text over 65,535 bytes") << "old.trv" << true
                                            << "3751 The item \"Big\" (key 9) cannot be exported. The text "
                                               "of its notes is 70000 bytes long, but a text in an "
                                               "exchange file can hold at most 65535 bytes. "
                                               "ExchangeWriter::writeRecord frmTrovella::ExportCodeItems"
                                            << false;
    QTest::newRow("folder that does not exist") << "missing/x.trv" << false << "75 The file " << false;
    QTest::newRow("a folder as the file") << "folder" << false << "75 \"" << false;
    // Opening a pipe for writing waits until someone reads from it, so the command has to refuse
    // it without trying.
    QTest::newRow("a pipe as the file") << "pipe" << false << "75 \"" << false;
    // Replacing this file would destroy the library being exported.
    QTest::newRow("the open library itself") << "Trovella.mdb" << false << "75 \"" << false;
    // Its empty record would end an import there and lose the items after it.
    QTest::newRow("an item deleted meanwhile")
        << "old.trv" << false << "3021 The item with key 6 is no longer in the library" << true;
}

void tst_ExchangeCommands::exportFailureLeavesTheOldFile()
{
    QFETCH(QString, fileName);
    QFETCH(bool, bigText);
    QFETCH(QString, expectedStart);
    QFETCH(bool, deleteLeaf);

    Library library;
    library.add(threeLevels());
    // Key 9 under Strings: the item is met in the middle of an export that otherwise has nothing
    // wrong with it.
    if (bigText)
        library.add({{9, 5, QStringLiteral("Big"), QString(), QString(70000, QLatin1Char('n')), QString()}});
    // The folder and the pipe are made for every row, though one row each uses them as its target.
    // The clean-up check further down allows for the pipe.
    QDir(library.dir.path()).mkdir(QStringLiteral("folder"));
    QVERIFY(::mkfifo(QFile::encodeName(library.dir.filePath(QStringLiteral("pipe"))).constData(), 0600) == 0);
    const QString target = library.dir.filePath(fileName);
    const QByteArray old("the old file");
    // These are the rows that aim at old.trv, so an old file has to be there to survive.
    if (bigText || deleteLeaf)
        writeFile(target, old);

    ScriptedInteraction interaction;
    Window window(library.path);
    // The tree was filled when the window was made, so it still shows node C6 after its row is
    // gone. The export then meets a key without a row.
    if (deleteLeaf)
        window.scalar(QStringLiteral("DELETE FROM CodeItems WHERE ID = 6"));
    window.select(QStringLiteral("ROOT"));
    interaction.answerFiles({target});
    triggerAction(window->menuItem(QStringLiteral("mnuExport")));

    // One message and no more: a failure is reported once, with no question beforehand.
    QCOMPARE(interaction.messages.size(), 1);
    const Interaction::MessageRequest& report = interaction.messages.first().request;
    QVERIFY2(report.text.startsWith(expectedStart), qPrintable(report.text));
    QVERIFY2(report.text.endsWith(QStringLiteral(" frmTrovella::ExportCodeItems")), qPrintable(report.text));
    QCOMPARE(report.title, QStringLiteral("Trovella Tool"));
    QCOMPARE(report.buttons, Interaction::Buttons::Ok);
    if (bigText || deleteLeaf)
        QCOMPARE(readFile(target), old);
    // The export must not touch the rows: 6 as a rule, 7 with the big item and 5 once the leaf is
    // deleted.
    QCOMPARE(window.rows(), qint64(threeLevels().size() + (bigText ? 1 : 0) - (deleteLeaf ? 1 : 0)));
    // An SQLite file begins with these 16 bytes. The length is given because the last one is a
    // zero byte, which would otherwise end the string early.
    QCOMPARE(readFile(library.path).left(16), QByteArray("SQLite format 3\0", 16));
    // No temporary file stays behind beside the target.
    QStringList files = QDir(library.dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    QVERIFY(QFileInfo(library.dir.filePath(QStringLiteral("pipe"))).isFile() == false); // still the pipe
    files.removeAll(QStringLiteral("pipe"));
    files.removeAll(QStringLiteral("Trovella.mdb"));
    files.removeAll(QStringLiteral(".Trovella.mdb.lock")); // while the library is open
    files.removeAll(QStringLiteral("old.trv"));
    QVERIFY2(files.isEmpty(), qPrintable(files.join(',')));
    window.verifyAtRest();
}

void tst_ExchangeCommands::roundTripUnderAnItemKeepsShapeAndTexts()
{
    // Kept outside the source library's folder, because that folder goes away with the library
    // when exportThreeLevels returns.
    const QString file = QDir::temp().filePath(QStringLiteral("tst_exchange_roundtrip.trv"));
    QStringList sourceShape;
    exportThreeLevels(file, &sourceShape);
    // A failed check inside the helper returns from the helper alone, so the test has to ask
    // before it goes on with a file that may not exist.
    if (QTest::currentTestFailed())
        return;

    Library target;
    // Imported receives the items, while Other stands beside it to show that nothing lands under a
    // neighbour.
    target.add({{40, 0, QStringLiteral("Imported"), QString(), QString(), QString()},
                {41, 0, QStringLiteral("Other"), QString(), QString(), QString()}});
    ScriptedInteraction interaction;
    Window window(target.path);
    window.importUnder(interaction, QStringLiteral("C40"), file);
    // Removed ahead of the checks, so that a failing one does not leave the file in the temporary
    // folder.
    QFile::remove(file);

    QCOMPARE(interaction.messageTexts(),
             QStringList{QStringLiteral("Successfully imported 6 Code snippets.")});
    const Interaction::MessageRequest& done = interaction.messages.first().request;
    QCOMPARE(done.icon, Interaction::Icon::Information);
    QCOMPARE(done.title, QStringLiteral("Trovella Tool"));

    // Both shapes start at depth 0 and leave out the keys, so the subtree under item 40 can be
    // compared directly with a whole library.
    QCOMPARE(window.shape(40), sourceShape);
    QCOMPARE(window.shape(41), QStringList());

    // The tree shows the new items under the target, which is selected, expanded and in view.
    const QModelIndex node = window->findNode(QStringLiteral("C40"));
    QVERIFY(node.isValid());
    QCOMPARE(window->selectedNode(), node);
    QVERIFY(window->tree()->isExpanded(node));
    // Algorithms and Strings, the two top items of the file; the other four lie deeper.
    QCOMPARE(window->tree()->model()->rowCount(node), 2);
    QVERIFY(!window->tree()->visualRect(node).isEmpty());
    window.verifyAtRest(false);
}

void tst_ExchangeCommands::wholeLibraryUnderTheRootRebuildsTheTopLevel()
{
    const QString file = QDir::temp().filePath(QStringLiteral("tst_exchange_whole.trv"));
    QStringList sourceShape;
    exportThreeLevels(file, &sourceShape);
    if (QTest::currentTestFailed())
        return;

    Library target;
    // The name sorts after the imported ones, so its line comes last in the expected shape. The
    // key lies well above 1 to 6, so a low key after the import would have to come from the file.
    target.add({{100, 0, QStringLiteral("Zzz existing"), QString(), QString(), QString()}});
    ScriptedInteraction interaction;
    Window window(target.path);
    window.importUnder(interaction, QStringLiteral("ROOT"), file);
    QFile::remove(file);

    QCOMPARE(interaction.messageTexts(),
             QStringList{QStringLiteral("Successfully imported 6 Code snippets.")});
    QCOMPARE(window.shape(0), sourceShape + QStringList{QStringLiteral("Zzz existing|||")});
    // New keys: none of the exported IDs 1..6 was taken over.
    QCOMPARE(window.scalar(QStringLiteral("SELECT count(*) FROM CodeItems WHERE ID <= 6")), 0);
    // The two imported top items and the one that was there before.
    QCOMPARE(window->tree()->model()->rowCount(window->findNode(QStringLiteral("ROOT"))), 3);
}

void tst_ExchangeCommands::importingTwiceMakesTheItemsTwice()
{
    Library library;
    library.add(threeLevels());
    const QString file = library.dir.filePath(QStringLiteral("sub.trv"));
    ScriptedInteraction interaction;
    Window window(library.path);
    window.select(QStringLiteral("C2"));
    // One export and two imports, which all use the same file.
    interaction.answerFiles({file, file, file});
    triggerAction(window->menuItem(QStringLiteral("mnuExport")));
    // Strings is not the parent that the file names for its first record, key 1. That parent is
    // not in the file either, so the first record goes under the selected node instead.
    window.select(QStringLiteral("C5"));
    triggerAction(window->menuItem(QStringLiteral("mnuImport")));
    window.select(QStringLiteral("C5"));
    triggerAction(window->menuItem(QStringLiteral("mnuImport")));

    QCOMPARE(interaction.messageTexts(),
             (QStringList{QStringLiteral("Successfully imported 3 Code snippets."),
                          QStringLiteral("Successfully imported 3 Code snippets.")}));
    // The file holds Sorting and its two children, so two imports add 6 rows to the 6 already
    // there.
    QCOMPARE(window.rows(), qint64(threeLevels().size() + 6));
    QCOMPARE(window.scalar(QStringLiteral("SELECT count(*) FROM CodeItems WHERE ParentID = 5 AND "
                                          "Description = 'Sorting'")),
             2);
    // Leaving out IDs up to 6 drops the original. The two copies must hang under two different
    // parents: had the second import matched keys with the first, both would share one Sorting and
    // the count would be 1.
    QCOMPARE(
        window.scalar(QStringLiteral("SELECT count(DISTINCT ParentID) FROM CodeItems WHERE Description = "
                                     "'Merge sort' AND ID > 6")),
        2);
}

void tst_ExchangeCommands::emptyDescriptionEndsTheImport()
{
    Library library;
    const QString file = library.dir.filePath(QStringLiteral("stop.trv"));
    // The header promises four records, the third has no description, and stray bytes follow. The
    // empty description ends the import at that point, so neither the absent fourth record nor the
    // extra bytes count as an error.
    writeFile(file, exchangeBytes(4, {record("A", "1", "0"), record("B", "2", "1"), record("", "3", "0")}) +
                        QByteArray("not read"));
    ScriptedInteraction interaction;
    Window window(library.path);
    window.importUnder(interaction, QStringLiteral("ROOT"), file);
    QCOMPARE(interaction.messageTexts(),
             QStringList{QStringLiteral("Successfully imported 2 Code snippets.")});
    // B names A as its parent and so appears one level down, indented by two spaces.
    QCOMPARE(window.shape(0), (QStringList{QStringLiteral("A|||"), QStringLiteral("  B|||")}));
    window.verifyAtRest(false);
}

void tst_ExchangeCommands::emptyCountsImportNothing_data()
{
    QTest::addColumn<qint32>("count");
    QTest::newRow("0") << 0;
    // A negative count is treated like zero and not refused as damage.
    QTest::newRow("negative") << -7;
}

void tst_ExchangeCommands::emptyCountsImportNothing()
{
    QFETCH(qint32, count);
    Library library;
    library.add(threeLevels());
    const QString file = library.dir.filePath(QStringLiteral("none.trv"));
    // With no records the file is the four header bytes. A count of 1 over the same empty rest
    // would be reported as cut short instead.
    writeFile(file, exchangeBytes(count, {}));
    ScriptedInteraction interaction;
    Window window(library.path);
    window.importUnder(interaction, QStringLiteral("C1"), file);
    QCOMPARE(interaction.messageTexts(),
             QStringList{QStringLiteral("Successfully imported 0 Code snippets.")});
    QCOMPARE(window.rows(), qint64(threeLevels().size()));
    window.verifyAtRest(false);
}

// Every record after the first is read back before its parent is set; that must not cut its texts.
void tst_ExchangeCommands::longTextsAreNotCut()
{
    Library library;
    const QString file = library.dir.filePath(QStringLiteral("long.trv"));
    // In the file é takes a single byte, so 60000 of them fit under the limit of 65535. In UTF-8
    // they would take 120000 bytes.
    ExchangeRecord child = record("Child", "2", "1", QString(60000, QChar(0xE9)));
    // The long texts in this test all exceed 32767 characters, so a length read as a signed 16-bit
    // number would turn negative.
    child.notes = QString(40000, QLatin1Char('n'));
    child.usage = QString(33000, QLatin1Char('u'));
    writeFile(file, exchangeBytes(2, {record("Parent", "1", "0", QString(50000, QLatin1Char('p'))), child}));
    ScriptedInteraction interaction;
    Window window(library.path);
    window.importUnder(interaction, QStringLiteral("ROOT"), file);
    QCOMPARE(interaction.messageTexts(),
             QStringList{QStringLiteral("Successfully imported 2 Code snippets.")});
    QCOMPARE(window.scalar(QStringLiteral("SELECT length(Code) FROM CodeItems WHERE Description = 'Parent'")),
             50000);
    // SQLite's length() counts characters in a text and not bytes, so the expected value is 60000
    // however the é is stored.
    QCOMPARE(window.scalar(QStringLiteral("SELECT length(Code) FROM CodeItems WHERE Description = 'Child'")),
             60000);
    QCOMPARE(window.scalar(QStringLiteral("SELECT length(Notes) FROM CodeItems WHERE Description = 'Child'")),
             40000);
    QCOMPARE(
        window.scalar(QStringLiteral("SELECT length(Example) FROM CodeItems WHERE Description = 'Child'")),
        33000);
}

void tst_ExchangeCommands::badFilesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Tells whether the test writes the bytes to bad.trv first. Where it is false the bytes go
    // unused: the file is missing or is one that already exists elsewhere.
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("expectedStart");

    const QByteArray two = exchangeBytes(2, {record("A", "1", "0"), record("B", "2", "1")});
    QTest::newRow("no such file") << QByteArray() << false << "53 The file \"";
    // It yields zero bytes without end, so it has to be refused for what it is and not by reading
    // it through.
    QTest::newRow("a device") << QByteArray() << false << "75 \"/dev/zero\" is not a regular file";
    QTest::newRow("empty file") << QByteArray() << true << "3751 The file is empty";
    QTest::newRow("trailing bytes")
        << two + QByteArray("xyz") << true
        << "3751 After the last of the 2 records the file counts, 3 bytes follow it";
    // Its first bytes as a count and its pages as records would give an item of garbage.
    QByteArray library;
    {
        // Lives in a block of its own, as just its bytes are needed; they go into a file with the
        // .trv ending, so the content has to give it away.
        const TempLibrary other(QStringLiteral("other.mdb"), TempLibrary::Open::No);
        library = readFile(other.path);
    }
    QTest::newRow("a library named .trv")
        << library << true
        << "3751 The file is a library (an SQLite database), not an exchange file. Open it as a library "
           "instead, and export from there what you want to import. ExchangeReader::readCount";
    // The test recognises this row by its name and aims the import at the library the window has
    // open.
    QTest::newRow("the open library")
        << QByteArray() << false << "3751 The file is a library (an SQLite database), not an exchange file.";
    // The first two records are sound, so the error comes after items could already have been
    // made. The unchanged shape afterwards shows that none of them stays.
    QTest::newRow("parent naming no earlier record")
        << exchangeBytes(3, {record("A", "1", "0"), record("B", "2", "1"), record("C", "3", "9")}) << true
        << "3751 Record 3 names the parent key \"9\", which is the item key of no earlier record in the "
           "file. "
           "ExchangeKeyMap::parentFor";
    // A parent has to come before its children in the file. Key 3 does exist here, but one record
    // too late.
    QTest::newRow("parent is a later record")
        << exchangeBytes(3, {record("A", "1", "0"), record("B", "2", "3"), record("C", "3", "1")}) << true
        << "3751 Record 2 names the parent key \"3\"";
    QTest::newRow("record names itself as parent")
        << exchangeBytes(2, {record("A", "1", "0"), record("B", "2", "2")}) << true
        << "3751 Record 2 names the parent key \"2\", which is its own item key in the file.";
    // Two records with key "1" would leave it open which of them a later child belongs to.
    QTest::newRow("repeated item key")
        << exchangeBytes(3, {record("A", "1", "0"), record("B", "2", "1"), record("C", "1", "0")}) << true
        << "3751 Record 3 has the item key \"1\" of record 1; every item in an exchange file has a key of "
           "its "
           "own. ExchangeKeyMap::add";
}

void tst_ExchangeCommands::badFilesChangeNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    QFETCH(QString, expectedStart);

    Library library;
    library.add(threeLevels());
    // The row names choose the file, so renaming "a device" or "the open library" in the table has
    // to be matched here.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QString file = tag == QLatin1String("a device") ? QStringLiteral("/dev/zero")
                         : tag == QLatin1String("the open library")
                             ? library.path
                             : library.dir.filePath(QStringLiteral("bad.trv"));
    if (exists)
        writeFile(file, bytes);
    ScriptedInteraction interaction;
    Window window(library.path);
    const QStringList before = window.shape(0);
    window.select(QStringLiteral("C2"));
    // A persistent index follows its node and turns invalid when the node is removed or the model
    // is reset, so comparing it afterwards shows whether the tree was rebuilt.
    const QPersistentModelIndex node = window->findNode(QStringLiteral("C2"));
    const int childrenBefore = window->tree()->model()->rowCount(node);
    interaction.answerFiles({file});
    triggerAction(window->menuItem(QStringLiteral("mnuImport")));

    QCOMPARE(interaction.messages.size(), 1);
    const Interaction::MessageRequest& report = interaction.messages.first().request;
    QVERIFY2(report.text.startsWith(expectedStart), qPrintable(report.text));
    // The report begins with the error and ends, after a blank line, with the name of the
    // command's method.
    QVERIFY2(report.text.endsWith(QStringLiteral("\r\n\r\nfrmTrovella::ImportCodeItems")),
             qPrintable(report.text));
    QCOMPARE(report.title, QStringLiteral("Trovella"));
    QCOMPARE(report.icon, Interaction::Icon::None);
    QCOMPARE(report.buttons, Interaction::Buttons::Ok);

    QCOMPARE(window.shape(0), before);
    QCOMPARE(window.rows(), qint64(threeLevels().size()));
    // Nothing was rebuilt: the tree still has the same nodes.
    QCOMPARE(window->findNode(QStringLiteral("C2")), QModelIndex(node));
    QCOMPARE(window->tree()->model()->rowCount(node), childrenBefore);
    // Nothing was exported in this window, so panel 1 has to be empty after the failure.
    window.verifyAtRest();
}

void tst_ExchangeCommands::cutShortFilesImportTheirWholeItems_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("imported");
    QTest::addColumn<QString>("expectedStart");

    const QByteArray two = exchangeBytes(2, {record("A", "1", "0"), record("B", "2", "1")});
    QByteArray random(300, Qt::Uninitialized);
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    QRandomGenerator generator(20240607);
    for (char& c : random)
        c = char(generator.bounded(256));
    // The count is stored with its lowest byte first, so this is the highest one. With 0x40 in it
    // the count is at least 1,073,741,824 and still positive.
    random[3] = char(0x40); // a large positive count, so the bytes are read as records
    // Together with the next byte this is the length of the description: 5, low byte first.
    random[4] = char(5);    // and a first description that is not empty
    random[5] = char(0);

    // The count is a claim and not a fact: one record follows it, and that one is kept.
    QTest::newRow("count far larger than the file") << exchangeBytes(1000000, {record("A", "1", "0")}) << 1
                                                    << "The file ended after 1 of its 1000000 items: it is "
                                                       "cut short. Imported the 1 item it holds whole; "
                                                       "the rest is missing.";
    // Record A is untouched and record B is broken off at its end, so one item counts as whole.
    QTest::newRow("cut in the last record")
        << two.left(two.size() - 3) << 1
        << "The file ended after 1 of its 2 items: it is cut short. Imported the 1 item it holds whole; the "
           "rest is missing.";
    QTest::newRow("cut after two of three")
        << exchangeBytes(3, {record("A", "1", "0"), record("B", "2", "1")}) << 2
        << "The file ended after 2 of its 3 items: it is cut short. Imported the 2 items it holds whole; the "
           "rest is missing.";
    // The length says 0x20, or 32 bytes, but two follow. The literal is split because a hex escape
    // would otherwise run on into the letters A and B, and its size is given because it contains a
    // zero byte.
    QTest::newRow("length past the end in the first record")
        << two.left(4) + QByteArray("\x20\x00"
                                    "AB",
                                    4)
        << 0
        << "The file ended after 0 of its 2 items: it is cut short inside its first item, so nothing was "
           "imported.";
    QTest::newRow("the count alone")
        << exchangeBytes(1, {}) << 0
        << "The file ended after 0 of its 1 item: it is cut short inside its first item, so nothing was "
           "imported.";
    // The total in the message depends on the random bytes, so the expected text stops before it.
    QTest::newRow("random bytes") << random << 0 << "The file ended after 0 of its ";
}

// A file that ends before its count gives the whole items it holds, and the user is told what is
// missing; a record the end cuts in the middle is not one of them.
void tst_ExchangeCommands::cutShortFilesImportTheirWholeItems()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, imported);
    QFETCH(QString, expectedStart);

    Library library;
    library.add(threeLevels());
    const QString file = library.dir.filePath(QStringLiteral("cut.trv"));
    writeFile(file, bytes);
    ScriptedInteraction interaction;
    Window window(library.path);
    const int childrenBefore = window->tree()->model()->rowCount(window->findNode(QStringLiteral("C2")));
    window.importUnder(interaction, QStringLiteral("C2"), file);

    QCOMPARE(interaction.messages.size(), 1);
    const Interaction::MessageRequest& report = interaction.messages.first().request;
    QVERIFY2(report.text.startsWith(expectedStart), qPrintable(report.text));
    QCOMPARE(report.title, QStringLiteral("Trovella Tool"));
    QCOMPARE(report.icon, Interaction::Icon::Warning);
    QCOMPARE(report.buttons, Interaction::Buttons::Ok);

    // The original six rows plus the whole items, and no row for the record that was cut.
    QCOMPARE(window.rows(), qint64(threeLevels().size() + imported));
    // B is the second record of its file, so it is there only when at least two items came in.
    QCOMPARE(window.scalar(QStringLiteral("SELECT count(*) FROM CodeItems WHERE Description = 'B'")),
             imported > 1 ? 1 : 0);
    // The tree was rebuilt with the new items, the target selected.
    const QModelIndex node = window->findNode(QStringLiteral("C2"));
    // A goes directly under the selected node and B goes under A, so the node gains one child
    // whether one or two items were imported.
    QCOMPARE(window->tree()->model()->rowCount(node), childrenBefore + (imported > 0 ? 1 : 0));
    QCOMPARE(window->tree()->currentIndex(), node);
    window.verifyAtRest(false);
}

void tst_ExchangeCommands::exportAsksBeforeWritingQuestionMarks_data()
{
    QTest::addColumn<QList<Item>>("items");
    QTest::addColumn<Interaction::Answer>("answer");
    QTest::addColumn<QString>("question");

    // Two of these three have characters the file cannot hold, one in its description and one in
    // its usage. The third has a real question mark and a euro sign, which the file can hold, so
    // the question must say 2 and not 3.
    const QList<Item> two = {
        {20, 0, QStringLiteral("日本語"), QString(), QString(), QString()},
        {21, 1, QStringLiteral("Emoji"), QString(), QString(), QStringLiteral("smile 😀 please")},
        {22, 1, QStringLiteral("Plain ? and €"), QStringLiteral("x ? y"), QString(), QString()},
    };
    // The character sits in the notes, so looking at descriptions alone would miss it. One item
    // also changes the wording to the singular.
    const QList<Item> one = {{23, 2, QStringLiteral("Greek"), QString(), QStringLiteral("λ"), QString()}};
    const QString twoItems = QStringLiteral("2 items contain characters that the exchange file cannot hold; "
                                            "they will be written as '?'. Export anyway?");
    QTest::newRow("No keeps the old file") << two << Interaction::Answer::No << twoItems;
    QTest::newRow("Yes writes question marks") << two << Interaction::Answer::Yes << twoItems;
    QTest::newRow("one item")
        << one << Interaction::Answer::Yes
        << QStringLiteral(
               "1 item contains characters that the exchange file cannot hold; they will be written as "
               "'?'. Export anyway?");
}

// Characters the code page has no byte for are written as "?" only when the user agrees; declining
// leaves the old file whole and no other file behind.
void tst_ExchangeCommands::exportAsksBeforeWritingQuestionMarks()
{
    QFETCH(QList<Item>, items);
    QFETCH(Interaction::Answer, answer);
    QFETCH(QString, question);

    Library library;
    library.add(threeLevels());
    library.add(items);
    const QString target = library.dir.filePath(QStringLiteral("old.trv"));
    const QByteArray old("the old file");
    writeFile(target, old);
    // Taken before the window opens the library, so the lock file is not in it and has to be taken
    // out of the later list.
    const QStringList filesBefore = QDir(library.dir.path()).entryList(QDir::Files | QDir::Hidden);
    ScriptedInteraction interaction;
    Window window(library.path);
    window.select(QStringLiteral("ROOT"));
    interaction.answerFiles({target});
    interaction.answerMessages({answer});
    triggerAction(window->menuItem(QStringLiteral("mnuExport")));

    // The question about characters is the sole message: old.trv was chosen in the dialog by its
    // full name, so replacing it brings no second question.
    QCOMPARE(interaction.messages.size(), 1);
    const Interaction::MessageRequest& asked = interaction.messages.first().request;
    QCOMPARE(asked.text, question);
    QCOMPARE(asked.title, QStringLiteral("Trovella Tool"));
    QCOMPARE(asked.buttons, Interaction::Buttons::YesNo);
    // Pressing Enter without reading must not lose characters.
    QCOMPARE(asked.defaultButton, Interaction::Answer::No);
    QStringList filesAfter = QDir(library.dir.path()).entryList(QDir::Files | QDir::Hidden);
    filesAfter.removeAll(QStringLiteral(".Trovella.mdb.lock")); // while the library is open
    QCOMPARE(filesAfter, filesBefore);
    window.verifyAtRest();
    // The other half of the test reads the new export, which exists only after a Yes.
    if (answer == Interaction::Answer::No) {
        QCOMPARE(readFile(target), old);
        return;
    }

    QByteArray bytes = readFile(target);
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    ExchangeReader reader(device);
    // Six items from threeLevels plus three or one of the row's own, 9 or 7.
    QCOMPARE(reader.readCount(), qint32(threeLevels().size() + items.size()));
    QHash<QString, ExchangeRecord> written;
    ExchangeRecord r;
    // Stored by item key, so the checks do not depend on the order of the records in the file.
    while (reader.readNext(r))
        written.insert(r.itemKey, r);
    for (const Item& item : items) {
        // A key that is not in the file gives a default record, whose empty description then fails
        // the size check.
        const ExchangeRecord& got = written.value(QString::number(item.id));
        // The three characters of the first description become three question marks, so the size
        // stays the same. This would not hold for the emoji, which takes two units in a QString
        // and becomes one question mark; it is in the usage and is checked by its text below.
        QCOMPARE(got.description.size(), item.description.size());
        QCOMPARE(got.code, item.code);
    }
    // Item 20 is present in the rows with several items, and this tells them from the row with the
    // single Greek one.
    if (written.contains(QStringLiteral("20"))) {
        QCOMPARE(written.value(QStringLiteral("20")).description, QStringLiteral("???"));
        // One "?" for a character outside the Basic Multilingual Plane, too.
        QCOMPARE(written.value(QStringLiteral("21")).usage, QStringLiteral("smile ? please"));
        QCOMPARE(written.value(QStringLiteral("22")).description, QStringLiteral("Plain ? and €"));
    } else {
        QCOMPARE(written.value(QStringLiteral("23")).notes, QStringLiteral("?"));
    }
}

void tst_ExchangeCommands::progressBarRunsToItsMaximum_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("3 items") << 3;
    // Well past the limit of 1002 signals checked below, so a bar moved for each item would fail.
    QTest::newRow("2500 items") << 2500;
}

// Both commands show their progress up to the last item, in values that only grow; a large file hands
// the bar no more values than it can show, since each costs more than an item's own work.
void tst_ExchangeCommands::progressBarRunsToItsMaximum()
{
    QFETCH(int, count);
    Library library;
    QList<Item> items;
    for (int id = 1; id <= count; ++id)
        items.append({id, 0, QStringLiteral("Item %1").arg(id), QString(), QString(), QString()});
    library.add(items);
    ScriptedInteraction interaction;
    Window window(library.path);
    const QString file = library.dir.filePath(QStringLiteral("all.trv"));
    QList<int> values;
    QObject::connect(window->progressBar(), &QProgressBar::valueChanged, [&values](int v) { values << v; });

    // The export comes first because the import reads the file it writes.
    for (const bool exporting : {true, false}) {
        values.clear();
        interaction.answerFiles({file});
        window.select(QStringLiteral("ROOT"));
        if (exporting)
            triggerAction(window->menuItem(QStringLiteral("mnuExport")));
        else
            triggerAction(window->menuItem(QStringLiteral("mnuImport")));
        QVERIFY(!values.isEmpty());
        // The last value signalled is the full count, so the bar may not be set back to zero with
        // a signal once the work is done.
        QCOMPARE(values.last(), count);
        QCOMPARE(window->progressBar()->maximum(), count);
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        QVERIFY2(values.size() <= 1002, qPrintable(QString::number(values.size())));
        window.verifyAtRest(exporting); // an import leaves a node's text in panel 1
    }
    // The import adds a second copy beside the originals: 2500 items become 5000 rows.
    QCOMPARE(window.rows(), qint64(2 * count));
}

// The form is made of widgets, so the tests need the application object this macro makes, where a
// test without windows can use QTEST_GUILESS_MAIN.
QTEST_MAIN(tst_ExchangeCommands)
#include "tst_exchange_commands.moc"
