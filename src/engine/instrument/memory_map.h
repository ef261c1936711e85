// The JV-2080 memory map as the virtual instrument holds it: every block (one DT1 message's worth
// of data) with its address and length, and the address range each dump area covers.
#pragma once

#include "engine/sysex/roland.h"

#include <cstdint>
#include <span>

namespace orvex {

// Addresses and sizes are 4 bytes of 7 bits each, so they are compared and added as 28-bit
// numbers: 11 00 10 7F + 1 is 11 00 11 00.
using LinearAddress = std::uint32_t;
inline constexpr LinearAddress kAddressSpace = 1u << 28;

constexpr LinearAddress ToLinear(const Address& a) {
    return (LinearAddress{a[0] & 0x7Fu} << 21) | (LinearAddress{a[1] & 0x7Fu} << 14) |
           (LinearAddress{a[2] & 0x7Fu} << 7) | LinearAddress{a[3] & 0x7Fu};
}
constexpr Address FromLinear(LinearAddress v) {
    return {static_cast<std::uint8_t>((v >> 21) & 0x7F),
            static_cast<std::uint8_t>((v >> 14) & 0x7F), static_cast<std::uint8_t>((v >> 7) & 0x7F),
            static_cast<std::uint8_t>(v & 0x7F)};
}

// One block: the data of one DT1 message of a full dump.
struct MemoryBlock {
    LinearAddress start = 0;  // address of its first data byte
    std::uint16_t length = 0; // data bytes (message length - 11)
    std::uint32_t offset = 0; // where its data sit in the instrument's memory image
};

// The blocks in address order:
//   00 00 00 00       system common, 98 data bytes (byte 0 sound mode, 02..05 patch reference)
//   00 00 10 00       scale tune of patch mode, 00 00 11 00 .. 00 00 20 00 of parts 1-16 (12 each)
//   01 00 00 00       temporary performance (common 68, parts at 10 00 .. 1F 00, 26 each)
//   02 pp 00 00       temporary patch of part pp+1 (pp = 0..15 except 9): common 74 at 00 00,
//                     tones at 10 00, 12 00, 14 00, 16 00 (129 each)
//   02 09 00 00       temporary rhythm set of part 10: common 12, notes 35..98 at 23 00 .. 62 00
//   (58) 03 00 00 00       temporary patch (patch mode) 10 nn 00 00       user performance nn+1 (nn
//   = 0..31) 10 40 / 10 41     user rhythm sets 1 and 2 11 nn 00 00       user patch nn+1 (nn =
//   0..127)
// So the system block makes a 500-byte dump and all of memory 128,840 bytes.
std::span<const MemoryBlock> Jv2080Blocks();
// Total data bytes of all blocks (the size of the memory image).
std::uint32_t Jv2080MemoryBytes();

// Index of the block that holds `address`, or -1 when it lies in no block.
int FindBlock(LinearAddress address);
// Index of the first block that ends after `address` (Jv2080Blocks().size() when none does).
std::size_t FirstBlockEndingAfter(LinearAddress address);

// The RQ1 range (start address and size) whose answer is the dump area `area` (1..15) of the
// JV-2080 column, as the instrument's panel dump sends it: the temporary patch for "patch", the
// temporary performance, the temporary rhythm set of part 10, the system block, all of memory,
// the user banks, and the first message of each for the single-message areas (patch common and
// tone 1 of the temporary patch, performance common and part 1, rhythm note 35, system common).
// False for an area outside 1..15.
bool DumpAreaRange(int area, Address& start, Address& size);

// How many bytes the JV-2080 answers `request` with, so a receive can show how far it is: for
// each RQ1 of it (F0 41 dev 6A 11, address, size, checksum, F7), one DT1 message of 11 bytes plus
// the data for each block the range covers. 0 (not known) when the request holds anything else
// or a range with no block in it. Another model's blocks differ in length a little, so its answer
// may end a few percent away from this.
std::int64_t ExpectedAnswerLength(ByteView request);

} // namespace orvex
