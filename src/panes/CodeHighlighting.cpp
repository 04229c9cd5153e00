#include "CodeHighlighting.h"

#include "CodeEditor.h"

#include <QColor>
#include <QTextCharFormat>
#include <array>
#include <map>

namespace {

constexpr int StyleCount = 256;

// A style as it looks on white: no format at all when it looks like plain text, so that stretches of
// plain text carry none.
QTextCharFormat paperFormat(const QsciLexer& lexer, int style)
{
    QTextCharFormat format;
    if (lexer.description(style).isEmpty())
        return format;
    // The editor gives the near-black colours the text colour, which on paper is the print's own black.
    const QColor colour = lexer.defaultColor(style);
    if (colour.lightness() >= 64 || colour.hslSaturation() >= 64)
        format.setForeground(colour);
    const QFont font = lexer.defaultFont(style);
    if (font.bold())
        format.setFontWeight(QFont::Bold);
    if (font.italic())
        format.setFontItalic(true);
    // A background of the style's own (an unclosed string, a diff's added line) as the light editor
    // shows it: a trace of it over white.
    const QColor paper = lexer.defaultPaper(style);
    if (paper != QColor(Qt::white)) {
        constexpr float Share = 0.6f;
        format.setBackground(QColor::fromRgbF(1 - Share + float(paper.redF()) * Share,
                                              1 - Share + float(paper.greenF()) * Share,
                                              1 - Share + float(paper.blueF()) * Share));
    }
    return format;
}

} // namespace

struct CodeHighlighting::Impl
{
    struct Language
    {
        std::unique_ptr<QsciScintilla> editor;
        // Scintilla's style number to an index into formats, -1 for plain text: styles that look the
        // same share an index, so that their stretches join.
        std::array<int, StyleCount> formatOf{};
        QList<QTextCharFormat> formats;
        bool hasPaper(int look) const
        {
            return look >= 0 && formats.at(look).hasProperty(QTextFormat::BackgroundBrush);
        }
    };
    std::map<QString, std::unique_ptr<Language>> languages; // nullptr: plain text

    Language* language(const QString& id);
};

CodeHighlighting::Impl::Language* CodeHighlighting::Impl::language(const QString& id)
{
    auto known = languages.find(id);
    if (known != languages.end())
        return known->second.get();
    std::unique_ptr<Language>& made = languages[id];
    QsciLexer* lexer = CodeEditor::makeLexer(id);
    if (!lexer)
        return nullptr;
    auto editor = std::make_unique<QsciScintilla>();
    lexer->setParent(editor.get());
    made = std::make_unique<Language>();
    editor->setUtf8(true);
    editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
    editor->setLexer(lexer);
    for (int style = 0; style < StyleCount; ++style) {
        const QTextCharFormat format = paperFormat(*lexer, style);
        int index = -1;
        if (!format.properties().isEmpty()) {
            index = int(made->formats.indexOf(format));
            if (index < 0) {
                index = int(made->formats.size());
                made->formats.append(format);
            }
        }
        made->formatOf[size_t(style)] = index;
    }
    made->editor = std::move(editor);
    return made.get();
}

CodeHighlighting::CodeHighlighting() : d(std::make_unique<Impl>()) {}

CodeHighlighting::~CodeHighlighting() = default;

QList<QTextLayout::FormatRange> CodeHighlighting::formats(const QString& code, const QString& languageId)
{
    QList<QTextLayout::FormatRange> ranges;
    if (code.isEmpty())
        return ranges;
    Impl::Language* language = d->language(languageId);
    if (!language)
        return ranges;

    QsciScintilla& editor = *language->editor;
    const QByteArray bytes = CodeEditor::editorBytes(code);
    editor.SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    // With its length, so that a NUL character is text too.
    editor.SendScintilla(QsciScintillaBase::SCI_ADDTEXT, static_cast<unsigned long>(bytes.size()),
                         bytes.constData());
    editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    // Each byte and its style, then two zero bytes.
    QByteArray styled(2 * bytes.size() + 2, Qt::Uninitialized);
    editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEDTEXT, 0L, long(bytes.size()), styled.data());
    editor.SendScintilla(QsciScintillaBase::SCI_CLEARALL);

    // One pass over the code and its UTF-8 form side by side: each character takes the style of its
    // first byte, the bytes it takes as editorBytes wrote it. Blanks and line ends without a background
    // look like nothing: inside a stretch they join it, at its edges they are left plain, so that a
    // stretch starts and ends where its words do.
    const auto* style = reinterpret_cast<const uchar*>(styled.constData()) + 1;
    const QChar* p = code.constData();
    const qsizetype n = code.size();
    const qsizetype byteCount = bytes.size();
    qsizetype byte = 0;
    qsizetype start = 0;
    qsizetype blanksFrom = -1; // where the blanks just passed begin, -1 when the last character was none
    int current = -1;
    qsizetype i = 0;
    auto close = [&](qsizetype end) {
        if (current >= 0)
            ranges.append({int(start), int(end - start), language->formats.at(current)});
    };
    while (i < n && byte < byteCount) {
        const char16_t c = p[i].unicode();
        qsizetype units = 1;
        qsizetype width = 3; // the rest of the BMP, and a lone surrogate's U+FFFD
        if (c < 0x80) {
            width = 1;
        } else if (c < 0x800) {
            width = 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1].unicode())) {
            width = 4;
            units = 2;
        }
        const int look = language->formatOf[style[2 * byte]];
        const bool blank = (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') &&
                           !language->hasPaper(look) && !language->hasPaper(current);
        if (blank) {
            if (blanksFrom < 0)
                blanksFrom = i;
        } else {
            if (look != current) {
                close(blanksFrom >= 0 ? blanksFrom : i);
                current = look;
                start = i;
            }
            blanksFrom = -1;
        }
        i += units;
        byte += width;
    }
    close(blanksFrom >= 0 ? blanksFrom : i);
    return ranges;
}
