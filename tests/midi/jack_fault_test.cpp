// Faults on a real JACK server: the server dies in the middle of transfers, a peer dies in the
// middle of a send. Each test has a server of its own (the one it kills), started and stopped by
// its process id.
#include "engine/midi/jack_client.h"
#include "engine/session/paced_send.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"
#include "jack_fixture.h"

#include "support/dumps.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace orvex {
namespace {

using Clock = std::chrono::steady_clock;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const char* kFullDumpHex = "F0 41 10 6A 11 00 00 00 00 7F 7F 7F 7F 04 F7";

// The time until `child` ends, at most `limit` seconds; its exit status in `status` (-1: runs).
double SecondsToEnd(testing::Child& child, double limit, int& status) {
    const auto start = Clock::now();
    status = child.Wait(limit);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class JackFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string id = std::to_string(::getpid());
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        server = "orvex-fault-" + id + "-" + test;
        ASSERT_TRUE(testing::StartJackServer(jackd, server, error)) << error;
        sim = "simf" + id;
        ASSERT_TRUE(testing::StartSim(simProcess, sim, {}, error)) << error;
    }

    std::string server;
    testing::Child jackd;
    testing::Child simProcess;
    std::string sim;
    std::string error;
    testing::TempDir dir;
};

// RtMidi's send spins for ever once the server is gone, ignoring SIGTERM: send, receive and the
// sim answering it all used to hang at full processor load.
TEST_F(JackFaultTest, TheServerDyingEndsEverySendWithinSeconds) {
    const std::string tool = testing::BuildProgram("orvex-tool");
    testing::WriteFile(dir.File("bank.syx"), testing::MakePatchBank(ModelJV2080, 128));
    testing::WriteFile(dir.File("full.syx"), Bytes{1, 2, 3});
    testing::Child receive, send;
    ASSERT_TRUE(receive.Start(
        {tool, "receive", dir.File("full.syx"), "--port", sim, "--request", kFullDumpHex},
        dir.File("receive.log")));
    ASSERT_TRUE(
        send.Start({tool, "send", dir.File("bank.syx"), "--port", sim}, dir.File("send.log")));
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    ASSERT_EQ(send.Wait(0), -1) << "the send ended before the server stopped";
    ASSERT_EQ(receive.Wait(0), -1) << ReadText(dir.File("receive.log"));

    jackd.Stop(SIGKILL); // as a crash would
    int status = 0;
    const double sendEnd = SecondsToEnd(send, 10, status);
    const std::string sendLog = ReadText(dir.File("send.log"));
    ASSERT_NE(status, -1) << "orvex-tool send hangs after the server died";
    EXPECT_EQ(status, 2) << sendLog;
    EXPECT_LT(sendEnd, 2.0) << sendLog;
    EXPECT_NE(sendLog.find("of 82560 bytes"), std::string::npos) << sendLog;

    const double simEnd = SecondsToEnd(simProcess, 10, status);
    ASSERT_NE(status, -1) << "orvex-sim hangs after the server died";
    EXPECT_EQ(status, 2);
    EXPECT_LT(simEnd, 2.0);

    const double receiveEnd = SecondsToEnd(receive, 10, status);
    std::printf("after the server died: send ended in %.2f s, orvex-sim in %.2f s more, receive "
                "in %.2f s more\n",
                sendEnd, simEnd, receiveEnd);
    const std::string receiveLog = ReadText(dir.File("receive.log"));
    ASSERT_NE(status, -1) << "orvex-tool receive hangs after the server died";
    EXPECT_EQ(status, 2) << receiveLog;
    // The old OUT stays; what arrived is beside it.
    EXPECT_EQ(testing::ReadFile(dir.File("full.syx")), (Bytes{1, 2, 3}));
    EXPECT_TRUE(std::filesystem::exists(dir.File("full.syx.partial"))) << receiveLog;

    // A server of the same name frees the slot the killed one leaked.
    testing::Child again;
    ASSERT_TRUE(testing::StartJackServer(again, server, error)) << error;
}

// A port whose reader is gone takes bytes without complaint: send said "82560 bytes sent", 0.
TEST_F(JackFaultTest, ASendWhosePeerDiesFailsWithHowMuchWasSent) {
    const std::string tool = testing::BuildProgram("orvex-tool");
    testing::WriteFile(dir.File("bank.syx"), testing::MakePatchBank(ModelJV2080, 128));
    testing::Child send;
    ASSERT_TRUE(
        send.Start({tool, "send", dir.File("bank.syx"), "--port", sim}, dir.File("send.log")));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(send.Wait(0), -1) << "the send ended before the peer was killed";
    simProcess.Stop(SIGKILL);
    int status = 0;
    SecondsToEnd(send, 15, status);
    const std::string log = ReadText(dir.File("send.log"));
    ASSERT_NE(status, -1) << "orvex-tool send hangs after its peer died";
    EXPECT_EQ(status, 2) << log;
    EXPECT_NE(log.find("went away"), std::string::npos) << log;
    EXPECT_NE(log.find("of 82560 bytes were sent"), std::string::npos) << log;
    EXPECT_EQ(log.find("82560 bytes sent"), std::string::npos) << log;
}

