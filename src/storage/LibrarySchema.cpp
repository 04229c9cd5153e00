#include "LibrarySchema.h"

namespace LibrarySchema {
QString CheckDBVersion(DbConnection&)
{
    return {};
}
void CheckCodeFilesTable(DbConnection&) {}
bool createEmptyLibrary(const QString&)
{
    return false;
}
} // namespace LibrarySchema
