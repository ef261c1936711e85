// orvex-tool set for performances: the performance editor's byte rules on the temporary
// performance and on files, through the command line.
#include "editing/perf_fixtures.h"
#include "engine/sysex/models.h"
#include "engine/sysex/transfer.h"
#include "support/lines.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "tools/tool_set_fixture.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::CleanPerformance;
using testing::Lines;
using testing::ReadFile;
using testing::RunSetDryRun;
using testing::RunTool;
using testing::Shown;
using testing::TempDir;
using testing::WriteFile;

// Runs the tool's set command on performances and compares exit codes, printed text and file bytes
// with fixed expectations. The dry runs go through one parameterised test that compares the
// printed messages byte for byte. The file tests build a dump in a temporary folder, edit it, then
// check it both as raw bytes and through Shown, which reads one parameter back. The last test
// sends to the built-in virtual instrument instead. A performance takes 671 bytes here, so
// multiples of 671 locate one inside a bank.
struct DryRunCase {
    const char* what;
    std::vector<std::string> args; // after "set --temp performance"
    // The complete output in the order of sending, so a surplus message fails the case as a wrong
    // byte does.
    std::vector<std::string> lines;
};

class ToolSetPerformanceDryRun : public ::testing::TestWithParam<DryRunCase> {};

// After F0 41 10 6A 12 come four address bytes, the data, a checksum and F7. The checksum brings
// address plus data to a multiple of 128: for part 3's volume 01 + 00 + 12 + 06 + 64 (hex) is 125,
// so it is 03. A part's own block has 0Fh plus the part number as third address byte, 12h for part
// 3.
TEST_P(ToolSetPerformanceDryRun, PrintsTheLinkedEditsMessages) {
    const DryRunCase& c = GetParam();
    const auto r = RunSetDryRun("performance", c.args);
    ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
    EXPECT_EQ(Lines(r.out), c.lines) << c.what;
}

// Tempo 120 is 7 x 16 + 8 and goes out as 07 08. Lo Gain is stored 15 above its dB figure, so 3
// becomes 18 (12h). Part 16's Voice Reserve has 00 as third address byte, the common's, and not
// the 1Fh of the part's own block.
INSTANTIATE_TEST_SUITE_P(
    Messages, ToolSetPerformanceDryRun,
    ::testing::Values(
        DryRunCase{"part 3's volume",
                   {"Part 3", "Part Volume", "100"},
                   {"F0 41 10 6A 12 01 00 12 06 64 03 F7"}},
        DryRunCase{"Default tempo: two nibbles in one message",
                   {"Common", "Default tempo", "120"},
                   {"F0 41 10 6A 12 01 00 00 2D 07 08 43 F7"}},
        DryRunCase{"Receive Midi off",
                   {"Part 1", "Receive Midi", "---"},
                   {"F0 41 10 6A 12 01 00 10 00 00 6F F7"}},
        DryRunCase{"Voice Reserve lives in the common",
                   {"Part 16", "Voice Reserve", "8"},
                   {"F0 41 10 6A 12 01 00 00 3F 08 38 F7"}},
        DryRunCase{"a key range lower end is cut to the upper one",
                   {"part 2", "key range lower", "G9"},
                   {"F0 41 10 6A 12 01 00 11 11 7F 5E F7"}},
        DryRunCase{"the EFX block one byte later than a patch's",
                   {"EFX", "Reverb:Feedback", "100"},
                   {"F0 41 10 6A 12 01 00 00 2C 64 6F F7"}},
        DryRunCase{"a slot by its label for the type",
                   {"EFX", "EFX:Lo Gain [dB]", "3"},
                   {"F0 41 10 6A 12 01 00 00 0F 12 5E F7"}},
        DryRunCase{"the name",
                   {"Common", "Name", "Big Strings"},
                   {"F0 41 10 6A 12 01 00 00 00 42 69 67 20 53 74 72 69 6E 67 73 20 43 F7"}}));

