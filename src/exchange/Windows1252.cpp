#include "Windows1252.h"

#include "TrovellaError.h"

#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iconv.h>

namespace {

const iconv_t NoHandle = reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1));
constexpr size_t ConversionFailed = static_cast<size_t>(-1);

// QString's own code units, so iconv reads and writes its buffer directly.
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

bool isAscii(const QString& text)
{
    return QtPrivate::isAscii(QStringView(text));
}

bool isAscii(const char* bytes, qsizetype length)
{
    return QtPrivate::isAscii(QLatin1StringView(bytes, length));
}

iconv_t openConverter(const char* to, const char* from)
{
    iconv_t handle = iconv_open(to, from);
    if (handle == NoHandle) {
        throw TrovellaError(ErrorNumber::ExchangeFormat, QStringLiteral("Windows1252Codec"),
                            QStringLiteral("The code page Windows-1252 of exchange files is not available "
                                           "on this system (iconv cannot convert it)."));
    }
    return handle;
}

} // namespace

Windows1252Codec::Windows1252Codec()
    : m_toWindows1252(openConverter("WINDOWS-1252", Utf16)), m_fromWindows1252(NoHandle)
{
    try {
        m_fromWindows1252 = openConverter(Utf16, "WINDOWS-1252");
    } catch (...) {
        iconv_close(static_cast<iconv_t>(m_toWindows1252));
        throw;
    }
}

Windows1252Codec::~Windows1252Codec()
{
    iconv_close(static_cast<iconv_t>(m_toWindows1252));
    iconv_close(static_cast<iconv_t>(m_fromWindows1252));
}

QByteArray Windows1252Codec::encode(const QString& text)
{
    if (isAscii(text))
        return text.toLatin1();

    // One byte for every character; a surrogate pair is one character.
    QByteArray out(text.size(), Qt::Uninitialized);
    auto cd = static_cast<iconv_t>(m_toWindows1252);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(units));
    size_t inLeft = static_cast<size_t>(text.size()) * 2;
    char* o = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != ConversionFailed)
            break;
        if ((errno != EILSEQ && errno != EINVAL) || outLeft == 0)
            break; // cannot happen with the buffer sized above; what was converted is kept
        // A character without a counterpart, or a lone surrogate: one "?", or the undefined byte of the
        // same number for the five control characters that stand for those bytes.
        const char16_t unit = *reinterpret_cast<const char16_t*>(in);
        size_t length = 2;
        if (QChar::isHighSurrogate(unit) && inLeft >= 4 &&
            QChar::isLowSurrogate(*reinterpret_cast<const char16_t*>(in + 2)))
            length = 4;
        *o++ = isUndefined(unit) ? static_cast<char>(unit) : '?';
        --outLeft;
        in += length;
        inLeft -= std::min(length, inLeft);
    }
    out.truncate(o - out.data());
    return out;
}

QString Windows1252Codec::decode(const char* bytes, qsizetype length)
{
    if (isAscii(bytes, length))
        return QString::fromLatin1(bytes, length);

    // Every byte becomes one UTF-16 unit.
    QString out(length, Qt::Uninitialized);
    auto cd = static_cast<iconv_t>(m_fromWindows1252);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    char* in = const_cast<char*>(bytes);
    size_t inLeft = static_cast<size_t>(length);
    char* o = reinterpret_cast<char*>(out.data());
    size_t outLeft = static_cast<size_t>(length) * 2;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != ConversionFailed)
            break;
        if ((errno != EILSEQ && errno != EINVAL) || outLeft < 2)
            break;
        // An undefined byte: the control character of the same number, as Windows reads it.
        const char16_t unit = static_cast<unsigned char>(*in++);
        *reinterpret_cast<char16_t*>(o) = unit;
        o += 2;
        outLeft -= 2;
        --inLeft;
    }
    out.truncate((o - reinterpret_cast<char*>(out.data())) / 2);
    return out;
}
