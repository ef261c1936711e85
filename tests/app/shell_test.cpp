// The whole program against the in-process virtual JV-2080: start-up, requests, manual dumps,
// sending into the instrument's memory, the instrument check, the sound mode, thru and the MIDI
// device dialog writing the configuration.
#include "app/common/lamp.h"
#include "app/dialogs/midi_device_dialog.h"
#include "app/main/shell.h"
#include "app_fixture.h"
#include "support/area_request.h"
#include "support/dumps.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

#include "engine/instrument/memory_map.h"
#include "engine/sysex/models.h"
#include "support/bytes_text.h"

#include <QListWidget>
#include <QScreen>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

#include <filesystem>

#include <gtest/gtest.h>

namespace orvex::testing {
namespace {

// A second device beside the instrument, so the device dialog has a choice.
class LoopbackBackend : public MidiBackend {
public:
    // The input port has no code of its own and OpenInput ignores its sink, so this device can be
    // listed and opened but delivers no MIDI. Sends report a default status and drop the bytes.
    struct In : MidiInputPort {};
    struct Out : MidiOutputPort {
        MidiStatus Send(ByteView) override { return {}; }
        bool KeepsWireTime() const override { return false; }
    };
    std::vector<std::string> InputNames() override { return {"Test Loopback"}; }
    std::vector<std::string> OutputNames() override { return {"Test Loopback"}; }
    std::unique_ptr<MidiInputPort> OpenInput(const std::string&, MidiInputSink&,
                                             MidiStatus&) override {
        return std::make_unique<In>();
    }
    std::unique_ptr<MidiOutputPort> OpenOutput(const std::string&, MidiStatus&) override {
        return std::make_unique<Out>();
    }
};

// Member order matters here: ini is built from dir, and shell holds on to dialogs, so both must be
// declared before what uses them. Destruction runs in reverse, so the shell goes first, while the
// dialogs and the folder still exist. window stays null until Start.
class ShellTest : public ::testing::Test {
protected:
    // Writes a configuration with the virtual instrument on both sides and two request macros.
    // extra lands before the macro heading, so its lines belong to the [Tessaly] section; it must
    // bring its own line end, as in "TxChannel=4\n". Call this before Start, which is given the
    // path of the file.
    void WriteConfig(const std::string& extra = "") {
        std::string text =
            "[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n"
            "SendDelay=10\nPatchDir=" +
            dir.Path().string() + "\n" + extra +
            "\n[Dump Request Macros]\nUser patches=" + HexText(AreaRequest(AreaPatchBank)) +
            "\nNobody home=" +
            HexText(BuildRq1(kDefaultSysExHeader, {0x7E, 0, 0, 0}, {0, 0, 0, 1})) + "\n";
        WriteFile(ini, Bytes(text.begin(), text.end()));
    }
    // With loopback the device lists gain a second entry after the virtual instrument. The
    // backends come from a factory function, so each call makes new ones. The window belongs to
    // the shell; the fixture only keeps a pointer to it.
    void Start(bool loopback = false) {
        ShellOptions options;
        options.configOption = ini;
        if (loopback) {
            options.extraBackends = [] {
                std::vector<std::unique_ptr<MidiBackend>> b;
                b.push_back(std::make_unique<LoopbackBackend>());
                return b;
            };
        }
        shell.Start(options);
        window = &shell.Window();
    }
    // The instrument is reachable only inside the callback, so tests copy out what they want to
    // compare later.
    void Instrument(const std::function<void(VirtualJv2080&, SimTime)>& action) {
        shell.VirtualInstrument()->WithInstrument(action);
    }
    void ChooseCommand(const char* name) {
        // findText gives -1 for a name that is not in the list. The assertion then leaves this
        // helper before a selection is made, but the calling test itself runs on.
        const int index = Find<QComboBox>(window, "lstCmd")->findText(name);
        ASSERT_GE(index, 0) << name;
        Choose(window, "lstCmd", index);
    }
    Session& session() { return shell.SharedSession(); }
    bool Idle() { return session().Idle(); }

