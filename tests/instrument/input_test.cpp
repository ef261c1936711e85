// The MIDI input of the virtual JV-2080: DT1 writes, malformed SysEx, real-time bytes, running
// status and the record of channel messages.
#include "engine/instrument/virtual_jv2080.h"
#include "instrument_test_util.h"

#include <gtest/gtest.h>

#include <random>

namespace orvex {
namespace {

using namespace orvex::testing;

const Address kPatch1Name{0x11, 0, 0, 0};

Bytes Data(std::initializer_list<std::uint8_t> b) {
    return Bytes(b);
}

TEST(InstrumentDt1, WritesAnyLengthInsideOneBlock) {
    VirtualJv2080 jv;
    // The last three of tone 2's 129 bytes: 12 7E + 2 is 13 00, past the 7-bit boundary.
    jv.Receive(Dt1({0x11, 0x02, 0x12, 0x7E}, Data({1, 2, 3})), SimTime{0});
    EXPECT_EQ(jv.ReadByte({0x11, 0x02, 0x12, 0x7E}), 1);
    EXPECT_EQ(jv.ReadByte({0x11, 0x02, 0x12, 0x7F}), 2);
    EXPECT_EQ(jv.ReadByte({0x11, 0x02, 0x13, 0x00}), 3);
    EXPECT_EQ(jv.ReadByte({0x11, 0x02, 0x13, 0x01}), std::nullopt);
    EXPECT_EQ(jv.Stats().dt1Applied, 1u);
    // One byte more would run past the block: nothing of it is written.
    jv.Receive(Dt1({0x11, 0x02, 0x12, 0x7E}, Data({7, 7, 7, 7})), SimTime{0});
    EXPECT_EQ(jv.ReadByte({0x11, 0x02, 0x12, 0x7E}), 1);
    EXPECT_EQ(jv.Stats().dt1Ignored, 1u);
    // The last byte of a block is writable, the first past it is not.
    jv.Receive(Dt1({0x11, 0x02, 0x00, 0x49}, Data({0x55})), SimTime{0});
    EXPECT_EQ(jv.ReadByte({0x11, 0x02, 0x00, 0x49}), 0x55);
    EXPECT_EQ(jv.ReadByte({0x11, 0x02, 0x00, 0x4A}), std::nullopt);
}

// Messages that must leave memory exactly as it was.
TEST(InstrumentDt1, MalformedMessagesChangeNothing) {
    Bytes badChecksum = Dt1(kPatch1Name, Data({'X', 'Y'}));
    badChecksum[badChecksum.size() - 2] ^= 0x01;
    Bytes foreignDevice = Dt1(kPatch1Name, Data({'X', 'Y'}));
    foreignDevice[2] = 0x11;
    Bytes otherModel = Dt1(kPatch1Name, Data({'X', 'Y'}));
    otherModel[3] = 0x46;
    const Bytes pastBlockEnd = Dt1({0x11, 0, 0, 0x48}, Data({1, 2, 3}));
    const Bytes acrossTwoBlocks = Dt1({0x11, 0, 0x10, 0}, Bytes(300, 0x01));
    const Bytes inAGap = Dt1({0x11, 0, 0x01, 0}, Data({1}));
    const Bytes truncated = Bytes{0xF0, 0x41, 0x10, 0x6A, 0x12, 0x11, 0, 0, 0, 'X', 'Y'};
    Bytes overlong = Dt1(kPatch1Name, Bytes(5000, 0x20));
    const Bytes shortDt1 = Bytes{0xF0, 0x41, 0x10, 0x6A, 0x12, 0x11, 0, 0xF7};

    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"bad checksum", badChecksum},
        {"foreign device byte", foreignDevice},
        {"other model id", otherModel},
        {"runs past the block end", pastBlockEnd},
        {"spans two blocks", acrossTwoBlocks},
        {"address in a gap", inAGap},
        {"truncated by a note on", Cat({truncated, Bytes{0x90, 0x3C, 0x40}})},
        {"truncated by a new SysEx", Cat({truncated, Bytes{0xF0, 0x7D, 0xF7}})},
        {"truncated by a tune request", Cat({truncated, Bytes{0xF6}})},
        {"overlong", overlong},
        {"too short", shortDt1},
        {"stray end bytes and data", Bytes{0xF7, 0x12, 0x11, 0xF7, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VirtualJv2080 jv;
        const Bytes before = jv.MemoryImage();
        jv.Receive(c.bytes, SimTime{0});
        EXPECT_EQ(jv.MemoryImage(), before);
        EXPECT_EQ(jv.Stats().dt1Applied, 0u);
        EXPECT_EQ(jv.QueuedMessages(), 0u);
        // The parser is back in step: a good message right after is taken.
        jv.Receive(Dt1(kPatch1Name, Data({'O', 'K'})), SimTime{0});
        EXPECT_EQ(jv.ReadByte(kPatch1Name), 'O');
    }
}

TEST(InstrumentInput, TruncatedSysExGivesWayToTheNextMessage) {
    VirtualJv2080 jv;
    const Bytes cut{0xF0, 0x41, 0x10, 0x6A, 0x12, 0x11, 0, 0};
    jv.Receive(Cat({cut, Dt1(kPatch1Name, Data({'Q'}))}), SimTime{0});
    EXPECT_EQ(jv.ReadByte(kPatch1Name), 'Q');
    EXPECT_EQ(jv.Stats().truncatedSysEx, 1u);
    jv.Receive(Cat({cut, Bytes{0x91, 0x40, 0x50}}), SimTime{0});
    ASSERT_FALSE(jv.ChannelEvents().empty());
    EXPECT_EQ(jv.ChannelEvents().back().status, 0x91);
    EXPECT_TRUE(jv.NoteSounding(1, 0x40));
}

TEST(InstrumentInput, RealTimeBytesAnywhere) {
    VirtualJv2080 jv;
    // A request with clock and active sensing bytes inside it, and a DT1 cut into pieces
    // between which real-time bytes arrive.
    Bytes request = Rq1({0, 0, 0, 0}, {0, 0, 0, 1});
    request.insert(request.begin() + 3, 0xF8);
    request.insert(request.begin() + 9, 0xFE);
    request.insert(request.end() - 1, 0xFF);
    EXPECT_EQ(Exchange(jv, request).size(), 12u);

    const Bytes dt1 = Dt1(kPatch1Name, Data({'R', 'T'}));
    for (std::size_t i = 0; i < dt1.size(); ++i) {
        jv.Receive(ByteView(&dt1[i], 1), SimTime{0});
        const std::uint8_t rt = i % 2 ? 0xF8 : 0xFA;
        jv.Receive(ByteView(&rt, 1), SimTime{0});
    }
    EXPECT_EQ(jv.ReadByte(kPatch1Name), 'R');
    EXPECT_EQ(jv.ReadByte({0x11, 0, 0, 1}), 'T');
    // Inside a channel message too: 90 F8 3C F8 64 is one note on.
    jv.Receive(Bytes{0x90, 0xF8, 0x3C, 0xF8, 0x64}, SimTime{0});
    EXPECT_TRUE(jv.NoteSounding(0, 0x3C));
    EXPECT_EQ(jv.Stats().realTimeIn, 3u + dt1.size() + 2);
}

TEST(InstrumentInput, ChannelMessagesAreRecorded) {
    VirtualJv2080 jv;
    jv.Receive(Bytes{0x92, 0x3C, 0x64, 0x40, 0x50, // note on, running status note on
                     0x3C, 0x00,                   // running status velocity 0: note off
                     0xB2, 0x07, 0x64, 0x0A, 0x20, // volume, pan (running status)
                     0xE2, 0x00, 0x40,             // pitch bend
                     0xD2, 0x33},                  // channel pressure
               SimTime{5});
    EXPECT_FALSE(jv.NoteSounding(2, 0x3C));
    EXPECT_TRUE(jv.NoteSounding(2, 0x40));
    jv.Receive(Bytes{0xB2, 0x78, 0x00, 0xB2, 0x79, 0x00}, SimTime{9});
    EXPECT_FALSE(jv.NoteSounding(2, 0x40)); // All Sound Off silenced it

    const std::vector<std::array<std::uint8_t, 3>> expected = {
        {0x92, 0x3C, 0x64}, {0x92, 0x40, 0x50}, {0x92, 0x3C, 0x00},
        {0xB2, 0x07, 0x64}, {0xB2, 0x0A, 0x20}, {0xE2, 0x00, 0x40},
        {0xD2, 0x33, 0x00}, {0xB2, 0x78, 0x00}, {0xB2, 0x79, 0x00}};
    const auto& events = jv.ChannelEvents();
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i].status, expected[i][0]) << i;
        EXPECT_EQ(events[i].data1, expected[i][1]) << i;
        EXPECT_EQ(events[i].data2, expected[i][2]) << i;
    }
    EXPECT_EQ(events.front().time, SimTime{5});
    EXPECT_EQ(events.back().time, SimTime{9});
    // System common messages end running status: these data bytes belong to nothing.
    jv.Receive(Bytes{0xF2, 0x01, 0x02, 0x3C, 0x64}, SimTime{10});
    EXPECT_EQ(jv.ChannelEvents().size(), expected.size());
}

