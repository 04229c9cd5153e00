#include "DefaultLibrary.h"

#include "AppPaths.h"
#include "LibrarySchema.h"
#include "TrovellaError.h"

#include <QFile>
#include <QFileInfo>

namespace DefaultLibrary {

QString path()
{
    return AppPaths::besideProgram(QStringLiteral("Trovella.mdb"));
}

bool createIfMissing(const QString& sPath)
{
    if (sPath.isEmpty())
        return false;
    if (QFileInfo::exists(sPath))
        return true;
    try {
        LibrarySchema::createEmptyLibrary(sPath);
    } catch (const TrovellaError&) {
        // A half-made file would be opened as a library next time; the file was not there before.
        QFile::remove(sPath);
        return false;
    }
    return QFileInfo::exists(sPath);
}

} // namespace DefaultLibrary
