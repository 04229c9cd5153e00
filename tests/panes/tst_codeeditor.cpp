// The code box as an editor: keys that must not type, zoom, undo steps, insert mode, its font, the find
// bar, the caret's place, and the timed save that brings typed text into the library.

#include "CodeEditor.h"
#include "CodeEditorFindBar.h"
#include "PaneFixture.h"
#include "ScriptedInteraction.h"
#include "SettingsStore.h"
#include "TestEnvironment.h"
#include "ctlCodeDetails.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <sqlite3.h>
// QScintilla's headers use the bare words signals and slots, which are macros only while Qt's
// keywords are switched on. They are mapped for these includes and undefined straight after, so
// that the rest of the file has to use Q_SIGNALS and Q_SLOTS.
#define signals Q_SIGNALS
// This has to stay before the Qsci includes below, as a lexer class that declares its slots with
// the bare word does not compile without it.
#define slots Q_SLOTS
#include <Qsci/qscilexerbash.h>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexerfortran.h>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qscilexersql.h>
#undef signals
#undef slots

namespace {

// What a key sends, with its text as the keyboard gives it (Ctrl+1 carries "1").
void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    // The events go straight to the widget with sendEvent: focus, window activation and the
    // window's shortcuts play no part, and no ShortcutOverride comes first as it does for a real
    // key. A test that cares who claims the key has to send that event itself.
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &up);
}

// Types text key by key as a person does; "\n" is the Return key.
void typeKeys(CodeEditor* box, const QString& text)
{
    // Qt's key codes for Latin letters are the codes of the capitals, so 'a' goes out as Key_A
    // with the text "a". Capitals and signs go without Shift: the text decides what is typed, not
    // the key. Return takes the QTest route, which supplies the text that belongs to that key.
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(box, Qt::Key_Return);
        else
            press(box, c.toUpper().unicode(), Qt::NoModifier, QString(c));
    }
}

// Takes back one undo step by the same key route a person uses. The text is the control character
// that a keyboard gives with Ctrl+Z, so the box also has to keep that from being typed.
void undo(CodeEditor* box)
{
    press(box, Qt::Key_Z, Qt::ControlModifier, QStringLiteral("\x1a"));
}

// Asks Scintilla itself for the font of a style number, so a test sees what is really drawn with
// and not what the editor class meant to set. Scintilla writes the family name into the buffer as
// UTF-8 with a closing null.
QFont styleFont(CodeEditor& box, int style)
{
    char family[256] = {};
    box.SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, static_cast<unsigned long>(style), family);
    QFont font(QString::fromUtf8(family));
    font.setPointSize(
        int(box.SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, static_cast<unsigned long>(style))));
    // This is only the font asked for; the caller needs QFontInfo to learn which installed font it
    // resolves to.
    return font;
}

// The pane in a window with a status bar, as in the main window, and a second control for the focus.
struct PaneWindow
{
    // The window is a value and the owner of the rest: the widgets below are its children and are
    // deleted with it, so nothing here is deleted by hand and no pointer may be used after the
    // struct is gone.
    QWidget window;
    ctlCodeDetails* pane;
    QLineEdit* other;
    QStatusBar* status;

    // The parts stand one above the other, with the second control first. The pane finds its
    // surroundings through its parent window, so it is made as a child of that window from the
    // start.
    PaneWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        pane = new ctlCodeDetails(&window);
        status = new QStatusBar(&window);
        layout->addWidget(other);
        // The stretch of 1 gives the pane the height that is left over; the line edit and the
        // status bar keep their own.
        layout->addWidget(pane, 1);
        layout->addWidget(status);
        window.resize(800, 560);
    }

    // The same box serves the code view and the notes view, so a test may ask for it again after a
    // change of view.
    CodeEditor* box() const { return pane->textBox(); }

    // False means that the platform did not make the window active within Qt Test's time limit.
    // Keyboard focus cannot be relied on then, so the tests that need it skip and do not fail.
    bool showActive()
    {
        window.show();
        return QTest::qWaitForWindowActive(&window);
    }
};

