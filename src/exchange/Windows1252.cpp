#include "Windows1252.h"

#include "TrovellaError.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
    // Whether every byte outside 80..9F is the character of the same number both ways, as in
    // Latin-1: then sixteen such characters are converted at a time without the tables.
    bool latin1Elsewhere = false;
};

Tables buildTables()
{
    iconv_t cd = iconv_open(Utf16, "WINDOWS-1252");
    if (cd == NoHandle) {
        throw TrovellaError(ErrorNumber::ExchangeFormat, QStringLiteral("Windows1252Codec"),
                            QStringLiteral("The code page Windows-1252 of exchange files is not available "
                                           "on this system (iconv cannot convert it)."));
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
    t.latin1Elsewhere = true;
    for (unsigned b = 0; b < 256; ++b)
        if ((b < 0x80 || b >= 0xA0) && (t.fromByte[b] != b || t.toByte[b] != qint16(b)))
            t.latin1Elsewhere = false;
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
#ifdef __SSE2__
    // Sixteen characters at a time when each is its own byte: ASCII, and U+00A0..U+00FF where the
    // code page agrees with Latin-1. A block with any other character goes through the table.
    const __m128i highByte = _mm_set1_epi16(short(0xFF00));
    const __m128i ascii = _mm_set1_epi16(0x7F);
    const __m128i latin1 = _mm_set1_epi16(t.latin1Elsewhere ? 0xA0 : 0x100); // from here on, own bytes
    const __m128i zero = _mm_setzero_si128();
    // Of characters below U+0100: the ones that are not their own byte.
    const auto odd = [&](__m128i v) {
        return _mm_and_si128(_mm_cmpgt_epi16(v, ascii), _mm_cmplt_epi16(v, latin1));
    };
#endif
    while (i < n) {
        qsizetype end = n;
#ifdef __SSE2__
        if (i + 16 <= n) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 8));
            const __m128i wide = _mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(a, b), highByte), zero);
            if (_mm_movemask_epi8(wide) == 0xFFFF && _mm_movemask_epi8(_mm_or_si128(odd(a), odd(b))) == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(a, b));
                o += 16;
                i += 16;
                continue;
            }
            end = i + 16;
        }
#endif
        while (i < end) {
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
    }
    out.truncate(start + (o - first));
    return o - first;
}

QString Windows1252Codec::decode(const char* bytes, qsizetype length)
{
    const Tables& t = *static_cast<const Tables*>(m_tables);
    QString out(length, Qt::Uninitialized);
    auto* o = reinterpret_cast<char16_t*>(out.data());
    qsizetype i = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time when each is its own character (see encodeAppend); a block with any
    // other byte goes through the table. Bytes 80..9F are the signed values below -96.
    const __m128i zero = _mm_setzero_si128();
    const __m128i limit = _mm_set1_epi8(t.latin1Elsewhere ? char(0xA0) : char(0));
    for (; i + 16 <= length; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        if (_mm_movemask_epi8(_mm_cmplt_epi8(v, limit)) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i + 8), _mm_unpackhi_epi8(v, zero));
            continue;
        }
        for (qsizetype k = i; k < i + 16; ++k)
            o[k] = t.fromByte[static_cast<unsigned char>(bytes[k])];
    }
#endif
    for (; i < length; ++i)
        o[i] = t.fromByte[static_cast<unsigned char>(bytes[i])];
    return out;
}
