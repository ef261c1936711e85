// The output side of the virtual JV-2080: pacing at wire speed with gaps, unthrottled output,
// due times, and the faults it can inject.
#include "engine/instrument/virtual_jv2080.h"
#include "engine/sysex/models.h"
#include "instrument_test_util.h"
#include "support/dumps.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using namespace orvex::testing;
using std::chrono::milliseconds;

// The size is a 7-bit address span up to the start of user patch 2, not a byte count. The answer
// is five messages: the common block, then the four tones.
const Bytes kPatchRequest = Rq1({0x11, 0, 0, 0}, {0, 1, 0, 0}); // user patch 1: 85 + 4 x 140

// SimTime counts microseconds. A MIDI byte is 10 bits at 31250 baud, which gives 320 us, so the
// second message starts at 1000 + 27200 + 20000 = 48200.
TEST(InstrumentPacing, WireSpeedWithGaps) {
    VirtualJv2080 jv;
    jv.Receive(kPatchRequest, SimTime{1000});
    const std::vector<TimedMessage> out = jv.TakeAll();
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].time, SimTime{1000});
    // 85 bytes at 320 us each, then the 20 ms gap.
    EXPECT_EQ(out[1].time, SimTime{1000 + 85 * 320 + 20000});
    // 44800 for the 140 bytes plus the 20000 gap: the third message starts at 113000.
    EXPECT_EQ(out[2].time, out[1].time + SimTime{140 * 320 + 20000});

    // A request arriving while an answer is still going out waits for it.
    jv.Receive(kPatchRequest, SimTime{1000});
    jv.Receive(kPatchRequest, SimTime{1000});
    const std::vector<TimedMessage> two = jv.TakeAll();
    ASSERT_EQ(two.size(), 10u);
    // The first message of the second answer keeps the same 64800 distance as messages within one
    // answer. Only the difference is compared, because this instrument has already sent an answer
    // from time 1000.
    EXPECT_EQ(two[5].time, two[4].time + SimTime{140 * 320 + 20000});
}

TEST(InstrumentPacing, GapIsSettableAndUnthrottledIsImmediate) {
    VirtualJv2080 jv;
    jv.SetGap(milliseconds(3));
    jv.Receive(kPatchRequest, SimTime{0});
    std::vector<TimedMessage> out = jv.TakeAll();
    EXPECT_EQ(out[1].time, SimTime{85 * 320 + 3000});

    jv.SetPacing(Pacing::Unthrottled());
    // The span 01 00 00 00 covers all 128 user patches, 128 x 5 = 640 messages. The first answer
    // would be off the wire by 218400, well before this request at 500000.
    jv.Receive(Rq1({0x11, 0, 0, 0}, {0x01, 0, 0, 0}), SimTime{500000});
    out = jv.TakeAll();
    ASSERT_EQ(out.size(), 640u);
    for (const TimedMessage& m : out) {
        EXPECT_EQ(m.time, SimTime{500000});
    }
}

TEST(InstrumentPacing, TakeDueHandsOutOnlyWhatIsDue) {
    VirtualJv2080 jv;
    EXPECT_EQ(jv.NextSendTime(), std::nullopt);
    jv.Receive(kPatchRequest, SimTime{0});
    EXPECT_EQ(jv.NextSendTime(), SimTime{0});
    EXPECT_EQ(jv.TakeDue(SimTime{0}).size(), 1u);
    // With the default gap this is 85 * 320 + 20000 = 47200. One microsecond earlier nothing may
    // come out; at exactly that time the message is due.
    const SimTime second = *jv.NextSendTime();
    EXPECT_TRUE(jv.TakeDue(second - SimTime{1}).empty());
    EXPECT_EQ(jv.TakeDue(second).size(), 1u);
    EXPECT_EQ(jv.TakeDue(SimTime{10'000'000}).size(), 3u);
    EXPECT_EQ(jv.QueuedMessages(), 0u);
}

TEST(InstrumentPacing, AllOfMemoryTakesAsLongAsOnTheWire) {
    VirtualJv2080 jv;
    jv.SetGap(SimTime{0});
    ASSERT_TRUE(jv.StartPanelDump(AreaFullDump, SimTime{0}));
    const std::vector<TimedMessage> out = jv.TakeAll();
    // A message's time is when its first byte starts, so the length of the last message is added
    // to get the end of the dump.
    const SimTime end = out.back().time + kWireByteTime * static_cast<int>(out.back().bytes.size());
    EXPECT_EQ(end, kWireByteTime * 128840); // 41.2 s
}

