// MIDI on a real JACK server (dummy driver) with orvex-sim as the instrument: sending, receiving,
// request/answer timing, whole dumps (also from a peer at JACK's full speed), input overrun and a
// peer that dies in the middle of a dump.
#include "engine/instrument/memory_map.h"
#include "engine/instrument/virtual_jv2080.h"
#include "engine/midi/jack_client.h"
#include "engine/midi/rtmidi_port.h"
#include "engine/session/paced_send.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"
#include "jack_fixture.h"

#include "support/bytes_text.h"
#include "support/dumps.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>
#include <utility>

namespace orvex {
namespace {

using testing::HexText;

using testing::ReadText;

using testing::SecondsSince;

using Clock = std::chrono::steady_clock;

Bytes Rq1(const Address& address, const Address& size) {
    return BuildRq1(kDefaultSysExHeader, address, size);
}

// What a factory-fresh instrument answers to `request`.
Bytes ReferenceAnswer(ByteView request) {
    VirtualJv2080 jv;
    jv.Receive(request, SimTime{0});
    return jv.TakeAllBytes();
}

const Bytes kFullDumpRequest = Rq1({0, 0, 0, 0}, {0x7F, 0x7F, 0x7F, 0x7F});

class JackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string id = std::to_string(::getpid());
        server_ = "orvex-test-" + id;
        fastName_ = "simfast" + id;
        wireName_ = "simwire" + id;
        peerName_ = "peer" + id;
        jackd_ = std::make_unique<testing::Child>();
        fast_ = std::make_unique<testing::Child>();
        wire_ = std::make_unique<testing::Child>();
        peer_ = std::make_unique<testing::Child>();
        if (!testing::StartJackServer(*jackd_, server_, setupError_) ||
            !testing::StartSim(*fast_, fastName_, {"--fast"}, setupError_) ||
            !testing::StartSim(*wire_, wireName_, {}, setupError_) ||
            !testing::StartFullSpeedPeer(*peer_, peerName_, setupError_)) {
            return;
        }
    }
    static void TearDownTestSuite() {
        peer_.reset(); // each stops its process by pid
        wire_.reset();
        fast_.reset();
        jackd_.reset();
    }
    void SetUp() override { ASSERT_TRUE(setupError_.empty()) << setupError_; }

    static std::string server_, fastName_, wireName_, peerName_, setupError_;
    static std::unique_ptr<testing::Child> jackd_, fast_, wire_, peer_;
    testing::ScriptedDialogs dialogs;
};

std::string JackTest::server_, JackTest::fastName_, JackTest::wireName_, JackTest::peerName_,
    JackTest::setupError_;
std::unique_ptr<testing::Child> JackTest::jackd_, JackTest::fast_, JackTest::wire_, JackTest::peer_;

