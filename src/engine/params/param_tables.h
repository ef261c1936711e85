// The parameter tables of the JV-2080 data blocks: where every parameter of a patch, performance
// and rhythm image lives, its range and size, and the patch groups of the model.
#pragma once

#include "engine/params/value_rule.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace orvex {

// What part of a sound a patch row shapes, for tools that treat a sound by its parts (finding
// similar sounds, varying some parts while others are held). Envelope times and levels are
// Envelopes whatever stage they drive; the tone switch, wave and key or velocity ranges and the
// structures are Waves; None is a row that is no part of the sound (the patch category).
enum class ParamGroup : std::uint8_t {
    None,
    Waves,
    Pitch,
    Filter,
    Amplifier,
    Envelopes,
    Lfos,
    Controllers,
    Output,
    Effects, // the EFX type and its slots, chorus and reverb
};

// One parameter of a patch EFX block, patch common, patch tone or rhythm note. `pos` is the
// 1-based position of its first byte in the image, for the first block of its kind (tone 1, the
// first note); `offset` is its address inside the block. A 2-byte value is two 4-bit nibbles,
// high first. `rule` names the texts its values show.
// The part of a block a row belongs to, as the editor's GOTO menu reaches it.
enum class ParamSection : std::uint8_t { None, Wave, Control, Lfo, Pitch, Tvf, Tva, Pan };
// The envelope whose times (T1-T4, first) and levels a row holds.
enum class ParamEnvelope : std::uint8_t { None, Pitch, Tvf, Tva };
// A row that other code treats by what it does rather than by its value: the switch that turns
// a tone (or a rhythm note) on; the lower and upper ends of a range (the upper end is the next
// row), which never pass each other; a velocity curve, which the editor shows as a picture; a
// part's voice reserve, which the other parts' reserves limit.
enum class ParamRole : std::uint8_t {
    None,
    Switch,
    RangeLower,
    RangeUpper,
    VelocityCurve,
    VoiceReserve,
};

struct ParamDef {
    std::string_view name;
    int offset = 0;
    int min = 0;
    int max = 0;
    int size = 1;
    int pos = 0;
    ValueRule rule = ValueRule::Unset;
    ParamGroup group = ParamGroup::None; // patch rows only
    ParamSection section = ParamSection::None;
    ParamEnvelope envelope = ParamEnvelope::None;
    ParamRole role = ParamRole::None;
};

// The first row of `table` in `section`, holding `envelope` (its time T1) or playing `role`; -1
// when none.
int FirstRowOf(std::span<const ParamDef> table, ParamSection section);
int FirstRowOf(std::span<const ParamDef> table, ParamEnvelope envelope);
int FirstRowOf(std::span<const ParamDef> table, ParamRole role);

// The first row of `table` that shows `rule`, -1 when none: how a block finds the rows whose
// values other rows' texts depend on (its EFX type, wave source and wave group).
int RowWithRule(std::span<const ParamDef> table, ValueRule rule);
// The rows of `table` whose value texts depend on the value of `row`: a wave's group and number
// follow its source, its number its group. Empty for any other row.
std::vector<int> RowsFollowing(std::span<const ParamDef> table, int row);
// Whether a row is one of the three that name a wave together (source, group, number).
bool IsWaveRow(const ParamDef& def);

// Offset of the EFX type in the patch common; EFX slot n (1..12) follows at this offset + n.
inline constexpr int kEfxTypeOffset = 0x0C;
// The EFX slot (1..12) a row of PatchEfxParams with rule EfxSlot addresses.
constexpr int EfxSlotOf(const ParamDef& def) {
    return def.offset - kEfxTypeOffset;
}

inline constexpr int kPatchEfxRows = 32;
inline constexpr int kPatchCommonRows = 29;
inline constexpr int kPatchToneRows = 128;
inline constexpr int kRhythmNoteRows = 57;

// Image position of row 0 of each table; every following row starts right after the previous one.
inline constexpr int kPatchEfxFirstPos = 22;
inline constexpr int kPatchCommonFirstPos = 54;
inline constexpr int kPatchToneFirstPos = 95;
inline constexpr int kRhythmNoteFirstPos = 33;

// Distance between tone blocks in a patch image and note blocks in a rhythm image.
inline constexpr int kToneStride = 140;
inline constexpr int kNoteStride = 69;

// The EFX, chorus and reverb block of the patch common (rows 1-12 are the EFX slots, labelled
// by the EFX type's slot definitions).
extern const std::array<ParamDef, kPatchEfxRows> PatchEfxParams;
extern const std::array<ParamDef, kPatchCommonRows> PatchCommonParams;
extern const std::array<ParamDef, kPatchToneRows> PatchToneParams;
extern const std::array<ParamDef, kRhythmNoteRows> RhythmNoteParams;

