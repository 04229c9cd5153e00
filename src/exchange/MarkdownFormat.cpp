/*
 * Reads a Markdown file as a tree of items and writes such a tree back as Markdown. The reader
 * first scans the whole file for its encoding and line ends, then next() takes it line by line: a
 * heading finishes the item before it and starts a new one, the first code block becomes the
 * item's code, and other text goes to its notes or usage. Finished items wait in m_ready until
 * next() hands them out. The writer gathers its output in memory and passes it on in large pieces,
 * so flush() has to follow the last item. It escapes lines that the reader would take for
 * structure, and the reader removes those backslashes again.
 */
#include "MarkdownFormat.h"

#include "FormatLanguages.h"
#include "MarkdownSyntax.h"
#include "TextDetect.h"
#include "TrovellaError.h"
#include "Windows1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

using namespace MarkdownSyntax;

QString tr(const char* text)
{
    return QCoreApplication::translate("MarkdownFormat", text);
}

const QString Source = QStringLiteral("MarkdownFormat");
// Bytes taken at a time by the scan, so a large file is never held whole.
constexpr qint64 ScanPiece = 1024 * 1024;

// The lines as one text: blank lines at the start dropped; of the blank lines at the end, the one
// that separates the text from what follows dropped and the others kept as its final line breaks.
QString joinText(QStringList lines)
{
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    qsizetype blanks = 0;
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) {
        lines.removeLast();
        ++blanks;
    }
    if (lines.isEmpty())
        return {};
    QString text = lines.join(QLatin1Char('\n'));
    // Starts at 1 because one blank line is only the separator. Notes "a\n" are written with two
    // more line breaks and come back as "a", "", "": two blanks, so one line break is put back.
    for (qsizetype i = 1; i < blanks; ++i)
        text += QLatin1Char('\n');
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Reading

MarkdownReader::MarkdownReader(const QString& path) : m_path(path), m_file(path)
{
    Formats::openInput(m_file, Source);

    // The encoding, and how many headings there are, from one pass over the bytes.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    bool isUtf8 = true;
    bool is1252 = true;
    bool allCrlf = true;
    bool anyLine = false;
    // Starts as a line break so that a "#" in the first byte counts as standing at the start of a
    // line.
    char last = '\n';
    char beforeLast = 0;
    QByteArray carry; // a UTF-8 sequence cut by the piece's end
    while (true) {
        QByteArray piece = m_file.read(ScanPiece);
        if (piece.isEmpty())
            break;
        // A NUL is a character of UTF-8 like any other (a code may hold one); Windows-1252 text has none.
        if (piece.contains('\0'))
            is1252 = false;
        for (qsizetype i = 0; i < piece.size(); ++i) {
            const char c = piece.at(i);
            // An estimate: "#" lines inside code blocks are counted too, and underlined headings
            // are not.
            if (c == '#' && last == '\n')
                ++m_headings;
            if (c == '\n') {
                anyLine = true;
                // A single bare line feed is enough to make the file not CRLF; readLine then keeps
                // every "\r" as part of the text.
                if (last != '\r')
                    allCrlf = false;
            }
            beforeLast = last;
            last = c;
        }
        Q_UNUSED(beforeLast);
        if (isUtf8) {
            QByteArray bytes = carry + piece;
            // Keep an incomplete sequence at the end for the next piece.
            qsizetype cut = bytes.size();
            // A UTF-8 sequence has at most four bytes, so an unfinished one has at most three
            // here. If a piece ends in E2 82, the start of E2 82 AC, the lead byte is found at
            // back 2 while 3 are needed, and both bytes wait for the next piece.
            for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
                const auto b = static_cast<unsigned char>(bytes.at(bytes.size() - back));
                if ((b & 0xC0) == 0xC0) {
                    const qsizetype need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
                    if (back < need)
                        cut = bytes.size() - back;
                    break;
                }
                if ((b & 0x80) == 0)
                    break;
            }
            carry = bytes.mid(cut);
            isUtf8 = TextDetect::isUtf8(bytes.constData(), cut);
        }
        if (!isUtf8 && is1252)
            is1252 = TextDetect::isWindows1252Text(piece.constData(), piece.size());
        if (!isUtf8 && !is1252)
            break;
    }
    // The file ended in the middle of a sequence, which is not valid UTF-8.
    if (isUtf8 && !carry.isEmpty())
        isUtf8 = false;
    if (!isUtf8 && !is1252)
        throw TrovellaError(ErrorNumber::ExchangeFormat, Source,
                            tr("The file \"%1\" is no text this program can read (neither UTF-8 nor "
                               "Windows-1252).")
                                .arg(QDir::toNativeSeparators(path)));
    // UTF-8 wins when both would fit, as they do for plain ASCII.
    m_windows1252 = !isUtf8;
    m_crlf = anyLine && allCrlf;
    m_file.seek(0);
    // A byte order mark left in place would stand before the first "#" and hide that heading.
    if (m_file.peek(3) == QByteArray("\xEF\xBB\xBF"))
        m_file.read(3);
}