TEST(InstrumentFaults, DropCorruptStallInterleave) {
    // The reference answer comes from a separate instrument without faults. It can be compared
    // byte for byte because each new instrument starts with the same content.
    const Bytes clean = [] {
        VirtualJv2080 jv;
        return Exchange(jv, kPatchRequest);
    }();
    const std::vector<Bytes> cleanMessages = SplitMessages(clean);

    {
        SCOPED_TRACE("drop");
        VirtualJv2080 jv;
        FaultPlan plan;
        // Messages count from 0, so dropping 2 removes the third and the old fourth moves up to
        // m[2].
        plan.dropMessage = 2;
        jv.ArmFaults(plan);
        std::vector<Bytes> m = SplitMessages(Exchange(jv, kPatchRequest));
        ASSERT_EQ(m.size(), 4u);
        EXPECT_EQ(m[2], cleanMessages[3]);
        // It fired once: the next answer is whole.
        EXPECT_EQ(Exchange(jv, kPatchRequest), clean);
    }
    {
        SCOPED_TRACE("corrupt");
        VirtualJv2080 jv;
        FaultPlan plan;
        plan.corruptMessage = 1;
        // The offset counts from the F0 of the message. Flipping the lowest bit of that one byte
        // makes the checksum wrong.
        plan.corruptOffset = 20;
        jv.ArmFaults(plan);
        std::vector<Bytes> m = SplitMessages(Exchange(jv, kPatchRequest));
        ASSERT_EQ(m.size(), 5u);
        EXPECT_FALSE(IsValidRolandMessage(m[1]));
        EXPECT_EQ(m[1][20], cleanMessages[1][20] ^ 0x01);
        EXPECT_TRUE(IsValidRolandMessage(m[0]));
        // Whatever the offset, the frame stays: F0 and F7 are never the changed byte.
        plan.corruptMessage = 0;
        plan.corruptOffset = 10000;
        // Arming again starts the message count over: message 0 is the first of the next answer,
        // although five have already gone out.
        jv.ArmFaults(plan);
        m = SplitMessages(Exchange(jv, kPatchRequest));
        ASSERT_EQ(m.size(), 5u);
        EXPECT_EQ(m[0].back(), kSysExEnd);
        EXPECT_NE(m[0], cleanMessages[0]);
    }
    {
        SCOPED_TRACE("stall");
        VirtualJv2080 jv;
        // Without pacing the messages would all leave at 0, so any later time comes from the stall
        // alone. Message 4 isn't stalled itself but can't overtake message 3.
        jv.SetPacing(Pacing::Unthrottled());
        FaultPlan plan;
        plan.stallBeforeMessage = 3;
        plan.stall = milliseconds(250);
        jv.ArmFaults(plan);
        jv.Receive(kPatchRequest, SimTime{0});
        const std::vector<TimedMessage> out = jv.TakeAll();
        ASSERT_EQ(out.size(), 5u);
        EXPECT_EQ(out[2].time, SimTime{0});
        EXPECT_EQ(out[3].time, milliseconds(250));
        EXPECT_EQ(out[4].time, milliseconds(250));
    }
    {
        SCOPED_TRACE("interleave real-time bytes");
        VirtualJv2080 jv;
        FaultPlan plan;
        plan.realTimeEvery = 7;
        jv.ArmFaults(plan);
        const Bytes mixed = Exchange(jv, kPatchRequest);
        EXPECT_GT(mixed.size(), clean.size());
        EXPECT_NE(std::find(mixed.begin(), mixed.end(), 0xF8), mixed.end());
        EXPECT_NE(std::find(mixed.begin(), mixed.end(), 0xFE), mixed.end());
        Bytes stripped;
        // SysEx data bytes are below 80 and the frame bytes are F0 and F7, so removing everything
        // from F8 up takes out just the inserted real-time bytes.
        std::copy_if(mixed.begin(), mixed.end(), std::back_inserter(stripped),
                     [](std::uint8_t b) { return b < 0xF8; });
        EXPECT_EQ(stripped, clean);
        // Another instrument takes the mixed stream as the clean one.
        VirtualJv2080 peer;
        peer.Receive(MakePatch(ModelJV2080, 1, 33), SimTime{0}); // user patch 1 overwritten
        const Bytes before = peer.MemoryImage();
        peer.Receive(mixed, SimTime{0});
        // Five messages from MakePatch and five from the mixed stream, so no message was lost to
        // the inserted bytes.
        EXPECT_EQ(peer.Stats().dt1Applied, 10u);
        EXPECT_NE(peer.MemoryImage(), before);
        EXPECT_EQ(Exchange(peer, kPatchRequest), clean);
    }
}

} // namespace
} // namespace orvex
