// Fuzz target of the history list reader, fed the text of a decompressed message. Whatever it
// reads is JSON the library accepts too.
#include <cstddef>
#include <cstdint>
#include <span>

#include <nlohmann/json.hpp>

#include "src/sync/SyncMessages.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size)
{
    std::span<uint8_t const> payload(data, size);
    if (vexa::sync::parse_history(payload) && !nlohmann::json::accept(payload.begin(), payload.end()))
        __builtin_trap();
    return 0;
}
