// The EFX type tables: names, the slot data of the 40 types, and the building of the EfxTexts
// pool and of the 480 slot definitions.
#include "engine/params/efx_types.h"

#include "engine/sysex/models.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace orvex {

namespace {

constexpr std::string_view kOffText = "---";

// The position is the raw type number, the same one that kSlots and kCopies use. A missing entry
// at the end would compile and leave an empty name, so keep the list as long as kEfxTypeCount.
constexpr std::array<std::string_view, kEfxTypeCount> kTypeNames = {
    "Stereo EQ",
    "Overdrive",
    "Distortion",
    "Phaser",
    "Spectrum",
    "Enhancer",
    "Auto Wah",
    "Rotary",
    "Compressor",
    "Limiter",
    "Hexa Chorus",
    "Tremolo Cho.",
    "Space D",
    "Stereo Cho.",
    "Stereo Flng.",
    "Step Flanger",
    "Stereo Delay",
    "Modul. Delay",
    "Triple-tap Delay",
    "Quad-tap Delay",
    "Time Control Delay",
    "2V. Pitch Shifter",
    "FBK Pitch Shifter",
    "Reverb",
    "Gate Reverb",
    "Ovrdrv-Cho.",
    "Ovrdrv-Flng.",
    "Ovrdrv-Delay",
    "Dist-Chorus",
    "Dist-Flanger",
    "Dist-Delay",
    "Enh-Chorus",
    "Enh-Flanger",
    "Enh-Delay",
    "Cho-Delay",
    "Flng-Delay",
    "Cho-Flanger",
    "Cho/Delay",
    "Flng/Delay",
    "Cho/Flanger",
};

// In order of first use in the slot table below; 0 is the name of an empty slot.
constexpr std::array<std::string_view, kEfxParamNameCount> kParamNames = {
    "",
    "Lo Freq [Hz]",
    "Lo Gain [dB]",
    "Hi Freq [Hz]",
    "Hi Gain [dB]",
    "Pkg 1 F [Hz]",
    "Pkg 1 Q",
    "Pkg 1 G [dB]",
    "Pkg 2 F [Hz]",
    "Pkg 2 Q",
    "Pkg 2 G [dB]",
    "Output Lev",
    "Drive",
    "Output Pan",
    "Amp Type",
    "Manual [Hz]",
    "Rate [Hz]",
    "Depth",
    "Resonance",
    "Mix Level",
    "250 Hz",
    "500 Hz",
    "1000 Hz",
    "1250 Hz",
    "2000 Hz",
    "3150 Hz",
    "4000 Hz",
    "8000 Hz",
    "Band Width",
    "Sensitivity",
    "Filter Type",
    "Manual",
    "Peak",
    "Hi Slow Rate [Hz]",
    "Lo Slow Rate [Hz]",
    "Hi Fast Rate [Hz]",
    "Lo Fast Rate [Hz]",
    "Speed",
    "Hi Accel.",
    "Lo Accel.",
    "Hi Level",
    "Lo Level",
    "Separation",
    "Sustain",
    "Attack",
    "Post Gain",
    "Lo Gain",
    "Hi Gain",
    "Threshold",
    "Release",
    "Ratio",
    "Pre Delay Time [ms]",
    "Pre Delay Dev.",
    "Depth Dev.",
    "Pan Dev.",
    "Balance",
    "Chorus rate [Hz]",
    "Tremolo rate [Hz]",
    "Phase",
    "Cutoff [Hz]",
    "Feedback [%]",
    "Step Rate",
    "Feedback Mode",
    "Delay Time L [ms]",
    "Delay Time R [ms]",
    "Phase L",
    "Phase R",
    "HF Damp [Hz]",
    "Delay Time C [ms]",
    "Level L",
    "Level R",
    "Level C",
    "Delay Time 1 [ms]",
    "Delay Time 2 [ms]",
    "Delay Time 3 [ms]",
    "Delay Time 4 [ms]",
    "Level 1",
    "Level 2",
    "Level 3",
    "Level 4",
    "Delay Time [ms]",
    "Acceleration",
    "Pitch Shift mode",
    "Coarse Pitch A",
    "Coarse Pitch B",
    "Fine Pitch A",
    "Fine Pitch B",
    "Predelay Time A [ms]",
    "Predelay Time B [ms]",
    "Output Pan A",
    "Output Pan B",
    "Level Balance",
    "Coarse Pitch",
    "Fine Pitch",
    "Reverb Type",
    "Reverb Time",
    "Gate Time",
    "Pan",
    "Chorus Predelay [ms]",
    "Chorus Depth",
    "Chorus Balance",
    "Delay Feedback [%]",
    "Delay HF Damp [Hz]",
    "Delay Balance",
    "Flanger Predelay [ms]",
    "Flanger Rate [Hz]",
    "Flanger Depth",
    "Flanger Feedback [%]",
    "Flanger Balance",
};

// How a slot turns its raw value into text: a formula on v or one of the lists L1..L22.
enum class R : std::uint8_t {
    // For each rule the pool holds the texts of consecutive raw values side by side, so a text is
    // found at the base from TextBaseOf plus the raw value. A new rule needs a run of texts with
    // that property.
    V,
    VPlus1,
    VMinus15,
    VMinus20,
    // Raw 0 to 36 show as -24 to 12, so the default of 24 in the pitch slots reads "0".
    VMinus24,
    // Raw 0 to 90 show as 0 to 180 in steps of two.
    Twice,
    // Raw 0 to 98 show as -98 to 98, with 0 at raw 49. A default of 59 therefore reads "20" and
    // one of 89 reads "80".
    TwiceMinus98,
    TwiceMinus100,
    // Five times the raw value plus 5: raw 0 shows 5 and raw 99 shows 500.
    FivePlus5,
    Pan,
    DryEffect,
    AToB,
    // L1 to L22 must stay consecutive and in this order. TextBaseOf gets the list number from the
    // distance to L1, so an enumerator inserted among them would shift the lists after it.
    L1,
    L2,
    L3,
    L4,
    L5,
    L6,
    L7,
    L8,
    L9,
    L10,
    L11,
    L12,
    L13,
    L14,
    L15,
    L16,
    L17,
    L18,
    L19,
    L20,
    L21,
    L22,
};

// Runs only at compile time, where reaching the throw is a build error. A misspelt name in kSlots
// therefore stops the build. The search starts at 1, which keeps index 0 for empty slots and
// rejects an empty name as well.
consteval int ParamNameIndex(std::string_view name) {
    for (std::size_t i = 1; i < kParamNames.size(); ++i) {
        if (kParamNames[i] == name) {
            return static_cast<int>(i);
        }
    }
    throw std::logic_error("EFX parameter name missing from the name table");
}

// One row of kSlots as written by hand. BuildDefs turns it into an EfxParamDef, replacing the rule
// by a position in the text pool.
struct SlotData {
    int type;
    // Counts from 1, while the definitions are stored from 0, so BuildDefs subtracts one. Gaps are
    // allowed: type 13 has no slot 7, and that slot stays empty.
    int slot;
    int nameIndex;
    // 0 for no mark; 1 and 2 add a superscript ¹ or ² to the slot's label.
    int ctrlMark;
    int min;
    // Inclusive, and it must not go beyond the last text of the rule's list. Nothing checks this,
    // and a larger value would show texts of whatever list follows in the pool.
    int max;
    // A raw value, not the shown one: 15 under VMinus15 means 0 dB.
    int defaultValue;
    R rule;

