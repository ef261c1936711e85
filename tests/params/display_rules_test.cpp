// The display rules: formatters, wave names and the text of each kind of row.
#include "engine/params/display_rules.h"
#include "engine/params/param_tables.h"
#include "engine/params/value_texts.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

// Checks how raw parameter numbers turn into the text shown for them. The row tests are tables of
// row, value and expected text, run through one rule function per block, with the expected strings
// written out as literals so that a wrong offset or list shows up directly. Wave groups and wave
// numbers also depend on the installed cards, which SampleCards supplies. The last test goes past
// the ends of the lists, where the plain number has to appear.
TEST(Formatters, SignedNotesAndPan) {
    EXPECT_EQ(FormatSigned(5), "+5");
    EXPECT_EQ(FormatSigned(-63), "-63");
    EXPECT_EQ(FormatSigned(0), "0");
    EXPECT_EQ(FormatSigned(1200), "+1200");
    EXPECT_EQ(NoteName(0), "C-1");
    EXPECT_EQ(NoteName(11), "B-1");
    EXPECT_EQ(NoteName(12), "C0");
    EXPECT_EQ(NoteName(35), "B1");
    // The octave is the note divided by 12, less one: 60 / 12 - 1 gives 4, and the remainder 0
    // gives C. Note 98 is 8 * 12 + 2, hence D7.
    EXPECT_EQ(NoteName(60), "C4");
    EXPECT_EQ(NoteName(61), "C#4");
    EXPECT_EQ(NoteName(98), "D7");
    EXPECT_EQ(NoteName(127), "G9");
    // Pan is centred on 64. Below it the text is L and 64 - v in two digits, so 63 gives L01;
    // above it v - 64 comes first, so 65 gives 01R. The left side therefore reaches 64 and the
    // right side only 63.
    EXPECT_EQ(PanText(0), "L64");
    EXPECT_EQ(PanText(63), "L01");
    EXPECT_EQ(PanText(64), "0");
    EXPECT_EQ(PanText(65), "01R");
    EXPECT_EQ(PanText(127), "63R");
    EXPECT_EQ(OffText, "---");
}

// The checks in here are EXPECT and not ASSERT because ASSERT macros need a function that returns
// void. AddWave takes no card number; with a single card of each kind, the waves belong to PCM
// card 5 and expansion board 2.
WaveCards SampleCards() {
    WaveCards cards;
    EXPECT_TRUE(cards.pcm.AddCard(5, "  My PCM card "));
    cards.pcm.AddWave("Bright Bell   ");
    // A blank name still takes up a number. Dropping it would move the next wave from 2 to 1 and
    // shift every later name on a real card.
    cards.pcm.AddWave("   ");
    cards.pcm.AddWave("\tTab\tWave\r");
    EXPECT_TRUE(cards.expansion.AddCard(2, "Strings board"));
    cards.expansion.AddWave("Soft Bows");
    return cards;
}

TEST(WaveName, SourcesGroupsAndMissingCards) {
    const WaveCards cards = SampleCards();
    // The arguments after the cards are source, group and wave number. Source 0 is internal, 1 a
    // PCM card and 2 an expansion board; number -1 asks for the name of the group or card itself,
    // and waves count from 0.
    EXPECT_EQ(WaveName(cards, 0, 1, 0), "Ac Piano1 A");
    EXPECT_EQ(WaveName(cards, 0, 2, -1), "B");
    EXPECT_EQ(WaveName(cards, 0, 2, 192), "DC");
    EXPECT_EQ(WaveName(cards, 0, 2, 193), "---"); // group B has 193 waves
    EXPECT_EQ(WaveName(cards, 0, 3, 0), "---");   // no internal group 3
    EXPECT_EQ(WaveName(cards, 1, 5, -1), "My PCM card");
    EXPECT_EQ(WaveName(cards, 1, 5, 0), "Bright Bell");
    EXPECT_EQ(WaveName(cards, 1, 5, 1), "---");      // a blank wave line
    EXPECT_EQ(WaveName(cards, 1, 5, 2), "Tab Wave"); // control characters show as blanks
    EXPECT_EQ(WaveName(cards, 1, 5, 3), "---");      // past the card's list
    EXPECT_EQ(WaveName(cards, 1, 2, 0), "---"); // group 2 is an expansion board, not a PCM card
    EXPECT_EQ(WaveName(cards, 2, 2, -1), "Strings board");
    EXPECT_EQ(WaveName(cards, 2, 2, 0), "Soft Bows");
    // Card 5 exists, but only among the PCM cards. The source picks which set is searched, so
    // equal group numbers never cross over.
    EXPECT_EQ(WaveName(cards, 2, 5, 0), "---");
    EXPECT_EQ(WaveName(cards, 3, 1, 0), "---");
    EXPECT_EQ(WaveName(WaveCards{}, 1, 7, 4), "---");
}

