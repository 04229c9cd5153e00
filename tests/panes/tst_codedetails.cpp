/*
 * Drives a real ctlCodeDetails pane in a window of its own and checks both what it shows and what
 * reaches a temporary library. A typical test commits an item, hands the pane the library and the
 * record with Initialise, then edits the text box or changes the tab and reads the field back
 * through a fresh record, so that a value held only in memory cannot pass. A focus loss, a tab
 * switch or SaveText writes an edit; Initialise and Terminate drop it. Failures are provoked by
 * deleting the record or by a second SQLite connection that holds the write lock, and the
 * resulting messages are collected by a ScriptedInteraction created beforehand. Where a test has
 * both, the library is declared before the window, so the pane is destroyed while the library
 * still exists.
 */
#include "CFileObject.h"
#include "CodeEditor.h"
#include "ItemLanguage.h"
#include "LanguageGuess.h"
#include "PaneFixture.h"
#include "ScriptedInteraction.h"
#include "SettingsStore.h"
#include "TestEnvironment.h"
#include "Twips.h"
#include "ctlCodeDetails.h"
#include "ctlFileDetails.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <sqlite3.h>

namespace {

// Positions in the pane's tab strip. The view number the pane reports is one higher: NotesTab is 1
// and CurrentView() then gives 2, while 0 stands for no view shown yet. The test tables carry
// these as int, hence the int() casts in the rows.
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
    // Held by value and the parent of both controls, so its destructor deletes them. The two raw
    // pointers below own nothing and are valid as long as this struct lives.
    QWidget window;
    ctlCodeDetails* pane;
    QLineEdit* other;

    // Builds the window without showing it. Tests that check visibility, geometry or real focus
    // call show() themselves; the others work on the hidden window.
    PaneWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        pane = new ctlCodeDetails(&window);
        layout->addWidget(other);
        // The stretch of 1 gives the pane the spare height, so the line edit above keeps its
        // natural height when the window grows.
        layout->addWidget(pane, 1);
        window.resize(700, 500);
    }

    QTabBar* tabs() const { return pane->tabStrip(); }
    CodeEditor* box() const { return pane->textBox(); }

    // Replaces the whole text, since the insertion goes over the selection. It neither needs nor
    // moves the focus, so nothing is saved until the test triggers a save by a focus loss, a tab
    // switch or SaveText.
    void typeInBox(const QString& text) const
    {
        box()->selectAll();
        box()->insertPlainText(text);
    }

    // What the box sees when the user moves on to another control.
    void loseFocus() const
    {
        // The event is sent straight to the box, so this works even where the platform activates
        // no window. sendEvent returns after the box has handled it: the save has been tried by
        // then, but a failure report is still waiting for the event loop. The real focus does not
        // move.
        QFocusEvent event(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(box(), &event);
    }
};

// Another program holding the library's write lock: every commit of the pane fails (SQLITE_BUSY).
class WriteLock
{
public:
    // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first
    // write. Other connections can still read, which lets a test look at the stored text while the
    // lock is held. Create it after the items are added, because adding them is a write too.
    explicit WriteLock(const PaneLibrary& lib)
    {
        // This has to be the library's own file name. sqlite3_open creates a missing file, so with
        // another name the lock would be taken on a new, empty database and the pane's commits
        // would go through.
        const QByteArray path = QFile::encodeName(lib.dir.filePath(QStringLiteral("Trovella.mdb")));
        if (sqlite3_open(path.constData(), &m_db) != SQLITE_OK ||
            sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("could not take the write lock");
    }
    // Also ends the lock when a failed check leaves the test function early. After an explicit
    // release() it does nothing.
    ~WriteLock() { release(); }
    void release()
    {
        if (m_db)
            sqlite3_close(m_db); // ends the transaction, and the lock with it
        // Marks the connection as closed, so a second release(), such as the one from the
        // destructor, does not close it again.
        m_db = nullptr;
    }

private:
    sqlite3* m_db = nullptr;
};

// Where the caret is after `at` steps from the start of text: a line end (CR LF too) is one step.
qsizetype boxPosition(const QString& text, int at)
{
    // For "a\r\nb\nc" and at = 3 the steps end at 1, 3 and 4: the letter, the CR LF pair as one
    // step, then "b". The result 4 is the place just before the LF. A lone CR or LF moves one
    // character like any other, and a surrogate pair takes two steps.
    qsizetype i = 0;
    // At the last character mid() returns just that one, which cannot equal CR LF, so the index
    // never passes the end. A position beyond the text gives the text's size.
    for (int step = 0; step < at && i < text.size(); ++step)
        i += text.mid(i, 2) == QLatin1String("\r\n") ? 2 : 1;
    return i;
}

// The edit of a test row: remove `remove` characters at position `at` (a line end counts as one),
// then put `insert`.
void editBox(CodeEditor* box, int at, int remove, const QString& insert)
{
    // Both ends are worked out from the same text before anything is changed. With remove = 0 they
    // are equal, the selection is empty and the insertion replaces nothing; with an empty insert
    // the selected part is simply deleted.
    const QString text = box->plainText();
    box->selectRange(boxPosition(text, at), boxPosition(text, at + remove));
    box->insertPlainText(insert);
}

// A file attached to the item, as the files view lists it.
void attachFile(PaneLibrary& lib, const QString& codeId, const QString& name, const QByteArray& bytes)
{
    // Writes the row through the library's connection and not through the pane, so the tests
    // attach their files before they open the files view. The item has to be committed first,
    // because the row refers to it by its key.
    CFileObject file;
    file.Initialise(lib.db, QString());
    file.setCodeID(codeId);
    file.setStoredFile(lib.writeFile(name, bytes));
    file.Commit();
}

// Shows the pane's window; false where the platform gives no window the focus.
bool showActive(PaneWindow& w)
{
    w.window.show();
    // Waits for a limited time only. Callers skip their test on false, because real key presses
    // and focus changes cannot be judged in a window that never becomes active.
    return QTest::qWaitForWindowActive(&w.window);
}

} // namespace

// Qt Test runs the private slots in the order declared here, and calls a test once for each row
// that the slot of the same name with _data supplies. Tests build their own library and window, so
// no item or text passes from one to the next. What they do share is the clipboard and the
// settings store, which the tests that use them set for themselves.
class tst_CodeDetails : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so what it sets up also holds for the test
    // that writes settings and for each pane that reads them.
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
    void longLineIsShownToItsEnd_data();
    void longLineIsShownToItsEnd();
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
    void oddTextsKeepEveryCharacter_data();
    void oddTextsKeepEveryCharacter();
    void editedTextMapsWhatTheBoxCannotHold_data();
    void editedTextMapsWhatTheBoxCannotHold();
    void typedAndPastedBreaksTakeTheTextsLineEnd_data();
    void typedAndPastedBreaksTakeTheTextsLineEnd();
    void codeViewIsAnEditorNotesAndUsagePlainText();
    void languageBoxShowsTheGuessAndKeepsTheChoice();
    void aFailingChoiceIsReportedAndChangesNothing();
    void typedCodeIsGuessedAgain();
    void copyCodePutsTheShownCodeOnTheClipboard_data();
    void copyCodePutsTheShownCodeOnTheClipboard();
    void undoStaysWithinTheShownItem();
    void coloursFollowThePalette_data();
    void coloursFollowThePalette();
    void tabWidthComesFromTheOptions();
};

// Three of the four combinations of library and item. The fourth, with both present, leads to the
// item state and is tested by itemStateShowsHeadingAndCode.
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
    // The spy is attached before Initialise, so a ViewChanged raised from inside that call would
    // be counted.
    QSignalSpy views(w.pane, &ctlCodeDetails::ViewChanged);

    // The item is committed to the temporary library even in the row where the pane gets no
    // library. That row therefore shows that a valid record alone is not enough to leave the
    // welcome state.
    w.pane->Initialise(
        paneLibrary(withLibrary ? lib.db : nullptr),
        itemRecord(withItem ? lib.addItem(QStringLiteral("Item"), QStringLiteral("code")) : nullptr));

    QCOMPARE(w.pane->headingLabel()->text(), QStringLiteral("Welcome to the Trovella"));
    // isHidden() tells whether the widget itself was hidden, whatever its parents do. The strip is
    // also disabled, so its access keys cannot change the view while it is out of sight.
    QVERIFY(w.tabs()->isHidden());
    QVERIFY(!w.tabs()->isEnabled());
    QVERIFY(!w.box()->isEnabled());
    QCOMPARE(w.pane->CodeWindowText(), QString());
    QVERIFY(w.pane->fileDetails()->isHidden());
    QCOMPARE(views.count(), 0);
    // View 0 is what a pane reports that has not shown an item yet. Once it has, the welcome state
    // keeps the last view, as the next test shows.
    QCOMPARE(w.pane->CurrentView(), 0);
    // The box fills the pane below the heading.
    const QWidget* pane = w.pane;
    // The box begins where the tabs stand in the item state: below the 330 twips of the heading
    // and a gap of 65. With 1440 twips to the inch, 395 twips are about 26 pixels at 96 dpi.
    QCOMPARE(w.box()->y(), Twips::toPixelsY(330 + 65, pane));
    // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the first row below
    // the box. That should lie 10 twips above the pane's lower edge; one pixel either way is
    // allowed for rounding.
    QVERIFY(qAbs(w.box()->geometry().bottom() + 1 - (pane->height() - Twips::toPixelsY(10, pane))) <= 1);
}

