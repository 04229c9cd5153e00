#include "CodeEditor.h"

#include <algorithm>

#include <QAccessible>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#define signals Q_SIGNALS
#define slots Q_SLOTS
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexerbash.h>
#include <Qsci/qscilexerbatch.h>
#include <Qsci/qscilexercmake.h>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexercsharp.h>
#include <Qsci/qscilexercss.h>
#include <Qsci/qscilexerdiff.h>
#include <Qsci/qscilexerfortran.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjava.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerjson.h>
#include <Qsci/qscilexerlua.h>
#include <Qsci/qscilexermakefile.h>
#include <Qsci/qscilexermarkdown.h>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qscilexerperl.h>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qscilexerruby.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qscilexeryaml.h>
#undef signals
#undef slots

namespace {

// Languages without a lexer of their own use the C-family lexer with their own words.
class CLexer : public QsciLexerCPP
{
public:
    using QsciLexerCPP::QsciLexerCPP;
    const char* language() const override { return "C"; }
    const char* keywords(int set) const override
    {
        if (set == 1)
            return "auto break case char const continue default do double else enum extern float for goto "
                   "if inline int long register restrict return short signed sizeof static struct switch "
                   "typedef union unsigned void volatile while _Alignas _Alignof _Atomic _Bool _Complex "
                   "_Generic _Noreturn _Static_assert _Thread_local";
        if (set == 2)
            return "bool true false NULL size_t ssize_t int8_t int16_t int32_t int64_t uint8_t uint16_t "
                   "uint32_t uint64_t FILE";
        return QsciLexerCPP::keywords(set);
    }
};

class GoLexer : public QsciLexerCPP
{
public:
    using QsciLexerCPP::QsciLexerCPP;
    const char* language() const override { return "Go"; }
    const char* keywords(int set) const override
    {
        if (set == 1)
            return "break case chan const continue default defer else fallthrough for func go goto if "
                   "import interface map package range return select struct switch type var";
        if (set == 2)
            return "bool byte complex64 complex128 error float32 float64 int int8 int16 int32 int64 rune "
                   "string uint uint8 uint16 uint32 uint64 uintptr any true false nil iota append cap "
                   "close copy delete len make new panic print println recover";
        return nullptr;
    }
};

class RustLexer : public QsciLexerCPP
{
public:
    using QsciLexerCPP::QsciLexerCPP;
    const char* language() const override { return "Rust"; }
    const char* keywords(int set) const override
    {
        if (set == 1)
            return "as async await break const continue crate dyn else enum extern false fn for if impl in "
                   "let loop match mod move mut pub ref return self Self static struct super trait true "
                   "type unsafe use where while";
        if (set == 2)
            return "bool char f32 f64 i8 i16 i32 i64 i128 isize str u8 u16 u32 u64 u128 usize String Vec "
                   "Option Result Box Some None Ok Err";
        return nullptr;
    }
};

class TypeScriptLexer : public QsciLexerJavaScript
{
public:
    using QsciLexerJavaScript::QsciLexerJavaScript;
    const char* language() const override { return "TypeScript"; }
    const char* keywords(int set) const override
    {
        if (set == 1)
            return "abstract any as async await boolean break case catch class const constructor continue "
                   "declare default delete do else enum export extends false finally for from function get "
                   "if implements import in instanceof interface keyof let module namespace never new null "
                   "number object private protected public readonly return set static string super switch "
                   "symbol this throw true try type typeof undefined unknown var void while yield";
        return QsciLexerJavaScript::keywords(set);
    }
};

} // namespace

