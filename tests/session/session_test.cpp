// The session's transfer lock, its configuration step and what its observers hear.
#include "engine/session/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvex {
namespace {

// Exercises a Session with no MIDI device behind it; where something is sent, a lambda stands in
// for the output. The lock from TryLock sets Mode() while it is held and gives Idle back when it
// is released or destroyed, and SendPaced takes the same lock, so it is refused while another
// holder has it. The remaining tests check what SetConfiguration derives from a Config and which
// calls reach each registered observer.
TEST(TransferLock, TakenOnlyWhileIdleAndGivenBackOnEveryPath) {
    Session session;
    {
        TransferLock lock = session.TryLock(TransferMode::Receiving);
        ASSERT_TRUE(lock);
        EXPECT_EQ(session.Mode(), TransferMode::Receiving);
        EXPECT_FALSE(session.TryLock(TransferMode::Sending)); // a second transfer is refused
        EXPECT_EQ(session.Mode(), TransferMode::Receiving);

        TransferLock moved = std::move(lock); // the hold moves, it is not doubled
        EXPECT_FALSE(lock); // NOLINT(bugprone-use-after-move): the moved-from lock is checked
        EXPECT_TRUE(moved);
        lock.Release(); // the empty one gives nothing back
        EXPECT_EQ(session.Mode(), TransferMode::Receiving);
    }
    // Both lock objects were destroyed at the brace, but only `moved` still had a hold to give
    // back.
    EXPECT_TRUE(session.Idle());

    EXPECT_FALSE(session.TryLock(TransferMode::Idle)); // "idle" is not a transfer to hold
}

TEST(Session, ConfigurationSetsChannelsFixedMessagesAndTheManualDumpFirst) {
    Session session;
    Config c;
    c.txChannel = 4;
    c.patchChannel = 4;
    c.unitId = 18;
    c.sysExHeader = MakeSysExHeader(18);
    c.dumpMacros = {{"User patches", {0xF0, 0xF7}}};
    session.SetConfiguration(c);
    EXPECT_EQ(session.Channel().tx, 4);
    EXPECT_EQ(session.Channel().patch, 4);
    // The Config above names no editor channel, yet it comes out as 4, like the transmit and patch
    // channels.
    EXPECT_EQ(session.Channel().editor, 4);
    EXPECT_EQ(session.Channel().rhythm, 9);
    EXPECT_EQ(session.Fixed().patchMode, BuildFixedMessages(MakeSysExHeader(18)).patchMode);
    // One macro went in and two come out: the manual dump takes index 0, so "User patches" moves
    // from 0 to 1.
    ASSERT_EQ(session.Configuration().dumpMacros.size(), 2u);
    EXPECT_EQ(session.Configuration().dumpMacros[0].name, kManualDump);
    EXPECT_EQ(session.Configuration().dumpMacros[1].name, "User patches");
}

TEST(Session, ObserversHearBufferChangesAndReportedChannels) {
    struct Recorder : Session::Observer {
        std::vector<std::string> paths;
        std::vector<int> channels;
        void OnBufferChanged(const std::string& path) override { paths.push_back(path); }
        void OnChannelReported(int channel) override { channels.push_back(channel); }
    } first, second;
    Session session;
    session.AddObserver(&first);
    session.AddObserver(&second);
    session.AddObserver(&first); // once is enough

    session.SetBufferFileName("/a.syx");
    session.BufferChanged(); // the content changed, not the file
    EXPECT_EQ(session.BufferFileName(), "/a.syx");
    session.BufferChanged("/b.syx");
    EXPECT_EQ(session.BufferFileName(), "/b.syx");
    session.ReportChannel(7);
    EXPECT_EQ(session.Channel().editor, 7);

    // SetBufferFileName notified nobody, so there are two entries for the two BufferChanged calls.
    // The empty path means the same file with new content. A double registration of `first` would
    // have shown four entries.
    EXPECT_EQ(first.paths, (std::vector<std::string>{"", "/b.syx"}));
    EXPECT_EQ(first.channels, std::vector<int>{7});
    EXPECT_EQ(second.paths, first.paths);
    session.RemoveObserver(&second);
    session.ReportChannel(2);
    EXPECT_EQ(first.channels, (std::vector<int>{7, 2}));
    EXPECT_EQ(second.channels, std::vector<int>{7});
}

TEST(Session, SendPacedHoldsTheLockAndIsRefusedWhileBusy) {
    Session session;
    const Bytes data{0xF0, 0x01, 0xF7};
    std::vector<TransferMode> seen;
    PacedSendHooks hooks;
    // The mode is recorded during the send because the lock is already released when SendPaced
    // returns.
    hooks.send = [&](ByteView) {
        seen.push_back(session.Mode());
        return 0;
    };
    // Returning at once keeps the pacing from costing the test real time.
    hooks.wait = [](int) {};
    const PacedSendResult done =
        session.SendPaced(data, TransferMode::EditorSending, session.MessageSendOptions(), hooks);
    EXPECT_EQ(done.sent, data.size());
    EXPECT_EQ(seen, std::vector<TransferMode>{TransferMode::EditorSending});
    EXPECT_TRUE(session.Idle());

    // Held to the end of the test, so the next send meets a busy session.
    const TransferLock busy = session.TryLock(TransferMode::Receiving);
    const PacedSendResult refused =
        session.SendPaced(data, TransferMode::Sending, session.BufferSendOptions(), hooks);
    EXPECT_TRUE(refused.refused);
    EXPECT_EQ(refused.sent, 0u);
    // Still the one entry from the first send: a refused send never reaches the hook.
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(session.Mode(), TransferMode::Receiving);
}

} // namespace
} // namespace orvex
