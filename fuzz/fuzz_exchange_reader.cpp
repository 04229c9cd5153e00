// Feeds arbitrary bytes to the exchange reader. Every input must end in a clean read or a clean
// refusal; the harness aborts on anything else, and the sanitizers catch the rest.
//
//   ./fuzz_exchange_reader -max_total_time=600 corpus_dir ../fuzz/corpus/exchange_reader
//
// Every finding is added to fuzz/corpus/exchange_reader, which tst_corpus_replay replays.

#include "ExchangeReaderHarness.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ExchangeReaderHarness::run(input);
    return 0;
}
