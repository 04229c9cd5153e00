// Feeds arbitrary text (as UTF-16) to the search: the query translation, the index and the scan must
// agree and never fail.
//
//   ./fuzz_search_query -max_total_time=600 corpus_dir ../fuzz/corpus/search_query
//
// Every finding is added to fuzz/corpus/search_query, which tst_search replays.

#include "SearchQueryHarness.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SearchQueryHarness::run(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
