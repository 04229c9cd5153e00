#include "CFileObject.h"
#include "PaneFixture.h"
#include "ScriptedInteraction.h"
#include "TestEnvironment.h"
#include "Twips.h"
#include "ctlCodeDetails.h"
#include "ctlFileDetails.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <sqlite3.h>

namespace {

enum Tab
{
    CodeTab = 0,
    NotesTab = 1,
    UsageTab = 2,
    FilesTab = 3
};

// The pane in a window of its own, with a second control to take the focus away.
struct PaneWindow
{
    QWidget window;
    ctlCodeDetails* pane;
    QLineEdit* other;

    PaneWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        pane = new ctlCodeDetails(&window);
        layout->addWidget(other);
        layout->addWidget(pane, 1);
        window.resize(700, 500);
    }

    QTabBar* tabs() const { return pane->tabStrip(); }
    QPlainTextEdit* box() const { return pane->textBox(); }

    void typeInBox(const QString& text) const
    {
        box()->selectAll();
        box()->insertPlainText(text);
    }

    // What the box sees when the user moves on to another control.
    void loseFocus() const
    {
        QFocusEvent event(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(box(), &event);
    }
};

// Another program holding the library's write lock: every commit of the pane fails (SQLITE_BUSY).
class WriteLock
{
public:
    explicit WriteLock(const PaneLibrary& lib)
    {
        const QByteArray path = QFile::encodeName(lib.dir.filePath(QStringLiteral("Trovella.mdb")));
        if (sqlite3_open(path.constData(), &m_db) != SQLITE_OK ||
            sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("could not take the write lock");
    }
    ~WriteLock() { release(); }
    void release()
    {
        if (m_db)
            sqlite3_close(m_db); // ends the transaction, and the lock with it
        m_db = nullptr;
    }

private:
    sqlite3* m_db = nullptr;
};

// The edit of a test row: remove `remove` characters at document position `at`, then put `insert`.
void editBox(QPlainTextEdit* box, int at, int remove, const QString& insert)
{
    QTextCursor cursor(box->document());
    cursor.setPosition(at);
    cursor.setPosition(at + remove, QTextCursor::KeepAnchor);
    cursor.insertText(insert);
}

} // namespace

class tst_CodeDetails : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserFolders(); }

    void welcomeState_data();
    void welcomeState();
    void welcomeAfterAnItemKeepsViewAndRaisesNothing();
    void itemStateShowsHeadingAndCode();
    void tabsHaveTheirCaptionsKeysAndTips();
    void eachTabShowsItsView_data();
    void eachTabShowsItsView();
    void initialiseRaisesViewChangedAgain();
    void focusLossSavesTheSelectedView_data();
    void focusLossSavesTheSelectedView();
    void focusLossReportsAFailureOnce();
    void tabSwitchSavesTheViewLeft_data();
    void tabSwitchSavesTheViewLeft();
    void firstSwitchTreatsEmptyLastKeyAsCode();
    void leavingFilesViewTerminatesTheFilesList();
    void initialiseDoesNotSaveTheBox();
    void saveTextSavesOnlyAnUnsavedEdit();
    void initialiseStaysOnTheChosenTab();
    void filesViewFollowsTheSelectedItem();
    void typedCodeReachesTheLibrary();
    void switchingTabsWithTheFocusInTheBox();
    void welcomeWithTheFocusInTheBoxSavesNothing();
    void tabKeyInsertsATab_data();
    void tabKeyInsertsATab();
    void failedTabSwitchIsReportedAndKeepsTheText();
    void largeTextRoundTrip();
    void untouchedTextKeepsItsCharacters_data();
    void untouchedTextKeepsItsCharacters();
    void editKeepsTheLineEndsItDidNotTouch_data();
    void editKeepsTheLineEndsItDidNotTouch();
    void editOfALargeMixedTextAddsOnlyWhatWasTyped();
    void unchangedTextIsNeverWritten();
    void failedSaveIsReportedAndKeepsTheText_data();
    void failedSaveIsReportedAndKeepsTheText();
    void saveOrDiscardAsksBeforeTheTextGoes_data();
    void saveOrDiscardAsksBeforeTheTextGoes();
    void hiddenBoxTakesNoFocusInTheFilesView();
    void headingIsReadAsShown();
    void requestFileNameIsRelayed();
    void terminateReleasesEverything();
    void layoutFollowsTheTwipsRules();
};

void tst_CodeDetails::welcomeState_data()
{
    QTest::addColumn<bool>("withLibrary");
    QTest::addColumn<bool>("withItem");
    QTest::newRow("library, no item") << true << false;
    QTest::newRow("item, no library") << false << true;
    QTest::newRow("neither") << false << false;
}

