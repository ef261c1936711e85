// The ids of the value-text rules: which text a parameter-table row shows for its raw value.
#pragma once

#include <cstdint>

namespace orvex {

// Every table row names its rule, so a tone row and the matching rhythm-note row share one, and
// a row keeps its texts wherever it sits in its table. ValueText (display_rules.h) is the one
// dispatch on the id.
enum class ValueRule : std::uint8_t {
    Unset, // no rule given; a table row never carries it

    // Numbers and formulas on v.
    Number,           // v
    NumberPlusOne,    // v + 1
    OffForZero,       // OffText for 0, else v
    OffFor128,        // v for 0-127, OffText for 128
    Letter,           // "A", "B", "C" for 0-2
    Pan,              // PanText(v)
    Note,             // NoteName(v)
    StructureType,    // "Type 1" ... "Type 10"
    CentredOn3,       // FormatSigned(v - 3)
    CentredOn12,      // FormatSigned(v - 12)
    CentredOn48,      // FormatSigned(v - 48)
    CentredOn50,      // FormatSigned(v - 50)
    CentredOn63,      // FormatSigned(v - 63)
    BoosterLevel,     // FormatSigned(6 v)
    WaveGain,         // FormatSigned(6 v - 6)
    LfoLevelOffset,   // FormatSigned(50 v - 100)
    VelocitySens,     // FormatSigned(2 v - 100)
    RandomPitchDepth, // 0-10, 20-100 in tens, 200-1200 in hundreds

    // Lists of CommonTexts.
    EfxOutput,
    ControllerSource,
    ChorusOutput,
    ReverbType,
    HfDamp,
    KeyAssign,
    OffOn,
    PortamentoMode,
    PortamentoType,
    PortamentoStart,
    HoldPeak,
    VoicePriority,
    PatchClockSource,
    WaveSource,
    ToneDelayMode,
    ControlDestination,
    LfoWaveform,
    LfoFadeMode,
    LfoExternalSync,
    Keyfollow,
    Sensitivity,
    TvfType,
    BiasDirection,
    OutputAssign,
    PanRx,
    EnvelopeMode,
    PatchCategory,

    // Lists of PerfTexts.
    PerfEfxSource,
    PerfOffOn,
    KeyboardMode,
    PerfClockSource,
    PartOutputAssign,
    TxBankGroup,

    // Texts that depend on the block as well as on v.
    EfxType,    // the EFX type's name
    EfxSlot,    // the slot's text for the block's EFX type
    WaveGroup,  // the name of group v of the block's wave source
    WaveNumber, // wave v of the block's wave source and group

    Count
};

inline constexpr int kValueRuleCount = static_cast<int>(ValueRule::Count);

} // namespace orvex