QsciLexer* CodeEditor::makeLexer(const QString& id, QObject* parent)
{
    if (id == QLatin1String("c"))
        return new CLexer(parent);
    if (id == QLatin1String("cpp"))
        return new QsciLexerCPP(parent);
    if (id == QLatin1String("csharp"))
        return new QsciLexerCSharp(parent);
    if (id == QLatin1String("java"))
        return new QsciLexerJava(parent);
    if (id == QLatin1String("javascript"))
        return new QsciLexerJavaScript(parent);
    if (id == QLatin1String("typescript"))
        return new TypeScriptLexer(parent);
    if (id == QLatin1String("python"))
        return new QsciLexerPython(parent);
    if (id == QLatin1String("sql"))
        return new QsciLexerSQL(parent);
    if (id == QLatin1String("shell"))
        return new QsciLexerBash(parent);
    if (id == QLatin1String("html"))
        return new QsciLexerHTML(parent);
    if (id == QLatin1String("xml"))
        return new QsciLexerXML(parent);
    if (id == QLatin1String("css"))
        return new QsciLexerCSS(parent);
    if (id == QLatin1String("json"))
        return new QsciLexerJSON(parent);
    if (id == QLatin1String("yaml"))
        return new QsciLexerYAML(parent);
    if (id == QLatin1String("makefile"))
        return new QsciLexerMakefile(parent);
    if (id == QLatin1String("cmake"))
        return new QsciLexerCMake(parent);
    if (id == QLatin1String("markdown"))
        return new QsciLexerMarkdown(parent);
    if (id == QLatin1String("perl"))
        return new QsciLexerPerl(parent);
    if (id == QLatin1String("ruby"))
        return new QsciLexerRuby(parent);
    if (id == QLatin1String("lua"))
        return new QsciLexerLua(parent);
    if (id == QLatin1String("pascal"))
        return new QsciLexerPascal(parent);
    if (id == QLatin1String("fortran"))
        return new QsciLexerFortran(parent);
    if (id == QLatin1String("batch"))
        return new QsciLexerBatch(parent);
    if (id == QLatin1String("diff"))
        return new QsciLexerDiff(parent);
    if (id == QLatin1String("go"))
        return new GoLexer(parent);
    if (id == QLatin1String("rust"))
        return new RustLexer(parent);
    return nullptr;
}

