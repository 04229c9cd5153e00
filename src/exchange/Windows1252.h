#pragma once

#include <QByteArray>
#include <QString>

// The single-byte code page of exchange files, converted by glibc's iconv.
//
// Encoding writes one "?" for every character that has no counterpart (one "?" per character, also
// for characters outside the Basic Multilingual Plane). The five byte values that Windows-1252 leaves
// undefined (81, 8D, 8F, 90, 9D) decode to the control characters of the same number, as Windows
// itself reads them, and encode back to those bytes, so every byte sequence survives a round trip.
//
// One codec holds its own conversion handles; it is not meant to be shared between threads.
class Windows1252Codec
{
public:
    Windows1252Codec();
    ~Windows1252Codec();
    Windows1252Codec(const Windows1252Codec&) = delete;
    Windows1252Codec& operator=(const Windows1252Codec&) = delete;

    QByteArray encode(const QString& text);
    QString decode(const char* bytes, qsizetype length);
    QString decode(const QByteArray& bytes) { return decode(bytes.constData(), bytes.size()); }

private:
    void* m_toWindows1252;
    void* m_fromWindows1252;
};
