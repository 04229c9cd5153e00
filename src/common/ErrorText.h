#pragma once

#include "TrovellaError.h"

#include <QString>

// Texts of the failure reports. The routine name is passed exactly as the report shows it,
// with its leading blank or colons where it has them (" frmTrovella::FillTree", "::ctlFileDetails_AddFile").
namespace ErrorText {

inline const QString ProductName = QStringLiteral("Trovella Tool");
inline const QString ApplicationTitle = QStringLiteral("Trovella");

// number, blank, description, blank, source, then the routine name as given.
inline QString standard(const TrovellaError& e, const QString& routine)
{
    return QString::number(e.number()) + QLatin1Char(' ') + e.description() + QLatin1Char(' ') + e.source() +
           routine;
}

// number, blank, description, blank, source: the report without a routine name.
inline QString withoutRoutine(const TrovellaError& e)
{
    return standard(e, QString());
}

} // namespace ErrorText
