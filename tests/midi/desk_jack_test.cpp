// The whole program on a real JACK server with orvex-sim as the instrument, as on a desk: an
// instrument that starts after the program, goes away and comes back is received from each time
// without Configure, and a receive whose instrument goes away ends saying so and keeps its data.
#include "app/common/lamp.h"
#include "app/main/shell.h"
#include "engine/instrument/memory_map.h"
#include "engine/midi/rtmidi_port.h"
#include "engine/sysex/models.h"
#include "jack_fixture.h"

#include "../app/app_fixture.h"
#include "support/bytes_text.h"
#include "support/dumps.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QCheckBox>

#include <csignal>
#include <functional>
#include <mutex>
#include <unistd.h>

namespace orvex::testing {
namespace {

Bytes AreaRequest(int area) {
    Address start{}, size{};
    EXPECT_TRUE(DumpAreaRange(area, start, size));
    return BuildRq1(kDefaultSysExHeader, start, size);
}

class DeskJackTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string id = std::to_string(::getpid());
        // A short name: the server's socket path has a length limit.
        const std::string test =
            std::to_string(std::hash<std::string>{}(
                               ::testing::UnitTest::GetInstance()->current_test_info()->name()) %
                           100000);
        ASSERT_TRUE(StartJackServer(jackd, "orvex-desk-" + id + "-" + test, error)) << error;
        sim = "simd" + id;
        const std::string text =
            "[Tessaly]\nInput=" + sim + "-out:out\nOutput=" + sim +
            "-in:in\nSendDelay=10\nPatchDir=" + dir.Path().string() +
            "\n[Dump Request Macros]\nTemporary patch=" + HexText(AreaRequest(AreaPatch)) +
            "\nUser patches=" + HexText(AreaRequest(AreaPatchBank)) + "\n";
        WriteFile(ini, Bytes(text.begin(), text.end()));
    }
    void TearDown() override { shell.reset(); }

    void Start() {
        ShellOptions options;
        options.configOption = ini;
        options.extraBackends = [] {
            std::vector<std::unique_ptr<MidiBackend>> b;
            b.push_back(MakeRtMidiBackend("orvex", RtMidiApi::Jack));
            return b;
        };
        shell = std::make_unique<Shell>(dialogs);
        shell->Start(options);
        window = &shell->Window();
    }
    bool Connected() {
        const Midi& m = shell->MidiEngine();
        return m.selectedInputDevice.handle > 0 && m.selectedInputDevice.name == sim + "-out:out" &&
               m.selectedOutputDevice.handle > 0 && m.selectedOutputDevice.name == sim + "-in:in";
    }
    std::string Status() { return window->StatusText().toStdString(); }
    void Execute(const char* command) {
        const int index = Find<QComboBox>(window, "lstCmd")->findText(command);
        ASSERT_GE(index, 0) << command;
        Choose(window, "lstCmd", index);
        Click(window, "cmdExec");
    }
    bool Idle() { return shell->SharedSession().Idle(); }
    Lamp* LampNamed(const char* name) { return Find<Lamp>(window, name); }

    Child jackd;
    Child simProcess;
    std::string sim;
    std::string error;
    TempDir dir;
    std::string ini = dir.File("Tessaly.INI");
    ScriptedWindowDialogs dialogs;
    std::unique_ptr<Shell> shell;
    MainWindow* window = nullptr;
};

TEST_F(DeskJackTest, AnInstrumentStartedLaterGoneAndBackIsReceivedFromEachTimeWithoutConfigure) {
    Start();
    // Not there at the start: said once for each direction, the built-in instrument stands in.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].rfind("Can't find configured MIDI input device " + sim, 0), 0u);
    const std::size_t messagesAtStart = dialogs.messages.size();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "started after the program" : "started again");
        ASSERT_TRUE(StartSim(simProcess, sim, {"--fast"}, error)) << error;
        ASSERT_TRUE(WaitFor([&] { return Connected(); }, 15000)) << Status();
        EXPECT_NE(Status().find(round == 0 ? "is connected." : "is back."), std::string::npos)
            << Status();
        EXPECT_FALSE(LampNamed("shpLED_2")->Gone());
        EXPECT_FALSE(LampNamed("shpLED_1")->Gone());

        shell->SharedSession().Buffer().Clear(); // nothing to ask about before the receive
        Execute("Temporary patch");
        ASSERT_TRUE(WaitFor([&] { return Idle(); }, 15000));
        EXPECT_EQ(shell->SharedSession().Buffer().Size(), kPatchLength) << Status();
        EXPECT_EQ(Status().rfind(" Received 645 bytes in ", 0), 0u) << Status();

        simProcess.Stop(SIGKILL);
        // Both lamps say so (the two directions may be noticed a moment apart), and so does the
        // status line.
        ASSERT_TRUE(WaitFor(
            [&] { return LampNamed("shpLED_2")->Gone() && LampNamed("shpLED_1")->Gone(); }, 15000))
            << Status();
        EXPECT_NE(Status().find(" is gone."), std::string::npos) << Status();
        EXPECT_EQ(Status().find("back"), std::string::npos) << Status();
        // While it is away a send goes nowhere and says nothing more than the status line did.
        EXPECT_NE(shell->MidiEngine().SendLong(AreaRequest(AreaPatch)), 0);
    }
    EXPECT_EQ(dialogs.messages.size(), messagesAtStart);
}

