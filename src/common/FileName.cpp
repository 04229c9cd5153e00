/*
 * Turns file names from raw bytes to QString and back, and asks the system about files with those
 * bytes instead of through QFile. decode() walks the bytes with sequenceAt() and stands an escape
 * character in for each byte that is not valid UTF-8; encode() is its counterpart. The file
 * checks, remove() and canonical() pass their path through encode() before each system call, and
 * the setting functions build on the same pair to store a path as text.
 */
#include "FileName.h"

#include <QDir>
#include <QFile>
#include <QStringView>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace FileName {
namespace {

constexpr char16_t EscapeBase = 0xDC00;

// The range starts at 0x80 because a byte below that is valid UTF-8 by itself, so decode() never
// makes an escape of it.
bool isEscape(char16_t c)
{
    return c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF;
}

// The length of the valid UTF-8 sequence at bytes[i], 0 when there is none (a stray byte, an overlong
// form, an encoded surrogate, a code point past U+10FFFF, a cut-off sequence).
int sequenceAt(const QByteArray& bytes, qsizetype i, char32_t* codePoint)
{
    const auto at = [&bytes](qsizetype k) { return quint8(bytes.at(k)); };
    const quint8 lead = at(i);
    int length = 0;
    char32_t cp = 0;
    // C0 and C1 could only begin overlong forms, and F5 upwards only code points past U+10FFFF, so
    // these leads fall through to 0 along with stray continuation bytes.
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        const quint8 b = at(i + k);
        if ((b & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 starts with 0x03 and gives (0x03 << 6) |
        // 0x29 = 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 gives 0, below 0x800, and ED A0 80
    // gives the surrogate 0xD800.
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    *codePoint = cp;
    return length;
}

} // namespace

QString decode(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const int length = sequenceAt(bytes, i, &cp);
        if (length == 0) {
            out += QChar(char16_t(EscapeBase + quint8(bytes.at(i))));
            // Only one byte is skipped, so the next may still start a valid sequence: C3 41
            // becomes U+DCC3 and then "A".
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
        i += length;
    }
    return out;
}

QByteArray encode(const QString& name)
{
    bool escaped = false;
    for (QChar c : name)
        escaped = escaped || isEscape(c.unicode());
    if (!escaped)
        return QFile::encodeName(name);
    QByteArray out;
    out.reserve(name.size());
    qsizetype start = 0;
    // The loop runs one step past the end so that the text after the last escape is written too.
    // "a", U+DCFF, "b" gives "a", the byte FF, then "b".
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !isEscape(name.at(i).unicode()))
            continue;
        out += QStringView(name).mid(start, i - start).toUtf8();
        if (i < name.size())
            out += char(name.at(i).unicode() - EscapeBase);
        start = i + 1;
    }
    return out;
}

bool exists(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(encode(path).constData(), &st) == 0;
}

bool isFile(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(encode(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool remove(const QString& path)
{
    // unlink does not follow a link: the link goes and its target stays.
    return !path.isEmpty() && ::unlink(encode(path).constData()) == 0;
}

qint64 size(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(encode(path).constData(), &st) == 0 ? qint64(st.st_size) : 0;
}

namespace {
const QString SettingPrefix = QStringLiteral("file-bytes:");
}

QString toSetting(const QString& path)
{
    const QByteArray bytes = encode(path);
    // toUtf8() cannot reproduce a lone surrogate, so a path holding an escaped byte differs here
    // and takes the prefixed form: "/tmp/" and the byte FF become "file-bytes:/tmp/%FF".
    if (bytes == path.toUtf8())
        return path;
    return SettingPrefix + QString::fromLatin1(bytes.toPercentEncoding("/"));
}

QString fromSetting(const QString& text)
{
    if (!text.startsWith(SettingPrefix))
        return text;
    return decode(QByteArray::fromPercentEncoding(text.mid(SettingPrefix.size()).toLatin1()));
}

QString canonical(const QString& path)
{
    if (path.isEmpty())
        return {};
    char* resolved = ::realpath(encode(path).constData(), nullptr);
    if (!resolved)
        return {};
    const QString out = decode(QByteArray(resolved));
    // realpath allocated the buffer with malloc, so it is released with free, after the bytes have
    // been copied.
    std::free(resolved);
    return out;
}

QString absolute(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    QByteArray folder(PATH_MAX, '\0');
    if (!::getcwd(folder.data(), size_t(folder.size())))
        return QDir::cleanPath(path);
    // Cuts off the zero padding of the buffer, which would otherwise become part of the path.
    folder.truncate(qsizetype(std::strlen(folder.constData())));
    return QDir::cleanPath(decode(folder) + QLatin1Char('/') + path);
}

} // namespace FileName