void tst_CodeDetails::welcomeState()
{
    QFETCH(bool, withLibrary);
    QFETCH(bool, withItem);
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    QSignalSpy views(w.pane, &ctlCodeDetails::ViewChanged);

    w.pane->Initialise(withLibrary ? lib.db : nullptr,
                       withItem ? lib.addItem(QStringLiteral("Item"), QStringLiteral("code")) : nullptr);

    QCOMPARE(w.pane->headingLabel()->text(), QStringLiteral("Welcome to the Trovella"));
    QVERIFY(w.tabs()->isHidden());
    QVERIFY(!w.tabs()->isEnabled());
    QVERIFY(!w.box()->isEnabled());
    QCOMPARE(w.pane->CodeWindowText(), QString());
    QVERIFY(w.pane->fileDetails()->isHidden());
    QCOMPARE(views.count(), 0);
    QCOMPARE(w.pane->CurrentView(), 0);
    // The box fills the pane below the heading.
    const QWidget* pane = w.pane;
    QCOMPARE(w.box()->y(), Twips::toPixelsY(330 + 65, pane));
    QVERIFY(qAbs(w.box()->geometry().bottom() + 1 - (pane->height() - Twips::toPixelsY(10, pane))) <= 1);
}

void tst_CodeDetails::welcomeAfterAnItemKeepsViewAndRaisesNothing()
{
    PaneLibrary lib;
    PaneWindow w;
    w.pane->Initialise(lib.db, lib.addItem(QStringLiteral("Item"), QStringLiteral("code")));
    w.tabs()->setCurrentIndex(NotesTab);
    const qint64 picture = w.pane->headingPicture()->pixmap().cacheKey();
    QSignalSpy views(w.pane, &ctlCodeDetails::ViewChanged);

    w.pane->Initialise(lib.db, nullptr);

    QCOMPARE(w.pane->headingLabel()->text(), QStringLiteral("Welcome to the Trovella"));
    QCOMPARE(views.count(), 0);
    QCOMPARE(w.pane->CurrentView(), 2);
    QCOMPARE(w.pane->headingPicture()->pixmap().cacheKey(), picture);
    QCOMPARE(w.pane->CodeWindowText(), QString());
    QVERIFY(!w.box()->isEnabled());
}

void tst_CodeDetails::itemStateShowsHeadingAndCode()
{
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    QSignalSpy views(w.pane, &ctlCodeDetails::ViewChanged);

    w.pane->Initialise(lib.db, lib.addItem(QStringLiteral("Quick sort"), QStringLiteral("void sort();")));

    QCOMPARE(w.pane->headingLabel()->text(), QStringLiteral(" Quick sort"));
    QVERIFY(!w.tabs()->isHidden());
    QVERIFY(w.tabs()->isEnabled());
    QVERIFY(w.box()->isEnabled());
    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("void sort();"));
    QCOMPARE(views.count(), 1);
    QCOMPARE(views.at(0).at(0).toInt(), 1);
    QCOMPARE(w.pane->CurrentView(), 1);
    QVERIFY(w.pane->fileDetails()->isHidden());
}

void tst_CodeDetails::tabsHaveTheirCaptionsKeysAndTips()
{
    PaneWindow w;
    const QStringList captions{"&Stored Code", "&Notes", "&Usage", "F&iles"};
    const QStringList keys{"CODE", "Notes", "Usage", "FILES"};
    const QStringList tips{"Show/Add Code", "Show / Add Notes", "Show / Add Usage Instructions",
                           "Show / Add / Export Files for this Code Item"};
    QCOMPARE(w.tabs()->count(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(w.tabs()->tabText(i), captions[i]);
        QCOMPARE(w.tabs()->tabData(i).toString(), keys[i]);
        QCOMPARE(w.tabs()->tabToolTip(i), tips[i]);
        QVERIFY(!w.tabs()->tabIcon(i).isNull());
    }
    QCOMPARE(w.tabs()->currentIndex(), int(CodeTab));
    QCOMPARE(w.pane->lastViewKey(), QString());
}

void tst_CodeDetails::eachTabShowsItsView_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("text");
    QTest::newRow("notes") << int(NotesTab) << 2 << "the notes";
    QTest::newRow("usage") << int(UsageTab) << 3 << "the usage";
    QTest::newRow("files") << int(FilesTab) << 4 << "the code";
}

void tst_CodeDetails::eachTabShowsItsView()
{
    QFETCH(int, tab);
    QFETCH(int, view);
    QFETCH(QString, text);
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    w.pane->Initialise(lib.db, lib.addItem(QStringLiteral("Item"), QStringLiteral("the code"),
                                           QStringLiteral("the notes"), QStringLiteral("the usage")));
    QSignalSpy views(w.pane, &ctlCodeDetails::ViewChanged);

    w.tabs()->setCurrentIndex(tab);

    QCOMPARE(views.count(), 1);
    QCOMPARE(views.at(0).at(0).toInt(), view);
    QCOMPARE(w.pane->CurrentView(), view);
    // The files view covers the box, which keeps its text.
    QCOMPARE(w.pane->CodeWindowText(), text);
    QCOMPARE(w.pane->fileDetails()->isVisible(), view == 4);
    QCOMPARE(w.pane->lastViewKey(), w.tabs()->tabData(tab).toString());
    QVERIFY(w.box()->isEnabled());

    // Back to the code view.
    w.tabs()->setCurrentIndex(CodeTab);
    QCOMPARE(views.last().at(0).toInt(), 1);
    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("the code"));
    QVERIFY(w.pane->fileDetails()->isHidden());
}

