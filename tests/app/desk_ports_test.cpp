// The whole program with ports of the test's own that it plugs in and pulls out while the
// program runs, as a USB cable or a JACK client comes and goes: Configure lists a port that came
// after the start, a send whose output goes ends saying so, the controller input's lamp follows
// its port, and a linked editor whose output went brings the instrument back in step when the
// output returns.
#include "app/common/lamp.h"
#include "app/dialogs/midi_device_dialog.h"
#include "app/editors/patch_view.h"
#include "app/main/shell.h"
#include "app_fixture.h"
#include "editing/patch_fixture.h"
#include "support/dumps.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

#include "engine/sysex/models.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvex::testing {
namespace {

// What the test's ports share with it: the names listed now, what reached each output, and the
// open inputs it can play into. Everything runs on the test's (the UI) thread.
struct Desk {
    std::vector<std::string> ports; // each is an input and an output
    std::map<std::string, std::vector<Bytes>> sent;
    std::map<std::string, MidiInputSink*> inputs;
    // Called after each message an output took (the test may pull a port there).
    std::function<void()> onSend;

    bool Listed(const std::string& name) const {
        return std::find(ports.begin(), ports.end(), name) != ports.end();
    }
    void Plug(const std::string& name) { ports.push_back(name); }
    void Pull(const std::string& name) { std::erase(ports, name); }
};

class DeskBackend : public MidiBackend {
public:
    explicit DeskBackend(std::shared_ptr<Desk> desk) : desk_(std::move(desk)) {}

    struct In : MidiInputPort {
        In(std::shared_ptr<Desk> d, std::string n, MidiInputSink& sink)
            : desk(std::move(d)), name(std::move(n)) {
            desk->inputs[name] = &sink;
        }
        ~In() override { desk->inputs.erase(name); }
        bool StillThere() override { return desk->Listed(name); }
        std::shared_ptr<Desk> desk;
        std::string name;
    };
    struct Out : MidiOutputPort {
        Out(std::shared_ptr<Desk> d, std::string n) : desk(std::move(d)), name(std::move(n)) {}
        // A port whose peer is gone takes bytes without complaint, as a JACK port does; only
        // the port watch notices.
        MidiStatus Send(ByteView message) override {
            if (desk->Listed(name)) {
                desk->sent[name].emplace_back(message.begin(), message.end());
                if (desk->onSend) {
                    desk->onSend();
                }
            }
            return {};
        }
        bool KeepsWireTime() const override { return false; }
        bool StillThere() override { return desk->Listed(name); }
        std::shared_ptr<Desk> desk;
        std::string name;
    };

    std::vector<std::string> InputNames() override { return desk_->ports; }
    std::vector<std::string> OutputNames() override { return desk_->ports; }
    std::unique_ptr<MidiInputPort> OpenInput(const std::string& name, MidiInputSink& sink,
                                             MidiStatus& status) override {
        if (!desk_->Listed(name)) {
            status = {kMidiErrBadDevice, {}};
            return nullptr;
        }
        return std::make_unique<In>(desk_, name, sink);
    }
    std::unique_ptr<MidiOutputPort> OpenOutput(const std::string& name,
                                               MidiStatus& status) override {
        if (!desk_->Listed(name)) {
            status = {kMidiErrBadDevice, {}};
            return nullptr;
        }
        return std::make_unique<Out>(desk_, name);
    }

private:
    std::shared_ptr<Desk> desk_;
};

class DeskPortsTest : public ::testing::Test {
protected:
    void TearDown() override {
        desk->onSend = nullptr;
        // An editor left open may ask about its changes on the way out.
        dialogs.answers.assign(4, true);
    }
    void Start(const std::string& devices) {
        const std::string text = "[Tessaly]\n" + devices + "\nSendDelay=10\n";
        WriteFile(ini, Bytes(text.begin(), text.end()));
        ShellOptions options;
        options.configOption = ini;
        options.extraBackends = [d = desk] {
            std::vector<std::unique_ptr<MidiBackend>> b;
            b.push_back(std::make_unique<DeskBackend>(d));
            return b;
        };
        shell.Start(options);
        window = &shell.Window();
    }
    std::string Status() { return window->StatusText().toStdString(); }
    bool StatusHas(const std::string& text) { return Status().find(text) != std::string::npos; }
    Lamp* LampNamed(const char* name) { return Find<Lamp>(window, name); }
    // The dialog Configure opens, handed to `act` once it is up.
    void WithDeviceDialog(const std::function<void(MidiDeviceDialog&)>& act) {
        QTimer poll;
        bool done = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d = qobject_cast<MidiDeviceDialog*>(QApplication::activeModalWidget());
            if (d != nullptr && !done) {
                done = true;
                act(*d);
                if (d->isVisible()) {
                    d->reject();
                }
            }
        });
        poll.start(10);
        Click(window, "cmdConfig");
        EXPECT_TRUE(done);
    }

    std::shared_ptr<Desk> desk = std::make_shared<Desk>();
    TempDir dir;
    std::string ini = dir.File("Tessaly.INI");
    ScriptedWindowDialogs dialogs;
    Shell shell{dialogs};
    MainWindow* window = nullptr;
};

