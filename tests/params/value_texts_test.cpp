// The value-text pools: sizes, list starts and the first and last entry of every list.
#include "engine/params/internal_waves.h"
#include "engine/params/value_texts.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

// The pools are flat arrays that lists address by start and count, so an entry added or removed
// moves every list behind it. The fixed sizes make such a change show up at once.
TEST(ValueTexts, PoolsHaveNoEmptyOrPaddedEntries) {
    EXPECT_EQ(CommonTexts.size(), 197u);
    EXPECT_EQ(PerfTexts.size(), 34u);
    for (std::size_t k = 0; k < CommonTexts.size(); ++k) {
        EXPECT_FALSE(CommonTexts[k].empty()) << k;
        EXPECT_NE(CommonTexts[k].front(), ' ') << k;
        EXPECT_NE(CommonTexts[k].back(), ' ') << k;
    }
    for (std::size_t k = 0; k < PerfTexts.size(); ++k) {
        EXPECT_FALSE(PerfTexts[k].empty()) << k;
    }
}

// What one list should look like. The count is written out by hand next to the range, so a wrong
// count in the TextList itself is caught too.
struct ListCase {
    const char* list;
    TextList range;
    int count;
    std::string_view first;
    std::string_view last;
};

// The cases have to stay in pool order, because each start is checked against the end of the list
// before. EFX output takes entries 0 to 2, controller sources start at 3 and, with 16 entries,
// chorus output starts at 19. A new list needs its case at the matching place.
TEST(ValueTexts, CommonListsInPoolOrder) {
    using namespace common_list;
    const ListCase cases[] = {
        {"EFX output", EfxOutput, 3, "MIX", "OUT2"},
        {"controller sources", ControllerSources, 16, "---", "Playmate"},
        {"chorus output", ChorusOutput, 3, "MIX", "MIX+REV"},
        {"reverb types", ReverbTypes, 8, "Room 1", "PAN-Delay"},
        {"HF damp", HfDamp, 18, "200", "BYPASS"},
        {"key assign", KeyAssign, 2, "POLY", "SOLO"},
        {"off/on", OffOn, 2, "---", "ON"},
        {"portamento mode", PortamentoMode, 2, "Normal", "Legato"},
        {"portamento type", PortamentoType, 2, "Rate", "Time"},
        {"portamento start", PortamentoStart, 2, "Pitch", "Note"},
        {"hold/peak", HoldPeak, 3, "---", "Peak"},
        {"voice priority", VoicePriority, 2, "Last", "Loudest"},
        {"clock source", ClockSource, 2, "Patch", "Sequencer"},
        {"wave source", WaveSource, 3, "Internal", "EXP"},
        {"tone delay mode", ToneDelayMode, 7, "Normal", "KeyOff decay"},
        {"control destinations", ControlDestinations, 19, "---", "LFO 2 Rate"},
        {"LFO waveforms", LfoWaveforms, 8, "TRI", "CHS"},
        {"LFO fade modes", LfoFadeModes, 4, "On-In", "Off-Out"},
        {"LFO external sync", LfoExternalSync, 3, "---", "Tap"},
        {"keyfollow", Keyfollow, 16, "-100", "+200"},
        {"sensitivity", Sensitivity, 15, "-100", "+100"},
        {"TVF types", TvfTypes, 5, "---", "PKG"},
        {"bias direction", BiasDirection, 4, "Lower", "All"},
        {"output assign", OutputAssign, 4, "MIX", "OUT2"},
        {"pan Rx", PanRx, 3, "---", "Key-On"},
        {"envelope mode", EnvelopeMode, 2, "no sustain", "sustain"},
        {"patch categories", PatchCategories, 39, "---", "Combination"},
    };
    int next = 0;
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(c.range.start, next);
        EXPECT_EQ(c.range.count, c.count);
        EXPECT_EQ(CommonTexts[static_cast<std::size_t>(c.range.start)], c.first);
        // End() is one past the list, so its last entry is at End() - 1.
        EXPECT_EQ(CommonTexts[static_cast<std::size_t>(c.range.End() - 1)], c.last);
        next = c.range.End();
    }
    // The last list has to end where the pool ends; otherwise some entries would belong to no
    // list.
    EXPECT_EQ(next, 197);
}

// Samples inside the lists catch a swapped or missing entry that leaves both ends right.
TEST(ValueTexts, ListMiddles) {
    using namespace common_list;
    // Takes a value counted from the list's own start, not a pool index. It dereferences the
    // result unchecked, so pass only values the list has; misses are tested without it below.
    auto at = [](TextList l, int v) { return *ListText(CommonTexts, l, v); };
    EXPECT_EQ(at(ControllerSources, 10), "Aftertouch");
    EXPECT_EQ(at(HfDamp, 7), "1000");
    EXPECT_EQ(at(HfDamp, 16), "8000");
    EXPECT_EQ(at(ToneDelayMode, 2), "Key interval");
    EXPECT_EQ(at(ControlDestinations, 9), "Pitch LFO 1 depth");
    // Zero is not in the middle here: the list runs from -100 at 0 to +200 at 15, with "0" at 5.
    // Sensitivity is symmetric, with 15 entries and "0" at 7.
    EXPECT_EQ(at(Keyfollow, 5), "0");
    EXPECT_EQ(at(Keyfollow, 13), "+120");
    EXPECT_EQ(at(Sensitivity, 7), "0");
    EXPECT_EQ(at(Sensitivity, 3), "-40");
    EXPECT_EQ(at(PatchCategories, 16), "Hit/Stab");
    EXPECT_EQ(at(PatchCategories, 36), "Beat/Groove");
    EXPECT_EQ(at(LfoWaveforms, 5), "S/H");
    // Beyond a list there is nothing, never the next list's first entry.
    EXPECT_FALSE(ListText(CommonTexts, EfxOutput, 3));
    EXPECT_FALSE(ListText(CommonTexts, EfxOutput, -1));
    // This list starts at 158, so value 39 would be entry 197, just past the whole pool.
    EXPECT_FALSE(ListText(CommonTexts, PatchCategories, 39));
}