void tst_CodeDetails::welcomeAfterAnItemKeepsViewAndRaisesNothing()
{
    PaneLibrary lib;
    PaneWindow w;
    w.pane->Initialise(paneLibrary(lib.db),
                       itemRecord(lib.addItem(QStringLiteral("Item"), QStringLiteral("code"))));
    w.tabs()->setCurrentIndex(NotesTab);
    // The cache key identifies the pixmap's contents, so the same key later means that the picture
    // was not replaced by the return to the welcome state.
    const qint64 picture = w.pane->headingPicture()->pixmap().cacheKey();
    // Created after the tab switch, so that the ViewChanged of the switch is not counted with what
    // Initialise does.
    QSignalSpy views(w.pane, &ctlCodeDetails::ViewChanged);

    w.pane->Initialise(paneLibrary(lib.db), itemRecord(nullptr));

    QCOMPARE(w.pane->headingLabel()->text(), QStringLiteral("Welcome to the Trovella"));
    QCOMPARE(views.count(), 0);
    // The tab index and the view outlast the item. The pane uses them again when the next item is
    // shown, which initialiseStaysOnTheChosenTab relies on.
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

    w.pane->Initialise(paneLibrary(lib.db),
                       itemRecord(lib.addItem(QStringLiteral("Quick sort"), QStringLiteral("void sort();"))));

    // The heading puts a blank in front of the description. It is for the eye only:
    // headingIsReadAsShown expects the accessible name without it.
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
    // The ampersand marks the access key, so the letters must differ: S, N, U and I. "Files" uses
    // its second letter.
    const QStringList captions{"&Stored Code", "&Notes", "&Usage", "F&iles"};
    // These are the strings that lastViewKey() returns after a switch. They are compared exactly,
    // including their mixed case.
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
    // The key stays empty until the first switch of tabs, although the Code tab is already
    // current. Saving has to cope with that, see firstSwitchTreatsEmptyLastKeyAsCode.
    QCOMPARE(w.pane->lastViewKey(), QString());
}

void tst_CodeDetails::eachTabShowsItsView_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("text");
    QTest::newRow("notes") << int(NotesTab) << 2 << "the notes";
    QTest::newRow("usage") << int(UsageTab) << 3 << "the usage";
    // The files view has no text of its own. The test switches to it from the code view, so the
    // covered box still holds the code.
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
    w.pane->Initialise(paneLibrary(lib.db),
                       itemRecord(lib.addItem(QStringLiteral("Item"), QStringLiteral("the code"),
                                              QStringLiteral("the notes"), QStringLiteral("the usage"))));
    // Initialise has already raised ViewChanged once for the code view. Starting the spy here
    // leaves just the one from the tab switch.
    QSignalSpy views(w.pane, &ctlCodeDetails::ViewChanged);

    w.tabs()->setCurrentIndex(tab);

    QCOMPARE(views.count(), 1);
    QCOMPARE(views.at(0).at(0).toInt(), view);
    QCOMPARE(w.pane->CurrentView(), view);
    // The files view covers the box, which keeps its text.
    QCOMPARE(w.pane->CodeWindowText(), text);
    // isVisible() is true only when the window is shown as well, which is why this test calls
    // show() first.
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
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    QSignalSpy views(w.pane, &ctlCodeDetails::ViewChanged);
    // The same item in the same view raises the signal again. It reports that the pane has been
    // filled, not that the view number differs, so a listener may get the same number twice in a
    // row.
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    QCOMPARE(views.count(), 1);
    QCOMPARE(views.at(0).at(0).toInt(), 1);
}

// There is no row for the files view, since the box is hidden there and has no field of its own to
// save to.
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
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    w.tabs()->setCurrentIndex(tab);

    w.typeInBox(QStringLiteral("edited"));
    w.loseFocus();

    // Exactly one field may change, the one whose tab is selected. Checking the other two catches
    // a save that writes the box to the wrong field. In the notes row the library must hold "c",
    // "edited" and "u".
    QCOMPARE(lib.storedCode(item->Key()), tab == CodeTab ? QStringLiteral("edited") : QStringLiteral("c"));
    QCOMPARE(lib.storedNotes(item->Key()), tab == NotesTab ? QStringLiteral("edited") : QStringLiteral("n"));
    QCOMPARE(lib.storedExample(item->Key()),
             tab == UsageTab ? QStringLiteral("edited") : QStringLiteral("u"));
    // The pane commits the very record it was given. Unchanged means that the commit went through
    // and left no edit pending in it.
    QCOMPARE(item->state(), RecordState::Unchanged);
}

void tst_CodeDetails::focusLossReportsAFailureOnce()
{
    PaneLibrary lib;
    PaneWindow w;
    // Has to exist before the save fails: it collects the pane's messages and answers them, where
    // a real message box would stop the test.
    ScriptedInteraction script;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("c"));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    // With the record deleted, the pane's later save of it fails. The window and the text box know
    // nothing of that, so typing still works.
    item->Delete();

    w.typeInBox(QStringLiteral("edited"));
    w.loseFocus();
    QVERIFY(script.messages.isEmpty()); // not from inside the focus change
    QCoreApplication::processEvents();
    // A second focus loss with the same unsaved text. It fails as well but adds no message,
    // otherwise the user would get a box at each click elsewhere.
    w.loseFocus();
    QCoreApplication::processEvents();

    QCOMPARE(script.messages.size(), 1);
    // The text ends with the names of the routines the error passed through, the outermost last.
    // The ending therefore tells that the focus handler reported it and not some other caller.
    QVERIFY2(
        script.messages.at(0).request.text.endsWith(QStringLiteral(" ctlCodeDetails::txtCode_LostFocus")),
        qPrintable(script.messages.at(0).request.text));
    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("edited"));
}

void tst_CodeDetails::tabSwitchSavesTheViewLeft_data()
{
    // The last three columns are what the library must hold after the switch. "edited" stands in
    // the column of the tab that was left, and the other two keep the "c", "n" or "u" they were
    // created with.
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
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    // In the rows that start at the Code tab this changes nothing, because that tab is already
    // current. The pane then saves with an empty last key, while the other rows save with the key
    // of a real switch.
    w.tabs()->setCurrentIndex(from);
    w.typeInBox(QStringLiteral("edited"));

    w.tabs()->setCurrentIndex(to);

    QCOMPARE(lib.storedCode(item->Key()), code);
    QCOMPARE(lib.storedNotes(item->Key()), notes);
    QCOMPARE(lib.storedExample(item->Key()), usage);
    // A switch that saves successfully must not say anything.
    QVERIFY(script.messages.isEmpty());
}