std::vector<std::string> Rows(QListWidget* list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list->count(); ++i) {
        rows.push_back(list->item(i)->text().toStdString());
    }
    return rows;
}

TEST_F(DeskPortsTest, ConfigureListsAPortPluggedInAfterTheStart) {
    Start("Input=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080");
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
    WithDeviceDialog([](MidiDeviceDialog& d) {
        EXPECT_EQ(Rows(Find<QListWidget>(&d, "outputDevice")),
                  std::vector<std::string>{"Orvex Virtual JV-2080"});
    });

    // A synth plugged in while the program runs is offered the next time Configure opens, in
    // each list, and can be chosen at once.
    desk->Plug("Late Synth");
    WithDeviceDialog([](MidiDeviceDialog& d) {
        const std::vector<std::string> both{"Orvex Virtual JV-2080", "Late Synth"};
        EXPECT_EQ(Rows(Find<QListWidget>(&d, "inputDevice")), both);
        EXPECT_EQ(Rows(Find<QListWidget>(&d, "outputDevice")), both);
        EXPECT_EQ(Rows(Find<QListWidget>(&d, "controllerDevice")),
                  (std::vector<std::string>{"(none)", "Late Synth"}));
        Find<QListWidget>(&d, "outputDevice")->setCurrentRow(1);
        Click(&d, "OK");
    });
    EXPECT_EQ(shell.MidiEngine().selectedOutputDevice.name, "Late Synth");
    EXPECT_GT(shell.MidiEngine().selectedOutputDevice.handle, 0);

    // Pulled out again: gone from the lists the next time.
    desk->Pull("Late Synth");
    WithDeviceDialog([](MidiDeviceDialog& d) {
        EXPECT_EQ(Rows(Find<QListWidget>(&d, "inputDevice")),
                  std::vector<std::string>{"Orvex Virtual JV-2080"});
    });
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
}

TEST_F(DeskPortsTest, ASendWhoseOutputGoesEndsSayingSoAndKeepsTheBuffer) {
    desk->Plug("Synth");
    Start("Input=Orvex Virtual JV-2080\nOutput=Synth");
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
    const Bytes bank = MakePatchBank(ModelJV2080, 64); // 320 messages, 10 ms apart
    const std::string file = dir.File("bank.syx");
    WriteFile(file, bank);
    window->LoadFile(file, false);
    ASSERT_EQ(shell.SharedSession().Buffer().Data(), bank);
    desk->onSend = [&] {
        if (desk->sent["Synth"].size() == 20) {
            desk->Pull("Synth"); // the cable goes in the middle of the send
        }
    };
    Click(window, "cmdSend");
    ASSERT_TRUE(WaitFor([&] { return shell.SharedSession().Idle(); }, 60000));
    EXPECT_EQ(Status().rfind(" The MIDI output Synth is gone. Stopped at ", 0), 0u) << Status();
    EXPECT_TRUE(StatusHas("bytes sent.")) << Status();
    EXPECT_TRUE(LampNamed("shpLED_1")->Gone());
    EXPECT_EQ(shell.SharedSession().Buffer().Data(), bank) << "the buffer keeps its data";
    EXPECT_EQ(Text(window, "cmdSend"), "S&end");
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];

    // Plugged in again: the program takes it by itself, says so, and the lamp is whole again.
    desk->onSend = nullptr;
    desk->Plug("Synth");
    ASSERT_TRUE(WaitFor([&] { return StatusHas("The MIDI output Synth is back."); })) << Status();
    EXPECT_FALSE(LampNamed("shpLED_1")->Gone());
    EXPECT_GT(shell.MidiEngine().selectedOutputDevice.handle, 0);
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
}

