// EFX types of the multi-effect: type and parameter names, the 12 slot definitions of every
// type, and the pool of value texts (EfxTexts) that the slots index into.
//
// For the rest of params/: this module builds the whole EfxTexts pool (1661 entries) and
// its list starts; nothing else needs to add to it. The EFX rows 1-12 of a patch or performance
// are shown with EfxSlotText(efxType, row, v) and labelled with EfxSlotLabel(efxType, row); row 0
// with EfxTypeText(v). All texts are UTF-8 ("¹" U+00B9, "²" U+00B2, "·" U+00B7).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

inline constexpr int kEfxTypeCount = 40;       // EFX types 0..39
inline constexpr int kEfxSlotCount = 12;       // parameter slots, numbered 1..12
inline constexpr int kEfxParamNameCount = 109; // index 0 is the empty name of an empty slot
inline constexpr int kEfxTextCount = 1661;     // entries of the EfxTexts pool

// Compile-time name tables: EfxTypeNames[type] ("Stereo EQ" ... "Cho/Flanger") and
// EfxParamNames[nameIndex] ("", "Lo Freq [Hz]", ...), names in order of first use by type.
extern const std::array<std::string_view, kEfxTypeCount> EfxTypeNames;
extern const std::array<std::string_view, kEfxParamNameCount> EfxParamNames;

// One parameter slot of one EFX type. An empty slot is 0-127, default 0, nameIndex 0, shown as
// the plain number, labelled "EFX:".
struct EfxParamDef {
    int min = 0;
    int max = 127;
    int defaultValue = 0; // stored by the editors when a type is first shown
    // Pool index of the text of raw value 0: text of v = texts[textBase + v], valid only for v
    // within min..max (SlotText checks that).
    int textBase = 0;
    int nameIndex = 0; // into EfxParamNames
    int ctrlMark = 0;  // 0 none; 1 or 2: the slot that EFX control 1 or 2 moves
    std::string label; // "EFX:" + name, then " ¹" / " ²" for ctrlMark 1 / 2
};

// Where each list of the pool begins (index of its first entry). The formula lists serve
// several rules at an offset: a rule's textBase points at its raw value 0 inside the list.
struct EfxListStarts {
    int numbers = 0;   // "-24" ... "127" (step 1): v, v+1, v-15, v-20, v-24
    int evens = 0;     // "-100" ... "180" (step 2): 2v, 2v-98, 2v-100
    int fives = 0;     // "5" ... "500" (step 5): 5v+5
    int pan = 0;       // "L64" ... "L01", "0", "01R" ... "63R"
    int dryEffect = 0; // "D100:0E" ... "D0:100E"
    int aToB = 0;      // "A100:0B" ... "A0:100B"
    // lists[n] is the start of list Ln, n = 1..22 (lists[0] unused). L3 has no entries of its
    // own: it is the first 17 entries of L18 (the same frequencies before the final "---").
    std::array<int, 23> lists{};
};

// Entry counts of L1..L22 (index 0 unused), the same for every model.
inline constexpr std::array<int, 23> kEfxListLengths = {
    0, 2, 2, 17, 5, 4, 126, 126, 2, 2, 4, 4, 126, 3, 126, 2, 127, 2, 18, 126, 121, 6, 4};

struct EfxTables {
    std::vector<std::string> texts; // EfxTexts: kEfxTextCount entries
    EfxListStarts starts;
    // EfxParamDefs, indexed [type][slot - 1]; use Def() for 1-based slots.
    std::array<std::array<EfxParamDef, kEfxSlotCount>, kEfxTypeCount> paramDefs;

    // Precondition: 0 <= type < 40, 1 <= slot <= 12 (see IsEfxSlot).
    const EfxParamDef& Def(int type, int slot) const { return paramDefs[type][slot - 1]; }

    // Text of raw value v of a slot: texts[textBase + v] for v within min..max. A value outside
    // the slot's range, or a type or slot that does not exist, gives the plain decimal number
    // (never an entry of a neighbouring list, never a read past the pool).
    std::string SlotText(int type, int slot, int v) const;
    // The slot's label; "EFX:" for a type or slot that does not exist.
    std::string_view SlotLabel(int type, int slot) const;
};

// True for 0 <= type < 40 and 1 <= slot <= 12.
constexpr bool IsEfxSlot(int type, int slot) {
    return type >= 0 && type < kEfxTypeCount && slot >= 1 && slot <= kEfxSlotCount;
}

// Builds the tables for a model code (engine/sysex/models.h). Only L14 depends on it: the
// JV-2080 runs 0.10-7.90, 8.0-13.8, 14-20; every other model runs 0.05-3.95, 4.0-7.0,
// 7.5-10.0; both end with the same ten note values.
EfxTables BuildEfxTables(int model);

// The tables of the build's target model (kTargetModel), built on first use (thread-safe),
// read-only for the rest of the run.
const EfxTables& GetEfxTables();

// Shorthands on GetEfxTables().
// EfxTypeNames[type]; the decimal number for a type outside 0..39.
std::string EfxTypeText(int type);
// GetEfxTables().SlotText / SlotLabel.
std::string EfxSlotText(int efxType, int slot, int v);
std::string_view EfxSlotLabel(int efxType, int slot);
// True when v lies within the slot's min..max (false for a slot that does not exist).
bool EfxValueInRange(int efxType, int slot, int v);

} // namespace orvex
