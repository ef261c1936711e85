// RQ1 answers of the virtual JV-2080: every dump area, the quoted request examples, partial
// blocks, ranges that cover nothing, panel dumps and a DT1/RQ1 round trip of all user memory.
#include "engine/instrument/memory_map.h"
#include "engine/instrument/virtual_jv2080.h"
#include "engine/sysex/models.h"
#include "instrument_test_util.h"
#include "support/dumps.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using namespace orvex::testing;

// Start and size are four 7-bit digits, highest first, so a size of {0, 0, 0x20, 0} is 32 * 128 =
// 4096 address units, not data bytes. The messages field counts the DT1 messages in the answer,
// and firstAddress is the address carried by the first of them.
struct AreaRequest {
    int area;
    Address start;
    Address size;
    std::size_t messages;
    Address firstAddress;
};

// Requests a librarian would send for each dump area, written out by hand.
const AreaRequest kAreaRequests[] = {
    {AreaPatch, {0x03, 0, 0, 0}, {0, 0, 0x20, 0}, 5, {0x03, 0, 0, 0}},
    {AreaPatchBank, {0x11, 0, 0, 0}, {0x01, 0, 0, 0}, 640, {0x11, 0, 0, 0}},
    {AreaPerformance, {0x01, 0, 0, 0}, {0, 0x01, 0, 0}, 17, {0x01, 0, 0, 0}},
    {AreaPerfParts, {0x01, 0, 0, 0}, {0x01, 0x10, 0, 0}, 17 + 15 * 5 + 65, {0x01, 0, 0, 0}},
    {AreaRhythm, {0x10, 0x41, 0, 0}, {0, 0x01, 0, 0}, 65, {0x10, 0x41, 0, 0}},
    {AreaSystem, {0, 0, 0, 0}, {0, 0x01, 0, 0}, 18, {0, 0, 0, 0}},
    {AreaFullDump,
     {0, 0, 0, 0},
     {0x7F, 0x7F, 0x7F, 0x7F},
     18 + 157 + 5 + 544 + 130 + 640,
     {0, 0, 0, 0}},
    {AreaPerfBank, {0x10, 0, 0, 0}, {0, 0x20, 0, 0}, 544, {0x10, 0, 0, 0}},
    {AreaPatchCommon, {0x11, 0x05, 0, 0}, {0, 0, 0, 0x4A}, 1, {0x11, 0x05, 0, 0}},
    {AreaPatchTone, {0x11, 0x05, 0x16, 0}, {0, 0, 0x01, 0x01}, 1, {0x11, 0x05, 0x16, 0}},
    {AreaPerfCommon, {0x10, 0x1F, 0, 0}, {0, 0, 0x01, 0}, 1, {0x10, 0x1F, 0, 0}},
    {AreaPerfPart, {0x01, 0, 0x1F, 0}, {0, 0, 0, 0x1A}, 1, {0x01, 0, 0x1F, 0}},
    {AreaRhythmNote, {0x02, 0x09, 0x62, 0}, {0, 0, 0x01, 0}, 1, {0x02, 0x09, 0x62, 0}},
    {AreaRhythmBank, {0x10, 0x40, 0, 0}, {0, 0x02, 0, 0}, 130, {0x10, 0x40, 0, 0}},
    {AreaSystemCommon, {0, 0, 0, 0}, {0, 0, 0, 0x62}, 1, {0, 0, 0, 0}},
};