    TempDir dir;
    std::string ini = dir.File("Tessaly.INI");
    ScriptedWindowDialogs dialogs;
    Shell shell{dialogs};
    MainWindow* window = nullptr;
};

TEST_F(ShellTest, AFirstStartWithAnEmptyConfigurationFolderReceivesAtOnce) {
    // No --config and an empty configuration folder: the default installed with the program
    // (build/share/orvex here, as <prefix>/share/orvex after make install) is read.
    TempDir home;
    // Points the configuration folder at the temporary one for this test. The member initialiser
    // of saved runs before the constructor body, so the old value is read before it is
    // overwritten. A variable that was unset comes back as an empty one, which the XDG rules treat
    // alike. Being declared after home, it is undone before that folder is removed.
    struct XdgConfigHome {
        std::string saved = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        explicit XdgConfigHome(const std::string& path) {
            ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
        }
        ~XdgConfigHome() { ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1); }
    } xdg(home.Path().string());
    shell.Start(ShellOptions{});
    window = &shell.Window();
    // The streamed messages[0] is evaluated only when the expectation fails, that is when there is
    // at least one message, so an empty list is not indexed.
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
    EXPECT_TRUE(window->isVisible());
    // Placed by its frame, title bar included, at the corner of the screen's free area.
    EXPECT_EQ(window->frameGeometry().topLeft(), window->screen()->availableGeometry().topLeft());
    auto* commands = Find<QComboBox>(window, "lstCmd");
    std::vector<std::string> names;
    for (int i = 0; i < commands->count(); ++i) {
        names.push_back(commands->itemText(i).toStdString());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"[Manual dump]", "Temporary patch", "User patches",
                                               "Temporary performance", "User performances",
                                               "Rhythm set of part 10", "User rhythm sets",
                                               "System", "All memory"}));
    EXPECT_EQ(shell.MidiEngine().selectedInputDevice.name, "Orvex Virtual JV-2080");
    EXPECT_EQ(shell.MidiEngine().selectedOutputDevice.name, "Orvex Virtual JV-2080");

    ChooseCommand("User patches");
    Click(window, "cmdExec");
    ASSERT_TRUE(WaitFor([&] { return Idle(); }, 10000));
    // A bank is 128 patches of 645 bytes each as messages: 128 * 645 = 82560.
    EXPECT_EQ(session().Buffer().Size(), 82560);
    EXPECT_EQ(Text(window, "lblBuffer"), " 82,560 bytes");
    EXPECT_TRUE(dialogs.messages.empty());
    const std::string userFile = (home.Path() / "orvex" / "Tessaly.INI").string();
    EXPECT_FALSE(std::filesystem::exists(userFile)); // nothing is written by starting

    // The device dialog's OK creates the user's file from the default: the requests stay.
    QTimer::singleShot(50, [] {
        auto* d = qobject_cast<MidiDeviceDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        Click(d, "OK");
    });
    Click(window, "cmdConfig");
    const Bytes written = ReadFile(userFile);
    const std::string text(written.begin(), written.end());
    // The request reads as a five-byte header, the address 11 00 00 00, the size 01 00 00 00, the
    // checksum and F7. The checksum brings the sum of address and size up to a multiple of 128: 11
    // + 01 is 12 hex, and 80 - 12 = 6E.
    EXPECT_NE(text.find("\nUser patches=F0 41 10 6A 11 11 00 00 00 01 00 00 00 6E F7"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nOutput=Orvex Virtual JV-2080"), std::string::npos) << text;
    EXPECT_TRUE(dialogs.messages.empty());
    // A filled buffer makes closing the window ask a question, so the test empties it before the
    // fixture is torn down.
    session().Buffer().Clear();
}

TEST_F(ShellTest, AMissingDeviceIsNamedWithItsDirection) {
    // The input is a device that exists and the output is not, so one message is expected and it
    // must name the output alone.
    const std::string text = "[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Gone Synth\n";
    WriteFile(ini, Bytes(text.begin(), text.end()));
    Start();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0],
              "Can't find configured MIDI output device Gone Synth\nDefaulting to Orvex Virtual "
              "JV-2080");
    // This file has no macro section, so the single entry is the manual dump; the installed
    // default's requests are not mixed in.
    EXPECT_EQ(Find<QComboBox>(window, "lstCmd")->count(), 1); // a file of one's own is all
    EXPECT_EQ(window->pos(), QPoint(0, 0));
}

