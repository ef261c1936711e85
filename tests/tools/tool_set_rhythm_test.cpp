// orvex-tool set for rhythm sets: the rhythm editor's bytes as dry-run messages, against the
// virtual instrument, and on rhythm files.
#include "editing/rhythm_fixture.h"
#include "support/lines.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "tools/tool_set_fixture.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::Lines;
using testing::ReadFile;
using testing::RunSetDryRun;
using testing::RunTool;
using testing::Shown;
using testing::TempDir;
using testing::ValidKit;
using testing::WriteFile;

// Covers the set command for rhythm sets in three settings: dry runs compared with complete
// messages, the virtual instrument, and bank files compared byte for byte. The file tests share a
// fixture that writes two sets back to back and keeps the same bytes in memory as the reference. A
// set takes 4439 bytes: a 23-byte message for the name, then 64 note messages of 69 bytes. Offsets
// into a bank follow from these sizes.
TEST(ToolSetRhythm, DryRunPrintsTheLinkedEditorsMessage) {
    const struct {
        const char* what;
        std::vector<std::string> args; // after "set --temp rhythm"
        // The whole output with its newline, so exactly one message is allowed.
        std::string out;
    } cases[] = {
        {"note 1's level",
         {"Note 1", "TVA Note level", "100"},
         "F0 41 10 6A 12 02 09 23 29 64 45 F7\n"},
        {"the last row of the last note",
         {"Note 64", "Reverb send level", "127"},
         "F0 41 10 6A 12 02 09 62 39 7F 5B F7\n"},
        {"a wave by its name: group B wave 78 as two nibbles",
         {"Note 3", "Wave name", "Lite Kick"},
         "F0 41 10 6A 12 02 09 25 03 04 0D 3C F7\n"},
        {"wave name 255",
         {"note 2", "wave name", "255", "--raw"},
         "F0 41 10 6A 12 02 09 24 03 0F 0F 30 F7\n"},
        {"a pan text", {"Note 7", "Note Pan", "63R"}, "F0 41 10 6A 12 02 09 29 33 7F 1A F7\n"},
        {"the name, padded to 12",
         {"Common", "Name", "Rock Kit"},
         "F0 41 10 6A 12 02 09 00 00 52 6F 63 6B 20 4B 69 74 20 20 20 20 1E F7\n"},
    };
    // The third address byte is 22h plus the note number: 23h for Note 1, 62h for Note 64. Waves
    // are counted from 0 when sent, so wave 78 is 77 = 4 x 16 + 13, sent as 04 0D. Raw 255 becomes
    // 0F 0F, the largest value two nibbles can hold.
    for (const auto& c : cases) {
        const auto r = RunSetDryRun("rhythm", c.args);
        EXPECT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.what;
    }
}

