#include "CodeEditor.h"

// How a text over 512 KB is kept responsive: the accessible and the change notices that would count
// through all of it, and its styling in the background and ahead of a view that jumped far.

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QElapsedTimer>
#include <QTimer>
#define signals Q_SIGNALS
#define slots Q_SLOTS
#include <Qsci/qscilexercpp.h>
#undef signals
#undef slots

namespace {

// How far before the view a view styled ahead of its turn starts, for the lexer to find its way in.
constexpr long LookBackLines = 100;

} // namespace

void CodeEditor::setLargeText(bool large)
{
    // QScintilla tells assistive technology of every insertion and deletion with its place counted in
    // characters from the start of the text: a count over all of it before the caret, 40 ms a key at
    // the end of 10 MB. A large text is told of without those two notices: their "before" notices say
    // the same, and the line count is looked at once the change is done.
    if (large == m_largeText)
        return;
    m_largeText = large;
    // A notice passes when any of its bits is in the mask: the flags that come with an insertion or a
    // deletion (who made it, undo, redo) go too.
    constexpr unsigned long changes = SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT | SC_PERFORMED_USER |
                                      SC_PERFORMED_UNDO | SC_PERFORMED_REDO | SC_MULTISTEPUNDOREDO |
                                      SC_LASTSTEPINUNDOREDO | SC_MULTILINEUNDOREDO | SC_STARTACTION;
    const unsigned long all = SC_MODEVENTMASKALL;
    SendScintilla(SCI_SETMODEVENTMASK, large ? all & ~changes : all);
    // The accessible is made once and kept: the one there is dropped so that the next one asked for
    // suits the text (largeTextAccessible).
    if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(this))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(accessible));
}

QAccessibleInterface* CodeEditor::largeTextAccessible(const QString& className, QObject* object)
{
    // QScintilla's accessible counts the characters from the text's start to the caret at each update
    // of the view, whether or not assistive technology is listening (Qt makes the accessible anyway):
    // 45 ms a key at the end of 10 MB. A large text gets the toolkit's plain one, which tells its role,
    // name and state but not the text itself. Anything else falls through to QScintilla's.
    if (className != QLatin1String(staticMetaObject.className()))
        return nullptr;
    auto* editor = qobject_cast<CodeEditor*>(object);
    if (!editor || !editor->m_largeText)
        return nullptr;
    return new QAccessibleWidget(editor, QAccessible::EditableText);
}

void CodeEditor::largeTextChanging()
{
    Q_EMIT textChanged();
    if (m_linesCheckPending)
        return;
    m_linesCheckPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_linesCheckPending = false;
            const int count = lines();
            if (count != m_lineCount) {
                m_lineCount = count;
                Q_EMIT linesChanged();
            }
        },
        Qt::QueuedConnection);
}

void CodeEditor::styleAhead()
{
    // Scintilla styles what comes into view, and all the text before it first, in slices it sizes for
    // 20 ms but which take twice that on dense code: a jump to the end of 10 MB meant ten turns of
    // 30-40 ms each. Styled ahead from the load, in slices of a few milliseconds, the text is ready
    // before the view gets there; a view styled ahead of its turn (styleView) gets its right styles
    // when the slices pass it.
    const long length = SendScintilla(SCI_GETLENGTH);
    const long claimed = SendScintilla(SCI_GETENDSTYLED);
    // Without views styled ahead, all that Scintilla takes for styled is.
    m_trulyStyled = m_viewFirst ? std::min(m_trulyStyled, claimed) : claimed;
    if (!m_largeText || !m_lexer || m_trulyStyled >= length) {
        m_styleAhead->stop();
        return;
    }
    const long lineCount = SendScintilla(SCI_GETLINECOUNT);
    const long from = SendScintilla(SCI_POSITIONFROMLINE, SendScintilla(SCI_LINEFROMPOSITION, m_trulyStyled));
    const long last = SendScintilla(SCI_LINEFROMPOSITION, std::min(length, from + m_styleSlice));
    const long to = last + 1 < lineCount ? SendScintilla(SCI_POSITIONFROMLINE, last + 1) : length;
    QElapsedTimer took;
    took.start();
    colourise(from, to, claimed);
    m_trulyStyled = to;
    // About 4 ms a slice, whatever the lexer's pace.
    const double ms = std::max(took.nsecsElapsed() / 1e6, 0.1);
    m_styleSlice = std::clamp(static_cast<long>(double(to - from) * 4.0 / ms), 16L * 1024, 1024L * 1024);
    m_styleAhead->start(0);
}

void CodeEditor::colourise(long from, long to, long claimed)
{
    SendScintilla(SCI_COLOURISE, static_cast<unsigned long>(from), to);
    // Scintilla takes everything before its styled end for styled: styling a stretch moves that end
    // back to the stretch's end, which would make the view ahead be styled again from there.
    if (claimed > to)
        SendScintilla(SCI_STARTSTYLING, static_cast<unsigned long>(claimed), 0L);
    SendScintilla(SCI_SETINDICATORCURRENT, static_cast<unsigned long>(UnstyledIndicator));
    if (unstyledWithin(from, to))
        SendScintilla(SCI_INDICATORCLEARRANGE, static_cast<unsigned long>(from), to - from);
}