// A folder in the configuration file's place ended the program by an uncaught exception.
TEST_F(ShellTest, AFolderInTheConfigurationsPlaceIsSaidAndTheProgramStarts) {
    std::filesystem::create_directory(ini);
    Start();
    // One message is for the unreadable file and one for each direction, because without a file
    // both device names fall back to "Not Configured".
    ASSERT_EQ(dialogs.messages.size(), 3u);
    EXPECT_EQ(dialogs.messages[0], "Can't read " + ini + ": it is a folder");
    // rfind with position 0 matches only at the very start, which makes it a prefix test; the rest
    // of the message is left open.
    EXPECT_EQ(
        dialogs.messages[1].rfind("Can't find configured MIDI input device Not Configured", 0), 0u);
    EXPECT_EQ(
        dialogs.messages[2].rfind("Can't find configured MIDI output device Not Configured", 0),
        0u);
    EXPECT_TRUE(window->isVisible());
    // A positive handle shows that an output was really opened after the fallback, not merely
    // named.
    EXPECT_GT(shell.MidiEngine().selectedOutputDevice.handle, 0);
}

TEST_F(ShellTest, ExecuteReceivesAPatchBankFromTheInstrument) {
    WriteConfig();
    Start();
    EXPECT_TRUE(dialogs.messages.empty());
    ChooseCommand("User patches");
    Click(window, "cmdExec");
    ASSERT_TRUE(WaitFor([&] { return Idle(); }, 10000));
    EXPECT_EQ(session().Buffer().Size(), 128 * kPatchLength);
    EXPECT_EQ(Text(window, "lblBufCont"), "SysEx Buffer: JV2080 patch bank");
    EXPECT_EQ(Text(window, "lblBuffer"), " 82,560 bytes");

    // Closing now asks about the unsaved buffer; Yes throws it away.
    dialogs.answers.push_back(true);
    EXPECT_TRUE(window->close());
    // A single question for the whole test also shows that Execute asked nothing while the buffer
    // was still empty.
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0], "Throw SysEx Buffer?");
}

TEST_F(ShellTest, TheExampleConfigurationsRequestsBringWhatTheyAreNamed) {
    const Bytes example = ReadFile(ORVEX_SOURCE_DIR "/data/Tessaly.INI");
    // Without this check a missing or empty example would only show up later as missing commands.
    ASSERT_FALSE(example.empty());
    WriteFile(ini, example);
    Start();
    EXPECT_TRUE(dialogs.messages.empty());
    const std::pair<const char*, const char*> cases[] = {
        {"Temporary patch", "JV2080 patch"},
        {"User patches", "JV2080 patch bank"},
        {"Temporary performance", "JV2080 performance"},
        {"User performances", "JV2080 perf.bank"},
        {"Rhythm set of part 10", "JV2080 rhythm"},
        {"User rhythm sets", "JV2080 rhythm bank"},
        {"System", "JV2080 system"},
        {"All memory", "JV2080 full dump"},
    };
    for (const auto& [command, kind] : cases) {
        ChooseCommand(command);
        // The answer has to be queued before the click, because the question comes up during it.
        // The first command meets an empty buffer and leaves its answer over, which does not
        // matter since all of them are yes.
        dialogs.answers.push_back(true); // throw the last answer away
        Click(window, "cmdExec");
        ASSERT_TRUE(WaitFor([&] { return Idle(); }, 10000)) << command;
        EXPECT_EQ(Text(window, "lblBufCont"), std::string("SysEx Buffer: ") + kind) << command;
    }
    session().Buffer().Clear();
}

