// The main window's instrument check against the virtual JV-2080, sound modes, GM on/off and
// patch selection by bank select and program change.
#include "engine/instrument/virtual_jv2080.h"
#include "engine/params/param_tables.h"
#include "instrument_test_util.h"

#include <gtest/gtest.h>

#include <map>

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

struct CheckResult {
    int mode = -1;
    std::map<std::string, int> present; // group name -> group id reported (card: -1)
    bool complete = false;
};

// The exchange of the main window's Check button, step by step, with the answer lengths it waits
// for; a missing or wrong-length answer ends it as the window would.
CheckResult RunCheck(VirtualJv2080& jv, int patchChannel) {
    CheckResult r;
    const FixedMessages fixed = BuildFixedMessages(kDefaultSysExHeader);
    const Bytes modeAnswer = Exchange(jv, fixed.modeRequest);
    if (modeAnswer.size() != 12) {
        return r;
    }
    r.mode = modeAnswer[9];
    const Bytes patchAnswer = Exchange(jv, kPatchRequest);
    if (patchAnswer.size() != 15) {
        return r;
    }
    const Bytes restore = Cat({patchAnswer, modeAnswer});
    Bytes reference = Exchange(
        jv, Cat({fixed.patchMode, Dt1({0, 0, 0, 2}, {0x00, 0x03, 0x00, 0x00}), kPatchRequest}));
    if (reference.size() != 15) {
        return r;
    }
    for (const PatchGroup& g : PatchGroups()) {
        if (!g.optional) {
            continue;
        }
        const Bytes reply =
            Exchange(jv, Cat({Select(patchChannel, g.bankMsb, g.bankLsb, 0), kPatchRequest}));
        if (reply.size() != 15) {
            return r;
        }
        if (reply != reference) {
            r.present[std::string(g.name)] = g.waveSource == 0 ? -1 : reply[10];
            reference = reply;
        }
    }
    jv.Receive(restore, SimTime{0});
    r.complete = true;
    return r;
}

TEST(InstrumentCheck, FindsExactlyTheFittedBoards) {
    const struct {
        const char* boards;
        std::map<std::string, int> expected;
    } cases[] = {
        {"none", {}},
        {"A=2,B=5", {{"XPA", 2}, {"XPB", 5}}},
        {"card=1", {{"CRD", -1}}},
        {"C=7,H=19,card=1", {{"XPC", 7}, {"XPH", 19}, {"CRD", -1}}},
        // Two boards with the same group id answer alike, and the check compares each probe
        // with the answer before it, so it reports the first one only.
        {"A=3,B=3", {{"XPA", 3}}},
        {"A=1,B=2,C=3,D=4,E=5,F=6,G=7,H=8",
         {{"XPA", 1},
          {"XPB", 2},
          {"XPC", 3},
          {"XPD", 4},
          {"XPE", 5},
          {"XPF", 6},
          {"XPG", 7},
          {"XPH", 8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.boards);
        InstrumentOptions options;
        std::string error;
        ASSERT_TRUE(ParseBoards(c.boards, options.boards, error)) << error;
        VirtualJv2080 jv(options);
        const Bytes before = jv.MemoryImage();
        const CheckResult r = RunCheck(jv, 0);
        ASSERT_TRUE(r.complete);
        EXPECT_EQ(r.mode, 1); // patch mode
        EXPECT_EQ(r.present, c.expected);
        // The restore data put the instrument back as it was.
        EXPECT_EQ(jv.Mode(), SoundMode::Patch);
        EXPECT_EQ(jv.CurrentPatch(), (PatchReference{0, 1, 0}));
        EXPECT_EQ(jv.MemoryImage(), before);
    }
}

TEST(InstrumentCheck, ReportsModeAndRestoresIt) {
    for (const auto& [mode, setup] :
         {std::pair{0, BuildFixedMessages(kDefaultSysExHeader).performanceMode},
          std::pair{2, BuildFixedMessages(kDefaultSysExHeader).gmOn}}) {
        SCOPED_TRACE(mode);
        InstrumentOptions options;
        options.boards.groupId[0] = 9;
        VirtualJv2080 jv(options);
        jv.Receive(setup, SimTime{0});
        const CheckResult r = RunCheck(jv, 0);
        ASSERT_TRUE(r.complete);
        EXPECT_EQ(r.mode, mode);
        EXPECT_EQ(r.present, (std::map<std::string, int>{{"XPA", 9}}));
        EXPECT_EQ(static_cast<int>(jv.Mode()), mode);
    }
}

TEST(InstrumentCheck, ProbesOnAnotherChannelFindNothing) {
    InstrumentOptions options;
    options.boards.groupId[0] = 2;
    options.patchReceiveChannel = 4;
    VirtualJv2080 jv(options);
    EXPECT_TRUE(RunCheck(jv, 0).present.empty());
    EXPECT_EQ(RunCheck(jv, 4).present, (std::map<std::string, int>{{"XPA", 2}}));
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
