// Finding the patches in whatever a user opens as a bank: a run of patch dumps of any model, a
// SysEx file with other messages around the patches, or a Standard MIDI File. Every caller that
// numbers the patches of a file (the organizer, the bank viewer, the library, orvex-tool) takes
// them from here, so all of them agree on every position.
#pragma once

#include "engine/convert/byte_source.h"
#include "engine/sysex/bytes.h"

#include <climits>
#include <string>
#include <vector>

namespace orvex {

// Patches a bank holds at most: the instrument's user patches.
inline constexpr int kBankSlots = 128;

// Why a patch of the input was left out.
enum class PatchDamage {
    NoEnd,           // a message stops before its F7 (another F0 or the end of the input)
    StatusByte,      // a byte of 80h or more between F0 and F7
    WrongLength,     // a message too short or too long for a patch (a stray F7, a lost byte)
    WrongChecksum,   // a message of the right length whose checksum does not fit
    MissingMessages, // fewer than the five messages of a patch
    NotSysEx,        // between two patches, bytes as long as a patch that are no message
};
// "wrong checksum", "a message of the wrong length", ...
const char* PatchDamageText(PatchDamage damage);

struct DamagedPatch {
    int position = 0; // 1-based, as the patch stood among the others
    PatchDamage damage = PatchDamage::MissingMessages;
    bool cut = false; // the patch the input was cut off in
};

struct FoundPatches {
    // One entry a position, in the order the patches stand: a 645-byte image in the JV-2080
    // layout, or empty where a damaged patch stood. At most the maximum asked for.
    std::vector<Bytes> images;
    // The model of each position's patch as it stood in the input (1..4); 0 where damaged.
    std::vector<int> models;
    // The positions whose patch was left out, in order.
    std::vector<DamagedPatch> damaged;
    bool cutOff = false;       // the input ends inside a patch (a partly received dump)
    bool extraIgnored = false; // the input held more patches than the maximum
    bool readFailed = false;   // the input could not be read to its end; nothing is found

    // Positions holding an image.
    int WholeCount() const;
};

// What was left out, for a message: "1 damaged patch left out: 50 (wrong checksum)" and "cut off
// after 46 whole patches, patch 47 left out", joined by "; "; empty when nothing was.
std::string DamageSummary(const FoundPatches& found);

// True when `dump` is one patch of a model of the family as it stands in a file: a common
// message of 83, 84 or 85 bytes and four tone messages of 140, each F0 41 dev 6A 12 ... F7 with
// 7-bit bytes between. Such a dump is safe to re-frame and send.
bool IsPatchDump(ByteView dump);

// True for a patch dump, and for a 645-byte image made by NormalizePatch from one (whose common
// message has zeros where its checksum and end were): what a bank slot or a drag may hold.
bool IsPatchImage(ByteView patch);

// The patches of the input, in their order: each a common message and four tone messages, every
// one whole (F0 to F7, 7-bit bytes, right checksum); a MIDI file's SysEx events are searched.
// Messages of other kinds around them are passed over. A damaged patch keeps its position as
// an empty entry, so the patches after it keep theirs: how many positions a stretch of damaged
// messages (or of bytes that are no message, between patches) takes follows from its length,
// and never more than the user-patch addresses of the whole patches around it leave free; a few
// stray bytes take none.
FoundPatches FindPatches(ByteSource& input, int maximum = kBankSlots);
FoundPatches FindPatches(ByteView input, int maximum = kBankSlots);

} // namespace orvex