TEST_F(ShellTest, ARequestNobodyAnswersKeepsWhatWasReceivedAndSaysSo) {
    WriteConfig();
    Start();
    ChooseCommand("User patches");
    Click(window, "cmdExec");
    ASSERT_TRUE(WaitFor([&] { return Idle(); }, 10000));
    // A copy of the received bytes, taken to compare with the buffer after the failed request.
    const Bytes bank = session().Buffer().Data();
    ASSERT_EQ(bank.size(), 82560u);

    ChooseCommand("Nobody home");
    dialogs.answers.push_back(true); // "Throw SysEx Buffer?"
    Click(window, "cmdExec");
    // The click returns while the receive is still running; the wait below covers the silence that
    // ends it.
    EXPECT_EQ(session().Mode(), TransferMode::Receiving);
    ASSERT_TRUE(WaitFor([&] { return Idle(); }, 3000));
    EXPECT_EQ(dialogs.messages, (std::vector<std::string>{"Sorry, no answer."}));
    // Yes to throwing the buffer away does not empty it at once: with no answer coming in, the old
    // bank is still there byte for byte and can still be sent.
    EXPECT_EQ(session().Buffer().Data(), bank);
    EXPECT_EQ(Text(window, "lblBuffer"), " 82,560 bytes");
    EXPECT_TRUE(Enabled(window, "cmdSend"));
    session().Buffer().Clear();
}

// The DT1 messages the instrument's memory holds for the blocks a request covers whole.
Bytes AnswerFromMemory(VirtualJv2080& jv, const Bytes& rq1) {
    // Bytes 5 to 8 of the request are the address and 9 to 12 the size. Both are made of 7-bit
    // bytes, so they are turned into linear numbers before adding; adding byte by byte would get
    // the carries wrong.
    const LinearAddress start = ToLinear(Address{rq1[5], rq1[6], rq1[7], rq1[8]});
    const LinearAddress end = start + ToLinear(Address{rq1[9], rq1[10], rq1[11], rq1[12]});
    const auto blocks = Jv2080Blocks();
    Bytes answer;
    // Starts at the first block that reaches past start and stops at the first one beginning at or
    // after end, so end itself is outside the range. For each block a complete message is built
    // from what the memory holds now.
    for (std::size_t i = FirstBlockEndingAfter(start); i < blocks.size() && blocks[i].start < end;
         ++i) {
        const Address at = FromLinear(blocks[i].start);
        const Bytes m = BuildDt1(kDefaultSysExHeader, at, jv.Block(at));
        answer.insert(answer.end(), m.begin(), m.end());
    }
    return answer;
}

