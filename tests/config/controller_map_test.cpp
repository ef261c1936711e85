// Knob mappings: the knob's scaling, the section's entries read and written, damaged entries.
#include "engine/config/config.h"

#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace orvex {
namespace {

// Checks how a controller's position becomes a parameter value and how knob mappings pass between
// the INI file's text and a ControllerMap. A mapping is identified by controller, channel and
// editor kind; those three form the entry's key, while the value holds the three numbers of the
// MappedParam and then the name. Storing and forgetting write the file at config.iniPath, and
// loading builds the map again, so the reload test compares both the exact text and the mappings
// read back. Messages to the user land in a ScriptedDialogs, where the tests inspect them.
std::string ReadText(const std::string& path) {
    // Binary mode keeps the line endings as stored, so comparing the whole text covers them too.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(KnobValueTest, TheKnobsTravelCoversTheRangeInEqualSteps) {
    struct Case {
        int position, min, max, value;
    } cases[] = {
        {0, 0, 127, 0},   {64, 0, 127, 64},    {127, 0, 127, 127}, // one value a step
        {0, 0, 3, 0},     {31, 0, 3, 0},       {32, 0, 3, 1},      // a choice of four
        {95, 0, 3, 2},    {96, 0, 3, 3},       {127, 0, 3, 3},     //
        {0, 1, 2, 1},     {63, 1, 2, 1},       {64, 1, 2, 2},      // off/on from 1
        {0, 24, 104, 24}, {127, 24, 104, 104},                     // an offset range
        {0, 0, 254, 0},   {127, 0, 254, 254},  {64, 0, 254, 128},  // wider than the knob
        {-5, 0, 10, 0},   {200, 0, 10, 10},    {50, 5, 5, 5},      // out of range, one value
    };
    for (const Case& c : cases) {
        // In a range no wider than the knob each value gets an equal share of the 128 positions:
        // 95 in 0..3 is 95 * 4 / 128 = 2.97, so 2. The same rule in 0..254 would end at 253, so
        // there the expected values follow 254 / 127 = 2 per position: 64 gives 128 and 127 gives
        // 254.
        EXPECT_EQ(KnobValue(c.position, c.min, c.max), c.value)
            << c.position << " in " << c.min << ".." << c.max;
    }
    // Every step of a small range is reached, in order.
    int last = -1;
    // Ten values share 128 positions, so a value may repeat or go up by one, but not skip or fall
    // back. Starting from -1 makes the first 0 count as such a step.
    for (int p = 0; p < 128; ++p) {
        const int v = KnobValue(p, 0, 9);
        EXPECT_TRUE(v == last || v == last + 1) << p;
        last = v;
    }
    EXPECT_EQ(last, 9);
}

TEST(ControllerMapTest, AnEntryReadsBackAsWritten) {
    const ControllerMapping m{74, 0, MapEditor::Patch, {0, 85, 2}, "TVF Cutoff, (tone 2)"};
    EXPECT_EQ(ControllerMapKey(74, 0, MapEditor::Patch), "CC74 Ch1 Patch");
    // The name is the last field, so its own comma needs no escaping: only the first three commas
    // separate fields.
    EXPECT_EQ(ControllerMapValue(m), "0,85,2,TVF Cutoff, (tone 2)");
    const auto back = ParseControllerMapping("cc74 CH1 patch", ControllerMapValue(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->controller, 74);
    EXPECT_EQ(back->channel, 0);
    EXPECT_EQ(back->editor, MapEditor::Patch);
    EXPECT_EQ(back->param, (MappedParam{0, 85, 2}));
    EXPECT_EQ(back->name, "TVF Cutoff, (tone 2)");
    // Channels and parts are stored from 0 and shown from 1, so Ch16 and part 16 are both 15 here.
    // Patch tones differ: in grid 0 the third number 2 means tone 2.
    const auto part = ParseControllerMapping("CC7 Ch16 Performance", "0,2,15,Level (part 16)");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->channel, 15);
    EXPECT_EQ(part->param, (MappedParam{0, 2, 15}));
    // The variations panel's morph slider.
    const ControllerMapping morph{20, 2, MapEditor::Variations, kMorphParam, "Morph"};
    EXPECT_EQ(ControllerMapKey(20, 2, MapEditor::Variations), "CC20 Ch3 Variations");
    const auto slider = ParseControllerMapping("CC20 Ch3 Variations", ControllerMapValue(morph));
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->editor, MapEditor::Variations);
    EXPECT_EQ(slider->param, kMorphParam);
}

