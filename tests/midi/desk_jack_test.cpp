// The whole program on a real JACK server with orvex-sim as the instrument, as on a desk: an
// instrument that starts after the program, goes away and comes back is received from each time
// without Configure, and a receive whose instrument goes away ends saying so and keeps its data.
#include "app/main/lamp.h"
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

#include <csignal>
#include <functional>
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

} // namespace
} // namespace orvex::testing
