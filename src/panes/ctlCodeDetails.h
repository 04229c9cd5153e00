#pragma once

#include "CodeEditor.h"
#include "ItemRecord.h"
#include "TrovellaError.h"

#include <QWidget>

class CodeEditorFindBar;
class CodeLibrary;
class ctlFileDetails;
class QAction;
class QComboBox;
class QLabel;
class QTabBar;

// The tabbed pane on the right: code, notes and usage of one item in one text box, and its files.
class ctlCodeDetails : public QWidget
{
    Q_OBJECT
public:
    explicit ctlCodeDetails(QWidget* parent = nullptr);
    ~ctlCodeDetails() override;

    QString CodeWindowText() const;
    int CurrentView() const;
    // Shows the item, or the welcome state when either argument is none; the language choice and the
    // files are read and written through library. Failures reach the caller.
    void Initialise(std::shared_ptr<CodeLibrary> library, ItemRecord item);
    // Releases the item and the library; does not save the text box.
    void Terminate();

    ctlFileDetails* fileDetails() const;

    // Saves an edit of the box that the library does not hold yet: the selected tab's text into the
    // item, then Commit. Cheap when there is none. For callers that move on without the box losing the
    // focus first: closing the window, switching libraries, a toolbar button (they take no focus) that
    // shows another item. True when nothing is left unsaved; false when the save failed: the failure has
    // been reported, and the text stays in the box, still unsaved, for the next save to try again.
    bool SaveText();
    // SaveText, and when that fails, the question whether to give the typed text up. True when the
    // caller may go on (saved, nothing to save, or given up), false when the user keeps the text.
    bool SaveOrDiscardText();
    // The box shows the library's text again; an unsaved edit is given up.
    void DiscardText();
    // Whether the box holds an edit that the library does not hold (typed since the last save, or
    // kept after a failed save).
    bool HasUnsavedText() const;
    // Key of the item shown; empty in the welcome state or before the first item.
    QString itemKey() const;

    // What to store for a stored text after the box, loaded with it, came to hold boxText. Only the
    // changed stretch is taken from the box; the rest keeps the stored characters exactly (a lone
    // surrogate, which the box shows as U+FFFD, included). The box keeps every line end it was given
    // and gives a typed or pasted break the stored text's most common one (CodeEditor).
    static QString editedText(const QString& stored, const QString& boxText);

    // The language the code view shows (LanguageGuess's id): the user's choice, else the guess.
    QString language() const;
    // The guess from the item's code, which the combo box offers first.
    QString guessedLanguage() const;
    // Stores the user's choice for the item shown (an empty id: back to the guess) and shows it.
    // A failure is reported; the choice stays as it was.
    void chooseLanguage(const QString& id);
    // Puts the code of the item shown, as the box holds it, on the clipboard and says so.
    void copyCode();
    // "Copy Code" (Ctrl+Shift+C), for the toolbar and the box's context menu.
    QAction* copyCodeAction() const;
    // "Find and Replace" (Ctrl+H): the find bar over the text box, in the code, notes and usage views.
    QAction* findReplaceAction() const;
    CodeEditorFindBar* findBar() const;
    // The pane's keys that no menu or toolbar shows (find and replace, the text box's own), as rows of
    // keys and command, for the list of keyboard shortcuts.
    QList<QPair<QString, QString>> keyList() const;
    // What the welcome state shows below its heading: the first steps in a library.
    QLabel* welcomeHint() const;

    // The child controls, for the main window's layout and for tests.
    QLabel* headingLabel() const;
    QLabel* headingPicture() const;
    QTabBar* tabStrip() const;
    CodeEditor* textBox() const;
    QComboBox* languageBox() const;
    // Key of the view the last tab switch showed, as its tab holds it; empty before the first switch.
    QString lastViewKey() const;

    // Shows the tab of that key ("CODE", "NOTES", "USAGE", "FILES", any case) as a click on it does;
    // false for an unknown key or when the pane stays where it is (the text shown could not be saved).
    bool showView(const QString& sKey);
    // Selects length characters of the text shown from position, both counted in the stored text,
    // scrolls them into sight and puts the focus there. Clamped to the text.
    void revealText(qsizetype position, qsizetype length);

Q_SIGNALS:
    void ViewChanged(int CurrentView);
    // sFilename: in the proposed name, out the chosen path (empty when cancelled). Direct connection only.
    void RequestFileName(int DialogType, QString* sFilename, const QString& sDialogTitle);
    // A short message for the status bar (what a command did).
    void StatusMessage(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowWelcome();
    void ShowCurrentView();
    void ShowView(const QString& sKey);
    void setHeading(const QString& text);
    void showTextView(const QString& text, const QString& accessibleName, const QString& picture, int view);
    void ShowCodeView();
    void ShowNotesView();
    void ShowUsageView();
    void ShowFilesView();
    QString SaveView(const QString& sKey);
    void txtCode_LostFocus();
    void report(const TrovellaError& e, const QString& sRoutine, const QString& failingText);
    void reportLater(const TrovellaError& e, const QString& failingText);
    Q_INVOKABLE void showPendingReport();
    void tbsTabs_BeforeClick(int leaving);
    void tbsTabs_Click();
    void tabChanged(int index);
    void UserControl_Resize();
    void showLanguage();
    void languageActivated(int index);
    void textEdited();
    void guessAgain();
    void textTyped();
    void saveTyped();
    void openFindBar();
    void showCaretPlace();

    struct Impl;
    std::unique_ptr<Impl> d;
};