bool CodeEditor::unstyledWithin(long from, long to) const
{
    if (from >= to)
        return false;
    if (SendScintilla(SCI_INDICATORVALUEAT, static_cast<unsigned long>(UnstyledIndicator), from))
        return true;
    // Where the unmarked run from there ends (0 while nothing is marked at all).
    const long end = SendScintilla(SCI_INDICATOREND, static_cast<unsigned long>(UnstyledIndicator), from);
    return end > from && end < to;
}

void CodeEditor::styleView()
{
    // A view far past the truly styled text (a jump to the end before the background got there) would
    // have Scintilla style all the text before it first, in slices of 20-40 ms. Its lines are styled
    // now instead, from a little before them, starting from the lexer's default state where the real
    // one is not known yet; the background styling gives them their real styles when it gets there.
    // What lies between is marked, so that a view there later is styled the same way.
    if (!m_largeText || !m_lexer || !m_viewFirst)
        return;
    if (m_plainView) {
        leaveViewPlain();
        return;
    }
    const long length = SendScintilla(SCI_GETLENGTH);
    const long claimed = SendScintilla(SCI_GETENDSTYLED);
    const long truly = std::min(m_trulyStyled, claimed);
    const long lineCount = SendScintilla(SCI_GETLINECOUNT);
    const long firstVisible = SendScintilla(SCI_GETFIRSTVISIBLELINE);
    const long firstLine = SendScintilla(SCI_DOCLINEFROMVISIBLE, firstVisible);
    const long lastLine =
        std::min(lineCount - 1,
                 SendScintilla(SCI_DOCLINEFROMVISIBLE, firstVisible + SendScintilla(SCI_LINESONSCREEN)));
    const long shownFrom = SendScintilla(SCI_POSITIONFROMLINE, firstLine);
    const long shownTo =
        lastLine + 1 < lineCount ? SendScintilla(SCI_POSITIONFROMLINE, lastLine + 1) : length;
    if (shownTo <= truly)
        return;
    // A short way to the view is styled by Scintilla itself, with the real styles.
    const bool farAhead = claimed < shownTo && shownTo - claimed > m_styleSlice;
    if (!farAhead && !unstyledWithin(std::max(shownFrom, truly), std::min(claimed, shownTo)))
        return;
    const long from =
        SendScintilla(SCI_POSITIONFROMLINE,
                      std::max(firstLine - LookBackLines, SendScintilla(SCI_LINEFROMPOSITION, truly)));
    // The C-family lexer looks back over every blank and comment before where it starts, for what
    // may come before a regular expression: over all of an unstyled stretch, 16 ms for 10 MB. A word
    // just before stops it.
    if (from > truly && qobject_cast<QsciLexerCPP*>(m_lexer)) {
        SendScintilla(SCI_STARTSTYLING, static_cast<unsigned long>(from - 1), 0L);
        SendScintilla(SCI_SETSTYLING, 1UL, long(QsciLexerCPP::Identifier));
    }
    // The shell lexer goes back to the last line it marked as ending a command (its line state 1): the
    // line before is marked so.
    if (from > truly && m_language == QLatin1String("shell")) {
        const long before = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(from)) - 1;
        if (before >= 0)
            SendScintilla(SCI_SETLINESTATE, static_cast<unsigned long>(before), 1L);
    }
    colourise(from, shownTo, claimed);
    if (claimed < from)
        SendScintilla(SCI_INDICATORFILLRANGE, static_cast<unsigned long>(claimed), from - claimed);
    if (!m_styleAhead->isActive())
        m_styleAhead->start(0);
}

void CodeEditor::leaveViewPlain()
{
    // Scintilla's styled end is put after the view, the lexer not run: the view keeps the style its
    // text has (plain where it was never styled), and all from the styled end on is marked. An edit
    // there moves the styled end back to it, into the marked text, so it is put after the view again.
    const long length = SendScintilla(SCI_GETLENGTH);
    const long claimed = SendScintilla(SCI_GETENDSTYLED);
    const long lineCount = SendScintilla(SCI_GETLINECOUNT);
    const long firstVisible = SendScintilla(SCI_GETFIRSTVISIBLELINE);
    // A few lines more: Scintilla styles a little past the lines it paints.
    const long lastLine =
        std::min(lineCount - 1,
                 SendScintilla(SCI_DOCLINEFROMVISIBLE, firstVisible + SendScintilla(SCI_LINESONSCREEN) + 4));
    const long shownTo =
        lastLine + 1 < lineCount ? SendScintilla(SCI_POSITIONFROMLINE, lastLine + 1) : length;
    if (claimed >= shownTo)
        return;
    const bool farAhead = shownTo - claimed > m_styleSlice;
    if (!farAhead && !unstyledWithin(std::max(0L, claimed - 1), shownTo))
        return;
    SendScintilla(SCI_SETINDICATORCURRENT, static_cast<unsigned long>(UnstyledIndicator));
    SendScintilla(SCI_INDICATORFILLRANGE, static_cast<unsigned long>(claimed), shownTo - claimed);
    SendScintilla(SCI_STARTSTYLING, static_cast<unsigned long>(shownTo), 0L);
    if (!m_styleAhead->isActive())
        m_styleAhead->start(0);
}
