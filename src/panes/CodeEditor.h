#pragma once

#include <QFont>
#include <QString>
#include <optional>

// QScintilla's headers use the keywords that this program's build switches off.
#define signals Q_SIGNALS
#define slots Q_SLOTS
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#undef signals
#undef slots

// The text box of the code details pane: a code editor for the code view (highlighting, line numbers,
// the current line, matching braces, no wrap) and the same box as plain, wrapped text for notes and
// usage. Its colours follow the palette, so a dark desktop theme gives a dark editor.
//
// The editor holds UTF-8, in which a lone surrogate of a stored text has no form: it is shown as U+FFFD.
// Line ends (CR LF, LF, CR) and NUL characters are kept as they are; a line break typed or pasted
// gets the shown text's most common line end (LF in a text that has none). What a shown text becomes after an
// edit is worked out by the pane from the stored text (ctlCodeDetails::editedText).
class QAccessibleInterface;
class QTimer;

class CodeEditor : public QsciScintilla
{
    Q_OBJECT
public:
    enum class Mode
    {
        Code,
        Plain
    };

    explicit CodeEditor(QWidget* parent = nullptr);
    ~CodeEditor() override;

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    // One of LanguageGuess's ids; an unknown id is plain text. Only the code mode highlights.
    void setLanguage(const QString& id);
    QString language() const { return m_language; }
    void setTabWidthInColumns(int columns);

    // Shows text as the new content: nothing to undo, not modified, the caret at the start. New line
    // breaks take the text's most common line end.
    void setStoredText(const QString& text);
    // The whole content, NUL characters included.
    QString plainText() const;
    QString toPlainText() const { return plainText(); }
    // The first characters only, for a guess of the language while the user types.
    QString leadingText(qsizetype characters) const;

    // Replaces the selection by text, as typing or pasting it would: every line break in it (CR LF, CR,
    // LF, U+2028) becomes the content's line end; the caret ends after it.
    void insertPlainText(const QString& text);
    void moveToEnd();
    // Selects from..to, counted in UTF-16 units of plainText().
    void selectRange(qsizetype from, qsizetype to);
    // Selects length units from position, both counted in the text given to setStoredText (the box
    // holds it unit for unit: a lone surrogate's U+FFFD is one unit too), clamped to the content, and
    // scrolls the selection into sight.
    void revealStoredRange(qsizetype position, qsizetype length);

    // A new lexer for one of LanguageGuess's ids, with the words this program gives it; nullptr for
    // plain text and an unknown id. Its styles keep the lexer's own defaults until an editor adapts them.
    static QsciLexer* makeLexer(const QString& id, QObject* parent = nullptr);
    // A stored text as the editor holds it, UTF-8: a lone surrogate, which UTF-8 cannot hold, becomes
    // U+FFFD (the pane maps it back, editedText); everything else, NUL and line ends included, as it is.
    static QByteArray editorBytes(const QString& text);

    // Actions the pane adds below the editor's own in the context menu.
    void setExtraContextActions(const QList<QAction*>& actions) { m_extraActions = actions; }

    // The font's size change in points (Ctrl++, Ctrl+=, Ctrl+-, Ctrl+0, Ctrl+wheel), -10 to 20.
    int zoomLevel() const;
    void setZoomLevel(int points);
    static constexpr int MinimumZoom = -10;
    static constexpr int MaximumZoom = 20;

    // The box's own keys that no menu shows (undo, redo, zoom), as rows of keys and command, for the
    // list of keyboard shortcuts.
    static QList<QPair<QString, QString>> keyList();

    // preferred when it is fixed-pitch, else a fixed-pitch font of the same size.
    static QFont fixedPitchFont(const QFont& preferred);

    // The caret's line and column, both from 1; a tab counts the columns it spans.
    struct CaretPlace
    {
        int line;
        int column;
    };
    CaretPlace caretPlace() const;

Q_SIGNALS:
    // The user changed the zoom level (zoomLevel).
    void zoomChanged(int points);

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Marks text that Scintilla takes for styled but that is not (styleView).
    static constexpr int UnstyledIndicator = QsciScintillaBase::INDIC_IME - 1;
    void applyColours();
    void applyMode();
    void updateLineNumberWidth();
    void updateLayoutCache();
    long bytePosition(qsizetype utf16Position) const;
    // What a zoom key asks for: +1, -1, 0 for back to the normal size; nullopt for another key.
    static std::optional<int> zoomStep(const QKeyEvent& event);
    void breakUndoStepBefore(const QKeyEvent& event);
    void setLargeText(bool large);
    static QAccessibleInterface* largeTextAccessible(const QString& className, QObject* object);
    void setDragLock(bool locked);
    void largeTextChanging();
    void styleAhead();
    void styleView();
    void leaveViewPlain();
    void colourise(long from, long to, long claimed);
    bool unstyledWithin(long from, long to) const;

    Mode m_mode = Mode::Code;
    QString m_language;
    QsciLexer* m_lexer = nullptr;
    int m_lineDigits = 0;
    QList<QAction*> m_extraActions;
    QFont m_font;
    // While a button is held in the box (a drag of ours may run): whether the box is read-only for it
    // (mouseMoveEvent).
    bool m_dragging = false;
    bool m_lockedForDrag = false;
    // A text too large for QScintilla's per-key notices (setLargeText).
    bool m_largeText = false;
    bool m_linesCheckPending = false;
    // Styles a large text onward in short slices while nothing else runs (styleAhead).
    QTimer* m_styleAhead = nullptr;
    long m_styleSlice = 64 * 1024;
    // Up to here the text has the lexer's styles from its start; Scintilla's styled end may lie beyond
    // (styleView).
    long m_trulyStyled = 0;
    // Whether the lexer can style a view ahead of its turn at the cost of the view alone (styleView).
    bool m_viewFirst = false;
    // Whether such a view is left plain instead: its lexer walks back over unstyled text (styleView).
    bool m_plainView = false;
    int m_lineCount = 1;
};