TEST(InstrumentInput, RandomBytesNeverCorruptMemory) {
    std::mt19937 rng(20261220);
    for (int round = 0; round < 200; ++round) {
        VirtualJv2080 jv;
        const Bytes before = jv.MemoryImage();
        Bytes noise(4096);
        for (auto& b : noise) {
            b = static_cast<std::uint8_t>(rng());
            // Program changes legitimately move the patch reference; keep them out.
            if ((b & 0xF0) == 0xC0) {
                b = 0xF8;
            }
        }
        // Some runs start like a Roland message to reach deeper into the parser.
        if (round % 2) {
            const Bytes head{0xF0, 0x41, 0x10, 0x6A, static_cast<std::uint8_t>(0x11 + round % 2)};
            std::copy(head.begin(), head.end(), noise.begin() + round);
        }
        jv.Receive(noise, SimTime{0});
        EXPECT_EQ(jv.Stats().dt1Applied, 0u);
        if (jv.Stats().dt1Applied == 0) {
            EXPECT_EQ(jv.MemoryImage(), before) << "round " << round;
        }
        (void)jv.TakeAll();
    }
}

TEST(InstrumentInput, LogHasALinePerMessage) {
    VirtualJv2080 jv;
    std::vector<std::string> lines;
    jv.SetLog([&](std::string_view line) { lines.emplace_back(line); });
    Bytes bad = Dt1(kPatch1Name, Data({1}));
    bad[10] ^= 1;
    jv.Receive(Cat({Dt1(kPatch1Name, Data({1})), bad, Bytes{0x90, 0x3C, 0x64},
                    Rq1({0x7F, 0, 0, 0}, {0, 0, 0, 1})}),
               SimTime{0});
    const std::vector<std::string> expected = {
        "DT1 11 00 00 00: 1 bytes written", "DT1 ignored: wrong checksum", "90 3C 64",
        "RQ1 7F 00 00 00 size 00 00 00 01", "no block in the range, no answer"};
    EXPECT_EQ(lines, expected);
}

TEST(InstrumentBoards, GroupIdsThatCannotBeSentLeaveTheSlotEmpty) {
    InstrumentOptions options;
    options.boards.groupId[0] = 200;
    options.boards.groupId[1] = 127;
    VirtualJv2080 jv(options);
    EXPECT_EQ(jv.Boards().groupId[0], 0);
    EXPECT_EQ(jv.Boards().groupId[1], 127);
    jv.FitBoard(2, 0x80);
    jv.FitBoard(9, 5); // no such slot
    EXPECT_EQ(jv.Boards(), (BoardFitting{{0, 127, 0, 0, 0, 0, 0, 0, 0}}));
}

} // namespace
} // namespace orvex
