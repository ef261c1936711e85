// The whole program on a real JACK server with orvex-sim as the instrument, as on a desk: an
// instrument that starts after the program, goes away and comes back is received from each time
// without Configure, a receive whose instrument goes away ends saying so and keeps its data, a
// controller keyboard of the test's own plays the instrument, and its knobs, learned in the
// patch and performance editors, set the instrument's sound, undo by the gesture and are still
// mapped after the program started again on the same configuration.
#include "app/common/lamp.h"
#include "app/editors/patch_view.h"
#include "app/editors/perf_view.h"
#include "app/main/shell.h"
#include "engine/instrument/memory_map.h"
#include "engine/midi/rtmidi_port.h"
#include "engine/sysex/models.h"
#include "jack_fixture.h"
#include "support/area_request.h"

#include "../app/app_fixture.h"
#include "editing/perf_fixtures.h"
#include "engine/editing/patch_model.h"
#include "support/bytes_text.h"
#include "support/dumps.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>

#include <csignal>
#include <functional>
#include <mutex>
#include <unistd.h>

namespace orvex::testing {
namespace {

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
        WriteConfig("");
    }
    // The sim on both ports, with `extraKeys` more lines of [Tessaly].
    void WriteConfig(const std::string& extraKeys) {
        const std::string text =
            "[Tessaly]\nInput=" + sim + "-out:out\nOutput=" + sim +
            "-in:in\nSendDelay=10\nPatchDir=" + dir.Path().string() + "\n" + extraKeys +
            "\n[Dump Request Macros]\nTemporary patch=" + HexText(AreaRequest(AreaPatch)) +
            "\nTemporary performance=" + HexText(AreaRequest(AreaPerformance)) +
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
    // What the instrument answers to a macro, received by the main window.
    Bytes Receive(const char* command) {
        shell->SharedSession().Buffer().Clear(); // nothing to ask about before the receive
        Execute(command);
        EXPECT_TRUE(WaitFor([&] { return Idle(); }, 15000)) << Status();
        return shell->SharedSession().Buffer().Data();
    }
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

// The keyboard of the knob tests: a JACK client of the test's own sending controllers, and the
// program with it as its controller input and orvex-sim as the instrument.
class DeskKnobTest : public DeskJackTest {
protected:
    void StartWithKeyboard() {
        MidiStatus status;
        keyboard =
            OpenRtMidiVirtualOutput(RtMidiApi::Jack, "ctl" + std::to_string(::getpid()), status);
        ASSERT_TRUE(keyboard) << status.text;
        WriteConfig("Controller=ctl" + std::to_string(::getpid()) + "-out:out\n");
        ASSERT_TRUE(StartSim(simProcess, sim, {"--fast"}, error)) << error;
        StartAgain();
    }
    // The program on the configuration as it is.
    void StartAgain() {
        Start();
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
        ASSERT_TRUE(WaitFor([&] { return Connected() && keyboard->Connections() > 0; }, 15000))
            << Status();
    }
    void Knob(int controller, std::initializer_list<int> values) {
        for (int v : values) {
            const Bytes m{0xB0, static_cast<std::uint8_t>(controller),
                          static_cast<std::uint8_t>(v)};
            ASSERT_TRUE(keyboard->Send(m).Ok());
        }
    }
    bool Rested(int controller) { return shell->Window().Knobs().Resting(controller, 0); }
    // The editor Viewer opens on the buffer, linked, its whole sound sent.
    template <class View>
    View* OpenLinked() {
        Click(window, "cmdViewer");
        View* view = nullptr;
        EXPECT_TRUE(WaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* v = qobject_cast<View*>(w); v != nullptr && v->isVisible()) {
                    view = v;
                }
            }
            return view != nullptr;
        }));
        if (view != nullptr) {
            Click(view, "chkLinked");
            EXPECT_TRUE(view->Linked());
            EXPECT_TRUE(WaitFor([&] { return Idle(); }, 15000));
        }
        return view;
    }
    std::string IniText() {
        const Bytes b = ReadFile(ini);
        return std::string(b.begin(), b.end());
    }

    std::unique_ptr<MidiOutputPort> keyboard;
};

// The data of each message of a dump, without its address: what an instrument holds wherever
// the dump was addressed.
Bytes DataOf(const Bytes& dump) {
    Bytes out;
    for (std::size_t at = 0; at < dump.size();) {
        std::size_t end = at;
        while (end < dump.size() && dump[end] != 0xF7) {
            ++end;
        }
        if (end - at > kDt1DataOffset + 1) {
            out.insert(out.end(), dump.begin() + std::ptrdiff_t(at + kDt1DataOffset),
                       dump.begin() + std::ptrdiff_t(end - 1));
        }
        at = end + 1;
    }
    return out;
}

// Tone 1's TVF cutoff in a patch dump.
constexpr int kCutoffRow = 80;
std::size_t CutoffAt() {
    return kPatchMessageStarts[1] + kDt1DataOffset + 0x51;
}

