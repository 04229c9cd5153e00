// Feeds arbitrary bytes as an exchange file through the whole import into a library file: reader, key
// map, record objects, adapter and SQLite. Every input must end in a whole import or a clean refusal
// that leaves the library as it was; the harness aborts on anything else, the sanitizers catch the rest.
//
//   ./fuzz_import -max_total_time=900 corpus_dir ../fuzz/corpus/import
//
// Every finding is added to fuzz/corpus/import, which tst_import_corpus replays.

#include "ImportHarness.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_import";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ImportHarness::run(input);
    return 0;
}
