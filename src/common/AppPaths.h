#pragma once

#include <QString>

// Where the files that belong beside the program live.
namespace AppPaths {

// The executable's directory; when that cannot be written (an installed copy), the per-user data
// directory instead, created on first use.
QString programDirectory();

// programDirectory() + "/" + name.
QString besideProgram(const QString& name);

// Tests point the program directory at a temporary folder; an empty path undoes it.
void setProgramDirectoryOverride(const QString& path);

} // namespace AppPaths