// Another program holding the library's write lock: every commit of the pane fails (SQLITE_BUSY).
class WriteLock
{
public:
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without writing a row. A plain BEGIN
    // would wait for the first write and hold nobody up. If the lock cannot be had the run is
    // ended with qFatal, since the tests that use it would otherwise check nothing.
    explicit WriteLock(const PaneLibrary& lib)
    {
        const QByteArray path = QFile::encodeName(lib.path);
        if (sqlite3_open(path.constData(), &m_db) != SQLITE_OK ||
            sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("could not take the write lock");
    }
    ~WriteLock() { release(); }
    // Closing the connection rolls back its open transaction, and that frees the lock. The pointer
    // is cleared so that the destructor, which calls this again after an early release, finds
    // nothing left to close.
    void release()
    {
        if (m_db)
            sqlite3_close(m_db);
        m_db = nullptr;
    }

private:
    // Null once the lock has been released. While it is set, this connection has an open
    // transaction on the library file, so the object must not be copied.
    sqlite3* m_db = nullptr;
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is no test: it fills the table for the slot of the same name, which then runs once for each row
// with that row's values from QFETCH.
class tst_CodeEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot once, before the first test, so it takes effect ahead of the tests
    // that write to SettingsStore.
    void initTestCase() { isolateUserFolders(); }

    void commandKeysTypeNothing_data();
    void commandKeysTypeNothing();
    void zoomKeysZoomTheFont_data();
    void zoomKeysZoomTheFont();
    void ctrlWheelZooms();
    void zoomIsRemembered();
    void typingIsUndoneAWordOrALineAtATime_data();
    void typingIsUndoneAWordOrALineAtATime();
    void pasteIsOneUndoStep();
    void redoKeys_data();
    void redoKeys();
    void insertKeyKeepsInsertMode();
    void largeTextTellsEveryChange();
    void largeTextCaretIsNotCountedForAccessibility();
    void largeTextIsStyledInTheBackground();
    void largeTextViewIsShownRightAfterAJump_data();
    void largeTextViewIsShownRightAfterAJump();
    void codeViewFontIsFixedPitch_data();
    void codeViewFontIsFixedPitch();
    void proportionalFixedFontIsReplaced();

    void findBarFindsForwardAndBack_data();
    void findBarFindsForwardAndBack();
    void findBarKeys();
    void eachReplaceIsOneUndoStep();
    void replaceAllIsOneUndoStep();
    void ctrlHOpensTheFindBarOverTheBox();
    void statusBarShowsTheCaretsLineAndColumn();
    void welcomeShowsTheFirstSteps();

    void typedTextReachesTheLibraryWithoutAFocusLoss();
    void steadyTypingIsSavedWithoutAPause();
    void timedSaveKeepsTheUndoSteps();
    void timedSaveWritesNoUnchangedText();
    void failedTimedSaveIsToldInTheStatusBarAndTriedAgain();
};

void tst_CodeEditor::commandKeysTypeNothing_data()
{
    // The key and the modifiers travel as plain int, a type the test table can hold without
    // further registration; the test turns the modifiers back into Qt's flags.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Ctrl+0") << int(Qt::Key_0) << ctrl << "0";
    QTest::newRow("Ctrl+=") << int(Qt::Key_Equal) << ctrl << "=";
    QTest::newRow("Ctrl++") << int(Qt::Key_Plus) << int(ctrl | Qt::ShiftModifier) << "+";
    QTest::newRow("Ctrl+1") << int(Qt::Key_1) << ctrl << "1";
    QTest::newRow("Ctrl+.") << int(Qt::Key_Period) << ctrl << ".";
    QTest::newRow("Ctrl+;") << int(Qt::Key_Semicolon) << ctrl << ";";
    // A digit from the keypad has the same key code as the one in the top row and differs by a
    // modifier alone, so the keypad flag must not make the box take it for plain typing.
    QTest::newRow("Ctrl+keypad 5") << int(Qt::Key_5) << int(ctrl | Qt::KeypadModifier) << "5";
    QTest::newRow("Alt+x") << int(Qt::Key_X) << int(Qt::AltModifier) << "x";
    QTest::newRow("Ctrl+Alt+e") << int(Qt::Key_E) << int(ctrl | Qt::AltModifier) << "e";
    QTest::newRow("Meta+a") << int(Qt::Key_A) << int(Qt::MetaModifier) << "a";
    // No modifier is held here, yet the key event carries a text. Looking for Ctrl, Alt or Meta is
    // therefore not enough: the key itself has to count as one that types nothing.
    QTest::newRow("F5 with a text") << int(Qt::Key_F5) << int(Qt::NoModifier) << "5";
    QTest::newRow("Shift+F12 with a text") << int(Qt::Key_F12) << int(Qt::ShiftModifier) << "x";
}

void tst_CodeEditor::commandKeysTypeNothing()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    CodeEditor box;
    box.setStoredText(QStringLiteral("<!DOCTYPE html>"));
    // The caret goes to the end so that the plain key at the close of the test adds its "x" after
    // the last character. That last step shows that the box still takes text and did not pass just
    // by refusing every key.
    box.moveToEnd();
    // The spy is made after the text is loaded, so a change told by the load is not counted.
    QSignalSpy changed(&box, &CodeEditor::textChanged);
    press(&box, key, Qt::KeyboardModifiers(modifiers), text);
    QCOMPARE(box.plainText(), QStringLiteral("<!DOCTYPE html>"));
    QCOMPARE(changed.count(), 0);
    // A plain key still types.
    press(&box, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCOMPARE(box.plainText(), QStringLiteral("<!DOCTYPE html>x"));
}

void tst_CodeEditor::zoomKeysZoomTheFont_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    // The levels are steps away from the normal size: 0 is the font as it is set, 1 is one step
    // larger and -3 three steps smaller.
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Ctrl+=") << int(Qt::Key_Equal) << ctrl << "=" << 0 << 1;
    QTest::newRow("Ctrl++ (Shift on the = key)")
        << int(Qt::Key_Plus) << int(ctrl | Qt::ShiftModifier) << "+" << 0 << 1;
    // Starting from 2 and not from 0 shows that the key adds a step to the present level. From 0
    // alone, a key that simply set the level to 1 would pass as well.
    QTest::newRow("Ctrl+keypad +") << int(Qt::Key_Plus) << int(ctrl | Qt::KeypadModifier) << "+" << 2 << 3;
    QTest::newRow("Ctrl+-") << int(Qt::Key_Minus) << ctrl << "-" << 0 << -1;
    QTest::newRow("Ctrl+keypad -") << int(Qt::Key_Minus) << int(ctrl | Qt::KeypadModifier) << "-" << 1 << 0;
    QTest::newRow("Ctrl+0") << int(Qt::Key_0) << ctrl << "0" << 5 << 0;
    QTest::newRow("Ctrl+0 zoomed out") << int(Qt::Key_0) << ctrl << "0" << -3 << 0;
    // At either end of the range the level has to stay where it is, so before and after are the
    // same number in this row and the next.
    QTest::newRow("Ctrl+= at the largest")
        << int(Qt::Key_Equal) << ctrl << "=" << int(CodeEditor::MaximumZoom) << int(CodeEditor::MaximumZoom);
    QTest::newRow("Ctrl+- at the smallest")
        << int(Qt::Key_Minus) << ctrl << "-" << int(CodeEditor::MinimumZoom) << int(CodeEditor::MinimumZoom);
}

void tst_CodeEditor::zoomKeysZoomTheFont()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(int, before);
    QFETCH(int, after);
    CodeEditor box;
    box.setStoredText(QStringLiteral("int x;"));
    // Set before the spy exists, so that the change to the starting level is not among the signals
    // counted below.
    box.setZoomLevel(before);
    QCOMPARE(box.zoomLevel(), before);
    QSignalSpy zoomed(&box, &CodeEditor::zoomChanged);

    // The box claims the key before any shortcut of the window.
    QKeyEvent override(QEvent::ShortcutOverride, key, Qt::KeyboardModifiers(modifiers), text);
    // A new event counts as accepted. It is set to ignored first, so that isAccepted() below can
    // be true only if the box accepted it while handling it.
    override.ignore();
    QApplication::sendEvent(&box, &override);
    QVERIFY(override.isAccepted());

    press(&box, key, Qt::KeyboardModifiers(modifiers), text);
    QCOMPARE(box.zoomLevel(), after);
    QCOMPARE(box.plainText(), QStringLiteral("int x;"));
    // At the ends of the range nothing changes and the signal is left unchecked. In the other rows
    // one key must give one signal that carries the new level, 3 for the keypad row that starts
    // from 2.
    if (after != before) {
        QCOMPARE(zoomed.count(), 1);
        QCOMPARE(zoomed.at(0).at(0).toInt(), after);
    }
}

void tst_CodeEditor::ctrlWheelZooms()
{
    CodeEditor box;
    box.resize(300, 200);
    box.setStoredText(QStringLiteral("int x;\n"));
    // An angle of 120 is one notch of a usual wheel. The event goes to the viewport, as a scroll
    // area gets its wheel events there and not on its frame.
    QWheelEvent up(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box.viewport(), &up);
    QCOMPARE(box.zoomLevel(), 1);
    QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box.viewport(), &down);
    QApplication::sendEvent(box.viewport(), &down);
    // One notch up gives 1, then two notches down pass through 0 to -1, so the wheel has to cross
    // the normal size without stopping there.
    QCOMPARE(box.zoomLevel(), -1);
}