void tst_CodeDetails::initialiseRaisesViewChangedAgain()
{
    PaneLibrary lib;
    PaneWindow w;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"));
    w.pane->Initialise(lib.db, item);
    QSignalSpy views(w.pane, &ctlCodeDetails::ViewChanged);
    w.pane->Initialise(lib.db, item);
    QCOMPARE(views.count(), 1);
    QCOMPARE(views.at(0).at(0).toInt(), 1);
}

void tst_CodeDetails::focusLossSavesTheSelectedView_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("code") << int(CodeTab);
    QTest::newRow("notes") << int(NotesTab);
    QTest::newRow("usage") << int(UsageTab);
}

void tst_CodeDetails::focusLossSavesTheSelectedView()
{
    QFETCH(int, tab);
    PaneLibrary lib;
    PaneWindow w;
    const CCodeItemPtr item =
        lib.addItem(QStringLiteral("Item"), QStringLiteral("c"), QStringLiteral("n"), QStringLiteral("u"));
    w.pane->Initialise(lib.db, item);
    w.tabs()->setCurrentIndex(tab);

    w.typeInBox(QStringLiteral("edited"));
    w.loseFocus();

    QCOMPARE(lib.storedCode(item->Key()), tab == CodeTab ? QStringLiteral("edited") : QStringLiteral("c"));
    QCOMPARE(lib.storedNotes(item->Key()), tab == NotesTab ? QStringLiteral("edited") : QStringLiteral("n"));
    QCOMPARE(lib.storedExample(item->Key()),
             tab == UsageTab ? QStringLiteral("edited") : QStringLiteral("u"));
    QCOMPARE(item->state(), RecordState::Unchanged);
}

void tst_CodeDetails::focusLossReportsAFailureOnce()
{
    PaneLibrary lib;
    PaneWindow w;
    ScriptedInteraction script;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("c"));
    w.pane->Initialise(lib.db, item);
    item->Delete();

    w.typeInBox(QStringLiteral("edited"));
    w.loseFocus();
    QVERIFY(script.messages.isEmpty()); // not from inside the focus change
    QCoreApplication::processEvents();
    w.loseFocus();
    QCoreApplication::processEvents();

    QCOMPARE(script.messages.size(), 1);
    QVERIFY2(
        script.messages.at(0).request.text.endsWith(QStringLiteral(" ctlCodeDetails::txtCode_LostFocus")),
        qPrintable(script.messages.at(0).request.text));
    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("edited"));
}

void tst_CodeDetails::tabSwitchSavesTheViewLeft_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("usage");
    QTest::newRow("code to notes") << int(CodeTab) << int(NotesTab) << "edited"
                                   << "n"
                                   << "u";
    QTest::newRow("code to files") << int(CodeTab) << int(FilesTab) << "edited"
                                   << "n"
                                   << "u";
    QTest::newRow("notes to usage") << int(NotesTab) << int(UsageTab) << "c"
                                    << "edited"
                                    << "u";
    QTest::newRow("usage to code") << int(UsageTab) << int(CodeTab) << "c"
                                   << "n"
                                   << "edited";
    QTest::newRow("usage to files") << int(UsageTab) << int(FilesTab) << "c"
                                    << "n"
                                    << "edited";
}

void tst_CodeDetails::tabSwitchSavesTheViewLeft()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, code);
    QFETCH(QString, notes);
    QFETCH(QString, usage);
    PaneLibrary lib;
    PaneWindow w;
    ScriptedInteraction script;
    const CCodeItemPtr item =
        lib.addItem(QStringLiteral("Item"), QStringLiteral("c"), QStringLiteral("n"), QStringLiteral("u"));
    w.pane->Initialise(lib.db, item);
    w.tabs()->setCurrentIndex(from);
    w.typeInBox(QStringLiteral("edited"));

    w.tabs()->setCurrentIndex(to);

    QCOMPARE(lib.storedCode(item->Key()), code);
    QCOMPARE(lib.storedNotes(item->Key()), notes);
    QCOMPARE(lib.storedExample(item->Key()), usage);
    QVERIFY(script.messages.isEmpty());
}

void tst_CodeDetails::firstSwitchTreatsEmptyLastKeyAsCode()
{
    PaneLibrary lib;
    PaneWindow w;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("c"), QStringLiteral("n"));
    w.pane->Initialise(lib.db, item);
    QCOMPARE(w.pane->lastViewKey(), QString());
    w.typeInBox(QStringLiteral("first code"));

    w.tabs()->setCurrentIndex(NotesTab);

    QCOMPARE(w.pane->lastViewKey(), QStringLiteral("Notes"));
    QCOMPARE(lib.storedCode(item->Key()), QStringLiteral("first code"));
    QCOMPARE(lib.storedNotes(item->Key()), QStringLiteral("n"));
    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("n"));
}