// One expected text: the row of the block's parameter table, the raw value and what must be shown.
// The views point at string literals, so they stay valid for the whole run.
struct TextCase {
    int row;
    int v;
    std::string_view text;
};

TEST(DisplayRules, PatchCommon) {
    const TextCase cases[] = {
        {0, 120, "120"},      {1, 100, "100"},      {2, 0, "L64"},
        {2, 64, "0"},         {6, 1, "SOLO"},       {7, 0, "---"},
        {8, 1, "ON"},         {9, 1, "Legato"},     {10, 0, "Rate"},
        {11, 1, "Note"},      {13, 15, "Playmate"}, {14, 3, "Modulation"},
        {15, 2, "Peak"},      {18, 1, "Hold"},      {19, 1, "ON"},
        {20, 0, "-3"},        {20, 3, "0"},         {20, 6, "+3"},
        {21, 2, "2"},         {22, 1, "Loudest"},   {23, 0, "Type 1"},
        {25, 9, "Type 10"},   {24, 3, "+18"},       {26, 0, "0"},
        {27, 1, "Sequencer"}, {28, 0, "---"},       {28, 38, "Combination"},
        {28, 29, "Soft Pad"},
    };
    for (const TextCase& c : cases) {
        // The streamed part runs only when the comparison fails; it uses the same row number to
        // look up the parameter's name.
        EXPECT_EQ(PatchCommonText(c.row, c.v), c.text)
            << PatchCommonParams[static_cast<std::size_t>(c.row)].name << " " << c.v;
    }
}

TEST(DisplayRules, EfxBlock) {
    const TextCase cases[] = {
        {0, 0, "Stereo EQ"}, {0, 39, "Cho/Flanger"}, {13, 2, "OUT2"},      {14, 90, "90"},
        {17, 0, "---"},      {19, 10, "Aftertouch"}, {18, 0, "-63"},       {20, 126, "+63"},
        {18, 63, "0"},       {26, 2, "MIX+REV"},     {27, 7, "PAN-Delay"}, {30, 17, "BYPASS"},
        {30, 0, "200"},      {31, 5, "5"},
    };
    for (const TextCase& c : cases) {
        // The cases keep clear of rows 1 to 12, whose text depends on the type passed last. Row 0
        // is named from its own value, so 39 gives Cho/Flanger although the type argument is 0.
        EXPECT_EQ(EfxBlockText(c.row, c.v, 0), c.text)
            << PatchEfxParams[static_cast<std::size_t>(c.row)].name << " " << c.v;
    }
    // Slots take the texts of the type's definitions.
    EXPECT_EQ(EfxBlockText(5, 6, 0), "800");
    EXPECT_EQ(EfxBlockText(6, 1, 0), "1.0");
    // Rows 1 to 12 are slots of the same number. Row 2 reads a rate list under type 3 but is v -
    // 24 under type 21, so the type must be the one stored in the same block.
    EXPECT_EQ(EfxBlockText(2, 99, 3), "5.0");
    EXPECT_EQ(EfxBlockText(7, 17, 16), "---");
    EXPECT_EQ(EfxBlockText(2, 0, 21), "-24");
    EXPECT_EQ(EfxBlockText(7, 33, 13), "33"); // an empty slot shows the number
}