TEST(ToolSetRhythm, BadArguments) {
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"Note 1", "TVA Note level", "128"}, 1, "128 is outside the range 0-127"},
        {{"Note 1", "Wave name", "256"}, 1, "256 is outside the range 0-255"},
        {{"Note 65", "TVA Note level", "1"},
         2,
         "no parameter 'TVA Note level' in section 'Note 65'"},
        {{"Common", "TVA Note level", "1"}, 2, "sections: Common, Note 1..64"},
        {{"Note 1", "TVA Note level", "1", "--part", "10"}, 2, "--part goes with --temp patch"},
    };
    // A refused value gives 1; a wrong section, parameter or option gives 2.
    for (const auto& c : cases) {
        const auto r = RunSetDryRun("rhythm", c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(ToolSetRhythm, TheVirtualInstrumentsTemporarySetIsReadFirst) {
    const auto r = RunTool({"set", "--temp", "rhythm", "Note 1", "TVA Note level", "100", "--port",
                            "Orvex Virtual JV-2080"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The old value is the instrument's own and is not pinned; the start and the end of the line
    // are.
    EXPECT_EQ(r.out.rfind("Note 1\tTVA Note level\t", 0), 0u) << r.out;
    EXPECT_TRUE(r.out.ends_with(" -> 100\n")) << r.out;
}

class ToolSetRhythmFile : public ::testing::Test {
protected:
    TempDir dir;
    // Initialised from dir, so dir has to stay declared above it.
    std::string bank = dir.File("bank.syx");
    Bytes original;

    void SetUp() override {
        original = ValidKit("Kit One", 0);
        const Bytes two = ValidKit("Kit Two", 4);
        original.insert(original.end(), two.begin(), two.end());
        WriteFile(bank, original);
    }
};

TEST_F(ToolSetRhythmFile, ChangesOneSetOfABankAndLeavesTheOtherByteForByte) {
    const auto r = RunTool({"set", bank, "Note 5", "TVA Note level", "90", "--index", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The second set starts at 4439 and notes count from 0 here, so 4 is Note 5. The old value is
    // taken from the fixture instead of being written into the test.
    const int old = testing::Peek(Bytes(original.begin() + 4439, original.end()), 4, 40);
    EXPECT_EQ(r.out, "Note 5\tTVA Note level\t" + std::to_string(old) + " -> 90\n");
    const Bytes after = ReadFile(bank);
    ASSERT_EQ(after.size(), original.size());
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + 4439, after.begin()));
    EXPECT_EQ(Shown(bank, 2, "Note 5", "TVA Note level"), "90\t90");
    // Note 5's message keeps its address (user set 1) and has a valid checksum again.
    const ByteView note5 = ByteView(after).subspan(4439 + 23 + 4 * 69, 69);
    // The third address byte again: 22h + 5.
    EXPECT_EQ(note5[7], 0x27);
    EXPECT_TRUE(testing::IsValidRolandMessage(note5));

    // The name has 13 characters and loses its last one, as 12 fit. With --all one line is printed
    // for each set, in file order.
    const auto named = RunTool({"set", bank, "Common", "Name", "Renamed Kit!!", "--all"});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(named.out,
              "Common\tName\tKit One -> Renamed Kit!\nCommon\tName\tKit Two -> Renamed Kit!\n");
    // The second run rewrites the same file and must keep the first run's edit.
    EXPECT_EQ(Shown(bank, 2, "Note 5", "TVA Note level"), "90\t90");
}

TEST_F(ToolSetRhythmFile, OutOfRangeValuesAreCorrectedAndFailuresWriteNothing) {
    Bytes kit = ValidKit("Broken");
    testing::Poke(kit, 9, 12, 120); // Pitch fine tune 0-100
    const std::string file = dir.File("broken.syx");
    WriteFile(file, kit);
    const std::string out = dir.File("fixed.syx");
    const auto r = RunTool({"set", file, "Note 1", "Note switch", "ON", "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("rhythm set 1: 1 value(s) out of range corrected"), std::string::npos)
        << r.err;
    // The bad value sits in Note 10 while the edit is on Note 1, so the whole set is corrected.
    // 120 becomes raw 0, shown as -50, and is not cut to the upper end 100.
    EXPECT_EQ(Shown(out, 1, "Note 10", "Pitch fine tune"), "-50\t0");
    EXPECT_EQ(ReadFile(file), kit);

    // A value out of range, an index past the two sets, and a section that rhythm sets lack. Each
    // list spells out its type because bare inner braces would give the loop nothing to deduce
    // from.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"set", bank, "Note 1", "TVA Note level", "300"},
          std::vector<std::string>{"set", bank, "Note 1", "TVA Note level", "1", "--index", "3"},
          std::vector<std::string>{"set", bank, "Tone 1", "TVA Note level", "1"}}) {
        const auto failed = RunTool(args);
        EXPECT_NE(failed.exitCode, 0);
        EXPECT_FALSE(failed.err.empty());
        EXPECT_EQ(ReadFile(bank), original);
    }
}

} // namespace
} // namespace orvex