void tst_CodeEditor::zoomIsRemembered()
{
    // A known starting value, so that the first window does not take over a level left by an
    // earlier test.
    SettingsStore::writeText(QStringLiteral("CodeZoom"), QStringLiteral("0"));
    PaneLibrary lib;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("x"));
    {
        // The first window lives in a block of its own and is gone before the second is made. The
        // second can therefore have the level only from the settings.
        PaneWindow w;
        w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
        QCOMPARE(w.box()->zoomLevel(), 0);
        press(w.box(), Qt::Key_Equal, Qt::ControlModifier, QStringLiteral("="));
        press(w.box(), Qt::Key_Equal, Qt::ControlModifier, QStringLiteral("="));
        // Checked while the pane still exists: the level is written when the key is pressed, not
        // when the window is closed.
        QCOMPARE(SettingsStore::readText(QStringLiteral("CodeZoom")), QStringLiteral("2"));
    }
    PaneWindow again;
    again.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    QCOMPARE(again.box()->zoomLevel(), 2);
    press(again.box(), Qt::Key_0, Qt::ControlModifier, QStringLiteral("0"));
    QCOMPARE(SettingsStore::readText(QStringLiteral("CodeZoom")), QStringLiteral("0"));

    // A value that is no number, or out of range, is no reason to refuse the pane.
    SettingsStore::writeText(QStringLiteral("CodeZoom"), QStringLiteral("big"));
    // This window has no library and no item: the level is already in place when the pane has been
    // constructed. A text that is no number counts as 0.
    QCOMPARE(PaneWindow().box()->zoomLevel(), 0);
    SettingsStore::writeText(QStringLiteral("CodeZoom"), QStringLiteral("400"));
    // A number out of range is brought to the nearest limit and not dropped, so 400 gives the
    // maximum and not 0.
    QCOMPARE(PaneWindow().box()->zoomLevel(), int(CodeEditor::MaximumZoom));
    // Set back to 0 so that the tests after this one start with a box that is not zoomed.
    SettingsStore::writeText(QStringLiteral("CodeZoom"), QStringLiteral("0"));
}

void tst_CodeEditor::typingIsUndoneAWordOrALineAtATime_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("afterEachUndo");
    // Each entry is the whole text left after one more undo. A step is a word with the blank after
    // it: from "int count = 0;" the first undo takes "0;", the next "= ", then "count ", then "int
    // ".
    QTest::newRow("words") << "int count = 0;" << QStringList{"int count = ", "int count ", "int ", ""};
    // A Return belongs to the step of the word typed after it. The first undo takes "line", the
    // second takes the line break together with "second ", and "first line" is left without an
    // empty line below it.
    QTest::newRow("lines") << "first line\nsecond line"
                           << QStringList{"first line\nsecond ", "first line", "first ", ""};
    // Blanks at the start have no word before them to belong to, so they are a step of their own
    // and remain when "indented" is taken back.
    QTest::newRow("leading blanks") << "  indented" << QStringList{"  ", ""};
    // Two Returns in a row are two steps: the first undo takes the second line break with the "b",
    // the next takes the break that made the empty line.
    QTest::newRow("an empty line") << "a\n\nb" << QStringList{"a\n", "a", ""};
    QString fourteen;
    QStringList steps;
    for (int line = 1; line <= 14; ++line)
        fourteen += (line > 1 ? QStringLiteral("\n") : QString()) + QStringLiteral("line%1").arg(line);
    // The expected steps are made by cutting the text at its last line break, again and again. 14
    // lines with 13 breaks give 13 steps, the last of which leaves "line1"; the undo that would
    // empty the box is not in the list.
    QString rest = fourteen;
    while (rest.contains(QLatin1Char('\n'))) {
        rest = rest.left(rest.lastIndexOf(QLatin1Char('\n')));
        steps << rest;
    }
    QTest::newRow("14 lines") << fourteen << steps;
}

void tst_CodeEditor::typingIsUndoneAWordOrALineAtATime()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, afterEachUndo);
    CodeEditor box;
    // Loading the empty text first gives the box a fresh start, so that the undo steps counted
    // below come from the typed keys alone.
    box.setStoredText(QString());
    typeKeys(&box, typed);
    QCOMPARE(box.plainText(), typed);
    for (const QString& expected : afterEachUndo) {
        undo(&box);
        QCOMPARE(box.plainText(), expected);
    }
}

void tst_CodeEditor::pasteIsOneUndoStep()
{
    CodeEditor box;
    box.setStoredText(QString());
    typeKeys(&box, QStringLiteral("a b"));
    // The pasted text has blanks in it on purpose: typed by hand it would be three steps, pasted
    // it has to be one.
    QApplication::clipboard()->setText(QStringLiteral("pasted words here"));
    press(&box, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    typeKeys(&box, QStringLiteral("x"));
    QCOMPARE(box.plainText(), QStringLiteral("a bpasted words herex"));
    // The "x" follows the paste without a blank between them, yet it must not join it: the first
    // undo takes the "x" alone, the second the whole paste, and the typed "a b" is left as it was.
    undo(&box);
    QCOMPARE(box.plainText(), QStringLiteral("a bpasted words here"));
    undo(&box);
    QCOMPARE(box.plainText(), QStringLiteral("a b"));
}

void tst_CodeEditor::redoKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Ctrl+Y") << int(Qt::Key_Y) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+Shift+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier);
}

void tst_CodeEditor::redoKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    CodeEditor box;
    box.setStoredText(QString());
    typeKeys(&box, QStringLiteral("one two"));
    // The undo makes something to redo: it takes "two" and leaves "one ", the blank being part of
    // the first word's step.
    undo(&box);
    QCOMPARE(box.plainText(), QStringLiteral("one "));
    QKeyEvent override(QEvent::ShortcutOverride, key, Qt::KeyboardModifiers(modifiers));
    // Set to ignored beforehand, since a new event counts as accepted and the check below would
    // then hold without the box doing anything.
    override.ignore();
    QApplication::sendEvent(&box, &override);
    QVERIFY(override.isAccepted()); // no shortcut of the window takes it
    press(&box, key, Qt::KeyboardModifiers(modifiers), QString());
    QCOMPARE(box.plainText(), QStringLiteral("one two"));
}