void tst_CodeDetails::leavingFilesViewTerminatesTheFilesList()
{
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("c"), QStringLiteral("n"));
    CFileObject file;
    file.Initialise(lib.db, QString());
    file.setCodeID(item->Key());
    file.setStoredFile(lib.writeFile(QStringLiteral("a.txt"), "abc"));
    file.Commit();
    w.pane->Initialise(lib.db, item);
    w.tabs()->setCurrentIndex(FilesTab);
    QTreeWidget* list = w.pane->fileDetails()->list();
    QCOMPARE(list->topLevelItemCount(), 1);
    QVERIFY(w.pane->fileDetails()->isVisible());

    w.tabs()->setCurrentIndex(NotesTab);

    QCOMPARE(list->topLevelItemCount(), 0);
    QVERIFY(w.pane->fileDetails()->isHidden());
    QCOMPARE(w.pane->CurrentView(), 2);
    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("n"));
    // Leaving the files view sets no text: the box still held the code, which stays as stored.
    QCOMPARE(lib.storedCode(item->Key()), QStringLiteral("c"));
    QCOMPARE(lib.storedNotes(item->Key()), QStringLiteral("n"));
}

void tst_CodeDetails::initialiseDoesNotSaveTheBox()
{
    PaneLibrary lib;
    PaneWindow w;
    const CCodeItemPtr first = lib.addItem(QStringLiteral("First"), QStringLiteral("one"));
    const CCodeItemPtr second = lib.addItem(QStringLiteral("Second"), QStringLiteral("two"));
    w.pane->Initialise(lib.db, first);
    w.typeInBox(QStringLiteral("never saved"));

    w.pane->Initialise(lib.db, second);

    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("two"));
    QCOMPARE(lib.storedCode(first->Key()), QStringLiteral("one"));
    QCOMPARE(w.pane->headingLabel()->text(), QStringLiteral(" Second"));
}

void tst_CodeDetails::saveTextSavesOnlyAnUnsavedEdit()
{
    PaneLibrary lib;
    PaneWindow w;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("c"), QStringLiteral("n"));
    w.pane->Initialise(lib.db, item);
    w.tabs()->setCurrentIndex(NotesTab);
    w.typeInBox(QStringLiteral("unsaved notes"));

    w.pane->SaveText();
    QCOMPARE(lib.storedNotes(item->Key()), QStringLiteral("unsaved notes"));
    QCOMPARE(lib.storedCode(item->Key()), QStringLiteral("c"));

    // Nothing new in the box: the item is not touched, so a change made elsewhere stays.
    CCodeItemPtr other = lib.itemFor(item->Key());
    other->setNotes(QStringLiteral("changed elsewhere"));
    other->Commit();
    w.pane->SaveText();
    QCOMPARE(lib.storedNotes(item->Key()), QStringLiteral("changed elsewhere"));

    w.pane->Initialise(lib.db, nullptr);
    w.pane->SaveText(); // welcome state: nothing to save
    QCOMPARE(lib.storedNotes(item->Key()), QStringLiteral("changed elsewhere"));
}

void tst_CodeDetails::initialiseStaysOnTheChosenTab()
{
    PaneLibrary lib;
    PaneWindow w;
    w.pane->Initialise(lib.db,
                       lib.addItem(QStringLiteral("First"), QString(), QString(), QStringLiteral("u1")));
    w.tabs()->setCurrentIndex(UsageTab);
    QSignalSpy views(w.pane, &ctlCodeDetails::ViewChanged);

    w.pane->Initialise(lib.db,
                       lib.addItem(QStringLiteral("Second"), QString(), QString(), QStringLiteral("u2")));

    QCOMPARE(w.tabs()->currentIndex(), int(UsageTab));
    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("u2"));
    QCOMPARE(views.count(), 1);
    QCOMPARE(views.at(0).at(0).toInt(), 3);
}

void tst_CodeDetails::filesViewFollowsTheSelectedItem()
{
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    const CCodeItemPtr first = lib.addItem(QStringLiteral("First"));
    const CCodeItemPtr second = lib.addItem(QStringLiteral("Second"));
    for (const QString& name : {QStringLiteral("x.txt"), QStringLiteral("y.txt")}) {
        CFileObject file;
        file.Initialise(lib.db, QString());
        file.setCodeID(second->Key());
        file.setStoredFile(lib.writeFile(name, "data"));
        file.Commit();
    }
    w.pane->Initialise(lib.db, first);
    w.tabs()->setCurrentIndex(FilesTab);
    QCOMPARE(w.pane->fileDetails()->list()->topLevelItemCount(), 0);
    QSignalSpy views(w.pane, &ctlCodeDetails::ViewChanged);

    w.pane->Initialise(lib.db, second);

    QCOMPARE(w.pane->CurrentView(), 4);
    QCOMPARE(views.count(), 1);
    QCOMPARE(views.at(0).at(0).toInt(), 4);
    QVERIFY(w.pane->fileDetails()->isVisible());
    QCOMPARE(w.pane->fileDetails()->list()->topLevelItemCount(), 2);
}

void tst_CodeDetails::typedCodeReachesTheLibrary()
{
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    if (!QTest::qWaitForWindowActive(&w.window))
        QSKIP("the platform gives no window the focus");
    const CCodeItemPtr first = lib.addItem(QStringLiteral("First"), QStringLiteral("old"));
    const CCodeItemPtr second = lib.addItem(QStringLiteral("Second"), QStringLiteral("other"));
    w.pane->Initialise(lib.db, first);
    w.box()->setFocus();
    w.box()->selectAll();
    QTest::keyClicks(w.box(), QStringLiteral("int main() {}"));
    QTest::keyClick(w.box(), Qt::Key_Return);
    QTest::keyClicks(w.box(), QStringLiteral("// done"));

    // The user clicks another item: the box loses the focus first, then the item is shown.
    w.other->setFocus();
    w.pane->Initialise(lib.db, lib.itemFor(second->Key()));
    w.pane->Initialise(lib.db, lib.itemFor(first->Key()));

    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("int main() {}\n// done"));
    QCOMPARE(lib.storedCode(first->Key()), QStringLiteral("int main() {}\n// done"));
}