// Rows that code addresses by number: each is the row of its tag (role or rule) in its table,
// which the tables check as they are built, so a row moved in a table cannot leave its name
// behind. The upper end of a range is the row after its lower end.
inline constexpr int kToneSwitchRow = 0; // ParamRole::Switch
inline constexpr int kWaveSourceRow = 1; // the rules WaveSource, WaveGroup, WaveNumber
inline constexpr int kWaveGroupRow = 2;
inline constexpr int kWaveNameRow = 3;
inline constexpr int kVelocityLowerRow = 11; // ParamRole::RangeLower and RangeUpper
inline constexpr int kVelocityUpperRow = 12;
inline constexpr int kKeyLowerRow = 13;
inline constexpr int kKeyUpperRow = 14;
inline constexpr int kEfxTypeRow = 0;      // of PatchEfxParams: the rule EfxType
inline constexpr int kRhythmSwitchRow = 0; // of RhythmNoteParams, as the tone's rows
inline constexpr int kRhythmWaveSourceRow = 1;
inline constexpr int kRhythmWaveGroupRow = 2;
inline constexpr int kRhythmWaveNameRow = 3;

// The performance-common parameters outside its EFX block. `offset` is the data offset in the
// performance common message; the image position is 10 + offset.
struct PerfCommonDef {
    std::string_view name;
    int min = 0;
    int max = 0;
    int offset = 0;
    int size = 1;
    ValueRule rule = ValueRule::Unset;
};

inline constexpr int kPerfCommonRowsMax = 7;
extern const std::array<PerfCommonDef, kPerfCommonRowsMax> PerfCommonParams;

// How many of those rows a model's performance common carries: 3 (JV-1080), 5 (XP-50, XP-80),
// 7 (JV-2080); 0 for an unknown model.
int PerfCommonRowCount(int model);
// The first PerfCommonRowCount(model) rows.
std::span<const PerfCommonDef> PerfCommonRows(int model);

inline constexpr int kPerfParts = 16;
inline constexpr int kPerfPartRows = 22;

// One part parameter, with its DT1 address (high byte: third address byte, 10h + part for part
// blocks, 00h for the performance common; low byte: the offset) and its image position per part.
struct PerfPartDef {
    std::string_view name;      // long label
    std::string_view shortName; // column header; empty for rows 0-2
    int min = 0;
    int max = 0;
    int size = 1;
    ValueRule rule = ValueRule::Unset;
    ParamRole role = ParamRole::None;
    std::array<std::uint16_t, kPerfParts> address{};
    std::array<int, kPerfParts> pos{};
};

// Rows in display order; row 7 ("Voice Reserve") lives in the performance common.
extern const std::array<PerfPartDef, kPerfPartRows> PerfPartParams;
// Rows of PerfPartParams by number, checked against their roles as the table is built.
inline constexpr int kVoiceReserveRow = 7;  // ParamRole::VoiceReserve
inline constexpr int kKeyRangeLowerRow = 8; // ParamRole::RangeLower and RangeUpper
inline constexpr int kKeyRangeUpperRow = 9;

// Position of the performance EFX block relative to the patch one: the performance common has
// "EFX Source" first, so every EFX row sits one byte later.
inline constexpr int kPerfEfxPosShift = 1;

// A bank group the instrument can select patches from.
struct PatchGroup {
    std::string_view name; // three characters
    bool optional = false; // expansion boards and cards may be absent
    bool present = false;  // built-in groups; the expansion check sets it for optional ones
    std::uint8_t bankMsb = 0;
    std::uint8_t bankLsb = 0;
    int waveSource = 0; // 0 internal, 1 PCM card, 2 expansion board
    int groupId = 0;    // overwritten by the expansion check for optional groups
};

// The groups of a model, in bank order. The JV-2080 has 15; the JV-1080 lacks "PRE" and XPE-XPH
// and has a "PCM" group before "CRD"; the XP-50 and XP-80 lack "PRE" and XPE-XPH.
std::vector<PatchGroup> BuildPatchGroups(int model);
// BuildPatchGroups of the build's target model, as a fresh copy the caller may update.
std::vector<PatchGroup> PatchGroups();

// A value from an image: one byte, or two nibbles (high first) for size 2. `pos` is 1-based.
// Positions outside the image read as 0.
int ReadImageValue(std::span<const std::uint8_t> image, int pos, int size);
// Stores a value as one byte, or as value / 16 and value % 16. Positions outside the image are
// left alone.
void WriteImageValue(std::span<std::uint8_t> image, int pos, int size, int value);

} // namespace orvex
