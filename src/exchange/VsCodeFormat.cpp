/*
 * Reads and writes snippet files: a JSON object whose keys are the snippets' names. The reader's
 * constructor loads the whole file, blanks out comments and trailing commas, and walks the top
 * object once, checking each value as JSON but keeping only its byte range. next() then parses one
 * range at a time into a record, so a syntax error shows before the first record does. The writer
 * collects its output in a buffer that goes to the device when it grows large, and finish() has to
 * close the object.
 */
#include "VsCodeFormat.h"

#include "FormatLanguages.h"
#include "TextDetect.h"
#include "TrovellaError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

#include <algorithm>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("VsCodeFormat", text);
}

const QString Source = QStringLiteral("VsCodeFormat");

// Strings, or arrays of strings joined by line breaks; false for anything else.
bool linesOf(const QJsonValue& value, QString& text)
{
    if (value.isString()) {
        text = value.toString();
        return true;
    }
    if (!value.isArray())
        return false;
    // The caller's text is set only on success, so one element that is no string leaves it as it
    // was. An empty array counts as an empty text.
    QStringList lines;
    for (const QJsonValue& line : value.toArray()) {
        if (!line.isString())
            return false;
        lines.append(line.toString());
    }
    text = lines.join(QLatin1Char('\n'));
    return true;
}