MarkdownReader::~MarkdownReader() = default;

// Gives the next line without its line end, from the lines put back first and then from the file.
// Lines put back are already decoded and counted, so they skip the rest.
bool MarkdownReader::readLine(QString& line)
{
    if (!m_replay.isEmpty()) {
        line = m_replay.takeFirst();
        return true;
    }
    if (m_eof)
        return false;
    QByteArray bytes;
    // Into one buffer kept for the whole file: readLine(maxSize) would allocate maxSize for every line.
    constexpr qint64 Piece = 64 * 1024;
    // QIODevice::readLine ends its data with a NUL, which needs the extra byte.
    if (m_lineBuffer.size() != Piece + 1)
        m_lineBuffer.resize(Piece + 1);
    while (true) {
        const qint64 got = m_file.readLine(m_lineBuffer.data(), Piece + 1);
        if (got <= 0)
            break;
        bytes.append(m_lineBuffer.constData(), got);
        // Fewer bytes than a full piece without a line break mean the last line of the file; a
        // full piece without one means that the line goes on.
        if (bytes.endsWith('\n') || got < Piece)
            break;
        // Tested after each piece, so a file without line breaks fails early instead of filling
        // the memory.
        if (bytes.size() > Formats::LargestText)
            throw TrovellaError(
                ErrorNumber::ExchangeFormat, Source,
                tr("The file \"%1\" has a line of more than 16 MB.").arg(QDir::toNativeSeparators(m_path)));
    }
    // An empty line still brings its line break, so no bytes at all means the end of the file or
    // an error.
    if (bytes.isEmpty()) {
        if (m_file.error() != QFileDevice::NoError)
            throw TrovellaError(ErrorNumber::FileFailure, Source,
                                tr("The file \"%1\" cannot be read: %2")
                                    .arg(QDir::toNativeSeparators(m_path), m_file.errorString()));
        m_eof = true;
        return false;
    }
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (m_crlf && bytes.endsWith('\r'))
        bytes.chop(1);
    // Adds up over all lines until flushItem sets it back to 0, so the limit holds for an item's
    // code, notes and usage together.
    m_itemBytes += bytes.size();
    if (m_itemBytes > Formats::LargestText)
        throw TrovellaError(ErrorNumber::ExchangeFormat, Source,
                            tr("The file \"%1\" has a section of more than 16 MB under one heading; such a "
                               "text is too large for one item.")
                                .arg(QDir::toNativeSeparators(m_path)));
    if (m_windows1252) {
        static thread_local Windows1252Codec codec;
        line = codec.decode(bytes);
    } else {
        line = QString::fromUtf8(bytes);
    }
    return true;
}

// Undoes escapedText: "\# no heading" becomes "# no heading". Lines of a fenced block do not come
// through here, because the writer leaves them unescaped.
void MarkdownReader::addText(const QString& line)
{
    QString text = line;
    const qsizetype indent = indentOf(text);
    if (indent <= 3 && indent < text.size() && text.at(indent) == QLatin1Char('\\') &&
        indent + 1 < text.size() && QStringLiteral("#\\*=-").contains(text.at(indent + 1)))
        text.remove(indent, 1);
    (m_inUsage ? m_usage : m_notes).append(text);
}