void tst_CodeDetails::firstSwitchTreatsEmptyLastKeyAsCode()
{
    PaneLibrary lib;
    PaneWindow w;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("c"), QStringLiteral("n"));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    // Makes sure that the case under test is really set up: an item is shown, yet no tab has been
    // chosen.
    QCOMPARE(w.pane->lastViewKey(), QString());
    w.typeInBox(QStringLiteral("first code"));

    w.tabs()->setCurrentIndex(NotesTab);

    QCOMPARE(w.pane->lastViewKey(), QStringLiteral("Notes"));
    // The empty key has to count as the code view. Otherwise the text typed before the first
    // switch would be lost or land in another field.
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
    attachFile(lib, item->Key(), QStringLiteral("a.txt"), "abc");
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    w.tabs()->setCurrentIndex(FilesTab);
    QTreeWidget* list = w.pane->fileDetails()->list();
    // The file must be listed now, or the empty list after the switch would prove nothing.
    QCOMPARE(list->topLevelItemCount(), 1);
    QVERIFY(w.pane->fileDetails()->isVisible());

    w.tabs()->setCurrentIndex(NotesTab);

    // Leaving the view empties the list instead of merely hiding it, so no entry of this item is
    // left when the view is opened for another.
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
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(first));
    // Typed without a focus loss, so the edit exists only in the box.
    w.typeInBox(QStringLiteral("never saved"));

    // Initialise replaces the text without asking or saving. Whoever shows another item has to let
    // the box lose the focus, or call SaveText or SaveOrDiscardText, before this call.
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(second));

    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("two"));
    QCOMPARE(lib.storedCode(first->Key()), QStringLiteral("one"));
    QCOMPARE(w.pane->headingLabel()->text(), QStringLiteral(" Second"));
}

void tst_CodeDetails::saveTextSavesOnlyAnUnsavedEdit()
{
    PaneLibrary lib;
    PaneWindow w;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("c"), QStringLiteral("n"));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    w.tabs()->setCurrentIndex(NotesTab);
    w.typeInBox(QStringLiteral("unsaved notes"));

    w.pane->SaveText();
    QCOMPARE(lib.storedNotes(item->Key()), QStringLiteral("unsaved notes"));
    QCOMPARE(lib.storedCode(item->Key()), QStringLiteral("c"));

    // Nothing new in the box: the item is not touched, so a change made elsewhere stays.
    CCodeItemPtr other = lib.itemFor(item->Key());
    // The change is made through a second record. The pane's own record still holds "unsaved
    // notes", so a needless commit by the next SaveText would put the old notes back over these.
    other->setNotes(QStringLiteral("changed elsewhere"));
    other->Commit();
    w.pane->SaveText();
    QCOMPARE(lib.storedNotes(item->Key()), QStringLiteral("changed elsewhere"));

    w.pane->Initialise(paneLibrary(lib.db), itemRecord(nullptr));
    w.pane->SaveText(); // welcome state: nothing to save
    QCOMPARE(lib.storedNotes(item->Key()), QStringLiteral("changed elsewhere"));
}

void tst_CodeDetails::initialiseStaysOnTheChosenTab()
{
    PaneLibrary lib;
    PaneWindow w;
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(lib.addItem(QStringLiteral("First"), QString(),
                                                                   QString(), QStringLiteral("u1"))));
    w.tabs()->setCurrentIndex(UsageTab);
    QSignalSpy views(w.pane, &ctlCodeDetails::ViewChanged);

    // The second item is shown in the view that the user chose for the first. The tab does not
    // change, so ViewChanged has to come from Initialise itself, with 3 for the usage view.
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(lib.addItem(QStringLiteral("Second"), QString(),
                                                                   QString(), QStringLiteral("u2"))));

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
        attachFile(lib, second->Key(), name, "data");
    }
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(first));
    w.tabs()->setCurrentIndex(FilesTab);
    // The first item has no files, so the two entries found later can only come from the second.
    QCOMPARE(w.pane->fileDetails()->list()->topLevelItemCount(), 0);
    QSignalSpy views(w.pane, &ctlCodeDetails::ViewChanged);

    // The files tab stays current and no tab switch happens. Initialise itself has to fill the
    // list for the new item.
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(second));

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
    // Real key presses and a real change of focus are the point here, so without an active window
    // the test is skipped and not failed.
    if (!showActive(w))
        QSKIP("the platform gives no window the focus");
    const CCodeItemPtr first = lib.addItem(QStringLiteral("First"), QStringLiteral("old"));
    const CCodeItemPtr second = lib.addItem(QStringLiteral("Second"), QStringLiteral("other"));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(first));
    w.box()->setFocus();
    w.box()->selectAll();
    QTest::keyClicks(w.box(), QStringLiteral("int main() {}"));
    // The old text has no line end to copy, so Return gives a plain LF, as the expected text
    // shows.
    QTest::keyClick(w.box(), Qt::Key_Return);
    QTest::keyClicks(w.box(), QStringLiteral("// done"));

    // The user clicks another item: the box loses the focus first, then the item is shown.
    w.other->setFocus();
    // Both records are read anew from the library. When the first item is shown again, its text
    // can therefore come only from what the focus loss stored.
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(lib.itemFor(second->Key())));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(lib.itemFor(first->Key())));

    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("int main() {}\n// done"));
    QCOMPARE(lib.storedCode(first->Key()), QStringLiteral("int main() {}\n// done"));
}

void tst_CodeDetails::switchingTabsWithTheFocusInTheBox()
{
    PaneLibrary lib;
    PaneWindow w;
    if (!showActive(w))
        QSKIP("the platform gives no window the focus");
    const CCodeItemPtr item =
        lib.addItem(QStringLiteral("Item"), QStringLiteral("c"), QStringLiteral("n"), QStringLiteral("u"));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    w.box()->setFocus();
    w.typeInBox(QStringLiteral("new code"));

    // A click on a tab (or its access key) leaves the focus in the box while the views change.
    w.tabs()->setCurrentIndex(NotesTab);
    // Makes sure that the box kept the focus. If it had not, the saves below might come from focus
    // losses and not from the tab switches.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.box()));
    w.typeInBox(QStringLiteral("new notes"));
    w.tabs()->setCurrentIndex(UsageTab);
    // Now the box does lose the focus, in the usage view and with nothing typed there. The usage
    // must stay "u" and not receive the notes that were typed before.
    w.other->setFocus();

    QCOMPARE(lib.storedCode(item->Key()), QStringLiteral("new code"));
    QCOMPARE(lib.storedNotes(item->Key()), QStringLiteral("new notes"));
    QCOMPARE(lib.storedExample(item->Key()), QStringLiteral("u"));
}

void tst_CodeDetails::welcomeWithTheFocusInTheBoxSavesNothing()
{
    PaneLibrary lib;
    PaneWindow w;
    if (!showActive(w))
        QSKIP("the platform gives no window the focus");
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("kept"));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    w.box()->setFocus();
    w.typeInBox(QStringLiteral("typed"));

    // The welcome state empties and disables the box while it has the focus; that is no edit to save.
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(nullptr));

    // Qt takes the focus from a widget that is disabled, so the box sees a focus loss while it is
    // already empty. Saving at that moment would overwrite "kept" with an empty text.
    QVERIFY(!w.box()->hasFocus());
    QCOMPARE(lib.storedCode(item->Key()), QStringLiteral("kept"));
}

void tst_CodeDetails::tabKeyInsertsATab_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("inserts");
    // Tab and Shift+Tab both insert a tab, so neither leaves the box. Ctrl with either one is the
    // way out by keyboard.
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
    // The result is kept, because the rows that insert a tab also work in an inactive window: the
    // key event is sent straight to the box. Only the rows that lead out need real focus.
    const bool active = QTest::qWaitForWindowActive(&w.window);
    if (!inserts && !active)
        QSKIP("the platform gives no window the focus");
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("abcdef"));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    w.box()->setFocus();
    w.box()->selectRange(2, 4); // "cd" selected

    // The tab goes in place of the selection, like any typed character: "abcdef" without "cd"
    // becomes "ab", a tab and "ef".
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
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    // Someone else removes the row: the pane's commit can no longer update it.
    lib.db->execute(QStringLiteral("delete from codeitems where id = ") + item->Key());
    w.typeInBox(QStringLiteral("precious"));

    w.tabs()->setCurrentIndex(NotesTab);

    // The switch itself reports at once, without a turn of the event loop. A focus loss reports
    // later, once its event is over.
    QCOMPARE(script.messages.size(), 1);
    const Interaction::MessageRequest& report = script.messages.at(0).request;
    QCOMPARE(report.title, QStringLiteral("Trovella Tool"));
    QVERIFY2(report.text.endsWith(QStringLiteral(" ctlCodeDetails::tbsTabs_Click")), qPrintable(report.text));
    QCOMPARE(report.buttons, Interaction::Buttons::Ok);
    // The strip goes back to the tab whose text could not be saved. If it stayed on Notes, the box
    // would need to show the notes and the typed code would be gone.
    QCOMPARE(w.tabs()->currentIndex(), int(CodeTab));
    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("precious"));
    QCOMPARE(w.pane->CurrentView(), 1);
    // A failed switch does not count as a visit to the notes view. If the key moved on, the next
    // save would write this code into the notes.
    QCOMPARE(w.pane->lastViewKey(), QString());
}

