// The display rules of the parameter tables and the shared value formatters.
#include "engine/params/display_rules.h"

#include "engine/params/efx_types.h"
#include "engine/params/internal_waves.h"
#include "engine/params/param_tables.h"
#include "engine/params/value_texts.h"

#include <cstdio>

namespace orvex {

namespace {

// Strips spaces only, so a tab or other control character at either end stays. Text that is empty
// or all spaces gives an empty string through the early return, which also means a last non-space
// character is sure to exist when the length is worked out below.
std::string Trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(' ');
    return std::string(s.substr(first, last - first + 1));
}

// Looks up entry v of one list in its pool. ListText gives no text when v lies outside the list,
// and the raw number is shown instead, so an unexpected value from a device stays visible.
std::string FromList(std::span<const std::string_view> pool, TextList list, int v) {
    const auto text = ListText(pool, list, v);
    return text ? Trimmed(*text) : std::to_string(v);
}

std::string TwoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// 0-10 as they are, then 20-100 in tens, then 200-1200 in hundreds.
std::string RandomPitchDepthText(int v) {
    // The three pieces meet without overlap: raw 10 shows 10, raw 11 goes to the last formula and
    // shows 110 - 90 = 20, and raw 19 shows 100.
    if (v <= 10) {
        return std::to_string(v);
    }
    // Raw 20 gives 2000 - 1800 = 200 and raw 30 gives 1200. This test has to come before the
    // formula for 11 to 19, which would show 110 for raw 20.
    if (v >= 20) {
        return std::to_string(100 * v - 1800);
    }
    return std::to_string(10 * v - 90);
}

// The raw value counts from zero and the shown type from one, so raw 0 reads "Type 1".
std::string StructureTypeText(int v) {
    std::string text = "Type ";
    text += std::to_string(v + 1);
    return text;
}

} // namespace

// The sign is put in by choosing the format string, because the "%+d" flag would print zero as
// "+0".
std::string FormatSigned(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, n > 0 ? "+%d" : "%d", n);
    return buf;
}

// Each note takes two characters of kNames, so note 1 starts at offset 2. Naturals are padded with
// a space, after the letter for most and before it for B, and trimming removes either. For 61 the
// note is 1 and the octave is 60 / 12 - 1 = 4, giving "C#4".
std::string NoteName(int n) {
    static constexpr std::string_view kNames = "C C#D D#E F F#G G#A A# B";
    // The remainder of a negative number is negative in C++, so 12 is added and the remainder
    // taken again. For -1 this gives 11, a B, and the octave line then divides an exact multiple
    // of 12.
    const int note = ((n % 12) + 12) % 12;
    const int octave = (n - note) / 12 - 1;
    std::string text = Trimmed(kNames.substr(static_cast<std::size_t>(2 * note), 2));
    text += std::to_string(octave);
    return text;
}

// Shows the distance from the centre 64 with two digits: raw 10 gives 64 - 10 = 54 and "L54", raw
// 100 gives "36R". The value is not clamped, so the range is up to the caller.
std::string PanText(int v) {
    if (v == 64) {
        return "0";
    }
    std::string text;
    if (v > 64) {
        text = TwoDigits(v - 64);
        text += 'R';
    } else {
        text = "L";
        text += TwoDigits(64 - v);
    }
    return text;
}

// Collects the name as a view into the wave lists and copies it only before editing. A source
// other than 0 to 2, or a group with no card fitted, leaves the view empty, and the last line
// turns that into OffText.
std::string WaveName(const WaveCards& cards, int source, int group, int number) {
    std::string_view text;
    switch (source) {
    case 0:
        text = InternalWaves(group, number);
        break;
    case 1:
    case 2: {
        const CardWaves& kind = source == 1 ? cards.pcm : cards.expansion;
        const int slot = kind.SlotOfGroup(group);
        // Slot 0 means that no fitted card answers to this group id, so no name is looked up.
        if (slot != 0) {
            text = kind.Name(slot, number);
        }
        break;
    }
    default:
        break;
    }
    std::string name(text);
    for (char& c : name) {
        // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would count
        // as negative and be blanked too. Control characters are replaced before trimming, so a
        // tab at either end is removed along with the spaces.
        if (static_cast<unsigned char>(c) < 0x20) {
            c = ' '; // a tab typed in a wave list must not split a column
        }
    }
    std::string out = Trimmed(name);
    return out.empty() ? std::string(OffText) : out;
}