void tst_CodeDetails::switchingTabsWithTheFocusInTheBox()
{
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    if (!QTest::qWaitForWindowActive(&w.window))
        QSKIP("the platform gives no window the focus");
    const CCodeItemPtr item =
        lib.addItem(QStringLiteral("Item"), QStringLiteral("c"), QStringLiteral("n"), QStringLiteral("u"));
    w.pane->Initialise(lib.db, item);
    w.box()->setFocus();
    w.typeInBox(QStringLiteral("new code"));

    // A click on a tab (or its access key) leaves the focus in the box while the views change.
    w.tabs()->setCurrentIndex(NotesTab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.box()));
    w.typeInBox(QStringLiteral("new notes"));
    w.tabs()->setCurrentIndex(UsageTab);
    w.other->setFocus();

    QCOMPARE(lib.storedCode(item->Key()), QStringLiteral("new code"));
    QCOMPARE(lib.storedNotes(item->Key()), QStringLiteral("new notes"));
    QCOMPARE(lib.storedExample(item->Key()), QStringLiteral("u"));
}

void tst_CodeDetails::welcomeWithTheFocusInTheBoxSavesNothing()
{
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    if (!QTest::qWaitForWindowActive(&w.window))
        QSKIP("the platform gives no window the focus");
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("kept"));
    w.pane->Initialise(lib.db, item);
    w.box()->setFocus();
    w.typeInBox(QStringLiteral("typed"));

    // The welcome state empties and disables the box while it has the focus; that is no edit to save.
    w.pane->Initialise(lib.db, nullptr);

    QVERIFY(!w.box()->hasFocus());
    QCOMPARE(lib.storedCode(item->Key()), QStringLiteral("kept"));
}

void tst_CodeDetails::tabKeyInsertsATab_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("inserts");
    QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl+Tab leads out") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << false;
    QTest::newRow("Ctrl+Shift+Tab leads out")
        << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
}

void tst_CodeDetails::tabKeyInsertsATab()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, inserts);
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    const bool active = QTest::qWaitForWindowActive(&w.window);
    if (!inserts && !active)
        QSKIP("the platform gives no window the focus");
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("abcdef"));
    w.pane->Initialise(lib.db, item);
    w.box()->setFocus();
    QTextCursor cursor = w.box()->textCursor();
    cursor.setPosition(2);
    cursor.setPosition(4, QTextCursor::KeepAnchor); // "cd" selected
    w.box()->setTextCursor(cursor);

    QTest::keyClick(w.box(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    if (inserts) {
        QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("ab\tef"));
        if (active)
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.box()));
    } else {
        QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("abcdef"));
        QVERIFY(!w.box()->hasFocus());
    }
}

void tst_CodeDetails::failedTabSwitchIsReportedAndKeepsTheText()
{
    PaneLibrary lib;
    PaneWindow w;
    ScriptedInteraction script;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("c"), QStringLiteral("n"));
    w.pane->Initialise(lib.db, item);
    // Someone else removes the row: the pane's commit can no longer update it.
    lib.db->execute(QStringLiteral("delete from codeitems where id = ") + item->Key());
    w.typeInBox(QStringLiteral("precious"));

    w.tabs()->setCurrentIndex(NotesTab);

    QCOMPARE(script.messages.size(), 1);
    const Interaction::MessageRequest& report = script.messages.at(0).request;
    QCOMPARE(report.title, QStringLiteral("Trovella Tool"));
    QVERIFY2(report.text.endsWith(QStringLiteral(" ctlCodeDetails::tbsTabs_Click")), qPrintable(report.text));
    QCOMPARE(report.buttons, Interaction::Buttons::Ok);
    QCOMPARE(w.tabs()->currentIndex(), int(CodeTab));
    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("precious"));
    QCOMPARE(w.pane->CurrentView(), 1);
    QCOMPARE(w.pane->lastViewKey(), QString());
}

void tst_CodeDetails::largeTextRoundTrip()
{
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    QString big;
    big.reserve(5 * 1024 * 1024 + 64);
    for (int line = 0; big.size() < 5 * 1024 * 1024; ++line)
        big += QStringLiteral("    value_%1 = compute(%1, \"text\");\n").arg(line);
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Big"), big);

    w.pane->Initialise(lib.db, lib.itemFor(item->Key()));
    QCOMPARE(w.pane->CodeWindowText().size(), big.size());
    w.box()->verticalScrollBar()->setValue(w.box()->verticalScrollBar()->maximum());
    w.box()->moveCursor(QTextCursor::End);
    w.box()->insertPlainText(QStringLiteral("// end"));
    w.loseFocus();

    QCOMPARE(lib.storedCode(item->Key()), big + QStringLiteral("// end"));
}