void tst_CodeDetails::largeTextRoundTrip()
{
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    QString big;
    // The loop stops at the first line that reaches 5 Mi characters. A line has 32 characters plus
    // its number twice, which is 44 at six digits, so 64 spare characters are enough to avoid a
    // second allocation.
    big.reserve(5 * 1024 * 1024 + 64);
    for (int line = 0; big.size() < 5 * 1024 * 1024; ++line)
        big += QStringLiteral("    value_%1 = compute(%1, \"text\");\n").arg(line);
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Big"), big);

    w.pane->Initialise(paneLibrary(lib.db), itemRecord(lib.itemFor(item->Key())));
    QCOMPARE(w.pane->CodeWindowText().size(), big.size());
    w.box()->verticalScrollBar()->setValue(w.box()->verticalScrollBar()->maximum());
    // The caret has to be put at the end here: moving the scroll bar does not move it, and the
    // insertion goes in at the caret.
    w.box()->moveToEnd();
    w.box()->insertPlainText(QStringLiteral("// end"));
    w.loseFocus();

    QCOMPARE(lib.storedCode(item->Key()), big + QStringLiteral("// end"));
}

void tst_CodeDetails::longLineIsShownToItsEnd_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QString manyLines;
    for (int line = 0; line < 300; ++line)
        manyLines += QStringLiteral("int v%1;\n").arg(line);
    // The three rows put the long line first and last, first with a line break after it, and at
    // index 300 below short lines. The last one also needs vertical scrolling to reach it.
    QTest::newRow("the only line") << QString() << QString();
    QTest::newRow("before a line break") << QString() << QStringLiteral("\n");
    QTest::newRow("below many short lines") << manyLines << QStringLiteral("\nint after;\n");
}

// A minified script: its one long line is shown to its last character, with the caret at its end or
// with the scroll bar at its end; the next item is shown from its start.
void tst_CodeDetails::longLineIsShownToItsEnd()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    // 300,000 letters and "=tail;". All the texts in this test are ASCII, so a character index is
    // also a byte position in Scintilla, which the position sums below depend on.
    const QString longLine = QString(300 * 1000, QLatin1Char('a')) + QStringLiteral("=tail;");
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Minified"), before + longLine + after);
    const CCodeItemPtr next = lib.addItem(QStringLiteral("Next"), before + QStringLiteral("short;"));
    CodeEditor* box = w.box();
    // The number of line breaks before the long line is its zero-based line number, 0 in the first
    // two rows and 300 in the third.
    const unsigned long line = static_cast<unsigned long>(before.count(QLatin1Char('\n')));
    // Gives the x coordinate at which the position is drawn now. It changes with horizontal
    // scrolling, so it is asked for again at each check.
    auto x = [box](long position) {
        return int(box->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, position));
    };
    // Where the text starts: after the margins and the text's own blank edge.
    auto textLeft = [box] {
        // SCI_GETMARGINLEFT is only the blank edge beside the text. The widths of the five
        // margins, 0 to 4, come on top of it.
        int left = int(box->SendScintilla(QsciScintillaBase::SCI_GETMARGINLEFT));
        for (int margin = 0; margin < 5; ++margin)
            left += box->marginWidth(margin);
        return left;
    };
    // A position counts as shown when it is neither scrolled off behind the margins nor past the
    // right edge of the viewport. This looks at the horizontal direction only.
    auto shown = [&](long position) {
        return x(position) >= textLeft() && x(position) < box->viewport()->width();
    };

    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    QCoreApplication::processEvents();
    const long lineEnd = box->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
    // The position of the "=" that begins the last six characters. Checking it along with the line
    // end proves that the tail is readable, and not just that the caret is in view.
    const long tail = lineEnd - long(QStringLiteral("=tail;").size());
    // The end must lie outside the view at first, otherwise the checks below would pass without
    // any scrolling.
    QVERIFY(!shown(lineEnd));

    // End on the long line: the caret goes to its end and the view with it.
    box->setCursorPosition(int(line), 0);
    QTest::keyClick(box, Qt::Key_End);
    QCoreApplication::processEvents();
    QCOMPARE(box->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), lineEnd);
    QVERIFY(shown(tail));
    QVERIFY(shown(lineEnd));

    // The scroll bar reaches as far: from the start of the line to its end.
    box->setCursorPosition(int(line), 0);
    // Putting the caret back at the start has scrolled the view back too, so the scroll bar alone
    // has to bring the end into view.
    QCOMPARE(box->horizontalScrollBar()->value(), 0);
    // The range of the scroll bar may be set only when the event loop runs, so the test waits for
    // it instead of reading it once.
    QTRY_VERIFY(box->horizontalScrollBar()->maximum() > 0);
    box->horizontalScrollBar()->setValue(box->horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    QVERIFY(shown(tail));
    QVERIFY(shown(lineEnd));

    // The next item is shown from its top left, the caret at its start.
    QTest::keyClick(box, Qt::Key_End);
    // The view must be scrolled to the right again before the next item is shown. From a view
    // already at the left, the zero below would prove nothing.
    QVERIFY(box->horizontalScrollBar()->value() > 0);
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(next));
    QCoreApplication::processEvents();
    QCOMPARE(box->horizontalScrollBar()->value(), 0);
    QCOMPARE(box->firstVisibleLine(), 0);
    QCOMPARE(box->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 0L);
    // Position 0 is drawn exactly where the text area begins, so no horizontal offset of the long
    // line is left over.
    QCOMPARE(x(0), textLeft());
    QCOMPARE(w.pane->CodeWindowText(), before + QStringLiteral("short;"));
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
    // A lone CR is a line end of its own. Loading and leaving such a text must not turn it into
    // LF.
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
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    if (edit) {
        w.box()->moveToEnd();
        w.box()->insertPlainText(QStringLiteral("!"));
    }
    // The focus loss is sent in the untouched rows too, because that is the moment at which a
    // changed copy of the text would be written back.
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
    // Position 4 counts "a", the CR LF pair, "b" and the LF. That is index 5 of the stored string,
    // so Z lands before "c" and all four line ends stay as they were.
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
    // One box position is removed and two stored characters go, CR and LF together. A CR left
    // behind would still break the line.
    QTest::newRow("CR LF deleted") << "a\r\nb\nc" << 1 << 1 << ""
                                   << "ab\nc";
    QTest::newRow("lone LF deleted") << "a\r\nb\nc" << 3 << 1 << ""
                                     << "a\r\nbc";
    QTest::newRow("line replaced") << "one\r\ntwo\nthree" << 4 << 3 << "2"
                                   << "one\r\n2\nthree";
    // The text has two CR LF and one LF, so the typed break is stored as CR LF. The LF already
    // there is not adapted.
    QTest::newRow("break typed, CR LF most used") << "a\r\nb\r\nc\nd" << 1 << 0 << "\n"
                                                  << "a\r\n\r\nb\r\nc\nd";
    QTest::newRow("break typed, LF most used") << "a\nb\nc\r\nd" << 7 << 0 << "\n"
                                               << "a\nb\nc\r\nd\n";
    QTest::newRow("break typed, CR most used") << "a\rb\rc" << 5 << 0 << "\n"
                                               << "a\rb\rc\r";
    QTest::newRow("break typed, no line end yet") << "ab" << 1 << 0 << "\n"
                                                  << "a\nb";
    // Qt uses U+2028 for a line break made with Shift+Return. Inserted, it becomes an ordinary
    // line end, whereas a U+2028 already stored is kept, as oddTextsKeepEveryCharacter checks.
    QTest::newRow("break typed with Shift") << "ab" << 1 << 0 << QString(QChar::LineSeparator) << "a\nb";
    QTest::newRow("CR LF text pasted") << "a\nb" << 1 << 0 << "X\r\nY"
                                       << "aX\nY\nb";
    QTest::newRow("typed and removed again") << "a\r\nb\n"
                                             << 0 << 0 << ""
                                             << "a\r\nb\n";
    // Three positions cover the whole text of four characters: "a", the CR LF pair and "b".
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
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    // One character in and out again for the row without an edit: the box counts as modified.
    editBox(w.box(), at, remove, insert.isEmpty() && remove == 0 ? QStringLiteral("x") : insert);
    if (insert.isEmpty() && remove == 0)
        editBox(w.box(), at, 1, QString());

    // The pane's own text is checked before the save as well as the stored one after it, so a
    // mismatch shows on which side it arose.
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
    // The lines take these in turn, so the three kinds occur about equally often throughout the
    // text. Converting the line ends to one kind would change a very large number of lines.
    static const char* const ends[] = {"\r\n", "\n", "\r"};
    for (int line = 0; big.size() < 10 * 1024 * 1024; ++line)
        big += QStringLiteral("value_%1 = compute(%1);").arg(line) + QLatin1String(ends[line % 3]);
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Big"), big);
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(lib.itemFor(item->Key())));

    w.box()->moveToEnd();
    w.box()->insertPlainText(QStringLiteral("Z"));
    w.loseFocus();

    const QString stored = lib.storedCode(item->Key());
    // Exactly one character more. Turning CR LF into LF, or LF into CR LF, would already show in
    // the size.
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
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    // Taken after the item is committed and shown. From here on a write by the pane would fail and
    // leave a message, so an empty message list proves that nothing was written.
    WriteLock lock(lib);

    // Nothing typed: the focus loss, a tab switch and SaveText write nothing, so the lock cannot fail them.
    w.loseFocus();
    w.tabs()->setCurrentIndex(NotesTab);
    // SaveText returns true when there is nothing to save, so a caller may go on just as after a
    // successful save.
    QVERIFY(w.pane->SaveText());
    w.tabs()->setCurrentIndex(CodeTab);
    // Gives a report that was put off by the focus loss the chance to appear before the messages
    // are checked.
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
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    // One attempt to save in the way the row names. It runs three times: twice under the lock and
    // once after it is released.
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
    // The names run from the inside out: the record's update failed first, then the pane's routine
    // passed it on. The rest of the text is left open, as it differs with the trigger.
    QVERIFY2(report.text.contains(QStringLiteral("CCodeItem::UpdateObject ctlCodeDetails::")),
             qPrintable(report.text));
    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("typed"));
    QCOMPARE(w.pane->CurrentView(), 1);
    // The text still counts as unsaved although a save was tried, which is what lets the later
    // attempts try again.
    QVERIFY(w.pane->HasUnsavedText());
    // Reading is possible while the other connection holds its write lock, so the old text can be
    // checked before the release.
    QCOMPARE(lib.storedCode(item->Key()), QStringLiteral("old"));

    // Again with the same text: a command the user gives says so again, a mere focus change does not.
    attempt();
    // The failed switch went back to the Code tab, so choosing Notes in the second attempt is a
    // real switch again and gives the second message. The focus row stays at one.
    QCOMPARE(script.messages.size(), trigger == QLatin1String("focus") ? 1 : 2);
    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("typed"));

    lock->release();
    attempt();
    QCOMPARE(lib.storedCode(item->Key()), QStringLiteral("typed"));
    QVERIFY(!w.pane->HasUnsavedText());
    // The successful third attempt adds no message, so the counts are those from before the
    // release.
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
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    QVERIFY(w.pane->SaveOrDiscardText()); // nothing typed: nothing to ask
    QVERIFY(script.messages.isEmpty());
    WriteLock lock(lib);
    w.typeInBox(QStringLiteral("typed"));
    // The answers are used in order: Ok for the report of the failed save, then the row's answer
    // for the question whether to give the text up.
    script.answerMessages({Interaction::Answer::Ok, Interaction::Answer(answer)});

    QCOMPARE(w.pane->SaveOrDiscardText(), goOn);

    QCOMPARE(script.messages.size(), 2); // the report, then the question
    const Interaction::MessageRequest& question = script.messages.at(1).request;
    QCOMPARE(question.buttons, Interaction::Buttons::YesNo);
    // With No as the default, pressing Return without reading keeps the typed text.
    QCOMPARE(question.defaultButton, Interaction::Answer::No);
    QCOMPARE(w.pane->HasUnsavedText(), !goOn);
    // After Yes the box shows the stored text again, so what is on the screen matches the library.
    // After No it still shows "typed", and HasUnsavedText stays true.
    QCOMPARE(w.pane->CodeWindowText(), goOn ? QStringLiteral("old") : QStringLiteral("typed"));
    lock.release();
    w.tabs()->setCurrentIndex(NotesTab); // commits the item: a text given up stays given up
    // After No the text is still waiting, so with the lock gone the tab switch stores it. After
    // Yes the record must not have kept "typed" either, or this switch would write it after all.
    QCOMPARE(lib.storedCode(item->Key()), goOn ? QStringLiteral("old") : QStringLiteral("typed"));
}