void tst_CodeEditor::insertKeyKeepsInsertMode()
{
    CodeEditor box;
    box.setStoredText(QStringLiteral("<!DOCTYPE html>"));
    QTest::keyClick(&box, Qt::Key_Insert);
    typeKeys(&box, QStringLiteral("X"));
    // The caret is at the start of the loaded text. Had the Insert key switched to overwriting,
    // the "X" would have taken the place of the "<" and the text would be "X!DOCTYPE html>".
    QCOMPARE(box.plainText(), QStringLiteral("X<!DOCTYPE html>"));
    QVERIFY(!box.overwriteMode());
}

void tst_CodeEditor::largeTextTellsEveryChange()
{
    CodeEditor box;
    const QString big = QStringLiteral("some line\n").repeated(80000); // 800 KB
    box.setStoredText(big);
    box.moveToEnd();
    QSignalSpy changed(&box, &CodeEditor::textChanged);
    // QScintilla's own signal is watched next to the editor's, because both have to go on working
    // for a text of this size.
    QSignalSpy lines(&box, &QsciScintilla::linesChanged);
    typeKeys(&box, QStringLiteral("x"));
    QCOMPARE(changed.count(), 1);
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(changed.count(), 2);
    // The signal may come after the key has been handled, so the test waits for it. The "x" typed
    // before added no line, which leaves one signal for the Return.
    QTRY_COMPARE(lines.count(), 1);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QCOMPARE(changed.count(), 3);
    undo(&box);
    // An undo may be told in more than one notice, so the test asks for at least one more than the
    // three before. It brings back the line break that Backspace took and leaves the "x" alone.
    QVERIFY(changed.count() >= 4);
    QCOMPARE(box.plainText(), big + QStringLiteral("x\n"));
    // A small text has QScintilla's notices again, which assistive technology hears of.
    box.setStoredText(QStringLiteral("small"));
    QCOMPARE(box.SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK),
             long(QsciScintillaBase::SC_MODEVENTMASKALL));
    // Loading the small text may have been told as a change too; the count starts again so that
    // just the typed "y" is seen.
    changed.clear();
    typeKeys(&box, QStringLiteral("y"));
    QCOMPARE(changed.count(), 1);
}

void tst_CodeEditor::largeTextCaretIsNotCountedForAccessibility()
{
    // QScintilla's accessible counts the characters up to the caret at each update of the view, even
    // with no assistive technology listening: a large text has the toolkit's plain accessible.
    CodeEditor box;
    box.setStoredText(QStringLiteral("small text"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
    QVERIFY(accessible && accessible->textInterface());
    QCOMPARE(accessible->textInterface()->characterCount(), 10);
    box.setStoredText(QStringLiteral("some line\n").repeated(80000)); // 800 KB
    // The accessible is asked for again after each load, since which kind the box has depends on
    // the size of its text. A pointer from before the load must not be used on.
    accessible = QAccessible::queryAccessibleInterface(&box);
    QVERIFY(accessible);
    // Without a text interface there is nothing that could be asked for a character count. The
    // role and the object are checked as well, so the box can still be found as an editable text.
    QVERIFY(!accessible->textInterface());
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QCOMPARE(accessible->object(), &box);
    box.setStoredText(QStringLiteral("small again"));
    accessible = QAccessible::queryAccessibleInterface(&box);
    QVERIFY(accessible && accessible->textInterface());
    QCOMPARE(accessible->textInterface()->characterCount(), 11);
}

// Left to Scintilla, a large text is styled only up to the view, the rest in long slices once the view
// gets there (a jump to the end); styled ahead, it is ready before, with the lexer's styles.
void tst_CodeEditor::largeTextIsStyledInTheBackground()
{
    CodeEditor box;
    box.setLanguage(QStringLiteral("cpp"));
    box.setStoredText(QStringLiteral("int x = 1; // note\n").repeated(40000)); // 760 KB
    const long length = box.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    // The box is not shown, so no painting asks for styles. The end of the styled text can get to
    // the end of the document only through work done while the event loop runs, which is what this
    // waits for.
    QTRY_COMPARE(box.SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED), length);
    const auto styleAt = [&box](long position) {
        return box.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(position));
    };
    // The last line's "int" and its comment.
    const long lastLine = length - long(QStringLiteral("int x = 1; // note\n").size());
    QCOMPARE(styleAt(lastLine), styleAt(0));
    QCOMPARE(styleAt(length - 3), styleAt(13));
    // Equal styles would prove nothing if the whole text had the same one. The keyword therefore
    // has to differ from the comment and from 0, the style of text that no lexer has been over.
    QVERIFY(styleAt(0) != styleAt(13));
    QVERIFY(styleAt(0) != 0);
}

// A view far past the styled text (a jump to the end right after opening) is styled before it is painted,
// without styling all the text before it; once the background styling gets there, it has the styles that
// the text before it gives it (here: inside a comment opened at the start), typed text included.
void tst_CodeEditor::largeTextViewIsShownRightAfterAJump_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("closing");
    // The style that the first character of the line has as code, and in the next column the one
    // it has once the opening before it is known. Where the two differ, the test can tell a view
    // styled on its own from one styled with all the text before it.
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("comment");
    // Shown without its lexer, which would walk back over all the unstyled text before the view.
    QTest::addColumn<bool>("plain");
    QTest::newRow("cpp") << QStringLiteral("cpp") << QStringLiteral("int x = 1;\n") << QStringLiteral("/*\n")
                         << QStringLiteral("*/\n") << int(QsciLexerCPP::Keyword) << int(QsciLexerCPP::Comment)
                         << false;
    QTest::newRow("python") << QStringLiteral("python") << QStringLiteral("if x: pass\n")
                            << QStringLiteral("\"\"\"\n") << QStringLiteral("\"\"\"\n")
                            << int(QsciLexerPython::Keyword) << int(QsciLexerPython::TripleDoubleQuotedString)
                            << false;
    // A shell comment ends with its line, so a quoted here-document stands in for one: its lines
    // too get their style from an opening far above them.
    QTest::newRow("shell") << QStringLiteral("shell") << QStringLiteral("if x; then\n")
                           << QStringLiteral("cat <<'END'\n") << QStringLiteral("END\n")
                           << int(QsciLexerBash::Keyword) << int(QsciLexerBash::SingleQuotedHereDocument)
                           << false;
    QTest::newRow("sql") << QStringLiteral("sql") << QStringLiteral("select x from t;\n")
                         << QStringLiteral("/*\n") << QStringLiteral("*/\n") << int(QsciLexerSQL::Keyword)
                         << int(QsciLexerSQL::Comment) << true;
    // No comment over lines in Fortran: its lines inside are code too.
    QTest::newRow("fortran") << QStringLiteral("fortran") << QStringLiteral("if (x) y = 1\n") << QString()
                             << QString() << int(QsciLexerFortran::Keyword) << int(QsciLexerFortran::Keyword)
                             << true;
}

