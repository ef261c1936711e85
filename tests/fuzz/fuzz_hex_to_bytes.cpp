// Fuzzes HexToBytes on arbitrary text: one byte per pair, at most one space skipped after it.
#include "engine/config/config.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const orvex::Bytes bytes = orvex::HexToBytes(text);
    if (bytes.size() > (size + 1) / 2 || (size > 0 && bytes.size() < (size + 2) / 3)) {
        std::abort();
    }
    return 0;
}