// The program's own sending (the main window's Send) over the same port: it ends with the MIDI
// error message instead of spinning, and the devices close.
TEST_F(JackFaultTest, TheProgramsSendEndsWithAMessageWhenTheServerDies) {
    testing::ScriptedDialogs dialogs;
    testing::JackMidi jm(dialogs);
    ASSERT_TRUE(jm.Open(sim));
    const Bytes bank = testing::MakePatchBank(ModelJV2080, 128);
    std::atomic<Clock::rep> died{0}; // when the server was gone, on the clock's count
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        jackd.Stop(SIGKILL);
        died.store(Clock::now().time_since_epoch().count());
    });
    // The main window's sender with its hooks: pieces of SendBlockSize, the SendDelay gap.
    PacedSendOptions options;
    options.blockSize = 256;
    options.sendDelayMs = 20;
    PacedSendHooks hooks;
    hooks.send = [&](ByteView piece) { return jm.midi.SendLong(piece); };
    const PacedSendResult result = SendPaced(bank, options, hooks);
    const int rc = result.error;
    const std::size_t sent = result.sent;
    const auto ended = Clock::now();
    killer.join();
    EXPECT_NE(rc, 0);
    EXPECT_GT(sent, 0u);
    EXPECT_LT(sent, bank.size());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].rfind("vbMidiOutLongMsg:\n", 0), 0u) << dialogs.messages[0];
    const Clock::time_point gone{Clock::duration(died.load())};
    EXPECT_LT(std::chrono::duration<double>(ended - gone).count(), 2.0);
    jm.midi.CloseMidi();
    EXPECT_EQ(jm.midi.selectedOutputDevice.handle, -1);

    testing::Child again; // frees the slot the killed server leaked
    ASSERT_TRUE(testing::StartJackServer(again, server, error)) << error;
}

// Our own ports, an output feeding an input, busy when the server is killed: both close at once,
// without waiting for anything, and no callback of libjack's threads (the cycle; the shutdown
// notice, which libjack may give from two threads) touches what the closing freed: the thread
// sanitizer build sees any that does. A few rounds, since it is a matter of timing.
TEST_F(JackFaultTest, OwnPortsCloseCleanlyWhenTheServerDies) {
    struct CountingSink : MidiInputSink {
        void OnMidiBytes(ByteView bytes) override { received.fetch_add(bytes.size()); }
        std::atomic<std::size_t> received{0};
    };
    const std::string client = "orvex-own" + std::to_string(::getpid());
    const Bytes note{0x90, 0x3C, 0x40};
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0) {
            ASSERT_TRUE(testing::StartJackServer(jackd, server, error)) << error;
        }
        MidiStatus status;
        std::unique_ptr<MidiOutputPort> out = jack::OpenVirtualOutput(client, status);
        ASSERT_NE(out, nullptr) << status.text;
        CountingSink sink;
        std::unique_ptr<MidiInputPort> in =
            jack::OpenInput(client + "-in", client + "-out:out", sink, status);
        ASSERT_NE(in, nullptr) << status.text;

        // Sends until a send fails, as one must once the server is gone (a stalled server ends
        // a send too), so the join below cannot wait for ever.
        MidiStatus last;
        std::thread sender([&] {
            while ((last = out->Send(note)).Ok()) {
            }
        });
        EXPECT_TRUE(testing::WaitUntil([&] { return sink.received.load() > 0; }))
            << "nothing arrived while the server ran";
        jackd.Stop(SIGKILL);
        const bool noticed =
            testing::WaitUntil([&] { return !in->StillThere() && !out->StillThere(); }, 30, 1);
        sender.join();
        ASSERT_TRUE(noticed) << "the ports did not notice the server's end";
        EXPECT_EQ(last.code, kMidiErrNotReady) << last.text;
        EXPECT_EQ(out->Send(note).code, kMidiErrNotReady);
        // At once, while libjack's threads may still be giving the shutdown notice.
        in.reset();
        out.reset();
    }
    testing::Child again; // frees the slot the killed server leaked
    ASSERT_TRUE(testing::StartJackServer(again, server, error)) << error;
}

} // namespace
} // namespace orvex