void tst_CodeDetails::hiddenBoxTakesNoFocusInTheFilesView()
{
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("code"));
    attachFile(lib, item->Key(), QStringLiteral("a.txt"), "abc");
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    w.tabs()->setCurrentIndex(FilesTab);

    QVERIFY(!w.box()->isVisible());
    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("code"));
    // The next stop after the tabs is the files list, not the box behind it.
    QWidget* next = w.tabs()->nextInFocusChain();
    // Follows Qt's focus chain to the next widget that Tab would stop at: visible, enabled and
    // accepting Tab. If there is none the loop ends back at the strip, and the check for the files
    // pane fails.
    while (next != w.tabs() &&
           !(next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)))
        next = next->nextInFocusChain();
    QVERIFY(next != w.box());
    QVERIFY2(w.pane->fileDetails()->isAncestorOf(next), qPrintable(next->objectName()));

    // The chain check above holds on any platform. The real key press is added only where the
    // window gets the focus.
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
    // The accessible name is what a screen reader speaks. Without an interface the result is an
    // empty string, so the comparison fails in a readable way instead of the test reading through
    // a null pointer.
    auto spoken = [&] {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w.pane->headingLabel());
        return iface ? iface->text(QAccessible::Name) : QString();
    };
    QCOMPARE(spoken(), QStringLiteral("Welcome to the Trovella"));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(lib.addItem(QStringLiteral("Quick sort"))));
    QCOMPARE(spoken(), QStringLiteral("Quick sort"));
}

void tst_CodeDetails::requestFileNameIsRelayed()
{
    PaneLibrary lib;
    PaneWindow w;
    const QString path = lib.writeFile(QStringLiteral("relayed.txt"), "relayed");
    QList<int> types;
    QStringList titles;
    // The answer comes back through the name pointer, so the slot has to run before the signal
    // returns. The direct connection guarantees that; a queued one would fill in the path too
    // late.
    connect(
        w.pane, &ctlCodeDetails::RequestFileName, w.pane,
        [&](int type, QString* name, const QString& title) {
            types << type;
            titles << title;
            *name = path;
        },
        Qt::DirectConnection);
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(lib.addItem(QStringLiteral("Item"))));
    w.tabs()->setCurrentIndex(FilesTab);

    // The files pane asks for a name, the pane passes the request on under its own signal, and the
    // path set in the slot goes back the same way to be imported.
    w.pane->fileDetails()->AddFile();

    // One request with type 0. A list also shows if the request were relayed twice, which would
    // give two entries.
    QCOMPARE(types, QList<int>{0});
    QCOMPARE(titles, QStringList{QStringLiteral("Select A File To Import")});
    QTreeWidget* list = w.pane->fileDetails()->list();
    QCOMPARE(list->topLevelItemCount(), 1);
    // The list shows the file name without its folder.
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("relayed.txt"));
}

void tst_CodeDetails::terminateReleasesEverything()
{
    PaneLibrary lib;
    PaneWindow w;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("c"));
    attachFile(lib, item->Key(), QStringLiteral("a.txt"), "a");
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    w.tabs()->setCurrentIndex(FilesTab);
    // The box is hidden in the files view but still takes text from code, so this leaves an
    // unsaved edit for Terminate to drop.
    w.typeInBox(QStringLiteral("not saved by Terminate"));
    // Counts the owners of the connection while the pane still holds the library and the item. The
    // exact number is not fixed here; the check below asks only that it falls.
    const long before = lib.db.use_count();

    w.pane->Terminate();

    QCOMPARE(w.pane->fileDetails()->list()->topLevelItemCount(), 0);
    QVERIFY(lib.db.use_count() < before);
    // Only the test's own pointer is left. A copy kept by the pane would keep the record, and with
    // it the connection, alive after Terminate.
    QCOMPARE(item.use_count(), 1L);
    QCOMPARE(lib.storedCode(item->Key()), QStringLiteral("c"));
}