// Holds the predicted length against the bytes the virtual instrument really sends, so a change to
// the memory map must keep both in step.
TEST(ExpectedAnswerLength, IsWhatTheInstrumentSends) {
    for (const AreaRequest& r : kAreaRequests) {
        SCOPED_TRACE(DumpAreaName(r.area));
        // A new instrument for each row keeps one request from influencing the next.
        VirtualJv2080 jv;
        const Bytes request = Rq1(r.start, r.size);
        EXPECT_EQ(ExpectedAnswerLength(request),
                  static_cast<std::int64_t>(Exchange(jv, request).size()));
    }
    // Part of a block, two requests in one macro, and what is not known.
    VirtualJv2080 jv;
    // Eight data bytes and 11 bytes of framing make 19.
    const Bytes part = Rq1({0x03, 0, 0, 0x10}, {0, 0, 0, 0x08});
    EXPECT_EQ(ExpectedAnswerLength(part), 19);
    EXPECT_EQ(Exchange(jv, part).size(), 19u);
    // The lengths of the two requests add up: one patch of 645 bytes and 128 * 645 = 82560 for the
    // bank.
    const Bytes two = Cat({Rq1({0x03, 0, 0, 0}, {0, 1, 0, 0}), Rq1({0x11, 0, 0, 0}, {1, 0, 0, 0})});
    EXPECT_EQ(ExpectedAnswerLength(two), 645 + 82560);
    EXPECT_EQ(ExpectedAnswerLength(Rq1({0x7E, 0, 0, 0}, {0, 0, 0, 1})), 0); // no block there
    EXPECT_EQ(ExpectedAnswerLength(Bytes{}), 0);
    // One message that is not an RQ1 makes the whole length unknown, even though the first request
    // alone would give 19.
    EXPECT_EQ(ExpectedAnswerLength(Cat({part, Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}})), 0);
    EXPECT_EQ(ExpectedAnswerLength(Dt1({0x03, 0, 0, 0}, Bytes{1, 2})), 0);
}

TEST(InstrumentAnswers, EveryDumpAreaHasExactlyItsSize) {
    for (const AreaRequest& r : kAreaRequests) {
        SCOPED_TRACE(DumpAreaName(r.area));
        VirtualJv2080 jv;
        const Bytes answer = Exchange(jv, Rq1(r.start, r.size));
        EXPECT_EQ(answer.size(), static_cast<std::size_t>(DumpSize(ModelJV2080, r.area)));
        int model = 0;
        // The area is recovered from the byte count alone, so no two dump areas in the table may
        // have the same size.
        EXPECT_EQ(IdentifyDumpArea(static_cast<std::int64_t>(answer.size()), model), r.area);
        const std::vector<Bytes> messages = SplitMessages(answer);
        // This must stop the test on a wrong count, because front() below needs at least one
        // message.
        ASSERT_EQ(messages.size(), r.messages);
        EXPECT_EQ(MessageAddress(messages.front()), r.firstAddress);
        std::uint32_t previous = 0;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const Bytes& m = messages[i];
            ASSERT_TRUE(IsValidRolandMessage(m)) << "message " << i;
            EXPECT_EQ(m[2], 0x10);
            EXPECT_EQ(m[4], kCmdDt1);
            // Addresses are compared as linear numbers, since their bytes are 7-bit digits.
            const std::uint32_t at = ToLinear(MessageAddress(m));
            // The first message has no predecessor; the system dump starts at address 0, which is
            // not greater than the initial 0.
            if (i > 0) {
                EXPECT_GT(at, previous) << "message " << i << " out of address order";
            }
            previous = at;
        }
    }
}

TEST(InstrumentAnswers, PanelDumpSendsTheAreaSize) {
    // Areas are numbered from 1, so 0 and 16 below are the nearest numbers outside the range; they
    // must be refused and leave nothing queued.
    for (int area = 1; area <= kDumpAreaCount; ++area) {
        SCOPED_TRACE(DumpAreaName(area));
        VirtualJv2080 jv;
        ASSERT_TRUE(jv.StartPanelDump(area, SimTime{0}));
        const Bytes dump = jv.TakeAllBytes();
        EXPECT_EQ(dump.size(), static_cast<std::size_t>(DumpSize(ModelJV2080, area)));
        for (const Bytes& m : SplitMessages(dump)) {
            ASSERT_TRUE(IsValidRolandMessage(m));
        }
    }
    VirtualJv2080 jv;
    EXPECT_FALSE(jv.StartPanelDump(0, SimTime{0}));
    EXPECT_FALSE(jv.StartPanelDump(16, SimTime{0}));
    EXPECT_EQ(jv.QueuedMessages(), 0u);
}

