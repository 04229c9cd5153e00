#include "MarkdownFormat.h"

#include "FormatLanguages.h"
#include "TextDetect.h"
#include "TrovellaError.h"
#include "Windows1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("MarkdownFormat", text);
}

const QString Source = QStringLiteral("MarkdownFormat");
const QString UsageMark = QStringLiteral("**Usage**");
constexpr qint64 ScanPiece = 1024 * 1024;

// Up to three blanks of indentation, as Markdown allows before a fence or a heading.
qsizetype indentOf(const QString& line)
{
    qsizetype i = 0;
    while (i < line.size() && i < 4 && line.at(i) == QLatin1Char(' '))
        ++i;
    return i;
}

// The heading's level (1..6) and its text, or 0.
int headingOf(const QString& line, QString& text, int& markedLevel)
{
    const qsizetype indent = indentOf(line);
    if (indent > 3)
        return 0;
    qsizetype i = indent;
    while (i < line.size() && line.at(i) == QLatin1Char('#'))
        ++i;
    const qsizetype level = i - indent;
    if (level < 1 || level > 6)
        return 0;
    if (i < line.size() && line.at(i) != QLatin1Char(' ') && line.at(i) != QLatin1Char('\t'))
        return 0;
    text = line.mid(i).trimmed();
    markedLevel = int(level);
    static const QRegularExpression Mark(QStringLiteral("\\s*<!-- level (\\d+) -->$"));
    if (const QRegularExpressionMatch m = Mark.match(text); m.hasMatch()) {
        markedLevel = std::max(int(level), m.captured(1).toInt());
        text.chop(m.capturedLength());
    }
    // A closing sequence of #s after a blank is no part of the text.
    static const QRegularExpression Closing(QStringLiteral("(^|\\s+)#+$"));
    if (const QRegularExpressionMatch m = Closing.match(text);
        m.hasMatch() && !text.endsWith(QStringLiteral("\\#")))
        text.chop(m.capturedLength());
    if (text.endsWith(QStringLiteral("\\#")))
        text.remove(text.size() - 2, 1);
    return int(level);
}

bool isFenceStart(const QString& line, QChar& ch, qsizetype& length, QString& info, qsizetype& indent)
{
    indent = indentOf(line);
    if (indent > 3 || indent >= line.size())
        return false;
    const QChar c = line.at(indent);
    if (c != QLatin1Char('`') && c != QLatin1Char('~'))
        return false;
    qsizetype i = indent;
    while (i < line.size() && line.at(i) == c)
        ++i;
    if (i - indent < 3)
        return false;
    info = line.mid(i).trimmed();
    if (c == QLatin1Char('`') && info.contains(QLatin1Char('`')))
        return false;
    ch = c;
    length = i - indent;
    return true;
}

bool isFenceEnd(const QString& line, QChar ch, qsizetype length)
{
    const qsizetype indent = indentOf(line);
    if (indent > 3)
        return false;
    qsizetype i = indent;
    while (i < line.size() && line.at(i) == ch)
        ++i;
    return i - indent >= length && line.mid(i).trimmed().isEmpty();
}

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
    for (qsizetype i = 1; i < blanks; ++i)
        text += QLatin1Char('\n');
    return text;
}

