#pragma once

#include <QByteArray>
#include <QString>

// Whether a file's bytes are text, and in which encoding: UTF-8 (a byte order mark is kept as the
// character it is, so the text writes back byte for byte), else Windows-1252 when every byte is one of
// its characters and no control character other than tab, line breaks, form feed and escape appears.
// NUL bytes, or bytes that are neither, make it no text.
namespace TextDetect {

enum class Encoding
{
    Utf8,
    Windows1252,
    Binary
};

struct Decoded
{
    Encoding encoding = Encoding::Binary;
    QString text; // empty for Binary
};

Decoded decode(const QByteArray& bytes);

// Whether the bytes are valid UTF-8 (no NUL checked here).
bool isUtf8(const char* data, qsizetype size);
// Whether the bytes could be a Windows-1252 text (no NUL, no undefined byte, no odd control character).
bool isWindows1252Text(const char* data, qsizetype size);

} // namespace TextDetect