TEST_F(ShellTest, AMacroOfTwoRequestsBringsBothAnswersUnlessAnUpperCaseF7EndsItEarly) {
    const Bytes tempPerf = AreaRequest(AreaPerformance);
    // Both ranges start at the same address. A size of 10 hex in the second byte spans sixteen
    // steps, which bring fifteen patches and a rhythm set; 01 spans just the first step.
    const Bytes partPatches = BuildRq1(kDefaultSysExHeader, {0x02, 0, 0, 0}, {0, 0x10, 0, 0});
    const Bytes part1Patch = BuildRq1(kDefaultSysExHeader, {0x02, 0, 0, 0}, {0, 0x01, 0, 0});
    // The macro ends at the first upper-case F7, so the first message's end is written f7 to
    // keep the second.
    const auto joined = [](const Bytes& first, const Bytes& second) {
        std::string text = HexText(first);
        // HexText ends in the two characters "F7", so replacing the last two turns "... F7" into
        // "... f7" and leaves the bytes it stands for unchanged.
        text.replace(text.size() - 2, 2, "f7");
        return text + " " + HexText(second);
    };
    // The third macro joins the same two requests without the lower-case f7, so it ends after the
    // first and only the performance may arrive.
    const std::string text =
        "[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n"
        "\n[Dump Request Macros]\nPerformance and part patches=" +
        joined(tempPerf, partPatches) + "\nPerformance and part 1=" + joined(tempPerf, part1Patch) +
        "\nPerformance only=" + HexText(tempPerf) + " " + HexText(partPatches) + "\n";
    WriteFile(ini, Bytes(text.begin(), text.end()));
    Start();
    EXPECT_TRUE(dialogs.messages.empty());
    Bytes perfAnswer, partsAnswer, part1Answer;
    // The expected answers are read from the memory up front. The macros only request data, so
    // these bytes stay valid for all the cases.
    Instrument([&](VirtualJv2080& jv, SimTime) {
        perfAnswer = AnswerFromMemory(jv, tempPerf);
        partsAnswer = AnswerFromMemory(jv, partPatches);
        part1Answer = AnswerFromMemory(jv, part1Patch);
    });
    // Fixed lengths keep the comparisons below from passing on empty or shortened expectations.
    ASSERT_EQ(perfAnswer.size(), 671u);
    ASSERT_EQ(partsAnswer.size(), 15u * kPatchLength + kRhythmLength);

    // wire selects the instrument's default pacing instead of unthrottled, and kind is the whole
    // label text. A performance followed by a single patch has no kind of its own, so that label
    // stays at "SysEx Buffer".
    struct Case {
        const char* macro;
        bool wire;
        Bytes expected;
        const char* kind;
    };
    const Case cases[] = {
        {"Performance and part patches", false, Concat({perfAnswer, partsAnswer}),
         "SysEx Buffer: JV2080 perf.+ parts"},
        // At wire speed the answers follow each other with the instrument's short gaps, far
        // inside the silence that ends a receive.
        {"Performance and part 1", true, Concat({perfAnswer, part1Answer}), "SysEx Buffer"},
        {"Performance only", false, perfAnswer, "SysEx Buffer: JV2080 performance"},
    };
    for (const Case& c : cases) {
        // Pacing stays as set until changed, so each case sets it. At MIDI's 3125 bytes a second
        // the performance takes about 0.2 s, but with all fifteen part patches it would be over 3
        // s.
        shell.VirtualInstrument()->SetPacing(c.wire ? Pacing{} : Pacing::Unthrottled());
        ChooseCommand(c.macro);
        dialogs.answers.push_back(true); // throw the last answer away
        Click(window, "cmdExec");
        ASSERT_TRUE(WaitFor([&] { return Idle(); }, 10000)) << c.macro;
        // The size is compared first because a wrong length then shows as two plain numbers; the
        // content check below reports only true or false.
        EXPECT_EQ(session().Buffer().Size(), static_cast<int>(c.expected.size())) << c.macro;
        EXPECT_TRUE(session().Buffer().Data() == c.expected) << c.macro;
        EXPECT_EQ(Text(window, "lblBufCont"), c.kind) << c.macro;
    }
    EXPECT_TRUE(dialogs.messages.empty());
    session().Buffer().Clear();
}

TEST_F(ShellTest, AManualDumpFromThePanelIsReceivedUntilStop) {
    WriteConfig();
    Start();
    // No command is chosen, so the first entry, the manual dump, is in force: the program starts
    // receiving without sending a request.
    Click(window, "cmdExec");
    auto* lamp = Find<Lamp>(window, "shpLED_2");
    EXPECT_TRUE(lamp->IsOn());
    TickCounter watchdog(window, "tmrSysEx");
    // Two ticks of the watchdog pass with nothing received, and the receive must still be open. A
    // request would have given up on such silence.
    ASSERT_TRUE(WaitFor([&] { return watchdog.ticks >= 2; }));
    EXPECT_EQ(session().Mode(), TransferMode::Receiving);
    Instrument([](VirtualJv2080& jv, SimTime now) { jv.StartPanelDump(AreaRhythm, now); });
    ASSERT_TRUE(WaitFor([&] { return session().Buffer().Size() == kRhythmLength; }));
    // Counting starts again once the last byte is in, so the two ticks below measure the silence
    // after the dump and not the time before it.
    watchdog.ticks = 0;
    ASSERT_TRUE(WaitFor([&] { return watchdog.ticks >= 2; })); // silence does not end it
    EXPECT_EQ(session().Mode(), TransferMode::Receiving);
    // The same button stops a running receive, and it takes effect before the click returns.
    Click(window, "cmdExec");
    EXPECT_TRUE(Idle());
    EXPECT_EQ(Text(window, "lblBufCont"), "SysEx Buffer: JV2080 rhythm");
    EXPECT_FALSE(lamp->IsOn());
}

