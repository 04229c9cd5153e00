/*
 * Holds what the readers of plain files share: shortening a name to the longest description
 * allowed, and opening an input file with a clear error for each way it can fail. A reader passes
 * each name through fitName, which counts the shortened ones and saves the full name in the notes.
 */
#include "FormatRecord.h"

#include "TrovellaError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Formats {

QString shortened(const QString& name, qsizetype limit)
{
    if (name.size() <= limit)
        return name;
    // One place is kept for the ellipsis: with limit 50, 49 units and "…" remain, or 48 when the
    // cut would split a pair.
    qsizetype keep = limit - 1;
    // Never half a surrogate pair.
    if (keep > 0 && name.at(keep - 1).isHighSurrogate())
        --keep;
    return name.left(keep) + QChar(0x2026);
}

QString fullNameLine(const QString& name)
{
    return QCoreApplication::translate("Formats", "Full name: %1").arg(name);
}

void openInput(QFile& file, const QString& source)
{
    const QString shown = QDir::toNativeSeparators(file.fileName());
    const QFileInfo info(file.fileName());
    if (!info.exists())
        throw TrovellaError(
            ErrorNumber::FileNotFound, source,
            QCoreApplication::translate("Formats", "The file \"%1\" is not there.").arg(shown));
    if (info.isDir())
        throw TrovellaError(
            ErrorNumber::FileFailure, source,
            QCoreApplication::translate("Formats", "\"%1\" is a folder, not a file.").arg(shown));
    // This must come before open(), which would wait on a named pipe until something writes to it.
    if (!info.isFile())
        throw TrovellaError(ErrorNumber::FileFailure, source,
                            QCoreApplication::translate(
                                "Formats", "\"%1\" is no regular file (a named pipe, a device or a socket).")
                                .arg(shown));
    if (!file.open(QIODevice::ReadOnly))
        throw TrovellaError(ErrorNumber::FileFailure, source,
                            QCoreApplication::translate("Formats", "The file \"%1\" cannot be read: %2")
                                .arg(shown, file.errorString()));
}

} // namespace Formats

QString FormatReader::fitName(const QString& name, QString* notes)
{
    if (name.size() <= Formats::LongestName)
        return name;
    ++m_shortened;
    // The full name goes before notes already there. With a null pointer it is only counted.
    if (notes)
        *notes = notes->isEmpty() ? Formats::fullNameLine(name)
                                  : Formats::fullNameLine(name) + QStringLiteral("\n\n") + *notes;
    return Formats::shortened(name);
}