void tst_CodeDetails::untouchedTextKeepsItsCharacters_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("CR LF, untouched") << "a\r\nb\r\n" << false << "a\r\nb\r\n";
    QTest::newRow("CR LF, edited") << "a\r\nb" << true << "a\r\nb!";
    QTest::newRow("LF, edited") << "a\nb" << true << "a\nb!";
    QTest::newRow("no-break space, edited")
        << QString::fromUtf8("a\u00a0b") << true << QString::fromUtf8("a\u00a0b!");
    QTest::newRow("lone CR, untouched") << "a\rb" << false << "a\rb";
}

void tst_CodeDetails::untouchedTextKeepsItsCharacters()
{
    QFETCH(QString, stored);
    QFETCH(bool, edit);
    QFETCH(QString, expected);
    PaneLibrary lib;
    PaneWindow w;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), stored);
    w.pane->Initialise(lib.db, item);
    if (edit) {
        w.box()->moveCursor(QTextCursor::End);
        w.box()->insertPlainText(QStringLiteral("!"));
    }
    w.loseFocus();
    QCOMPARE(lib.storedCode(item->Key()), expected);
}

void tst_CodeDetails::editKeepsTheLineEndsItDidNotTouch_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("at"); // a position in the box, where every line end counts as one
    QTest::addColumn<int>("remove");
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("expected");
    QTest::newRow("mixed, typed at the end") << "a\r\nb\nc\rd\n"
                                             << 8 << 0 << "Z"
                                             << "a\r\nb\nc\rd\nZ";
    QTest::newRow("mixed, typed in the middle") << "a\r\nb\nc\rd\n"
                                                << 4 << 0 << "Z"
                                                << "a\r\nb\nZc\rd\n";
    QTest::newRow("mixed, typed at the start") << "a\r\nb\nc\rd\n"
                                               << 0 << 0 << "Z"
                                               << "Za\r\nb\nc\rd\n";
    QTest::newRow("no line end at the end") << "x\r\ny" << 3 << 0 << "Z"
                                            << "x\r\nyZ";
    QTest::newRow("CR only") << "a\rb\rc" << 2 << 0 << "Z"
                             << "a\rZb\rc";
    QTest::newRow("CR LF deleted") << "a\r\nb\nc" << 1 << 1 << ""
                                   << "ab\nc";
    QTest::newRow("lone LF deleted") << "a\r\nb\nc" << 3 << 1 << ""
                                     << "a\r\nbc";
    QTest::newRow("line replaced") << "one\r\ntwo\nthree" << 4 << 3 << "2"
                                   << "one\r\n2\nthree";
    QTest::newRow("break typed, CR LF most used") << "a\r\nb\r\nc\nd" << 1 << 0 << "\n"
                                                  << "a\r\n\r\nb\r\nc\nd";
    QTest::newRow("break typed, LF most used") << "a\nb\nc\r\nd" << 7 << 0 << "\n"
                                               << "a\nb\nc\r\nd\n";
    QTest::newRow("break typed, CR most used") << "a\rb\rc" << 5 << 0 << "\n"
                                               << "a\rb\rc\r";
    QTest::newRow("break typed, no line end yet") << "ab" << 1 << 0 << "\n"
                                                  << "a\nb";
    QTest::newRow("break typed with Shift") << "ab" << 1 << 0 << QString(QChar::LineSeparator) << "a\nb";
    QTest::newRow("CR LF text pasted") << "a\nb" << 1 << 0 << "X\r\nY"
                                       << "aX\nY\nb";
    QTest::newRow("typed and removed again") << "a\r\nb\n"
                                             << 0 << 0 << ""
                                             << "a\r\nb\n";
    QTest::newRow("everything replaced") << "a\r\nb" << 0 << 3 << "c"
                                         << "c";
    QTest::newRow("empty text") << "" << 0 << 0 << "x\ny"
                                << "x\ny";
}

void tst_CodeDetails::editKeepsTheLineEndsItDidNotTouch()
{
    QFETCH(QString, stored);
    QFETCH(int, at);
    QFETCH(int, remove);
    QFETCH(QString, insert);
    QFETCH(QString, expected);
    PaneLibrary lib;
    PaneWindow w;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), stored);
    w.pane->Initialise(lib.db, item);
    // One character in and out again for the row without an edit: the box counts as modified.
    editBox(w.box(), at, remove, insert.isEmpty() && remove == 0 ? QStringLiteral("x") : insert);
    if (insert.isEmpty() && remove == 0)
        editBox(w.box(), at, 1, QString());

    QCOMPARE(w.pane->CodeWindowText(), expected);
    w.loseFocus();
    QCOMPARE(lib.storedCode(item->Key()), expected);
}

void tst_CodeDetails::editOfALargeMixedTextAddsOnlyWhatWasTyped()
{
    PaneLibrary lib;
    PaneWindow w;
    QString big;
    big.reserve(10 * 1024 * 1024 + 64);
    static const char* const ends[] = {"\r\n", "\n", "\r"};
    for (int line = 0; big.size() < 10 * 1024 * 1024; ++line)
        big += QStringLiteral("value_%1 = compute(%1);").arg(line) + QLatin1String(ends[line % 3]);
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Big"), big);
    w.pane->Initialise(lib.db, lib.itemFor(item->Key()));

    w.box()->moveCursor(QTextCursor::End);
    w.box()->insertPlainText(QStringLiteral("Z"));
    w.loseFocus();

    const QString stored = lib.storedCode(item->Key());
    QCOMPARE(stored.size(), big.size() + 1);
    QVERIFY(stored == big + QLatin1Char('Z'));
}

