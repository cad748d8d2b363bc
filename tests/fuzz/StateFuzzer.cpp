// Arbitrary bytes as the state a host hands back to the processor (see FuzzedProcessor.h for what
// is checked after each input).

#include "tests/fuzz/FuzzedProcessor.h"

#include <limits>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t> (std::numeric_limits<int>::max()))
        return -1;

    auto& fuzzed = FuzzedProcessor::get();
    fuzzed.restoreStartingState();
    fuzzed.checkRestore (data, size, [&] { fuzzed.getProcessor().setStateInformation (data, static_cast<int> (size)); });
    return 0;
}