// A list number has meaning only within its own pool, so each rule returns the two together.
// ValueText sends its list rules here; a rule added to that group but not to this switch falls to
// the default and shows plain numbers without a compiler warning.
std::optional<RuleList> ListOfRule(ValueRule rule) {
    using namespace common_list;
    const auto common = [](TextList list) { return RuleList{CommonTexts, list}; };
    const auto perf = [](TextList list) { return RuleList{PerfTexts, list}; };
    switch (rule) {
    case ValueRule::EfxOutput:
        return common(EfxOutput);
    case ValueRule::ControllerSource:
        return common(ControllerSources);
    case ValueRule::ChorusOutput:
        return common(ChorusOutput);
    case ValueRule::ReverbType:
        return common(ReverbTypes);
    case ValueRule::HfDamp:
        return common(HfDamp);
    case ValueRule::KeyAssign:
        return common(KeyAssign);
    case ValueRule::OffOn:
        return common(OffOn);
    case ValueRule::PortamentoMode:
        return common(PortamentoMode);
    case ValueRule::PortamentoType:
        return common(PortamentoType);
    case ValueRule::PortamentoStart:
        return common(PortamentoStart);
    case ValueRule::HoldPeak:
        return common(HoldPeak);
    case ValueRule::VoicePriority:
        return common(VoicePriority);
    case ValueRule::PatchClockSource:
        return common(ClockSource);
    case ValueRule::WaveSource:
        return common(WaveSource);
    case ValueRule::ToneDelayMode:
        return common(ToneDelayMode);
    case ValueRule::ControlDestination:
        return common(ControlDestinations);
    case ValueRule::LfoWaveform:
        return common(LfoWaveforms);
    case ValueRule::LfoFadeMode:
        return common(LfoFadeModes);
    case ValueRule::LfoExternalSync:
        return common(LfoExternalSync);
    case ValueRule::Keyfollow:
        return common(Keyfollow);
    case ValueRule::Sensitivity:
        return common(Sensitivity);
    case ValueRule::TvfType:
        return common(TvfTypes);
    case ValueRule::BiasDirection:
        return common(BiasDirection);
    case ValueRule::OutputAssign:
        return common(OutputAssign);
    case ValueRule::PanRx:
        return common(PanRx);
    case ValueRule::EnvelopeMode:
        return common(EnvelopeMode);
    case ValueRule::PatchCategory:
        return common(PatchCategories);
    case ValueRule::PerfEfxSource:
        return perf(perf_list::EfxSources);
    // The performance lists are named in full because OffOn and ClockSource exist in both
    // namespaces, and the unqualified names mean the common ones.
    case ValueRule::PerfOffOn:
        return perf(perf_list::OffOn);
    case ValueRule::KeyboardMode:
        return perf(perf_list::KeyboardMode);
    case ValueRule::PerfClockSource:
        return perf(perf_list::ClockSource);
    case ValueRule::PartOutputAssign:
        return perf(perf_list::PartOutputAssign);
    case ValueRule::TxBankGroup:
        return perf(perf_list::TxBankGroup);
    default:
        return std::nullopt;
    }
}