namespace {

QColor mix(const QColor& a, const QColor& b, double share)
{
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

// A lexer's colours are made for black on white. On a light palette they stay, with the palette's text
// colour for their black; on a dark one each keeps its hue and gets the mirrored lightness, kept light
// enough to read.
QColor adapted(const QColor& colour, const QPalette& palette, bool dark)
{
    // A style without a colour of its own answers the lexer's default, which is the palette's already.
    if (colour == palette.color(QPalette::Text))
        return colour;
    if (colour.lightness() < 64 && colour.hslSaturation() < 64)
        return palette.color(QPalette::Text);
    if (!dark)
        return colour;
    int h = 0, s = 0, l = 0;
    colour.getHsl(&h, &s, &l);
    return QColor::fromHsl(h, s, std::max(255 - l, 150));
}

} // namespace

QByteArray CodeEditor::editorBytes(const QString& text)
{
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    bool lone = false;
    for (qsizetype i = 0; i < n && !lone; ++i) {
        if (p[i].isHighSurrogate()) {
            if (i + 1 < n && p[i + 1].isLowSurrogate())
                ++i;
            else
                lone = true;
        } else if (p[i].isLowSurrogate()) {
            lone = true;
        }
    }
    if (!lone)
        return text.toUtf8();
    QString fixed = text;
    for (qsizetype i = 0; i < n; ++i) {
        if (fixed.at(i).isHighSurrogate() && i + 1 < n && fixed.at(i + 1).isLowSurrogate())
            ++i;
        else if (fixed.at(i).isSurrogate())
            fixed[i] = QChar::ReplacementCharacter;
    }
    return fixed.toUtf8();
}

namespace {

QsciScintilla::EolMode dominantEol(const QString& text)
{
    qsizetype crlf = 0, lf = 0, cr = 0;
    const QChar* p = text.constData();
    const QChar* const end = p + text.size();
    for (; p != end; ++p) {
        if (*p == QLatin1Char('\n')) {
            ++lf;
        } else if (*p == QLatin1Char('\r')) {
            if (p + 1 != end && p[1] == QLatin1Char('\n')) {
                ++crlf;
                ++p;
            } else {
                ++cr;
            }
        }
    }
    if (crlf == 0 && lf == 0 && cr == 0)
        return QsciScintilla::EolUnix;
    if (crlf >= lf && crlf >= cr)
        return QsciScintilla::EolWindows;
    return lf >= cr ? QsciScintilla::EolUnix : QsciScintilla::EolMac;
}

constexpr int LineNumberMargin = 0;
constexpr qsizetype LargeText = 512 * 1024;
// Up to this many lines the editor keeps the layout of every line it has laid out.
constexpr int FewLines = 200;
constexpr int SymbolMargin = 1;
constexpr int FoldMargin = 2;

} // namespace

CodeEditor::CodeEditor(QWidget* parent) : QsciScintilla(parent)
{
    static const bool accessibleFactory = [] {
        QAccessible::installFactory(&CodeEditor::largeTextAccessible);
        return true;
    }();
    Q_UNUSED(accessibleFactory);
    setUtf8(true);
    m_font = fixedPitchFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFont(m_font);
    // Insert is the key that adds an item; overwrite mode would change code without a sign of it.
    if (QsciCommand* overtype = standardCommands()->find(QsciCommand::EditToggleOvertype))
        overtype->setKey(0);
    SendScintilla(SCI_CLEARCMDKEY, static_cast<unsigned long>(SCK_INSERT));
    if (QsciCommand* redo = standardCommands()->find(QsciCommand::Redo))
        redo->setAlternateKey((Qt::CTRL | Qt::SHIFT | Qt::Key_Z).toCombined());
    connect(this, &QsciScintillaBase::SCN_ZOOM, this, [this] {
        // The line numbers' margin is measured in the zoomed font.
        m_lineDigits = 0;
        updateLineNumberWidth();
        Q_EMIT zoomChanged(zoomLevel());
    });
    setTabWidthInColumns(4);
    setIndentationsUseTabs(true);
    setMarginWidth(SymbolMargin, 0);
    // The horizontal scroll bar follows the longest line shown, not a fixed guess.
    setScrollWidth(1);
    setScrollWidthTracking(true);
    setEolVisibility(false);
    // A paste gets the text's line end, as a typed break does (Scintilla's default, relied on).
    SendScintilla(SCI_SETPASTECONVERTENDINGS, 1UL);
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int, int, int, int, int, int, int) {
                if (m_largeText && (type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE))) {
                    m_trulyStyled = std::min(m_trulyStyled, long(position));
                    largeTextChanging();
                }
            });
    connect(this, &QsciScintilla::linesChanged, this, &CodeEditor::updateLineNumberWidth);
    connect(this, &QsciScintilla::linesChanged, this, &CodeEditor::updateLayoutCache);
    m_styleAhead = new QTimer(this);
    connect(m_styleAhead, &QTimer::timeout, this, &CodeEditor::styleAhead);
    // Before the scrolled view is painted or idly styled by Scintilla.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CodeEditor::styleView);
    SendScintilla(SCI_INDICSETSTYLE, static_cast<unsigned long>(UnstyledIndicator), long(INDIC_HIDDEN));
    updateLayoutCache();
    applyMode();
}

CodeEditor::~CodeEditor() = default;

void CodeEditor::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    applyMode();
}

void CodeEditor::setLanguage(const QString& id)
{
    if (id == m_language)
        return;
    m_language = id;
    if (m_mode == Mode::Code)
        applyMode();
}

void CodeEditor::setTabWidthInColumns(int columns)
{
    setTabWidth(std::clamp(columns, 1, 16));
}

void CodeEditor::applyMode()
{
    QsciLexer* old = m_lexer;
    m_lexer = m_mode == Mode::Code ? makeLexer(m_language, this) : nullptr;
    setLexer(m_lexer);
    delete old;
    // Without a lexer the box shows its default style, which would otherwise keep the toolkit's font.
    if (!m_lexer) {
        setFont(m_font);
        SendScintilla(SCI_STYLECLEARALL);
    }
    const bool code = m_mode == Mode::Code;
    setWrapMode(code ? WrapNone : WrapWord);
    setMarginLineNumbers(LineNumberMargin, code);
    setFolding(code && m_lexer ? BoxedTreeFoldStyle : NoFoldStyle, FoldMargin);
    setCaretLineVisible(code);
    setBraceMatching(code ? SloppyBraceMatch : NoBraceMatch);
    // No automatic indentation: what is typed is what is stored, as in the box before (a tab is the
    // user's own, Tab inserts exactly one).
    setAutoIndent(false);
    setIndentationGuides(code);
    m_lineDigits = 0;
    updateLineNumberWidth();
    applyColours();
    // The SQL lexer's folding and the Fortran lexer walk back from where they start, over text they
    // have not styled, to where a statement starts: styled from a view far ahead, they would go through
    // all the text before it (150 ms at the end of 10 MB). Such a view is shown plain until the
    // background gets there.
    m_viewFirst = m_lexer != nullptr;
    m_plainView = m_language == QLatin1String("sql") || m_language == QLatin1String("fortran");
    // QsciScintilla::setLexer styles the whole text with the new lexer.
    m_trulyStyled = SendScintilla(SCI_GETENDSTYLED);
    SendScintilla(SCI_SETINDICATORCURRENT, static_cast<unsigned long>(UnstyledIndicator));
    SendScintilla(SCI_INDICATORCLEARRANGE, 0UL, SendScintilla(SCI_GETLENGTH));
    if (m_styleAhead && m_largeText && m_lexer)
        m_styleAhead->start(0);
}