TEST_F(DeskPortsTest, TheControllerInputGoingAndComingBackIsShownAndPlaysAgain) {
    desk->Plug("Synth");
    desk->Plug("Keys");
    Start("Input=Orvex Virtual JV-2080\nOutput=Synth\nController=Keys\nTxChannel=2");
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
    ASSERT_GT(shell.MidiEngine().selectedControllerDevice.handle, 0);
    Lamp* thru = LampNamed("shpLED_3");

    desk->Pull("Keys");
    ASSERT_TRUE(WaitFor([&] { return thru->Gone(); })) << Status();
    EXPECT_EQ(Status(), " The MIDI controller input Keys is gone.");
    EXPECT_EQ(thru->StateText(), "gone");
    EXPECT_FALSE(LampNamed("shpLED_1")->Gone()) << "the instrument's lamps are not its";
    EXPECT_FALSE(LampNamed("shpLED_2")->Gone());

    desk->Plug("Keys");
    ASSERT_TRUE(WaitFor([&] { return !thru->Gone(); })) << Status();
    EXPECT_EQ(Status(), " The MIDI controller input Keys is back.");
    // The keyboard plays the instrument again, on the transmit channel.
    ASSERT_EQ(desk->inputs.count("Keys"), 1u);
    const std::uint8_t note[3] = {0x90, 0x3C, 0x64};
    desk->inputs["Keys"]->OnMidiBytes(ByteView(note, 3));
    ASSERT_TRUE(WaitFor([&] { return !desk->sent["Synth"].empty(); }));
    EXPECT_EQ(desk->sent["Synth"].back(), (Bytes{0x91, 0x3C, 0x64}));
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
}

TEST_F(DeskPortsTest, ALinkedEditorBringsTheInstrumentBackInStepWhenItsOutputReturns) {
    desk->Plug("Synth");
    Start("Input=Orvex Virtual JV-2080\nOutput=Synth");
    TransferRecord& record = shell.SharedSession().Record();
    record = TransferRecord{};
    record.origin = RecordOrigin::MainWindow;
    record.kind = AreaPatch;
    record.data = CleanPatch("Desk Patch");
    ASSERT_TRUE(window->OpenEditorFor());
    PatchView* view = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* v = qobject_cast<PatchView*>(w); v != nullptr && w->isVisible()) {
            view = v;
        }
    }
    ASSERT_NE(view, nullptr);
    std::vector<Bytes>& synth = desk->sent["Synth"];
    Find<QCheckBox>(view, "chkLinked")->setChecked(true);
    ASSERT_FALSE(synth.empty());
    EXPECT_EQ(synth.back(), view->Model().PatchDump()) << "ticked: the whole patch";

    desk->Pull("Synth");
    ASSERT_TRUE(WaitFor([&] { return StatusHas("The MIDI output Synth is gone."); })) << Status();
    const std::size_t before = synth.size();
    ParamGrid* tones = view->Grid(GridTones);
    tones->SetCurrentCell(80, 1); // TVF cutoff of tone 1
    emit tones->cellChosen(80, 1);
    view->CommitValue(33, 0);
    EXPECT_EQ(view->Model().GetParamValue({GridTones, 80, 1}), 33);
    EXPECT_TRUE(view->OutOfStep());
    EXPECT_TRUE(Find<Lamp>(view, "shpLed")->Gone());
    EXPECT_EQ(synth.size(), before);

    desk->Plug("Synth");
    ASSERT_TRUE(WaitFor([&] { return !view->OutOfStep(); })) << Status();
    EXPECT_TRUE(StatusHas("The MIDI output Synth is back.")) << Status();
    ASSERT_EQ(synth.size(), before + 1);
    EXPECT_EQ(synth.back(), view->Model().PatchDump()) << "the whole patch, with the edit";
    EXPECT_FALSE(Find<Lamp>(view, "shpLed")->Gone());
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
}

} // namespace
} // namespace orvex::testing
