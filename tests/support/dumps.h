// Builders of valid DT1 dumps of any model for tests, with deterministic data bytes.
#pragma once

#include "engine/sysex/bytes.h"
#include "engine/sysex/roland.h"

#include <cstdint>

namespace orvex::testing {

// One DT1 message of `length` bytes in all (length - 11 data bytes) at `address`; data byte k
// is (seed + k) & 0x7F.
Bytes MakeDt1(const Address& address, std::size_t length, std::uint8_t seed = 0);

// A patch (common + 4 tones) of `model` (643, 644 or 645 bytes) addressed to user patch `n`.
Bytes MakePatch(int model, int n = 1, std::uint8_t seed = 0);
// A performance (common + 16 parts) of `model` (555, 653 or 671 bytes) to user performance `n`.
Bytes MakePerformance(int model, int n = 1, std::uint8_t seed = 0);
// A rhythm set (common + 64 notes, 4439 bytes) to user rhythm set `n`.
Bytes MakeRhythm(int n = 1, std::uint8_t seed = 0);
// `count` patches of `model` back to back, numbered from 1.
Bytes MakePatchBank(int model, int count);

// One DT1 message of the older model-46h family (the converter imports their patches):
// F0 41 10 46 12 00 08 a3 00, data, checksum, F7.
Bytes MakeOldModelMessage(std::uint8_t a3, ByteView data);

// True when `message` is F0 .. F7 with the Roland header and a correct checksum.
bool IsValidRolandMessage(ByteView message);

} // namespace orvex::testing
