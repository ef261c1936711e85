// The virtual JV-2080's sound modes, GM on/off and patch selection by bank select and program
// change (the instrument check itself is tested in tests/session against this instrument).
#include "engine/instrument/virtual_jv2080.h"
#include "instrument_test_util.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using namespace orvex::testing;

const Bytes kPatchRequest = Rq1({0, 0, 0, 0x02}, {0, 0, 0, 0x04});

Bytes Select(int channel, int msb, int lsb, int program) {
    const auto b = static_cast<std::uint8_t>(0xB0 | channel);
    return {b,
            0x00,
            static_cast<std::uint8_t>(msb),
            b,
            0x20,
            static_cast<std::uint8_t>(lsb),
            static_cast<std::uint8_t>(0xC0 | channel),
            static_cast<std::uint8_t>(program)};
}

TEST(InstrumentPatchSelect, BankSelectAndProgramChange) {
    const struct {
        const char* what;
        int channel, msb, lsb, program;
        PatchReference expected;
    } cases[] = {
        {"user", 0, 0x50, 0, 5, {0, 1, 5}},
        {"preset A", 0, 0x51, 0, 0, {0, 3, 0}},
        {"preset E", 0, 0x51, 4, 127, {0, 7, 127}},
        {"GM group", 0, 0x51, 3, 10, {0, 6, 10}},
        {"card", 0, 0x52, 0, 3, {0, 2, 3}},
        {"board B, first half", 0, 0x54, 2, 7, {2, 12, 7}},
        {"board B, second half", 0, 0x54, 3, 7, {2, 12, 135}},
        {"missing board C", 0, 0x54, 4, 7, {0, 1, 0}},
        {"unknown bank", 0, 0x55, 0, 7, {0, 1, 0}},
        {"preset bank past E", 0, 0x51, 5, 7, {0, 1, 0}},
        {"other channel", 3, 0x51, 0, 7, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstrumentOptions options;
        options.boards.groupId[1] = 12;
        options.boards.groupId[kCardSlot] = 1;
        VirtualJv2080 jv(options);
        jv.Receive(Select(c.channel, c.msb, c.lsb, c.program), SimTime{0});
        EXPECT_EQ(jv.CurrentPatch(), c.expected);
        const Bytes ref = Exchange(jv, kPatchRequest);
        ASSERT_EQ(ref.size(), 15u);
        EXPECT_EQ(ref[9], c.expected.groupType);
        EXPECT_EQ(ref[10], c.expected.groupId);
        EXPECT_EQ(ref[11] * 16 + ref[12], c.expected.number);
    }
}

TEST(InstrumentPatchSelect, UserPatchIsLoadedIntoTheTemporaryPatch) {
    VirtualJv2080 jv;
    const Bytes user7 = Exchange(jv, Rq1({0x11, 6, 0, 0}, {0, 1, 0, 0}));
    jv.Receive(Select(0, 0x50, 0, 6), SimTime{0});
    Bytes temp = Exchange(jv, Rq1({0x03, 0, 0, 0}, {0, 1, 0, 0}));
    // Same data, other address: re-address the user patch to compare.
    EXPECT_EQ(temp, BuildPatchDump(kDefaultSysExHeader, 0, user7));
    // A running status program change without a new bank select stays in the user bank.
    jv.Receive(Bytes{0xC0, 0x09}, SimTime{0});
    EXPECT_EQ(jv.CurrentPatch(), (PatchReference{0, 1, 9}));
}

TEST(InstrumentPatchSelect, IgnoredInGmMode) {
    VirtualJv2080 jv;
    jv.Receive(BuildFixedMessages(kDefaultSysExHeader).gmOn, SimTime{0});
    jv.Receive(Select(0, 0x51, 0, 4), SimTime{0});
    EXPECT_EQ(jv.CurrentPatch(), (PatchReference{0, 1, 0}));
}

TEST(InstrumentModes, SoundModeByteAndGmOnOff) {
    const FixedMessages fixed = BuildFixedMessages(kDefaultSysExHeader);
    VirtualJv2080 jv;
    EXPECT_EQ(jv.Mode(), SoundMode::Patch);
    jv.Receive(Cat({fixed.gmOff, fixed.performanceMode}), SimTime{0});
    EXPECT_EQ(jv.Mode(), SoundMode::Performance);
    jv.Receive(fixed.gmOn, SimTime{0});
    EXPECT_EQ(jv.Mode(), SoundMode::Gm);
    jv.Receive(fixed.gmOn, SimTime{0}); // a second On keeps the mode to return to
    jv.Receive(fixed.gmOff, SimTime{0});
    EXPECT_EQ(jv.Mode(), SoundMode::Performance);
    jv.Receive(fixed.gmOff, SimTime{0}); // Off outside GM changes nothing
    EXPECT_EQ(jv.Mode(), SoundMode::Performance);
    jv.Receive(Cat({fixed.gmOff, fixed.patchMode}), SimTime{0});
    EXPECT_EQ(jv.Mode(), SoundMode::Patch);
    // GM chosen by the mode byte also remembers where it came from.
    jv.Receive(Dt1({0, 0, 0, 0}, {0x02}), SimTime{0});
    jv.Receive(fixed.gmOff, SimTime{0});
    EXPECT_EQ(jv.Mode(), SoundMode::Patch);
    // A value that is no sound mode is not taken; the rest of the message is.
    jv.Receive(Dt1({0, 0, 0, 0}, {0x05, 0x00, 0x00, 0x04}), SimTime{0});
    EXPECT_EQ(jv.Mode(), SoundMode::Patch);
    EXPECT_EQ(jv.CurrentPatch(), (PatchReference{0, 4, 0}));
    // GM System On for this unit's device id counts as well.
    jv.Receive(Bytes{0xF0, 0x7E, 0x10, 0x09, 0x01, 0xF7}, SimTime{0});
    EXPECT_EQ(jv.Mode(), SoundMode::Gm);
}

} // namespace
} // namespace orvex