TEST_F(ShellTest, SendPutsTheBufferIntoTheInstrumentsMemory) {
    WriteConfig();
    Start();
    const Bytes bank = MakePatchBank(ModelJV2080, 3);
    // The buffer gets its own copy, so bank stays intact as the reference for the comparison. The
    // buffer is filled past the window here, which is why the window has to be told to refresh
    // before Send is clicked.
    session().Buffer().Replace(Bytes(bank));
    window->RefreshBufferInfo();
    Click(window, "cmdSend");
    // The click on Send returns only when the sending is over, so no wait is needed before looking
    // into the memory.
    ASSERT_TRUE(Idle());
    std::size_t pos = 0;
    int messages = 0;
    while (pos < bank.size()) {
        const std::size_t n = NextMessageLength(bank, pos);
        // Header, address, checksum and F7 take 5 + 4 + 1 + 1 = 11 bytes, so anything longer
        // carries at least one data byte. A message of 20 bytes, for example, holds 9, from offset
        // 9 up to but not including the checksum at offset 18.
        ASSERT_GT(n, 11u);
        const Address a{bank[pos + 5], bank[pos + 6], bank[pos + 7], bank[pos + 8]};
        const Bytes data(bank.begin() + pos + 9, bank.begin() + pos + n - 2);
        Bytes stored;
        Instrument([&](VirtualJv2080& jv, SimTime) {
            // Block returns a view, so the bytes are copied while the callback still has the
            // instrument.
            const ByteView b = jv.Block(a);
            stored.assign(b.begin(), b.end());
        });
        EXPECT_EQ(stored, data) << "message " << messages;
        pos += n;
        ++messages;
    }
    // Five messages for each of the three patches. The count also catches an empty bank, with
    // which the loop above would compare nothing.
    EXPECT_EQ(messages, 15);
}

TEST_F(ShellTest, StopWithYesEndsTheSendAfterTheCurrentPiece) {
    WriteConfig();
    Start();
    const Bytes bank = MakePatchBank(ModelJV2080, 128);
    session().Buffer().Replace(Bytes(bank));
    window->RefreshBufferInfo();
    std::uint64_t before = 0;
    // bytesIn is a running total that may already hold traffic from the start-up, so only the
    // difference counts.
    Instrument([&](VirtualJv2080& jv, SimTime) { before = jv.Stats().bytesIn; });
    dialogs.answers.push_back(true);
    // The timer fires while the click below is still sending, since the send keeps handling
    // events. This second click on the same button means Stop, and the queued yes confirms it.
    QTimer::singleShot(400, [&] { Click(window, "cmdSend"); });
    Click(window, "cmdSend");
    EXPECT_TRUE(Idle());
    EXPECT_EQ(Text(window, "cmdSend"), "S&end");
    std::uint64_t received = 0;
    Instrument([&](VirtualJv2080& jv, SimTime) { received = jv.Stats().bytesIn - before; });
    EXPECT_GT(received, 0u);
    EXPECT_LT(received, bank.size());
    // What went out ends on a piece boundary.
    std::size_t pos = 0;
    // Cuts the bank again with the same piece function and adds up whole pieces until the received
    // count is reached. A send broken off inside a piece would make pos overshoot: with pieces of
    // 200 bytes and 300 received, it would end at 400. The limit of 256 has to match the one used
    // for sending.
    while (pos < received) {
        pos += NextSendPiece(bank, pos, 256);
    }
    EXPECT_EQ(pos, received);
}

