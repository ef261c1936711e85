// The four models of the family, the byte count of every dump area per model, classification of
// byte runs, and normalisation of patch and performance dumps to the JV-2080 layout.
#pragma once

#include "engine/sysex/bytes.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace orvex {

enum Model : int { ModelJV1080 = 1, ModelXP50 = 2, ModelXP80 = 3, ModelJV2080 = 4 };
inline constexpr int kModelCount = 4;
// The model this build edits for and names in its windows; also the canonical layout.
inline constexpr int kTargetModel = ModelJV2080;

enum DumpArea : int {
    AreaUnrecognised = -1,
    AreaEmpty = 0,
    AreaPatch = 1,
    AreaPatchBank = 2,
    AreaPerformance = 3,
    AreaPerfParts = 4,
    AreaRhythm = 5,
    AreaSystem = 6,
    AreaFullDump = 7,
    AreaPerfBank = 8,
    AreaPatchCommon = 9,
    AreaPatchTone = 10,
    AreaPerfCommon = 11,
    AreaPerfPart = 12,
    AreaRhythmNote = 13,
    AreaRhythmBank = 14,
    AreaSystemCommon = 15,
};
inline constexpr int kDumpAreaCount = 15;

// Canonical (JV-2080) message and block lengths used by all editing code.
inline constexpr int kPatchCommonLength = 85;
inline constexpr int kPatchToneLength = 140;
inline constexpr int kPatchLength = 645;
inline constexpr int kPerfCommonLength = 79;
inline constexpr int kPerfPartLength = 37;
inline constexpr int kPerformanceLength = 671;
inline constexpr int kRhythmCommonLength = 23;
inline constexpr int kRhythmNoteLength = 69;
inline constexpr int kRhythmLength = 4439;

// "JV1080", "XP50", "XP80", "JV2080"; empty for a number outside 1..4.
std::string_view ModelName(int model);
// "patch", "patch bank", ... "sys. comm"; empty for a number outside 1..15.
std::string_view DumpAreaName(int area);
// Bytes of a dump of `area` from `model`; 0 outside the table.
std::int32_t DumpSize(int model, int area);

// Classifies a byte count: an area 1..15 (and sets `model`), AreaEmpty or AreaUnrecognised.
// Models are tried 4, 1, 2, 3; any run of 1..128 whole patches of one model is a patch bank.
int IdentifyDumpArea(std::int64_t byteCount, int& model);

// Whole patches (performances) in a run of dumps, and the length of the model that fits.
int CountPatches(std::int64_t byteCount, int& patchLength);
int CountPerformances(std::int64_t byteCount, int& perfLength);

// One patch (643/644/645 bytes) or performance (555/653/671) in the JV-2080 layout; the common
// and part messages are zero-extended with zeroed checksum and end positions, to be re-framed by
// the dump builders. Any other length gives an empty result.
Bytes NormalizePatch(ByteView dump);
Bytes NormalizePerformance(ByteView dump);

// Splits a "perf.+ parts" dump (14639/14752/14785 bytes) into the normalised performance and the
// 16 parts: patches for parts 1-9 and 11-16, the rhythm set (4439 bytes) for part 10. Returns
// false, leaving the outputs untouched, for any other length.
bool SplitPerformanceDump(ByteView dump, Bytes& performance, std::array<Bytes, 16>& parts);

} // namespace orvex