    consteval SlotData(int t, int s, std::string_view name, int mark, int lo, int hi, int def, R r)
        : type(t), slot(s), nameIndex(ParamNameIndex(name)), ctrlMark(mark), min(lo), max(hi),
          defaultValue(def), rule(r) {}
};

// Used slots of every type, in type order. Types 28-30 and 37-39 start as copies of the types
// in kCopies, so only their differing slots appear here.
constexpr SlotData kSlots[] = {
    {0, 1, "Lo Freq [Hz]", 0, 0, 1, 0, R::L1},
    {0, 2, "Lo Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {0, 3, "Hi Freq [Hz]", 0, 0, 1, 0, R::L2},
    {0, 4, "Hi Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {0, 5, "Pkg 1 F [Hz]", 0, 0, 16, 7, R::L3},
    {0, 6, "Pkg 1 Q", 0, 0, 4, 1, R::L4},
    {0, 7, "Pkg 1 G [dB]", 0, 0, 30, 15, R::VMinus15},
    {0, 8, "Pkg 2 F [Hz]", 0, 0, 16, 7, R::L3},
    {0, 9, "Pkg 2 Q", 0, 0, 4, 1, R::L4},
    {0, 10, "Pkg 2 G [dB]", 0, 0, 30, 15, R::VMinus15},
    {0, 11, "Output Lev", 1, 0, 127, 127, R::V},
    {1, 1, "Drive", 1, 0, 127, 127, R::V},
    {1, 2, "Output Pan", 2, 0, 127, 64, R::Pan},
    {1, 3, "Amp Type", 0, 0, 3, 0, R::L5},
    {1, 4, "Lo Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {1, 5, "Hi Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {1, 6, "Output Lev", 0, 0, 127, 127, R::V},
    {2, 1, "Drive", 1, 0, 127, 127, R::V},
    {2, 2, "Output Pan", 2, 0, 127, 64, R::Pan},
    {2, 3, "Amp Type", 0, 0, 3, 3, R::L5},
    {2, 4, "Lo Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {2, 5, "Hi Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {2, 6, "Output Lev", 0, 0, 127, 127, R::V},
    {3, 1, "Manual [Hz]", 1, 0, 125, 30, R::L6},
    {3, 2, "Rate [Hz]", 2, 0, 125, 19, R::L7},
    {3, 3, "Depth", 0, 0, 127, 64, R::V},
    {3, 4, "Resonance", 0, 0, 127, 0, R::V},
    {3, 5, "Mix Level", 0, 0, 127, 127, R::V},
    {3, 6, "Output Pan", 0, 0, 127, 64, R::Pan},
    {3, 7, "Output Lev", 0, 0, 127, 127, R::V},
    {4, 1, "250 Hz", 0, 0, 30, 15, R::VMinus15},
    {4, 2, "500 Hz", 0, 0, 30, 15, R::VMinus15},
    {4, 3, "1000 Hz", 0, 0, 30, 15, R::VMinus15},
    {4, 4, "1250 Hz", 0, 0, 30, 15, R::VMinus15},
    {4, 5, "2000 Hz", 0, 0, 30, 15, R::VMinus15},
    {4, 6, "3150 Hz", 0, 0, 30, 15, R::VMinus15},
    {4, 7, "4000 Hz", 0, 0, 30, 15, R::VMinus15},
    {4, 8, "8000 Hz", 0, 0, 30, 15, R::VMinus15},
    {4, 9, "Band Width", 0, 0, 4, 0, R::VPlus1},
    {4, 10, "Output Pan", 1, 0, 127, 64, R::Pan},
    {4, 11, "Output Lev", 2, 0, 127, 127, R::V},
    {5, 1, "Sensitivity", 1, 0, 127, 127, R::V},
    {5, 2, "Mix Level", 2, 0, 127, 64, R::V},
    {5, 3, "Lo Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {5, 4, "Hi Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {5, 5, "Output Lev", 0, 0, 127, 127, R::V},
    {6, 1, "Filter Type", 0, 0, 1, 0, R::L8},
    {6, 2, "Rate [Hz]", 1, 0, 125, 19, R::L7},
    {6, 3, "Depth", 0, 0, 127, 64, R::V},
    {6, 4, "Sensitivity", 0, 0, 127, 0, R::V},
    {6, 5, "Manual", 2, 0, 127, 64, R::V},
    {6, 6, "Peak", 0, 0, 127, 100, R::V},
    {6, 7, "Output Lev", 0, 0, 127, 127, R::V},
    {7, 1, "Hi Slow Rate [Hz]", 0, 0, 125, 39, R::L7},
    {7, 2, "Lo Slow Rate [Hz]", 0, 0, 125, 39, R::L7},
    {7, 3, "Hi Fast Rate [Hz]", 0, 0, 125, 121, R::L7},
    {7, 4, "Lo Fast Rate [Hz]", 0, 0, 125, 121, R::L7},
    {7, 5, "Speed", 1, 0, 1, 0, R::L9},
    {7, 6, "Hi Accel.", 0, 0, 15, 10, R::V},
    {7, 7, "Lo Accel.", 0, 0, 15, 10, R::V},
    {7, 8, "Hi Level", 0, 0, 127, 127, R::V},
    {7, 9, "Lo Level", 0, 0, 127, 127, R::V},
    {7, 10, "Separation", 0, 0, 127, 127, R::V},
    {7, 11, "Output Lev", 2, 0, 127, 127, R::V},
    {8, 1, "Sustain", 0, 0, 127, 127, R::V},
    {8, 2, "Attack", 0, 0, 127, 64, R::V},
    {8, 3, "Output Pan", 1, 0, 127, 64, R::Pan},
    {8, 4, "Post Gain", 0, 0, 3, 0, R::L10},
    {8, 5, "Lo Gain", 0, 0, 30, 15, R::VMinus15},
    {8, 6, "Hi Gain", 0, 0, 30, 15, R::VMinus15},
    {8, 7, "Output Lev", 2, 0, 127, 127, R::V},
    {9, 1, "Threshold", 0, 0, 127, 64, R::V},
    {9, 2, "Release", 0, 0, 127, 32, R::V},
    {9, 3, "Ratio", 0, 0, 3, 2, R::L11},
    {9, 4, "Output Pan", 1, 0, 127, 64, R::Pan},
    {9, 5, "Post Gain", 0, 0, 3, 1, R::L10},
    {9, 6, "Lo Gain", 0, 0, 30, 15, R::VMinus15},
    {9, 7, "Hi Gain", 0, 0, 30, 15, R::VMinus15},
    {9, 8, "Output Lev", 2, 0, 127, 127, R::V},
    {10, 1, "Pre Delay Time [ms]", 0, 0, 125, 5, R::L12},
    {10, 2, "Rate [Hz]", 1, 0, 125, 9, R::L7},
    {10, 3, "Depth", 0, 0, 127, 20, R::V},
    {10, 4, "Pre Delay Dev.", 0, 0, 20, 0, R::V},
    {10, 5, "Depth Dev.", 0, 0, 40, 20, R::VMinus20},
    {10, 6, "Pan Dev.", 0, 0, 20, 20, R::V},
    {10, 7, "Balance", 2, 0, 100, 50, R::DryEffect},
    {10, 8, "Output Lev", 0, 0, 127, 127, R::V},
    {11, 1, "Pre Delay Time [ms]", 0, 0, 125, 0, R::L12},
    {11, 2, "Chorus rate [Hz]", 0, 0, 125, 9, R::L7},
    {11, 3, "Depth", 0, 0, 127, 50, R::V},
    {11, 4, "Tremolo rate [Hz]", 1, 0, 125, 39, R::L7},
    {11, 5, "Separation", 0, 0, 127, 127, R::V},
    {11, 6, "Phase", 0, 0, 90, 90, R::Twice},
    {11, 7, "Balance", 2, 0, 100, 50, R::DryEffect},
    {11, 8, "Output Lev", 0, 0, 127, 127, R::V},
    {12, 1, "Pre Delay Time [ms]", 0, 0, 125, 10, R::L12},
    {12, 2, "Chorus rate [Hz]", 1, 0, 125, 9, R::L7},
    {12, 3, "Depth", 0, 0, 127, 20, R::V},
    {12, 4, "Phase", 0, 0, 90, 90, R::Twice},
    {12, 5, "Lo Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {12, 6, "Hi Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {12, 7, "Balance", 2, 0, 100, 50, R::DryEffect},
    {12, 8, "Output Lev", 0, 0, 127, 127, R::V},
    {13, 1, "Filter Type", 0, 0, 2, 2, R::L13},
    {13, 2, "Cutoff [Hz]", 0, 0, 16, 7, R::L3},
    {13, 3, "Pre Delay Time [ms]", 0, 0, 125, 10, R::L12},
    {13, 4, "Chorus rate [Hz]", 1, 0, 125, 9, R::L7},
    {13, 5, "Depth", 0, 0, 127, 20, R::V},
    {13, 6, "Phase", 0, 0, 90, 90, R::Twice},
    {13, 8, "Lo Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {13, 9, "Hi Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {13, 10, "Balance", 2, 0, 100, 50, R::DryEffect},
    {13, 11, "Output Lev", 0, 0, 127, 127, R::V},
    {14, 1, "Filter Type", 0, 0, 2, 2, R::L13},
    {14, 2, "Cutoff [Hz]", 0, 0, 16, 7, R::L3},
    {14, 3, "Pre Delay Time [ms]", 0, 0, 125, 10, R::L12},
    {14, 4, "Rate [Hz]", 1, 0, 125, 9, R::L7},
    {14, 5, "Depth", 0, 0, 127, 50, R::V},
    {14, 6, "Phase", 0, 0, 90, 90, R::Twice},
    {14, 7, "Feedback [%]", 2, 0, 98, 89, R::TwiceMinus98},
    {14, 8, "Lo Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {14, 9, "Hi Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {14, 10, "Balance", 0, 0, 100, 50, R::DryEffect},
    {14, 11, "Output Lev", 0, 0, 127, 127, R::V},
    {15, 1, "Pre Delay Time [ms]", 0, 0, 125, 5, R::L12},
    {15, 2, "Rate [Hz]", 0, 0, 125, 9, R::L7},
    {15, 3, "Depth", 0, 0, 127, 50, R::V},
    {15, 4, "Feedback [%]", 2, 0, 98, 89, R::TwiceMinus98},
    {15, 5, "Step Rate", 1, 0, 125, 49, R::L14},
    {15, 6, "Phase", 0, 0, 90, 90, R::Twice},
    {15, 7, "Lo Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {15, 8, "Hi Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {15, 9, "Balance", 0, 0, 100, 50, R::DryEffect},
    {15, 10, "Output Lev", 0, 0, 127, 127, R::V},
    {16, 1, "Feedback Mode", 0, 0, 1, 0, R::L15},
    {16, 2, "Delay Time L [ms]", 0, 0, 126, 126, R::L16},
    {16, 3, "Delay Time R [ms]", 0, 0, 126, 126, R::L16},
    {16, 4, "Phase L", 0, 0, 1, 0, R::L17},
    {16, 5, "Phase R", 0, 0, 1, 0, R::L17},
    {16, 6, "Feedback [%]", 1, 0, 98, 59, R::TwiceMinus98},
    {16, 7, "HF Damp [Hz]", 0, 0, 17, 17, R::L18},
    {16, 8, "Lo Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {16, 9, "Hi Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {16, 10, "Balance", 2, 0, 100, 50, R::DryEffect},
    {16, 11, "Output Lev", 0, 0, 127, 127, R::V},
    {17, 1, "Feedback Mode", 0, 0, 1, 0, R::L15},
    {17, 2, "Delay Time L [ms]", 0, 0, 126, 126, R::L16},
    {17, 3, "Delay Time R [ms]", 0, 0, 126, 126, R::L16},
    {17, 4, "Feedback [%]", 0, 0, 98, 59, R::TwiceMinus98},
    {17, 5, "HF Damp [Hz]", 0, 0, 17, 17, R::L18},
    {17, 6, "Rate [Hz]", 1, 0, 125, 19, R::L7},
    {17, 7, "Depth", 0, 0, 127, 20, R::V},
    {17, 8, "Phase", 0, 0, 90, 90, R::Twice},
    {17, 9, "Lo Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {17, 10, "Hi Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {17, 11, "Balance", 2, 0, 100, 50, R::DryEffect},
    {17, 12, "Output Lev", 0, 0, 127, 127, R::V},
    {18, 1, "Delay Time L [ms]", 0, 0, 125, 10, R::L19},
    {18, 2, "Delay Time R [ms]", 0, 0, 125, 60, R::L19},
    {18, 3, "Delay Time C [ms]", 0, 0, 125, 115, R::L19},
    {18, 4, "Feedback [%]", 1, 0, 98, 59, R::TwiceMinus98},
    {18, 5, "HF Damp [Hz]", 0, 0, 17, 17, R::L18},
    {18, 6, "Level L", 0, 0, 127, 127, R::V},
    {18, 7, "Level R", 0, 0, 127, 127, R::V},
    {18, 8, "Level C", 0, 0, 127, 127, R::V},
    {18, 9, "Lo Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {18, 10, "Hi Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {18, 11, "Balance", 2, 0, 100, 50, R::DryEffect},
    {18, 12, "Output Lev", 0, 0, 127, 127, R::V},
    {19, 1, "Delay Time 1 [ms]", 0, 0, 125, 115, R::L19},
    {19, 2, "Delay Time 2 [ms]", 0, 0, 125, 90, R::L19},
    {19, 3, "Delay Time 3 [ms]", 0, 0, 125, 60, R::L19},
    {19, 4, "Delay Time 4 [ms]", 0, 0, 125, 10, R::L19},
    {19, 5, "Level 1", 0, 0, 127, 127, R::V},
    {19, 6, "Level 2", 0, 0, 127, 127, R::V},
    {19, 7, "Level 3", 0, 0, 127, 127, R::V},
    {19, 8, "Level 4", 0, 0, 127, 127, R::V},
    {19, 9, "Feedback [%]", 1, 0, 98, 59, R::TwiceMinus98},
    {19, 10, "HF Damp [Hz]", 0, 0, 17, 17, R::L18},
    {19, 11, "Balance", 2, 0, 100, 50, R::DryEffect},
    {19, 12, "Output Lev", 0, 0, 127, 127, R::V},
    {20, 1, "Delay Time [ms]", 1, 0, 120, 10, R::L20},
    {20, 2, "Feedback [%]", 2, 0, 98, 59, R::TwiceMinus98},
    {20, 3, "Acceleration", 0, 0, 15, 10, R::V},
    {20, 4, "HF Damp [Hz]", 0, 0, 17, 17, R::L18},
    {20, 5, "Output Pan", 0, 0, 127, 64, R::Pan},
    {20, 6, "Lo Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {20, 7, "Hi Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {20, 8, "Balance", 0, 0, 100, 50, R::DryEffect},
    {20, 9, "Output Lev", 0, 0, 127, 127, R::V},
    {21, 1, "Pitch Shift mode", 0, 0, 4, 0, R::VPlus1},
    {21, 2, "Coarse Pitch A", 1, 0, 36, 24, R::VMinus24},
    {21, 3, "Coarse Pitch B", 2, 0, 36, 24, R::VMinus24},
    {21, 4, "Fine Pitch A", 0, 0, 100, 50, R::TwiceMinus100},
    {21, 5, "Fine Pitch B", 0, 0, 100, 50, R::TwiceMinus100},
    {21, 6, "Predelay Time A [ms]", 0, 0, 126, 0, R::L16},
    {21, 7, "Predelay Time B [ms]", 0, 0, 126, 0, R::L16},
    {21, 8, "Output Pan A", 0, 0, 127, 64, R::Pan},
    {21, 9, "Output Pan B", 0, 0, 127, 64, R::Pan},
    {21, 10, "Level Balance", 0, 0, 100, 50, R::AToB},
    {21, 11, "Balance", 0, 0, 100, 50, R::DryEffect},
    {21, 12, "Output Lev", 0, 0, 127, 127, R::V},
    {22, 1, "Pitch Shift mode", 0, 0, 4, 0, R::VPlus1},
    {22, 2, "Coarse Pitch", 1, 0, 36, 24, R::VMinus24},
    {22, 3, "Fine Pitch", 0, 0, 100, 50, R::TwiceMinus100},
    {22, 4, "Pre Delay Time [ms]", 0, 0, 126, 0, R::L16},
    {22, 5, "Feedback [%]", 2, 0, 98, 59, R::TwiceMinus98},
    {22, 6, "Output Pan", 0, 0, 127, 64, R::Pan},
    {22, 7, "Lo Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {22, 8, "Hi Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {22, 9, "Balance", 0, 0, 100, 50, R::DryEffect},
    {22, 10, "Output Lev", 0, 0, 127, 127, R::V},
    {23, 1, "Reverb Type", 0, 0, 5, 0, R::L21},
    {23, 2, "Pre Delay Time [ms]", 0, 0, 125, 10, R::L12},
    {23, 3, "Reverb Time", 1, 0, 127, 10, R::V},
    {23, 4, "HF Damp [Hz]", 0, 0, 17, 17, R::L18},
    {23, 5, "Lo Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {23, 6, "Hi Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {23, 7, "Balance", 2, 0, 100, 50, R::DryEffect},
    {23, 8, "Output Lev", 0, 0, 127, 127, R::V},
    {24, 1, "Reverb Type", 0, 0, 3, 0, R::L22},
    {24, 2, "Pre Delay Time [ms]", 0, 0, 125, 10, R::L12},
    {24, 3, "Gate Time", 0, 0, 99, 10, R::FivePlus5},
    {24, 4, "Lo Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {24, 5, "Hi Gain [dB]", 0, 0, 30, 15, R::VMinus15},
    {24, 6, "Balance", 1, 0, 100, 50, R::DryEffect},
    {24, 7, "Output Lev", 2, 0, 127, 127, R::V},
    {25, 1, "Drive", 0, 0, 127, 64, R::V},
    {25, 2, "Pan", 1, 0, 127, 64, R::Pan},
    {25, 3, "Pre Delay Time [ms]", 0, 0, 125, 10, R::L12},
    {25, 4, "Rate [Hz]", 0, 0, 125, 9, R::L7},
    {25, 5, "Depth", 0, 0, 127, 20, R::V},
    {25, 7, "Balance", 2, 0, 100, 50, R::DryEffect},
    {25, 8, "Output Lev", 0, 0, 127, 127, R::V},
    {26, 1, "Drive", 0, 0, 127, 64, R::V},
    {26, 2, "Pan", 1, 0, 127, 64, R::Pan},
    {26, 3, "Pre Delay Time [ms]", 0, 0, 125, 10, R::L12},
    {26, 4, "Rate [Hz]", 0, 0, 125, 9, R::L7},
    {26, 5, "Depth", 0, 0, 127, 40, R::V},
    {26, 6, "Feedback [%]", 0, 0, 98, 89, R::TwiceMinus98},
    {26, 7, "Balance", 2, 0, 100, 50, R::DryEffect},
    {26, 8, "Output Lev", 0, 0, 127, 127, R::V},
    {27, 1, "Drive", 0, 0, 127, 64, R::V},
    {27, 2, "Pan", 1, 0, 127, 64, R::Pan},
    {27, 3, "Delay Time [ms]", 0, 0, 126, 10, R::L16},
    {27, 4, "Feedback [%]", 0, 0, 98, 59, R::TwiceMinus98},
    {27, 5, "HF Damp [Hz]", 0, 0, 17, 17, R::L18},
    {27, 6, "Balance", 2, 0, 100, 50, R::DryEffect},
    {27, 7, "Output Lev", 0, 0, 127, 127, R::V},
    {28, 1, "Drive", 0, 0, 127, 127, R::V},
    {29, 1, "Drive", 0, 0, 127, 127, R::V},
    {30, 1, "Drive", 0, 0, 127, 127, R::V},
    {31, 1, "Sensitivity", 1, 0, 127, 127, R::V},
    {31, 2, "Mix Level", 0, 0, 127, 64, R::V},
    {31, 3, "Pre Delay Time [ms]", 0, 0, 125, 10, R::L12},
    {31, 4, "Rate [Hz]", 0, 0, 125, 9, R::L7},
    {31, 5, "Depth", 0, 0, 127, 20, R::V},
    {31, 7, "Balance", 2, 0, 100, 50, R::DryEffect},
    {31, 8, "Output Lev", 0, 0, 127, 127, R::V},
    {32, 1, "Sensitivity", 1, 0, 127, 127, R::V},
    {32, 2, "Mix Level", 0, 0, 127, 64, R::V},
    {32, 3, "Pre Delay Time [ms]", 0, 0, 125, 10, R::L12},
    {32, 4, "Rate [Hz]", 0, 0, 125, 9, R::L7},
    {32, 5, "Depth", 0, 0, 127, 40, R::V},
    {32, 6, "Feedback [%]", 0, 0, 98, 89, R::TwiceMinus98},
    {32, 7, "Balance", 2, 0, 100, 50, R::DryEffect},
    {32, 8, "Output Lev", 0, 0, 127, 127, R::V},
    {33, 1, "Sensitivity", 1, 0, 127, 127, R::V},
    {33, 2, "Mix Level", 0, 0, 127, 64, R::V},
    {33, 3, "Delay Time [ms]", 0, 0, 126, 10, R::L16},
    {33, 4, "Feedback [%]", 0, 0, 98, 59, R::TwiceMinus98},
    {33, 5, "HF Damp [Hz]", 0, 0, 17, 17, R::L18},
    {33, 6, "Balance", 2, 0, 100, 50, R::DryEffect},
    {33, 7, "Output Lev", 0, 0, 127, 127, R::V},
    {34, 1, "Chorus Predelay [ms]", 0, 0, 125, 10, R::L12},
    {34, 2, "Chorus rate [Hz]", 0, 0, 125, 9, R::L7},
    {34, 3, "Chorus Depth", 0, 0, 127, 20, R::V},
    {34, 5, "Chorus Balance", 1, 0, 100, 50, R::DryEffect},
    {34, 6, "Delay Time [ms]", 0, 0, 126, 10, R::L16},
    {34, 7, "Delay Feedback [%]", 0, 0, 98, 59, R::TwiceMinus98},
    {34, 8, "Delay HF Damp [Hz]", 0, 0, 17, 17, R::L18},
    {34, 9, "Delay Balance", 2, 0, 100, 50, R::DryEffect},
    {34, 10, "Output Lev", 0, 0, 127, 127, R::V},
    {35, 1, "Flanger Predelay [ms]", 0, 0, 125, 10, R::L12},
    {35, 2, "Flanger Rate [Hz]", 0, 0, 125, 9, R::L7},
    {35, 3, "Flanger Depth", 0, 0, 127, 40, R::V},
    {35, 4, "Flanger Feedback [%]", 0, 0, 98, 89, R::TwiceMinus98},
    {35, 5, "Flanger Balance", 1, 0, 100, 50, R::DryEffect},
    {35, 6, "Delay Time [ms]", 0, 0, 126, 10, R::L16},
    {35, 7, "Delay Feedback [%]", 0, 0, 98, 59, R::TwiceMinus98},
    {35, 8, "Delay HF Damp [Hz]", 0, 0, 17, 17, R::L18},
    {35, 9, "Delay Balance", 2, 0, 100, 50, R::DryEffect},
    {35, 10, "Output Lev", 0, 0, 127, 127, R::V},
    {36, 1, "Chorus Predelay [ms]", 0, 0, 125, 10, R::L12},
    {36, 2, "Chorus rate [Hz]", 0, 0, 125, 9, R::L7},
    {36, 3, "Chorus Depth", 0, 0, 127, 20, R::V},
    {36, 4, "Chorus Balance", 1, 0, 100, 50, R::DryEffect},
    {36, 5, "Flanger Predelay [ms]", 0, 0, 125, 10, R::L12},
    {36, 6, "Flanger Rate [Hz]", 0, 0, 125, 9, R::L7},
    {36, 7, "Flanger Depth", 0, 0, 127, 40, R::V},
    {36, 8, "Flanger Feedback [%]", 0, 0, 98, 89, R::TwiceMinus98},
    {36, 9, "Flanger Balance", 2, 0, 100, 50, R::DryEffect},
    {36, 10, "Output Lev", 0, 0, 127, 127, R::V},
};

// Makes a type start with all slots of another type. The source must have the lower number,
// because BuildDefs fills the types in ascending order and copies what the source holds at that
// moment.
struct CopyRule {
    int type;
    int source;
};
// The first three pairs differ only in the default of Drive, which kSlots sets again to 127 where
// the sources have 64. The last three have no rows in kSlots and stay exact copies.
constexpr CopyRule kCopies[] = {{28, 25}, {29, 26}, {30, 27}, {37, 34}, {38, 35}, {39, 36}};

// Lists written out entry by entry.
constexpr std::string_view kL1[] = {"200", "400"};
// As in the other written-out lists, the position is the raw value, so the order must not change:
// raw 0 is 4000 and raw 1 is 8000.
constexpr std::string_view kL2[] = {"4000", "8000"};
constexpr std::string_view kL4[] = {"0.5", "1.0", "2.0", "4.0", "9.0"};
constexpr std::string_view kL5[] = {"Small", "Built-in", "2-Stack", "3-Stack"};
constexpr std::string_view kL8[] = {"LPF", "BPF"};
constexpr std::string_view kL9[] = {"Slow", "Fast"};
constexpr std::string_view kL10[] = {"x1", "x2", "x4", "x8"};
constexpr std::string_view kL11[] = {"1.5:1", "2:1", "4:1", "100:1"};
// The off entry comes first here, at raw 0, while in L18 it comes last, at raw 17.
constexpr std::string_view kL13[] = {kOffText, "LPF", "HPF"};
constexpr std::string_view kL15[] = {"normal", "cross"};
constexpr std::string_view kL17[] = {"normal", "invert"};
// L3 is the first 17 entries of this list.
constexpr std::string_view kL18[] = {"200",  "250",  "315",  "400",  "500",  "630",
                                     "800",  "1000", "1250", "1600", "2000", "2500",
                                     "3150", "4000", "5000", "6300", "8000", kOffText};
constexpr std::string_view kL21[] = {"Room 1", "Room 2", "Stage 1", "Stage 2", "Hall 1", "Hall 2"};
constexpr std::string_view kL22[] = {"normal", "reverse", "sweep 1", "sweep 2"};
// Note values that close the step-rate and tap-time lists.
constexpr std::string_view kNoteValues[] = {"16th",   "8th(3)", "16th(·)", "8th",    "4th(3)",
                                            "8th(·)", "4th",    "2nd(3)",  "4th(·)", "2nd"};

// A numeric run, in hundredths so that the break points are met exactly: start at `first`, add
// the step, and on reaching a break point switch to its step and number of decimals.
struct RunBreak {
    // The value, in hundredths, from which the new step and decimals hold. The run has to land on
    // it exactly, as AddRun tests for equality; a value that is stepped over would leave this
    // break and those after it unused.
    int at;
    int step;
    int decimals;
};
// The number of texts a run yields must match the raw range of the slots that use it. L7, for
// example, gives 99 values below 5.0, 20 from 5.0 to 6.9 and 7 from 7.0 to 10.0, which makes 126
// for raw 0 to 125.
struct NumericRun {
    int first;
    int step;
    int decimals;
    // Inclusive, and in hundredths like the other values.
    int last;
    // In ascending order, since AddRun waits for one break at a time.
    std::array<RunBreak, 4> breaks;
    // How many of the four entries are in use; the rest are zero and are not looked at.
    int breakCount;
};

// 100-300 by 10; 320-1000 by 20; 1100-8000 by 100
constexpr NumericRun kL6 = {10000, 1000, 0, 800000, {{{30000, 2000, 0}, {100000, 10000, 0}}}, 2};
// 0.05-4.95 by 0.05; 5.0-7.0 by 0.1; 7.5-10.0 by 0.5
constexpr NumericRun kL7 = {5, 5, 2, 1000, {{{500, 10, 1}, {700, 50, 1}}}, 2};
// 0.0-5.0 by 0.1; 5.5-9.5 by 0.5; 10-50 by 1; 52-100 by 2
constexpr NumericRun kL12 = {0, 10, 1, 10000, {{{500, 50, 1}, {1000, 100, 0}, {5000, 200, 0}}}, 3};
// Step rate on the JV-2080: 0.10-7.90 by 0.10; 8.0-13.8 by 0.2; 14-20 by 1 (then the notes)
constexpr NumericRun kL14Jv2080 = {10, 10, 2, 2000, {{{800, 20, 1}, {1400, 100, 0}}}, 2};
// Step rate on the other models: 0.05-3.95 by 0.05; 4.0-7.0 by 0.1; 7.5-10.0 by 0.5
constexpr NumericRun kL14Other = {5, 5, 2, 1000, {{{400, 10, 1}, {700, 50, 1}}}, 2};
// 0.0-5.0 by 0.1; 5.5-9.5 by 0.5; 10-40 by 1; 50-300 by 10; 320-500 by 20
constexpr NumericRun kL16 = {
    0, 10, 1, 50000, {{{500, 50, 1}, {1000, 100, 0}, {4000, 1000, 0}, {30000, 2000, 0}}}, 4};
// 200-550 by 5; 560-1000 by 10 (then the notes)
constexpr NumericRun kL19 = {20000, 500, 0, 100000, {{{55000, 1000, 0}}}, 1};
// 200-600 by 5; 610-1000 by 10
constexpr NumericRun kL20 = {20000, 500, 0, 100000, {{{60000, 1000, 0}}}, 1};

// Takes a non-negative value and cuts off further digits without rounding. With 5 and two decimals
// it gives "0.05", with 550 and one decimal "5.5", and with 1000 and none "10".
std::string FormatHundredths(int value, int decimals) {
    std::string text = std::to_string(value / 100);
    if (decimals >= 1) {
        text += '.';
        text += static_cast<char>('0' + value / 10 % 10);
    }
    if (decimals >= 2) {
        text += static_cast<char>('0' + value % 10);
    }
    return text;
}

// Appends lists to the text vector and reports where each began. Positions are given out as
// indexes, not pointers, so they stay valid when the vector grows or the finished tables are
// moved.
class PoolBuilder {
public:
    explicit PoolBuilder(std::vector<std::string>& texts) : texts_(texts) {}

    // The index that the next added text will get. Read it before AddRun, which returns nothing.
    int Start() const { return static_cast<int>(texts_.size()); }

    // The array length is deduced from the argument, so a list can grow without a separate count.
    template <std::size_t N>
    int Add(const std::string_view (&list)[N]) {
        const int start = Start();
        for (std::string_view text : list) {
            texts_.emplace_back(text);
        }
        return start;
    }

    // Leaves the start to the caller because some runs are followed by note values and form one
    // list with them.
    void AddRun(const NumericRun& run) {
        int value = run.first;
        int step = run.step;
        int decimals = run.decimals;
        int nextBreak = 0;
        while (value <= run.last) {
            // Tested before the text is written, so the break value already has the new decimals:
            // L7 goes from "4.95" to "5.0" and then "5.1". The count is compared first, because
            // after the fourth break of L16 the index would be past the end of the array.
            if (nextBreak < run.breakCount && value == run.breaks[nextBreak].at) {
                step = run.breaks[nextBreak].step;
                decimals = run.breaks[nextBreak].decimals;
                ++nextBreak;
            }
            texts_.push_back(FormatHundredths(value, decimals));
            value += step;
        }
    }

    // Decimal numbers from `first` to `last` in steps of `step`.
    int AddNumbers(int first, int last, int step) {
        const int start = Start();
        // The last number is included when the steps land on it.
        for (int n = first; n <= last; n += step) {
            texts_.push_back(std::to_string(n));
        }
        return start;
    }

    // "<a>100:0<b>" ... "<a>0:100<b>" for raw values 0..100.
    int AddBalance(char a, char b) {
        const int start = Start();
        for (int v = 0; v <= 100; ++v) {
            // The text starts as a character plus a string, which joins them; a character plus a
            // bare number would be added as integers. For v = 30 with D and E the result is
            // "D70:30E".
            texts_.push_back(a + std::to_string(100 - v) + ':' + std::to_string(v) + b);
        }
        return start;
    }

    // Yields the same texts as PanText in the display rules, "L64" for 0 through "0" for 64 to
    // "63R" for 127, so change both together.
    int AddPan() {
        const int start = Start();
        for (int v = 0; v <= 127; ++v) {
            if (v == 64) {
                texts_.emplace_back("0");
            } else if (v > 64) {
                texts_.push_back(TwoDigits(v - 64) + 'R');
            } else {
                texts_.push_back('L' + TwoDigits(64 - v));
            }
        }
        return start;
    }

private:
    // Good for 0 to 99 only, as each digit is made from a single character; AddPan passes 1 to 64.
    static std::string TwoDigits(int n) {
        return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
    }

    std::vector<std::string>& texts_;
};

// Fills the pool and notes where each list begins. The lists could be added in another order,
// since readers go through the starts, but a run and the note values that close it must stay next
// to each other.
void BuildPool(int model, EfxTables& tables) {
    std::vector<std::string>& texts = tables.texts;
    // Sets the memory aside at once, so the vector need not regrow while it is filled.
    texts.reserve(kEfxTextCount);
    EfxListStarts& s = tables.starts;
    PoolBuilder pool(texts);

    // The index into lists is the list number itself, so entry 0 is not set here.
    s.lists[1] = pool.Add(kL1);
    s.lists[2] = pool.Add(kL2);
    s.lists[4] = pool.Add(kL4);
    s.lists[5] = pool.Add(kL5);
    s.lists[6] = pool.Start();
    pool.AddRun(kL6);
    s.lists[7] = pool.Start();
    pool.AddRun(kL7);
    s.lists[8] = pool.Add(kL8);
    s.lists[9] = pool.Add(kL9);
    s.lists[10] = pool.Add(kL10);
    s.lists[11] = pool.Add(kL11);
    s.lists[12] = pool.Start();
    pool.AddRun(kL12);
    s.lists[13] = pool.Add(kL13);
    s.lists[14] = pool.Start();
    // Both runs have 116 entries, so the note values start at raw 116 for either model and the
    // lists added later keep their positions.
    pool.AddRun(model == ModelJV2080 ? kL14Jv2080 : kL14Other);
    // Continues L14 directly: raw 116 is "16th" and raw 125, the highest in the slots, is "2nd".
    pool.Add(kNoteValues);
    s.lists[15] = pool.Add(kL15);
    s.lists[16] = pool.Start();
    pool.AddRun(kL16);
    s.lists[17] = pool.Add(kL17);
    s.lists[18] = pool.Add(kL18);
    // L3 shares the texts of L18. Its slots stop at raw 16, which is "8000", and so do not reach
    // the off entry at 17.
    s.lists[3] = s.lists[18];
    s.lists[19] = pool.Start();
    pool.AddRun(kL19);
    // Continues L19: raw 115 is 1000 ms, the last number, and raw 116 the first note value.
    pool.Add(kNoteValues);
    s.lists[20] = pool.Start();
    pool.AddRun(kL20);
    s.lists[21] = pool.Add(kL21);
    s.lists[22] = pool.Add(kL22);

    // One run of numbers serves five rules, each with its own base. It must reach from -24, the
    // lowest value of VMinus24, to 127, the highest of V.
    s.numbers = pool.AddNumbers(-24, 127, 1);
    // Shared by the three doubling rules: -100 is the lowest value of TwiceMinus100 and 180 the
    // highest of Twice.
    s.evens = pool.AddNumbers(-100, 180, 2);
    s.fives = pool.AddNumbers(5, 500, 5);
    s.pan = pool.AddPan();
    s.dryEffect = pool.AddBalance('D', 'E');
    s.aToB = pool.AddBalance('A', 'B');
}

// Pool index of the text of raw value 0 under a rule.
int TextBaseOf(R rule, const EfxListStarts& s) {
    switch (rule) {
    case R::V:
        // The numbers start at -24, so the text "0" is 24 entries in.
        return s.numbers + 24;
    case R::VPlus1:
        return s.numbers + 25;
    case R::VMinus15:
        // Entry 9 holds "-15". Raw 15 then lands on entry 24, which is "0".
        return s.numbers + 24 - 15;
    case R::VMinus20:
        return s.numbers + 24 - 20;
    case R::VMinus24:
        return s.numbers;
    case R::Twice:
        // The even numbers start at -100, so "0" is 50 entries in. TwiceMinus98 begins one entry
        // in, at "-98".
        return s.evens + 50;
    case R::TwiceMinus98:
        return s.evens + 1;
    case R::TwiceMinus100:
        return s.evens;
    case R::FivePlus5:
        return s.fives;
    case R::Pan:
        return s.pan;
    case R::DryEffect:
        return s.dryEffect;
    case R::AToB:
        return s.aToB;
    default:
        // Handles the list rules. L7 is six after L1, so it reads lists[7]. A new formula rule
        // needs its own case above, or it would be taken for a list.
        return s.lists[static_cast<int>(rule) - static_cast<int>(R::L1) + 1];
    }
}

// Needs the starts that BuildPool sets, so it has to run after it. It works in three passes: reset
// the slots, fill them from the copies and kSlots, then make the labels.
void BuildDefs(EfxTables& tables) {
    const int plainNumbers = TextBaseOf(R::V, tables.starts);
    for (auto& type : tables.paramDefs) {
        for (EfxParamDef& def : type) {
            def = EfxParamDef{};
            // Slots that kSlots does not mention keep this base, so a value in their range reads
            // as the plain number.
            def.textBase = plainNumbers;
        }
    }
    // Runs through kSlots once for all types together. This relies on the rows being in type
    // order: a row placed after a higher type would match no later type, and it and all rows
    // behind it would be left out without an error.
    std::size_t next = 0;
    for (int type = 0; type < kEfxTypeCount; ++type) {
        for (const CopyRule& copy : kCopies) {
            if (copy.type == type) {
                // Copies the whole slot array before the type's own rows are applied, so those
                // rows win. Type 28 takes over type 25 and then replaces only slot 1.
                tables.paramDefs[type] = tables.paramDefs[copy.source];
            }
        }
        // The bound is tested first, so the row past the end is not read once the table is used
        // up.
        for (; next < std::size(kSlots) && kSlots[next].type == type; ++next) {
            const SlotData& slotData = kSlots[next];
            EfxParamDef& def = tables.paramDefs[type][slotData.slot - 1];
            def.min = slotData.min;
            def.max = slotData.max;
            def.defaultValue = slotData.defaultValue;
            // After this the rule is no longer needed: the base plus the raw value finds the text.
            def.textBase = TextBaseOf(slotData.rule, tables.starts);
            def.nameIndex = slotData.nameIndex;
            def.ctrlMark = slotData.ctrlMark;
        }
    }
    // A separate pass, because the name and mark of a slot are final only after copies and own
    // rows are in. An empty slot has name 0, an empty text, and its label stays "EFX:".
    for (auto& type : tables.paramDefs) {
        for (EfxParamDef& def : type) {
            def.label = "EFX:";
            def.label += kParamNames[def.nameIndex];
            if (def.ctrlMark == 1) {
                // Gives, for example, "EFX:Drive ¹" for slot 1 of type 1.
                def.label += " ¹";
            } else if (def.ctrlMark == 2) {
                def.label += " ²";
            }
        }
    }
}

} // namespace

// The views point at string literals, so they stay valid for the whole run of the program.
const std::array<std::string_view, kEfxTypeCount> EfxTypeNames = kTypeNames;
const std::array<std::string_view, kEfxParamNameCount> EfxParamNames = kParamNames;

// Turns a raw value into its text. An invalid type or slot, or a value outside the slot's range,
// gives the number.
std::string EfxTables::SlotText(int type, int slot, int v) const {
    if (!IsEfxSlot(type, slot)) {
        return std::to_string(v);
    }
    const EfxParamDef& def = Def(type, slot);
    // This test guards the index below. The lists lie next to each other, so raw 2 in the
    // two-entry filter list L8 would otherwise show "Slow", the first text of L9.
    if (v < def.min || v > def.max) {
        return std::to_string(v);
    }
    return texts[static_cast<std::size_t>(def.textBase + v)];
}

// The view points into these tables and is valid only as long as they are. An invalid slot gets
// the same label as an empty one.
std::string_view EfxTables::SlotLabel(int type, int slot) const {
    if (!IsEfxSlot(type, slot)) {
        return "EFX:";
    }
    return Def(type, slot).label;
}

// The pool comes first because the definitions are made from its list positions. The model changes
// only the step-rate texts of L14, so tables for another model can be built beside the shared
// ones.
EfxTables BuildEfxTables(int model) {
    EfxTables tables;
    BuildPool(model, tables);
    BuildDefs(tables);
    return tables;
}

// Built on the first call and then shared. C++ makes the initialisation of a local static safe
// against concurrent first calls, and the result is const, so readers need no lock.
const EfxTables& GetEfxTables() {
    static const EfxTables tables = BuildEfxTables(kTargetModel);
    return tables;
}

// An unknown type shows as its number, so 40 gives "40".
std::string EfxTypeText(int type) {
    if (type < 0 || type >= kEfxTypeCount) {
        return std::to_string(type);
    }
    return std::string(EfxTypeNames[type]);
}

std::string EfxSlotText(int efxType, int slot, int v) {
    return GetEfxTables().SlotText(efxType, slot, v);
}

// The view refers to the shared static tables, so callers may keep it until the program ends.
std::string_view EfxSlotLabel(int efxType, int slot) {
    return GetEfxTables().SlotLabel(efxType, slot);
}

// Both limits are included. An invalid type or slot accepts no value, and testing that first keeps
// Def from being called with it.
bool EfxValueInRange(int efxType, int slot, int v) {
    if (!IsEfxSlot(efxType, slot)) {
        return false;
    }
    const EfxParamDef& def = GetEfxTables().Def(efxType, slot);
    return v >= def.min && v <= def.max;
}

} // namespace orvex
