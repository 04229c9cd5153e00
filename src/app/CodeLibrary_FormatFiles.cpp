// Import and export of one Markdown or VS Code snippet file.

#include "FormatsInternal.h"

#include "FormatRecord.h"
#include "TrovellaError.h"

#include <QCoreApplication>

namespace LibraryFormats::Internal {

std::unique_ptr<FormatReader> fileReader(Format format, const QString&)
{
    throw TrovellaError(ErrorNumber::FileFailure, QStringLiteral("LibraryFormats"),
                        QCoreApplication::translate("LibraryFormats", "%1 files cannot be imported yet.")
                            .arg(formatTitle(format)));
}

ExportReport exportFile(CodeLibrary&, const QString&, Format format, const QString&, const Progress&)
{
    throw TrovellaError(ErrorNumber::FileFailure, QStringLiteral("LibraryFormats"),
                        QCoreApplication::translate("LibraryFormats", "%1 files cannot be exported yet.")
                            .arg(formatTitle(format)));
}

} // namespace LibraryFormats::Internal
