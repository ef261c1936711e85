// orvex-tool bank, run as a user runs it.
#include "engine/files/midi_file.h"
#include "engine/sysex/models.h"
#include "support/dumps.h"
#include "support/named_patches.h"
#include "support/run_tool.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvex {
namespace {

using testing::NamedBank;
using testing::NamedPatch;
using testing::ReadFile;
using testing::RunTool;
using testing::TempDir;
using testing::WriteFile;

// Runs the bank command and judges it by exit code, printed text and the file written. SetUp puts
// inputs of several kinds into a temporary folder before each test of this class: a single patch,
// a bank, a MIDI file and a mixed dump. A test names them as slots, FILE or FILE:N, with _ for an
// empty slot, and reads the output file back. Exit code 0 means a bank was written, 1 that there
// was no patch to save, 2 a usage or file error.
class ToolBank : public ::testing::Test {
protected:
    void SetUp() override {
        // A JV-1080 patch is 643 bytes long, so the later check for 4 * kPatchLength holds only if
        // the tool stretches it.
        WriteFile(dir.File("lead.syx"), NamedPatch("Lead", ModelJV1080));
        WriteFile(dir.File("bank.syx"), NamedBank(10));
        testing::ScriptedDialogs dialogs;
        WriteFile(dir.File("pads.mid"), BuildMidiFileFromSysEx("pads", NamedBank(3), dialogs));
        // The rhythm set comes first to show that :2 counts patches alone: Among is 1 and Others
        // is 2.
        Bytes mixed = testing::MakeRhythm();
        testing::Append(mixed, NamedPatch("Among", ModelXP50));
        testing::Append(mixed, NamedPatch("Others", ModelJV2080));
        WriteFile(dir.File("mixed.syx"), mixed);
    }