TEST_F(DeskKnobTest,
       AKnobLearnedInThePatchEditorSetsTheInstrumentUndoesByGestureAndIsKeptForTheNextRun) {
    StartWithKeyboard();
    const Bytes start = Receive("Temporary patch");
    ASSERT_EQ(start.size(), kPatchLength) << Status();
    auto* view = OpenLinked<PatchView>();
    ASSERT_NE(view, nullptr);
    const int before = view->Model().GetParamValue({GridTones, kCutoffRow, 1});

    // Learned from the knob that moves next on the keyboard.
    view->ShowSection(GridTones);
    ParamGrid* tones = view->Grid(GridTones);
    tones->SetCurrentCell(kCutoffRow, 1);
    emit tones->cellChosen(kCutoffRow, 1);
    view->LearnController();
    ASSERT_EQ(shell->Window().Knobs().Learner(), view) << Text(view, "lblParmName");
    Knob(74, {0});
    ASSERT_TRUE(WaitFor([&] { return !shell->Window().Knobs().Map().All().empty(); }))
        << (shell->Window().Knobs().Learner() == view) << " " << Status() << " "
        << shell->MidiEngine().selectedControllerDevice.handle << " "
        << (dialogs.messages.empty() ? "" : dialogs.messages.back());
    EXPECT_EQ(shell->Window().Knobs().Map().All()[0].param,
              (MappedParam{GridTones, kCutoffRow, 1}));
    EXPECT_NE(IniText().find("CC74 Ch1 Patch=0,80,1,"), std::string::npos) << IniText();
    EXPECT_EQ(view->UndoStack()->count(), 0) << "learning changes nothing";

    // Turned: the editor follows, and so does the instrument's temporary patch.
    const int target = before == 100 ? 90 : 100;
    Knob(74, {10, 50, target});
    ASSERT_TRUE(WaitFor([&] {
        return view->Model().GetParamValue({GridTones, kCutoffRow, 1}) == target;
    }));
    ASSERT_TRUE(WaitFor([&] { return Rested(74); }));
    EXPECT_EQ(view->UndoStack()->count(), 1) << "one gesture, one undo step";
    Bytes now = Receive("Temporary patch");
    ASSERT_EQ(now.size(), kPatchLength) << Status();
    EXPECT_EQ(now[CutoffAt()], target);

    // One undo takes the whole gesture back, on the instrument too.
    view->UndoStack()->undo();
    EXPECT_EQ(view->Model().GetParamValue({GridTones, kCutoffRow, 1}), before);
    now = Receive("Temporary patch");
    ASSERT_EQ(now.size(), kPatchLength) << Status();
    EXPECT_EQ(now[CutoffAt()], before);

    // The program again on the same configuration: the knob is still mapped.
    dialogs.answers.assign(8, true); // "... changed. Quit anyway?"
    shell.reset();
    dialogs.answers.clear();
    StartAgain();
    ASSERT_EQ(shell->Window().Knobs().Map().All().size(), 1u);
    ASSERT_EQ(Receive("Temporary patch").size(), kPatchLength) << Status();
    view = OpenLinked<PatchView>();
    ASSERT_NE(view, nullptr);
    Knob(74, {127});
    ASSERT_TRUE(WaitFor([&] {
        return view->Model().GetParamValue({GridTones, kCutoffRow, 1}) == 127;
    }));
    ASSERT_TRUE(WaitFor([&] { return Rested(74); }));
    now = Receive("Temporary patch");
    ASSERT_EQ(now.size(), kPatchLength) << Status();
    EXPECT_EQ(now[CutoffAt()], 127);
    dialogs.answers.assign(8, true);
}

TEST_F(DeskKnobTest, AKnobOnAPartParameterOfThePerformanceEditorSetsTheInstrumentsPerformance) {
    StartWithKeyboard();
    const std::string file = dir.File("perf.syx");
    WriteFile(file, CleanPerformance("Knob Perf"));
    window->LoadFile(file, false);
    auto* view = OpenLinked<PerfView>();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(DataOf(Receive("Temporary performance")), DataOf(view->Model().Image()))
        << "linked: sent whole";

    ParamGrid* parts = view->Grid(PerfGrid::Parts);
    parts->SetCurrentCell(4, 3); // part 5's level
    emit parts->cellChosen(4, 3);
    view->LearnController();
    Knob(7, {0});
    ASSERT_TRUE(WaitFor([&] { return !shell->Window().Knobs().Map().All().empty(); }));
    const ControllerMapping m = shell->Window().Knobs().Map().All()[0];
    EXPECT_EQ(m.editor, MapEditor::Performance);
    EXPECT_EQ(m.param.member, 4);
    const PerfParam level{PerfGrid::Parts, m.param.row, 4};

    Knob(7, {30, 64});
    ASSERT_TRUE(WaitFor([&] { return view->Model().Value(level) == 64; }));
    ASSERT_TRUE(WaitFor([&] { return Rested(7); }));
    EXPECT_EQ(view->UndoStack()->count(), 1);
    const Bytes now = DataOf(Receive("Temporary performance"));
    EXPECT_EQ(now, DataOf(view->Model().Image()))
        << "the instrument holds the part level the knob set";
    EXPECT_NE(now, DataOf(CleanPerformance("Knob Perf")));
    dialogs.answers.assign(8, true);
}

} // namespace
} // namespace orvex::testing