// A "---" first line opens front matter when a "---" or "..." line closes it; else the lines are read
// again as text.
void MarkdownReader::readFrontMatter()
{
    QStringList lines;
    QString line;
    // The limit keeps a file that merely starts with a rule from being read whole in search of the
    // end. The count is tested first, so no line is read and then lost.
    while (lines.size() < 10000 && readLine(line)) {
        if (isFrontMatterEnd(line)) {
            // Who gets the block is not known yet; placeFrontMatter decides at the first heading
            // or at the end of the file.
            m_frontPending = true;
            m_frontLines = lines;
            static const QRegularExpression Title(QStringLiteral("\\Atitle:[ \t]*(.*?)[ \t]*\\z"));
            for (const QString& entry : lines) {
                const QRegularExpressionMatch m = Title.match(entry);
                if (!m.hasMatch()) {
                    // Both forms of the block are kept, with and without the title's line, until
                    // it is clear which is needed.
                    m_frontUntitled << entry;
                    continue;
                }
                QString value = m.captured(1);
                // A quoted value is taken whole. Without quotes, " #" starts a comment, so "title:
                // Tools # old" gives "Tools".
                const bool quoted = value.size() >= 2 && value.front() == value.back() &&
                                    (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''));
                if (quoted)
                    value = value.mid(1, value.size() - 2);
                else if (const qsizetype comment = value.indexOf(QStringLiteral(" #")); comment >= 0)
                    value = value.left(comment).trimmed();
                // A block scalar ("|", ">") or an empty value names nothing; the line stays in the block.
                if (!m_frontTitle.isEmpty() || value.isEmpty() ||
                    (!quoted && (value.startsWith(QLatin1Char('|')) || value.startsWith(QLatin1Char('>'))))) {
                    m_frontUntitled << entry;
                    continue;
                }
                m_frontTitle = value;
            }
            return;
        }
        lines << line;
    }
    // No end was found, so every line goes back in its old order, with the opening "---" that
    // next() has already consumed.
    m_replay = QStringList{QStringLiteral("---")} + lines + m_replay;
    m_afterBlank = false;
}

// Makes the item for content that no heading owns. The code may already be in m_item when this is
// called, so the record must not be reset here.
void MarkdownReader::beginFileItem()
{
    m_haveItem = true;
    const bool titled = !m_frontTitle.isEmpty();
    m_item.description = fitName(titled ? m_frontTitle : QFileInfo(m_path).completeBaseName(), &m_item.notes);
    // Named by its title, the file's item is the document's top heading.
    if (titled && m_levels.empty())
        m_levels.push_back(1);
}

// Front matter goes at the start of the notes of the first item: the file's own item, unless the text
// begins with a top heading (firstLevel 1), which is then the document's item and keeps the title's line.
void MarkdownReader::placeFrontMatter(int firstLevel)
{
    m_frontPending = false;
    // Code or text ahead of the first heading already belongs to the file's own item. At the end
    // of the file firstLevel is 0, which never chooses a heading.
    const bool before = m_haveItem || !joinText(m_notes).isEmpty();
    const bool toHeading = !before && firstLevel == 1;
    // When the heading's item takes the block, the title's line would be lost unless it stays; for
    // the file's item it is already the description.
    const QStringList lines = toHeading ? m_frontLines : m_frontUntitled;
    const QString text = joinText(lines);
    // From here on the list holds the finished block, as one entry, or nothing.
    m_frontLines.clear();
    if (!text.isEmpty()) {
        const QString fence = MarkdownFormat::fenceFor(text);
        m_frontLines << fence + QStringLiteral("yaml\n") + text + QLatin1Char('\n') + fence;
    }
    if (toHeading)
        return; // taken by the heading's item
    // Nothing would be stored, so no empty item is made for the file.
    if (!m_haveItem && m_frontLines.isEmpty() && m_frontTitle.isEmpty())
        return;
    if (!m_haveItem)
        beginFileItem();
    takeFrontMatter();
}

void MarkdownReader::takeFrontMatter()
{
    if (m_frontLines.isEmpty())
        return;
    // Taking the block out makes sure that only one item gets it.
    const QString block = m_frontLines.takeFirst();
    m_item.notes = m_item.notes.isEmpty() ? block : m_item.notes + QStringLiteral("\n\n") + block;
}