    TempDir dir;
};

TEST_F(ToolBank, SlotsBecomeUserPatchesAndEmptySlotsAreLeftOut) {
    const auto r =
        RunTool({"bank", dir.File("out.syx"), dir.File("lead.syx"), dir.File("bank.syx") + ":7",
                 "_", "_", dir.File("pads.mid") + ":3", dir.File("mixed.syx") + ":2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A slot's place among the arguments is its number. The two _ use up 3 and 4, so the patch
    // from pads.mid is 005.
    EXPECT_EQ(r.out, "001 Lead\n002 PATCH 007\n005 PATCH 003\n006 Others\n");
    EXPECT_EQ(r.err, "");
    const Bytes out = ReadFile(dir.File("out.syx"));
    ASSERT_EQ(out.size(), 4u * kPatchLength);
    // The address byte counts user patches from 0, so slots 1, 2, 5 and 6 give 0, 1, 4 and 5.
    const std::uint8_t a2[] = {0x00, 0x01, 0x04, 0x05};
    for (std::size_t p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        const ByteView patch = ByteView(out).subspan(p * kPatchLength, kPatchLength);
        EXPECT_EQ(patch[6], a2[p]);
        // Walks the five messages of a patch, one common and four tones. The checksum covers the
        // address, so a patch moved from position 7 to slot 2 needs new checksums in all five.
        for (std::size_t m = 0, at = 0; m < 5; ++m) {
            const std::size_t length = m == 0 ? kPatchCommonLength : kPatchToneLength;
            EXPECT_TRUE(testing::IsValidRolandMessage(patch.subspan(at, length)));
            at += length;
        }
    }
    // What the organizer's Open makes of it.
    const auto list = RunTool({"list", dir.File("out.syx")});
    // list numbers by position in this file, not by address, so the gap at 3 and 4 does not show.
    EXPECT_EQ(list.out, "001. Lead\n002. PATCH 007\n003. PATCH 003\n004. Others\n");
}

TEST_F(ToolBank, NoPatchAtAllIsExitOneAndWritesNothing) {
    const auto r = RunTool({"bank", dir.File("out.syx"), "_", "_"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "No data to save!\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.syx")));
}

TEST_F(ToolBank, UsageAndFileErrorsAreExitTwoAndKeepTheOldFile) {
    // Three known bytes act as the old bank. Each failing run below must leave them in place, even
    // the one whose first slot is good.
    WriteFile(dir.File("out.syx"), Bytes{0xF0, 0x01, 0xF7});
    WriteFile(dir.File("empty.syx"), {});
    // 1290 is 2 * 645, so by length alone this would pass for two patches; the content has to be
    // looked at.
    WriteFile(dir.File("junk.bin"), Bytes(1290, 0x33));
    std::filesystem::create_directory(dir.File("folder"));
    // No process opens the writing end, so a tool that opened the pipe and waited for data would
    // hang the test.
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
    const std::string out = dir.File("out.syx");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string error; // a part of what is printed on standard error
    };
    std::vector<std::string> tooMany{"bank", out};
    // One slot more than a bank holds. All are empty, so the count must be refused before the tool
    // finds nothing to save, which would be exit code 1.
    for (int k = 0; k < 129; ++k) {
        tooMany.push_back("_");
    }
    const Case cases[] = {
        {"no slot", {"bank", out}, "Usage: orvex-tool bank OUT SLOT..."},
        {"no arguments", {"bank"}, "Usage: orvex-tool bank OUT SLOT..."},
        {"an option", {"bank", "--force", out, "_"}, "Usage:"},
        {"129 slots", tooMany, "129 slots; a bank holds at most 128"},
        {"missing file", {"bank", out, dir.File("none.syx")}, dir.File("none.syx")},
        {"a folder", {"bank", out, dir.File("folder")}, dir.File("folder") + ": is a folder"},
        {"a named pipe", {"bank", out, dir.File("pipe")}, dir.File("pipe") + ": cannot be read"},
        {"an empty file", {"bank", out, dir.File("empty.syx")}, "Not a valid patch group!"},
        {"no patches in it",
         {"bank", out, dir.File("junk.bin")},
         dir.File("junk.bin") + ": Not a valid patch group!"},
        {"past the file's patches",
         {"bank", out, dir.File("bank.syx") + ":11"},
         dir.File("bank.syx") + ": holds 10 patches, so there is no patch 11"},
        {"patch 0", {"bank", out, dir.File("bank.syx") + ":0"}, "numbered from 1"},
        {"a slot number past any integer",
         {"bank", out, dir.File("bank.syx") + ":99999999999999999999"},
         "'99999999999999999999' is not a valid patch number (1 to 128)"},
        {"a blank before the slot number",
         {"bank", out, dir.File("bank.syx") + ": 1"},
         dir.File("bank.syx") + ": 1: ' 1' is not a valid patch number (1 to 128)"},
        {"an empty SLOT", {"bank", out, ""}, "an empty SLOT names no file"},
        {"an empty OUT", {"bank", "", dir.File("lead.syx")}, "Usage: orvex-tool bank OUT SLOT..."},
        {"OUT among the inputs", {"bank", out, dir.File("lead.syx"), out}, "also an input"},
        {"a second error after a good slot",
         {"bank", out, dir.File("lead.syx"), dir.File("lead.syx") + ":2"},
         "holds 1 patch, so there is no patch 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(out), (Bytes{0xF0, 0x01, 0xF7}));
    }
    // OUT that cannot be written: the writer's message, nothing left behind.
    const auto r = RunTool({"bank", dir.File("folder"), dir.File("lead.syx")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(dir.File("folder")), std::string::npos) << r.err;
}

TEST_F(ToolBank, AFileOfMoreThan128AndAColonInAName) {
    // Patch 128 of this file can be taken, but 129 is refused although the file holds 130.
    WriteFile(dir.File("big.syx"), NamedBank(130));
    // A file with this whole name exists, so a:1 must mean that file and not patch 1 of a file
    // called a.
    WriteFile(dir.File("a:1"), NamedPatch("Colon"));
    const auto r =
        RunTool({"bank", dir.File("out.syx"), dir.File("big.syx") + ":128", dir.File("a:1")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "001 PATCH 128\n002 Colon\n");
    const auto past = RunTool({"bank", dir.File("out.syx"), dir.File("big.syx") + ":129"});
    EXPECT_EQ(past.exitCode, 2);
    EXPECT_NE(past.err.find("more than 128 patches; a bank takes the first 128"), std::string::npos)
        << past.err;
}

TEST(ToolBankHelp, ListedAndExplained) {
    const auto help = RunTool({"--help"});
    EXPECT_NE(help.out.find("  bank           build a bank of user patches"), std::string::npos);
    const auto r = RunTool({"bank", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    // rfind with position 0 can match only at the very start, so the usage line must be printed
    // first.
    EXPECT_EQ(r.out.rfind("Usage: orvex-tool bank OUT SLOT...\n", 0), 0u);
}

} // namespace
} // namespace orvex
