#include "Windows1252.h"

#include "TrovellaError.h"

#include <QCoreApplication>
#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>

namespace {

const iconv_t NoHandle = reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1));
constexpr size_t ConversionFailed = static_cast<size_t>(-1);

// QString's own code units.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char* Utf16 = "UTF-16LE";
#else
constexpr const char* Utf16 = "UTF-16BE";
#endif

// The bytes Windows-1252 leaves without a character.
bool isUndefined(unsigned value)
{
    return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

// iconv's answer for each of the 256 byte values, asked once and kept: converting a text is then a
// lookup per character instead of a pass through iconv's converter, which cost more than the
// database work of an import. Nothing here is written by hand; the code page is iconv's.
struct Tables
{
    std::array<char16_t, 256> fromByte{};
    std::array<qint16, 65536> toByte{}; // -1: no counterpart
};

Tables buildTables()
{
    iconv_t cd = iconv_open(Utf16, "WINDOWS-1252");
    if (cd == NoHandle) {
        throw TrovellaError(
            ErrorNumber::ExchangeFormat, QStringLiteral("Windows1252Codec"),
            QCoreApplication::translate("Exchange", "The code page Windows-1252 of exchange files is not "
                                                    "available on this system (iconv cannot convert it)."));
    }
    Tables t;
    t.toByte.fill(-1);
    for (unsigned b = 0; b < 256; ++b) {
        char byte = static_cast<char>(b);
        char16_t unit = 0;
        char* in = &byte;
        size_t inLeft = 1;
        char* out = reinterpret_cast<char*>(&unit);
        size_t outLeft = sizeof unit;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool converted = iconv(cd, &in, &inLeft, &out, &outLeft) != ConversionFailed && outLeft == 0;
        // An undefined byte reads as the control character of the same number, as Windows reads it.
        if (!converted)
            unit = isUndefined(b) ? static_cast<char16_t>(b) : u'?';
        t.fromByte[b] = unit;
        if (converted || isUndefined(b))
            t.toByte[unit] = static_cast<qint16>(b);
    }
    iconv_close(cd);
    return t;
}

const Tables& tables()
{
    static const Tables t = buildTables();
    return t;
}

} // namespace

Windows1252Codec::Windows1252Codec() : m_tables(&tables()) {}

QByteArray Windows1252Codec::encode(const QString& text)
{
    QByteArray out;
    encodeAppend(text, out);
    return out;
}

qsizetype Windows1252Codec::encodeAppend(const QString& text, QByteArray& out)
{
    const Tables& t = *static_cast<const Tables*>(m_tables);
    const qsizetype start = out.size();
    // One byte for every character; a surrogate pair is one character.
    out.resize(start + text.size());
    char* const first = out.data() + start;
    char* o = first;
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t unit = units[i++];
        const qint16 byte = t.toByte[unit];
        if (byte >= 0) {
            *o++ = static_cast<char>(byte);
            continue;
        }
        if (QChar::isHighSurrogate(unit) && i < n && QChar::isLowSurrogate(units[i]))
            ++i;
        *o++ = '?';
        ++m_replaced;
    }
    out.truncate(start + (o - first));
    return o - first;
}

QString Windows1252Codec::decode(const char* bytes, qsizetype length)
{
    const Tables& t = *static_cast<const Tables*>(m_tables);
    QString out(length, Qt::Uninitialized);
    auto* o = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < length; ++i)
        o[i] = t.fromByte[static_cast<unsigned char>(bytes[i])];
    return out;
}
