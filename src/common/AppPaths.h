#pragma once

#include <QString>

// Where the files that belong beside the program live.
namespace AppPaths {

// The executable's directory for a program run from its build tree; for an installed one (its folder
// cannot be written, or lies in a folder of the system's such as /usr, whoever runs it, root included)
// the per-user data directory instead, created on first use.
QString programDirectory();

// Whether a program in exeDir keeps its files there (a build tree) rather than in the data directory.
bool keepsFilesBesideProgram(const QString& exeDir);

// programDirectory() + "/" + name.
QString besideProgram(const QString& name);

// Tests point the program directory at a temporary folder; an empty path undoes it.
void setProgramDirectoryOverride(const QString& path);

} // namespace AppPaths