// Works on the UTF-8 bytes: those of a multi-byte character are 0x80 or above and go out
// unchanged. A control character without a short form gets four hex digits, so 0x1B ends in 001b.
void appendString(QByteArray& out, const QString& text)
{
    out += '"';
    const QByteArray bytes = text.toUtf8();
    for (const char c : bytes) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Where char is signed, bytes from 0x80 up are negative; without the cast they would
            // be escaped as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace

namespace VsCodeFormat {

// Overwrites with blanks instead of removing, and leaves line breaks alone, so the length stays
// and the lines that fail() counts are still those of the file.
QByteArray strictJson(QByteArray text)
{
    QByteArray out = std::move(text);
    const qsizetype n = out.size();
    qsizetype pendingComma = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = out.at(i);
        if (c == '"') {
            pendingComma = -1;
            for (++i; i < n; ++i) {
                // Steps over the escaped character, so an escaped quote does not end the string
                // and a "//" after it is not taken for a comment.
                if (out.at(i) == '\\')
                    ++i;
                else if (out.at(i) == '"')
                    break;
            }
            continue;
        }
        if (c == '/' && i + 1 < n && out.at(i + 1) == '/') {
            while (i < n && out.at(i) != '\n')
                out[i++] = ' ';
            continue;
        }
        if (c == '/' && i + 1 < n && out.at(i + 1) == '*') {
            out[i] = ' ';
            out[i + 1] = ' ';
            for (i += 2; i < n; ++i) {
                if (out.at(i) == '*' && i + 1 < n && out.at(i + 1) == '/') {
                    out[i] = ' ';
                    out[i + 1] = ' ';
                    ++i;
                    break;
                }
                if (out.at(i) != '\n')
                    out[i] = ' ';
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        if ((c == '}' || c == ']') && pendingComma >= 0)
            out[pendingComma] = ' ';
        pendingComma = c == ',' ? i : -1;
    }
    return out;
}

} // namespace VsCodeFormat

VsCodeReader::VsCodeReader(const QString& path) : m_path(path)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    const QFileInfo info(path);
    Formats::openInput(file, Source);
    // Checked before readAll(), as the whole file is held in memory.
    if (file.size() > LargestFile)
        throw TrovellaError(ErrorNumber::ExchangeFormat, Source,
                            tr("The file \"%1\" is too large for a snippet file (%2 bytes; at most 256 MB).")
                                .arg(shown)
                                .arg(file.size()));
    m_bytes = file.readAll();
    // skipBlanks() does not pass over a byte order mark, so with one left in, the test for the
    // opening brace would fail.
    if (m_bytes.startsWith("\xEF\xBB\xBF"))
        m_bytes.remove(0, 3);
    if (!TextDetect::isUtf8(m_bytes.constData(), m_bytes.size()) || m_bytes.contains('\0'))
        throw TrovellaError(ErrorNumber::ExchangeFormat, Source,
                            tr("The file \"%1\" is no snippet file: it is not UTF-8 text.").arg(shown));
    m_bytes = VsCodeFormat::strictJson(std::move(m_bytes));

    // The top object's members one at a time: the key, and where its value lies, checked as JSON.
    qsizetype i = skipBlanks(0);
    if (i >= m_bytes.size() || m_bytes.at(i) != '{')
        throw TrovellaError(
            ErrorNumber::ExchangeFormat, Source,
            tr("The file \"%1\" is no snippet file: it holds no JSON object of snippets.").arg(shown));
    QHash<QString, size_t> seen;
    i = skipBlanks(i + 1);
    if (i < m_bytes.size() && m_bytes.at(i) == '}') {
        i = skipBlanks(i + 1);
    } else {
        while (true) {
            // Also reached after a comma, where a name has to follow: a trailing comma has been
            // blanked by strictJson() already.
            if (i >= m_bytes.size() || m_bytes.at(i) != '"')
                fail(i, tr("a snippet's name was expected"));
            const qsizetype keyEnd = endOfValue(i);
            const QString key = parseValue(i, keyEnd).toString();
            i = skipBlanks(keyEnd);
            if (i >= m_bytes.size() || m_bytes.at(i) != ':')
                fail(i, tr("a colon was expected"));
            const qsizetype begin = skipBlanks(i + 1);
            const qsizetype end = endOfValue(begin);
            (void)parseValue(begin, end); // throws, saying where, when it is no JSON
            // A repeated name takes the later value but keeps its first place: {"a":1,"b":2,"a":3}
            // gives a with 3, then b with 2.
            if (const auto it = seen.constFind(key); it != seen.constEnd()) {
                m_members[*it] = {key, begin, end};
            } else {
                seen.insert(key, m_members.size());
                m_members.push_back({key, begin, end});
            }
            i = skipBlanks(end);
            if (i < m_bytes.size() && m_bytes.at(i) == ',') {
                i = skipBlanks(i + 1);
                continue;
            }
            if (i < m_bytes.size() && m_bytes.at(i) == '}') {
                i = skipBlanks(i + 1);
                break;
            }
            fail(i, tr("a comma or the object's end was expected"));
        }
    }
    if (i < m_bytes.size())
        fail(i, tr("there is more after the object"));
    // "<language>.json": the file's name is its language.
    if (info.suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0)
        m_fileLanguage = FormatLanguages::fromVsCodeId(info.completeBaseName());
}

// Always throws, so callers need no return after it. The offset is clamped and may lie past the
// end; there the message says that the file ends early and "what" is not used, which is why
// endOfValue() can pass an empty one.
void VsCodeReader::fail(qsizetype offset, const QString& what) const
{
    offset = std::clamp<qsizetype>(offset, 0, m_bytes.size());
    const qsizetype line = std::count(m_bytes.constData(), m_bytes.constData() + offset, '\n') + 1;
    throw TrovellaError(
        ErrorNumber::ExchangeFormat, Source,
        tr("The file \"%1\" is no valid snippet file: %2 at line %3.")
            .arg(QDir::toNativeSeparators(m_path), offset >= m_bytes.size() ? tr("it ends early") : what)
            .arg(line));
}

// Returns m_bytes.size() when nothing but blanks is left, so callers must test the index before
// reading at it.
qsizetype VsCodeReader::skipBlanks(qsizetype i) const
{
    while (i < m_bytes.size() &&
           (m_bytes.at(i) == ' ' || m_bytes.at(i) == '\t' || m_bytes.at(i) == '\n' || m_bytes.at(i) == '\r'))
        ++i;
    return i;
}

// Where the value that starts at i ends: after its closing quote or bracket, or its last character.
qsizetype VsCodeReader::endOfValue(qsizetype i) const
{
    const qsizetype n = m_bytes.size();
    // Brackets are counted, not matched by kind: a range like {] ends here normally and is then
    // rejected by parseValue(). For {"a": [1, 2]} the depth runs 1, 2, 1, 0.
    int depth = 0;
    for (; i < n; ++i) {
        const char c = m_bytes.at(i);
        if (c == '"') {
            for (++i; i < n && m_bytes.at(i) != '"'; ++i)
                if (m_bytes.at(i) == '\\')
                    ++i;
            // Stepping over an escaped character can carry i beyond n, hence no test for equality.
            if (i >= n)
                fail(n, QString());
            if (depth == 0)
                return i + 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // This bracket closes the object around the value: in {"a": 1} the value ends just
            // before the brace. If no value came before it, the range is empty and parseValue()
            // reports that.
            if (depth == 0)
                return i;
            if (--depth == 0)
                return i + 1;
        } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            return i;
        }
    }
    if (depth > 0)
        fail(n, QString());
    // A bare number or word that runs to the end of the file; the constructor then fails on the
    // missing comma or brace.
    return n;
}

QJsonValue VsCodeReader::parseValue(qsizetype begin, qsizetype end) const
{
    // In an array, as a document must be one.
    QByteArray text;
    text.reserve(end - begin + 2);
    text += '[';
    text.append(m_bytes.constData() + begin, end - begin);
    text += ']';
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // An empty range parses without error as an empty array, so the size is tested too. The added
    // bracket shifts the parser's offsets by one: an error at 3 in the wrapped text lies at begin
    // + 2.
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        fail(begin + std::max<qsizetype>(0, error.offset - 1),
             error.error != QJsonParseError::NoError ? error.errorString() : tr("a value was expected"));
    return doc.array().at(0);
}

