// The value-text rules the parameter rows name: every row's rule is one its block can serve,
// and a tone row and its rhythm-note twin show their values by the same rule.
#include "engine/params/display_rules.h"
#include "engine/params/param_tables.h"
#include "engine/params/value_texts.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace orvex {
namespace {

bool IsEfxRule(ValueRule rule) {
    return rule == ValueRule::EfxType || rule == ValueRule::EfxSlot;
}

bool IsWaveRule(ValueRule rule) {
    return rule == ValueRule::WaveSource || rule == ValueRule::WaveGroup ||
           rule == ValueRule::WaveNumber;
}

int CountRule(std::span<const ParamDef> table, ValueRule rule) {
    int n = 0;
    for (const ParamDef& d : table) {
        n += d.rule == rule ? 1 : 0;
    }
    return n;
}

// What every row of every table must hold, whatever its rule.
template <class Def>
void ExpectValidRules(std::string_view table, std::span<const Def> rows, bool efxBlock,
                      bool waveBlock) {
    for (const Def& d : rows) {
        SCOPED_TRACE(std::string(table) + " / " + std::string(d.name));
        const int id = static_cast<int>(d.rule);
        EXPECT_GT(id, static_cast<int>(ValueRule::Unset)) << "row names no rule";
        EXPECT_LT(id, kValueRuleCount);
        // A rule that needs the block's EFX type or wave settings gets them only in such a block.
        EXPECT_TRUE(efxBlock || !IsEfxRule(d.rule));
        EXPECT_TRUE(waveBlock || !IsWaveRule(d.rule));
        // Every value the row can hold has an entry of the list, so none falls back to a number.
        if (const auto list = ListOfRule(d.rule)) {
            EXPECT_GE(d.min, 0);
            EXPECT_LE(d.max, list->list.count - 1) << "list too short for the row's range";
            EXPECT_LE(list->list.End(), static_cast<int>(list->pool.size()));
        }
    }
}

TEST(ValueRules, EveryRowNamesARuleItsBlockCanServe) {
    ExpectValidRules<ParamDef>("PatchEfxParams", PatchEfxParams, true, false);
    ExpectValidRules<ParamDef>("PatchCommonParams", PatchCommonParams, false, false);
    ExpectValidRules<ParamDef>("PatchToneParams", PatchToneParams, false, true);
    ExpectValidRules<ParamDef>("RhythmNoteParams", RhythmNoteParams, false, true);
    ExpectValidRules<PerfCommonDef>("PerfCommonParams", PerfCommonParams, false, false);
    ExpectValidRules<PerfPartDef>("PerfPartParams", PerfPartParams, false, false);

    // The EFX block: one type row, at the type's address, and each of the 12 slots once.
    ASSERT_EQ(CountRule(PatchEfxParams, ValueRule::EfxType), 1);
    const int typeRow = RowWithRule(PatchEfxParams, ValueRule::EfxType);
    EXPECT_EQ(PatchEfxParams[static_cast<std::size_t>(typeRow)].offset, kEfxTypeOffset);
    std::set<int> slots;
    for (const ParamDef& d : PatchEfxParams) {
        if (d.rule == ValueRule::EfxSlot) {
            EXPECT_TRUE(slots.insert(EfxSlotOf(d)).second) << d.name << " repeats a slot";
        }
    }
    EXPECT_EQ(slots.size(), 12u);
    EXPECT_EQ(*slots.begin(), 1);
    EXPECT_EQ(*slots.rbegin(), 12);

    // A wave block has one wave source and one one-byte wave group row to read the names by.
    for (const auto table : {std::span<const ParamDef>(PatchToneParams),
                             std::span<const ParamDef>(RhythmNoteParams)}) {
        EXPECT_EQ(CountRule(table, ValueRule::WaveSource), 1);
        EXPECT_EQ(CountRule(table, ValueRule::WaveGroup), 1);
        EXPECT_GE(CountRule(table, ValueRule::WaveNumber), 1);
        const int group = RowWithRule(table, ValueRule::WaveGroup);
        ASSERT_GE(group, 0);
        EXPECT_EQ(table[static_cast<std::size_t>(group)].size, 1);
    }
}

// A tone parameter's rhythm-note twin has the same name, with "Tone" read as "Note".
std::string AsNoteName(std::string_view toneName) {
    std::string name(toneName);
    if (const auto at = name.find("Tone"); at != std::string::npos) {
        name.replace(at, 4, "Note");
    }
    return name;
}

TEST(ValueRules, AToneRowAndItsRhythmNoteTwinShareARule) {
    WaveCards cards;
    ASSERT_TRUE(cards.pcm.AddCard(5, "Twin card"));
    cards.pcm.AddWave("Twin wave");

    std::map<std::string, const ParamDef*> notes;
    for (const ParamDef& d : RhythmNoteParams) {
        notes.emplace(std::string(d.name), &d);
    }
    std::set<std::string> unpaired;
    for (const auto& [name, def] : notes) {
        unpaired.insert(name);
    }
    for (const ParamDef& tone : PatchToneParams) {
        const auto it = notes.find(AsNoteName(tone.name));
        if (it == notes.end()) {
            continue;
        }
        const ParamDef& note = *it->second;
        // The same name over another range is another kind of value.
        if (note.min != tone.min || note.max != tone.max || note.size != tone.size) {
            continue;
        }
        unpaired.erase(it->first);
        SCOPED_TRACE(std::string(tone.name) + " / " + std::string(note.name));
        EXPECT_EQ(static_cast<int>(tone.rule), static_cast<int>(note.rule));
        const int toneRow = static_cast<int>(&tone - PatchToneParams.data());
        const int noteRow = static_cast<int>(&note - RhythmNoteParams.data());
        for (const auto& [source, group] : {std::pair{0, 2}, std::pair{1, 5}, std::pair{2, 9}}) {
            for (int v = tone.min; v <= tone.max; ++v) {
                const std::string toneText = PatchToneText(toneRow, v, source, group, cards);
                const std::string noteText = RhythmNoteText(noteRow, v, source, group, cards);
                if (toneText != noteText) {
                    ADD_FAILURE() << "value " << v << ", wave source " << source << ": " << toneText
                                  << " / " << noteText;
                    break;
                }
            }
        }
    }
    // Only the note's own parameters stay unpaired, and the coarse tune: a note's is the key it
    // sounds (0-127), a tone's a transposition (0-96). Any other row here lost its twin by a
    // rename and would escape the check above.
    EXPECT_EQ(unpaired, (std::set<std::string>{"Bender range", "Envelope mode", "Mute group",
                                               "Pitch coarse tune"}));
}

TEST(ValueRules, RulesWithoutTheirContextStillShowAText) {
    // No cards: a card's waves are unknown, not a crash.
    EXPECT_EQ(ValueText(ValueRule::WaveNumber, 3, RuleContext{0, 0, 1, 5, nullptr}), "---");
    EXPECT_EQ(ValueText(ValueRule::WaveNumber, 0, RuleContext{0, 0, 0, 1, nullptr}), "Ac Piano1 A");
    // A slot outside 1..12 or a type outside 0..39 shows the number.
    EXPECT_EQ(ValueText(ValueRule::EfxSlot, 7, RuleContext{0, 13, 0, 0, nullptr}), "7");
    EXPECT_EQ(ValueText(ValueRule::EfxSlot, 7, RuleContext{40, 1, 0, 0, nullptr}), "7");
    EXPECT_EQ(ValueText(ValueRule::Unset, 42), "42");
    EXPECT_EQ(ValueText(ValueRule::Count, 42), "42");
}

} // namespace
} // namespace orvex