TEST(DisplayRules, PatchTone) {
    const WaveCards cards = SampleCards();
    // Several rows are uneven lists and not formulas. Row 62 shows 10 at value 10, then goes up by
    // tens to 100 at 19 and by hundreds to 1200 at 30, so the cases sit on both sides of each
    // change of step.
    const TextCase cases[] = {
        {0, 1, "ON"},           {1, 2, "EXP"},     {4, 0, "-6"},      {4, 3, "+12"},
        {5, 0, "---"},          {6, 0, "1"},       {7, 15, "16"},     {8, 6, "KeyOff decay"},
        {9, 50, "50"},          {13, 0, "C-1"},    {14, 127, "G9"},   {19, 2, "Key-On"},
        {20, 18, "LFO 2 Rate"}, {21, 0, "-63"},    {42, 1, "Pitch"},  {43, 126, "+63"},
        {44, 7, "CHS"},         {45, 1, "ON"},     {47, 0, "-100"},   {47, 4, "+100"},
        {49, 3, "Off-Out"},     {51, 1, "Clock"},  {53, 0, "---"},    {55, 2, "0"},
        {59, 2, "Tap"},         {60, 0, "-48"},    {60, 96, "+48"},   {61, 100, "+50"},
        {62, 15, "60"},         {62, 25, "700"},   {62, 10, "10"},    {62, 11, "20"},
        {62, 19, "100"},        {62, 20, "200"},   {62, 30, "1200"},  {63, 15, "+200"},
        {64, 12, "0"},          {65, 125, "+150"}, {66, 7, "0"},      {68, 14, "+100"},
        {69, 127, "127"},       {73, 63, "0"},     {78, 0, "-63"},    {79, 4, "PKG"},
        {81, 0, "-100"},        {83, 0, "-100"},   {84, 126, "+63"},  {85, 6, "7"},
        {86, 50, "0"},          {89, 0, "-100"},   {98, 64, "+1"},    {101, 2, "Lwr+Upr"},
        {102, 60, "C4"},        {103, 14, "+100"}, {104, 0, "1"},     {105, 100, "+100"},
        {108, 7, "0"},          {116, 63, "0"},    {118, 127, "63R"}, {119, 0, "-100"},
        {121, 1, "L63"},        {123, 0, "-63"},   {124, 1, "EFX"},   {125, 127, "127"},
    };
    for (const TextCase& c : cases) {
        // Source 0 and group 1 are passed throughout; rows 2 and 3, which need them, have their
        // own checks below.
        EXPECT_EQ(PatchToneText(c.row, c.v, 0, 1, cards), c.text)
            << PatchToneParams[static_cast<std::size_t>(c.row)].name << " " << c.v;
    }
    // In row 2 the value is itself the group, so the group argument is 0 here and has no effect.
    // The source still decides between internal group A and a card's name.
    EXPECT_EQ(PatchToneText(2, 1, 0, 0, cards), "A");
    EXPECT_EQ(PatchToneText(2, 5, 1, 0, cards), "My PCM card");
    EXPECT_EQ(PatchToneText(2, 6, 1, 0, cards), "---");
    // In row 3 the value is the wave number, looked up in the group passed in: wave 0 of PCM card
    // 5 is Bright Bell.
    EXPECT_EQ(PatchToneText(3, 0, 1, 5, cards), "Bright Bell");
    EXPECT_EQ(PatchToneText(3, 5, 0, 2, cards), "Glockenspiel");
    EXPECT_EQ(PatchToneText(3, 0, 2, 2, cards), "Soft Bows");
}