// Members that are no usable snippet are reported through skip() and passed over, so false means
// the end of the file and not a bad entry.
bool VsCodeReader::next(FormatRecord& record)
{
    while (m_index < m_members.size()) {
        const Member& member = m_members.at(m_index++);
        const QString& key = member.key;
        const QJsonValue value = parseValue(member.begin, member.end);
        const QString where = m_path + QStringLiteral(": ") + key;
        if (!value.isObject()) {
            skip(where, tr("is no snippet (no JSON object)"));
            continue;
        }
        const QJsonObject snippet = value.toObject();
        FormatRecord r;
        if (!linesOf(snippet.value(QLatin1String("body")), r.code)) {
            skip(where, tr("has no body of text or lines"));
            continue;
        }
        QString prefix;
        // Several prefixes become one line each in the usage, the form that VsCodeWriter::write()
        // splits again. A missing prefix is accepted and leaves the usage empty.
        if (linesOf(snippet.value(QLatin1String("prefix")), prefix))
            r.usage = prefix;
        r.notes = snippet.value(QLatin1String("description")).toString();
        // The first scope that maps to a language wins and the rest are ignored; if none does, the
        // language taken from the file's name is used.
        for (const QString& scope :
             snippet.value(QLatin1String("scope")).toString().split(QLatin1Char(','))) {
            r.language = FormatLanguages::fromVsCodeId(scope);
            if (!r.language.isEmpty())
                break;
        }
        if (r.language.isEmpty())
            r.language = m_fileLanguage;
        // Must come after the notes are filled in, since fitName() gets a pointer to them.
        r.description = fitName(key.trimmed().isEmpty() ? tr("(no name)") : key, &r.notes);
        record = std::move(r);
        return true;
    }
    // Frees the file's bytes. m_index is at the end by now, so a further call returns false
    // without needing them.
    m_bytes = QByteArray();
    return false;
}

VsCodeWriter::VsCodeWriter(QIODevice& device) : m_device(device)
{
    m_pending = "{";
}

void VsCodeWriter::write(const QString& name, const QString& code, const QString& notes, const QString& usage,
                         const QString& language)
{
    QString key = name;
    // Keys must differ, as the reader keeps only the last value of a repeated one. Three snippets
    // named "loop" become "loop", "loop (2)" and "loop (3)"; a numbered name already in use is
    // passed over.
    for (int n = 2; m_used.contains(key); ++n)
        key = name + QStringLiteral(" (%1)").arg(n);
    m_used.insert(key);
    m_pending += m_first ? "\n  " : ",\n  ";
    m_first = false;
    appendString(m_pending, key);
    m_pending += ": {\n    \"prefix\": ";
    const QStringList prefixes = usage.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (prefixes.size() > 1) {
        m_pending += '[';
        for (qsizetype i = 0; i < prefixes.size(); ++i) {
            if (i > 0)
                m_pending += ", ";
            appendString(m_pending, prefixes.at(i));
        }
        m_pending += ']';
    } else {
        // Without a usage the plain name serves as prefix, not the numbered key, so reading the
        // file back gives a usage equal to the name.
        appendString(m_pending, prefixes.isEmpty() ? name : prefixes.first());
    }
    m_pending += ",\n    \"body\": [";
    // Empty lines are kept here, unlike in the usage, so joining the body with line breaks gives
    // back the same code. Empty code yields one empty line.
    const QStringList lines = code.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        m_pending += i == 0 ? "\n      " : ",\n      ";
        appendString(m_pending, lines.at(i));
    }
    m_pending += "\n    ]";
    if (!notes.isEmpty()) {
        m_pending += ",\n    \"description\": ";
        appendString(m_pending, notes);
    }
    const QString scope = FormatLanguages::vsCodeIdFor(language);
    if (!scope.isEmpty()) {
        m_pending += ",\n    \"scope\": ";
        appendString(m_pending, scope);
    }
    m_pending += "\n  }";
    // Tested between snippets, so a single long one can take the buffer well beyond 256 KiB.
    if (m_pending.size() >= 256 * 1024)
        flush();
}

// To be called once, after the last write(): it adds the closing brace and sends what is still
// buffered. With no snippet written the result is an empty object, which the reader accepts.
void VsCodeWriter::finish()
{
    m_pending += "\n}\n";
    flush();
}

void VsCodeWriter::flush()
{
    // A short write counts as a failure too. The buffer is cleared only after all of it was taken,
    // so it is still full when this throws.
    if (m_device.write(m_pending) != m_pending.size())
        throw TrovellaError(ErrorNumber::FileFailure, Source,
                            tr("The file cannot be written: %1").arg(m_device.errorString()));
    m_pending.clear();
}