void tst_CodeDetails::layoutFollowsTheTwipsRules()
{
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(lib.addItem(QStringLiteral("Item"))));
    const QWidget* pane = w.pane;
    const int width = pane->width();

    // At 96 dpi one pixel is 15 twips, so the heading is 22 pixels high and the picture 24 wide.
    // The expected values go through the same conversion as the screen in use needs, and are not
    // written as pixels.
    QCOMPARE(w.pane->headingLabel()->height(), Twips::toPixelsY(330, pane));
    QCOMPARE(w.pane->headingLabel()->x(), Twips::toPixelsX(15, pane));
    QCOMPARE(w.pane->headingPicture()->width(), Twips::toPixelsX(360, pane));
    // right() is the last column inside the rectangle, so adding 1 gives the edge that should meet
    // the pane's right side.
    QVERIFY(qAbs(w.pane->headingPicture()->geometry().right() + 1 - width) <= 1);
    QCOMPARE(w.tabs()->y(), Twips::toPixelsY(330 + 65, pane));
    // Text box and files pane share the display area under the tabs, across the whole width.
    QCOMPARE(w.box()->geometry(), w.pane->fileDetails()->geometry());
    QCOMPARE(w.box()->width(), width);
    QVERIFY(w.box()->y() >= w.tabs()->geometry().bottom());
    QVERIFY(w.box()->geometry().bottom() < pane->height());

    // On a larger window the box takes the new width, while the height of the heading is fixed in
    // twips and stays.
    w.window.resize(900, 650);
    QCOMPARE(w.box()->width(), w.pane->width());
    QCOMPARE(w.pane->headingLabel()->height(), Twips::toPixelsY(330, pane));
}

// Texts the library can hold that a UTF-8 editor cannot show one to one, or that stress it.
void tst_CodeDetails::oddTextsKeepEveryCharacter_data()
{
    QTest::addColumn<QString>("text");
    const QChar nul(0);
    QTest::newRow("NUL characters") << QString(QStringLiteral("a") + nul + QStringLiteral("b") + nul);
    QTest::newRow("lone high surrogate")
        << QString(QStringLiteral("x") + QChar(0xd800) + QStringLiteral("y"));
    QTest::newRow("lone low surrogate at the start") << QString(QChar(0xdc00) + QStringLiteral("tail"));
    QTest::newRow("lone high surrogate at the end") << QString(QStringLiteral("head") + QChar(0xdbff));
    // A low surrogate followed by a high one is not a pair, so both are lone and have to be kept
    // separately.
    QTest::newRow("surrogates the wrong way round")
        << QString(QStringLiteral("<") + QChar(0xdc00) + QChar(0xd800) + QStringLiteral(">"));
    QTest::newRow("a pair beside a lone one")
        << QString(QStringLiteral("\U0001F600") + QChar(0xd83d) + QStringLiteral("\U0001F600"));
    QTest::newRow("CR LF") << QStringLiteral("one\r\ntwo\r\n");
    QTest::newRow("CR") << QStringLiteral("one\rtwo\r");
    // The "\n\r" near the end is two line ends, an LF and then a CR. Only CR followed by LF is
    // one.
    QTest::newRow("mixed line ends") << QStringLiteral("a\r\nb\nc\rd\n\re");
    QTest::newRow("line and paragraph separators") << QStringLiteral("a\u2028b\u2029c");
    QTest::newRow("right-to-left") << QStringLiteral(
        "\u05e9\u05dc\u05d5\u05dd = 1;\n\u0645\u0631\u062d\u0628\u0627 \"x\"");
    QTest::newRow("byte-order mark and control characters") << QStringLiteral("\ufeff\x01\x1b[0m\x7f");
    QTest::newRow("1 MB on one line") << QString(1024 * 1024, QLatin1Char('w')) + QChar(0xd800);
}

// An untouched text is never rewritten; an edit at either end keeps every other character exactly as
// the library holds it. (The library itself keeps a lone surrogate as "?" and drops a byte-order mark
// at the very start; the pane's own mapping of what the box cannot hold is editedTextMapsWhatTheBox...)
void tst_CodeDetails::oddTextsKeepEveryCharacter()
{
    QFETCH(QString, text);
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), text);
    // The comparisons start from what the library returns and not from the row's text, since
    // storing it may already have changed a character.
    const QString stored = lib.storedCode(item->Key());
    // At most one character may be missing, the byte-order mark. This catches a library that cuts
    // a text at its first NUL, which would make the remaining checks meaningless.
    QVERIFY(stored.size() >= text.size() - 1);

    w.pane->Initialise(paneLibrary(lib.db), itemRecord(lib.itemFor(item->Key())));
    QCOMPARE(w.pane->CodeWindowText(), stored);
    w.loseFocus();
    QCOMPARE(lib.storedCode(item->Key()), stored);

    w.box()->moveToEnd();
    w.box()->insertPlainText(QStringLiteral("!"));
    QCOMPARE(w.pane->CodeWindowText(), stored + QLatin1Char('!'));
    w.loseFocus();
    QCOMPARE(lib.storedCode(item->Key()), stored + QLatin1Char('!'));

    // Reloads the text, so the second edit starts from the stored form and not from what the pane
    // remembers of the first.
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(lib.itemFor(item->Key())));
    // An empty selection at 0 puts the caret at the start. The insertion shifts each stored
    // character by one, and each must still be matched to its original.
    w.box()->selectRange(0, 0);
    w.box()->insertPlainText(QStringLiteral("?"));
    w.loseFocus();
    QCOMPARE(lib.storedCode(item->Key()), QLatin1Char('?') + stored + QLatin1Char('!'));
}

void tst_CodeDetails::editedTextMapsWhatTheBoxCannotHold_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("box"); // what the box holds after the edit
    QTest::addColumn<QString>("expected");
    // UTF-8 has no encoding for a surrogate without its partner, so the box shows U+FFFD in its
    // place. The function has to find out which of these signs stand for a stored surrogate and
    // which were really typed.
    const QChar lone(0xd800), low(0xdc00), shown(QChar::ReplacementCharacter), nul(0);
    QTest::newRow("lone surrogate untouched") << QString(QStringLiteral("a") + lone + QStringLiteral("b"))
                                              << QString(QStringLiteral("a") + shown + QStringLiteral("b"))
                                              << QString(QStringLiteral("a") + lone + QStringLiteral("b"));
    QTest::newRow("typed after a lone surrogate")
        << QString(QStringLiteral("a") + lone) << QString(QStringLiteral("a") + shown + QStringLiteral("!"))
        << QString(QStringLiteral("a") + lone + QStringLiteral("!"));
    QTest::newRow("typed before a lone low surrogate")
        << QString(low + QStringLiteral("z")) << QString(QStringLiteral("!") + shown + QStringLiteral("z"))
        << QString(QStringLiteral("!") + low + QStringLiteral("z"));
    // The stored text is two lone surrogates in the order low, high. Both show as U+FFFD, and with
    // "-" typed between them each sign must return to its own original.
    QTest::newRow("typed between two lone ones")
        << QString(low + QString(lone)) << QString(shown + QStringLiteral("-") + shown)
        << QString(low + QStringLiteral("-") + lone);
    QTest::newRow("the lone surrogate deleted") << QString(QStringLiteral("a") + lone + QStringLiteral("b"))
                                                << QStringLiteral("ab") << QStringLiteral("ab");
    // The box holds two U+FFFD. The first stands for the stored surrogate and is turned back; the
    // second has no stored counterpart, so it stays a real U+FFFD.
    QTest::newRow("a real U+FFFD typed over a lone one")
        << QString(QStringLiteral("a") + lone) << QString(QStringLiteral("a") + shown + shown)
        << QString(QStringLiteral("a") + lone + shown);
    QTest::newRow("NUL kept") << QString(nul + QStringLiteral("x") + nul)
                              << QString(nul + QStringLiteral("xy") + nul)
                              << QString(nul + QStringLiteral("xy") + nul);
    // Edits at both ends leave an unchanged middle with three kinds of line end, and these must
    // come out as they are.
    QTest::newRow("edits far apart keep the line ends between them")
        << QStringLiteral("a\r\nb\nc\rd") << QStringLiteral("Za\r\nb\nc\rdZ")
        << QStringLiteral("Za\r\nb\nc\rdZ");
    QTest::newRow("a line end typed between CR LF lines, as the box's line end")
        << QStringLiteral("a\r\nb") << QStringLiteral("a\r\n\r\nb") << QStringLiteral("a\r\n\r\nb");
    // The typed U+FFFD follows a complete pair. It must not be replaced by one half of that pair.
    QTest::newRow("a pair is no lone surrogate")
        << QStringLiteral("\U0001F600") << QString(QStringLiteral("\U0001F600") + shown)
        << QString(QStringLiteral("\U0001F600") + shown);
    QTest::newRow("a stored U+FFFD beside an edit is the box's own")
        << QString(shown + QStringLiteral("b")) << QString(shown + QStringLiteral("b!"))
        << QString(shown + QStringLiteral("b!"));
}

