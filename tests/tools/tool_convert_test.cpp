// orvex-tool convert, run as a user runs it.
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"
#include "support/dumps.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::ReadFile;
using testing::RunTool;
using testing::TempDir;
using testing::WriteFile;

// One old patch of model 1 (common 45 bytes, tones 126); `pcmTone` makes tone 1 use a PCM
// card's wave and `expTone` tone 2 an expansion board's.
Bytes OldPatch(bool pcmTone = false, bool expTone = false) {
    // Builds one message: 9 header bytes, the data, a checksum byte and F7, so 11 bytes more than
    // the data. That gives 34 + 11 = 45 for the common part and 115 + 11 = 126 for a tone, and 45
    // + 4 * 126 = 549 bytes for a whole patch.
    const auto message = [](std::uint8_t a3, std::size_t dataLength, std::uint8_t source) {
        Bytes m{0xF0, 0x41, 0x10, 0x46, 0x12, 0x00, 0x08, a3, 0x00};
        for (std::size_t k = 0; k < dataLength; ++k) {
            m.push_back(static_cast<std::uint8_t>((k * 3) & 0x7F));
        }
        // Only tones have more than 34 data bytes, so the common message keeps its pattern. Index
        // 9 is the first data byte, right after the header, and carries the tone's wave source.
        if (dataLength > 34) {
            m[9] = source;
        }
        // The checksum byte is a fixed 0, not worked out from the data; the tests below expect the
        // import to accept it.
        m.push_back(0x00);
        m.push_back(0xF7);
        return m;
    };
    Bytes out = message(0x20, 34, 0);
    for (std::uint8_t t = 0; t < 4; ++t) {
        // The old code for a PCM card is 2, for an expansion board 1, and 0 for neither. With both
        // flags set the four tones get 2, 1, 0, 0.
        const std::uint8_t source = (t == 0 && pcmTone) ? 2 : (t == 1 && expTone) ? 1 : 0;
        const Bytes tone = message(static_cast<std::uint8_t>(0x28 + t), 115, source);
        out.insert(out.end(), tone.begin(), tone.end());
    }
    return out;
}

