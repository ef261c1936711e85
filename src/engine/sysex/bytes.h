// The byte-string type used for every SysEx message, dump and file image.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orvex {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

} // namespace orvex