TEST(ToolSetPerformance, EfxTypeSendsTheTypeThenItsSlots) {
    const auto r =
        RunTool({"set", "--temp", "performance", "EFX", "EFX:Type", "Rotary", "--dry-run"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    // One message for the type and one for each of the twelve slots; a slot without a use in the
    // new type is sent too, as 0.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "F0 41 10 6A 12 01 00 00 0D 07 6B F7");
    EXPECT_EQ(lines[1], "F0 41 10 6A 12 01 00 00 0E 27 4A F7");  // Hi Slow Rate 39
    // Slot k sits at 0Dh + k, so slot 12 is at 0Dh + 12 = 19h.
    EXPECT_EQ(lines[12], "F0 41 10 6A 12 01 00 00 19 00 66 F7"); // slot 12, empty
}

TEST(ToolSetPerformance, BadValuesAndUsage) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // Exit code 1 is for a known parameter with a refused value, 2 for a command that is wrong in
    // itself: an unknown section or an option that does not belong to performances.
    const Case cases[] = {
        {{"Part 1", "Voice Reserve", "65"}, 1, "65 is outside the range 0-64"},
        {{"Part 17", "Part Volume", "1"}, 2, "no parameter 'Part Volume' in section 'Part 17'"},
        {{"Tone 1", "Tone switch", "ON"}, 2, "Common, EFX, Part 1..16"},
        {{"Part 3", "Part Volume", "1", "--part", "3"}, 2, "--part goes with --temp patch"},
    };
    for (const Case& c : cases) {
        const auto r = RunSetDryRun("performance", c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
        // Errors go to standard error alone, so a reader of the messages never gets a partial one.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

class ToolSetPerformanceFile : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(ToolSetPerformanceFile, VoiceReserveIsCutToTheVoicesLeft) {
    Bytes perf = CleanPerformance("Reserved");
    // Starts at 1 to leave Part 1 at 0: 15 parts x 4 = 60 of the 64 voices are taken.
    for (int k = 1; k < 16; ++k) {
        testing::SetPart(perf, 7, k, 4); // the other parts reserve 60
    }
    const std::string file = dir.File("perf.syx");
    WriteFile(file, perf);
    const auto r = RunTool({"set", file, "Part 1", "Voice Reserve", "10"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The 10 asked for is cut to 64 - 60 = 4. The line reports the value stored, not the one
    // typed, and the cut is no error.
    EXPECT_EQ(r.out, "Part 1\tVoice Reserve\t0 -> 4\n");
    EXPECT_EQ(Shown(file, 1, "Part 1", "Voice Reserve"), "4\t4");
    const Bytes after = ReadFile(file);
    ASSERT_EQ(after.size(), 671u);
    // Steps from message to message. The length is declared in the loop header because the step
    // needs it, and the ASSERT ends the test on a length of 0, which would otherwise repeat the
    // same position forever.
    for (std::size_t pos = 0, n = 0; pos < after.size(); pos += n) {
        n = NextMessageLength(after, pos);
        ASSERT_GT(n, 0u);
        EXPECT_TRUE(testing::IsValidRolandMessage(ByteView(after).subspan(pos, n)));
    }
}

TEST_F(ToolSetPerformanceFile, ABankKeepsTheOthersByteForByte) {
    Bytes bank;
    for (int n = 1; n <= 32; ++n) {
        // Every performance gets its own name and user number, so bytes copied from the wrong
        // neighbour would show up.
        const Bytes p = CleanPerformance("Bank " + std::to_string(n), n);
        bank.insert(bank.end(), p.begin(), p.end());
    }
    const std::string file = dir.File("bank.syx");
    WriteFile(file, bank);
    const auto r = RunTool({"set", file, "Common", "Default tempo", "90", "--index", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Bytes after = ReadFile(file);
    ASSERT_EQ(after.size(), bank.size());
    // Counting from 1, performance 2 fills bytes 671 to 1341. What lies before and after must be
    // identical; the check that the middle differs keeps a run that changed nothing from passing.
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 671, bank.begin()));
    EXPECT_TRUE(std::equal(after.begin() + 2 * 671, after.end(), bank.begin() + 2 * 671));
    EXPECT_FALSE(std::equal(after.begin() + 671, after.begin() + 2 * 671, bank.begin() + 671));
    EXPECT_EQ(Shown(file, 2, "Common", "Default tempo"), "90\t90");
    // Five header bytes and the first address byte precede it, so 6 is the second address byte,
    // which counts user performances from 0.
    EXPECT_EQ(after[671 + 6], 0x01); // still user performance 2
}

TEST_F(ToolSetPerformanceFile, APerformanceWithPartsKeepsItsPatches) {
    const Bytes original = testing::PerformanceWithParts();
    const std::string file = dir.File("parts.syx");
    WriteFile(file, original);
    const auto r = RunTool({"set", file, "Part 3", "Part Pan", "L64"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The old text "0" is not raw 0: raw 0 reads as L64, as the last check of this test shows.
    EXPECT_EQ(r.out, "Part 3\tPart Pan\t0 -> L64\n");
    const Bytes after = ReadFile(file);
    // 671 + 15 x 645 + 4439: the performance, fifteen patches and a rhythm set. Everything after
    // the first 671 bytes has to survive the edit untouched.
    ASSERT_EQ(after.size(), 14785u);
    EXPECT_TRUE(std::equal(after.begin() + 671, after.end(), original.begin() + 671));
    EXPECT_EQ(Shown(file, 1, "Part 3", "Part Pan"), "L64\t0");
}

TEST_F(ToolSetPerformanceFile, OtherModelsAreWrittenInTheJv2080Layout) {
    const std::string file = dir.File("jv1080.syx");
    WriteFile(file, testing::MakePerformance(ModelJV1080, 1, 0));
    const auto r = RunTool({"set", file, "Part 16", "Part Volume", "7"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Bytes after = ReadFile(file);
    // The input has another model's layout; the size and the walk over valid messages show that
    // the whole performance was written anew, not just the edited part.
    ASSERT_EQ(after.size(), 671u);
    for (std::size_t pos = 0, n = 0; pos < after.size(); pos += n) {
        n = NextMessageLength(after, pos);
        ASSERT_GT(n, 0u);
        EXPECT_TRUE(testing::IsValidRolandMessage(ByteView(after).subspan(pos, n))) << pos;
    }
    EXPECT_EQ(Shown(file, 1, "Part 16", "Part Volume"), "7\t7");
}

} // namespace
} // namespace orvex

namespace orvex {
namespace {

TEST(ToolSetPerformanceTemp, ReadsTheInstrumentsPerformanceFirstThenSends) {
    // The built-in virtual JV-2080: its temporary performance is read, so the old name is its own.
    const auto r = testing::RunTool({"set", "--temp", "performance", "Common", "Name", "Fresh",
                                     "--port", "Orvex Virtual JV-2080"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // rfind with position 0 can match at the start alone, so this tests a prefix. The old name is
    // left open because it depends on what the instrument holds.
    ASSERT_EQ(r.out.rfind("Common\tName\t", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(" -> Fresh\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("INIT PERFORM"), std::string::npos) << "not the plain one of --dry-run";
    const auto part = testing::RunTool({"set", "--temp", "performance", "Part 3", "Part Volume",
                                        "100", "--port", "Orvex Virtual JV-2080"});
    ASSERT_EQ(part.exitCode, 0) << part.err;
    EXPECT_NE(part.out.find("Part 3\tPart Volume\t"), std::string::npos) << part.out;
    EXPECT_NE(part.out.find(" -> 100\n"), std::string::npos) << part.out;
}

} // namespace
} // namespace orvex
