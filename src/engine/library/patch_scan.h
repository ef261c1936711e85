// Finding the patches in whatever a user opens as a bank: a bare run of patch dumps of any model,
// a SysEx file with other messages around the patches, or a Standard MIDI File.
#pragma once

#include "engine/convert/byte_source.h"
#include "engine/sysex/bytes.h"

#include <string>
#include <vector>

namespace orvex {

// Patches a bank holds at most: the instrument's user patches.
inline constexpr int kBankSlots = 128;

struct FoundPatches {
    std::vector<Bytes> images; // each a 645-byte image in the JV-2080 layout, at most 128
    bool extraIgnored = false; // the input held more than 128 patches
    bool readFailed = false;   // the input could not be read to its end; `images` is empty
};

// True when `dump` is one patch of a model of the family as it stands in a file: a common
// message of 83, 84 or 85 bytes and four tone messages of 140, each F0 41 dev 6A 12 ... F7 with
// 7-bit bytes between. Such a dump is safe to re-frame and send.
bool IsPatchDump(ByteView dump);

// True for a patch dump, and for a 645-byte image made by NormalizePatch from one (whose common
// message has zeros where its checksum and end were): what a bank slot or a drag may hold.
bool IsPatchImage(ByteView patch);

// The patches of the input, in their order. A bare run of patches of one model is read by its
// length (CountPatches), patch by patch; anything else is searched with the converter's
// extraction, after taking the SysEx events out of a MIDI file. A patch that is not IsPatchDump
// is passed over.
FoundPatches FindPatches(ByteSource& input);
FoundPatches FindPatches(ByteView input);

} // namespace orvex