void MarkdownReader::startHeading(QString title, int level)
{
    // Must come before flushItem: it may create or extend the file's item, which is then finished
    // below.
    if (m_frontPending)
        placeFrontMatter(level);
    flushItem();
    // Depth counts the headings around this one, not the "#" signs. After "# A", "### B" has depth
    // 1, and a following "## C" drops level 3 and has depth 1 too, so skipped levels leave no gap.
    while (!m_levels.empty() && m_levels.back() >= level)
        m_levels.pop_back();
    m_item.depth = int(m_levels.size());
    m_levels.push_back(level);
    m_haveItem = true;
    if (title.isEmpty())
        title = tr("(no name)");
    // fitName may put the full name into the notes, and the front matter is added after it; the
    // other order would put the block below that line.
    m_item.description = fitName(title, &m_item.notes);
    takeFrontMatter();
    // A heading separates like a blank line, so indented code may follow it directly.
    m_afterBlank = true;
    m_inList = false;
    m_paragraphLines = 0;
}

void MarkdownReader::closeIndented()
{
    m_inIndented = false;
    qsizetype blanks = 0;
    // Blank lines after the last code line only separate it from what follows, so they leave the
    // code, but m_afterBlank remembers them.
    while (!m_indentLines.isEmpty() && isBlank(m_indentLines.last())) {
        m_indentLines.removeLast();
        ++blanks;
    }
    m_codeTaken = true;
    m_item.code = m_indentLines.join(QLatin1Char('\n'));
    m_item.language.clear();
    if (!m_haveItem)
        beginFileItem();
    m_indentLines.clear();
    m_afterBlank = blanks > 0;
    m_paragraphLines = 0;
}

void MarkdownReader::closeFence()
{
    m_inFence = false;
    // Only an item's first block, outside its usage, becomes the code. A later one goes back into
    // the text as it stood, fences included.
    if (!m_codeTaken && !m_inUsage) {
        m_codeTaken = true;
        m_item.code = m_fenceLines.join(QLatin1Char('\n'));
        m_item.language = FormatLanguages::fromInfoString(m_fenceInfo);
        if (!m_haveItem) // code before any heading: the file's item holds it
            beginFileItem();
    } else {
        QStringList& target = m_inUsage ? m_usage : m_notes;
        target.append(m_fenceOpen);
        target.append(m_fenceLines);
        // The closing line was not kept, so it is rebuilt from the opening one's character and
        // length. A block that the end of the file left open gets one as well.
        target.append(QString(m_fenceLength, m_fenceChar));
    }
    m_fenceLines.clear();
}

// Finishes the current item and queues it. A block still open is closed first, because it can set
// the code, add to the texts or even create the item.
void MarkdownReader::flushItem()
{
    if (m_inFence)
        closeFence();
    if (m_inIndented)
        closeIndented();
    const QString notes = joinText(m_notes);
    const QString usage = joinText(m_usage);
    // Nothing but blank lines came before the first heading, so there is no item.
    if (!m_haveItem && notes.isEmpty() && usage.isEmpty()) {
        m_notes.clear();
        m_usage.clear();
        return;
    }
    if (!m_haveItem)
        beginFileItem();
    // The record's notes may already hold the full name and the front matter; the text read
    // follows them.
    if (!notes.isEmpty())
        m_item.notes = m_item.notes.isEmpty() ? notes : m_item.notes + QStringLiteral("\n\n") + notes;
    m_item.usage = usage;
    m_ready.push_back(std::move(m_item));
    // The moved record has no defined content, so a new one replaces it. m_levels is kept, since
    // the next heading's depth depends on it.
    m_item = FormatRecord();
    m_notes.clear();
    m_usage.clear();
    m_haveItem = false;
    m_codeTaken = false;
    m_inUsage = false;
    m_itemBytes = 0;
}