// perf_list reuses names of common_list, such as OffOn and ClockSource, for ranges in another
// pool. Each test therefore opens its namespace locally, and a range must be used with its own
// pool.
TEST(ValueTexts, PerfLists) {
    using namespace perf_list;
    EXPECT_EQ(EfxSources.start, 0);
    EXPECT_EQ(PerfTexts[0], "perform");
    EXPECT_EQ(PerfTexts[9], "part 9");
    // Up to 9 the value equals the part number; from 10 on the part is the value plus one, so 15
    // is part 16.
    EXPECT_EQ(PerfTexts[10], "part 11"); // part 10, the rhythm part, is no EFX source
    EXPECT_EQ(PerfTexts[15], "part 16");
    EXPECT_EQ(*ListText(PerfTexts, OffOn, 0), "---");
    EXPECT_EQ(*ListText(PerfTexts, OffOn, 1), "ON");
    EXPECT_EQ(*ListText(PerfTexts, KeyboardMode, 1), "single");
    EXPECT_EQ(*ListText(PerfTexts, ClockSource, 0), "performance");
    EXPECT_EQ(*ListText(PerfTexts, OutputAssign, 3), "OUT 2");
    EXPECT_EQ(*ListText(PerfTexts, PartOutputAssign, 4), "PATCH");
    EXPECT_EQ(*ListText(PerfTexts, TxBankGroup, 0), "PATCH");
    EXPECT_EQ(*ListText(PerfTexts, TxBankGroup, 7), "Group 7");
    // The end equals the size of the pool, so this is its last list.
    EXPECT_EQ(TxBankGroup.End(), 34);
}

// Wave numbers count from 0 within a group, and -1 asks for the name of the group itself. Group 1
// has 255 waves, numbers 0 to 254; group 2 has 193, numbers 0 to 192.
TEST(InternalWaves, BothGroupsInWaveNumberOrder) {
    EXPECT_EQ(InternalWaveGroup(1).size(), 255u);
    EXPECT_EQ(InternalWaveGroup(2).size(), 193u);
    EXPECT_TRUE(InternalWaveGroup(0).empty());
    EXPECT_TRUE(InternalWaveGroup(3).empty());
    EXPECT_EQ(InternalWaves(1, -1), "A");
    EXPECT_EQ(InternalWaves(2, -1), "B");
    // Samples from both ends and between: an entry lost or doubled on the way shifts the names
    // after it.
    const std::pair<int, std::string_view> a[] = {
        {0, "Ac Piano1 A"},      {3, "Ac Piano2 pA"}, {10, "Piano Up TH"}, {99, "EG Harm"},
        {100, "Gt.FretNoise"},   {137, "Slap & Pop"}, {182, "Chanter"},    {197, "French 1C"},
        {234, "Dual Square A+"}, {253, "Org Vox C"},  {254, "VOX Noise"},
    };
    for (const auto& [n, name] : a) {
        EXPECT_EQ(InternalWaves(1, n), name) << n;
    }
    const std::pair<int, std::string_view> b[] = {
        {0, "Kalimba"},        {1, "Marimba Wave"},    {19, "2.2 Bellwave"}, {59, "Orch. Hit"},
        {123, "Applause"},     {124, "REV Orch. Hit"}, {169, "REV Metro"},   {170, "Loop 1"},
        {190, "Low White NZ"}, {191, "Low Pink NZ"},   {192, "DC"},
    };
    for (const auto& [n, name] : b) {
        EXPECT_EQ(InternalWaves(2, n), name) << n;
    }
    // The first number past each group gives an empty name, not an entry of another group.
    EXPECT_EQ(InternalWaves(2, 193), "");
    EXPECT_EQ(InternalWaves(1, 255), "");
    EXPECT_EQ(InternalWaves(3, 0), "");
    // An unknown group has no name either, so -1 gives no text here.
    EXPECT_EQ(InternalWaves(0, -1), "");
    for (int g = 1; g <= 2; ++g) {
        for (const auto name : InternalWaveGroup(g)) {
            EXPECT_FALSE(name.empty());
            // 14 is the longest name allowed, and "Dual Square A+" uses all of it.
            EXPECT_LE(name.size(), 14u) << name;
        }
    }
}

} // namespace
} // namespace orvex