void CodeEditor::applyColours()
{
    // The active colours whatever the box's state: the pane disables it while it changes views, and
    // colours taken then would stay after it is enabled again.
    QPalette pal = palette();
    pal.setCurrentColorGroup(QPalette::Active);
    const QColor base = pal.color(QPalette::Base);
    const QColor text = pal.color(QPalette::Text);
    const QColor window = pal.color(QPalette::Window);
    const bool dark = base.lightness() < 128;
    const QFont fixed = m_font;

    if (m_lexer) {
        m_lexer->setDefaultFont(fixed);
        m_lexer->setDefaultPaper(base);
        m_lexer->setDefaultColor(text);
        for (int style = 0; style < 128; ++style) {
            if (m_lexer->description(style).isEmpty())
                continue;
            QFont styleFont = fixed;
            const QFont own = m_lexer->defaultFont(style);
            styleFont.setBold(own.bold());
            styleFont.setItalic(own.italic());
            m_lexer->setFont(styleFont, style);
            m_lexer->setColor(adapted(m_lexer->defaultColor(style), pal, dark), style);
            // A style with a background of its own (an unclosed string, a diff's added line) keeps a
            // trace of it over the palette's base.
            const QColor ownPaper = m_lexer->defaultPaper(style);
            m_lexer->setPaper(ownPaper == Qt::white ? base : mix(base, ownPaper, dark ? 0.25 : 0.6), style);
        }
    } else {
        setPaper(base);
        setColor(text);
    }
    setCaretForegroundColor(text);
    setCaretLineBackgroundColor(mix(base, pal.color(QPalette::Highlight), dark ? 0.18 : 0.08));
    setSelectionBackgroundColor(pal.color(QPalette::Highlight));
    setSelectionForegroundColor(pal.color(QPalette::HighlightedText));
    setMarginsBackgroundColor(window);
    setMarginsForegroundColor(mix(pal.color(QPalette::WindowText), window, 0.45));
    setMarginsFont(fixed);
    setFoldMarginColors(window, window);
    // The fold markers (Scintilla's numbers 25 to 31): the box's base inside, the line numbers' colour
    // for their lines.
    for (unsigned long marker = SC_MARKNUM_FOLDEREND; marker <= SC_MARKNUM_FOLDEROPEN; ++marker) {
        SendScintilla(SCI_MARKERSETFORE, marker, base);
        SendScintilla(SCI_MARKERSETBACK, marker, mix(pal.color(QPalette::WindowText), window, 0.45));
    }
    setMatchedBraceBackgroundColor(mix(base, pal.color(QPalette::Highlight), 0.35));
    setMatchedBraceForegroundColor(text);
    setUnmatchedBraceForegroundColor(dark ? QColor(255, 120, 120) : QColor(200, 0, 0));
    setUnmatchedBraceBackgroundColor(base);
    setIndentationGuidesForegroundColor(mix(base, text, 0.2));
    setIndentationGuidesBackgroundColor(base);
    m_lineDigits = 0;
    updateLineNumberWidth();
}

void CodeEditor::updateLineNumberWidth()
{
    if (m_mode != Mode::Code) {
        setMarginWidth(LineNumberMargin, 0);
        return;
    }
    int digits = 1;
    for (int n = lines(); n >= 10; n /= 10)
        ++digits;
    if (digits == m_lineDigits)
        return;
    m_lineDigits = digits;
    setMarginWidth(LineNumberMargin, QString(std::max(digits, 2) + 1, QLatin1Char('9')));
}

