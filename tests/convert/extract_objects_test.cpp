// Extraction of patches, performances and rhythm sets from SysEx data of every model.
#include "convert/fixtures.h"
#include "engine/convert/extract_objects.h"
#include "engine/sysex/models.h"
#include "support/bytes_text.h"
#include "support/dumps.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::Concat;

using testing::MakeDt1;
using testing::MakePatch;
using testing::MakePatchBank;
using testing::MakePerformance;
using testing::MakeRhythm;

// Runs the extraction on dumps built in memory and compares the number of objects found and the
// bytes collected with what was put in. A table describes one kind of object as rows in message
// order, each with a shortest and longest length and a message count. The tests first pin down
// these tables, then feed whole banks, dumps of the different models, and input with foreign,
// damaged or oddly placed bytes. An object counts only when all its messages arrive; its bytes
// then appear in the output without whatever lay between them.
TEST(ExtractObjects, TablesFollowTheJv1080LengthsWithFourBytesToSpare) {
    const auto patch = PatchExtractTable();
    ASSERT_EQ(patch.size(), 2u);
    EXPECT_EQ(patch[0].shortest, DumpSize(ModelJV1080, AreaPatchCommon));
    EXPECT_EQ(patch[1].shortest, DumpSize(ModelJV1080, AreaPatchTone));
    const auto perf = PerformanceExtractTable();
    EXPECT_EQ(perf[0].shortest, DumpSize(ModelJV1080, AreaPerfCommon));
    EXPECT_EQ(perf[1].shortest, DumpSize(ModelJV1080, AreaPerfPart));
    EXPECT_EQ(perf[1].count, 16);
    const auto rhythm = RhythmExtractTable();
    EXPECT_EQ(rhythm[0].longest, 23);
    EXPECT_EQ(rhythm[1].count, 64);
    for (auto t : {patch, perf, rhythm}) {
        for (const ExtractRow& r : t) {
            // Rhythm commons are the exception: they must have exactly 23 bytes, with no room
            // above.
            EXPECT_TRUE(r.longest == r.shortest + 4 || (r.shortest == 23 && r.longest == 23));
        }
    }
    const auto parts = PerfPartsExtractTable();
    // Two rows for the performance, two for each of the 15 patch parts and two for the rhythm set:
    // 2 + 30 + 2 = 34.
    ASSERT_EQ(parts.size(), 34u);
    int messages = 0;
    for (const ExtractRow& r : parts) {
        messages += r.count;
    }
    // The performance has 1 + 16 messages, each patch 1 + 4 and the rhythm set 1 + 64, which makes
    // 157.
    EXPECT_EQ(messages, 17 + 15 * 5 + 65);
    // Row 20 follows from 2 performance rows and 9 * 2 patch rows before it.
    EXPECT_EQ(parts[20].shortest,
              23); // part 10's rhythm common after the performance and 9 patches
}

TEST(ExtractObjects, WholePatchBankIsCopiedUnchanged) {
    const Bytes bank = MakePatchBank(ModelJV1080, 128);
    Bytes out;
    EXPECT_EQ(ExtractObjects(bank, PatchExtractTable(), kMaxExtractedPatches, out), 128);
    EXPECT_EQ(out, bank);
}

TEST(ExtractObjects, StopsAtTheMaximum) {
    const Bytes bank = MakePatchBank(ModelJV1080, 130);
    Bytes out;
    EXPECT_EQ(ExtractObjects(bank, PatchExtractTable(), kMaxExtractedPatches, out), 128);
    // The output ends after the 128th patch, at 128 * 643 = 82304 bytes; the last two patches
    // leave no trace.
    EXPECT_EQ(out, Bytes(bank.begin(), bank.begin() + 128 * 643));
}

