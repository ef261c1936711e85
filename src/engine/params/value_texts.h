// The value-text pools of the patch, tone, rhythm and performance parameters: lists stored back
// to back, each known by the index of its first entry.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace orvex {

// The text shown for a value that means off or none.
inline constexpr std::string_view OffText = "---";

// A list inside a pool: the text of value v is pool[start + v].
struct TextList {
    int start = 0;
    int count = 0;
    constexpr int End() const { return start + count; }
};

// The list that follows `prev` in its pool.
constexpr TextList NextList(TextList prev, int count) {
    return TextList{prev.End(), count};
}

inline constexpr int kCommonTextCount = 197;
inline constexpr int kPerfTextCount = 34;

extern const std::array<std::string_view, kCommonTextCount> CommonTexts;
extern const std::array<std::string_view, kPerfTextCount> PerfTexts;

// Lists of CommonTexts, in pool order.
namespace common_list {
inline constexpr TextList EfxOutput{0, 3};
inline constexpr TextList ControllerSources = NextList(EfxOutput, 16);
inline constexpr TextList ChorusOutput = NextList(ControllerSources, 3);
inline constexpr TextList ReverbTypes = NextList(ChorusOutput, 8);
inline constexpr TextList HfDamp = NextList(ReverbTypes, 18);
inline constexpr TextList KeyAssign = NextList(HfDamp, 2);
inline constexpr TextList OffOn = NextList(KeyAssign, 2);
inline constexpr TextList PortamentoMode = NextList(OffOn, 2);
inline constexpr TextList PortamentoType = NextList(PortamentoMode, 2);
inline constexpr TextList PortamentoStart = NextList(PortamentoType, 2);
inline constexpr TextList HoldPeak = NextList(PortamentoStart, 3);
inline constexpr TextList VoicePriority = NextList(HoldPeak, 2);
inline constexpr TextList ClockSource = NextList(VoicePriority, 2);
inline constexpr TextList WaveSource = NextList(ClockSource, 3);
inline constexpr TextList ToneDelayMode = NextList(WaveSource, 7);
inline constexpr TextList ControlDestinations = NextList(ToneDelayMode, 19);
inline constexpr TextList LfoWaveforms = NextList(ControlDestinations, 8);
inline constexpr TextList LfoFadeModes = NextList(LfoWaveforms, 4);
inline constexpr TextList LfoExternalSync = NextList(LfoFadeModes, 3);
inline constexpr TextList Keyfollow = NextList(LfoExternalSync, 16);
inline constexpr TextList Sensitivity = NextList(Keyfollow, 15);
inline constexpr TextList TvfTypes = NextList(Sensitivity, 5);
inline constexpr TextList BiasDirection = NextList(TvfTypes, 4);
inline constexpr TextList OutputAssign = NextList(BiasDirection, 4);
inline constexpr TextList PanRx = NextList(OutputAssign, 3);
inline constexpr TextList EnvelopeMode = NextList(PanRx, 2);
inline constexpr TextList PatchCategories = NextList(EnvelopeMode, 39);
} // namespace common_list
static_assert(common_list::PatchCategories.End() == kCommonTextCount);

// Lists of PerfTexts, in pool order.
namespace perf_list {
inline constexpr TextList EfxSources{0, 16};
inline constexpr TextList OffOn = NextList(EfxSources, 2);
inline constexpr TextList KeyboardMode = NextList(OffOn, 2);
inline constexpr TextList ClockSource = NextList(KeyboardMode, 2);
inline constexpr TextList OutputAssign = NextList(ClockSource, 4);
inline constexpr TextList TxBankGroup = NextList(OutputAssign, 8);
// A part's output assign has a fifth choice, "PATCH": the first entry of the next list.
inline constexpr TextList PartOutputAssign{OutputAssign.start, 5};
} // namespace perf_list
static_assert(perf_list::TxBankGroup.End() == kPerfTextCount);

// pool[list.start + v], or nothing when v lies outside the list (display rules then show the
// number instead of a neighbouring list's entry).
std::optional<std::string_view> ListText(std::span<const std::string_view> pool, TextList list,
                                         int v);

} // namespace orvex
