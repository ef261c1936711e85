// Tests of the EFX type tables: pool layout, the 480 slot definitions, the copy rule, the model
// forms of the step-rate list and hand-checked value texts of every rule.
#include "engine/params/efx_types.h"

#include "engine/sysex/models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace orvex {
namespace {

// Verifies the tables that turn an effect type, a slot and a raw value into text. All texts sit in
// one pool, and a slot definition holds a base position to which the value is added, so a wrong
// base or range would silently show a neighbouring list's text. PoolLists describes where each
// list lies; the tiling test proves that description, and the record test then uses it to show
// that each slot stays inside one list. The hand-checked cases cover the texts themselves, and the
// remaining tests cover copied types, the per-model list, labels and input out of range.
struct ListRange {
    std::string name;
    int start;
    int length;
};

// Every list of the pool with its start and entry count, L3 left out (it lies inside L18).
std::vector<ListRange> PoolLists(const EfxTables& t) {
    // The number lists are shared by several formulas, which differ only in where they start
    // reading. 152 entries are just enough for -24 to 127, 141 for the even numbers from -100 to
    // 180, and 100 for 5 to 500 in fives.
    std::vector<ListRange> lists = {
        {"numbers", t.starts.numbers, 152}, {"evens", t.starts.evens, 141},
        {"fives", t.starts.fives, 100},     {"pan", t.starts.pan, 128},
        {"D/E", t.starts.dryEffect, 101},   {"A/B", t.starts.aToB, 101},
    };
    for (int n = 1; n <= 22; ++n) {
        if (n != 3) {
            // The record test recognises these lists by the leading L of their name, so no list
            // added above may have a name that starts with it.
            lists.push_back({"L" + std::to_string(n), t.starts.lists[n], kEfxListLengths[n]});
        }
    }
    return lists;
}

TEST(EfxPool, ListsTileThePoolWithoutGapsOrOverlap) {
    const EfxTables& t = GetEfxTables();
    // This has to stop the test on failure, since the texts are indexed directly further down.
    ASSERT_EQ(t.texts.size(), static_cast<std::size_t>(kEfxTextCount));

    std::vector<ListRange> lists = PoolLists(t);
    // The walk below needs the lists in pool order, whatever order PoolLists returns them in.
    std::sort(lists.begin(), lists.end(),
              [](const ListRange& a, const ListRange& b) { return a.start < b.start; });
    int next = 0;
    for (const ListRange& list : lists) {
        // The running end must equal the next start: a smaller start means two lists overlap, a
        // larger one means entries that belong to no list.
        EXPECT_EQ(list.start, next) << list.name;
        next = list.start + list.length;
    }
    EXPECT_EQ(next, kEfxTextCount);

    // L3 is the frequency part of L18, which alone ends with the off text.
    EXPECT_EQ(t.starts.lists[3], t.starts.lists[18]);
    // Entry 16 is the last frequency and 17 the off text. A slot on L3 has to stop at 16, while
    // one on L18 may go up to 17.
    EXPECT_EQ(t.texts[t.starts.lists[18] + 16], "8000");
    EXPECT_EQ(t.texts[t.starts.lists[18] + 17], "---");
}

TEST(EfxPool, GeneratedRunsEndExactlyAtTheirLastEntry) {
    // First and last entry of each generated list; the entry counts themselves are held by the
    // tiling test above.
    const EfxTables& t = GetEfxTables();
    struct Case {
        int list;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {6, "100", "8000"}, {7, "0.05", "10.0"}, {12, "0.0", "100"},  {14, "0.10", "2nd"},
        {16, "0.0", "500"}, {19, "200", "2nd"},  {20, "200", "1000"},
    };
    for (const Case& c : cases) {
        // These lists change their step on the way, so a wrong step or turning point moves the
        // last text. L20, for instance, reaches 600 at value 80, then 610 at 81 and 1000 at 120.
        const int start = t.starts.lists[c.list];
        const int length = kEfxListLengths[c.list];
        EXPECT_EQ(t.texts[start], c.first) << "L" << c.list;
        EXPECT_EQ(t.texts[start + length - 1], c.last) << "L" << c.list;
    }
}

TEST(EfxParamDefs, EveryRecordIsConsistent) {
    const EfxTables& t = GetEfxTables();
    const std::vector<ListRange> lists = PoolLists(t);
    int records = 0;
    for (int type = 0; type < kEfxTypeCount; ++type) {
        // Counts the slots of one type by control mark 0, 1 or 2. The ASSERTs on ctrlMark keep the
        // index inside this array.
        int marks[3] = {0, 0, 0};
        for (int slot = 1; slot <= kEfxSlotCount; ++slot) {
            // Adds type and slot to each failure message inside the loop, including those of the
            // plain checks that stream nothing.
            SCOPED_TRACE("type " + std::to_string(type) + " slot " + std::to_string(slot));
            const EfxParamDef& d = t.Def(type, slot);
            ++records;
            EXPECT_LE(d.min, d.defaultValue);
            EXPECT_LE(d.defaultValue, d.max);
            // The name index is used below to fetch the name, so a bad one must end the test here.
            ASSERT_GE(d.nameIndex, 0);
            ASSERT_LT(d.nameIndex, kEfxParamNameCount);
            ASSERT_GE(d.ctrlMark, 0);
            ASSERT_LE(d.ctrlMark, 2);
            ++marks[d.ctrlMark];

            // The whole range reads inside one list of the pool.
            const int lo = d.textBase + d.min;
            const int hi = d.textBase + d.max;
            // Finds the list that holds the text of the lowest value. The highest value must then
            // fall in the same list; both ends merely lying inside the pool would not show that.
            const auto home = std::find_if(lists.begin(), lists.end(), [&](const ListRange& l) {
                return lo >= l.start && lo < l.start + l.length;
            });
            ASSERT_NE(home, lists.end());
            EXPECT_LT(hi, home->start + home->length) << home->name;
            // A slot shown by a written-out list covers exactly that list (L3 being the front
            // of L18).
            if (home->name[0] == 'L') {
                // A written-out list belongs to its slot as a whole, so it is read from entry 0 to
                // its last. The formula lists are exempt, because slots enter them at different
                // places.
                EXPECT_EQ(d.textBase, home->start) << home->name;
                EXPECT_EQ(d.min, 0) << home->name;
                // L3 is missing from PoolLists, so its slots are found under L18 and differ only
                // in stopping one entry earlier.
                const bool isL3 = home->name == "L18" && d.max == kEfxListLengths[3] - 1;
                if (!isL3) {
                    EXPECT_EQ(d.max, home->length - 1) << home->name;
                }
            }

            // The label is stored ready-made, so it is rebuilt here from name and mark to show
            // that the parts agree.
            std::string label = "EFX:" + std::string(EfxParamNames[d.nameIndex]);
            label += d.ctrlMark == 1 ? " \u00B9" : d.ctrlMark == 2 ? " \u00B2" : "";
            EXPECT_EQ(d.label, label);

            // Name 0 is the empty name, used by slots without a parameter. They still accept 0 to
            // 127 and show the plain number.
            if (d.nameIndex == 0) {
                EXPECT_EQ(d.min, 0);
                EXPECT_EQ(d.max, 127);
                EXPECT_EQ(d.defaultValue, 0);
                EXPECT_EQ(d.ctrlMark, 0);
                EXPECT_EQ(t.SlotText(type, slot, 0), "0");
                EXPECT_EQ(t.SlotText(type, slot, 127), "127");
            }
        }
        // Each mark may appear on one slot of a type at most, and a type may lack either.
        EXPECT_LE(marks[1], 1) << "type " << type;
        EXPECT_LE(marks[2], 1) << "type " << type;
    }
    // 40 types with 12 slots each; types count from 0 but slots from 1.
    EXPECT_EQ(records, 480);
}

TEST(EfxParamNames, AreDistinctAndAllInUse) {
    EXPECT_EQ(EfxParamNames[0], "");
    const std::set<std::string_view> distinct(EfxParamNames.begin(), EfxParamNames.end());
    EXPECT_EQ(distinct.size(), EfxParamNames.size());

    std::set<int> used;
    for (const auto& type : GetEfxTables().paramDefs) {
        for (const EfxParamDef& d : type) {
            used.insert(d.nameIndex);
        }
    }
    // The record test holds each index below kEfxParamNameCount, so an equal number of distinct
    // indices means that no name is left over.
    EXPECT_EQ(used.size(), static_cast<std::size_t>(kEfxParamNameCount));
}

TEST(EfxParamDefs, CopiedTypesFollowTheirSources) {
    const EfxTables& t = GetEfxTables();
    auto same = [](const EfxParamDef& a, const EfxParamDef& b) {
        return a.min == b.min && a.max == b.max && a.defaultValue == b.defaultValue &&
               a.textBase == b.textBase && a.nameIndex == b.nameIndex && a.ctrlMark == b.ctrlMark &&
               a.label == b.label;
    };
    // The distortion pairs run the drive fully open; everything else is the overdrive's.
    for (int type = 28; type <= 30; ++type) {
        // Types 28 to 30 are paired with 25 to 27, in order.
        const int source = type - 3;
        EXPECT_EQ(t.Def(source, 1).defaultValue, 64);
        EXPECT_EQ(t.Def(type, 1).defaultValue, 127);
        EXPECT_EQ(t.Def(type, 1).label, "EFX:Drive");
        // Slot 1 is left out because its default is 127 here and 64 in the source, which same()
        // would reject.
        for (int slot = 2; slot <= kEfxSlotCount; ++slot) {
            EXPECT_TRUE(same(t.Def(type, slot), t.Def(source, slot)))
                << "type " << type << " slot " << slot;
        }
    }
    // Types 37 to 39 repeat 34 to 36 completely, defaults included, so the loop starts at slot 1.
    for (int type = 37; type <= 39; ++type) {
        for (int slot = 1; slot <= kEfxSlotCount; ++slot) {
            EXPECT_TRUE(same(t.Def(type, slot), t.Def(type - 3, slot)))
                << "type " << type << " slot " << slot;
        }
    }
    EXPECT_EQ(EfxTypeNames[29], "Dist-Flanger");
    EXPECT_EQ(EfxTypeNames[37], "Cho/Delay");
    EXPECT_EQ(t.Def(29, 6).label, "EFX:Feedback [%]");
    // This slot shows 2v - 98, so 89 gives 80 and, in the next slot text below, 0 gives -98.
    EXPECT_EQ(t.SlotText(29, 6, 89), "80");
    EXPECT_EQ(t.Def(38, 9).label, "EFX:Delay Balance \u00B2");
    EXPECT_EQ(t.SlotText(39, 8, 0), "-98");
}

TEST(EfxPool, StepRateListHasAFormPerModel) {
    const EfxTables jv2080 = BuildEfxTables(ModelJV2080);
    const EfxTables jv1080 = BuildEfxTables(ModelJV1080);
    ASSERT_EQ(jv1080.texts.size(), static_cast<std::size_t>(kEfxTextCount));

    // Type 15 slot 5 ("Step Rate") reads L14.
    struct Case {
        int v;
        const char* jv2080;
        const char* other;
    };
    // Up to value 115 the JV-2080 rate is twice the other one, as with 5.00 and 2.50 at 49. From
    // 116 on the entries are note lengths and agree. The cases also catch the number of decimals,
    // which changes at 79 and 109 on the JV-2080 but elsewhere on the other model.
    const Case cases[] = {
        {0, "0.10", "0.05"},
        {1, "0.20", "0.10"},
        {49, "5.00", "2.50"},
        {78, "7.90", "3.95"},
        {79, "8.0", "4.0"},
        {80, "8.2", "4.1"},
        {108, "13.8", "6.9"},
        {109, "14", "7.0"},
        {110, "15", "7.5"},
        {115, "20", "10.0"},
        {116, "16th", "16th"},
        {118, "16th(\u00B7)", "16th(\u00B7)"},
        {124, "4th(\u00B7)", "4th(\u00B7)"},
        {125, "2nd", "2nd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jv2080.SlotText(15, 5, c.v), c.jv2080) << c.v;
        EXPECT_EQ(jv1080.SlotText(15, 5, c.v), c.other) << c.v;
    }

    // Nothing but L14 depends on the model, and the build's own tables are the JV-2080's.
    const int l14 = jv2080.starts.lists[14];
    for (int i = 0; i < kEfxTextCount; ++i) {
        if (i < l14 || i >= l14 + kEfxListLengths[14]) {
            // ASSERT ends the test at the first difference, as one shifted list would otherwise
            // report a failure for entry after entry.
            ASSERT_EQ(jv2080.texts[i], jv1080.texts[i]) << i;
        }
    }
    EXPECT_EQ(BuildEfxTables(ModelXP80).texts, jv1080.texts);
    EXPECT_EQ(GetEfxTables().texts, jv2080.texts);
    // Comparing addresses shows that the tables are one shared object and are not built again on
    // each call.
    EXPECT_EQ(&GetEfxTables(), &GetEfxTables());
}

// One expected text for a type, slot and value. The defaults test reuses the struct but takes the
// value from the definition, so v is -1 there and is not read.
struct TextCase {
    int type;
    int slot;
    int v;
    const char* text;
};

// Each expected text worked out by hand from the type table and the list and formula rules.
const TextCase kTextCases[] = {
    // v, v+1, v-15, v-20, v-24
    {1, 1, 127, "127"},
    {7, 6, 15, "15"},
    {4, 9, 0, "1"},
    {4, 9, 4, "5"},
    {21, 1, 2, "3"},
    {0, 2, 0, "-15"},
    {0, 2, 15, "0"},
    {0, 2, 30, "15"},
    {10, 5, 0, "-20"},
    {10, 5, 20, "0"},
    {10, 5, 40, "20"},
    {21, 2, 0, "-24"},
    {21, 2, 24, "0"},
    {21, 2, 36, "12"},
    // 2v, 2v-98, 2v-100, 5v+5
    {11, 6, 0, "0"},
    {11, 6, 45, "90"},
    {11, 6, 90, "180"},
    {14, 7, 0, "-98"},
    {14, 7, 49, "0"},
    {14, 7, 89, "80"},
    {14, 7, 98, "98"},
    {16, 6, 59, "20"},
    {21, 4, 0, "-100"},
    {21, 4, 51, "2"},
    {21, 4, 100, "100"},
    {24, 3, 0, "5"},
    {24, 3, 10, "55"},
    {24, 3, 99, "500"},
    // pan, D/E, A/B
    {1, 2, 0, "L64"},
    {1, 2, 63, "L01"},
    {1, 2, 64, "0"},
    {1, 2, 65, "01R"},
    {1, 2, 127, "63R"},
    {10, 7, 0, "D100:0E"},
    {10, 7, 1, "D99:1E"},
    {10, 7, 50, "D50:50E"},
    {10, 7, 100, "D0:100E"},
    {21, 10, 0, "A100:0B"},
    {21, 10, 30, "A70:30B"},
    {21, 10, 100, "A0:100B"},
    // L1-L5
    {0, 1, 1, "400"},
    {0, 3, 0, "4000"},
    {0, 3, 1, "8000"},
    {0, 5, 0, "200"},
    {0, 5, 6, "800"},
    {0, 5, 7, "1000"},
    {0, 5, 16, "8000"},
    {0, 6, 1, "1.0"},
    {0, 6, 4, "9.0"},
    {1, 3, 1, "Built-in"},
    // L6
    {3, 1, 0, "100"},
    {3, 1, 20, "300"},
    {3, 1, 21, "320"},
    {3, 1, 30, "500"},
    {3, 1, 55, "1000"},
    {3, 1, 56, "1100"},
    {3, 1, 125, "8000"},
    // L7
    {3, 2, 0, "0.05"},
    {3, 2, 19, "1.00"},
    {3, 2, 98, "4.95"},
    {3, 2, 99, "5.0"},
    {3, 2, 100, "5.1"},
    {3, 2, 119, "7.0"},
    {3, 2, 120, "7.5"},
    {3, 2, 125, "10.0"},
    // L8-L11, L13, L15, L17
    {6, 1, 1, "BPF"},
    {7, 5, 1, "Fast"},
    {8, 4, 3, "x8"},
    {9, 3, 0, "1.5:1"},
    {9, 3, 3, "100:1"},
    {13, 1, 0, "---"},
    {13, 1, 2, "HPF"},
    {16, 1, 1, "cross"},
    {16, 4, 1, "invert"},
    // L12
    {10, 1, 0, "0.0"},
    {10, 1, 50, "5.0"},
    {10, 1, 51, "5.5"},
    {10, 1, 59, "9.5"},
    {10, 1, 60, "10"},
    {10, 1, 100, "50"},
    {10, 1, 101, "52"},
    {10, 1, 125, "100"},
    // L16
    {16, 2, 0, "0.0"},
    {16, 2, 59, "9.5"},
    {16, 2, 60, "10"},
    {16, 2, 90, "40"},
    {16, 2, 91, "50"},
    {16, 2, 116, "300"},
    {16, 2, 117, "320"},
    {16, 2, 126, "500"},
    // L18
    {16, 7, 0, "200"},
    {16, 7, 16, "8000"},
    {16, 7, 17, "---"},
    // L19
    {18, 1, 0, "200"},
    {18, 1, 10, "250"},
    {18, 1, 70, "550"},
    {18, 1, 71, "560"},
    {18, 1, 115, "1000"},
    {18, 1, 116, "16th"},
    {18, 1, 121, "8th(\u00B7)"},
    {18, 1, 125, "2nd"},
    // L20-L22
    {20, 1, 0, "200"},
    {20, 1, 80, "600"},
    {20, 1, 81, "610"},
    {20, 1, 120, "1000"},
    {23, 1, 5, "Hall 2"},
    {24, 1, 3, "sweep 2"},
    // empty slot
    {13, 7, 100, "100"},
};

// The cases favour the points where a list changes its step. L6 goes up by 10 from 100 to 300 at
// value 20, by 20 to 1000 at 55 and by 100 to 8000 at 125, so 20, 21, 55 and 56 are all listed.
TEST(EfxSlotText, HandCheckedValues) {
    for (const TextCase& c : kTextCases) {
        EXPECT_EQ(EfxSlotText(c.type, c.slot, c.v), c.text)
            << "type " << c.type << " slot " << c.slot << " value " << c.v;
    }
}

TEST(EfxSlotText, ValuesOutsideTheSlotShowTheNumber) {
    // Past a short list (which would otherwise read the next list's entries), below zero, and
    // for types and slots that do not exist.
    const TextCase cases[] = {
        {0, 1, 2, "2"},      {16, 7, 18, "18"},    {21, 10, 101, "101"}, {0, 2, -1, "-1"},
        {13, 7, 128, "128"}, {40, 1, 5, "5"},      {-1, 1, 5, "5"},      {0, 0, 5, "5"},
        {0, 13, 5, "5"},     {39, 10, 200, "200"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(EfxSlotText(c.type, c.slot, c.v), c.text)
            << "type " << c.type << " slot " << c.slot << " value " << c.v;
        // The range check must agree with the text rule: each value shown as a bare number here is
        // also reported as out of range.
        EXPECT_FALSE(EfxValueInRange(c.type, c.slot, c.v));
    }
    EXPECT_TRUE(EfxValueInRange(16, 7, 17));
    EXPECT_TRUE(EfxValueInRange(13, 7, 127));
    // Type 24 slot 3 shows 5v + 5 and ends at 99 with 500, so 100 is the first value beyond it.
    EXPECT_FALSE(EfxValueInRange(24, 3, 100));
}

TEST(EfxSlotLabel, NamesWithControlMarks) {
    EXPECT_EQ(EfxSlotLabel(0, 11), "EFX:Output Lev \u00B9");
    // The same label once more, spelled as UTF-8 bytes, which fixes the encoding of the mark and
    // not just the character.
    EXPECT_EQ(EfxSlotLabel(0, 11), "EFX:Output Lev \xC2\xB9");
    EXPECT_EQ(EfxSlotLabel(1, 2), "EFX:Output Pan \xC2\xB2");
    EXPECT_EQ(EfxSlotLabel(7, 1), "EFX:Hi Slow Rate [Hz]");
    EXPECT_EQ(EfxSlotLabel(13, 7), "EFX:");
    EXPECT_EQ(EfxSlotLabel(0, 12), "EFX:");
    // A type or slot that does not exist gets the same bare prefix as an empty slot, so a caller
    // always has a label to show.
    EXPECT_EQ(EfxSlotLabel(40, 1), "EFX:");
    EXPECT_EQ(EfxSlotLabel(3, 0), "EFX:");

    const EfxParamDef& empty = GetEfxTables().Def(13, 7);
    EXPECT_EQ(empty.min, 0);
    EXPECT_EQ(empty.max, 127);
}

TEST(EfxTypeText, NamesAndUnknownTypes) {
    EXPECT_EQ(EfxTypeText(0), "Stereo EQ");
    EXPECT_EQ(EfxTypeText(21), "2V. Pitch Shifter");
    EXPECT_EQ(EfxTypeText(39), "Cho/Flanger");
    // Types end at 39; outside the list the number stands in for the name, also when it is
    // negative.
    EXPECT_EQ(EfxTypeText(40), "40");
    EXPECT_EQ(EfxTypeText(45), "45");
    EXPECT_EQ(EfxTypeText(-1), "-1");
}

TEST(EfxParamDefs, DefaultsShowTheirTexts) {
    // What a freshly chosen type shows, checked by hand for a few slots.
    const TextCase cases[] = {
        {0, 5, -1, "1000"}, {3, 1, -1, "500"},   {7, 1, -1, "2.00"},  {18, 2, -1, "500"},
        {3, 2, -1, "1.00"}, {7, 3, -1, "8.0"},   {15, 5, -1, "5.00"}, {16, 2, -1, "500"},
        {16, 7, -1, "---"}, {18, 3, -1, "1000"}, {19, 2, -1, "750"},  {20, 1, -1, "250"},
        {21, 2, -1, "0"},   {24, 3, -1, "55"},   {14, 7, -1, "80"},   {10, 7, -1, "D50:50E"},
    };
    const EfxTables& t = GetEfxTables();
    for (const TextCase& c : cases) {
        // The stored default goes through the normal text rule. Type 24 slot 3 has to show 55,
        // which takes a default of 10, as 5 * 10 + 5 = 55.
        const int v = t.Def(c.type, c.slot).defaultValue;
        EXPECT_EQ(t.SlotText(c.type, c.slot, v), c.text) << "type " << c.type << " slot " << c.slot;
    }
}

} // namespace
} // namespace orvex