void tst_CodeDetails::unchangedTextIsNeverWritten()
{
    PaneLibrary lib;
    PaneWindow w;
    ScriptedInteraction script;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("a\r\nb"),
                                          QStringLiteral("n"), QStringLiteral("u"));
    w.pane->Initialise(lib.db, item);
    WriteLock lock(lib);

    // Nothing typed: the focus loss, a tab switch and SaveText write nothing, so the lock cannot fail them.
    w.loseFocus();
    w.tabs()->setCurrentIndex(NotesTab);
    QVERIFY(w.pane->SaveText());
    w.tabs()->setCurrentIndex(CodeTab);
    QCoreApplication::processEvents();

    QVERIFY2(script.messages.isEmpty(), qPrintable(script.messageTexts().join(QLatin1Char('|'))));
    QCOMPARE(w.pane->CurrentView(), 1);
    QCOMPARE(item->state(), RecordState::Unchanged);
}

void tst_CodeDetails::failedSaveIsReportedAndKeepsTheText_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::newRow("focus loss") << "focus";
    QTest::newRow("SaveText") << "save";
    QTest::newRow("tab switch") << "tab";
}

// Another program holds the library's write lock while the user types: the save fails, says so once
// per attempt, and the text waits in the box until a save goes through.
void tst_CodeDetails::failedSaveIsReportedAndKeepsTheText()
{
    QFETCH(QString, trigger);
    PaneLibrary lib;
    PaneWindow w;
    ScriptedInteraction script;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("old"), QStringLiteral("n"));
    w.pane->Initialise(lib.db, item);
    auto attempt = [&] {
        if (trigger == QLatin1String("focus"))
            w.loseFocus();
        else if (trigger == QLatin1String("save"))
            w.pane->SaveText();
        else
            w.tabs()->setCurrentIndex(NotesTab);
        QCoreApplication::processEvents(); // a focus loss reports once the event that caused it is over
    };
    auto lock = std::make_unique<WriteLock>(lib);
    w.typeInBox(QStringLiteral("typed"));

    attempt();

    QCOMPARE(script.messages.size(), 1);
    const Interaction::MessageRequest& report = script.messages.at(0).request;
    QCOMPARE(report.title, QStringLiteral("Trovella Tool"));
    QCOMPARE(report.buttons, Interaction::Buttons::Ok);
    QVERIFY2(report.text.contains(QStringLiteral("CCodeItem::UpdateObject ctlCodeDetails::")),
             qPrintable(report.text));
    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("typed"));
    QCOMPARE(w.pane->CurrentView(), 1);
    QVERIFY(w.pane->HasUnsavedText());
    QCOMPARE(lib.storedCode(item->Key()), QStringLiteral("old"));

    // Again with the same text: a command the user gives says so again, a mere focus change does not.
    attempt();
    QCOMPARE(script.messages.size(), trigger == QLatin1String("focus") ? 1 : 2);
    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("typed"));

    lock->release();
    attempt();
    QCOMPARE(lib.storedCode(item->Key()), QStringLiteral("typed"));
    QVERIFY(!w.pane->HasUnsavedText());
    QCOMPARE(script.messages.size(), trigger == QLatin1String("focus") ? 1 : 2);
}

void tst_CodeDetails::saveOrDiscardAsksBeforeTheTextGoes_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("goOn");
    QTest::newRow("Yes gives the text up") << int(Interaction::Answer::Yes) << true;
    QTest::newRow("No keeps it") << int(Interaction::Answer::No) << false;
}

void tst_CodeDetails::saveOrDiscardAsksBeforeTheTextGoes()
{
    QFETCH(int, answer);
    QFETCH(bool, goOn);
    PaneLibrary lib;
    PaneWindow w;
    ScriptedInteraction script;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("old"));
    w.pane->Initialise(lib.db, item);
    QVERIFY(w.pane->SaveOrDiscardText()); // nothing typed: nothing to ask
    QVERIFY(script.messages.isEmpty());
    WriteLock lock(lib);
    w.typeInBox(QStringLiteral("typed"));
    script.answerMessages({Interaction::Answer::Ok, Interaction::Answer(answer)});

    QCOMPARE(w.pane->SaveOrDiscardText(), goOn);

    QCOMPARE(script.messages.size(), 2); // the report, then the question
    const Interaction::MessageRequest& question = script.messages.at(1).request;
    QCOMPARE(question.buttons, Interaction::Buttons::YesNo);
    QCOMPARE(question.defaultButton, Interaction::Answer::No);
    QCOMPARE(w.pane->HasUnsavedText(), !goOn);
    QCOMPARE(w.pane->CodeWindowText(), goOn ? QStringLiteral("old") : QStringLiteral("typed"));
    lock.release();
    w.tabs()->setCurrentIndex(NotesTab); // commits the item: a text given up stays given up
    QCOMPARE(lib.storedCode(item->Key()), goOn ? QStringLiteral("old") : QStringLiteral("typed"));
}

