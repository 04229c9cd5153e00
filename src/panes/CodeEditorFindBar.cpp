/*
 * Searches and replaces text in the editor by sending Scintilla messages to it, and shows the
 * outcome in a label. The bar keeps no position of its own: each step starts from the editor's
 * selection and leaves the match it found selected, so that the next step goes on from there.
 * Buttons, typing and the Enter keys lead to one search routine, which wraps round the end of the
 * text. Searches go through Scintilla's target range, which a hit narrows to the match, so its end
 * has to be read before the target is set again. Offsets are UTF-8 bytes, as the editor counts
 * them.
 */
#include "CodeEditorFindBar.h"

#include "CodeEditor.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace {

// Focus by Tab alone means that a click on a button leaves the keyboard where it was, for example
// in the search field.
QToolButton* button(const QString& text, const QString& toolTip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(toolTip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

} // namespace

// Builds the bar hidden; open() shows it. The two check boxes start no search when toggled: their
// state counts from the next one.
CodeEditorFindBar::CodeEditorFindBar(CodeEditor* editor, QWidget* parent) : QWidget(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("findBar"));
    setAccessibleName(tr("Find and replace"));
    // Without a filled background, whatever lies under the bar would show through it.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("findText"));
    m_find->setAccessibleName(tr("Text to find"));
    m_find->setPlaceholderText(tr("Find"));
    m_find->setClearButtonEnabled(true);
    m_replace = new QLineEdit(this);
    m_replace->setObjectName(QStringLiteral("replaceText"));
    m_replace->setAccessibleName(tr("Replacement"));
    m_replace->setPlaceholderText(tr("Replace with"));
    // Twelve average characters is the least width of both fields, so the bar can get narrow;
    // column 0 takes the spare width through its stretch.
    const int fieldWidth = fontMetrics().averageCharWidth() * 12;
    m_find->setMinimumWidth(fieldWidth);
    m_replace->setMinimumWidth(fieldWidth);
    m_matchCase = new QCheckBox(tr("Match case"), this);
    m_matchCase->setObjectName(QStringLiteral("matchCase"));
    m_wholeWords = new QCheckBox(tr("Whole words"), this);
    m_wholeWords->setObjectName(QStringLiteral("wholeWords"));
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("findResult"));

    QToolButton* previous = button(tr("Previous"), tr("Find the previous match (Shift+Enter)"), this);
    previous->setObjectName(QStringLiteral("findPrevious"));
    QToolButton* next = button(tr("Next"), tr("Find the next match (Enter)"), this);
    next->setObjectName(QStringLiteral("findNext"));
    QToolButton* replaceOne = button(tr("Replace"), tr("Replace this match and find the next"), this);
    replaceOne->setObjectName(QStringLiteral("replaceOne"));
    QToolButton* replaceEvery = button(tr("Replace All"), tr("Replace every match in the text"), this);
    replaceEvery->setObjectName(QStringLiteral("replaceAll"));
    QToolButton* closeButton = button(QString(), tr("Close (Escape)"), this);
    closeButton->setObjectName(QStringLiteral("closeFind"));
    closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    // The button shows only an icon, so a screen reader needs a name from here.
    closeButton->setAccessibleName(tr("Close"));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    grid->addWidget(m_find, 0, 0);
    grid->addWidget(previous, 0, 1);
    grid->addWidget(next, 0, 2);
    grid->addWidget(m_matchCase, 0, 3);
    grid->addWidget(closeButton, 0, 4, Qt::AlignRight);
    grid->addWidget(m_replace, 1, 0);
    grid->addWidget(replaceOne, 1, 1);
    grid->addWidget(replaceEvery, 1, 2);
    grid->addWidget(m_wholeWords, 1, 3);
    grid->addWidget(m_result, 1, 4);
    grid->setColumnStretch(0, 1);

    connect(previous, &QToolButton::clicked, this, &CodeEditorFindBar::findPrevious);
    connect(next, &QToolButton::clicked, this, &CodeEditorFindBar::findNext);
    connect(replaceOne, &QToolButton::clicked, this, &CodeEditorFindBar::replace);
    connect(replaceEvery, &QToolButton::clicked, this, &CodeEditorFindBar::replaceAll);
    connect(closeButton, &QToolButton::clicked, this, &CodeEditorFindBar::close);
    // While the text to find is typed, the match grows where it stands.
    connect(m_find, &QLineEdit::textEdited, this, [this] {
        if (m_find->text().isEmpty())
            showResult(QString(), false);
        else
            find(true, true);
    });
    // Key presses go to the child that has the focus, not to the bar, so eventFilter has to watch
    // each control for Escape to work from all of them.
    for (QWidget* w :
         {static_cast<QWidget*>(m_find), static_cast<QWidget*>(m_replace), static_cast<QWidget*>(m_matchCase),
          static_cast<QWidget*>(m_wholeWords), static_cast<QWidget*>(previous), static_cast<QWidget*>(next),
          static_cast<QWidget*>(replaceOne), static_cast<QWidget*>(replaceEvery),
          static_cast<QWidget*>(closeButton)})
        w->installEventFilter(this);
    hide();
}