void tst_CodeEditor::largeTextViewIsShownRightAfterAJump()
{
    QFETCH(QString, language);
    QFETCH(QString, line);
    QFETCH(QString, opening);
    QFETCH(QString, closing);
    QFETCH(int, code);
    QFETCH(int, comment);
    QFETCH(bool, plain);
    // One line stands after the closing, so the end of the text holds both cases next to each
    // other: the last line is code, the one before the closing is inside the comment.
    const QString text = opening + line.repeated(100000) + closing + line; // over 1 MB
    CodeEditor box;
    box.resize(600, 400);
    box.setLanguage(language);
    box.show();
    // The box has to be on the screen here, as the test is about what a paint finds; repaint() on
    // a hidden widget does nothing.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setStoredText(text);
    const auto styleAt = [&box](long position) {
        return int(
            box.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(position)));
    };
    const auto styledEnd = [&box]() { return box.SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED); };
    const long length = box.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    // The texts are plain ASCII, so string sizes and Scintilla's byte positions agree. For C++ the
    // length is 1100017: the last line starts at 1100006 and the last one inside the comment at
    // 1099992, 3 characters of closing and 11 of line before it.
    const long lastLine = length - long(line.size());
    const long commented = lastLine - long(closing.size() + line.size()); // the last line inside the comment
    // The first word of the line with a blank after it, "int " for C++. Typed at the end it forms
    // a new last line at the old length, and the blank ends the keyword.
    const QString word = line.section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ');
    box.setFocus();
    box.moveToEnd();
    // repaint() paints before it returns and runs no event loop. The background styling gets no
    // turn between the jump and the checks, so what they see is the work of the paint alone.
    box.repaint();
    if (plain) {
        // The text counts as styled to its end although it has just style 0. With nothing left
        // unstyled in view, the paint does not ask the lexer for anything; the real styles are
        // waited for further down.
        QCOMPARE(styledEnd(), length);
        QCOMPARE(styleAt(lastLine), 0);
        QCOMPARE(styleAt(commented), 0);
        // Nor is a word typed there styled from the edit back.
        typeKeys(&box, word);
        box.repaint();
        QCOMPARE(styledEnd(), length + long(word.size()));
        QCOMPARE(styleAt(length), 0);
    } else {
        // Styled at once, the text before it not yet: the view starts from the lexer's default state.
        QCOMPARE(styleAt(commented), code);
        // Position 50000 is far inside the comment. If it had the comment's style already, all the
        // text before the view would have been styled for this one paint.
        QVERIFY(box.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 50000UL) != comment);
        // A view in the middle, between the two, is styled as well.
        const long middle = length / 2;
        // SCI_GOTOPOS moves the caret and scrolls it into view, so the repaint below has to deal
        // with a region that lies between the unstyled start and the end painted before.
        box.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(middle));
        box.repaint();
        const long middleLine = box.SendScintilla(
            QsciScintillaBase::SCI_POSITIONFROMLINE,
            box.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(middle)));
        QVERIFY(styleAt(middleLine) != 0);
        box.moveToEnd();
        typeKeys(&box, word);
        // The style of the middle first came from a view that knew nothing of the opening. Waiting
        // here lets the background styling get to it and put the comment's style in place,
        // although a word was typed at the end meanwhile.
        QTRY_COMPARE(styleAt(middleLine), comment);
    }
    QTRY_COMPARE(styleAt(commented), comment);
    QCOMPARE(styleAt(lastLine), code);
    // length was read before the typing, so it is now the position of the typed word's first
    // character.
    QCOMPARE(styleAt(length), code); // the typed word
    QCOMPARE(box.plainText(), text + word);
}

void tst_CodeEditor::codeViewFontIsFixedPitch_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("language");
    QTest::newRow("plain text item") << int(CodeEditor::Mode::Code) << "";
    QTest::newRow("unknown language") << int(CodeEditor::Mode::Code) << "no such language";
    QTest::newRow("C++") << int(CodeEditor::Mode::Code) << "cpp";
    QTest::newRow("Python") << int(CodeEditor::Mode::Code) << "python";
    QTest::newRow("notes") << int(CodeEditor::Mode::Plain) << "";
}

void tst_CodeEditor::codeViewFontIsFixedPitch()
{
    QFETCH(int, mode);
    QFETCH(QString, language);
    QWidget parent;
    // A proportional font for the window around it, as a desktop theme gives.
    parent.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    auto* box = new CodeEditor(&parent);
    // The box gets a lexer first and then the mode and language of the row. The rows without a
    // lexer thereby also check that leaving one does not bring back the proportional font of the
    // parent window.
    box->setLanguage(QStringLiteral("cpp"));
    box->setMode(CodeEditor::Mode(mode));
    box->setLanguage(language);
    box->setStoredText(QStringLiteral("int x = 1;\n"));
    QFont sampleProportional(QStringLiteral("DejaVu Sans"));
    QVERIFY(!QFontInfo(sampleProportional).fixedPitch()); // else the test proves nothing
    // The default style and three more: in the C++ and Python lexers 5 is a keyword and 11 an
    // identifier. The casts give the list one type, which the loop over it needs.
    for (int style : {int(QsciScintillaBase::STYLE_DEFAULT), 0, 5, 11}) {
        const QFont font = styleFont(*box, style);
        QVERIFY2(QFontInfo(font).fixedPitch(),
                 qPrintable(QStringLiteral("style %1: %2").arg(style).arg(font.family())));
    }
}

void tst_CodeEditor::proportionalFixedFontIsReplaced()
{
    const QFont proportional(QStringLiteral("DejaVu Sans"), 13);
    // If this family is not installed, the system may put a fixed-pitch font in its place. The
    // check stops the test then, as there would be nothing to replace.
    QVERIFY(!QFontInfo(proportional).fixedPitch());
    const QFont chosen = CodeEditor::fixedPitchFont(proportional);
    QVERIFY(QFontInfo(chosen).fixedPitch());
    // The family is replaced but the size asked for is kept. A font that has a fixed pitch already
    // comes back unchanged, as the last check shows.
    QCOMPARE(chosen.pointSize(), 13);
    const QFont mono(QStringLiteral("DejaVu Sans Mono"), 9);
    QCOMPARE(CodeEditor::fixedPitchFont(mono), mono);
}