void tst_CodeDetails::hiddenBoxTakesNoFocusInTheFilesView()
{
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("code"));
    CFileObject file;
    file.Initialise(lib.db, QString());
    file.setCodeID(item->Key());
    file.setStoredFile(lib.writeFile(QStringLiteral("a.txt"), "abc"));
    file.Commit();
    w.pane->Initialise(lib.db, item);
    w.tabs()->setCurrentIndex(FilesTab);

    QVERIFY(!w.box()->isVisible());
    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("code"));
    // The next stop after the tabs is the files list, not the box behind it.
    QWidget* next = w.tabs()->nextInFocusChain();
    while (next != w.tabs() &&
           !(next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)))
        next = next->nextInFocusChain();
    QVERIFY(next != w.box());
    QVERIFY2(w.pane->fileDetails()->isAncestorOf(next), qPrintable(next->objectName()));

    if (QTest::qWaitForWindowActive(&w.window)) {
        w.tabs()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.tabs(), Qt::Key_Tab);
        QVERIFY(!w.box()->hasFocus());
        QVERIFY(w.pane->fileDetails()->isAncestorOf(QApplication::focusWidget()));
    }

    w.tabs()->setCurrentIndex(CodeTab);
    QVERIFY(w.box()->isVisible());
    QCOMPARE(lib.storedCode(item->Key()), QStringLiteral("code"));
}

void tst_CodeDetails::headingIsReadAsShown()
{
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    auto spoken = [&] {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w.pane->headingLabel());
        return iface ? iface->text(QAccessible::Name) : QString();
    };
    QCOMPARE(spoken(), QStringLiteral("Welcome to the Trovella"));
    w.pane->Initialise(lib.db, lib.addItem(QStringLiteral("Quick sort")));
    QCOMPARE(spoken(), QStringLiteral("Quick sort"));
}

void tst_CodeDetails::requestFileNameIsRelayed()
{
    PaneLibrary lib;
    PaneWindow w;
    const QString path = lib.writeFile(QStringLiteral("relayed.txt"), "relayed");
    QList<int> types;
    QStringList titles;
    connect(
        w.pane, &ctlCodeDetails::RequestFileName, w.pane,
        [&](int type, QString* name, const QString& title) {
            types << type;
            titles << title;
            *name = path;
        },
        Qt::DirectConnection);
    w.pane->Initialise(lib.db, lib.addItem(QStringLiteral("Item")));
    w.tabs()->setCurrentIndex(FilesTab);

    w.pane->fileDetails()->AddFile();

    QCOMPARE(types, QList<int>{0});
    QCOMPARE(titles, QStringList{QStringLiteral("Select A File To Import")});
    QTreeWidget* list = w.pane->fileDetails()->list();
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("relayed.txt"));
}

void tst_CodeDetails::terminateReleasesEverything()
{
    PaneLibrary lib;
    PaneWindow w;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("c"));
    CFileObject file;
    file.Initialise(lib.db, QString());
    file.setCodeID(item->Key());
    file.setStoredFile(lib.writeFile(QStringLiteral("a.txt"), "a"));
    file.Commit();
    w.pane->Initialise(lib.db, item);
    w.tabs()->setCurrentIndex(FilesTab);
    w.typeInBox(QStringLiteral("not saved by Terminate"));
    const long before = lib.db.use_count();

    w.pane->Terminate();

    QCOMPARE(w.pane->fileDetails()->list()->topLevelItemCount(), 0);
    QVERIFY(lib.db.use_count() < before);
    QCOMPARE(item.use_count(), 1L);
    QCOMPARE(lib.storedCode(item->Key()), QStringLiteral("c"));
}

void tst_CodeDetails::layoutFollowsTheTwipsRules()
{
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    w.pane->Initialise(lib.db, lib.addItem(QStringLiteral("Item")));
    const QWidget* pane = w.pane;
    const int width = pane->width();

    QCOMPARE(w.pane->headingLabel()->height(), Twips::toPixelsY(330, pane));
    QCOMPARE(w.pane->headingLabel()->x(), Twips::toPixelsX(15, pane));
    QCOMPARE(w.pane->headingPicture()->width(), Twips::toPixelsX(360, pane));
    QVERIFY(qAbs(w.pane->headingPicture()->geometry().right() + 1 - width) <= 1);
    QCOMPARE(w.tabs()->y(), Twips::toPixelsY(330 + 65, pane));
    // Text box and files pane share the display area under the tabs, across the whole width.
    QCOMPARE(w.box()->geometry(), w.pane->fileDetails()->geometry());
    QCOMPARE(w.box()->width(), width);
    QVERIFY(w.box()->y() >= w.tabs()->geometry().bottom());
    QVERIFY(w.box()->geometry().bottom() < pane->height());

    w.window.resize(900, 650);
    QCOMPARE(w.box()->width(), w.pane->width());
    QCOMPARE(w.pane->headingLabel()->height(), Twips::toPixelsY(330, pane));
}

QTEST_MAIN(tst_CodeDetails)
#include "tst_codedetails.moc"
