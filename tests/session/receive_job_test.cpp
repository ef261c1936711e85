// The one receive, through the MIDI layer from the in-process virtual JV-2080, wire-paced and
// unthrottled: a request's whole answer, no answer, a pause that ends it early, a panel dump that
// ends at silence or only when stopped, bytes that cannot be kept, and the lock given back.
#include "engine/instrument/memory_map.h"
#include "engine/midi/midi.h"
#include "engine/midi/virtual_port.h"
#include "engine/session/receive_job.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"
#include "support/area_request.h"
#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::AreaRequest;

// Drives a ReceiveJob against a virtual instrument that serves as both input and output device.
// Requests leave through the send hook, what comes back reaches job.OnData through
// midi.onLongData, and the keep hook collects it in `kept` while counting its calls. A test calls
// Start first and then Run, which pumps the input until the receive ends. TearDown demands that no
// dialog text is left and that `mode` is Idle again, so a test that provokes a message has to
// clear it. The bool parameter picks the pacing, and each test runs under both.
class ReceiveJobTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        auto backend = std::make_unique<VirtualBackend>();
        // Taken before the move below, which leaves `backend` empty; the pointer does not own the
        // backend.
        instrument = backend.get();
        midi.AddBackend(std::move(backend));
        midi.EnumerateMidiDevices();
        Config config;
        config.selectedInputDevice = {0, std::string(kVirtualJv2080Name), {}};
        config.selectedOutputDevice = {0, std::string(kVirtualJv2080Name), {}};
        config.virtualInstrument.pacing =
            GetParam() ? VirtualPacing::Wire : VirtualPacing::Unthrottled;
        midi.ApplyConfig(config);
        midi.OpenMidi();
        hooks.send = [this](ByteView request) { return midi.SendLong(request); };
        // The bytes are recorded even when keepAnswer is false, so `kept` and `keeps` show what
        // was offered, not what was accepted.
        hooks.keep = [this](const Bytes& bytes, bool first) {
            firsts += first ? 1 : 0;
            ++keeps;
            kept.insert(kept.end(), bytes.begin(), bytes.end());
            return keepAnswer;
        };
        hooks.drain = [this](bool unfinishedToo) {
            SysExBuffer rest;
            midi.DrainInput(true, rest, unfinishedToo);
            return rest.Data();
        };
        hooks.inSysEx = [this] { return midi.InputInSysEx(); };
        hooks.blink = [this] { ++blinks; };
        midi.onLongData = [this] { job.OnData(midi.ReceivedData()); };
    }
    void TearDown() override {
        midi.CloseMidi();
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_EQ(mode, TransferMode::Idle) << "the lock outlived the receive";
    }
    // The wait step both waits and processes input, so everything runs on the test's own thread.
    // Tests that expect the receive to end by itself leave stopWhen empty.
    ReceiveEnd Run(const std::function<bool()>& stopWhen = {}) {
        return RunReceive(
            job,
            [this](int ms) {
                midi.WaitForInput(ms);
                midi.ProcessInput();
            },
            {}, stopWhen);
    }
    // The lock goes to the job as a temporary. The fixture keeps no hold of its own, so `mode` can
    // return to Idle only through the job.
    bool Start(ReceiveOptions options) {
        return job.Start(TransferLock(mode, TransferMode::Receiving), std::move(options), hooks);
    }

    // Declared before midi, which is constructed from it and is destroyed first.
    testing::ScriptedDialogs dialogs;
    Midi midi{dialogs};
    VirtualBackend* instrument = nullptr;
    // Declared before job, because the lock handed to the job works on this variable and must not
    // outlive it.
    TransferMode mode = TransferMode::Idle;
    ReceiveJob job;
    ReceiveHooks hooks;
    Bytes kept;
    int firsts = 0;
    int blinks = 0;
    int keeps = 0;
    bool keepAnswer = true;
};

TEST_P(ReceiveJobTest, ARequestsAnswerArrivesWholeAgainstItsExpectedLength) {
    ReceiveOptions options;
    options.request = AreaRequest(AreaPatch);
    ASSERT_TRUE(Start(options));
    EXPECT_EQ(mode, TransferMode::Receiving);
    // The expected length is known as soon as Start returns, before any input has been processed.
    EXPECT_EQ(job.Expected(), static_cast<std::size_t>(kPatchLength));
    EXPECT_EQ(Run(), ReceiveEnd::Silence);
    EXPECT_TRUE(job.Answered());
    EXPECT_EQ(job.Received(), static_cast<std::size_t>(kPatchLength));
    EXPECT_EQ(kept.size(), static_cast<std::size_t>(kPatchLength));
    // The flag marks only the start of the answer, however many pieces it is kept in.
    EXPECT_EQ(firsts, 1);
    EXPECT_FALSE(job.CutOff());
    EXPECT_LE(job.StartMs(), job.FirstDataMs());
    EXPECT_LE(job.FirstDataMs(), job.LastDataMs());
    // Ended by the silence after the last byte, not before it.
    EXPECT_GE(job.EndMs() - job.LastDataMs(), 500);
}