void tst_CodeEditor::findBarFindsForwardAndBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<QString>("moves");     // n: next, p: previous
    QTest::addColumn<QList<int>>("starts"); // where each move's match starts, -1 for none
    // The matches start at 0, 8 and 16; the fourth "next" goes on from the end to the start of the
    // text.
    QTest::newRow("next and wrap") << "foo bar foo baz foo"
                                   << "foo" << false << false << "nnnn" << QList<int>{0, 8, 16, 0};
    // The caret is at the start, so the first "previous" has nothing before it and goes round to
    // the last match at 16.
    QTest::newRow("previous and wrap") << "foo bar foo baz foo"
                                       << "foo" << false << false << "ppp" << QList<int>{16, 8, 0};
    QTest::newRow("any case") << "Foo foo FOO"
                              << "foo" << false << false << "nnn" << QList<int>{0, 4, 8};
    // Just the "foo" at 4 fits, so the second "next" goes round the whole text and finds the same
    // match again. That still counts as found.
    QTest::newRow("match case") << "Foo foo FOO"
                                << "foo" << true << false << "nn" << QList<int>{4, 4};
    // "food" and "afoo" hold the letters but not as a word of their own, which leaves the matches
    // at 5 and 14.
    QTest::newRow("whole words") << "food foo afoo foo"
                                 << "foo" << false << true << "nnn" << QList<int>{5, 14, 5};
    QTest::newRow("not there") << "abc"
                               << "x" << false << false << "n" << QList<int>{-1};
    // The starts are in characters. In UTF-8 the letters before the matches take two bytes each,
    // so the same matches lie at bytes 6 and 15; a mix-up of the two counts would show here.
    QTest::newRow("past a non-ASCII text") << "\u00e9t\u00e9 \u0416 caf\u00e9 \u0416"
                                           << "\u0416" << false << false << "nn" << QList<int>{4, 11};
}

void tst_CodeEditor::findBarFindsForwardAndBack()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWords);
    QFETCH(QString, moves);
    QFETCH(QList<int>, starts);
    CodeEditor box;
    CodeEditorFindBar bar(&box);
    box.setStoredText(text);
    bar.findField()->setText(find);
    bar.matchCaseBox()->setChecked(matchCase);
    bar.wholeWordsBox()->setChecked(wholeWords);
    for (int i = 0; i < moves.size(); ++i) {
        const bool found = moves.at(i) == QLatin1Char('n') ? bar.findNext() : bar.findPrevious();
        QCOMPARE(found, starts.at(i) >= 0);
        if (!found) {
            QCOMPARE(bar.resultText(), QStringLiteral("Not found"));
            continue;
        }
        // Compared without regard to case, because a match for "foo" may read "Foo" or "FOO". The
        // rows that ask for the case are told apart by where the match starts.
        QCOMPARE(box.selectedText().compare(find, Qt::CaseInsensitive), 0);
        const long start = box.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
        // Scintilla gives the start in UTF-8 bytes. The bytes before it are turned back into a
        // string and its length counted, so byte 6 in the non-ASCII row becomes character 4.
        QCOMPARE(int(QString::fromUtf8(text.toUtf8().left(int(start))).size()), starts.at(i));
    }
    QCOMPARE(box.plainText(), text);
}

void tst_CodeEditor::findBarKeys()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new CodeEditor(&window);
    auto* bar = new CodeEditorFindBar(box, &window);
    layout->addWidget(bar);
    layout->addWidget(box);
    box->setStoredText(QStringLiteral("one two one two one"));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    bar->open();
    QTRY_VERIFY(bar->findField()->hasFocus());
    // Typing the text to find selects the first match as it grows.
    QTest::keyClicks(bar->findField(), QStringLiteral("one"));
    QCOMPARE(box->selectedText(), QStringLiteral("one"));
    // getSelection() gives lines and columns. The text is one line, so the column is also the
    // place in the text, and the three matches are at 0, 8 and 16.
    int line, from, toLine, to;
    box->getSelection(&line, &from, &toLine, &to);
    QCOMPARE(from, 0);
    QTest::keyClick(bar->findField(), Qt::Key_Return);
    box->getSelection(&line, &from, &toLine, &to);
    QCOMPARE(from, 8);
    QTest::keyClick(bar->findField(), Qt::Key_Enter);
    box->getSelection(&line, &from, &toLine, &to);
    QCOMPARE(from, 16);
    // Return, Enter and Shift+Return move from the match selected at the time: 0 to 8, on to 16,
    // then back to 8. The replacement below therefore hits the middle "one" and leaves the other
    // two.
    QTest::keyClick(bar->findField(), Qt::Key_Return, Qt::ShiftModifier);
    box->getSelection(&line, &from, &toLine, &to);
    QCOMPARE(from, 8);
    // Enter in the replacement replaces the match and goes on.
    bar->replaceField()->setText(QStringLiteral("1"));
    QTest::keyClick(bar->replaceField(), Qt::Key_Return);
    QCOMPARE(box->plainText(), QStringLiteral("one two 1 two one"));
    QSignalSpy closed(bar, &CodeEditorFindBar::closed);
    QTest::keyClick(bar->findField(), Qt::Key_Escape);
    // Escape has to do three things: hide the bar, tell it once through closed, and give the focus
    // back to the box. The focus may move a little later and is waited for.
    QVERIFY(!bar->isVisible());
    QCOMPARE(closed.count(), 1);
    QTRY_VERIFY(box->hasFocus());
}

void tst_CodeEditor::eachReplaceIsOneUndoStep()
{
    CodeEditor box;
    CodeEditorFindBar bar(&box);
    box.setStoredText(QStringLiteral("a foo b foo c"));
    bar.findField()->setText(QStringLiteral("foo"));
    bar.replaceField()->setText(QStringLiteral("barbaz"));
    // The first replace finds the match, the next ones replace it and find the next.
    QVERIFY(bar.replace());
    QCOMPARE(box.plainText(), QStringLiteral("a foo b foo c"));
    // The match found by the call before is still selected; this call replaces it and selects the
    // second "foo" at once, which is why the next call can replace without a search first.
    QVERIFY(bar.replace());
    QCOMPARE(box.plainText(), QStringLiteral("a barbaz b foo c"));
    QVERIFY(bar.replace());
    QCOMPARE(box.plainText(), QStringLiteral("a barbaz b barbaz c"));
    // The replacement is longer than the text it replaces, so a step that took back just a part of
    // it would leave letters behind. One undo restores the second "foo", the next the first.
    undo(&box);
    QCOMPARE(box.plainText(), QStringLiteral("a barbaz b foo c"));
    undo(&box);
    QCOMPARE(box.plainText(), QStringLiteral("a foo b foo c"));
}

