#pragma once

#include <QWidget>

class CodeEditor;
class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

// Find and replace in the text a CodeEditor shows: a bar that the pane puts over the box (Ctrl+H).
// Enter finds the next match, Shift+Enter the one before, Escape closes the bar; the search wraps
// around the text's ends. Each replacement, and a Replace All, is one undo step in the box.
class CodeEditorFindBar : public QWidget
{
    Q_OBJECT
public:
    explicit CodeEditorFindBar(CodeEditor* editor, QWidget* parent = nullptr);

    // Shows the bar with the find field focused and selected; a selection of the box within one line
    // becomes the text to find.
    void open();
    // Hides the bar and gives the focus back to the box.
    void close();

    // Select the next (previous) match after (before) the selection; false when there is none.
    bool findNext();
    bool findPrevious();
    // Replaces the selection when it is a match, then selects the next match. False when there is
    // nothing to replace or find.
    bool replace();
    // Replaces every match; the number replaced.
    int replaceAll();

    QLineEdit* findField() const { return m_find; }
    QLineEdit* replaceField() const { return m_replace; }
    QCheckBox* matchCaseBox() const { return m_matchCase; }
    QCheckBox* wholeWordsBox() const { return m_wholeWords; }
    // What the last search or replacement found ("Not found", "3 replaced"); empty otherwise.
    QString resultText() const;

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool find(bool forward, bool fromSelectionStart);
    bool selectionIsAMatch();
    int searchFlags() const;
    void showResult(const QString& text, bool failed);

    CodeEditor* m_editor;
    QLineEdit* m_find;
    QLineEdit* m_replace;
    QCheckBox* m_matchCase;
    QCheckBox* m_wholeWords;
    QLabel* m_result;
};