// No default: a new rule that is not handled here is a build warning.
std::string ValueText(ValueRule rule, int v, const RuleContext& context) {
    // Stands in when the context has no cards, so the wave rules below can use a reference without
    // testing for null. It is built once, on the first call.
    static const WaveCards kNoCards;
    const WaveCards& cards = context.cards ? *context.cards : kNoCards;
    switch (rule) {
    case ValueRule::EfxOutput:
    case ValueRule::ControllerSource:
    case ValueRule::ChorusOutput:
    case ValueRule::ReverbType:
    case ValueRule::HfDamp:
    case ValueRule::KeyAssign:
    case ValueRule::OffOn:
    case ValueRule::PortamentoMode:
    case ValueRule::PortamentoType:
    case ValueRule::PortamentoStart:
    case ValueRule::HoldPeak:
    case ValueRule::VoicePriority:
    case ValueRule::PatchClockSource:
    case ValueRule::WaveSource:
    case ValueRule::ToneDelayMode:
    case ValueRule::ControlDestination:
    case ValueRule::LfoWaveform:
    case ValueRule::LfoFadeMode:
    case ValueRule::LfoExternalSync:
    case ValueRule::Keyfollow:
    case ValueRule::Sensitivity:
    case ValueRule::TvfType:
    case ValueRule::BiasDirection:
    case ValueRule::OutputAssign:
    case ValueRule::PanRx:
    case ValueRule::EnvelopeMode:
    case ValueRule::PatchCategory:
    case ValueRule::PerfEfxSource:
    case ValueRule::PerfOffOn:
    case ValueRule::KeyboardMode:
    case ValueRule::PerfClockSource:
    case ValueRule::PartOutputAssign:
    case ValueRule::TxBankGroup: {
        const auto list = ListOfRule(rule);
        return list ? FromList(list->pool, list->list, v) : std::to_string(v);
    }
    case ValueRule::Unset:
    case ValueRule::Count:
    case ValueRule::Number:
        return std::to_string(v);
    case ValueRule::NumberPlusOne:
        return std::to_string(v + 1);
    case ValueRule::OffForZero:
        return v == 0 ? std::string(OffText) : std::to_string(v);
    case ValueRule::OffFor128:
        return v == 128 ? std::string(OffText) : std::to_string(v);
    // Raw 0 to 2 show as A to C; any other value shows as its number.
    case ValueRule::Letter:
        return v >= 0 && v <= 2 ? std::string(1, static_cast<char>('A' + v)) : std::to_string(v);
    case ValueRule::Pan:
        return PanText(v);
    case ValueRule::Note:
        return NoteName(v);
    case ValueRule::StructureType:
        return StructureTypeText(v);
    // The raw value at the centre shows "0". With CentredOn50, raw 0 reads "-50" and raw 53 reads
    // "+3".
    case ValueRule::CentredOn3:
        return FormatSigned(v - 3);
    case ValueRule::CentredOn12:
        return FormatSigned(v - 12);
    case ValueRule::CentredOn48:
        return FormatSigned(v - 48);
    case ValueRule::CentredOn50:
        return FormatSigned(v - 50);
    case ValueRule::CentredOn63:
        return FormatSigned(v - 63);
    case ValueRule::BoosterLevel:
        return FormatSigned(6 * v);
    // One raw step is 6, starting one step below zero: raw 0 gives "-6", raw 1 "0" and raw 3
    // "+12".
    case ValueRule::WaveGain:
        return FormatSigned(6 * v - 6);
    // Raw 0 gives "-100", raw 2 "0" and raw 4 "+100".
    case ValueRule::LfoLevelOffset:
        return FormatSigned(50 * v - 100);
    case ValueRule::VelocitySens:
        return FormatSigned(2 * v - 100);
    case ValueRule::RandomPitchDepth:
        return RandomPitchDepthText(v);
    case ValueRule::EfxType:
        return Trimmed(EfxTypeText(v));
    case ValueRule::EfxSlot:
        return Trimmed(EfxSlotText(context.efxType, context.efxSlot, v));
    // Here v is itself the group id, and number -1 asks for the name of the group or card.
    // WaveNumber below takes the group from the context and uses v as the number.
    case ValueRule::WaveGroup:
        return WaveName(cards, context.waveSource, v, -1);
    case ValueRule::WaveNumber:
        return WaveName(cards, context.waveSource, context.waveGroup, v);
    }
    // Reached only when the rule matches none of the cases above, such as a number cast to
    // ValueRule.
    return std::to_string(v);
}

namespace {

// Gives a pointer into the table, or null for a row outside it, which the callers turn into a
// plain number.
template <class Def, std::size_t N>
const Def* RowOf(const std::array<Def, N>& table, int row) {
    return row >= 0 && static_cast<std::size_t>(row) < N ? &table[static_cast<std::size_t>(row)]
                                                         : nullptr;
}

// A missing row is treated as having the Number rule. Without a context argument, rules that
// depend on the EFX type or the wave source work from zeros and no cards.
template <class Def, std::size_t N>
std::string RowText(const std::array<Def, N>& table, int row, int v,
                    const RuleContext& context = {}) {
    const Def* def = RowOf(table, row);
    return ValueText(def ? def->rule : ValueRule::Number, v, context);
}

} // namespace

std::string PatchCommonText(int row, int v) {
    return RowText(PatchCommonParams, row, v);
}

// Does not go through RowText because the context needs the slot, and that comes from the row's
// own definition, so the row has to be found first.
std::string EfxBlockText(int row, int v, int efxType) {
    const ParamDef* def = RowOf(PatchEfxParams, row);
    if (!def) {
        return std::to_string(v);
    }
    RuleContext context;
    context.efxType = efxType;
    context.efxSlot = EfxSlotOf(*def);
    return ValueText(def->rule, v, context);
}

std::string PatchToneText(int row, int v, int waveSource, int waveGroup, const WaveCards& cards) {
    // The context is filled by position: the two zeros are the EFX type and slot, which tone rows
    // have no value for here. It keeps only a pointer to cards, which is enough as it lasts no
    // longer than this call.
    return RowText(PatchToneParams, row, v, RuleContext{0, 0, waveSource, waveGroup, &cards});
}

std::string RhythmNoteText(int row, int v, int waveSource, int waveGroup, const WaveCards& cards) {
    return RowText(RhythmNoteParams, row, v, RuleContext{0, 0, waveSource, waveGroup, &cards});
}

std::string PerfCommonText(int row, int v) {
    return RowText(PerfCommonParams, row, v);
}

std::string PerfPartText(int row, int v) {
    return RowText(PerfPartParams, row, v);
}

} // namespace orvex
