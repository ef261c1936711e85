// orvex-tool identify and retarget, run as a user runs them.
#include "engine/files/midi_file.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"
#include "support/dumps.h"
#include "support/run_tool.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::ReadFile;
using testing::RunTool;
using testing::TempDir;
using testing::WriteFile;

TEST(ToolIdentify, OneLinePerFile) {
    TempDir dir;
    struct Case {
        std::string name;
        Bytes content;
        // Expected text after the path and the colon, without the line end; the loop below adds
        // both.
        std::string line;
    };
    // The files of zeros carry no header at all, so 21472 and 107 bytes must be recognised by
    // length alone. Other sizes follow from the patch size: 128 * 645 = 82560 for the JV-2080 and
    // 10 * 643 = 6430 for the JV-1080.
    std::vector<Case> cases{
        {"patch.syx", testing::MakePatch(ModelJV2080), "645 bytes, JV2080 patch (1 patch)"},
        {"bank.syx", testing::MakePatchBank(ModelJV2080, 128),
         "82560 bytes, JV2080 patch bank (128 patches)"},
        {"ten.syx", testing::MakePatchBank(ModelJV1080, 10),
         "6430 bytes, JV1080 patch bank (10 patches)"},
        {"perf.syx", testing::MakePerformance(ModelXP50),
         "653 bytes, XP50 performance (1 performance)"},
        {"perfs.syx", Bytes(21472, 0), "21472 bytes, JV2080 perf.bank (32 performances)"},
        {"rhythm.syx", testing::MakeRhythm(1), "4439 bytes, JV2080 rhythm"},
        {"sys.syx", Bytes(107, 0), "107 bytes, XP80 sys. comm"},
        {"junk.bin", Bytes(1000, 0x55), "1000 bytes, unrecognised"},
    };
    // Standard MIDI Files by what they carry (they were all "unrecognised").
    testing::ScriptedDialogs quiet;
    // A patch is five messages, one common and four tones, which is why the MIDI file of 128
    // patches is expected to report 640 of them.
    const Bytes bankMidi =
        BuildMidiFileFromSysEx("bank", testing::MakePatchBank(ModelJV2080, 128), quiet);
    const Bytes patchMidi = BuildMidiFileFromSysEx("one", testing::MakePatch(ModelJV2080), quiet);
    // The universal GM System On message: valid SysEx, but no dump of one of the known
    // instruments, so only its count and length can be reported.
    const Bytes gmOn{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    // File sizes are taken from the built files and not written as numbers, so a change in the
    // MIDI wrapping does not break these lines. The empty SysEx input gives a MIDI file without
    // messages.
    const std::vector<Case> midiCases{
        {"bank.mid", bankMidi,
         std::to_string(bankMidi.size()) +
             " bytes, Standard MIDI File, 640 SysEx messages: JV2080 patch bank (128 patches)"},
        {"patch.mid", patchMidi,
         std::to_string(patchMidi.size()) +
             " bytes, Standard MIDI File, 5 SysEx messages: JV2080 patch (1 patch)"},
        {"gm.mid", BuildMidiFileFromSysEx("gm", gmOn, quiet),
         std::to_string(BuildMidiFileFromSysEx("gm", gmOn, quiet).size()) +
             " bytes, Standard MIDI File, 1 SysEx message (6 bytes), unrecognised"},
        {"song.mid", BuildMidiFileFromSysEx("song", Bytes{}, quiet),
         std::to_string(BuildMidiFileFromSysEx("song", Bytes{}, quiet).size()) +
             " bytes, Standard MIDI File, no SysEx messages"},
    };
    cases.insert(cases.end(), midiCases.begin(), midiCases.end());
    std::vector<std::string> args{"identify"};
    std::string expected;
    for (const Case& c : cases) {
        WriteFile(dir.File(c.name), c.content);
        args.push_back(dir.File(c.name));
        expected += dir.File(c.name) + ": " + c.line + "\n";
    }
    // An empty file gets a line of its own form, without a byte count, so it is added outside the
    // table.
    WriteFile(dir.File("empty.syx"), Bytes{});
    args.push_back(dir.File("empty.syx"));
    expected += dir.File("empty.syx") + ": empty\n";

    // One run gets all the files, so this also checks that the lines come in the order of the
    // arguments.
    const auto r = RunTool(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected);
}

TEST(ToolIdentify, UnreadableAndFolderNamedInMessage) {
    TempDir dir;
    const auto r = RunTool({"identify", dir.File("missing.syx"), dir.Path().string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(dir.File("missing.syx")), std::string::npos);
    EXPECT_NE(r.err.find(dir.Path().string() + ": is a folder"), std::string::npos);
    // Neither argument can be identified, so nothing may reach standard output; both complaints go
    // to standard error in the same run.
    EXPECT_EQ(r.out, "");
}

// Reads the four address bytes that follow F0, maker, device, model and command in the message
// starting at `at`. The caller must make sure that at least 9 bytes are there, because the index
// is not checked.
Address FirstAddress(const Bytes& dump, std::size_t at = 0) {
    return {dump[at + 5], dump[at + 6], dump[at + 7], dump[at + 8]};
}

TEST(ToolRetarget, NormalisesAndAddresses) {
    TempDir dir;
    WriteFile(dir.File("jv1080.syx"), testing::MakePatch(ModelJV1080, 5));
    auto r = RunTool({"retarget", dir.File("jv1080.syx"), dir.File("out.syx"), "--patch", "-3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The report has the form of an identify line. The input was a JV-1080 patch of 643 bytes, and
    // the output is the 645-byte JV-2080 form.
    EXPECT_EQ(r.out, dir.File("out.syx") + ": 645 bytes, JV2080 patch (1 patch)\n");
    const Bytes out = ReadFile(dir.File("out.syx"));
    ASSERT_EQ(out.size(), 645u);
    // Negative numbers count from -1, which the second address byte holds as 0: -3 gives 3 - 1 =
    // 2.
    EXPECT_EQ(FirstAddress(out), (Address{0x02, 0x02, 0, 0}));
    // A Roland checksum covers the address as well as the data, so a new address needs a new
    // checksum. The first 85 bytes are the common message.
    EXPECT_TRUE(testing::IsValidRolandMessage(ByteView(out).first(85)));

    WriteFile(dir.File("perf.syx"), testing::MakePerformance(ModelJV1080));
    r = RunTool({"retarget", dir.File("perf.syx"), dir.File("p.syx"), "--performance", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(FirstAddress(ReadFile(dir.File("p.syx"))), (Address{0x01, 0, 0, 0}));

    WriteFile(dir.File("rhythm.syx"), testing::MakeRhythm(1));
    r = RunTool({"retarget", dir.File("rhythm.syx"), dir.File("r.syx"), "--rhythm", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Rhythm sets count from 1 and their second address byte from 0x40, so set 2 gives 0x40 + 1 =
    // 0x41.
    EXPECT_EQ(FirstAddress(ReadFile(dir.File("r.syx"))), (Address{0x10, 0x41, 0, 0}));
}

TEST(ToolRetarget, RenumbersSeveralPatches) {
    TempDir dir;
    WriteFile(dir.File("three.syx"), testing::MakePatchBank(ModelXP50, 3));
    auto r = RunTool({"retarget", dir.File("three.syx"), dir.File("out.syx"), "--patch", "126"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Bytes out = ReadFile(dir.File("out.syx"));
    // Has to stop the test on failure, because the loop below reads addresses as far as offset
    // 1290 + 8.
    ASSERT_EQ(out.size(), 3u * 645);
    for (int k = 0; k < 3; ++k) {
        // User patches are numbered from 1 but addressed from 0, so 126, 127 and 128 go to 125,
        // 126 and 127. The last is the highest value a 7-bit address byte can hold.
        EXPECT_EQ(FirstAddress(out, 645 * k),
                  (Address{0x11, static_cast<std::uint8_t>(125 + k), 0, 0}));
    }
    // One more would pass 128: refused and nothing written.
    r = RunTool({"retarget", dir.File("three.syx"), dir.File("none.syx"), "--patch", "127"});
    // Three patches from 127 on would end at 129, so the whole request is refused, not just the
    // last patch.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("would pass user patch 128"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.syx")));
}

TEST(ToolRetarget, RefusesWrongKindAndBadUsage) {
    TempDir dir;
    WriteFile(dir.File("patch.syx"), testing::MakePatch(ModelJV2080));
    WriteFile(dir.File("two.syx"), testing::MakePatchBank(ModelJV2080, 2));
    const std::string in = dir.File("patch.syx"), out = dir.File("out.syx");
    struct Case {
        std::vector<std::string> args;
        std::string errPart;
    };
    // Covers three kinds of refusal: an input of the wrong kind, a number out of range, and a
    // command line without exactly one usable target. Several patches cannot go to --patch 0,
    // though the number itself lies inside -16..128.
    const std::vector<Case> cases{
        {{"retarget", in, out, "--performance", "1"}, "holds JV2080 patch, not one performance"},
        {{"retarget", in, out, "--rhythm", "1"}, "not one rhythm set"},
        {{"retarget", in, out, "--patch", "129"}, "outside -16..128"},
        {{"retarget", in, out, "--patch", "-17"}, "outside -16..128"},
        {{"retarget", dir.File("two.syx"), out, "--patch", "0"}, "only go to user patches"},
        {{"retarget", in, out, "--patch", "x"}, "Usage:"},
        {{"retarget", in, out}, "Usage:"},
        {{"retarget", in, out, "--patch", "1", "--rhythm", "1"}, "Usage:"},
    };
    for (const Case& c : cases) {
        const auto r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.errPart;
        EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
        // All cases share one output path, so a file left behind by one case would also fail the
        // ones after it.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

} // namespace
} // namespace orvex
