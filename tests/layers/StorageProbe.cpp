// Built in the include context of each layer above src/app (see CMakeLists.txt): with the application
// layer's header it compiles; with a storage header it must not.
#include "CodeLibrary.h"
#ifdef PROBE_STORAGE_HEADER
#include "Database.h"
#endif

int storageProbe()
{
    return sizeof(CodeLibrary::ItemTexts) > 0 ? 0 : 1;
}