// An item is complete only when the next heading or the end of the file is reached, so this reads
// on until one is queued. After the end each further call returns false.
bool MarkdownReader::next(FormatRecord& record)
{
    QString line;
    while (m_ready.empty()) {
        if (!m_started) {
            m_started = true;
            if (readLine(line)) {
                // Only "---" opens front matter, although "..." can close it. Any other first line
                // is put back and read as usual.
                if (isFrontMatterEnd(line) && line.trimmed() == QLatin1String("---"))
                    readFrontMatter();
                else
                    m_replay.prepend(line);
            }
            continue;
        }
        if (!readLine(line)) {
            // No heading came, so the block goes to the file's own item before that is finished.
            if (m_frontPending)
                placeFrontMatter(0);
            flushItem();
            if (m_ready.empty())
                return false;
            break;
        }
        // Comes before all other tests: inside a fence a line such as "# include" is code and not
        // a heading.
        if (m_inFence) {
            if (isFenceEnd(line, m_fenceChar, m_fenceLength)) {
                closeFence();
            } else {
                // The fence's own indentation is no part of the code.
                qsizetype strip = 0;
                while (strip < m_fenceIndent && strip < line.size() && line.at(strip) == QLatin1Char(' '))
                    ++strip;
                m_fenceLines.append(line.mid(strip));
            }
            continue;
        }
        if (m_inIndented) {
            // Blank lines may belong to the code; closeIndented removes those at its end. The
            // first line indented less closes the block and is then examined below like any other.
            if (isBlank(line) || codeIndentOf(line) > 3) {
                m_indentLines.append(withoutCodeIndent(line));
                continue;
            }
            closeIndented();
        }
        QString title;
        int level = 0;
        if (headingOf(line, title, level) > 0) {
            startHeading(title, level);
            continue;
        }
        // An underline makes a heading only below a paragraph; elsewhere "---" stays text.
        if (m_paragraphLines > 0 && (level = setextLevelOf(line)) > 0) {
            // The paragraph above, all its lines, is the heading's text.
            QStringList& text = m_inUsage ? m_usage : m_notes;
            QStringList words;
            // These lines have already gone into the notes or usage and must be taken back out.
            // They come off last first, so each is put in front.
            for (int i = 0; i < m_paragraphLines && !text.isEmpty(); ++i)
                words.prepend(text.takeLast().trimmed());
            startHeading(words.join(QLatin1Char(' ')), level);
            continue;
        }
        QChar ch;
        qsizetype length = 0;
        qsizetype indent = 0;
        QString info;
        if (isFenceStart(line, ch, length, info, indent)) {
            m_inFence = true;
            m_fenceChar = ch;
            m_fenceLength = length;
            m_fenceIndent = indent;
            m_fenceInfo = info;
            m_fenceOpen = line;
            m_afterBlank = false;
            m_paragraphLines = 0;
            continue;
        }
        // Before any item exists the mark is ordinary text.
        if (m_haveItem && indentOf(line) <= 3 && line.trimmed() == UsageMark) {
            m_inUsage = true;
            m_afterBlank = true;
            m_paragraphLines = 0;
            continue;
        }
        const qsizetype columns = codeIndentOf(line);
        if (isBlank(line)) {
            m_afterBlank = true;
            m_paragraphLines = 0;
        } else if (columns > 3 && m_afterBlank && !m_inList && !m_codeTaken && !m_inUsage) {
            // An indented code block, which cannot interrupt a paragraph nor a list.
            m_inIndented = true;
            m_indentLines = QStringList{withoutCodeIndent(line)};
            continue;
        } else {
            const QString body = line.mid(indentOf(line));
            // A blank line does not end a list, so an indented paragraph belonging to a list item
            // is not taken for code. A line indented by less than two columns that is no list item
            // ends it.
            if (columns <= 3 && isListItem(body))
                m_inList = true;
            else if (columns < 2)
                m_inList = false;
            // A "---" below a quote, a table row or HTML must not turn it into a heading, so such
            // lines do not count as a paragraph.
            const bool paragraph = !m_inList && columns <= 3 && !body.startsWith(QLatin1Char('>')) &&
                                   !body.startsWith(QLatin1Char('|')) && !body.startsWith(QLatin1Char('<'));
            m_paragraphLines = paragraph ? m_paragraphLines + 1 : 0;
            m_afterBlank = false;
        }
        addText(line);
    }
    record = std::move(m_ready.front());
    m_ready.erase(m_ready.begin());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace MarkdownFormat {

// A fence must be longer than each run of backticks that starts a line of the code, or that line
// could close it. Code holding a line "```" has a longest run of 3 and gets four backticks; empty
// code gets three.
QString fenceFor(const QString& code)
{
    qsizetype longest = 0;
    qsizetype start = 0;
    while (start <= code.size()) {
        qsizetype end = code.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = code.size();
        qsizetype i = start;
        // A closing fence may be indented by up to three spaces, so runs after so few still count;
        // runs further along a line cannot close the block.
        while (i < end && i - start < 3 && code.at(i) == QLatin1Char(' '))
            ++i;
        qsizetype run = 0;
        while (i + run < end && code.at(i + run) == QLatin1Char('`'))
            ++run;
        longest = std::max(longest, run);
        start = end + 1;
    }
    return QString(std::max<qsizetype>(3, longest + 1), QLatin1Char('`'));
}

} // namespace MarkdownFormat

MarkdownWriter::MarkdownWriter(QIODevice& device) : m_device(device) {}

namespace {

// Lines of a text that would read as a heading or the usage mark get a backslash; lines inside its
// own fenced blocks stay as they are.
QString escapedText(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    bool inFence = false;
    QChar ch;
    qsizetype length = 0;
    for (QString& line : lines) {
        // Fences are followed just as the reader follows them, since it removes no backslash
        // inside one.
        if (inFence) {
            if (isFenceEnd(line, ch, length))
                inFence = false;
            continue;
        }
        QString info;
        qsizetype indent = 0;
        if (isFenceStart(line, ch, length, info, indent)) {
            inFence = true;
            continue;
        }
        // The backslash goes after the indentation, which is where addText looks for it.
        if (needsEscape(line))
            line.insert(indentOf(line), QLatin1Char('\\'));
    }
    return lines.join(QLatin1Char('\n'));
}

// Whether a text holds a fenced block, or a line indented as code, which the reader would take for
// the item's code when it has none.
bool holdsFence(const QString& text)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Deeper indentation counts even inside a list or paragraph. At worst this writes an empty
        // code block that was not needed.
        if (!isBlank(line) && codeIndentOf(line) > 3)
            return true;
        QChar ch;
        qsizetype length = 0;
        qsizetype indent = 0;
        QString info;
        if (isFenceStart(line, ch, length, info, indent))
            return true;
    }
    return false;
}

} // namespace

