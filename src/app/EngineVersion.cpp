/*
 * Turns SQLite's own run-time version text into a QString.
 */
#include "EngineVersion.h"

#include <sqlite3.h>

QString EngineVersion::sqlite()
{
    return QString::fromLatin1(sqlite3_libversion());
}