TEST(ControllerMapTest, ADamagedEntryIsNotAMapping) {
    const struct {
        const char* key;
        const char* value;
    } damaged[] = {
        {"CC120 Ch1 Patch", "1,0,0,x"},      // a channel mode message
        {"CC-1 Ch1 Patch", "1,0,0,x"},       //
        {"CC7 Ch0 Patch", "1,0,0,x"},        // channels are 1-16
        {"CC7 Ch17 Patch", "1,0,0,x"},       //
        {"CC7 Ch1 Organ", "1,0,0,x"},        // no such editor
        {"CC7 Ch1 Patchy", "1,0,0,x"},       //
        {"CC7", "1,0,0,x"},                  //
        {"CC7 Ch1 Patch", "1,0"},            // a field missing
        {"CC7 Ch1 Patch", "1,x,0,name"},     //
        {"CC7 Ch1 Patch", "0,0,5,x"},        // tone 5
        {"CC7 Ch1 Patch", "1,29,0,x"},       // beyond the common rows
        {"CC7 Ch1 Patch", "3,0,0,x"},        // no grid 3
        {"CC7 Ch1 Performance", "0,2,16,x"}, // part 17
        {"CC7 Ch1 Rhythm", "0,57,0,x"},      // beyond the note's rows
        {"CC7 Ch1 Rhythm", "0,0,64,x"},      // note 65
        {"CC7 Ch1 Variations", "0,1,0,x"},   // the panel has one slider
        {"CC7 Ch1 Variations", "0,0,1,x"},   //
    };
    // Several rows lie just past a limit, such as CC120, Ch17 or part 17, so a bound that is off
    // by one shows up here.
    for (const auto& d : damaged) {
        EXPECT_FALSE(ParseControllerMapping(d.key, d.value)) << d.key << "=" << d.value;
    }
}

TEST(ControllerMapTest, OneMappingPerKnobAndEditorKind) {
    ControllerMap map;
    map.Set({74, 0, MapEditor::Patch, {0, 85, 1}, "a"});
    map.Set({74, 0, MapEditor::Performance, {0, 2, 3}, "b"});
    map.Set({74, 1, MapEditor::Patch, {0, 85, 1}, "c"});
    map.Set({74, 0, MapEditor::Patch, {1, 3, 0}, "d"}); // learned again: replaces "a"
    ASSERT_EQ(map.All().size(), 3u);
    const auto knob = map.Find(74, 0);
    ASSERT_EQ(knob.size(), 2u);
    // The replacement "d" comes after "b" instead of taking the place "a" had.
    EXPECT_EQ(knob[0].name, "b");
    EXPECT_EQ(knob[1].name, "d");
    // Only "c" is left on this parameter. A second hit would mean that relearning the knob had
    // kept the old mapping as well.
    EXPECT_EQ(map.FindParam(MapEditor::Patch, {0, 85, 1}).size(), 1u);
    EXPECT_TRUE(map.Remove(74, 0, MapEditor::Patch));
    // The result tells whether there was something to remove, so the second call returns false.
    EXPECT_FALSE(map.Remove(74, 0, MapEditor::Patch));
    EXPECT_TRUE(map.Find(74, 0).size() == 1 && map.Find(74, 0)[0].name == "b");
}