void CodeEditor::updateLayoutCache()
{
    // Scintilla lays a line out whole, at a cost that grows with its length (half a second for 1 MB),
    // and by default keeps a single layout, which every other line shown takes over: the long line of
    // a minified script would be laid out again at each paint. The page's layouts are kept in any
    // text, and in a text of few lines every line's: the page level holds the caret line's apart, so
    // a long line would still be laid out again each time the caret moved onto it or off it. Over few
    // lines what the layouts take grows with the text's length only.
    const long level = lines() <= FewLines ? SC_CACHE_DOCUMENT : SC_CACHE_PAGE;
    if (SendScintilla(SCI_GETLAYOUTCACHE) != level)
        SendScintilla(SCI_SETLAYOUTCACHE, static_cast<unsigned long>(level));
}

void CodeEditor::setStoredText(const QString& text)
{
    const QByteArray bytes = editorBytes(text);
    if (bytes.size() > LargeText)
        setLargeText(true);
    // Loading is no step the user could undo, and keeps no copy for it.
    SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
    SendScintilla(SCI_CLEARALL);
    setScrollWidth(1);
    SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(bytes.size() + 1));
    // With its length, so that a NUL character is text too.
    SendScintilla(SCI_ADDTEXT, static_cast<unsigned long>(bytes.size()), bytes.constData());
    SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETSAVEPOINT);
    // The caret to the start and the view to the top left (the clearing put it at the top), without
    // SCI_GOTOPOS's scroll to the caret: that would lay out the first line now, unstyled, and the
    // first paint would lay it out again once it is styled.
    SendScintilla(SCI_SETEMPTYSELECTION, 0UL);
    SendScintilla(SCI_SETXOFFSET, 0UL);
    // The clearing made Scintilla's style data stale; the first paint would bring it up to date, find
    // the scroll bars changed and paint once more. Asking for the line height does it now.
    SendScintilla(SCI_TEXTHEIGHT, 0UL);
    setEolMode(dominantEol(text));
    // A jump to the end of a large text would first have to style all of it: it is styled in the
    // background instead, shown unstyled for the moment that takes.
    SendScintilla(SCI_SETIDLESTYLING,
                  static_cast<unsigned long>(bytes.size() > LargeText ? SC_IDLESTYLING_TOVISIBLE
                                                                      : SC_IDLESTYLING_NONE));
    if (bytes.size() <= LargeText)
        setLargeText(false);
    m_lineCount = lines();
    m_trulyStyled = 0;
    if (m_largeText && m_lexer)
        m_styleAhead->start(0);
    else
        m_styleAhead->stop();
}

void CodeEditor::paintEvent(QPaintEvent* event)
{
    // The scroll bar's signal comes first for a scroll; this is for a view that grew.
    styleView();
    QsciScintilla::paintEvent(event);
}

QString CodeEditor::plainText() const
{
    const long length = SendScintilla(SCI_GETLENGTH);
    if (length <= 0)
        return QString();
    const auto* bytes = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    QString text = QString::fromUtf8(bytes, length);
    // Made with a unit for each byte; the pane may keep it as the saved text (editedText).
    text.squeeze();
    return text;
}

QString CodeEditor::leadingText(qsizetype characters) const
{
    const long length = SendScintilla(SCI_GETLENGTH);
    return text(0, int(std::min<qsizetype>(length, characters * 3)));
}

void CodeEditor::insertPlainText(const QString& inserted)
{
    const QString lineEnd = eolMode() == EolWindows ? QStringLiteral("\r\n")
                            : eolMode() == EolMac   ? QStringLiteral("\r")
                                                    : QStringLiteral("\n");
    QString text;
    text.reserve(inserted.size());
    for (qsizetype i = 0; i < inserted.size(); ++i) {
        const QChar c = inserted.at(i);
        if (c == QLatin1Char('\r')) {
            if (i + 1 < inserted.size() && inserted.at(i + 1) == QLatin1Char('\n'))
                ++i;
            text += lineEnd;
        } else if (c == QLatin1Char('\n') || c == QChar::LineSeparator) {
            text += lineEnd;
        } else {
            text += c;
        }
    }
    const QByteArray bytes = text.toUtf8();
    // SCI_REPLACESEL stops at a NUL: clear the selection, then add the bytes with their length.
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_REPLACESEL, 0UL, "");
    SendScintilla(SCI_ADDTEXT, static_cast<unsigned long>(bytes.size()), bytes.constData());
    SendScintilla(SCI_ENDUNDOACTION);
}