TEST(DisplayRules, RhythmNote) {
    const WaveCards cards = SampleCards();
    // Rows 5 and 6 show the off text at 0 and the plain number above it, while row 4 shows value 1
    // as 0.
    const TextCase cases[] = {
        {0, 0, "---"},     {1, 1, "PCM"},    {4, 1, "0"},      {5, 0, "---"},
        {5, 12, "12"},     {6, 0, "---"},    {6, 31, "31"},    {7, 0, "no sustain"},
        {7, 1, "sustain"}, {8, 1, "ON"},     {9, 0, "---"},    {10, 1, "Cont"},
        {11, 60, "C4"},    {12, 0, "-50"},   {13, 15, "60"},   {14, 24, "+12"},
        {15, 0, "-100"},   {16, 14, "+100"}, {17, 10, "10"},   {21, 0, "-63"},
        {24, 126, "+63"},  {25, 1, "LPF"},   {28, 50, "0"},    {29, 63, "0"},
        {30, 125, "+150"}, {31, 7, "0"},     {40, 127, "127"}, {41, 0, "-100"},
        {42, 0, "-100"},   {50, 64, "0"},    {51, 63, "63"},   {52, 127, "63R"},
        {53, 3, "OUT2"},   {56, 40, "40"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(RhythmNoteText(c.row, c.v, 0, 1, cards), c.text)
            << RhythmNoteParams[static_cast<std::size_t>(c.row)].name << " " << c.v;
    }
    // Row 2 takes its group from the value and row 3 from the argument, as in the patch tone
    // rules.
    EXPECT_EQ(RhythmNoteText(2, 2, 0, 0, cards), "B");
    EXPECT_EQ(RhythmNoteText(3, 192, 0, 2, cards), "DC");
    EXPECT_EQ(RhythmNoteText(3, 0, 1, 5, cards), "Bright Bell");
}

TEST(DisplayRules, Performance) {
    // Row 0 skips part 10: value 9 is part 9, but 10 is part 11. Adding or dropping one for the
    // whole row would break one side of that gap.
    const TextCase common[] = {
        {0, 0, "perform"}, {0, 9, "part 9"}, {0, 10, "part 11"},    {5, 15, "part 16"},
        {6, 1, "part 1"},  {1, 120, "120"},  {2, 0, "---"},         {2, 1, "ON"},
        {3, 0, "layer"},   {3, 1, "single"}, {4, 0, "performance"}, {4, 1, "sequencer"},
    };
    for (const TextCase& c : common) {
        EXPECT_EQ(PerfCommonText(c.row, c.v), c.text) << c.row << " " << c.v;
    }
    // Row 20 is a plain number up to 127, and 128 is its off text. Row 19 starts with PATCH at 0,
    // so there value and group number agree.
    const TextCase part[] = {
        {0, 0, "1"},      {0, 15, "16"},    {1, 100, "100"},    {2, 0, "L64"},      {3, 0, "MIX"},
        {3, 1, "EFX"},    {3, 2, "OUT 1"},  {3, 3, "OUT 2"},    {3, 4, "PATCH"},    {7, 64, "64"},
        {8, 0, "C-1"},    {9, 127, "G9"},   {10, 0, "-48"},     {11, 100, "+50"},   {12, 0, "---"},
        {13, 1, "ON"},    {15, 1, "ON"},    {16, 0, "-3"},      {16, 6, "+3"},      {17, 0, "---"},
        {18, 1, "ON"},    {19, 0, "PATCH"}, {19, 1, "Group 1"}, {19, 7, "Group 7"}, {20, 0, "0"},
        {20, 127, "127"}, {20, 128, "---"}, {21, 0, "A"},       {21, 2, "C"},
    };
    for (const TextCase& c : part) {
        EXPECT_EQ(PerfPartText(c.row, c.v), c.text)
            << PerfPartParams[static_cast<std::size_t>(c.row)].name << " " << c.v;
    }
}

TEST(DisplayRules, ValuesOutsideAListShowTheNumber) {
    // No cards are needed, because none of these rows looks up a wave.
    const WaveCards cards;
    // Never the neighbouring list's entry, never a read past the pool.
    EXPECT_EQ(PatchCommonText(28, 39), "39");
    EXPECT_EQ(PatchCommonText(6, 2), "2");
    EXPECT_EQ(EfxBlockText(13, 3, 0), "3");
    EXPECT_EQ(EfxBlockText(0, 45, 0), "45");
    // Type 45 does not exist, so there is no slot definition to read and the value passes through
    // unchanged.
    EXPECT_EQ(EfxBlockText(1, 127, 45), "127");
    EXPECT_EQ(PatchToneText(124, 200, 0, 1, cards), "200");
    EXPECT_EQ(PatchToneText(1, -1, 0, 1, cards), "-1");
    EXPECT_EQ(RhythmNoteText(53, 4, 0, 1, cards), "4");
    EXPECT_EQ(PerfCommonText(0, 16), "16");
    // Row 3 has five texts, 0 to 4, which makes 5 the first value outside it.
    EXPECT_EQ(PerfPartText(3, 5), "5");
    EXPECT_EQ(PerfPartText(19, 8), "8");
    EXPECT_EQ(PerfPartText(21, 3), "3");
}

} // namespace
} // namespace orvex
