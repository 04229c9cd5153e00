#include "VsCodeFormat.h"

#include "FormatLanguages.h"
#include "TrovellaError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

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
    QStringList lines;
    for (const QJsonValue& line : value.toArray()) {
        if (!line.isString())
            return false;
        lines.append(line.toString());
    }
    text = lines.join(QLatin1Char('\n'));
    return true;
}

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

QByteArray strictJson(const QByteArray& text)
{
    QByteArray out = text;
    const qsizetype n = out.size();
    qsizetype pendingComma = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = out.at(i);
        if (c == '"') {
            pendingComma = -1;
            for (++i; i < n; ++i) {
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
    if (!info.exists())
        throw TrovellaError(ErrorNumber::FileNotFound, Source,
                            tr("The file \"%1\" is not there.").arg(shown));
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        throw TrovellaError(ErrorNumber::FileFailure, Source,
                            tr("The file \"%1\" cannot be read.").arg(shown));
    if (file.size() > LargestFile)
        throw TrovellaError(ErrorNumber::ExchangeFormat, Source,
                            tr("The file \"%1\" is too large for a snippet file (%2 bytes; at most 256 MB).")
                                .arg(shown)
                                .arg(file.size()));
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    {
        QStringDecoder decoder(QStringConverter::Utf8);
        (void)decoder.decode(bytes);
        if (decoder.hasError() || bytes.contains('\0'))
            throw TrovellaError(ErrorNumber::ExchangeFormat, Source,
                                tr("The file \"%1\" is no snippet file: it is not UTF-8 text.").arg(shown));
    }
    bytes = VsCodeFormat::strictJson(bytes);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        const qsizetype offset = std::clamp<qsizetype>(error.offset, 0, bytes.size());
        const qsizetype line = bytes.left(offset).count('\n') + 1;
        throw TrovellaError(ErrorNumber::ExchangeFormat, Source,
                            tr("The file \"%1\" is no valid snippet file: %2 at line %3.")
                                .arg(shown, error.errorString())
                                .arg(line));
    }
    if (!doc.isObject())
        throw TrovellaError(
            ErrorNumber::ExchangeFormat, Source,
            tr("The file \"%1\" is no snippet file: it holds no JSON object of snippets.").arg(shown));
    bytes.clear();
    m_snippets = doc.object();
    m_keys = m_snippets.keys();
    // "<language>.json": the file's name is its language.
    if (info.suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0)
        m_fileLanguage = FormatLanguages::fromVsCodeId(info.completeBaseName());
}

bool VsCodeReader::next(FormatRecord& record)
{
    while (m_index < m_keys.size()) {
        const QString key = m_keys.at(m_index++);
        const QJsonValue value = m_snippets.value(key);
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
        if (linesOf(snippet.value(QLatin1String("prefix")), prefix))
            r.usage = prefix;
        r.notes = snippet.value(QLatin1String("description")).toString();
        for (const QString& scope :
             snippet.value(QLatin1String("scope")).toString().split(QLatin1Char(','))) {
            r.language = FormatLanguages::fromVsCodeId(scope);
            if (!r.language.isEmpty())
                break;
        }
        if (r.language.isEmpty())
            r.language = m_fileLanguage;
        r.description = fitName(key.trimmed().isEmpty() ? tr("(no name)") : key, &r.notes);
        record = std::move(r);
        return true;
    }
    m_snippets = QJsonObject();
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
        appendString(m_pending, prefixes.isEmpty() ? name : prefixes.first());
    }
    m_pending += ",\n    \"body\": [";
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
    if (m_pending.size() >= 256 * 1024)
        flush();
}

void VsCodeWriter::finish()
{
    m_pending += "\n}\n";
    flush();
}

void VsCodeWriter::flush()
{
    if (m_device.write(m_pending) != m_pending.size())
        throw TrovellaError(ErrorNumber::FileFailure, Source,
                            tr("The file cannot be written: %1").arg(m_device.errorString()));
    m_pending.clear();
}
