#include "Windows1252.h"

#include "TrovellaError.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iconv.h>

namespace {

const iconv_t NoHandle = reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1));
constexpr size_t ConversionFailed = static_cast<size_t>(-1);

// The bytes Windows-1252 leaves without a character.
bool isUndefinedByte(unsigned char byte)
{
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

size_t utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

bool isAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool isAscii(const char* bytes, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    }
    return true;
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
    : m_toWindows1252(openConverter("WINDOWS-1252", "UTF-8")), m_fromWindows1252(NoHandle)
{
    try {
        m_fromWindows1252 = openConverter("UTF-8", "WINDOWS-1252");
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

    QByteArray utf8 = text.toUtf8();
    // Every character takes at least one byte in UTF-8 and exactly one here.
    QByteArray out(utf8.size(), Qt::Uninitialized);
    auto cd = static_cast<iconv_t>(m_toWindows1252);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    char* in = utf8.data();
    size_t inLeft = static_cast<size_t>(utf8.size());
    char* o = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != ConversionFailed)
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break; // cannot happen with the buffer sized above; what was converted is kept
        const auto lead = static_cast<unsigned char>(*in);
        size_t length = std::min(utf8SequenceLength(lead), inLeft);
        const auto second = length > 1 ? static_cast<unsigned char>(in[1]) : 0;
        *o++ = (length == 2 && lead == 0xC2 && isUndefinedByte(second)) ? static_cast<char>(second) : '?';
        --outLeft;
        in += length;
        inLeft -= length;
    }
    out.truncate(o - out.data());
    return out;
}

QString Windows1252Codec::decode(const char* bytes, qsizetype length)
{
    if (isAscii(bytes, length))
        return QString::fromLatin1(bytes, length);

    // Each byte becomes at most three bytes of UTF-8.
    m_scratch.resize(length * 3);
    auto cd = static_cast<iconv_t>(m_fromWindows1252);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    char* in = const_cast<char*>(bytes);
    size_t inLeft = static_cast<size_t>(length);
    char* o = m_scratch.data();
    size_t outLeft = static_cast<size_t>(m_scratch.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != ConversionFailed)
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // An undefined byte: the control character of the same number, two bytes in UTF-8.
        *o++ = static_cast<char>(0xC2);
        *o++ = *in++;
        outLeft -= 2;
        --inLeft;
    }
    return QString::fromUtf8(m_scratch.constData(), o - m_scratch.constData());
}
