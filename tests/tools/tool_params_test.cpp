// orvex-tool list, show and diff, run as a user runs them.
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"
#include "support/dumps.h"
#include "support/lines.h"
#include "support/named_patches.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace orvex {
namespace {

using testing::RunTool;
using testing::TempDir;
using testing::WriteFile;

// The name field starts 9 bytes into the message that begins at `at` and is 12 bytes wide. A
// shorter name is filled up with spaces, so "Kit One" gets 5 of them, and anything past 12
// characters is dropped. The dump must reach at least to at + 20. Checksums are left as they were.
void SetName(Bytes& dump, std::size_t at, std::string_view name) {
    for (std::size_t k = 0; k < 12; ++k) {
        dump[at + 9 + k] = static_cast<std::uint8_t>(k < name.size() ? name[k] : ' ');
    }
}

using testing::Lines;

// Test data whose values were written in place, with every message's checksum made right again,
// as a file of the instrument has it.
void WriteDump(const std::string& path, Bytes dump) {
    // The dump came in by value, so the caller's copy keeps its bytes and can still be edited or
    // joined into another bank afterwards.
    testing::Reframe(dump);
    WriteFile(path, dump);
}

// A JV-2080 patch with every value inside its row's range.
Bytes CleanPatch(std::string_view name) {
    // MakePatch supplies the framing and the length; the loops below then replace each table row's
    // value with its minimum. Tests can therefore count on known starting values, such as tempo 20
    // and all four tones switched off, and change just the rows they are about.
    Bytes p = testing::MakePatch(ModelJV2080);
    SetName(p, 0, name);
    for (const ParamDef& d : PatchCommonParams) {
        WriteImageValue(p, d.pos, d.size, d.min);
    }
    for (const ParamDef& d : PatchEfxParams) {
        WriteImageValue(p, d.pos, d.size, d.min);
    }
    // The tone table gives positions for tone 1; the same row of a later tone lies a whole number
    // of strides further on, so tone 3 is at d.pos + 2 * kToneStride.
    for (int tone = 0; tone < 4; ++tone) {
        for (const ParamDef& d : PatchToneParams) {
            WriteImageValue(p, d.pos + tone * kToneStride, d.size, d.min);
        }
    }
    return p;
}

// Lists one file of each kind, each from a different builder, and compares the numbered names with
// the ones SetName wrote.
TEST(ToolList, NamesOfEveryKindAndModel) {
    TempDir dir;
    Bytes bank = testing::MakePatchBank(ModelJV1080, 3);
    SetName(bank, 0, "Warm Pad");
    // A JV-1080 patch takes 643 bytes here, so the second patch starts at 643 and the third at 2 *
    // 643. The leading and double spaces must survive in the list, while the padding after the
    // name is cut off.
    SetName(bank, 643, "  Lead  It");
    // Exactly 12 characters, so the field is full and there is no padding to cut.
    SetName(bank, 2 * 643, "Twelve Chars");
    WriteDump(dir.File("bank.syx"), bank);
    auto r = RunTool({"list", dir.File("bank.syx")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "001. Warm Pad\n002.   Lead  It\n003. Twelve Chars\n");

    Bytes perfs;
    // The numbers run from 1 to 32 while the list is indexed from 0, so "Perf 32" is expected in
    // lines[31].
    for (int n = 1; n <= 32; ++n) {
        Bytes p = testing::MakePerformance(ModelXP50, n);
        SetName(p, 0, "Perf " + std::to_string(n));
        perfs.insert(perfs.end(), p.begin(), p.end());
    }
    WriteFile(dir.File("perfs.syx"), perfs);
    r = RunTool({"list", dir.File("perfs.syx")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines[0], "001. Perf 1");
    EXPECT_EQ(lines[31], "032. Perf 32");

    Bytes rhythms = testing::MakeRhythm(1);
    const Bytes second = testing::MakeRhythm(2);
    rhythms.insert(rhythms.end(), second.begin(), second.end());
    SetName(rhythms, 0, "Kit One");
    // The second kit begins where the first one ends, which makes kRhythmLength the offset of its
    // first message.
    SetName(rhythms, kRhythmLength, "Kit Two");
    WriteFile(dir.File("kits.syx"), rhythms);
    r = RunTool({"list", dir.File("kits.syx")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "001. Kit One\n002. Kit Two\n");
}

TEST(ToolList, FilesWithoutObjectsAreRefused) {
    TempDir dir;
    // Neither this file nor text.syx starts with F0, yet this one is refused for its size. The
    // length is thus judged before the first byte, and 645 bytes is a length that gets past that
    // first test.
    WriteFile(dir.File("junk.bin"), Bytes(1000, 0x55));
    // All bytes are alike, so nothing but the length of 109 can lead the tool to name this kind of
    // dump.
    WriteFile(dir.File("sys.syx"), Bytes(109, 0xF0));
    WriteFile(dir.File("text.syx"), Bytes(645, 'a'));
    struct Case {
        std::string file;
        // A part of the expected error text, searched for anywhere in stderr, so the wording
        // around it may change freely.
        std::string message;
    };
    const Case cases[] = {
        {"junk.bin", "1000 bytes, not a dump of patches, performances or rhythm sets"},
        {"sys.syx", "holds a JV2080 sys. comm; only patches, performances and rhythm sets"},
        {"text.syx", "does not start with a SysEx message (F0)"},
        {"missing.syx", ": No such file or directory"},
    };
    for (const Case& c : cases) {
        const auto r = RunTool({"list", dir.File(c.file)});
        EXPECT_EQ(r.exitCode, 2) << c.file;
        // Refused input must leave stdout empty, so that a script reading the list never takes an
        // error for a name.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(dir.File(c.file)), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Leaving out the file gives the same exit code as a file that cannot be used.
    EXPECT_EQ(RunTool({"list"}).exitCode, 2);
}

TEST(ToolShow, PatchSheetAsTsv) {
    TempDir dir;
    Bytes patch = CleanPatch("Soft Strings");
    WriteImageValue(patch, PatchCommonParams[1].pos, 1, 100); // Patch level
    // Row 127 is the last of a tone's 128 rows, and two strides on from tone 1 is tone 3.
    WriteImageValue(patch, PatchToneParams[127].pos + 2 * kToneStride, 1, 100);
    WriteImageValue(patch, PatchToneParams[124].pos + 3 * kToneStride, 1, 9); // out of range
    WriteImageValue(patch, PatchEfxParams[0].pos, 1, 16);                     // Stereo Delay
    // Slot 7 is read through the effect type set just above, so the type decides both its heading,
    // HF Damp, and the text shown for 17.
    WriteImageValue(patch, PatchEfxParams[7].pos, 1, 17);                     // HF Damp: "---"
    // The edited patch is put second, so --index 2 must reach it and a call without --index must
    // show "First" instead.
    Bytes bank = CleanPatch("First");
    bank.insert(bank.end(), patch.begin(), patch.end());
    WriteDump(dir.File("bank.syx"), bank);

    const auto r = RunTool({"show", dir.File("bank.syx"), "--index", "2", "--tsv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u + 29u + 32u + 4u * 128u);
    // The columns are section, parameter, shown text and raw value. A name has no raw value, so
    // its line ends in a tab.
    EXPECT_EQ(lines[0], "Common\tName\tSoft Strings\t");
    EXPECT_EQ(lines[1], "Common\tDefault tempo\t20\t20");
    EXPECT_EQ(lines[2], "Common\tPatch level\t100\t100");
    EXPECT_EQ(lines[30], "EFX\tEFX:Type\tStereo Delay\t16");
    EXPECT_EQ(lines[37], "EFX\tEFX:HF Damp [Hz]\t---\t17");
    EXPECT_EQ(lines[62], "Tone 1\tTone switch\t---\t0");
    EXPECT_EQ(lines[62 + 2 * 128 + 127], "Tone 3\tReverb send level\t100\t100");
    EXPECT_EQ(lines[62 + 3 * 128 + 124], "Tone 4\tOutput assign\t9\t9!");
    EXPECT_EQ(lines.back(), "Tone 4\tReverb send level\t0\t0");
    // The first and last "!" being at the same place proves there is just one; the check on the
    // Tone 4 row has already shown that there is one.
    EXPECT_EQ(r.out.find('!'), r.out.rfind('!')); // only the one value out of range

    const auto first = RunTool({"show", dir.File("bank.syx"), "--tsv"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(Lines(first.out)[0], "Common\tName\tFirst\t");
}

TEST(ToolShow, AlignedSheetPutsTonesSideBySide) {
    TempDir dir;
    Bytes patch = CleanPatch("Side By Side");
    // CleanPatch left all the switches at 0, so this is the one tone that can show ON.
    WriteImageValue(patch, PatchToneParams[0].pos + kToneStride, 1, 1); // tone 2 on
    WriteDump(dir.File("p.syx"), patch);
    const auto r = RunTool({"show", dir.File("p.syx")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_GT(lines.size(), 130u);
    EXPECT_NE(lines[0].find("patch 1 of 1 (JV2080 patch)"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "Name: Side By Side");
    const auto tones = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.starts_with("Tones"); });
    // The iterator is dereferenced right after this, so the test has to stop here if no heading
    // row was found.
    ASSERT_NE(tones, lines.end());
    const std::size_t col2 = tones->find("Tone 2");
    ASSERT_NE(col2, std::string::npos);
    EXPECT_LT(tones->find("Tone 1"), col2);
    EXPECT_LT(col2, tones->find("Tone 4"));
    // The tone switch is the first row of the tone table, so it comes directly below the heading.
    const std::string& switchRow = *(tones + 1);
    EXPECT_TRUE(switchRow.starts_with("  Tone switch")) << switchRow;
    EXPECT_EQ(switchRow.substr(col2, 2), "ON") << switchRow;
    // Tone 1's column lies to the left of col2, so an ON there would be found first and fail this
    // check.
    EXPECT_EQ(switchRow.find("ON"), col2); // tone 1 is off
}

TEST(ToolShow, PerformanceAndRhythmSheets) {
    TempDir dir;
    Bytes perf = testing::MakePerformance(ModelJV1080);
    SetName(perf, 0, "Old Perf");
    WriteFile(dir.File("perf.syx"), perf);
    auto r = RunTool({"show", dir.File("perf.syx"), "--tsv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto lines = Lines(r.out);
    // One name row, 7 common rows, 32 effect rows and 16 parts of 22 rows make 392 lines, which
    // puts the first effect row at 1 + 7 = 8 and the first part row at 8 + 32 = 40.
    ASSERT_EQ(lines.size(), 1u + 7u + 32u + 16u * 22u);
    EXPECT_EQ(lines[0], "Common\tName\tOld Perf\t");
    EXPECT_TRUE(lines[1].starts_with("Common\tEFX Source\t")) << lines[1];
    EXPECT_TRUE(lines[8].starts_with("EFX\tEFX:Type\t")) << lines[8];
    EXPECT_TRUE(lines[40].starts_with("Part 1\tPart channel\t")) << lines[40];
    EXPECT_TRUE(lines.back().starts_with("Part 16\tEFX Source\t")) << lines.back();

    Bytes kit = testing::MakeRhythm(1);
    SetName(kit, 0, "Drums");
    // Note 1 plays internal group B wave 192.
    WriteImageValue(kit, RhythmNoteParams[1].pos, 1, 0);
    WriteImageValue(kit, RhythmNoteParams[2].pos, 1, 2);
    // A SysEx data byte holds at most 127, so a wave number of 192 has to be spread over two
    // bytes.
    WriteImageValue(kit, RhythmNoteParams[3].pos, 2, 192);
    WriteFile(dir.File("kit.syx"), kit);
    r = RunTool({"show", dir.File("kit.syx"), "--tsv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u + 64u * 57u);
    EXPECT_EQ(lines[4], "Note 1\tWave name\tDC\t192");
    EXPECT_TRUE(lines.back().starts_with("Note 64\tReverb send level\t")) << lines.back();

    r = RunTool({"show", dir.File("kit.syx")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Note 1 (B1)"), std::string::npos);
    // Note 1 is B1 and note 64 lies 63 semitones higher: five octaves reach B6, and three more
    // semitones D7.
    EXPECT_NE(r.out.find("Note 64 (D7)"), std::string::npos);
}

TEST(ToolShow, WaveListsBesideTheConfigurationFile) {
    TempDir dir;
    // The temporary stream is closed at the end of the statement, so the list is on disk before
    // the tool starts. The 7 in the section heading is the group ID that the patch refers to
    // below.
    std::ofstream(dir.Path() / "WavesPcm.ini") << "[PCM CARDS]\n[7:Choir Card]\nMixed Choir\n";
    std::ofstream(dir.Path() / "Tessaly.INI") << ""; // a --config file must exist
    Bytes patch = CleanPatch("Choir");
    WriteImageValue(patch, PatchToneParams[1].pos, 1, 1); // PCM card
    WriteImageValue(patch, PatchToneParams[2].pos, 1, 7);
    // Wave numbers count from 0, so 0 picks the first name under the card's heading, Mixed Choir.
    WriteImageValue(patch, PatchToneParams[3].pos, 2, 0);
    WriteDump(dir.File("p.syx"), patch);
    auto r = RunTool({"show", dir.File("p.syx"), "--tsv", "--config", dir.File("Tessaly.INI")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto lines = Lines(r.out);
    EXPECT_EQ(lines[63], "Tone 1\tWave source\tPCM\t1");
    EXPECT_EQ(lines[64], "Tone 1\tWave group ID\tChoir Card\t7");
    EXPECT_EQ(lines[65], "Tone 1\tWave name\tMixed Choir\t0");
    // Without the card list the names are unknown.
    r = RunTool({"show", dir.File("p.syx"), "--tsv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    lines = Lines(r.out);
    EXPECT_EQ(lines[65], "Tone 1\tWave name\t---\t0");
}

TEST(ToolShow, WaveListsInTheUsualConfigurationFolder) {
    TempDir dir;
    // The list goes where the tool looks when no --config is given, so the test run must have
    // XDG_CONFIG_HOME set.
    const std::filesystem::path folder =
        std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "orvex";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "WavesExp.ini") << "[EXPANSION CARDS]\n[3:Brass Board]\nSection Horns\n";
    Bytes patch = CleanPatch("Brass");
    WriteImageValue(patch, PatchToneParams[1].pos, 1, 2); // expansion board
    WriteImageValue(patch, PatchToneParams[2].pos, 1, 3);
    WriteDump(dir.File("p.syx"), patch);
    const auto r = RunTool({"show", dir.File("p.syx"), "--tsv"});
    // This folder lies outside the test's own TempDir. The list is removed before the first
    // ASSERT, since a failing ASSERT leaves the test at once and the file would then be found by
    // later runs of the tool.
    std::filesystem::remove(folder / "WavesExp.ini");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    EXPECT_EQ(lines[64], "Tone 1\tWave group ID\tBrass Board\t3");
    EXPECT_EQ(lines[65], "Tone 1\tWave name\tSection Horns\t0");
}

TEST(ToolShow, BadArguments) {
    TempDir dir;
    WriteFile(dir.File("p.syx"), CleanPatch("One"));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The first case is a well-formed number that is too high for the file; the next two fail as
    // numbers, with 0 refused because patches count from 1. Too few and too many files both bring
    // up the usage text.
    const Case cases[] = {
        {{"show", dir.File("p.syx"), "--index", "2"}, "no patch 2; the file holds 1 patch"},
        {{"show", dir.File("p.syx"), "--index", "0"}, "--index needs a number from 1 on"},
        {{"show", dir.File("p.syx"), "--index", "x"}, "--index needs a number from 1 on"},
        {{"show", dir.File("p.syx"), "--wide"}, "unknown option '--wide'"},
        {{"show"}, "Usage: orvex-tool show"},
        {{"show", dir.File("p.syx"), dir.File("p.syx")}, "Usage: orvex-tool show"},
    };
    for (const Case& c : cases) {
        const auto r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// The exit code carries the result: 0 for equal, 1 for different, and 2, tested in BadInput, for a
// comparison that could not be made.
TEST(ToolDiff, EqualDifferentAndAcrossModels) {
    TempDir dir;
    const Bytes a = CleanPatch("Pad");
    Bytes b = a;
    SetName(b, 0, "Pad 2");
    // The tone is changed before the tempo, but the output must list the tempo first: differences
    // come in the order of the sheet, not of the edits.
    WriteImageValue(b, PatchToneParams[127].pos + 2 * kToneStride, 1, 100);
    WriteImageValue(b, PatchCommonParams[0].pos, 2, 120);
    WriteFile(dir.File("a.syx"), a);
    WriteFile(dir.File("b.syx"), b);

    auto r = RunTool({"diff", dir.File("a.syx"), dir.File("a.syx")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");

    r = RunTool({"diff", dir.File("a.syx"), dir.File("b.syx")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "Common Name Pad -> Pad 2\n"
                     "Common Default tempo 20 -> 120\n"
                     "Tone 3 Reverb send level 0 -> 100\n");
    r = RunTool({"diff", dir.File("a.syx"), dir.File("b.syx"), "--tsv"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // With --tsv each side has two columns, shown text and raw value. The raw column of a name
    // stays empty, hence the double tab after "Pad" and the tab at the end.
    EXPECT_EQ(r.out, "Common\tName\tPad\t\tPad 2\t\n"
                     "Common\tDefault tempo\t20\t20\t120\t120\n"
                     "Tone 3\tReverb send level\t0\t0\t100\t100\n");

    // A JV-1080 patch compares after conversion; its common lacks the last two rows.
    Bytes old = testing::MakePatch(ModelJV1080);
    SetName(old, 0, "Old Pad");
    Bytes same = old;
    SetName(same, 0, "Old Pat");
    WriteFile(dir.File("old.syx"), old);
    WriteFile(dir.File("same.syx"), same);
    r = RunTool({"diff", dir.File("old.syx"), dir.File("same.syx"), "--tsv"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // Both files go through the same conversion, so it must add no difference of its own to the
    // changed name.
    EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
    EXPECT_EQ(r.out, "Common\tName\tOld Pad\t\tOld Pat\t\n");
    // Names that differ only in bytes shown alike still differ.
    Bytes control = old;
    // Offset 9 + 11 is the last of the 12 name characters, a padding space until now because "Old
    // Pad" fills only 7.
    control[9 + 11] = 0x01;
    WriteFile(dir.File("control.syx"), control);
    r = RunTool({"diff", dir.File("old.syx"), dir.File("control.syx")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "Common Name Old Pad -> Old Pad\n");
}

TEST(ToolDiff, BanksPatchByPatch) {
    TempDir dir;
    std::vector<Bytes> patchesA{CleanPatch("P1"), CleanPatch("P2"), CleanPatch("P3")};
    std::vector<Bytes> patchesB = patchesA;
    SetName(patchesB[1], 0, "Q2");
    WriteImageValue(patchesB[2], PatchCommonParams[0].pos, 2, 120);
    // Joins the first `count` patches into one bank; a count of 2 gives the shorter file that
    // lacks patch 3.
    auto join = [](const std::vector<Bytes>& parts, std::size_t count) {
        Bytes out;
        for (std::size_t k = 0; k < count; ++k) {
            out.insert(out.end(), parts[k].begin(), parts[k].end());
        }
        return out;
    };
    WriteFile(dir.File("a.syx"), join(patchesA, 3));
    WriteFile(dir.File("b.syx"), join(patchesB, 3));
    WriteFile(dir.File("short.syx"), join(patchesB, 2));

    auto r = RunTool({"diff", dir.File("a.syx"), dir.File("a.syx")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");

    // Every pair, not just the first: the old default compared patch 1 alone and said "equal".
    r = RunTool({"diff", dir.File("a.syx"), dir.File("b.syx")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // Patch 1 is equal and gets no heading. A heading shows both names if they differ, as for
    // patch 2, and a single one if they agree, as for patch 3.
    EXPECT_EQ(r.out, "patch 2: P2 -> Q2\n"
                     "  Common Name P2 -> Q2\n"
                     "patch 3: P3\n"
                     "  Common Default tempo 20 -> 120\n"
                     "2 of 3 patches differ\n");

    r = RunTool({"diff", dir.File("a.syx"), dir.File("b.syx"), "--tsv"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The patch number becomes the first column, and the headings and the summary are left out, so
    // that stdout holds nothing but rows.
    EXPECT_EQ(r.out, "2\tCommon\tName\tP2\t\tQ2\t\n"
                     "3\tCommon\tDefault tempo\t20\t20\t120\t120\n");

    // --index compares one pair, as before.
    r = RunTool({"diff", dir.File("a.syx"), dir.File("b.syx"), "--index", "3"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "Common Default tempo 20 -> 120\n");
    r = RunTool({"diff", dir.File("a.syx"), dir.File("b.syx"), "--index", "1"});
    // Just the chosen pair counts for the exit code: patch 1 is equal, so the result is 0 although
    // the banks differ elsewhere.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");

    // A patch only one file holds is a difference too.
    r = RunTool({"diff", dir.File("a.syx"), dir.File("short.syx")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The total is that of the longer file, and the unpaired patch counts as differing: patches 2
    // and 3 out of 3.
    EXPECT_EQ(r.out, "patch 2: P2 -> Q2\n"
                     "  Common Name P2 -> Q2\n"
                     "patch 3: only in " +
                         dir.File("a.syx") +
                         "\n"
                         "2 of 3 patches differ\n");
    r = RunTool({"diff", dir.File("a.syx"), dir.File("short.syx"), "--tsv"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "2\tCommon\tName\tP2\t\tQ2\t\n");
    // An unpaired patch has no parameter rows to print, so with --tsv it is reported on stderr,
    // and the exit code is still 1.
    EXPECT_NE(r.err.find("patch 3: only in " + dir.File("a.syx")), std::string::npos) << r.err;
}

TEST(ToolDiff, EfxSlotsOfDifferentTypes) {
    TempDir dir;
    const Bytes a = CleanPatch("Fx");
    Bytes b = a;
    WriteImageValue(b, PatchEfxParams[0].pos, 1, 16); // Stereo Delay
    // Slot 1 is raw 0 or 1, but each side is read through its own effect type, giving "200" under
    // Stereo EQ and "cross" under Stereo Delay. As the two types would name the slot differently,
    // the line uses the neutral "Parameter 1". The other slots hold equal raw values and are not
    // listed.
    WriteImageValue(b, PatchEfxParams[1].pos, 1, 1);  // Feedback Mode "cross"
    WriteFile(dir.File("a.syx"), a);
    WriteFile(dir.File("b.syx"), b);
    const auto r = RunTool({"diff", dir.File("a.syx"), dir.File("b.syx")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "EFX EFX:Type Stereo EQ -> Stereo Delay\n"
                     "EFX EFX:Parameter 1 200 -> cross\n");
}

TEST(ToolDiff, BadInput) {
    TempDir dir;
    WriteFile(dir.File("p.syx"), CleanPatch("P"));
    WriteFile(dir.File("perf.syx"), testing::MakePerformance(ModelJV2080));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"diff", dir.File("p.syx"), dir.File("perf.syx")},
         "holds patches but " + dir.File("perf.syx") + " holds performances"},
        {{"diff", dir.File("p.syx"), dir.File("p.syx"), "--index", "3"}, "no patch 3"},
        {{"diff", dir.File("p.syx"), dir.File("gone.syx")}, "gone.syx: No such file or directory"},
        {{"diff", dir.File("p.syx")}, "Usage: orvex-tool diff"},
    };
    for (const Case& c : cases) {
        const auto r = RunTool(c.args);
        // Code 2 keeps a failed comparison apart from code 1, which would tell a script that the
        // files were compared and differ.
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace orvex
