// Dump-area classification, counting and normalisation to the JV-2080 layout.
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"
#include "support/dumps.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

// Checks functions that work on dump lengths and bytes, so each test builds its input in memory
// and needs no files. The first tests tie length to meaning: DumpSize gives an area's length for a
// model, while IdentifyDumpArea and CountPatches go back from a length alone. The later ones feed
// dumps of several models to the Normalize functions and SplitPerformanceDump, which must return
// one layout: 645 bytes for a patch, 671 for a performance. Some arguments passed by reference are
// preset, to show when a function leaves them alone.
TEST(DumpSize, RelationsHoldForEveryModel) {
    for (int m = 1; m <= kModelCount; ++m) {
        SCOPED_TRACE(ModelName(m));
        auto s = [m](int area) { return DumpSize(m, area); };
        EXPECT_EQ(s(AreaPatch), s(AreaPatchCommon) + 4 * s(AreaPatchTone));
        EXPECT_EQ(s(AreaPatchBank), 128 * s(AreaPatch));
        EXPECT_EQ(s(AreaPerformance), s(AreaPerfCommon) + 16 * s(AreaPerfPart));
        EXPECT_EQ(s(AreaPerfBank), 32 * s(AreaPerformance));
        // 64 equal note messages follow 23 bytes of common message: 23 + 64 * 69 gives the 4439
        // used below.
        EXPECT_EQ(s(AreaRhythm), 23 + 64 * s(AreaRhythmNote));
        EXPECT_EQ(s(AreaRhythmBank), 2 * s(AreaRhythm));
        // One of the 16 parts plays the rhythm set, so 15 patches are counted. For model 1 that is
        // 555 + 15 * 643 + 4439 = 14639, a row of the next test's table.
        EXPECT_EQ(s(AreaPerfParts), s(AreaPerformance) + 15 * s(AreaPatch) + s(AreaRhythm));
        EXPECT_EQ(s(AreaFullDump), s(AreaSystem) + s(AreaPatch) + s(AreaPerfParts) +
                                       s(AreaPatchBank) + s(AreaPerfBank) + s(AreaRhythmBank));
    }
    EXPECT_EQ(DumpSize(0, 1), 0);
    EXPECT_EQ(DumpSize(4, 16), 0);
    EXPECT_EQ(DumpAreaName(AreaPerfParts), "perf.+ parts");
    EXPECT_EQ(ModelName(ModelJV2080), "JV2080");
}

TEST(IdentifyDumpArea, TableOfSizes) {
    struct Case {
        std::int64_t bytes;
        int area;
        int model; // 0: model left unchanged
    };
    // A short bank still counts as a bank: 6450 is 10 * 645, while 129 * 645 is one patch too
    // many. Where the area is empty or unrecognised, the model must keep the 0 it is given in the
    // loop.
    const Case cases[] = {
        {0, AreaEmpty, 0},
        {645, AreaPatch, 4},
        {643, AreaPatch, 1},
        {644, AreaPatch, 2},
        {107, AreaSystemCommon, 3},
        {93, AreaSystemCommon, 2},
        {6450, AreaPatchBank, 4},
        {128 * 643, AreaPatchBank, 1},
        {129 * 645, AreaUnrecognised, 0},
        {4439, AreaRhythm, 4},
        {128840, AreaFullDump, 4},
        {14639, AreaPerfParts, 1},
        {3 * 644, AreaPatchBank, 2},
        {1000, AreaUnrecognised, 0},
        {-5, AreaUnrecognised, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        int model = 0;
        EXPECT_EQ(IdentifyDumpArea(c.bytes, model), c.area);
        EXPECT_EQ(model, c.model);
    }
}

TEST(CountPatches, WholeRunsOfOneModel) {
    int length = 0;
    EXPECT_EQ(CountPatches(1290, length), 2);
    EXPECT_EQ(length, 645);
    EXPECT_EQ(CountPatches(1288, length), 2);
    EXPECT_EQ(length, 644);
    // The 7 is a marker: 1000 is no multiple of 643, 644 or 645, so length must come back
    // untouched. Zero bytes differ: the count is 0 too, but length is set to 645.
    length = 7;
    EXPECT_EQ(CountPatches(1000, length), 0);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(CountPatches(0, length), 0);
    EXPECT_EQ(length, 645);
    EXPECT_EQ(CountPatches(200 * 645, length), 200); // no upper limit here
    length = 7;
    EXPECT_EQ(CountPatches(-645, length), 0);
    EXPECT_EQ(CountPatches(std::int64_t{1} << 40, length), 0);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(CountPerformances(2 * 555, length), 2);
    EXPECT_EQ(length, 555);
}

TEST(NormalizePatch, StretchesCommonMessage) {
    const Bytes jv1080 = testing::MakePatch(ModelJV1080);
    const Bytes out = NormalizePatch(jv1080);
    ASSERT_EQ(out.size(), 645u);
    // The JV-1080's checksum and F7 sit at offsets 81 and 82 and are dropped. Two added data bytes
    // and the places of the new checksum and F7 are left 0, so the tones move from offset 83 to
    // 85.
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 81, jv1080.begin()));
    for (int pos = 82; pos <= 85; ++pos) {
        EXPECT_EQ(out[pos - 1], 0) << pos;
    }
    EXPECT_TRUE(std::equal(out.begin() + 85, out.end(), jv1080.begin() + 83));

    const Bytes xp = testing::MakePatch(ModelXP50);
    const Bytes xpOut = NormalizePatch(xp);
    ASSERT_EQ(xpOut.size(), 645u);
    // The XP-50 message has one data byte more than the JV-1080's, so offset 81 is kept and the
    // zeros start one place later.
    EXPECT_EQ(xpOut[81], xp[81]);
    EXPECT_EQ(xpOut[82], 0);

    const Bytes jv2080 = testing::MakePatch(ModelJV2080);
    EXPECT_EQ(NormalizePatch(jv2080), jv2080);
    EXPECT_TRUE(NormalizePatch(Bytes(700, 0xF0)).empty());
    EXPECT_TRUE(NormalizePatch(Bytes{}).empty());
    // The result re-frames into valid messages.
    const Bytes framed = BuildPatchDump(kDefaultSysExHeader, 0, out);
    EXPECT_TRUE(testing::IsValidRolandMessage(ByteView(framed).first(85)));
}

