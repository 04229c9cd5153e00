#include "DefaultLibrary.h"

#include "AppPaths.h"
#include "CodeLibrary.h"
#include "TrovellaError.h"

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
        // Never leaves a half-made file at the path, and never replaces one that appears meanwhile.
        CodeLibrary::createEmptyLibrary(sPath);
    } catch (const TrovellaError&) {
        return false;
    }
    return QFileInfo::exists(sPath);
}

} // namespace DefaultLibrary
