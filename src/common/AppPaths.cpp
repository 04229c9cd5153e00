/*
 * Chooses the folder afresh at each call, so a new override or a change of write permission takes
 * effect at once.
 */
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

namespace AppPaths {
namespace {
QString g_override;
}

QString programDirectory()
{
    // The override is taken as it stands, neither tested for writing nor created.
    if (!g_override.isEmpty())
        return g_override;
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (!exeDir.isEmpty() && ::access(QFile::encodeName(exeDir).constData(), W_OK) == 0)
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