TEST(ControllerMapTest, MappingsLiveInTheirSectionAndSurviveAReload) {
    testing::TempDir dir;
    testing::ScriptedDialogs dialogs;
    Config config;
    config.iniPath = dir.File("Tessaly.INI");
    std::ofstream(config.iniPath, std::ios::binary) << "[Tessaly]\nTxChannel=1\n";
    ASSERT_TRUE(StoreControllerMapping(
        config, {74, 0, MapEditor::Patch, {0, 85, 2}, "TVF Cutoff  (tone 2)"}, dialogs));
    ASSERT_TRUE(StoreControllerMapping(
        config, {7, 2, MapEditor::Performance, {0, 2, 4}, "Level  (part 5)"}, dialogs));
    ASSERT_TRUE(
        StoreControllerMapping(config, {10, 0, MapEditor::Rhythm, {0, 5, 3}, "Pan"}, dialogs));
    ASSERT_TRUE(ForgetControllerMapping(config, 10, 0, MapEditor::Rhythm, dialogs));
    // The new section is set off by a blank line and holds the entries in the order they were
    // stored, without the forgotten one. Channel 2 is written as Ch3, and the double spaces in the
    // names are kept.
    EXPECT_EQ(ReadText(config.iniPath), "[Tessaly]\nTxChannel=1\n\n[Controller Mappings]\n"
                                        "CC74 Ch1 Patch=0,85,2,TVF Cutoff  (tone 2)\n"
                                        "CC7 Ch3 Performance=0,2,4,Level  (part 5)\n");

    Config again;
    // Only the path is handed over, so whatever the second map holds must have come from the file.
    again.iniPath = config.iniPath;
    LoadConfiguration(again, {{"In"}, {"Out"}}, dialogs);
    ASSERT_EQ(again.controllerMap.All().size(), 2u);
    EXPECT_EQ(again.controllerMap.All()[0].name, "TVF Cutoff  (tone 2)");
    EXPECT_EQ(again.controllerMap.All()[1].param, (MappedParam{0, 2, 4}));
    EXPECT_EQ(again.controllerMap.All()[1].channel, 2);
    // Loading may report other things; only a message about controller mappings would be wrong
    // here.
    for (const std::string& m : dialogs.messages) {
        EXPECT_EQ(m.find("Controller"), std::string::npos) << m;
    }
}

TEST(ControllerMapTest, EverySkippedEntryIsNamedInOneMessageAndTheFirstOfAKnobWins) {
    testing::ScriptedDialogs dialogs;
    const Profile profile("[Controller Mappings]\n"
                          "CC74 Ch1 Patch=0,85,2,Cutoff\n"
                          "CC75 Ch1 Patch=0,999,2,Nowhere\n"
                          "CC74 Ch1 Patch=1,0,0,a second entry of one key\n"
                          "Knob Ch1 Patch=1,0,0,x\n"
                          "CC76 Ch2 Rhythm=0,3,10,Level\n"
                          "cc074 CH1 patch=1,1,0,the same knob spelt otherwise\n"
                          "CC74 Ch1 Rhythm=0,3,1,another editor kind\n"
                          "CC77 Ch1 Patch=0,999,1,damaged first\n"
                          "CC77 Ch1 Patch=1,2,0,understood second\n");
    const ControllerMap map = LoadControllerMap(profile, dialogs);
    std::vector<std::string> names;
    for (const ControllerMapping& m : map.All()) {
        names.push_back(m.name);
    }
    // The kept mappings follow the order of the section. A damaged entry does not occupy its knob:
    // the first CC77 line is rejected, so the second one is no duplicate and is taken.
    EXPECT_EQ(names, (std::vector<std::string>{"Cutoff", "Level", "another editor kind",
                                               "understood second"}));
    EXPECT_EQ(map.Find(74, 0)[0].param, (MappedParam{0, 85, 2}));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // Both kinds of skipped entry share one message, damaged ones first, each quoted as it was
    // spelt in the file. "cc074 CH1 patch" counts as a duplicate because keys are compared after
    // parsing: 074 is 74 and case is ignored.
    EXPECT_EQ(dialogs.messages[0],
              "Controller mappings skipped, not understood:\n"
              "CC75 Ch1 Patch=0,999,2,Nowhere\n"
              "Knob Ch1 Patch=1,0,0,x\n"
              "CC77 Ch1 Patch=0,999,1,damaged first\n"
              "Controller mappings skipped, the same knob mapped again (the first entry is kept):\n"
              "CC74 Ch1 Patch=1,0,0,a second entry of one key\n"
              "cc074 CH1 patch=1,1,0,the same knob spelt otherwise");

    // Only a knob mapped twice: its part of the message alone.
    dialogs.messages.clear();
    (void)LoadControllerMap(Profile("[Controller Mappings]\nCC1 Ch1 Patch=1,0,0,a\n"
                                    "CC1 Ch1 Patch=1,1,0,b\n"),
                            dialogs);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // A group without entries leaves out its heading too, so the text starts directly with the
    // duplicates.
    EXPECT_EQ(dialogs.messages[0], "Controller mappings skipped, the same knob mapped again (the "
                                   "first entry is kept):\nCC1 Ch1 Patch=1,1,0,b");
}

} // namespace
} // namespace orvex