TEST_F(DeskJackTest, AReceiveWhoseInstrumentGoesAwayEndsSayingSoAndKeepsWhatArrived) {
    ASSERT_TRUE(StartSim(simProcess, sim, {}, error)) << error; // at wire speed: 26 s of dump
    Start();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
    Execute("User patches");
    ASSERT_TRUE(WaitFor([&] { return shell->SharedSession().Buffer().Size() > 4000; }, 15000));
    simProcess.Stop(SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return Idle(); }, 15000));
    const int kept = shell->SharedSession().Buffer().Size();
    EXPECT_GT(kept, 4000);
    EXPECT_LT(kept, 128 * kPatchLength);
    // JACK may take longer than the receive's 500 ms of silence to drop a peer that was killed:
    // then the receive ends as a pause ends it, and the status line says a moment later why.
    EXPECT_TRUE(WaitFor([&] { return Status().find("is gone.") != std::string::npos; }, 15000))
        << Status();
    EXPECT_EQ(shell->SharedSession().Buffer().Size(), kept);
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
    EXPECT_EQ(Text(window, "cmdExec"), "E&xecute");
}

// What reaches a JACK port of the test's own, one message per event.
struct Capture : MidiInputSink {
    void OnMidiBytes(ByteView bytes) override {
        std::lock_guard<std::mutex> lock(mutex);
        got.emplace_back(bytes.begin(), bytes.end());
    }
    std::vector<Bytes> ChannelMessages() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Bytes> out;
        for (const Bytes& b : got) {
            if (!b.empty() && b[0] >= 0x80 && b[0] < 0xF0) {
                out.push_back(b);
            }
        }
        return out;
    }
    std::mutex mutex;
    std::vector<Bytes> got;
};

TEST_F(DeskJackTest, AControllerKeyboardPlaysTheInstrumentOnTheTransmitChannel) {
    const std::string id = std::to_string(::getpid());
    Capture capture;
    MidiStatus status;
    auto instrumentIn = OpenRtMidiVirtualInput(RtMidiApi::Jack, "cap" + id, capture, status);
    ASSERT_TRUE(instrumentIn) << status.text;
    auto keyboard = OpenRtMidiVirtualOutput(RtMidiApi::Jack, "ctl" + id, status);
    ASSERT_TRUE(keyboard) << status.text;
    const std::string text = "[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=cap" + id +
                             "-in:in\nController=ctl" + id + "-out:out\nTxChannel=3\n";
    WriteFile(ini, Bytes(text.begin(), text.end()));
    Start();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
    ASSERT_GT(shell->MidiEngine().selectedControllerDevice.handle, 0);
    ASSERT_TRUE(WaitFor([&] { return keyboard->Connections() > 0; }, 10000));

    // Played on channel 5: note, bend, aftertouch, a controller, a program change, note off.
    const std::vector<Bytes> played{{0x94, 0x3C, 0x64}, {0xE4, 0x00, 0x40}, {0xD4, 0x30},
                                    {0xB4, 0x07, 0x64}, {0xC4, 0x05},       {0x84, 0x3C, 0x00}};
    for (const Bytes& m : played) {
        ASSERT_TRUE(keyboard->Send(m).Ok());
    }
    bool thruLit = false;
    const std::vector<Bytes> expected{{0x92, 0x3C, 0x64},
                                      {0xE2, 0x00, 0x40},
                                      {0xD2, 0x30},
                                      {0xB2, 0x07, 0x64},
                                      {0x82, 0x3C, 0x00}};
    ASSERT_TRUE(WaitFor(
        [&] {
            thruLit = thruLit || LampNamed("shpLED_3")->IsOn();
            return capture.ChannelMessages().size() >= expected.size();
        },
        10000));
    EXPECT_EQ(capture.ChannelMessages(), expected) << "program changes stay on the keyboard";
    EXPECT_TRUE(thruLit);
    // The thru box is for the instrument's input; the keyboard plays without it.
    EXPECT_FALSE(Find<QCheckBox>(window, "chkThru")->isChecked());
}

} // namespace
} // namespace orvex::testing