bool needsEscape(const QString& line)
{
    const QString body = line.mid(indentOf(line));
    return body.startsWith(QLatin1Char('#')) || body.startsWith(QLatin1Char('\\')) ||
           line.trimmed() == UsageMark;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Reading

MarkdownReader::MarkdownReader(const QString& path) : m_path(path), m_file(path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw TrovellaError(ErrorNumber::FileNotFound, Source,
                            tr("The file \"%1\" is not there.").arg(QDir::toNativeSeparators(path)));
    if (!info.isFile() || !m_file.open(QIODevice::ReadOnly))
        throw TrovellaError(ErrorNumber::FileFailure, Source,
                            tr("The file \"%1\" cannot be read.").arg(QDir::toNativeSeparators(path)));

    // The encoding, and how many headings there are, from one pass over the bytes.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    bool isUtf8 = true;
    bool is1252 = true;
    bool allCrlf = true;
    bool anyLine = false;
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
            if (c == '#' && last == '\n')
                ++m_headings;
            if (c == '\n') {
                anyLine = true;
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
    if (isUtf8 && !carry.isEmpty())
        isUtf8 = false;
    if (!isUtf8 && !is1252)
        throw TrovellaError(ErrorNumber::ExchangeFormat, Source,
                            tr("The file \"%1\" is no text this program can read (neither UTF-8 nor "
                               "Windows-1252).")
                                .arg(QDir::toNativeSeparators(path)));
    m_windows1252 = !isUtf8;
    m_crlf = anyLine && allCrlf;
    m_file.seek(0);
    if (m_file.peek(3) == QByteArray("\xEF\xBB\xBF"))
        m_file.read(3);
}

MarkdownReader::~MarkdownReader() = default;

bool MarkdownReader::readLine(QString& line)
{
    if (m_eof)
        return false;
    QByteArray bytes;
    // Into one buffer kept for the whole file: readLine(maxSize) would allocate maxSize for every line.
    constexpr qint64 Piece = 64 * 1024;
    if (m_lineBuffer.size() != Piece + 1)
        m_lineBuffer.resize(Piece + 1);
    while (true) {
        const qint64 got = m_file.readLine(m_lineBuffer.data(), Piece + 1);
        if (got <= 0)
            break;
        bytes.append(m_lineBuffer.constData(), got);
        if (bytes.endsWith('\n') || got < Piece)
            break;
        if (bytes.size() > Formats::LargestText)
            throw TrovellaError(
                ErrorNumber::ExchangeFormat, Source,
                tr("The file \"%1\" has a line of more than 16 MB.").arg(QDir::toNativeSeparators(m_path)));
    }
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

void MarkdownReader::addText(const QString& line)
{
    QString text = line;
    const qsizetype indent = indentOf(text);
    if (indent < text.size() && text.at(indent) == QLatin1Char('\\') && indent + 1 < text.size() &&
        (text.at(indent + 1) == QLatin1Char('#') || text.at(indent + 1) == QLatin1Char('\\') ||
         text.at(indent + 1) == QLatin1Char('*')))
        text.remove(indent, 1);
    (m_inUsage ? m_usage : m_notes).append(text);
}

void MarkdownReader::closeFence()
{
    m_inFence = false;
    if (!m_codeTaken && !m_inUsage) {
        m_codeTaken = true;
        m_item.code = m_fenceLines.join(QLatin1Char('\n'));
        m_item.language = FormatLanguages::fromInfoString(m_fenceInfo);
        if (!m_haveItem) {
            // Code before any heading: an item of the file's name holds it.
            m_haveItem = true;
            m_item.description = fitName(QFileInfo(m_path).completeBaseName(), &m_item.notes);
        }
    } else {
        QStringList& target = m_inUsage ? m_usage : m_notes;
        target.append(m_fenceOpen);
        target.append(m_fenceLines);
        target.append(QString(m_fenceLength, m_fenceChar));
    }
    m_fenceLines.clear();
}

void MarkdownReader::flushItem()
{
    if (m_inFence)
        closeFence();
    const QString notes = joinText(m_notes);
    const QString usage = joinText(m_usage);
    if (!m_haveItem && notes.isEmpty() && usage.isEmpty()) {
        m_notes.clear();
        m_usage.clear();
        return;
    }
    if (!m_haveItem)
        m_item.description = fitName(QFileInfo(m_path).completeBaseName(), &m_item.notes);
    if (!notes.isEmpty())
        m_item.notes = m_item.notes.isEmpty() ? notes : m_item.notes + QStringLiteral("\n\n") + notes;
    m_item.usage = usage;
    m_ready.push_back(std::move(m_item));
    m_item = FormatRecord();
    m_notes.clear();
    m_usage.clear();
    m_haveItem = false;
    m_codeTaken = false;
    m_inUsage = false;
    m_itemBytes = 0;
}

bool MarkdownReader::next(FormatRecord& record)
{
    QString line;
    while (m_ready.empty()) {
        if (!readLine(line)) {
            flushItem();
            if (m_ready.empty())
                return false;
            break;
        }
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
        QString title;
        int level = 0;
        if (headingOf(line, title, level) > 0) {
            flushItem();
            while (!m_levels.empty() && m_levels.back() >= level)
                m_levels.pop_back();
            m_item.depth = int(m_levels.size());
            m_levels.push_back(level);
            m_haveItem = true;
            if (title.isEmpty())
                title = tr("(no name)");
            m_item.description = fitName(title, &m_item.notes);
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
            continue;
        }
        if (m_haveItem && line.trimmed() == UsageMark) {
            m_inUsage = true;
            continue;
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

QString fenceFor(const QString& code)
{
    qsizetype longest = 0;
    qsizetype start = 0;
    while (start <= code.size()) {
        qsizetype end = code.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = code.size();
        qsizetype i = start;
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
        if (needsEscape(line))
            line.insert(indentOf(line), QLatin1Char('\\'));
    }
    return lines.join(QLatin1Char('\n'));
}

bool holdsFence(const QString& text)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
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
    title.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    title = title.trimmed();
    if (title.endsWith(QLatin1Char('#')))
        title.insert(title.size() - 1, QLatin1Char('\\'));
    QString text = QString(std::min(level, 6), QLatin1Char('#')) + QLatin1Char(' ') + title;
    if (level > 6)
        text += QStringLiteral(" <!-- level %1 -->").arg(level);
    text += QStringLiteral("\n\n");
    // An empty code still gets its block when the notes begin one, which would read as the code.
    if (!code.isEmpty() || holdsFence(notes) || holdsFence(usage)) {
        const QString fence = MarkdownFormat::fenceFor(code);
        text += fence + FormatLanguages::infoStringFor(language) + QLatin1Char('\n') + code +
                QLatin1Char('\n') + fence + QStringLiteral("\n\n");
    }
    if (!notes.isEmpty())
        text += escapedText(notes) + QStringLiteral("\n\n");
    if (!usage.isEmpty())
        text += UsageMark + QStringLiteral("\n\n") + escapedText(usage) + QStringLiteral("\n\n");
    m_pending += text.toUtf8();
    if (m_pending.size() >= 256 * 1024)
        flush();
}

void MarkdownWriter::flush()
{
    if (m_pending.isEmpty())
        return;
    if (m_device.write(m_pending) != m_pending.size())
        throw TrovellaError(ErrorNumber::FileFailure, Source,
                            tr("The file cannot be written: %1").arg(m_device.errorString()));
    m_pending.clear();
}
