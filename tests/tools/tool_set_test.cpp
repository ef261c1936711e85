// orvex-tool set: the patch editor's byte rules end to end, on files and as dry-run messages.
#include "editing/patch_fixture.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"
#include "support/dumps.h"
#include "support/lines.h"
#include "support/named_patches.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "tools/tool_set_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace orvex {
namespace {

using testing::CleanPatch;
using testing::Lines;
using testing::ReadFile;
using testing::RunSetDryRun;
using testing::RunTool;
using testing::Shown;
using testing::TempDir;
using testing::WriteFile;

// Checks the set command on patches from arguments to bytes. Parameterised dry runs compare single
// messages, and a table of bad arguments pins exit codes and error texts. The file tests start
// from a bank of three patches that the fixture writes and also keeps in memory, so a test can
// tell which bytes moved. A patch takes 645 bytes: an 85-byte common message and four tone
// messages of 140 bytes, and the offsets below are built from these. The closing test uses the
// virtual instrument, whose own patch supplies the old value.
struct DryRunCase {
    const char* what;
    std::vector<std::string> args; // after "set --temp patch"
    // Compared as a whole, newline included, so a second message would fail the case.
    std::string out;
};

class ToolSetDryRun : public ::testing::TestWithParam<DryRunCase> {};

TEST_P(ToolSetDryRun, PrintsTheLinkedEditsMessage) {
    const DryRunCase& c = GetParam();
    const auto r = RunSetDryRun("patch", c.args);
    EXPECT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.what;
}

// Address bytes carry 7 bits. Tone 3's block starts at 14h 00h, and offset 80h (128) adds one to
// the third byte and leaves 00 in the fourth, which gives 15h 00h. Raw 200 is 12 x 16 + 8, sent as
// 0C 08. The text "0" is stored as 40h, so text and --raw give different bytes for the same
// digits. With --part 3 the address starts 02 02, the second byte being the part number less one.
INSTANTIATE_TEST_SUITE_P(
    Messages, ToolSetDryRun,
    ::testing::Values(
        DryRunCase{"tone 3 reverb send: offset 80h carries into the third address byte",
                   {"Tone 3", "Reverb send level", "100"},
                   "F0 41 10 6A 12 03 00 15 00 64 04 F7\n"},
        DryRunCase{"a two-nibble wave name",
                   {"Tone 1", "Wave name", "200", "--raw"},
                   "F0 41 10 6A 12 03 00 10 03 0C 08 56 F7\n"},
        DryRunCase{"a wave by its name",
                   {"Tone 2", "Wave name", "Ac Piano1 C"},
                   "F0 41 10 6A 12 03 00 12 03 00 02 66 F7\n"},
        DryRunCase{
            "a pan text", {"Common", "Patch pan", "63R"}, "F0 41 10 6A 12 03 00 00 2F 7F 4F F7\n"},
        DryRunCase{"the text \"0\" is the pan centre, not raw 0",
                   {"Common", "Patch pan", "0"},
                   "F0 41 10 6A 12 03 00 00 2F 40 0E F7\n"},
        DryRunCase{"--raw takes the number",
                   {"Common", "Patch pan", "0", "--raw"},
                   "F0 41 10 6A 12 03 00 00 2F 00 4E F7\n"},
        DryRunCase{"part mode: the part's patch in the temporary performance",
                   {"Tone 1", "Tone switch", "ON", "--part", "3"},
                   "F0 41 10 6A 12 02 02 10 00 01 6B F7\n"},
        DryRunCase{"the name, padded to 12",
                   {"Common", "Name", "Warm"},
                   "F0 41 10 6A 12 03 00 00 00 57 61 72 6D 20 20 20 20 20 20 20 20 66 F7\n"},
        DryRunCase{"case of the section and name does not matter",
                   {"tone 4", "REVERB SEND LEVEL", "127"},
                   "F0 41 10 6A 12 03 00 17 00 7F 67 F7\n"}));

TEST(ToolSet, EfxTypeSwitchSendsTheTypeThenItsTwelveDefaults) {
    const auto r =
        RunTool({"set", "--temp", "patch", "EFX", "EFX:Type", "Compressor", "--dry-run"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    // The type at 0Ch, then slots 1 to 12 at 0Dh to 18h. The first two slots are checked against
    // their defaults, which shows that the type change fills the slots and does not leave them as
    // they were.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "F0 41 10 6A 12 03 00 00 0C 08 69 F7");
    EXPECT_EQ(lines[1], "F0 41 10 6A 12 03 00 00 0D 7F 71 F7"); // Sustain 127
    EXPECT_EQ(lines[2], "F0 41 10 6A 12 03 00 00 0E 40 2F F7"); // Attack 64
}

TEST(ToolSet, UnitIdComesFromTheConfiguration) {
    TempDir dir;
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the tool starts.
    std::ofstream(dir.File("Tessaly.INI")) << "[Tessaly]\nUnitId=20\n";
    const auto r = RunTool({"set", "--temp", "patch", "Common", "Patch level", "1", "--dry-run",
                            "--config", dir.File("Tessaly.INI")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // UnitId counts from 1 while the message byte counts from 0: 20 becomes 19, or 13h. The first
    // twelve characters are four bytes with their blanks.
    EXPECT_EQ(r.out.substr(0, 12), "F0 41 13 6A ");
}

TEST(ToolSet, BadValuesAndUsage) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // Exit code 1 means that the value was refused, 2 that the command was wrong. The two very
    // long numbers exceed 32 and 64 bits; they must still be reported as out of range, with their
    // digits as typed, and must not wrap round into 0-127. Part 10 is turned down apart from part
    // 17: it exists but holds a rhythm set, not a patch.
    const Case cases[] = {
        {{"Common", "Patch level", "200"}, 1, "200 is outside the range 0-127"},
        {{"Common", "Patch level", "99999999999999"},
         1,
         "99999999999999 is outside the range 0-127"},
        {{"Common", "Patch level", "-99999999999999999999"},
         1,
         "-99999999999999999999 is outside the range 0-127"},
        {{"Tone 1", "Tone switch", "ON", "--part", "1", "--part", "2"}, 2, "--part is given twice"},
        {{"Common", "Key Assign Mode", "DUO"}, 1, "the choices are POLY, SOLO"},
        {{"Common", "Patch level", "loud", "--raw"}, 1, "--raw needs a whole number"},
        {{"Tone 5", "Tone switch", "ON"}, 2, "no parameter 'Tone switch' in section 'Tone 5'"},
        {{"Common", "Loudness", "1"}, 2, "no parameter 'Loudness'"},
        {{"Tone 1", "Tone switch", "ON", "--part", "10"}, 2, "part 10 is the rhythm part"},
        {{"Tone 1", "Tone switch", "ON", "--part", "17"}, 2, "--part needs a part number 1-16"},
    };
    for (const Case& c : cases) {
        const auto r = RunSetDryRun("patch", c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // These two runs bypass the helper, since it is the target itself that is wrong here: no port
    // and no dry run, then a kind that does not exist.
    EXPECT_EQ(RunTool({"set", "--temp", "patch", "Common", "Patch level", "1"}).exitCode, 2)
        << "--temp needs --port or --dry-run";
    EXPECT_EQ(
        RunTool({"set", "--temp", "drums", "Common", "Patch level", "1", "--dry-run"}).exitCode, 2);
}

class ToolSetFile : public ::testing::Test {
protected:
    TempDir dir;
    // Needs dir, which members initialise in declaration order; keep it below.
    std::string bank = dir.File("bank.syx");
    Bytes original;

    // Runs before each test on a fresh folder, so edits made in place by one test do not reach the
    // next.
    void SetUp() override {
        for (const char* name : {"One", "Two", "Three"}) {
            const Bytes p = CleanPatch(name);
            original.insert(original.end(), p.begin(), p.end());
        }
        // Has to come before the write: the tests compare the file with these very bytes.
        testing::Reframe(original);
        WriteFile(bank, original);
    }
};

TEST_F(ToolSetFile, ChangesOnePatchInPlaceAndLeavesTheOthersByteForByte) {
    const auto r = RunTool({"set", bank, "Tone 3", "Reverb send level", "100", "--index", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Tone 3\tReverb send level\t0 -> 100\n");
    const Bytes after = ReadFile(bank);
    ASSERT_EQ(after.size(), original.size());
    // Patch 2 fills bytes 645 to 1289; the two comparisons cover what lies on either side of it.
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + 645, after.begin()));
    EXPECT_TRUE(std::equal(original.begin() + 1290, original.end(), after.begin() + 1290));
    EXPECT_EQ(Shown(bank, 2, "Tone 3", "Reverb send level"), "100\t100");
    // The tone-3 message was re-framed: a valid checksum.
    EXPECT_TRUE(testing::IsValidRolandMessage(ByteView(after).subspan(645 + 365, 140)));
}

TEST_F(ToolSetFile, AllPatchesToOutWithTheRangeClamp) {
    const std::string out = dir.File("out.syx");
    // Lowers the upper ends in the bank itself, without --out, so that the next run meets a limit
    // of 90.
    ASSERT_EQ(RunTool({"set", bank, "Tone 1", "Velocity range upper", "90", "--all"}).exitCode, 0);
    const auto r =
        RunTool({"set", bank, "Tone 1", "Velocity range lower", "100", "--all", "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // 100 would pass the upper end of 90 and is cut to it, for every patch separately. The printed
    // value is the cut one.
    EXPECT_EQ(r.out, "Tone 1\tVelocity range lower\t1 -> 90\n"
                     "Tone 1\tVelocity range lower\t1 -> 90\n"
                     "Tone 1\tVelocity range lower\t1 -> 90\n");
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(Shown(out, n, "Tone 1", "Velocity range lower"), "90\t90") << n;
        // Still 1 in the input, because the second run wrote to the other path.
        EXPECT_EQ(Shown(bank, n, "Tone 1", "Velocity range lower"), "1\t1") << "FILE untouched";
    }
    // Writes even when the value is already set.
    std::filesystem::remove(out);
    // The earlier output was removed first, so a file found here comes from this run. Level 0 is
    // what the patch already has, hence the output equals the whole bank, including the patches
    // that were not selected.
    ASSERT_EQ(RunTool({"set", bank, "Common", "Patch level", "0", "--out", out}).exitCode, 0);
    EXPECT_EQ(ReadFile(out), ReadFile(bank));
}

TEST_F(ToolSetFile, EfxMemoryOfAFreshEditorAndTheNameRule) {
    Bytes patch = CleanPatch("Phased");
    // Entry 0 is the effect type and entries 1 to 12 are its slots, as the loop below uses them.
    WriteImageValue(patch, PatchEfxParams[0].pos, 1, 3); // Phaser
    for (int s = 1; s <= 12; ++s) {
        WriteImageValue(patch, PatchEfxParams[static_cast<std::size_t>(s)].pos, 1, 0);
    }
    // A value unlike the zeros around it, so a reset of the slots would be noticed.
    WriteImageValue(patch, PatchEfxParams[3].pos, 1, 99); // Depth
    const std::string file = dir.File("phaser.syx");
    WriteFile(file, patch);
    // The patch's own type keeps its values; another type takes its Defaults.
    ASSERT_EQ(RunTool({"set", file, "EFX", "EFX:Type", "Phaser"}).exitCode, 0);
    // Choosing the type that is already set must not bring in defaults, which would overwrite the
    // 99.
    EXPECT_EQ(Shown(file, 1, "EFX", "EFX:Depth"), "99\t99");
    // The type given as a number: 8 is the Compressor, the same 08 that the dry run sends.
    const auto r = RunTool({"set", file, "EFX", "EFX:Type", "8"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "EFX\tEFX:Type\tPhaser -> Compressor\n");
    // The slots were 0 or 99 before, so 127 can only come from the new type's defaults.
    EXPECT_EQ(Shown(file, 1, "EFX", "EFX:Sustain"), "127\t127");
    ASSERT_EQ(RunTool({"set", file, "EFX", "EFX:Attack", "10"}).exitCode, 0);
    EXPECT_EQ(Shown(file, 1, "EFX", "EFX:Attack"), "10\t10");
    // The same slot under its general name. Slot 2 is Attack while the type is Compressor, so the
    // 11 has to turn up under that label.
    ASSERT_EQ(RunTool({"set", file, "EFX", "EFX:Parameter 2", "11", "--raw"}).exitCode, 0);
    EXPECT_EQ(Shown(file, 1, "EFX", "EFX:Attack"), "11\t11");

    const auto named = RunTool({"set", file, "Common", "Name", "A much longer name"});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    // The name is cut after 12 characters, blanks included.
    EXPECT_EQ(named.out, "Common\tName\tPhased -> A much longe\n");
}

TEST_F(ToolSetFile, OutOfRangeValuesAreCorrectedAsTheEditorDoes) {
    Bytes patch = CleanPatch("Type 45");
    // A type number beyond the known ones. The edit below concerns another parameter, so the
    // correction comes from loading the patch.
    WriteImageValue(patch, PatchEfxParams[0].pos, 1, 45);
    const std::string file = dir.File("bad.syx");
    WriteFile(file, patch);
    const auto r = RunTool({"set", file, "Common", "Patch level", "64"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("1 value(s) out of range corrected"), std::string::npos) << r.err;
    // An impossible type falls back to 0, Stereo EQ, and is not cut to the highest type.
    EXPECT_EQ(Shown(file, 1, "EFX", "EFX:Type"), "Stereo EQ\t0");
}

TEST_F(ToolSetFile, FailuresWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    // A value out of range gives 1; the others are faults of the command or its files and give 2.
    // Among them are an index past the three patches, --index together with --all, a value left
    // out, --dry-run on a file, and an output path that is a folder.
    const Case cases[] = {
        {{"set", bank, "Common", "Patch level", "300"}, 1},
        {{"set", bank, "Common", "Patch level", "1", "--index", "4"}, 2},
        {{"set", bank, "Common", "Patch level", "1", "--index", "2", "--all"}, 2},
        {{"set", bank, "Nowhere", "Patch level", "1"}, 2},
        {{"set", bank, "Common", "Patch level"}, 2},
        {{"set", bank, "Common", "Patch level", "1", "--dry-run"}, 2},
        {{"set", dir.File("missing.syx"), "Common", "Patch level", "1"}, 2},
        {{"set", bank, "Common", "Patch level", "1", "--out", dir.Path().string()}, 2},
    };
    for (const Case& c : cases) {
        const auto r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_FALSE(r.err.empty());
        // Checked after every case, so a write made before the failure is caught at the case that
        // caused it.
        EXPECT_EQ(ReadFile(bank), original);
    }
    const auto twice =
        RunTool({"set", bank, "Common", "Patch level", "1", "--index", "1", "--index", "2"});
    EXPECT_EQ(twice.exitCode, 2);
    // Position 0 requires this message to come first on standard error, ahead of anything else
    // printed.
    EXPECT_EQ(twice.err.rfind("orvex-tool: --index is given twice\n", 0), 0u) << twice.err;
    EXPECT_EQ(ReadFile(bank), original);
    // A dump of a kind set does not edit (the system settings) is refused and left alone.
    const std::string system = dir.File("system.syx");
    // A well-formed message at an address that is no patch, so the refusal is about the kind of
    // data and not about a damaged file.
    const Bytes systemDump = testing::MakeDt1({0x00, 0x00, 0x00, 0x00}, 64);
    WriteFile(system, systemDump);
    const auto r = RunTool({"set", system, "Common", "Name", "x"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(ReadFile(system), systemDump);
}

TEST_F(ToolSetFile, OtherModelsAreWrittenInTheJv2080Layout) {
    const std::string file = dir.File("jv1080.syx");
    WriteFile(file, testing::MakePatchBank(ModelJV1080, 2));
    const auto r = RunTool({"set", file, "Common", "Patch level", "5", "--index", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Bytes after = ReadFile(file);
    // Both patches take the new size although only the second is edited: a file is never left with
    // two layouts.
    ASSERT_EQ(after.size(), 2u * 645u);
    // Starts of the common message and of the four tones: 85, then steps of 140. The second check
    // in the loop adds 645 to reach the same message in patch 2.
    for (std::size_t start : {0u, 85u, 225u, 365u, 505u}) {
        const std::size_t length = start == 0 ? 85 : 140;
        EXPECT_TRUE(testing::IsValidRolandMessage(ByteView(after).subspan(start, length)));
        EXPECT_TRUE(testing::IsValidRolandMessage(ByteView(after).subspan(645 + start, length)));
    }
    EXPECT_EQ(Shown(file, 2, "Common", "Patch level"), "5\t5");
}

} // namespace
} // namespace orvex

namespace orvex {
namespace {

TEST(ToolSetTemp, ReadsTheInstrumentsPatchFirstThenSends) {
    // The built-in virtual JV-2080: its temporary patch is read, so the old text is its value.
    const auto r = testing::RunTool(
        {"set", "--temp", "patch", "Common", "Name", "Fresh", "--port", "Orvex Virtual JV-2080"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A prefix test. The old name is not fixed, since it is read from the instrument.
    ASSERT_EQ(r.out.rfind("Common\tName\t", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(" -> Fresh\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("INIT PATCH"), std::string::npos) << "not the plain patch of --dry-run";
    // A port name that matches nothing ends with the exit code of a wrong command.
    const auto bad =
        testing::RunTool({"set", "--temp", "patch", "Common", "Name", "x", "--port", "Nowhere"});
    EXPECT_EQ(bad.exitCode, 2);
}

} // namespace
} // namespace orvex