TEST_F(JackTest, APatchSentInPiecesComesBackOnRequest) {
    testing::JackMidi jm(dialogs);
    ASSERT_TRUE(jm.Open(wireName_));
    const Bytes patch = testing::MakePatch(ModelJV2080, 128, 9);
    PacedSendHooks hooks;
    hooks.send = [&](ByteView piece) { return jm.midi.SendLong(piece); };
    ASSERT_EQ(SendPaced(patch, {256, 20}, hooks).sent, patch.size());
    TransferMode mode = TransferMode::Idle;
    EXPECT_TRUE(
        jm.midi.RequestAnswer(Rq1({0x11, 0x7F, 0, 0}, {0, 1, 0, 0}), patch.size(), false, mode));
    EXPECT_EQ(jm.midi.AnswerData(), patch);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(JackTest, RequestAnswerTimingRules) {
    testing::JackMidi jm(dialogs);
    ASSERT_TRUE(jm.Open(wireName_));
    TransferMode mode = TransferMode::Idle;
    const Bytes nowhere = Rq1({0x7F, 0, 0, 0}, {0, 0, 0, 1}); // covers no block: no answer

    auto start = Clock::now();
    EXPECT_FALSE(jm.midi.RequestAnswer(nowhere, 12, true, mode));
    const double quick = SecondsSince(start);
    EXPECT_GE(quick, 0.2);
    EXPECT_LT(quick, 0.9);

    start = Clock::now();
    EXPECT_FALSE(jm.midi.RequestAnswer(nowhere, 12, false, mode));
    EXPECT_GE(SecondsSince(start), 1.0);

    // The system common block (109 bytes) answers; quick is then enough.
    const Bytes system = Rq1({0, 0, 0, 0}, {0, 0, 0, 0x62});
    const Bytes expected = ReferenceAnswer(system);
    ASSERT_EQ(expected.size(), 109u);
    EXPECT_TRUE(jm.midi.RequestAnswer(system, expected.size(), true, mode));
    EXPECT_EQ(jm.midi.AnswerData(), expected);

    // Waiting for one byte more: the first reply byte extends the quick limit to 1000 ms.
    start = Clock::now();
    EXPECT_FALSE(jm.midi.RequestAnswer(system, expected.size() + 1, true, mode));
    EXPECT_GE(SecondsSince(start), 1.0);
    EXPECT_EQ(jm.midi.AnswerData().size(), expected.size());
    EXPECT_EQ(mode, TransferMode::Idle);

    // Not idle: refused without sending, so nothing comes back.
    mode = TransferMode::Sending;
    EXPECT_FALSE(jm.midi.RequestAnswer(system, expected.size(), true, mode));
    EXPECT_EQ(mode, TransferMode::Sending);
    EXPECT_TRUE(testing::ReceiveUntilQuiet(jm.midi, 400).empty());
}

TEST_F(JackTest, AFullDumpArrivesWholeUnthrottled) {
    testing::JackMidi jm(dialogs);
    ASSERT_TRUE(jm.Open(fastName_));
    ASSERT_EQ(jm.midi.SendLong(kFullDumpRequest), 0);
    const Bytes got = testing::ReceiveUntilQuiet(jm.midi, 500);
    const Bytes expected = ReferenceAnswer(kFullDumpRequest);
    ASSERT_EQ(expected.size(), 128840u);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(jm.midi.Overflows(), 0);
}

TEST_F(JackTest, APacedDumpArrivesWholeAtWireSpeed) {
    // User patches 1-16 (10,320 bytes, some 5 s): the full dump paced takes over a minute and
    // is measured in bench/ instead.
    testing::JackMidi jm(dialogs);
    ASSERT_TRUE(jm.Open(wireName_));
    const Bytes request = Rq1({0x11, 0, 0, 0}, {0, 0x10, 0, 0});
    const auto start = Clock::now();
    ASSERT_EQ(jm.midi.SendLong(request), 0);
    const Bytes got = testing::ReceiveUntilQuiet(jm.midi, 500);
    const Bytes expected = ReferenceAnswer(request);
    ASSERT_EQ(expected.size(), 16u * 645u);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(jm.midi.Overflows(), 0);
    // It did keep wire speed: at least 320 us a byte.
    EXPECT_GE(SecondsSince(start), static_cast<double>(expected.size()) * 320e-6);
}

TEST_F(JackTest, AFullSpeedPeersDumpArrivesWholeWhateverTheRingSize) {
    // The peer fills the port buffer every cycle (over 200 messages a cycle); the smallest ring
    // the configuration allows holds 4 of them. Several dumps in a row, each whole.
    for (const auto& [count, size] : {std::pair{128, 256}, std::pair{4, 128}}) {
        SCOPED_TRACE(std::to_string(count) + " slots of " + std::to_string(size));
        testing::JackMidi jm(dialogs);
        ASSERT_TRUE(jm.Open(peerName_, count, size));
        for (int run = 0; run < 3; ++run) {
            ASSERT_EQ(jm.midi.SendLong(kFullDumpRequest), 0);
            const Bytes got = testing::ReceiveUntilQuiet(jm.midi, 300);
            EXPECT_EQ(got.size(), 128840u);
            EXPECT_TRUE(got == ReferenceAnswer(kFullDumpRequest));
        }
        EXPECT_EQ(jm.midi.Overflows(), 0);
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(JackTest, ToolReceiveKeepsAFullSpeedDump) {
    testing::TempDir dir;
    for (int run = 0; run < 3; ++run) {
        testing::Child tool;
        const std::string out = dir.File("full" + std::to_string(run) + ".syx");
        ASSERT_TRUE(tool.Start({testing::BuildProgram("orvex-tool"), "receive", out, "--port",
                                peerName_, "--request", HexText(kFullDumpRequest)},
                               dir.File("receive.log")));
        EXPECT_EQ(tool.Wait(30), 0) << ReadText(dir.File("receive.log"));
        EXPECT_TRUE(testing::ReadFile(out) == ReferenceAnswer(kFullDumpRequest))
            << ReadText(dir.File("receive.log"));
    }
}

TEST_F(JackTest, InputBeyondWhatThePathHoldsIsReportedReopenedAndLaterDataArrivesInOrder) {
    testing::JackMidi jm(dialogs);
    ASSERT_TRUE(jm.Open(peerName_, 4, 128));
    // Nothing is drained while dump after dump arrives: once what the input holds is full, input
    // is lost, and that is said.
    const auto start = Clock::now();
    while (!jm.midi.InputOverrun() && SecondsSince(start) < 30) {
        ASSERT_EQ(jm.midi.SendLong(kFullDumpRequest), 0);
        testing::WaitUntil([&] { return jm.midi.InputOverrun(); }, 0.1);
    }
    ASSERT_TRUE(jm.midi.InputOverrun());
    jm.midi.ProcessInput();
    EXPECT_EQ(dialogs.messages, (std::vector<std::string>{"Midi input overflow."}));
    EXPECT_EQ(jm.midi.Overflows(), 1);
    ASSERT_TRUE(jm.midi.InputActive());
    ASSERT_GT(jm.midi.selectedOutputDevice.handle, 0);
    // What the peer still had to send arrives after the reopen; then it falls quiet.
    (void)testing::ReceiveUntilQuiet(jm.midi, 500);

    // After the reopen, block after block, in order.
    Bytes expected, got;
    for (const Address& a :
         {Address{0x11, 1, 0, 0}, Address{0x11, 1, 0x10, 0}, Address{0x11, 1, 0x12, 0}}) {
        const Bytes request = Rq1(a, {0, 0, 0, 1});
        const Bytes answer = ReferenceAnswer(request);
        expected.insert(expected.end(), answer.begin(), answer.end());
        ASSERT_EQ(jm.midi.SendLong(request), 0);
        const Bytes part = testing::ReceiveUntilQuiet(jm.midi, 200);
        got.insert(got.end(), part.begin(), part.end());
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(jm.midi.Overflows(), 1);
}

TEST_F(JackTest, ToolReceiveAndSendOverJack) {
    testing::TempDir dir;
    // receive: the whole memory from the fast sim, named by its client name.
    testing::Child tool;
    const std::string out = dir.File("full.syx");
    ASSERT_TRUE(tool.Start({testing::BuildProgram("orvex-tool"), "receive", out, "--port",
                            fastName_, "--request", HexText(kFullDumpRequest)},
                           dir.File("receive.log")));
    EXPECT_EQ(tool.Wait(30), 0) << ReadText(dir.File("receive.log"));
    EXPECT_NE(ReadText(dir.File("receive.log")).find(out + ": 128840 bytes, JV2080 full dump"),
              std::string::npos)
        << ReadText(dir.File("receive.log"));
    EXPECT_TRUE(testing::ReadFile(out) == ReferenceAnswer(kFullDumpRequest));

    // send: a patch file to user patch 127 of the paced sim, then read it back.
    const Bytes patch = testing::MakePatch(ModelJV2080, 127, 33);
    testing::WriteFile(dir.File("patch.syx"), patch);
    testing::Child sender;
    ASSERT_TRUE(sender.Start(
        {testing::BuildProgram("orvex-tool"), "send", dir.File("patch.syx"), "--port", wireName_},
        dir.File("send.log")));
    EXPECT_EQ(sender.Wait(30), 0) << ReadText(dir.File("send.log"));
    EXPECT_NE(ReadText(dir.File("send.log")).find("645 bytes sent"), std::string::npos);
    testing::JackMidi jm(dialogs);
    ASSERT_TRUE(jm.Open(wireName_));
    TransferMode mode = TransferMode::Idle;
    EXPECT_TRUE(
        jm.midi.RequestAnswer(Rq1({0x11, 126, 0, 0}, {0, 1, 0, 0}), patch.size(), false, mode));
    EXPECT_EQ(jm.midi.AnswerData(), patch);
}

TEST_F(JackTest, APanelDumpIsReceivedWithoutARequestAndTheSimEndsCleanly) {
    testing::TempDir dir;
    const std::string name = "simpanel" + std::to_string(::getpid());
    testing::Child sim;
    std::string error;
    // The temporary patch, sent once something reads the sim's output.
    ASSERT_TRUE(testing::StartSim(sim, name, {"--dump", "patch"}, error)) << error;
    testing::Child tool;
    const std::string out = dir.File("panel.syx");
    ASSERT_TRUE(tool.Start({testing::BuildProgram("orvex-tool"), "receive", out, "--port", name},
                           dir.File("receive.log")));
    EXPECT_EQ(tool.Wait(20), 0) << ReadText(dir.File("receive.log"));
    EXPECT_NE(ReadText(dir.File("receive.log")).find(out + ": 645 bytes, JV2080 patch (1 patch)"),
              std::string::npos)
        << ReadText(dir.File("receive.log"));
    EXPECT_EQ(sim.Stop(SIGTERM), 0);

    // Without a request and without data the receive waits until Ctrl-C, then says so.
    testing::Child waiting;
    ASSERT_TRUE(waiting.Start(
        {testing::BuildProgram("orvex-tool"), "receive", dir.File("none.syx"), "--port", fastName_},
        dir.File("wait.log")));
    ASSERT_TRUE(testing::WaitUntil([&] {
        return ReadText(dir.File("wait.log")).find("Waiting for a dump") != std::string::npos;
    })) << ReadText(dir.File("wait.log"));
    ASSERT_EQ(waiting.Wait(0), -1) << ReadText(dir.File("wait.log"));
    EXPECT_EQ(waiting.Stop(SIGINT), 130); // an interruption, not "nothing found"
    EXPECT_NE(ReadText(dir.File("wait.log")).find("nothing arrived"), std::string::npos);
}

TEST_F(JackTest, APeerKilledMidDumpGivesAClearErrorAndKeepsWhatArrived) {
    testing::TempDir dir;
    const std::string name = "simdies" + std::to_string(::getpid());
    testing::Child sim;
    std::string error;
    ASSERT_TRUE(testing::StartSim(sim, name, {}, error)) << error;
    testing::Child tool;
    const std::string out = dir.File("cut.syx");
    ASSERT_TRUE(tool.Start({testing::BuildProgram("orvex-tool"), "receive", out, "--port", name,
                            "--request", HexText(kFullDumpRequest)},
                           dir.File("receive.log")));
    // What has arrived cannot be seen from outside the receiving process, so once the receive's
    // input is there the dump (41 s at wire speed) gets a moment to be well under way before its
    // sender dies. A slow build takes a while to get that far.
    jack::Probe probe("orvex-test-probe-" + std::to_string(::getpid()));
    const std::string input = "orvex-tool-" + std::to_string(tool.Pid()) + "-in:in";
    ASSERT_TRUE(testing::WaitUntil([&] { return probe.PortExists(input); }))
        << ReadText(dir.File("receive.log"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(tool.Wait(0), -1) << "the receive ended before the peer was killed";
    sim.Stop(9); // as a crash would
    const int status = tool.Wait(10);
    const std::string log = ReadText(dir.File("receive.log"));
    ASSERT_NE(status, -1) << "orvex-tool receive hangs after its peer died";
    EXPECT_EQ(status, 2) << log;
    EXPECT_NE(log.find("went away"), std::string::npos) << log;
    // A cut-off dump does not go to OUT, but beside it.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_NE(log.find("are in " + out + ".partial"), std::string::npos) << log;
    const Bytes got = testing::ReadFile(out + ".partial");
    const Bytes full = ReferenceAnswer(kFullDumpRequest);
    ASSERT_GT(got.size(), 1000u);
    ASSERT_LT(got.size(), full.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), full.begin())) << "what arrived is not a prefix";
}

// A requested patch that does not arrive whole is a failure: OUT stays as it was and what came is
// kept beside it. Regressions: RtMidi held a SysEx event without F7 back, waiting for its end, and
// the receive said "nothing arrived"; an answer of whole messages that stopped short of the
// dump asked for was written to OUT with exit 0 and only a warning.
TEST_F(JackTest, ARequestedDumpThatEndsEarlyIsAFailureAndKeptBesideOut) {
    const Bytes whole = testing::MakePatch(ModelJV2080);
    const ByteView common = ByteView(whole).first(85);
    const Bytes cut(whole.begin(), whole.begin() + 60); // the common message without its end
    const std::string shortText = "the answer is incomplete: 85 of the " +
                                  std::to_string(whole.size()) + " bytes requested arrived";
    const struct {
        const char* what;
        std::vector<Bytes> sent;
        std::string said;
    } cases[] = {
        {"a message cut off",
         {Bytes(common.begin(), common.end()), cut},
         "the last message is incomplete"},
        {"whole messages, too few", {Bytes(common.begin(), common.end())}, shortText},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        const std::string name = "inject" + std::to_string(::getpid()) + "n" + std::to_string(++n);
        struct Ignore : MidiInputSink {
            void OnMidiBytes(ByteView) override {}
        } ignore;
        MidiStatus status;
        auto out = OpenRtMidiVirtualOutput(RtMidiApi::Jack, name, status);
        ASSERT_TRUE(out) << status.text;
        auto in = OpenRtMidiVirtualInput(RtMidiApi::Jack, name, ignore, status); // the request
        ASSERT_TRUE(in) << status.text;
        testing::Child tool;
        const std::string file = dir.File("cut.syx");
        Address start{}, size{};
        ASSERT_TRUE(DumpAreaRange(AreaPatch, start, size));
        ASSERT_TRUE(tool.Start({testing::BuildProgram("orvex-tool"), "receive", file, "--port",
                                name, "--request", HexText(Rq1(start, size)), "--wait-ms", "1500"},
                               dir.File("receive.log")));
        const auto began = Clock::now();
        while (out->Connections() < 1 && SecondsSince(began) < 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(out->Connections(), 1) << ReadText(dir.File("receive.log"));
        Bytes expected;
        for (const Bytes& m : c.sent) {
            ASSERT_TRUE(out->Send(m).Ok());
            expected.insert(expected.end(), m.begin(), m.end());
        }
        const int exit = tool.Wait(15);
        const std::string log = ReadText(dir.File("receive.log"));
        ASSERT_NE(exit, -1) << log;
        EXPECT_EQ(exit, 2) << log;
        EXPECT_NE(log.find(c.said), std::string::npos) << log;
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(testing::ReadFile(file + ".partial"), expected) << log;
    }
}

} // namespace
} // namespace orvex