// Takes a selection within one line as the text to find. A selection that reaches into a second
// line, even just past the line break, leaves the former search text in place. Setting the text by
// program does not emit textEdited, so opening starts no search and the editor's selection stays.
void CodeEditorFindBar::open()
{
    const long from = m_editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    const long to = m_editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
    if (to > from && m_editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, from) ==
                         m_editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, to)) {
        m_find->setText(m_editor->selectedText());
    }
    showResult(QString(), false);
    show();
    raise();
    m_find->setFocus(Qt::ShortcutFocusReason);
    // With the text selected, the first key typed replaces it, while Enter searches for it as it
    // is.
    m_find->selectAll();
}

void CodeEditorFindBar::close()
{
    // Read before hide(), which would make it false; closed() is thus not emitted for a bar that
    // was not showing.
    const bool wasVisible = isVisible();
    hide();
    if (m_editor->isVisible() && m_editor->isEnabled())
        m_editor->setFocus(Qt::OtherFocusReason);
    if (wasVisible)
        Q_EMIT closed();
}

QString CodeEditorFindBar::resultText() const
{
    return m_result->text();
}

int CodeEditorFindBar::searchFlags() const
{
    int flags = 0;
    if (m_matchCase->isChecked())
        flags |= QsciScintillaBase::SCFIND_MATCHCASE;
    if (m_wholeWords->isChecked())
        flags |= QsciScintillaBase::SCFIND_WHOLEWORD;
    return flags;
}

void CodeEditorFindBar::showResult(const QString& text, bool failed)
{
    m_result->setText(text);
    // Starts from the bar's own palette each time, so the red of an earlier failure does not stay
    // on the next message.
    QPalette pal = palette();
    if (failed)
        pal.setColor(QPalette::WindowText, QColor(200, 0, 0));
    m_result->setPalette(pal);
}

bool CodeEditorFindBar::findNext()
{
    return find(true, false);
}

bool CodeEditorFindBar::findPrevious()
{
    return find(false, false);
}

// Selects the next match in the given direction and returns whether there was one; on failure the
// selection stays as it was. fromSelectionStart lets a match grow during typing: in "cat cat",
// "ca" selects 0 to 2, and "cat" searched from 0 then selects 0 to 3, where a search from 2 would
// jump to 4.
bool CodeEditorFindBar::find(bool forward, bool fromSelectionStart)
{
    const QByteArray pattern = m_find->text().toUtf8();
    if (pattern.isEmpty()) {
        showResult(QString(), false);
        return false;
    }
    CodeEditor& e = *m_editor;
    const long length = e.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const long selectionStart = e.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    const long selectionEnd = e.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
    const long start = forward && !fromSelectionStart ? selectionEnd : selectionStart;
    e.SendScintilla(QsciScintillaBase::SCI_SETSEARCHFLAGS, static_cast<unsigned long>(searchFlags()));
    // A target whose end lies before its start is searched backwards.
    auto search = [&](long from, long to) {
        e.SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(from), to);
        return e.SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET,
                               static_cast<unsigned long>(pattern.size()), pattern.constData());
    };
    long found = search(start, forward ? length : 0);
    // Second pass, from the far end back to the starting point. It covers the current selection
    // too, so a sole match that is already selected is found again rather than reported as
    // missing.
    if (found < 0)
        found = search(forward ? 0 : length, start);
    if (found < 0) {
        showResult(tr("Not found"), true);
        return false;
    }
    const long end = e.SendScintilla(QsciScintillaBase::SCI_GETTARGETEND);
    e.SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(found), end);
    // The second argument is the one Scintilla favours when the range does not fit the view, so
    // the start of a long match stays in sight.
    e.SendScintilla(QsciScintillaBase::SCI_SCROLLRANGE, static_cast<unsigned long>(end), found);
    showResult(QString(), false);
    return true;
}

