#pragma once

#include <QByteArray>
#include <QString>

// The single-byte code page of exchange files, as glibc's iconv defines it: iconv is asked once for
// each of the 256 byte values and its answers are kept.
//
// Encoding writes one "?" for every character that has no counterpart (one "?" per character, also
// for characters outside the Basic Multilingual Plane). The five byte values that Windows-1252 leaves
// undefined (81, 8D, 8F, 90, 9D) decode to the control characters of the same number, as Windows
// itself reads them, and encode back to those bytes, so every byte sequence survives a round trip.
//
// Throws TrovellaError when iconv cannot convert Windows-1252 on this system.
class Windows1252Codec
{
public:
    Windows1252Codec();

    QByteArray encode(const QString& text);
    // Appends the encoded text to out; answers the number of bytes appended.
    qsizetype encodeAppend(const QString& text, QByteArray& out);
    // How many characters this codec has written as "?" for want of a counterpart, so far.
    qint64 replaced() const { return m_replaced; }
    QString decode(const char* bytes, qsizetype length);
    QString decode(const QByteArray& bytes) { return decode(bytes.constData(), bytes.size()); }

private:
    const void* m_tables; // shared by every codec, built on first use
    qint64 m_replaced = 0;
};
