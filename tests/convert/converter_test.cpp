// One converter run from file to file: result texts, outputs, and bad input of every kind.
#include "convert/fixtures.h"
#include "engine/convert/converter.h"
#include "engine/convert/input_kind.h"
#include "engine/convert/svd.h"
#include "engine/sysex/models.h"
#include "support/bytes_text.h"
#include "support/dumps.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace orvex {
namespace {

using testing::Concat;

namespace fs = std::filesystem;
using testing::MakePatch;
using testing::MakePatchBank;
using testing::MakePerformance;
using testing::MakeRhythm;
using testing::ReadFile;
using testing::WriteFile;

// Runs whole conversions between files in a temporary folder and checks the result text, the
// outcome, the output file and the messages shown. Run writes the input bytes to in.bin and
// converts them to out.syx; tests that need other paths call RunConversion themselves. The
// scripted dialogs collect error messages and supply wave answers. Files and dialogs persist
// between runs within one test, so a leftover output must be removed, or its survival expected,
// before a check on whether it exists.
class ConverterRun : public ::testing::Test {
protected:
    ConversionResult Run(int action, const Bytes& input) {
        WriteFile(in, input);
        return RunConversion(action, in, out, context);
    }

    testing::TempDir dir;
    std::string in = dir.File("in.bin");
    std::string out = dir.File("out.syx");
    testing::ScriptedDialogs dialogs;
    // Must stay below dialogs, because members are initialised in the order of their declaration
    // and context is built from it.
    ConvertContext context{dialogs, nullptr, kDefaultSysExHeader, {}};
};

TEST_F(ConverterRun, ExtractionTextsAndOutputs) {
    struct Case {
        int action;
        Bytes input;
        const char* text;
        std::size_t outputSize;
    };
    // The performance comes first, then parts 1 to 16, with a rhythm set instead of a patch at
    // part 10. The extraction has to return this whole sequence, so the expected size is that of
    // the input.
    Bytes perfParts = MakePerformance(ModelJV1080);
    for (int part = 1; part <= 16; ++part) {
        const Bytes p = part == 10 ? MakeRhythm(1) : MakePatch(ModelJV1080, part);
        perfParts.insert(perfParts.end(), p.begin(), p.end());
    }
    // A size of 0 marks a case that must find nothing. The other sizes follow from the messages: a
    // JV-2080 patch is 85 + 4 * 140 = 645 bytes, a rhythm set 23 + 64 * 69 = 4439.
    const std::vector<Case> cases{
        {ActionExtractPatches, MakePatchBank(ModelJV2080, 12), "Patches found: 12", 12 * 645},
        {ActionExtractPatches, MakeRhythm(), "Sorry, no patches found.", 0},
        {ActionExtractPerformances, MakePerformance(ModelJV1080), "Performances found: 1", 555},
        {ActionExtractPerformances, MakePatch(ModelJV1080), "Sorry, no performances found.", 0},
        {ActionExtractRhythms, Concat({MakeRhythm(1), MakeRhythm(2)}), "Rhythms found: 2",
         2 * 4439},
        {ActionExtractRhythms, MakePatch(ModelJV1080), "Sorry, no rhythms found.", 0},
        {ActionExtractPerfParts, perfParts, "Perf.+ parts found", perfParts.size()},
        {ActionExtractPerfParts, MakePatch(ModelJV1080), "Sorry, no perf.+ parts found.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Without this, the output of the previous case would make the check for a missing file
        // fail.
        fs::remove(out);
        const ConversionResult r = Run(c.action, c.input);
        EXPECT_EQ(r.text, c.text);
        if (c.outputSize == 0) {
            EXPECT_EQ(r.outcome, ConversionResult::NothingFound);
            EXPECT_TRUE(IsNothingFoundText(r.text));
            EXPECT_FALSE(fs::exists(out));
        } else {
            EXPECT_EQ(r.outcome, ConversionResult::Written);
            EXPECT_FALSE(IsNothingFoundText(r.text));
            EXPECT_EQ(ReadFile(out).size(), c.outputSize);
        }
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ConverterRun, MidiConversionBothWays) {
    const Bytes bank = MakePatchBank(ModelJV1080, 3);
    ConversionResult r = Run(ActionConvertToMidi, bank);
    EXPECT_EQ(r.text, "Conversion done.");
    EXPECT_EQ(DetectInputKind(out).kind, InputMidi);

    // SysEx events split into packets come back whole.
    const std::string sysex = dir.File("back.syx");
    // Packets of 50 bytes cut every message of the bank: an 83-byte common has 82 bytes after F0
    // and becomes 50 + 32, a 140-byte tone becomes 50 + 50 + 39.
    WriteFile(in, testing::MakeMidiFile(testing::SplitMessages(bank), 50));
    // Writes to a separate file because out still holds the MIDI file that is used as input
    // further down.
    r = RunConversion(ActionExtractSysEx, in, sysex, context);
    EXPECT_EQ(r.text, "SysEx length: " + std::to_string(bank.size()) + " bytes");
    EXPECT_EQ(ReadFile(sysex), bank);

    // The MIDI file written above holds the bank too.
    fs::rename(out, in);
    r = RunConversion(ActionExtractPatches, in, sysex, context);
    EXPECT_EQ(r.text, "Patches found: 3");
    EXPECT_EQ(ReadFile(sysex), bank);

    // A track with nothing but its end event, so the file is valid MIDI without any SysEx.
    const Bytes noSysEx = testing::MakeMidiFile({});
    r = Run(ActionExtractSysEx, noSysEx);
    EXPECT_EQ(r.text, "Sorry, no SysEx data found.");
    EXPECT_EQ(r.outcome, ConversionResult::NothingFound);
    EXPECT_FALSE(fs::exists(out));
}

// A patch block of `patches`, a performance block of `perfs` (no block when 0).
Bytes Svd(int patches, int perfs) {
    std::vector<testing::SvdBlock> blocks;
    if (patches > 0) {
        // The directory entry holds only an offset and a length, so the number of patches has to
        // follow from the block size: 5 patches are 5 * 395 = 1975 bytes.
        blocks.push_back({"PATaXP50", Bytes(std::size_t(395 * patches), 0x55)});
    }
    if (perfs > 0) {
        blocks.push_back({"PRFaXP50", Bytes(std::size_t(276 * perfs), 0x2A)});
    }
    return testing::MakeSvdFile(blocks);
}

TEST_F(ConverterRun, UnpackingTexts) {
    std::vector<std::string> progress;
    // The callback refers to the local vector, so it may only be called while this test body runs.
    context.progress = [&](const std::string& s) { progress.push_back(s); };
    ConversionResult r = Run(ActionUnpackPatches, Svd(5, 2));
    EXPECT_EQ(r.text, "Patches found: 5");
    // Unpacked patches have the XP-50 length, 84 + 4 * 140 = 644 bytes.
    EXPECT_EQ(ReadFile(out).size(), 5u * 644);
    EXPECT_EQ(progress.front(), "Unpacking patch #");
    // The last report carries the number of the last patch, padded to three digits.
    EXPECT_EQ(progress.back(), "patch #005");
    r = Run(ActionUnpackPerformances, Svd(5, 2));
    EXPECT_EQ(r.text, "Performances found: 2");
    // The performances just written would survive a run that finds nothing, so they have to go
    // before the check below.
    fs::remove(out);
    r = Run(ActionUnpackRhythms, Svd(5, 2));
    EXPECT_EQ(r.text, "Sorry, no rhythms found.");
    EXPECT_FALSE(fs::exists(out));
    r = Run(ActionUnpackPatches, Svd(0, 2));
    EXPECT_EQ(r.text, "Sorry, no patches found.");
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(ConverterRun, ImportTexts) {
    ConversionResult r = Run(ActionImportPatches, testing::MakeOldPatches(1, 64));
    EXPECT_EQ(r.text, "Patches converted: 64");
    EXPECT_EQ(r.count, 64);
    EXPECT_EQ(ReadFile(out).size(), 64u * 645);

    // Two patches more than the limit: the first 128 are still written, and the text gains a
    // second line about the rest.
    r = Run(ActionImportPatches, testing::MakeOldPatches(3, 130));
    EXPECT_EQ(r.text, "Patches converted: 128\nMore than 128 patches, extra ignored.");
    EXPECT_EQ(ReadFile(out).size(), 128u * 645);

    std::vector<Bytes> tones;
    for (int t = 0; t < 4; ++t) {
        tones.push_back(testing::OldToneData(2, std::uint8_t(t)));
    }
    tones[1][0] = 1; // an expansion board's wave
    // One answer is enough, since only the second tone refers to an external wave; the kinds
    // recorded below show that exactly one question was asked.
    dialogs.waveAnswers = {3};
    r = Run(ActionImportPatches, testing::MakeOldPatch(2, testing::OldCommonData(0), tones));
    EXPECT_EQ(r.text, "Patches converted: 1\nReferences to external waves found.");
    EXPECT_EQ(dialogs.waveKinds, std::vector<int>{2});
    // Skips the 85-byte common and the 140-byte first tone, then the 9 bytes from F0 to the end of
    // the address. The third data byte of the second tone, at offset 236, must hold the answer
    // given in the dialog.
    EXPECT_EQ(ReadFile(out)[85 + 140 + 9 + 2], 3);

    fs::remove(out);
    // A dump of the newer model is not accepted as an old patch, although it is a complete one.
    r = Run(ActionImportPatches, MakePatch(ModelJV1080));
    EXPECT_EQ(r.text, "Sorry, no patches found.");
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(ConverterRun, NothingFoundLeavesNothingBehind) {
    // An empty output, as a save dialog may leave it, is removed...
    WriteFile(out, {});
    EXPECT_EQ(Run(ActionExtractPatches, Bytes(100, 0)).text, "Sorry, no patches found.");
    EXPECT_FALSE(fs::exists(out));
    // ...but a file that holds something is not destroyed by a run that found nothing.
    const Bytes earlier = MakePatch(ModelJV2080);
    WriteFile(out, earlier);
    EXPECT_EQ(Run(ActionExtractRhythms, Bytes(100, 0)).outcome, ConversionResult::NothingFound);
    EXPECT_EQ(ReadFile(out), earlier);
    // "[none]" runs nothing and reports nothing.
    WriteFile(out, {});
    const ConversionResult none = Run(ActionNone, MakePatch(ModelJV2080));
    EXPECT_TRUE(none.text.empty());
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ConverterRun, UnreadableInputAndUnwritableOutputFail) {
    ConversionResult r = RunConversion(ActionExtractPatches, dir.File("missing"), out, context);
    EXPECT_EQ(r.outcome, ConversionResult::Failed);
    // A failure is reported through the dialogs, and the result text stays empty.
    EXPECT_TRUE(r.text.empty());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "Can't read " + dir.File("missing"));
    EXPECT_FALSE(fs::exists(out));

    // Extraction, unpacking and import each get input they can convert, so the missing output
    // folder is the only reason left to fail.
    for (int action : {ActionExtractPatches, ActionUnpackPatches, ActionImportPatches}) {
        dialogs.messages.clear();
        const Bytes input = action == ActionExtractPatches  ? MakePatch(ModelJV1080)
                            : action == ActionUnpackPatches ? Svd(1, 0)
                                                            : testing::MakeOldPatches(1, 1);
        WriteFile(in, input);
        r = RunConversion(action, in, dir.File("no/such/folder/out.syx"), context);
        EXPECT_EQ(r.outcome, ConversionResult::Failed) << action;
        EXPECT_EQ(dialogs.messages.size(), 1u) << action;
    }
}

TEST_F(ConverterRun, RandomInputOfEveryKindGivesAClearResult) {
    // The fixed seed makes a failing combination of head, size and action come back on the next
    // run.
    std::mt19937 rng(20261220);
    const auto random = [&](std::size_t n) {
        Bytes b(n);
        for (auto& x : b) {
            x = static_cast<std::uint8_t>(rng());
        }
        return b;
    };
    // Random bodies behind the first bytes of every kind, so that each reaches its parser.
    const std::vector<Bytes> heads{
        {},
        {0xF0, 0x41, 0x10, 0x6A, 0x12},
        {0xF0, 0x41, 0x10, 0x46, 0x12},
        {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0},
        {0x00, 0xFF, 'S', 'V', 'D', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
         ' ',  ' ',  ' ', ' ', ' ', ' ', 'X', 'P', '5', '0', 'P', 'A', 'T', 'a',
         'X',  'P',  '5', '0', 0,   0,   0,   40,  0,   0,   1,   0x8B},
    };
    for (std::size_t h = 0; h < heads.size(); ++h) {
        // The SVD head promises a block of 18Bh = 395 bytes at offset 40, right behind the head.
        // Bodies of 0, 11 and 12 bytes therefore end inside that block, while 600 and 5000 hold it
        // whole.
        for (std::size_t size : {0u, 11u, 12u, 600u, 5000u}) {
            Bytes input = heads[h];
            const Bytes body = random(size);
            input.insert(input.end(), body.begin(), body.end());
            if (h == 1 || h == 2) {
                input.push_back(0xF7);
            } else if (h == 3) {
                input.insert(input.end(), {0xFF, 0x2F, 0x00});
            }
            for (int action = 0; action < kActionCount; ++action) {
                SCOPED_TRACE(::testing::Message()
                             << "head " << h << " size " << size << " action " << action);
                // A run that finds nothing keeps an output that has content, so a file from the
                // previous action would break the check below.
                fs::remove(out);
                dialogs.messages.clear();
                const ConversionResult r = Run(action, input);
                // Meaningless content counts as nothing found, not as a failure, since the files
                // themselves can be read and written.
                ASSERT_NE(r.outcome, ConversionResult::Failed);
                if (r.outcome == ConversionResult::NothingFound) {
                    EXPECT_FALSE(fs::exists(out));
                    // The empty text is allowed because the loop also includes ActionNone, which
                    // reports nothing.
                    EXPECT_TRUE(r.text.empty() || IsNothingFoundText(r.text));
                } else {
                    EXPECT_TRUE(fs::exists(out));
                    EXPECT_FALSE(r.text.empty());
                }
            }
        }
    }
}

} // namespace
} // namespace orvex