void CodeEditor::moveToEnd()
{
    SendScintilla(SCI_DOCUMENTEND);
}

long CodeEditor::bytePosition(qsizetype utf16Position) const
{
    return long(QStringView(plainText()).left(utf16Position).toUtf8().size());
}

void CodeEditor::selectRange(qsizetype from, qsizetype to)
{
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(bytePosition(from)), bytePosition(to));
}

void CodeEditor::revealStoredRange(qsizetype position, qsizetype length)
{
    const QString content = plainText();
    const qsizetype size = content.size();
    qsizetype from = std::clamp<qsizetype>(position, 0, size);
    qsizetype to = std::clamp<qsizetype>(from + std::max<qsizetype>(length, 0), from, size);
    // Never between the halves of a pair, which UTF-8 cannot address.
    if (from > 0 && from < size && content.at(from).isLowSurrogate() &&
        content.at(from - 1).isHighSurrogate())
        --from;
    if (to > 0 && to < size && content.at(to).isLowSurrogate() && content.at(to - 1).isHighSurrogate())
        ++to;
    selectRange(from, to);
    SendScintilla(SCI_SCROLLRANGE, static_cast<unsigned long>(bytePosition(from)), bytePosition(to));
}

void CodeEditor::changeEvent(QEvent* event)
{
    QsciScintilla::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

void CodeEditor::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    if (!menu)
        return;
    if (!m_extraActions.isEmpty()) {
        menu->addSeparator();
        menu->addActions(m_extraActions);
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QFont CodeEditor::fixedPitchFont(const QFont& preferred)
{
    if (QFontInfo(preferred).fixedPitch())
        return preferred;
    // A desktop theme may name a proportional font as its fixed one.
    for (const char* family :
         {"monospace", "DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "FreeMono"}) {
        QFont candidate(QString::fromLatin1(family));
        if (preferred.pointSizeF() > 0)
            candidate.setPointSizeF(preferred.pointSizeF());
        candidate.setStyleHint(QFont::TypeWriter);
        candidate.setFixedPitch(true);
        if (QFontInfo(candidate).fixedPitch())
            return candidate;
    }
    QFont fallback = preferred;
    fallback.setStyleHint(QFont::TypeWriter);
    fallback.setFixedPitch(true);
    return fallback;
}

QList<QPair<QString, QString>> CodeEditor::keyList()
{
    auto keys = [](std::initializer_list<QKeyCombination> combinations) {
        QStringList texts;
        for (const QKeyCombination combination : combinations)
            texts.append(QKeySequence(combination).toString(QKeySequence::NativeText));
        return texts.join(QStringLiteral(", "));
    };
    return {
        {keys({Qt::CTRL | Qt::Key_Z}), tr("Undo (in the text)")},
        {keys({Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::SHIFT | Qt::Key_Z}), tr("Redo (in the text)")},
        {keys({Qt::CTRL | Qt::Key_Plus, Qt::CTRL | Qt::Key_Equal}), tr("Zoom in (in the text)")},
        {keys({Qt::CTRL | Qt::Key_Minus}), tr("Zoom out (in the text)")},
        {keys({Qt::CTRL | Qt::Key_0}), tr("Normal size (in the text)")},
        {tr("Ctrl+Wheel"), tr("Zoom in or out (in the text)")},
    };
}

int CodeEditor::zoomLevel() const
{
    return int(SendScintilla(SCI_GETZOOM));
}

void CodeEditor::setZoomLevel(int points)
{
    const int level = std::clamp(points, MinimumZoom, MaximumZoom);
    if (level != zoomLevel())
        SendScintilla(SCI_SETZOOM, static_cast<unsigned long>(level));
}

CodeEditor::CaretPlace CodeEditor::caretPlace() const
{
    const long position = SendScintilla(SCI_GETCURRENTPOS);
    const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long column = SendScintilla(SCI_GETCOLUMN, static_cast<unsigned long>(position));
    return {int(line) + 1, int(column) + 1};
}

std::optional<int> CodeEditor::zoomStep(const QKeyEvent& event)
{
    // Shift as the layout needs it for + or =, the keypad's keys as the main ones.
    if ((event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != Qt::ControlModifier)
        return std::nullopt;
    switch (event.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return 1;
    case Qt::Key_Minus:
        return -1;
    case Qt::Key_0:
        return 0;
    default:
        return std::nullopt;
    }
}

bool CodeEditor::event(QEvent* event)
{
    // The zoom keys belong to the box while it has the focus, before any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride && zoomStep(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QsciScintilla::event(event);
}

void CodeEditor::keyPressEvent(QKeyEvent* event)
{
    if (const std::optional<int> step = zoomStep(*event)) {
        setZoomLevel(*step == 0 ? 0 : zoomLevel() + *step);
        event->accept();
        return;
    }
    // A key with Ctrl, Alt or Meta, and a function key, is a command or nothing, never text: Scintilla
    // would type the character of any combination it has no command for (Ctrl+1 a "1").
    const bool command = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ||
                         (event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F35);
    if (command) {
        QKeyEvent bare(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                       event->nativeVirtualKey(), event->nativeModifiers(), QString(), event->isAutoRepeat(),
                       event->count());
        bare.setAccepted(false);
        QsciScintilla::keyPressEvent(&bare);
        event->setAccepted(bare.isAccepted());
        return;
    }
    breakUndoStepBefore(*event);
    QsciScintilla::keyPressEvent(event);
}

void CodeEditor::breakUndoStepBefore(const QKeyEvent& event)
{
    // Scintilla makes one undo step of all the typing done without moving the caret. A step ends
    // before a line break and where a word starts after blanks, as in other editors: Ctrl+Z takes back
    // the last word or line, not the whole snippet.
    const bool lineBreak = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    const QString text = event.text();
    if (!lineBreak && (text.isEmpty() || !text.at(0).isPrint()))
        return;
    if (!SendScintilla(SCI_GETSELECTIONEMPTY))
        return; // replacing a selection is a step of its own
    const long position = SendScintilla(SCI_GETCURRENTPOS);
    if (position <= 0)
        return;
    const long before = SendScintilla(SCI_GETCHARAT, static_cast<unsigned long>(position - 1));
    const bool afterBlank = before == ' ' || before == '\t';
    const bool blank = text.startsWith(QLatin1Char(' ')) || text.startsWith(QLatin1Char('\t'));
    if (lineBreak || (afterBlank && !blank)) {
        // An empty group: the next insertion cannot join the one before it.
        SendScintilla(SCI_BEGINUNDOACTION);
        SendScintilla(SCI_ENDUNDOACTION);
    }
}

void CodeEditor::mouseMoveEvent(QMouseEvent* event)
{
    // A drag that Scintilla starts from here runs to its end inside this call, and Scintilla cuts the
    // text it dragged once a move ends anywhere but in this box. So the box is read-only while a button
    // is held, except while a drag is over the box itself (dragEnterEvent): a drop elsewhere copies, a
    // drop here moves. A busy machine may start the drag with the pointer already outside the box.
    const bool lock = (event->buttons() & Qt::LeftButton) && !SendScintilla(SCI_GETREADONLY);
    if (lock)
        setDragLock(true);
    m_dragging = lock;
    QsciScintilla::mouseMoveEvent(event);
    m_dragging = false;
    if (lock)
        setDragLock(false);
}

void CodeEditor::setDragLock(bool locked)
{
    // Scintilla's own flag only: QsciScintilla::setReadOnly also tells the input method, at a cost
    // that grows with the text before the caret.
    m_lockedForDrag = locked;
    SendScintilla(SCI_SETREADONLY, static_cast<unsigned long>(locked));
}

void CodeEditor::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_dragging && m_lockedForDrag)
        setDragLock(false);
    QsciScintilla::dragEnterEvent(event);
}

void CodeEditor::dragLeaveEvent(QDragLeaveEvent* event)
{
    QsciScintilla::dragLeaveEvent(event);
    if (m_dragging && !m_lockedForDrag)
        setDragLock(true);
}