void tst_CodeEditor::replaceAllIsOneUndoStep()
{
    CodeEditor box;
    CodeEditorFindBar bar(&box);
    const QString text = QStringLiteral("x = x + xx;\r\nreturn x;\r\n");
    box.setStoredText(text);
    // Typed before the replacing, so that there is an undo step in front of it. The one undo below
    // must take back the three replacements and leave the "// " standing.
    typeKeys(&box, QStringLiteral("// "));
    bar.findField()->setText(QStringLiteral("x"));
    bar.wholeWordsBox()->setChecked(true);
    // A replacement that holds the text it replaces is not replaced again.
    bar.replaceField()->setText(QStringLiteral("xx"));
    // Three words are "x" alone: two in the first line and one in the second. The "xx" is skipped
    // as a longer word, and the \r\n line ends have to come through unchanged.
    QCOMPARE(bar.replaceAll(), 3);
    QCOMPARE(bar.resultText(), QStringLiteral("3 replaced"));
    QCOMPARE(box.plainText(), QStringLiteral("// xx = xx + xx;\r\nreturn xx;\r\n"));
    undo(&box);
    QCOMPARE(box.plainText(), QStringLiteral("// ") + text);
    bar.findField()->setText(QStringLiteral("nothing"));
    QCOMPARE(bar.replaceAll(), 0);
    QCOMPARE(bar.resultText(), QStringLiteral("Not found"));
}

void tst_CodeEditor::ctrlHOpensTheFindBarOverTheBox()
{
    PaneLibrary lib;
    PaneWindow w;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("alpha beta alpha"));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    if (!w.showActive())
        QSKIP("no active window on this platform");
    QAction* action = w.pane->findReplaceAction();
    QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    QVERIFY(action->isEnabled());
    // Taken before the bar is opened, as the measure for both states: with the bar the box gives
    // up its top part, after Escape it has exactly this place again.
    const QRect before = w.box()->geometry();
    w.box()->setFocus();
    QTRY_VERIFY(w.box()->hasFocus());
    // QTest::keyClick goes through Qt's shortcut handling, unlike press() above, so it can set off
    // the action. The text check below shows that the key did not reach the text as well.
    QTest::keyClick(w.box(), Qt::Key_H, Qt::ControlModifier);
    CodeEditorFindBar* bar = w.pane->findBar();
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(bar->findField()->hasFocus());
    QCOMPARE(w.box()->plainText(), QStringLiteral("alpha beta alpha"));
    // The bar takes the top of the box's place; the box keeps the rest.
    QCOMPARE(bar->geometry().top(), before.top());
    // QRect's bottom() is the last row inside the rectangle, so the + 1 means that the box starts
    // right under the bar with neither a gap nor an overlap.
    QCOMPARE(w.box()->geometry().top(), bar->geometry().bottom() + 1);
    QCOMPARE(w.box()->geometry().bottom(), before.bottom());

    QTest::keyClicks(bar->findField(), QStringLiteral("alpha"));
    bar->replaceField()->setText(QStringLiteral("gamma"));
    QCOMPARE(bar->replaceAll(), 2);
    QVERIFY(w.pane->HasUnsavedText());
    QTest::keyClick(bar->findField(), Qt::Key_Escape);
    QTRY_VERIFY(w.box()->hasFocus());
    QCOMPARE(w.box()->geometry(), before);
    // Moving the focus away from the box is what brings the replaced text into the library here.
    w.other->setFocus();
    QTRY_COMPARE(lib.storedCode(item->Key()), QStringLiteral("gamma beta gamma"));

    // No bar over the files view or the welcome state.
    w.pane->showView(QStringLiteral("FILES"));
    QVERIFY(!action->isEnabled());
    // A null item puts the pane into its welcome state. There is no text to search in then, so the
    // action is off and the bar hidden.
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(nullptr));
    QVERIFY(!action->isEnabled());
    QVERIFY(!bar->isVisible());
}

void tst_CodeEditor::statusBarShowsTheCaretsLineAndColumn()
{
    PaneLibrary lib;
    PaneWindow w;
    w.pane->Initialise(paneLibrary(lib.db),
                       itemRecord(lib.addItem(QStringLiteral("Item"), QStringLiteral("first\n\tsecond"))));
    if (!w.showActive())
        QSKIP("no active window on this platform");
    w.box()->setFocus();
    QTRY_VERIFY(w.box()->hasFocus());
    // The pane itself puts this label into the status bar of the window it stands in; the test
    // finds it there by its object name.
    auto* place = w.status->findChild<QLabel*>(QStringLiteral("caretPlace"));
    QVERIFY(place);
    QTRY_VERIFY(place->isVisible());
    QCOMPARE(place->text(), QStringLiteral("Ln 1, Col 1"));
    w.box()->moveToEnd();
    // A tab spans the columns up to the next tab stop (4).
    QTRY_COMPARE(place->text(), QStringLiteral("Ln 2, Col 11"));
    QTest::keyClick(w.box(), Qt::Key_Up);
    // The caret comes up from column 11, but the first line has 5 characters, so it stops after
    // the last one, at column 6.
    QTRY_COMPARE(place->text(), QStringLiteral("Ln 1, Col 6"));
    // The place belongs to the box, so the label goes away as soon as another control has the
    // focus.
    w.other->setFocus();
    QTRY_VERIFY(!place->isVisible());
}

void tst_CodeEditor::welcomeShowsTheFirstSteps()
{
    PaneLibrary lib;
    PaneWindow w;
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(nullptr));
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QLabel* hint = w.pane->welcomeHint();
    QCOMPARE(w.pane->headingLabel()->text(), QStringLiteral("Welcome to the Trovella"));
    QVERIFY(hint->isVisible());
    // The keys and menu texts that the hint has to name. Each is looked for by itself, so the
    // wording around them is free to change, and a failure names the one that is missing.
    for (const char* part : {"Insert", "Add New Code Here", ".trv", "Import Code here", "folder", "Ctrl+F"})
        QVERIFY2(hint->text().contains(QLatin1String(part)), part);
    QVERIFY(w.pane->rect().contains(hint->geometry()));
    // The hint is the same label all the time: an item hides it, and going back to no item shows
    // it again.
    w.pane->Initialise(paneLibrary(lib.db),
                       itemRecord(lib.addItem(QStringLiteral("Item"), QStringLiteral("x"))));
    QVERIFY(!hint->isVisible());
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(nullptr));
    QVERIFY(hint->isVisible());
}

