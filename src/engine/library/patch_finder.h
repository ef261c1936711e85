// Every patch in the bytes of one file, through the converter's recognition, extraction,
// unpacking and import, normalised to the JV-2080 layout.
#pragma once

#include "engine/convert/old_patches.h"
#include "engine/sysex/bytes.h"

#include <string>
#include <vector>

namespace orvex {

// Where a patch came from: a model of the family (Model numbers 1..4) or one of the three
// older model-46h instruments.
enum SourceModel : int {
    SourceJV1080 = 1,
    SourceXP50 = 2, // also the XP-80: both have the same patch length
    SourceXP80 = 3,
    SourceJV2080 = 4,
    SourceOld80 = 11, // model-46h instruments, by their old model number + 10
    SourceOld880 = 12,
    SourceOld1000 = 13,
};
// "JV1080", "XP50", "XP80", "JV2080", "JV-80", "JV-880", "JV-1000"; empty for anything else.
std::string SourceModelName(int model);

// The kinds of file the library takes patches from (the converter's input kinds).
enum class PatchFileKind { Unknown, SysEx, Midi, Svd, Old46 };
// "SysEx", "MIDI", "SVD", "model 46h", "" for Unknown.
const char* PatchFileKindName(PatchFileKind kind);

struct FoundPatch {
    Bytes image;      // 645 bytes, JV-2080 layout, valid messages addressed to the temporary patch
    int model = 0;    // SourceModel
    int position = 0; // 1-based, in the order the patches stand in the file, damaged ones counted
};

struct FilePatches {
    PatchFileKind kind = PatchFileKind::Unknown;
    std::vector<FoundPatch> patches;
    // Patches of the file that were left out, each counted once, and named by position in
    // `damage` ("1 damaged patch left out: 50 (wrong checksum)"; DamageSummary's words).
    int damaged = 0;
    std::string damage;
    bool cutOff = false;             // the file ends inside a patch
    int lastPosition = 0;            // the last position taken, by a patch or a damaged one
    bool moreThanImportable = false; // a model-46h file of more patches than the import takes
    bool externalWaves = false;      // a model-46h tone uses a card or board wave
};

// Classifies `content` as the converter does and takes every patch from it: SysEx files of the
// family as the organizer finds them (FindPatches: any number of patches, any model, damaged
// ones kept in their positions; also a dump cut off inside its last message), MIDI files by their
// SysEx events (whose patches may be of the family or of model 46h), XP-50 disk files by unpacking
// their patch block, model-46h files by the import (external waves get the group `ask` answers).
FilePatches FindFilePatches(ByteView content, const ExternalWaveAsker& ask);

} // namespace orvex
