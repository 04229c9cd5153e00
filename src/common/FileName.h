#pragma once

#include <QByteArray>
#include <QString>

// File names as the file system's bytes. Qt reads a name that is not valid UTF-8 with U+FFFD in place
// of each stray byte and cannot write it back, so such a file cannot be opened through it. These
// functions keep every byte: a byte that is not part of valid UTF-8 becomes the lone surrogate
// U+DC00 + byte in the text and that byte again on the way back (as Python's "surrogateescape"). For a
// valid UTF-8 name both are QFile::decodeName / QFile::encodeName.
namespace FileName {

QString decode(const QByteArray& bytes);
QByteArray encode(const QString& name);

// Through the bytes, for names Qt's QFileInfo cannot reach.
bool exists(const QString& path); // anything at path (a dangling link counts)
bool isFile(const QString& path); // a regular file, or a link to one
bool remove(const QString& path); // unlink
qint64 size(const QString& path); // of the file at path (a link followed); 0 when there is none
// The path with links and "." / ".." resolved (realpath); empty when it names nothing.
QString canonical(const QString& path);
// The path made absolute against the working folder and cleaned of "." and "..", links left as they
// are (QFileInfo::absoluteFilePath loses the bytes of a relative one).
QString absolute(const QString& path);

// A path as a setting's text keeps it (QSettings writes U+FFFD for a lone surrogate): a name that is
// not valid UTF-8 is written as "file-bytes:" and its bytes percent-encoded; any other path as it is.
QString toSetting(const QString& path);
QString fromSetting(const QString& text);

} // namespace FileName