void tst_CodeDetails::editedTextMapsWhatTheBoxCannotHold()
{
    QFETCH(QString, stored);
    QFETCH(QString, box);
    QFETCH(QString, expected);
    // editedText is static and works on the two strings alone, so these cases need neither a
    // window nor a library.
    QCOMPARE(ctlCodeDetails::editedText(stored, box), expected);
}

void tst_CodeDetails::typedAndPastedBreaksTakeTheTextsLineEnd_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Return, CR LF text") << "a\r\nb" << false << "a\r\nb\r\n";
    QTest::newRow("Return, LF text") << "a\nb" << false << "a\nb\n";
    QTest::newRow("Return, CR text") << "a\rb" << false << "a\rb\r";
    QTest::newRow("Return, no line end yet") << "ab" << false << "ab\n";
    // The pasted text mixes LF and CR LF. Both of its breaks take on the line end of the text it
    // is pasted into.
    QTest::newRow("paste, CR LF text") << "a\r\nb" << true << "a\r\nbX\r\nY\r\nZ";
    QTest::newRow("paste, CR text") << "a\rb" << true << "a\rbX\rY\rZ";
}

// The real keys and the real paste, not the test's own insertion.
void tst_CodeDetails::typedAndPastedBreaksTakeTheTextsLineEnd()
{
    QFETCH(QString, stored);
    QFETCH(bool, paste);
    QFETCH(QString, expected);
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), stored);
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    w.box()->moveToEnd();
    if (paste) {
        // The clipboard is shared by the whole program, so it is filled right before the paste.
        QApplication::clipboard()->setText(QStringLiteral("X\nY\r\nZ"));
        w.box()->paste();
    } else {
        QTest::keyClick(w.box(), Qt::Key_Return);
    }
    w.loseFocus();
    QCOMPARE(lib.storedCode(item->Key()), expected);
}

void tst_CodeDetails::codeViewIsAnEditorNotesAndUsagePlainText()
{
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    // The text starts like a Python function, so the pane has something to guess the language
    // from. The notes and the usage are plain words.
    const CCodeItemPtr item =
        lib.addItem(QStringLiteral("Item"), QStringLiteral("def f():\n    return [1, 2]\n"),
                    QStringLiteral("some notes"), QStringLiteral("usage"));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));

    QVERIFY(w.box()->lexer());
    QCOMPARE(QString::fromLatin1(w.box()->lexer()->language()), QStringLiteral("Python"));
    QVERIFY(w.box()->marginWidth(0) > 0); // line numbers
    QCOMPARE(w.box()->wrapMode(), QsciScintilla::WrapNone);
    QCOMPARE(w.box()->braceMatching(), QsciScintilla::SloppyBraceMatch);
    QCOMPARE(w.box()->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    QVERIFY(w.pane->languageBox()->isVisible());

    for (int tab : {int(NotesTab), int(UsageTab)}) {
        w.tabs()->setCurrentIndex(tab);
        // The lexer, the line numbers and the brace matching all have to go, since one box serves
        // the three text views and would carry them over from the code.
        QVERIFY(!w.box()->lexer());
        QCOMPARE(w.box()->marginWidth(0), 0);
        QCOMPARE(w.box()->wrapMode(), QsciScintilla::WrapWord);
        QCOMPARE(w.box()->braceMatching(), QsciScintilla::NoBraceMatch);
        QVERIFY(!w.pane->languageBox()->isVisible());
    }
    w.tabs()->setCurrentIndex(FilesTab);
    QVERIFY(!w.pane->languageBox()->isVisible());
    w.tabs()->setCurrentIndex(CodeTab);
    QVERIFY(w.box()->lexer());
    QVERIFY(w.pane->languageBox()->isVisible());

    // Every language of the box has its highlighting, plain text none.
    for (const LanguageGuess::Language& language : LanguageGuess::languages()) {
        const QString id = QString::fromLatin1(language.id);
        w.box()->setLanguage(id);
        QCOMPARE(w.box()->lexer() == nullptr, id == LanguageGuess::PlainText);
    }
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(nullptr));
    QVERIFY(!w.pane->languageBox()->isVisible());
}

void tst_CodeDetails::languageBoxShowsTheGuessAndKeepsTheChoice()
{
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("#!/bin/sh\necho hi\n"));
    QComboBox* box = w.pane->languageBox();
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    QCOMPARE(w.pane->guessedLanguage(), QStringLiteral("shell"));
    // Entry 0 stands for the guess and names the language found, so the user can tell a guess from
    // a choice of the same language.
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(box->currentText(), QStringLiteral("Guess: Shell"));
    QCOMPARE(w.box()->language(), QStringLiteral("shell"));

    const int perl = box->findData(QStringLiteral("perl"));
    // findData returns -1 for an unknown language, and 0 would be the entry for the guess. Both
    // are ruled out here.
    QVERIFY(perl > 0);
    box->setCurrentIndex(perl);
    // setCurrentIndex alone does not raise activated(), which Qt keeps for the user's own choice.
    // The test raises it so that the pane treats the entry as chosen.
    Q_EMIT box->activated(perl); // as the user's choice in the list
    QCOMPARE(w.box()->language(), QStringLiteral("perl"));
    QCOMPARE(QString::fromLatin1(w.box()->lexer()->language()), QStringLiteral("Perl"));

    // Another item and back, and the library closed and opened again: the choice stays.
    const CCodeItemPtr other = lib.addItem(QStringLiteral("Other"), QStringLiteral("SELECT 1 FROM t;"));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(other));
    QCOMPARE(w.pane->language(), QStringLiteral("sql"));
    QCOMPARE(box->currentIndex(), 0);
    // After closing and opening the file again through a new connection, the choice can only come
    // from the library itself.
    lib.db->close();
    lib.db = DbConnection::open(lib.dir.filePath(QStringLiteral("Trovella.mdb")));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(lib.itemFor(item->Key())));
    QCOMPARE(box->currentText(), QStringLiteral("Perl"));
    QCOMPARE(w.pane->language(), QStringLiteral("perl"));

    // Back to the guess: the row goes.
    box->setCurrentIndex(0);
    // Choosing entry 0 takes the stored choice away instead of storing the language guessed now,
    // so a later change of the code can lead to another guess.
    Q_EMIT box->activated(0);
    QCOMPARE(w.pane->language(), QStringLiteral("shell"));
    QCOMPARE(ItemLanguage::choice(*lib.db, item->Key()), QString());
}

void tst_CodeDetails::aFailingChoiceIsReportedAndChangesNothing()
{
    PaneLibrary lib;
    PaneWindow w;
    ScriptedInteraction script;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("#!/bin/sh\necho hi\n"));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    WriteLock lock(lib);
    // Goes through the same routine name as a choice in the list, as the report shows, but storing
    // the choice fails because of the lock.
    w.pane->chooseLanguage(QStringLiteral("lua"));
    QCOMPARE(script.messages.size(), 1);
    QVERIFY2(
        script.messages.at(0).request.text.endsWith(QStringLiteral(" ctlCodeDetails::cboLanguage_Click")),
        qPrintable(script.messages.at(0).request.text));
    QCOMPARE(w.pane->language(), QStringLiteral("shell"));
    // The list goes back to the guess. If it stayed on the failed choice, it would name a language
    // that neither the box nor the library uses.
    QCOMPARE(w.pane->languageBox()->currentIndex(), 0);
    lock.release();
    QCOMPARE(ItemLanguage::choice(*lib.db, item->Key()), QString());
}

void tst_CodeDetails::typedCodeIsGuessedAgain()
{
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    const CCodeItemPtr item = lib.addItem(QStringLiteral("New"));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    QCOMPARE(w.pane->language(), LanguageGuess::PlainText);
    w.typeInBox(QStringLiteral("#!/usr/bin/env python3\nprint('hi')\n"));
    // The new guess need not come at once with the typing, so the test waits for it while events
    // are handled.
    QTRY_COMPARE(w.box()->language(), QStringLiteral("python"));
    QCOMPARE(w.pane->languageBox()->currentText(), QStringLiteral("Guess: Python"));

    // A choice is never overruled by what is typed.
    w.pane->chooseLanguage(QStringLiteral("c"));
    w.typeInBox(QStringLiteral("#!/bin/sh\necho hi\n"));
    // Lets a pending guess run, so that the check below does not pass merely because it came too
    // early.
    QCoreApplication::processEvents();
    QCOMPARE(w.box()->language(), QStringLiteral("c"));
}