// Searches inside the selection alone, under the current flags, so case and whole words count as
// they do in find(). It moves the target but not the selection.
bool CodeEditorFindBar::selectionIsAMatch()
{
    const QByteArray pattern = m_find->text().toUtf8();
    CodeEditor& e = *m_editor;
    const long from = e.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    const long to = e.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
    if (pattern.isEmpty() || to <= from)
        return false;
    e.SendScintilla(QsciScintillaBase::SCI_SETSEARCHFLAGS, static_cast<unsigned long>(searchFlags()));
    e.SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(from), to);
    const long found = e.SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET,
                                       static_cast<unsigned long>(pattern.size()), pattern.constData());
    // Both ends must agree. With "cat" to find and "cat " selected at 0 to 4, the hit is 0 to 3,
    // so the selection is no match.
    return found == from && e.SendScintilla(QsciScintillaBase::SCI_GETTARGETEND) == to;
}

// Replaces only a selection that is a match; otherwise it just finds the next one, so a first
// press shows what a second will replace. True means a replacement was made or, in that other
// case, a match was found. After a replacement the result is true even when no further match
// exists, which the label then tells.
bool CodeEditorFindBar::replace()
{
    if (m_editor->isReadOnly())
        return false;
    if (!selectionIsAMatch())
        return findNext();
    const QByteArray replacement = m_replace->text().toUtf8();
    CodeEditor& e = *m_editor;
    e.SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
    e.SendScintilla(QsciScintillaBase::SCI_TARGETFROMSELECTION);
    e.SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(replacement.size()),
                    replacement.constData());
    e.SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
    // After the replacement the target spans the inserted text. An empty selection at its end
    // makes the next search start behind it; only a search that wraps round can reach the new text
    // again.
    const long end = e.SendScintilla(QsciScintillaBase::SCI_GETTARGETEND);
    e.SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(end));
    find(true, false);
    return true;
}

// Replaces from the start of the text to its end, wherever the caret is, and returns the count. An
// empty search text or a read-only editor gives 0 and leaves the label alone.
int CodeEditorFindBar::replaceAll()
{
    const QByteArray pattern = m_find->text().toUtf8();
    if (pattern.isEmpty() || m_editor->isReadOnly())
        return 0;
    const QByteArray replacement = m_replace->text().toUtf8();
    CodeEditor& e = *m_editor;
    e.SendScintilla(QsciScintillaBase::SCI_SETSEARCHFLAGS, static_cast<unsigned long>(searchFlags()));
    int count = 0;
    long position = 0;
    for (;;) {
        // The length is read anew each turn because replacements change it. Replacing "a" by "aa"
        // in "aXa": the hit at 0 moves position to 2 and the length to 4, the hit at 3 moves
        // position to 5, and the empty rest ends the loop with two replaced.
        e.SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(position),
                        e.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
        if (e.SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET, static_cast<unsigned long>(pattern.size()),
                            pattern.constData()) < 0)
            break;
        // The undo group opens at the first hit, so all replacements are undone in one step and a
        // search without a hit adds nothing to undo. The same count decides below whether to close
        // it.
        if (count == 0)
            e.SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
        e.SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(replacement.size()),
                        replacement.constData());
        // On after the replacement: what it put in is never searched again.
        position = e.SendScintilla(QsciScintillaBase::SCI_GETTARGETEND);
        ++count;
    }
    if (count > 0)
        e.SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
    if (count == 0)
        showResult(tr("Not found"), true);
    else
        showResult(tr("%n replaced", nullptr, count), false);
    return count;
}

bool CodeEditorFindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        // Enter is taken from the two text fields only; on a button or check box it goes on to the
        // control. Shift+Enter searches backwards from either field, even the replacement one, and
        // replaces nothing.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (watched == m_find || watched == m_replace)) {
            if (key->modifiers() & Qt::ShiftModifier)
                findPrevious();
            else if (watched == m_replace)
                replace();
            else
                findNext();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
