// Roland DT1/RQ1 framing for model 6Ah, the checksum, the fixed messages and the re-addressing
// of patch, performance and rhythm dumps to a destination in the instrument's memory.
#pragma once

#include "engine/sysex/bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvex {

inline constexpr std::uint8_t kSysExStart = 0xF0;
inline constexpr std::uint8_t kSysExEnd = 0xF7;
inline constexpr std::uint8_t kRolandId = 0x41;
inline constexpr std::uint8_t kModelId = 0x6A;
inline constexpr std::uint8_t kCmdDt1 = 0x12;
inline constexpr std::uint8_t kCmdRq1 = 0x11;

// F0, 41h, device byte (UnitId - 1), 6Ah. Every DT1 and RQ1 message begins with it.
using SysExHeader = std::array<std::uint8_t, 4>;
inline constexpr SysExHeader kDefaultSysExHeader{0xF0, 0x41, 0x10, 0x6A};
inline constexpr int kDefaultUnitId = 17;

// The header for a unit id of 17..32 (device byte 10h..1Fh). The caller clamps the id.
SysExHeader MakeSysExHeader(int unitId);

using Address = std::array<std::uint8_t, 4>;

// In a DT1 message the data start at byte 10 (index 9) and a message of n bytes carries n - 11.
inline constexpr std::size_t kDt1DataOffset = 9;
inline constexpr std::size_t kDt1Overhead = 11;

// Checksum of a message under construction: `message` runs from F0 to the last address, size or
// data byte. Covers everything from the first address byte on.
std::uint8_t RolandChecksum(ByteView message);

Bytes BuildDt1(const SysExHeader& header, const Address& address, ByteView data);
Bytes BuildRq1(const SysExHeader& header, const Address& address, const Address& size);

// Destination address a1 a2 of each builder's targets, or false when the target is out of range.
// Patch: 1..128 user patch, 0 temporary patch, -1..-16 temporary patch of that performance part.
// Performance: 1..32 user performance, 0 temporary performance.
// Rhythm: 1..2 user rhythm set, 0 temporary rhythm set of the rhythm part.
bool PatchTargetAddress(int target, std::uint8_t& a1, std::uint8_t& a2);
bool PerformanceTargetAddress(int target, std::uint8_t& a1, std::uint8_t& a2);
bool RhythmTargetAddress(int target, std::uint8_t& a1, std::uint8_t& a2);

// Re-frame a JV-2080-layout image (645, 671 or 4439 bytes) for a target. The input's own headers,
// addresses, checksums and end bytes are ignored, so normalised images with zero-filled framing
// come out as valid messages. The result has the input's length; it is empty when the input has
// the wrong length or the target is out of range.
Bytes BuildPatchDump(const SysExHeader& header, int target, ByteView patch);
Bytes BuildPerformanceDump(const SysExHeader& header, int target, ByteView performance);
Bytes BuildRhythmDump(const SysExHeader& header, int target, ByteView rhythm);

// The messages the main window builds once at start-up from the header.
struct FixedMessages {
    Bytes gmOn;            // F0 7E 7F 09 01 F7
    Bytes gmOff;           // F0 7E 7F 09 02 F7
    Bytes patchMode;       // DT1 00 00 00 00 <01>
    Bytes performanceMode; // DT1 00 00 00 00 <00>
    Bytes modeRequest;     // RQ1 00 00 00 00, size 00 00 00 01
};
FixedMessages BuildFixedMessages(const SysExHeader& header);

// Length of the next piece to send from `pos`: at most `blockSize` bytes, cut right after the
// first F7 in them. 0 when `pos` is at or past the end (or blockSize is 0).
std::size_t NextSendPiece(ByteView buffer, std::size_t pos, std::size_t blockSize);

// The complete SysEx messages of `data`, back to back: each from an F0 to the next F7, with
// only data bytes and real-time bytes (F8..FF) between. Bytes outside such messages (a file's
// header, text, a message cut off by another status byte or by the end) are left out, so a send
// never puts them on the wire. `dropped` (when given) gets how many bytes were left out.
Bytes CompleteSysExMessages(ByteView data, std::size_t* dropped = nullptr);

} // namespace orvex