void tst_CodeDetails::copyCodePutsTheShownCodeOnTheClipboard_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("byKey");
    QTest::newRow("code view, toolbar") << int(CodeTab) << false;
    QTest::newRow("code view, Ctrl+Shift+C in the box") << int(CodeTab) << true;
    QTest::newRow("notes view") << int(NotesTab) << false;
    QTest::newRow("files view") << int(FilesTab) << false;
}

void tst_CodeDetails::copyCodePutsTheShownCodeOnTheClipboard()
{
    QFETCH(int, tab);
    QFETCH(bool, byKey);
    PaneLibrary lib;
    PaneWindow w;
    w.window.show();
    const bool active = QTest::qWaitForWindowActive(&w.window);
    if (byKey && !active)
        QSKIP("the platform gives no window the focus");
    QSignalSpy said(w.pane, &ctlCodeDetails::StatusMessage);
    QAction* copy = w.pane->copyCodeAction();
    // The action follows the state of the pane: disabled while no item is shown, enabled after
    // Initialise.
    QVERIFY(!copy->isEnabled()); // the welcome state has no code
    QCOMPARE(copy->text(), QStringLiteral("Copy Code"));
    QCOMPARE(copy->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+C")));

    // Holds a CR LF, a NUL and a lone surrogate, three things that a copy taken straight from the
    // box's text might change.
    const QString code = QStringLiteral("int a;\r\nint b;") + QChar(0) + QChar(0xd800);
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), code, QStringLiteral("notes"));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    QVERIFY(copy->isEnabled());
    QString expected = item->Code(); // as the library holds it
    if (tab == CodeTab) {
        // What the box shows, typed text included, with the stored characters as they are.
        w.box()->moveToEnd();
        w.box()->insertPlainText(QStringLiteral("\n//"));
        // The inserted LF counts as CR LF, because that is the line end this text uses. The copied
        // text therefore equals what a save would store.
        expected += QStringLiteral("\r\n//");
    } else {
        // In the other views the box shows something else or is hidden, yet the action must still
        // copy the code and not the notes.
        w.tabs()->setCurrentIndex(tab);
    }
    // Empties the clipboard first, so that a text left from an earlier row cannot pass for the
    // copied one.
    QApplication::clipboard()->clear();
    if (byKey) {
        w.box()->setFocus();
        QTest::keyClick(w.box(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    } else {
        copy->trigger();
    }
    QCOMPARE(QApplication::clipboard()->text(), expected);
    // One message also shows that the shortcut ran the action once, and not a second time through
    // the box's own key handling.
    QCOMPARE(said.count(), 1);
    QCOMPARE(said.at(0).at(0).toString(), QStringLiteral("Code of \"Item\" copied to the clipboard"));
}

void tst_CodeDetails::undoStaysWithinTheShownItem()
{
    PaneLibrary lib;
    PaneWindow w;
    const CCodeItemPtr first = lib.addItem(QStringLiteral("First"), QStringLiteral("one"));
    const CCodeItemPtr second = lib.addItem(QStringLiteral("Second"), QStringLiteral("two"));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(first));
    w.box()->moveToEnd();
    w.box()->insertPlainText(QStringLiteral("!"));
    w.box()->undo();
    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("one"));
    // Undoing back to the loaded text clears the unsaved state too, so leaving the box now would
    // write nothing.
    QVERIFY(!w.pane->HasUnsavedText());
    w.box()->redo();
    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("one!"));
    w.loseFocus();

    w.pane->Initialise(paneLibrary(lib.db), itemRecord(second));
    // If the history outlasted the change of item, undo would bring text of the first item into
    // the box and the next save would store it in the second.
    QVERIFY(!w.box()->isUndoAvailable()); // the first item's edit is not the second's to undo
    w.box()->undo();
    QCOMPARE(w.pane->CodeWindowText(), QStringLiteral("two"));
    w.tabs()->setCurrentIndex(NotesTab);
    // The same holds between the views of one item: the history of the code must not be applied to
    // the notes.
    QVERIFY(!w.box()->isUndoAvailable());
    QCOMPARE(lib.storedCode(first->Key()), QStringLiteral("one!"));
    QCOMPARE(lib.storedCode(second->Key()), QStringLiteral("two"));
}

void tst_CodeDetails::coloursFollowThePalette_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void tst_CodeDetails::coloursFollowThePalette()
{
    QFETCH(bool, dark);
    PaneLibrary lib;
    PaneWindow w;
    QPalette palette = w.window.palette();
    palette.setColor(QPalette::Base, dark ? QColor(30, 30, 30) : QColor(255, 255, 255));
    palette.setColor(QPalette::Text, dark ? QColor(220, 220, 220) : QColor(0, 0, 0));
    palette.setColor(QPalette::Window, dark ? QColor(45, 45, 45) : QColor(239, 239, 239));
    // The palette is set on the window and reaches the pane and its box by Qt's inheritance from
    // parent to child.
    w.window.setPalette(palette);
    w.pane->Initialise(paneLibrary(lib.db),
                       itemRecord(lib.addItem(QStringLiteral("Item"),
                                              QStringLiteral("#include <vector>\nstd::vector<int> v;"))));
    QVERIFY(w.box()->lexer());
    QCOMPARE(w.box()->language(), QStringLiteral("cpp"));
    // Scintilla's colours are 0xBBGGRR.
    auto colour = [](long bgr) {
        // Red is in the lowest byte, the reverse of the usual notation: 0x0000FF gives QColor(255,
        // 0, 0).
        return QColor(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff));
    };
    const QColor paper = colour(w.box()->SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, 0UL));
    // Style 5 is the keyword style of Scintilla's C++ lexer, and style 0 above is its default
    // style.
    const QColor keyword = colour(w.box()->SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, 5UL));
    QCOMPARE(paper, palette.color(QPalette::Base));
    // No exact colour is demanded, only one that can be read: light keywords on dark paper and
    // dark ones on light.
    QCOMPARE(keyword.lightness() > 128, dark);
    // The notes follow it too.
    w.tabs()->setCurrentIndex(NotesTab);
    // Style 32 is Scintilla's default style, the one in use in a view without a lexer.
    QCOMPARE(colour(w.box()->SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, 32UL)),
             palette.color(QPalette::Base));
    // A theme changed while the program runs reaches the box at once.
    QPalette other = palette;
    // Turns light into dark and the other way round, with new values, so colours kept from the
    // first palette cannot match.
    other.setColor(QPalette::Base, dark ? QColor(250, 250, 240) : QColor(20, 20, 40));
    w.window.setPalette(other);
    QCOMPARE(colour(w.box()->SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, 32UL)),
             other.color(QPalette::Base));
    // The lexer is set anew when the code view returns. Its styles must take the palette in force
    // now, not the one from when the item was first shown.
    w.tabs()->setCurrentIndex(CodeTab);
    QCOMPARE(colour(w.box()->SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, 0UL)),
             other.color(QPalette::Base));
}

void tst_CodeDetails::tabWidthComesFromTheOptions()
{
    {
        PaneWindow w;
        // Without a stored setting the width is 4. Each block builds a new pane, as the test
        // checks the width that a pane starts with.
        QCOMPARE(w.box()->tabWidth(), 4);
    }
    SettingsStore::writeText(QStringLiteral("TabWidth"), QStringLiteral("8"));
    {
        PaneWindow w;
        QCOMPARE(w.box()->tabWidth(), 8);
    }
    // A value that is not a number falls back to 4, the same as no setting.
    SettingsStore::writeText(QStringLiteral("TabWidth"), QStringLiteral("many"));
    {
        PaneWindow w;
        QCOMPARE(w.box()->tabWidth(), 4);
    }
    // Leaves a value that equals the default, so a pane built later in this process gets the usual
    // width.
    SettingsStore::writeText(QStringLiteral("TabWidth"), QStringLiteral("4"));
}

// Supplies main() with a QApplication, which the widgets need. The include below it brings in the
// meta-object code for the class, which has to be compiled here because the class is declared in
// this source file.
QTEST_MAIN(tst_CodeDetails)
#include "tst_codedetails.moc"