// Takes the dump apart again into the performance and 16 part buffers.
TEST(InstrumentAnswers, PerformanceWithPartsSplitsIntoItsPatches) {
    VirtualJv2080 jv;
    ASSERT_TRUE(jv.StartPanelDump(AreaPerfParts, SimTime{0}));
    const Bytes dump = jv.TakeAllBytes();
    Bytes performance;
    std::array<Bytes, 16> parts;
    ASSERT_TRUE(SplitPerformanceDump(dump, performance, parts));
    EXPECT_EQ(performance.size(), static_cast<std::size_t>(kPerformanceLength));
    for (std::size_t p = 0; p < parts.size(); ++p) {
        // Index 9 is part 10, the rhythm part, so it holds a rhythm set of 65 messages instead of
        // a patch of 5.
        EXPECT_EQ(parts[p].size(), static_cast<std::size_t>(p == 9 ? kRhythmLength : kPatchLength));
        // Each part patch is its own block at 02 pp: the first message says so.
        EXPECT_EQ(MessageAddress(parts[p]), (Address{0x02, static_cast<std::uint8_t>(p), 0, 0}));
    }
}

TEST(InstrumentAnswers, QuotedRequests) {
    VirtualJv2080 jv;
    // All user patches: 128 x 5 messages.
    const Bytes bank = Exchange(jv, Rq1({0x11, 0, 0, 0}, {0x01, 0, 0, 0}));
    EXPECT_EQ(SplitMessages(bank).size(), 640u);
    EXPECT_EQ(bank.size(), 82560u);

    // The mode request of the instrument check: one data byte, the sound mode (patch).
    const Bytes mode = Exchange(jv, BuildFixedMessages(kDefaultSysExHeader).modeRequest);
    EXPECT_EQ(mode, Dt1({0, 0, 0, 0}, {0x01}));

    // The patch reference: USER 001 after start-up.
    const Bytes ref = Exchange(jv, Rq1({0, 0, 0, 0x02}, {0, 0, 0, 0x04}));
    // The four bytes are group type, group id and the patch number as two 4-bit halves, high half
    // first. The number counts from 0, so 00 00 is USER 001.
    EXPECT_EQ(ref, Dt1({0, 0, 0, 0x02}, {0x00, 0x01, 0x00, 0x00}));
}

TEST(InstrumentAnswers, PartOfABlockAndRangesAcrossBlocks) {
    VirtualJv2080 jv;
    // From byte 5 of tone 1 of user patch 1 over 256 address units: the rest of tone 1 (its
    // 129 bytes run past 10 7F into 11 00) and the first 5 bytes of tone 2.
    const std::vector<Bytes> m = SplitMessages(Exchange(jv, Rq1({0x11, 0, 0x10, 5}, {0, 0, 2, 0})));
    // The range covers offsets 5 to 260 from the start of tone 1. The tone ends at offset 128,
    // which leaves 124 bytes, and tone 2 starts at offset 256, which leaves 5. The unused
    // addresses between them send nothing.
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(MessageAddress(m[0]), (Address{0x11, 0, 0x10, 5}));
    EXPECT_EQ(m[0].size(), 11u + 124u);
    EXPECT_EQ(MessageAddress(m[1]), (Address{0x11, 0, 0x12, 0}));
    EXPECT_EQ(m[1].size(), 11u + 5u);
    const ByteView tone1 = jv.Block({0x11, 0, 0x10, 0});
    ASSERT_EQ(tone1.size(), 129u);
    // The data starts at index 9, after F0, three header bytes, the command and four address
    // bytes; the checksum and F7 follow it.
    EXPECT_TRUE(std::equal(m[0].begin() + 9, m[0].end() - 2, tone1.begin() + 5));
}