TEST(ExtractObjects, ObjectsOfEveryModelAreFound) {
    struct Case {
        const char* name;
        Bytes data;
        std::span<const ExtractRow> table;
        int maximum;
        int expected;
    };
    // The rhythm case offers three sets with a maximum of 2, so it also checks the limit; it is
    // compared by count only, as the checks below look at the bytes for 0 or 1 expected objects.
    const std::vector<Case> cases{
        {"JV1080 patch", MakePatch(ModelJV1080), PatchExtractTable(), 128, 1},
        {"XP50 patch", MakePatch(ModelXP50), PatchExtractTable(), 128, 1},
        {"XP80 patch", MakePatch(ModelXP80), PatchExtractTable(), 128, 1},
        {"JV2080 patch", MakePatch(ModelJV2080), PatchExtractTable(), 128, 1},
        {"JV1080 performance", MakePerformance(ModelJV1080), PerformanceExtractTable(), 32, 1},
        // Part messages of the XP-50/XP-80 (36 bytes) and the JV-2080 (37) are more than 4 bytes
        // longer than the JV-1080's, so the table does not take them.
        {"XP50 performance", MakePerformance(ModelXP50), PerformanceExtractTable(), 32, 0},
        {"XP80 performance", MakePerformance(ModelXP80), PerformanceExtractTable(), 32, 0},
        {"JV2080 performance", MakePerformance(ModelJV2080), PerformanceExtractTable(), 32, 0},
        {"rhythm sets", Concat({MakeRhythm(1), MakeRhythm(2), MakeRhythm(1, 9)}),
         RhythmExtractTable(), 2, 2},
        {"performances in a patch search", MakePerformance(ModelJV1080), PatchExtractTable(), 128,
         0},
        {"patches in a rhythm search", MakePatchBank(ModelJV2080, 3), RhythmExtractTable(), 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        EXPECT_EQ(ExtractObjects(c.data, c.table, c.maximum, out), c.expected);
        if (c.expected == 1) {
            EXPECT_EQ(out, c.data);
        } else if (c.expected == 0) {
            EXPECT_TRUE(out.empty());
        }
    }
}

TEST(ExtractObjects, PerformanceWithPartsOfEachModel) {
    for (int model : {ModelJV1080, ModelXP50, ModelXP80, ModelJV2080}) {
        SCOPED_TRACE(ModelName(model));
        Bytes dump = MakePerformance(model);
        for (int part = 1; part <= 16; ++part) {
            const Bytes p = part == 10 ? MakeRhythm(1) : MakePatch(model, part);
            dump.insert(dump.end(), p.begin(), p.end());
        }
        // Guards the fixture: a dump of the wrong size would make the zero expected for three of
        // the models meaningless.
        ASSERT_EQ(std::int32_t(dump.size()), DumpSize(model, AreaPerfParts));
        Bytes out;
        const int found =
            ExtractObjects(dump, PerfPartsExtractTable(), kMaxExtractedPerfParts, out);
        // Only the JV-1080's part messages fit the performance rows (see above).
        EXPECT_EQ(found, model == ModelJV1080 ? 1 : 0);
        if (found == 1) {
            EXPECT_EQ(out, dump);
        }
    }
}

TEST(ExtractObjects, AStrayMessageOfAnotherLengthDiscardsOnlyThatObject) {
    const Bytes first = MakePatch(ModelJV1080, 1, 1);
    const Bytes second = MakePatch(ModelJV1080, 2, 2);
    const Bytes third = MakePatch(ModelJV1080, 3, 3);
    // A DT1 of 50 bytes between the common and the tones of the first patch.
    Bytes broken(first.begin(), first.begin() + 83);
    // Same model and same command as the patch, but 50 bytes fits neither the common row (83 to
    // 87) nor the tone row (140 to 144).
    const Bytes stray = MakeDt1({0x11, 0, 0x30, 0}, 50);
    broken.insert(broken.end(), stray.begin(), stray.end());
    // The four tones that follow are intact, but with their common discarded they cannot begin a
    // patch, so the search resumes at the second one.
    broken.insert(broken.end(), first.begin() + 83, first.end());
    const Bytes input = Concat({broken, second, third});
    Bytes out;
    EXPECT_EQ(ExtractObjects(input, PatchExtractTable(), 128, out), 2);
    EXPECT_EQ(out, Concat({second, third}));
}

TEST(ExtractObjects, OtherMessagesArePassedOverWithoutStartingAgain) {
    const Bytes patch = MakePatch(ModelXP50);
    const Bytes gmOn{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    const Bytes rq1{0xF0, 0x41, 0x10, 0x6A, 0x11, 0x11, 0, 0, 0, 0, 0, 1, 0x00, 0x6D, 0xF7};
    const Bytes otherModel{0xF0, 0x41, 0x10, 0x46, 0x12, 0, 0, 0, 0, 0x55, 0x2B, 0xF7};
    // The first 84 bytes are the XP-50 common, so the foreign messages arrive while the extraction
    // is waiting for the first tone.
    Bytes input(patch.begin(), patch.begin() + 84);
    // Unlike the stray DT1 in the test before, none of these is data for this model: the first has
    // another manufacturer byte, the second command 11h instead of 12h, the third model 46h
    // instead of 6Ah.
    for (const Bytes& m : {gmOn, rq1, otherModel}) {
        input.insert(input.end(), m.begin(), m.end());
    }
    input.push_back(0x00); // and bytes outside any message
    input.insert(input.end(), patch.begin() + 84, patch.end());
    Bytes out;
    EXPECT_EQ(ExtractObjects(input, PatchExtractTable(), 128, out), 1);
    EXPECT_EQ(out, patch);
}

TEST(ExtractObjects, BytesBetweenF0AndTheRolandIdAreDropped) {
    const Bytes patch = MakePatch(ModelJV1080);
    Bytes input;
    std::size_t at = 0;
    int k = 0;
    while (at < patch.size()) {
        // The JV-1080 common is 83 bytes and the four tones 140 each, so the loop runs five times.
        const std::size_t end = at + (k == 0 ? 83 : 140);
        input.push_back(0xF0);
        // One or two stray bytes after F0, as a MIDI file's length bytes would be.
        for (int s = 0; s <= k % 2; ++s) {
            input.push_back(static_cast<std::uint8_t>(0x10 + s));
        }
        // Starts one byte into the message because its F0 has already been written ahead of the
        // stray bytes.
        input.insert(input.end(), patch.begin() + std::ptrdiff_t(at) + 1,
                     patch.begin() + std::ptrdiff_t(end));
        at = end;
        ++k;
    }
    Bytes out;
    EXPECT_EQ(ExtractObjects(input, PatchExtractTable(), 128, out), 1);
    EXPECT_EQ(out, patch);
}

TEST(ExtractObjects, MessagesAcrossThe512BytePiecesAreFound) {
    // Leading junk puts every message boundary at a different place relative to the pieces.
    for (std::size_t junk : {0u, 1u, 100u, 429u, 511u, 512u, 513u}) {
        SCOPED_TRACE(junk);
        Bytes input(junk, 0x00);
        const Bytes bank = MakePatchBank(ModelJV2080, 3);
        input.insert(input.end(), bank.begin(), bank.end());
        Bytes out;
        EXPECT_EQ(ExtractObjects(input, PatchExtractTable(), 128, out), 3);
        EXPECT_EQ(out, bank);
    }
}

TEST(ExtractObjects, MessagesFromMidiFileEventsAreFound) {
    // SysEx events keep F0 and put their length before the 41h: the extraction drops it.
    const Bytes patch = MakePatch(ModelJV1080);
    // Covers both widths of the event length: the common has 82 bytes after F0 and needs one
    // length byte, a tone has 139 and needs two, 81h 0Bh.
    const Bytes midi = testing::MakeMidiFile(testing::SplitMessages(patch));
    Bytes out;
    EXPECT_EQ(ExtractObjects(midi, PatchExtractTable(), 128, out), 1);
    EXPECT_EQ(out, patch);
}

TEST(ExtractObjects, WrongLengthsAndBrokenDataFindNothing) {
    const Bytes patch = MakePatch(ModelJV1080);
    std::vector<Bytes> inputs;
    inputs.push_back(Bytes(patch.begin(), patch.end() - 1)); // last tone without F7
    Bytes shortTone = patch;
    // The common ends at 83 and the first tone at 223, so offset 300 lies in the second tone,
    // which shrinks to 139 bytes.
    shortTone.erase(shortTone.begin() + 300); // one tone a byte short of 140
    inputs.push_back(shortTone);
    Bytes longCommon = patch;
    // One byte past the longest common accepted, 83 + 4 = 87.
    longCommon.insert(longCommon.begin() + 40, 5, 0x00); // common of 88 bytes
    inputs.push_back(longCommon);
    inputs.push_back(Bytes(2000, 0xF0));
    inputs.push_back(Bytes(2000, 0xF7));
    inputs.push_back(Bytes{0xF0, 0xF7});
    inputs.push_back(Bytes{0xF0, 0x41, 0xF7});
    inputs.push_back(Bytes{});
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        Bytes out;
        EXPECT_EQ(ExtractObjects(inputs[i], PatchExtractTable(), 128, out), 0) << i;
        // Messages collected before the damage must not remain in the output.
        EXPECT_TRUE(out.empty()) << i;
    }
}

} // namespace
} // namespace orvex