TEST_F(ShellTest, CheckReportsTheModeAndExactlyTheFittedBoards) {
    WriteConfig("");
    Start();
    Click(window, "cmdCheck");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "Current mode:\n- Patch\n\nExpansions detected:\n- none.");

    // The boards are fitted after a first check that found none, so the second check has to ask
    // the instrument again. The current patch is noted before the mode changes and the check runs,
    // to see that it comes back.
    PatchReference before{};
    Instrument([&](VirtualJv2080& jv, SimTime) {
        jv.FitBoard(0, 2);  // XPA
        jv.FitBoard(3, 17); // XPD
        jv.FitBoard(kCardSlot, 1);
        before = jv.CurrentPatch();
    });
    Choose(window, "lstEditMode", 1);
    Click(window, "cmdCheck");
    ASSERT_EQ(dialogs.messages.size(), 2u);
    // Slot 0 is listed as XPA and slot 3 as XPD, with the board number padded to three digits: 2
    // becomes 002 and 17 becomes 017. Empty slots are left out.
    EXPECT_EQ(dialogs.messages[1], "Current mode:\n- Performance\n\nExpansions detected:\n"
                                   "- XPA: SR-JV80-002\n- XPD: SR-JV80-017\n- Data card\n");
    EXPECT_EQ(dialogs.informations, dialogs.messages); // the result is information
    // Every window that lists the groups now knows what is fitted.
    for (const PatchGroup& g : shell.ParameterTables().patchGroups) {
        if (g.name == "XPA" || g.name == "XPD") {
            EXPECT_TRUE(g.present) << g.name;
            // The group takes the number of the fitted board as its id, 2 for XPA and 17 for XPD.
            EXPECT_EQ(g.groupId, g.name == "XPA" ? 2 : 17);
        } else if (g.name == "XPB" || g.name == "XPH") {
            EXPECT_FALSE(g.present) << g.name;
        } else if (g.name == "CRD") {
            EXPECT_TRUE(g.present);
        }
    }
    // The instrument is back in the mode and on the patch it was on.
    Instrument([&](VirtualJv2080& jv, SimTime) {
        EXPECT_EQ(jv.Mode(), SoundMode::Performance);
        EXPECT_EQ(jv.CurrentPatch(), before);
    });
    EXPECT_TRUE(Idle());
}

TEST_F(ShellTest, PerformanceModeWithThruResetsTheOldChannelAndRechannelsNotes) {
    WriteConfig("TxChannel=4\n");
    Start();
    Find<QCheckBox>(window, "chkThru")->click();
    // Channels are counted from 0 here but from 1 in TxChannel: 1 means MIDI channel 2, while
    // TxChannel=4 gives the low digit 3 in a status byte.
    window->ReportChannel(1);
    // Drops whatever the start-up sent, so that the two events counted below come from the mode
    // change alone.
    Instrument([](VirtualJv2080& jv, SimTime) { jv.ClearChannelEvents(); });
    Choose(window, "lstEditMode", 1);
    Instrument([](VirtualJv2080& jv, SimTime) {
        const auto& e = jv.ChannelEvents();
        ASSERT_EQ(e.size(), 2u);
        // B3 is a control change on channel 4; controller 78 hex is All Sound Off and 79 hex Reset
        // All Controllers. They go to the old channel, so notes still sounding there do not hang
        // after the switch.
        EXPECT_EQ(e[0].status, 0xB3);
        EXPECT_EQ(e[0].data1, 0x78);
        EXPECT_EQ(e[1].status, 0xB3);
        EXPECT_EQ(e[1].data1, 0x79);
        EXPECT_EQ(jv.Mode(), SoundMode::Performance);
        jv.ClearChannelEvents();
    });
    // Input from a keyboard: a note on channel 4 follows the editor's channel 2; a program
    // change is never passed.
    shell.MidiEngine().onShortData(0x000005C3);
    shell.MidiEngine().onShortData(0x00643C93);
    Instrument([](VirtualJv2080& jv, SimTime) {
        const auto& e = jv.ChannelEvents();
        ASSERT_EQ(e.size(), 1u);
        // The note keeps its type and data, and only the channel digit changes, from 93 to 91. As
        // this is the single event, the program change was dropped.
        EXPECT_EQ(e[0].status, 0x91);
        EXPECT_EQ(e[0].data1, 0x3C);
        EXPECT_EQ(e[0].data2, 0x64);
    });
}

