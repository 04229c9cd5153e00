#include "FormatRecord.h"

#include <QCoreApplication>

namespace Formats {

QString shortened(const QString& name, qsizetype limit)
{
    if (name.size() <= limit)
        return name;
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

} // namespace Formats

QString FormatReader::fitName(const QString& name, QString* notes)
{
    if (name.size() <= Formats::LongestName)
        return name;
    ++m_shortened;
    if (notes)
        *notes = notes->isEmpty() ? Formats::fullNameLine(name)
                                  : Formats::fullNameLine(name) + QStringLiteral("\n\n") + *notes;
    return Formats::shortened(name);
}