TEST(ToolConvert, DefaultActionsAndResultTexts) {
    TempDir dir;
    const std::string out = dir.File("out.syx");
    WriteFile(dir.File("bank.syx"), testing::MakePatchBank(ModelJV1080, 4));
    auto r = RunTool({"convert", dir.File("bank.syx"), dir.File("bank.mid")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Conversion done.\n");

    // Reads back the MIDI file made by the run above, so the two runs must stay in this order. A
    // JV-1080 patch takes 643 bytes, and 4 * 643 = 2572.
    r = RunTool({"convert", dir.File("bank.mid"), out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "SysEx length: 2572 bytes\n");
    EXPECT_EQ(ReadFile(out), testing::MakePatchBank(ModelJV1080, 4));

    r = RunTool({"convert", dir.File("bank.mid"), out, "--action", "extract patches"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Patches found: 4\n");

    Bytes old;
    for (int i = 0; i < 3; ++i) {
        const Bytes p = OldPatch();
        old.insert(old.end(), p.begin(), p.end());
    }
    WriteFile(dir.File("old.syx"), old);
    r = RunTool({"convert", dir.File("old.syx"), out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Patches converted: 3\n");
    // Each old patch of 549 bytes grows to 645: a common message of 85 bytes and four tones of
    // 140.
    EXPECT_EQ(ReadFile(out).size(), 3u * 645);
}

TEST(ToolConvert, NothingFoundExitsOneWithoutOutput) {
    TempDir dir;
    WriteFile(dir.File("rhythm.syx"), testing::MakeRhythm());
    const auto r = RunTool(
        {"convert", dir.File("rhythm.syx"), dir.File("out.syx"), "--action", "extract patches"});
    // Exit code 1 stands for a valid request that found nothing; a refused request gives 2, as the
    // next test expects.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Sorry, no patches found.\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.syx")));
}

TEST(ToolConvert, ActionsTheInputDoesNotOfferAreRefused) {
    TempDir dir;
    WriteFile(dir.File("old.syx"), OldPatch());
    auto r = RunTool(
        {"convert", dir.File("old.syx"), dir.File("out.syx"), "--action", "unpack patches"});
    EXPECT_EQ(r.exitCode, 2);
    // The refusal must list the actions this input does offer, in this order and in quotes.
    EXPECT_NE(r.err.find("\"import patches\", \"convert to Midi\""), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.syx")));
    r = RunTool({"convert", dir.File("old.syx"), dir.File("out.syx"), "--action", "nonsense"});
    EXPECT_EQ(r.exitCode, 2);

    // Eleven bytes are one fewer than the 12 a converter input needs, so the length alone rules
    // this file out.
    WriteFile(dir.File("tiny.syx"), Bytes(11, 0xF0));
    r = RunTool({"convert", dir.File("tiny.syx"), dir.File("out.syx")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("Invalid input file."), std::string::npos);
    r = RunTool({"convert", dir.File("missing.syx"), dir.File("out.syx")});
    EXPECT_EQ(r.exitCode, 2);
    r = RunTool({"convert", dir.File("old.syx")});
    EXPECT_EQ(r.exitCode, 2);
    // 128 is the first number that no longer fits a 7-bit MIDI data byte.
    r = RunTool({"convert", dir.File("old.syx"), dir.File("out.syx"), "--pcm", "128"});
    EXPECT_EQ(r.exitCode, 2);
}

TEST(ToolConvert, ExternalWaveSourcesFromTheCommandLine) {
    TempDir dir;
    Bytes old = OldPatch(true, true);
    WriteFile(dir.File("old.syx"), old);
    const std::string out = dir.File("out.syx");
    auto r = RunTool({"convert", dir.File("old.syx"), out, "--pcm", "5", "--exp", "17"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Patches converted: 1\nReferences to external waves found.\n");
    Bytes patch = ReadFile(out);
    ASSERT_EQ(patch.size(), 645u);
    // Tone 1 starts at 85, its data 9 bytes later, so index 95 is its second data byte. The
    // conversion swaps the codes: old 2 (PCM card) becomes 1 and old 1 (expansion board) becomes
    // 2. The byte after the code takes the number given on the command line.
    EXPECT_EQ(patch[85 + 9 + 1], 1); // tone 1: PCM card
    EXPECT_EQ(patch[85 + 9 + 2], 5);
    EXPECT_EQ(patch[85 + 140 + 9 + 1], 2); // tone 2: expansion board
    EXPECT_EQ(patch[85 + 140 + 9 + 2], 17);

    // Without a terminal and without the options, 0 is taken and the question is on stderr.
    r = RunTool({"convert", dir.File("old.syx"), out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("belonging to a PCM card"), std::string::npos);
    EXPECT_NE(r.err.find("belonging to an expansion board"), std::string::npos);
    patch = ReadFile(out);
    EXPECT_EQ(patch[85 + 9 + 2], 0);
    EXPECT_EQ(patch[85 + 140 + 9 + 2], 0);
}

TEST(ToolConvert, UnpacksXp50DiskFiles) {
    TempDir dir;
    // Directory: "SVD", padding, "XP50" at offset 20, one entry for 2 patches.
    Bytes file{0x00, 38, 'S', 'V', 'D'};
    file.resize(20, ' ');
    file.insert(file.end(), {'X', 'P', '5', '0', 'P', 'A', 'T', 'a', 'X', 'P', '5', '0'});
    const std::uint32_t offset = 40, size = 2 * 395;
    for (std::uint32_t v : {offset, size}) {
        // Writes each number with its high byte first: 40 becomes 00 00 00 28 and 790 becomes 00
        // 00 03 16. The counter has to be signed, since the loop ends when it reaches -8.
        for (int s = 24; s >= 0; s -= 8) {
            file.push_back(static_cast<std::uint8_t>(v >> s));
        }
    }
    // The directory fills exactly 40 bytes (20 + 12 + 8), so the patch data starts where the entry
    // says. The file ends at 40 + 790 = 830.
    file.resize(offset + size, 0x5A);
    WriteFile(dir.File("disk.svd"), file);
    auto r = RunTool({"convert", dir.File("disk.svd"), dir.File("out.syx")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Patches found: 2\n");
    EXPECT_EQ(ReadFile(dir.File("out.syx")).size(), 2u * 644);
    // The directory has a patch entry only, so asking for performances is a valid request with an
    // empty result.
    r = RunTool(
        {"convert", dir.File("disk.svd"), dir.File("perf.syx"), "--action", "unpack performances"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Sorry, no performances found.\n");
}

} // namespace
} // namespace orvex
