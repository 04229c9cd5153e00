#pragma once

#include "TrovellaError.h"

#include <QCoreApplication>
#include <QString>

// Texts of the failure reports. The routine name is passed exactly as the report shows it,
// with its leading blank or colons where it has them (" frmTrovella::FillTree", "::ctlFileDetails_AddFile").
namespace ErrorText {

// Read when shown, so that they follow the translation loaded at start.
inline QString productName()
{
    //: The product's name: the window's caption and the title of the program's messages.
    return QCoreApplication::translate("ErrorText", "Trovella Tool");
}
inline QString applicationTitle()
{
    //: The title of a message that names no title of its own.
    return QCoreApplication::translate("ErrorText", "Trovella");
}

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
