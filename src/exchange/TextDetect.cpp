/*
 * Decides whether raw bytes are text and turns them into a QString. decode() rules out NUL bytes
 * first, then tries UTF-8, and turns to Windows-1252 when the UTF-8 decoder reports an error. The
 * two range checks keep no state between calls.
 */
#include "TextDetect.h"

#include "Windows1252.h"

#include <QStringDecoder>

namespace TextDetect {

namespace {

bool isOddControl(unsigned char c)
{
    if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0x1B)
        return false;
    return true;
}

} // namespace

bool isUtf8(const char* data, qsizetype size)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    // Decoding is the check: the decoder says whether it met a sequence that is no UTF-8.
    constexpr qsizetype Piece = 64 * 1024;
    // The decoder carries a sequence split at a piece's end into the next call, so a character
    // across the 64 KiB border is no error.
    for (qsizetype at = 0; at < size; at += Piece) {
        const QString part = decoder.decode(QByteArrayView(data + at, std::min(Piece, size - at)));
        Q_UNUSED(part);
        if (decoder.hasError())
            return false;
    }
    // A sequence cut at the end is no UTF-8 either.
    const QString rest = decoder(QByteArrayView());
    return !decoder.hasError() && rest.isEmpty();
}

bool isWindows1252Text(const char* data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        // These five values are undefined in Windows-1252. isOddControl() looks below 0x20, so
        // 0x7F passes.
        if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D || isOddControl(c))
            return false;
    }
    return true;
}

Decoded decode(const QByteArray& bytes)
{
    Decoded result;
    if (bytes.contains('\0'))
        return result;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (!decoder.hasError()) {
        result.encoding = Encoding::Utf8;
        result.text = std::move(text);
        return result;
    }
    if (isWindows1252Text(bytes.constData(), bytes.size())) {
        Windows1252Codec codec;
        result.encoding = Encoding::Windows1252;
        result.text = codec.decode(bytes);
    }
    // When neither encoding fits, the defaults stand: Binary and no text.
    return result;
}

} // namespace TextDetect