void tst_CodeEditor::typedTextReachesTheLibraryWithoutAFocusLoss()
{
    PaneLibrary lib;
    PaneWindow w;
    ScriptedInteraction script;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("start"));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    if (!w.showActive())
        QSKIP("no active window on this platform");
    w.box()->setFocus();
    QTRY_VERIFY(w.box()->hasFocus());
    w.box()->moveToEnd();
    typeKeys(w.box(), QStringLiteral(" typed\nmore"));
    QVERIFY(w.pane->HasUnsavedText());
    // The 20 seconds are an upper limit; the wait ends as soon as the stored text fits.
    QTRY_COMPARE_WITH_TIMEOUT(lib.storedCode(item->Key()), QStringLiteral("start typed\nmore"), 20000);
    // The focus is still in the box, so the save cannot have come from leaving it. The text also
    // counts as saved now, and no message was put up on the way.
    QVERIFY(w.box()->hasFocus());
    QVERIFY(!w.pane->HasUnsavedText());
    QVERIFY(script.messages.isEmpty());

    // In the notes view as well.
    QVERIFY(w.pane->showView(QStringLiteral("NOTES")));
    w.box()->setFocus();
    typeKeys(w.box(), QStringLiteral("a note"));
    QTRY_COMPARE_WITH_TIMEOUT(lib.storedNotes(item->Key()), QStringLiteral("a note"), 20000);
}

void tst_CodeEditor::steadyTypingIsSavedWithoutAPause()
{
    PaneLibrary lib;
    PaneWindow w;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("go"));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    w.box()->moveToEnd();
    // A key every 200 ms, never the pause that a save waits for otherwise: the library still gets the
    // text typed so far while the typing goes on.
    int keys = 0;
    // At most 150 keys 200 ms apart, about 30 seconds. The loop ends with the first save it sees,
    // so reaching 150 means that the typing held the save off all along.
    for (; keys < 150 && lib.storedCode(item->Key()) == QLatin1String("go"); ++keys) {
        typeKeys(w.box(), QStringLiteral("a"));
        // qWait() runs the event loop meanwhile; with a plain sleep no timer of the pane could go
        // off.
        QTest::qWait(200);
    }
    QVERIFY2(keys < 150, "nothing saved while the typing went on");
    // How many letters were in when the save came depends on the machine, so just the stored text
    // and the first typed letter are checked.
    QVERIFY(lib.storedCode(item->Key()).startsWith(QLatin1String("goa")));
}

void tst_CodeEditor::timedSaveKeepsTheUndoSteps()
{
    PaneLibrary lib;
    PaneWindow w;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("x = "));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    w.box()->moveToEnd();
    typeKeys(w.box(), QStringLiteral("abc"));
    // Waits for the save to fall in the middle of a word: "abc" is in the library before "def" is
    // typed.
    QTRY_COMPARE_WITH_TIMEOUT(lib.storedCode(item->Key()), QStringLiteral("x = abc"), 20000);
    // The same word typed on after the save is still one step with what came before it.
    typeKeys(w.box(), QStringLiteral("def"));
    // One undo takes all of "abcdef". Had the save loaded the text again or closed the undo step,
    // "x = abc" would be left here.
    undo(w.box());
    QCOMPARE(w.box()->plainText(), QStringLiteral("x = "));
    // The steps before the save are all there to undo and redo.
    undo(w.box());
    QCOMPARE(w.box()->plainText(), QStringLiteral("x = "));
    press(w.box(), Qt::Key_Y, Qt::ControlModifier, QString());
    QCOMPARE(w.box()->plainText(), QStringLiteral("x = abcdef"));
    undo(w.box());
    // What the undo leaves reaches the library too.
    QTRY_COMPARE_WITH_TIMEOUT(lib.storedCode(item->Key()), QStringLiteral("x = "), 20000);
}

void tst_CodeEditor::timedSaveWritesNoUnchangedText()
{
    PaneLibrary lib;
    PaneWindow w;
    ScriptedInteraction script;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("same"));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    // The pane tells a failed save through this signal, so its count shows whether a write was
    // tried under the lock and failed.
    QSignalSpy status(w.pane, &ctlCodeDetails::StatusMessage);
    // Any write would fail under another program's lock, and say so.
    WriteLock lock(lib);
    w.box()->moveToEnd();
    typeKeys(w.box(), QStringLiteral("x"));
    // The letter and its removal leave the text as it was stored, yet the pane still counts it as
    // unsaved until the timed save compares the two.
    QTest::keyClick(w.box(), Qt::Key_Backspace);
    QVERIFY(w.pane->HasUnsavedText());
    // The mark goes away although no write can succeed at this moment: finding the text equal to
    // the stored one is enough. The record must not be marked as changed either.
    QTRY_VERIFY_WITH_TIMEOUT(!w.pane->HasUnsavedText(), 20000);
    QCOMPARE(status.count(), 0);
    QVERIFY(script.messages.isEmpty());
    QCOMPARE(item->state(), RecordState::Unchanged);
}

void tst_CodeEditor::failedTimedSaveIsToldInTheStatusBarAndTriedAgain()
{
    PaneLibrary lib;
    PaneWindow w;
    ScriptedInteraction script;
    const CCodeItemPtr item = lib.addItem(QStringLiteral("Item"), QStringLiteral("old"));
    w.pane->Initialise(paneLibrary(lib.db), itemRecord(item));
    QSignalSpy status(w.pane, &ctlCodeDetails::StatusMessage);
    // Held by pointer so that the lock can be given up in the middle of the test. It is taken
    // after the item has been stored and shown.
    auto lock = std::make_unique<WriteLock>(lib);
    w.box()->moveToEnd();
    typeKeys(w.box(), QStringLiteral(" new"));
    // The wait is longer than in the other tests, as a locked library may first be waited for
    // before the write is given up and told.
    QTRY_VERIFY_WITH_TIMEOUT(status.count() > 0, 60000);
    QVERIFY2(status.at(0).at(0).toString().contains(QLatin1String("could not be saved yet")),
             qPrintable(status.at(0).at(0).toString()));
    // No message box takes the keys being typed; the text stays.
    QVERIFY(script.messages.isEmpty());
    QCOMPARE(w.box()->plainText(), QStringLiteral("old new"));
    QVERIFY(w.pane->HasUnsavedText());
    // Nothing is typed after the lock is gone, so the text can get into the library only if the
    // pane tries again by itself.
    lock.reset();
    QTRY_COMPARE_WITH_TIMEOUT(lib.storedCode(item->Key()), QStringLiteral("old new"), 60000);
    QVERIFY(!w.pane->HasUnsavedText());
}

// Supplies main() with a QApplication, which the widgets need. The .moc file is included after it
// because a class with Q_OBJECT that is declared in a .cpp file needs its generated code in the
// same file.
QTEST_MAIN(tst_CodeEditor)
#include "tst_codeeditor.moc"