TEST(NormalizePerformance, StretchesEveryMessage) {
    const Bytes in = testing::MakePerformance(ModelJV1080);
    const Bytes out = NormalizePerformance(in);
    ASSERT_EQ(out.size(), 671u);
    for (int k = 0; k < 16; ++k) {
        // An output part takes 37 bytes against 30 in the source. The first 28 are copied, the
        // source's checksum and F7 are not, and the 9 left over stay 0.
        const auto part = out.begin() + 79 + 37 * k;
        const auto source = in.begin() + 75 + 30 * k;
        EXPECT_TRUE(std::equal(part, part + 28, source)) << k;
        EXPECT_TRUE(std::all_of(part + 28, part + 37, [](auto b) { return b == 0; })) << k;
    }
    EXPECT_EQ(NormalizePerformance(testing::MakePerformance(ModelXP50)).size(), 671u);
    EXPECT_TRUE(NormalizePerformance(Bytes(600)).empty());
}

TEST(SplitPerformanceDump, PartsAndRhythm) {
    for (int model : {ModelJV1080, ModelXP50, ModelJV2080}) {
        SCOPED_TRACE(model);
        Bytes dump = testing::MakePerformance(model);
        for (int part = 0; part < 16; ++part) {
            // Index 9 gets a rhythm set. If its 4439 bytes were cut as a patch, the parts after it
            // would start at wrong offsets.
            const Bytes member =
                part == 9 ? testing::MakeRhythm(1, 9)
                          : testing::MakePatch(model, 1, static_cast<std::uint8_t>(part));
            dump.insert(dump.end(), member.begin(), member.end());
        }
        ASSERT_EQ(static_cast<std::int32_t>(dump.size()), DumpSize(model, AreaPerfParts));
        Bytes performance;
        std::array<Bytes, 16> parts;
        ASSERT_TRUE(SplitPerformanceDump(dump, performance, parts));
        EXPECT_EQ(performance.size(), 671u);
        for (int part = 0; part < 16; ++part) {
            EXPECT_EQ(parts[part].size(), part == 9 ? 4439u : 645u) << part;
        }
        EXPECT_EQ(parts[9], testing::MakeRhythm(1, 9));
    }
    // A preset byte shows that a refused dump leaves this output argument as it was.
    Bytes performance{1};
    std::array<Bytes, 16> parts;
    EXPECT_FALSE(SplitPerformanceDump(Bytes(100), performance, parts));
    EXPECT_EQ(performance, Bytes{1});
}

} // namespace
} // namespace orvex