void MarkdownWriter::write(int depth, const QString& description, const QString& code, const QString& notes,
                           const QString& usage, const QString& language)
{
    const int level = depth + 1;
    QString title = description;
    // A line break would end the heading and push the rest of the name into the notes.
    title.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    title = title.trimmed();
    // Markdown allows a heading to close with "#" signs, so "Sort in C#" is written as "Sort in
    // C\#".
    if (title.endsWith(QLatin1Char('#')))
        title.insert(title.size() - 1, QLatin1Char('\\'));
    // Markdown has six heading levels. An item at depth 7 is level 8 and gets "###### Name <!--
    // level 8 -->", which keeps its true place.
    QString text = QString(std::min(level, 6), QLatin1Char('#')) + QLatin1Char(' ') + title;
    if (level > 6)
        text += QStringLiteral(" <!-- level %1 -->").arg(level);
    text += QStringLiteral("\n\n");
    // An empty code still gets its block when the notes begin one, which would read as the code.
    if (!code.isEmpty() || holdsFence(notes) || holdsFence(usage)) {
        const QString fence = MarkdownFormat::fenceFor(code);
        // The line break before the closing fence is not part of the code, so code that ends in a
        // line break shows an empty last line and keeps it when read.
        text += fence + FormatLanguages::infoStringFor(language) + QLatin1Char('\n') + code +
                QLatin1Char('\n') + fence + QStringLiteral("\n\n");
    }
    if (!notes.isEmpty())
        text += escapedText(notes) + QStringLiteral("\n\n");
    if (!usage.isEmpty())
        text += UsageMark + QStringLiteral("\n\n") + escapedText(usage) + QStringLiteral("\n\n");
    m_pending += text.toUtf8();
    // Whatever stays below this size remains in m_pending until a later write or flush().
    if (m_pending.size() >= 256 * 1024)
        flush();
}

void MarkdownWriter::flush()
{
    if (m_pending.isEmpty())
        return;
    // A partial write counts as failure. The buffer is emptied only after success, and the device
    // itself is neither flushed nor closed.
    if (m_device.write(m_pending) != m_pending.size())
        throw TrovellaError(ErrorNumber::FileFailure, Source,
                            tr("The file cannot be written: %1").arg(m_device.errorString()));
    m_pending.clear();
}