TEST_P(ReceiveJobTest, ARequestNobodyAnswersEndsAtSilenceAndKeepsNothing) {
    ReceiveOptions options;
    options.request = BuildRq1(kDefaultSysExHeader, {0x7E, 0, 0, 0}, {0, 0, 0, 1});
    ASSERT_TRUE(Start(options));
    EXPECT_EQ(job.Expected(), 0u);
    EXPECT_EQ(Run(), ReceiveEnd::Silence);
    EXPECT_FALSE(job.Answered());
    EXPECT_EQ(firsts, 0);
    EXPECT_TRUE(kept.empty());
}

TEST_P(ReceiveJobTest, APauseLongerThanTheSilenceEndsItEarlyWithWhatCame) {
    instrument->WithInstrument([](VirtualJv2080& jv, SimTime) {
        FaultPlan plan;
        // Counted from zero: messages 0 and 1 arrive and the stall comes before message 2, the
        // third.
        plan.stallBeforeMessage = 2;
        plan.stall = std::chrono::milliseconds(1500);
        jv.ArmFaults(plan);
    });
    ReceiveOptions options;
    options.request = AreaRequest(AreaPatch);
    ASSERT_TRUE(Start(options));
    EXPECT_EQ(Run(), ReceiveEnd::Silence);
    ASSERT_TRUE(job.Answered());
    EXPECT_GT(kept.size(), 0u);
    EXPECT_LT(kept.size(), static_cast<std::size_t>(kPatchLength));
    // The first message's length is also the offset of the second, so the two lengths add up to
    // kept.size() only when the bytes end exactly after the second message.
    EXPECT_EQ(NextMessageLength(kept, 0) + NextMessageLength(kept, NextMessageLength(kept, 0)),
              kept.size())
        << "two whole messages, nothing of the third";
}

TEST_P(ReceiveJobTest, APanelDumpEndsAtSilenceAfterDataOrOnlyWhenStopped) {
    for (const bool endsAtSilence : {true, false}) {
        SCOPED_TRACE(endsAtSilence ? "ends at silence" : "ends when stopped");
        // Both rounds share one fixture, so what the first one collected must go before the second
        // is checked.
        kept.clear();
        blinks = 0;
        ReceiveOptions options;
        options.panelEndsAtSilence = endsAtSilence;
        ASSERT_TRUE(Start(options));
        // The dump starts only once the job is receiving, so its first bytes are not missed. A
        // failed ASSERT_TRUE in here leaves just the lambda, and the test goes on.
        instrument->WithInstrument(
            [](VirtualJv2080& jv, SimTime now) { ASSERT_TRUE(jv.StartPanelDump(AreaPatch, now)); });
        // Not stopped before the dump is whole and two silent periods have blinked.
        const ReceiveEnd end = Run([&] {
            return !endsAtSilence && kept.size() == static_cast<std::size_t>(kPatchLength) &&
                   blinks >= 2;
        });
        EXPECT_EQ(end, endsAtSilence ? ReceiveEnd::Silence : ReceiveEnd::Stopped);
        EXPECT_EQ(kept.size(), static_cast<std::size_t>(kPatchLength));
        // Checked in both directions: at least two blinks when the receive had to be stopped,
        // fewer than two when silence ended it.
        EXPECT_EQ(blinks >= 2, !endsAtSilence) << blinks;
    }
}

TEST_P(ReceiveJobTest, BytesThatCannotBeKeptEndItAndAreNotOfferedAgain) {
    keepAnswer = false;
    ReceiveOptions options;
    options.request = AreaRequest(AreaPatch);
    ASSERT_TRUE(Start(options));
    EXPECT_EQ(Run(), ReceiveEnd::NotKept);
    EXPECT_EQ(keeps, 1) << "bytes offered again after they were refused";
    EXPECT_FALSE(job.Running());
}

TEST_P(ReceiveJobTest, ARequestThatCannotGoOutEndsAtOnce) {
    // Closed before Start, so the failure comes from the send itself; TearDown then closes a
    // second time.
    midi.CloseMidi(); // no output: the send fails (and says so)
    ReceiveOptions options;
    options.request = AreaRequest(AreaPatch);
    EXPECT_FALSE(Start(options));
    EXPECT_EQ(job.Ended(), ReceiveEnd::NotSent);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(dialogs.messages[0].rfind("vbMidiOutLongMsg:", 0), 0u) << dialogs.messages[0];
    // Without this, TearDown would fail on the message that was expected here.
    dialogs.messages.clear();
}

// The lambda turns the parameter into the last part of the test's name, so a failure shows which
// pacing it happened under.
INSTANTIATE_TEST_SUITE_P(Pacing, ReceiveJobTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& tested) {
                             return tested.param ? "WirePaced" : "Unthrottled";
                         });

} // namespace
} // namespace orvex
