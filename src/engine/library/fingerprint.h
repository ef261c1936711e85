// The fingerprint that identifies a patch's sound in the library: a hash of its data bytes in
// the JV-2080 layout without the name, so the same sound under two names is one patch.
#pragma once

#include "engine/sysex/bytes.h"

#include <array>
#include <cstdint>
#include <string>

namespace orvex {

// SHA-256 of `data` (the fingerprint keeps its first 16 bytes).
std::array<std::uint8_t, 32> Sha256(ByteView data);

inline constexpr std::size_t kFingerprintLength = 16;
using Fingerprint = std::array<std::uint8_t, kFingerprintLength>;

// Of a 645-byte patch image in the JV-2080 layout: the common data after the 12 name bytes and
// the data of the four tones. Framing (device byte, addresses, checksums) does not count, so the
// same patch found at another address or in another unit's dump has the same fingerprint.
Fingerprint PatchFingerprint(ByteView image);

// Lower-case hexadecimal, two digits a byte.
std::string HexText(ByteView bytes);

} // namespace orvex
