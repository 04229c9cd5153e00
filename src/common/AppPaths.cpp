/*
 * Chooses between the executable's folder and the per-user data folder, afresh on each call, so an
 * override applies from the next call on. The application object must exist with its names set,
 * since both folders are derived from it.
 */
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

namespace AppPaths {
namespace {
QString g_override;
}

bool keepsFilesBesideProgram(const QString& exeDir)
{
    if (exeDir.isEmpty() || ::access(QFile::encodeName(exeDir).constData(), W_OK) != 0)
        return false;
    // Root may write anywhere: a folder of the system's is an installed program's all the same.
    const QString canonical = QFileInfo(exeDir).canonicalFilePath();
    // Links are resolved first, so a link into /usr counts as /usr. A path that cannot be resolved
    // is only tidied.
    const QString dir = canonical.isEmpty() ? QDir::cleanPath(exeDir) : canonical;
    for (const char* prefix :
         {"/usr", "/bin", "/sbin", "/lib", "/lib64", "/opt", "/snap", "/app", "/nix/store"}) {
        const QString p = QString::fromLatin1(prefix);
        // Compares whole folder names: /usr and /usr/bin match, /usrlocal does not.
        if (dir == p || dir.startsWith(p + QLatin1Char('/')))
            return false;
    }
    return true;
}

QString programDirectory()
{
    if (!g_override.isEmpty())
        return g_override;
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (keepsFilesBesideProgram(exeDir))
        return exeDir;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return data;
}

QString besideProgram(const QString& name)
{
    return programDirectory() + QLatin1Char('/') + name;
}

void setProgramDirectoryOverride(const QString& path)
{
    g_override = path;
}

} // namespace AppPaths
