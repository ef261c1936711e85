// Fixtures of the converter tests: XP-50 disk files packed from unpacked records, model-46h
// patch dumps of the three old models, and MIDI files holding SysEx events.
#pragma once

#include "engine/sysex/bytes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::testing {

// The inverse of UnpackBits for a layout string: packs the parameter bytes of `unpacked` (one
// byte per layout character; an "8" takes its value from the nibble pair at its position and the
// next) into the bit stream, least significant bit first. Returns the whole bytes needed.
Bytes PackRecord(std::string_view layout, ByteView unpacked);

// An unpacked record for `layout` with a value of the right width in every parameter byte (0 in
// "0" positions), drawn from `seed`.
Bytes RandomRecord(std::string_view layout, std::uint32_t seed);

// One SVD block entry: signature and the block's bytes.
struct SvdBlock {
    std::string signature;
    Bytes data;
};
// An SVD file: "??SVD..." directory with an entry for every block, "XP50" at offset 20, then
// the blocks back to back.
Bytes MakeSvdFile(const std::vector<SvdBlock>& blocks);

// One old patch of `model` (1..3) from its common data (34 bytes) and four tone data blocks
// (115, 116 or 117 bytes each).
Bytes MakeOldPatch(int model, ByteView common, const std::vector<Bytes>& tones);
// Old common and tone data with deterministic 7-bit values; the tone's wave is internal.
Bytes OldCommonData(std::uint8_t seed);
Bytes OldToneData(int model, std::uint8_t seed);
// `count` patches of `model` back to back.
Bytes MakeOldPatches(int model, int count);

// A format-0 MIDI file holding the messages as SysEx events; with `splitAt` > 0 every message
// longer than that is split into an F0 packet of `splitAt` bytes and F7 continuation packets.
Bytes MakeMidiFile(const std::vector<Bytes>& messages, std::size_t splitAt = 0);
// All complete messages of a SysEx byte string, in order.
std::vector<Bytes> SplitMessages(ByteView sysex);

} // namespace orvex::testing