TEST(InstrumentAnswers, RangesCoveringNoBlockGetNoAnswer) {
    // Both gap cases fill their gap exactly. The first starts at 0x62 = 98 and is 15 * 128 + 30 =
    // 1950 units long, so it stops just before 00 00 10 00. The second starts right after the 129
    // bytes of tone 1 and stops just before tone 2. In the last case start plus size passes the
    // highest address and must not wrap round to blocks at the bottom.
    const struct {
        const char* what;
        Address start;
        Address size;
    } cases[] = {
        {"size zero", {0x11, 0, 0, 0}, {0, 0, 0, 0}},
        {"gap after the system common", {0, 0, 0, 0x62}, {0, 0, 0x0F, 0x1E}},
        {"gap between two tones", {0x11, 0, 0x11, 0x01}, {0, 0, 0, 0x7F}},
        {"beyond the user patches", {0x12, 0, 0, 0}, {0x01, 0, 0, 0}},
        {"top of the address space", {0x7F, 0x7F, 0x7F, 0x7F}, {0x7F, 0x7F, 0x7F, 0x7F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VirtualJv2080 jv;
        EXPECT_TRUE(Exchange(jv, Rq1(c.start, c.size)).empty());
        // Silence alone would also fit a request that was never recognised; the counter shows that
        // it was read and found to cover nothing.
        EXPECT_EQ(jv.Stats().rq1Unanswered, 1u);
    }
}

TEST(InstrumentAnswers, RoundTripOfAllUserMemory) {
    VirtualJv2080 jv;
    Bytes patches;
    // The last argument wraps at 256, for example 3 * 85 + 1 becomes 0, but it stays different for
    // all 128 patches because 3 and 256 share no factor.
    for (int n = 1; n <= 128; ++n) {
        const Bytes p = MakePatch(ModelJV2080, n, static_cast<std::uint8_t>(3 * n + 1));
        patches.insert(patches.end(), p.begin(), p.end());
    }
    Bytes perfs;
    for (int n = 1; n <= 32; ++n) {
        const Bytes p = MakePerformance(ModelJV2080, n, static_cast<std::uint8_t>(5 * n + 2));
        perfs.insert(perfs.end(), p.begin(), p.end());
    }
    const Bytes rhythms = Cat({MakeRhythm(1, 9), MakeRhythm(2, 77)});
    // Sent the way the main window sends a buffer: in pieces that cut messages anywhere.
    const Bytes all = Cat({perfs, rhythms, patches});
    // The receiver has to keep an unfinished message from one call to the next, because a 140-byte
    // tone never fits into one piece. The last piece may be shorter than 100 bytes.
    for (std::size_t pos = 0; pos < all.size(); pos += 100) {
        const std::size_t n = std::min<std::size_t>(100, all.size() - pos);
        jv.Receive(ByteView(all).subspan(pos, n), SimTime{0});
    }
    // Counts whole messages, not pieces: 128 * 5 for the patches, 32 * 17 for the performances and
    // 2 * 65 for the rhythm sets.
    EXPECT_EQ(jv.Stats().dt1Applied, 640u + 544u + 130u);
    EXPECT_EQ(jv.Stats().dt1Ignored, 0u);
    // Storing data must not cause an answer, or it would be mixed into the first dump requested
    // below.
    EXPECT_EQ(jv.QueuedMessages(), 0u);

    // The comparison covers framing as well as data, so the answer must also match in message
    // order, block division and checksums.
    EXPECT_EQ(Exchange(jv, Rq1({0x11, 0, 0, 0}, {0x01, 0, 0, 0})), patches);
    EXPECT_EQ(Exchange(jv, Rq1({0x10, 0, 0, 0}, {0, 0x20, 0, 0})), perfs);
    EXPECT_EQ(Exchange(jv, Rq1({0x10, 0x40, 0, 0}, {0, 0x02, 0, 0})), rhythms);
}

TEST(InstrumentAnswers, AnswersUseTheInstrumentsDeviceByte) {
    InstrumentOptions options;
    options.deviceByte = 0x1F;
    VirtualJv2080 jv(options);
    // Device number 32 is sent as 0x1F, one less than the number.
    const SysExHeader header = MakeSysExHeader(32);
    const Bytes answer = Exchange(jv, BuildRq1(header, {0, 0, 0, 0}, {0, 0, 0, 1}));
    // One data byte and 11 bytes of framing.
    ASSERT_EQ(answer.size(), 12u);
    EXPECT_EQ(answer[2], 0x1F);
    // A request with the default device byte is for another unit.
    EXPECT_TRUE(Exchange(jv, Rq1({0, 0, 0, 0}, {0, 0, 0, 1})).empty());
}

} // namespace
} // namespace orvex