TEST_F(ShellTest, DeviceDialogWritesExactlyTheChosenNameAndCancelChangesNothing) {
    WriteConfig();
    Start(true);
    const Bytes original = ReadFile(ini);

    // Runs act on the open dialog. The timer's function refers to act by reference, which works
    // because the click returns only after the dialog has closed, so act still exists when the
    // timer fires.
    auto withDialog = [&](const std::function<void(MidiDeviceDialog&)>& act) {
        QTimer::singleShot(50, [&] {
            auto* d = qobject_cast<MidiDeviceDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle().toStdString(), "MIDI Devices");
            act(*d);
        });
        Click(window, "cmdConfig");
    };
    withDialog([](MidiDeviceDialog& d) {
        // Another row is selected before Cancel so that there is a change to discard; otherwise
        // the unchanged file would prove nothing.
        Find<QListWidget>(&d, "outputDevice")->setCurrentRow(1);
        Click(&d, "Cancel");
    });
    EXPECT_EQ(ReadFile(ini), original);

    withDialog([](MidiDeviceDialog& d) {
        auto* out = Find<QListWidget>(&d, "outputDevice");
        // Opened again, the dialog shows the virtual instrument's row, so the cancelled choice was
        // not remembered either.
        EXPECT_EQ(out->currentRow(), 0);
        EXPECT_EQ(Find<QListWidget>(&d, "inputDevice")->item(1)->text().toStdString(),
                  "Test Loopback");
        out->setCurrentRow(1);
        Click(&d, "OK");
    });
    const Bytes now = ReadFile(ini);
    const std::string text(now.begin(), now.end());
    // The line ends on both sides make this match a whole line, so a name with anything added
    // before or after it would fail.
    EXPECT_NE(text.find("\nOutput=Test Loopback\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nInput=Orvex Virtual JV-2080\n"), std::string::npos) << text;
    EXPECT_EQ(shell.MidiEngine().selectedOutputDevice.name, "Test Loopback");
    EXPECT_GT(shell.MidiEngine().selectedOutputDevice.handle, 0);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ShellTest, TheControllerListLeavesOutTheBuiltInInstrument) {
    // Regression: the built-in instrument was offered as a controller keyboard, and choosing it
    // beside the instrument's own input ended in "The MIDI device is already in use.".
    WriteConfig();
    Start(true);
    QTimer::singleShot(50, [&] {
        auto* d = qobject_cast<MidiDeviceDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        auto* list = Find<QListWidget>(d, "controllerDevice");
        std::vector<std::string> offered;
        for (int i = 0; i < list->count(); ++i) {
            offered.push_back(list->item(i)->text().toStdString());
        }
        EXPECT_EQ(offered, (std::vector<std::string>{"(none)", "Test Loopback"}));
        // The last row is the loopback, and it is chosen by position after the list has been
        // compared in full.
        list->setCurrentRow(static_cast<int>(offered.size()) - 1);
        Click(d, "OK");
    });
    Click(window, "cmdConfig");
    const Bytes now = ReadFile(ini);
    const std::string text(now.begin(), now.end());
    EXPECT_NE(text.find("\nController=Test Loopback\n"), std::string::npos) << text;
    // Choosing a controller leaves the input on the instrument; both are open side by side.
    EXPECT_EQ(shell.MidiEngine().selectedInputDevice.name, "Orvex Virtual JV-2080");
    EXPECT_GT(shell.MidiEngine().selectedControllerDevice.handle, 0);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ShellTest, DeviceDialogOkDoesNotRepeatTheStartUpsMessages) {
    // Regression: OK applied the whole configuration again, so a bad Boards= text of the virtual
    // instrument was shown a second time.
    WriteConfig();
    Bytes text = ReadFile(ini);
    // The section is appended after the macros and starts with a line end of its own, so its
    // heading begins a new line. The value itself contains an equals sign, and the message below
    // quotes it whole as "Z=9".
    const std::string section = "\n[Virtual JV-2080]\nBoards=Z=9\n";
    text.insert(text.end(), section.begin(), section.end());
    WriteFile(ini, text);
    Start(true);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].rfind("Boards=Z=9: ", 0), 0u) << dialogs.messages[0];

    QTimer::singleShot(50, [&] {
        auto* d = qobject_cast<MidiDeviceDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        Find<QListWidget>(d, "outputDevice")->setCurrentRow(1);
        Click(d, "OK");
    });
    Click(window, "cmdConfig");
    // The new output shows that OK really was applied, so the unchanged message count below means
    // it ran without repeating the start-up's message.
    EXPECT_EQ(shell.MidiEngine().selectedOutputDevice.name, "Test Loopback");
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

} // namespace
} // namespace orvex::testing
