// Receiving, sending, thru, the sound mode and the test note of the SysEx Manager, with a MIDI
// link that records every byte on the wire.
#include "app/common/lamp.h"
#include "app_fixture.h"
#include "fake_midi.h"
#include "support/dumps.h"
#include "support/scripted_dialogs.h"

#include "engine/sysex/models.h"

#include <QElapsedTimer>
#include <QProgressBar>

#include <set>

#include <gtest/gtest.h>

namespace orvex::testing {
namespace {

const Bytes kRequest = BuildRq1(kDefaultSysExHeader, {0x11, 0x00, 0x00, 0x00}, {0, 0, 0x70, 0});
// All user patches: an answer of a known size (82,560 bytes).
const Bytes kBankRequest = BuildRq1(kDefaultSysExHeader, {0x11, 0x00, 0x00, 0x00}, {0x01, 0, 0, 0});

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        Config s;
        s.sendBlockSize = 128;
        s.sendDelay = 10;
        s.dumpMacros = {
            {"[Manual dump]", {}}, {"User patches", kRequest}, {"All patches", kBankRequest}};
        session.SetConfiguration(s);
        window.Startup("");
    }
    void ChooseCommand(int index) { Choose(&window, "lstCmd", index); }
    Lamp* InLamp() { return Find<Lamp>(&window, "shpLED_2"); }
    bool Idle() const { return session.Idle(); }

    Session session;
    ScriptedWindowDialogs dialogs;
    FakeMidi midi;
    MainWindow window{session, dialogs, midi};
};

TEST_F(TransferTest, ExecuteWithAMacroReceivesUntilTheInstrumentFallsSilent) {
    const Bytes bank = MakePatchBank(ModelJV2080, 128);
    midi.onSend = [&](const Bytes& m) {
        if (m == kRequest) {
            // The answer comes in bursts well under the watchdog's period apart.
            for (int i = 0; i < 4; ++i) {
                const Bytes part(bank.begin() + i * (bank.size() / 4),
                                 bank.begin() + (i + 1) * (bank.size() / 4));
                QTimer::singleShot(50 + 150 * i, [this, part] { midi.Deliver(part); });
            }
        }
    };
    ChooseCommand(1);
    Click(&window, "cmdExec");
    EXPECT_EQ(session.Mode(), TransferMode::Receiving);
    EXPECT_EQ(Text(&window, "cmdExec"), "Sto&p");
    EXPECT_FALSE(Enabled(&window, "lstCmd"));
    EXPECT_FALSE(Enabled(&window, "cmdOpen"));
    EXPECT_FALSE(Enabled(&window, "cmdSend"));
    ASSERT_FALSE(midi.longMessages.empty());
    EXPECT_EQ(midi.longMessages.back(), kRequest);

    // The size label follows the arriving data.
    std::set<std::string> shown;
    ASSERT_TRUE(WaitFor([&] {
        shown.insert(Text(&window, "lblBuffer"));
        return Idle();
    }));
    EXPECT_TRUE(shown.count(FormatByteCount(41280)) || shown.count(FormatByteCount(61920)));
    EXPECT_EQ(session.Buffer().Data(), bank);
    EXPECT_EQ(Text(&window, "lblBufCont"), "SysEx Buffer: JV2080 patch bank");
    EXPECT_EQ(Text(&window, "lblBuffer"), " 82,560 bytes");
    EXPECT_EQ(Text(&window, "cmdExec"), "E&xecute");
    EXPECT_TRUE(Enabled(&window, "cmdSend"));
    EXPECT_TRUE(Enabled(&window, "lstCmd"));
    EXPECT_FALSE(InLamp()->IsOn());
    EXPECT_TRUE(window.StatusText().startsWith(QStringLiteral(" Received 82,560 bytes in ")))
        << window.StatusText().toStdString();
}

// The old receive emptied the buffer before the request went out: no answer, no data.
TEST_F(TransferTest, ARequestWithoutAnswerKeepsTheBufferAndSaysSo) {
    const Bytes patch = MakePatch(ModelJV2080);
    session.Buffer().Replace(Bytes(patch)); // received earlier, never saved
    window.RefreshBufferInfo();
    ChooseCommand(1);

    // No to "Throw SysEx Buffer?" keeps it: nothing is requested.
    dialogs.answers = {false};
    const std::size_t before = midi.longMessages.size();
    Click(&window, "cmdExec");
    EXPECT_TRUE(Idle());
    EXPECT_EQ(midi.longMessages.size(), before);
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0], "Throw SysEx Buffer?");

    // Yes: the request goes out, nobody answers, and the buffer is still the patch.
    dialogs.answers = {true};
    Click(&window, "cmdExec");
    EXPECT_EQ(session.Mode(), TransferMode::Receiving);
    EXPECT_EQ(midi.longMessages.back(), kRequest);
    ASSERT_TRUE(WaitFor([&] { return Idle(); }, 3000));
    EXPECT_EQ(session.Buffer().Data(), patch);
    EXPECT_EQ(Text(&window, "lblBufCont"), "SysEx Buffer: JV2080 patch");
    EXPECT_EQ(Text(&window, "lblBuffer"), FormatByteCount(kPatchLength));
    EXPECT_EQ(dialogs.messages, (std::vector<std::string>{"Sorry, no answer."}));
}

TEST_F(TransferTest, AnAnswerOfKnownSizeShowsItsProgress) {
    const Bytes bank = MakePatchBank(ModelJV2080, 128);
    midi.onSend = [&](const Bytes& m) {
        if (m == kBankRequest) {
            for (int i = 0; i < 4; ++i) {
                const Bytes part(bank.begin() + i * (bank.size() / 4),
                                 bank.begin() + (i + 1) * (bank.size() / 4));
                QTimer::singleShot(50 + 150 * i, [this, part] { midi.Deliver(part); });
            }
        }
    };
    auto* bar = Find<QProgressBar>(&window, "prgReceive");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    ChooseCommand(2);
    Click(&window, "cmdExec");
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 82560);
    std::set<int> values;
    std::set<std::string> texts;
    ASSERT_TRUE(WaitFor([&] {
        values.insert(bar->value());
        texts.insert(bar->text().toStdString());
        return Idle();
    }));
    // A quarter or three quarters were seen on the way, with the total.
    EXPECT_TRUE(texts.count("25% of 82,560 bytes") || texts.count("50% of 82,560 bytes") ||
                texts.count("75% of 82,560 bytes"))
        << *texts.begin();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(window.StatusText().startsWith(QStringLiteral(" Received 82,560 bytes in ")));

    // A request whose answer has no known size shows no bar.
    midi.onSend = nullptr;
    dialogs.answers = {true};
    ChooseCommand(1);
    Click(&window, "cmdExec");
    EXPECT_TRUE(bar->isVisible()); // this one is known too: patch 1 of the user patches
    ASSERT_TRUE(WaitFor([&] { return Idle(); }, 3000));
    ChooseCommand(0);
    dialogs.answers = {true};
    Click(&window, "cmdExec");
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(window.StatusText(), " Waiting for a dump from the instrument...");
    Click(&window, "cmdExec");
    EXPECT_EQ(window.StatusText(), " Nothing received; the buffer is as it was.");
}

TEST_F(TransferTest, AManualDumpBlinksAndRunsUntilStop) {
    ChooseCommand(1);
    ChooseCommand(0); // back to "[Manual dump]": no request
    const std::size_t before = midi.longMessages.size();
    Click(&window, "cmdExec");
    EXPECT_EQ(midi.longMessages.size(), before);
    EXPECT_TRUE(InLamp()->IsOn());
    // The lamp changes with the watchdog's rhythm while nothing arrives.
    TickCounter watchdog(&window, "tmrSysEx");
    ASSERT_TRUE(WaitFor([&] { return !InLamp()->IsOn(); }));
    ASSERT_TRUE(WaitFor([&] { return InLamp()->IsOn(); }));
    EXPECT_GE(watchdog.ticks, 2);

    // Silence after data (a watchdog tick) does not end a manual dump either.
    midi.Deliver(MakePatch(ModelJV2080, 1));
    ASSERT_TRUE(WaitFor([&] { return session.Buffer().Size() == kPatchLength; }));
    watchdog.ticks = 0;
    ASSERT_TRUE(WaitFor([&] { return watchdog.ticks >= 1; }));
    midi.Deliver(MakePatch(ModelJV2080, 2));
    ASSERT_TRUE(WaitFor([&] { return session.Buffer().Size() == 2 * kPatchLength; }));
    // The status line counts what arrived and says how the dump ends.
    ASSERT_TRUE(WaitFor([&] {
        return window.StatusText() == " Receiving a dump: 1,290 bytes so far. Stop ends it.";
    })) << window.StatusText().toStdString();
    watchdog.ticks = 0;
    ASSERT_TRUE(WaitFor([&] { return watchdog.ticks >= 1; }));
    EXPECT_EQ(session.Mode(), TransferMode::Receiving);
    // Bytes that arrived but were not yet announced are still kept at Stop.
    midi.pending = MakePatch(ModelJV2080, 3);
    Click(&window, "cmdExec");
    EXPECT_TRUE(Idle());
    EXPECT_EQ(session.Buffer().Size(), 3 * kPatchLength);
    EXPECT_EQ(Text(&window, "lblBufCont"), "SysEx Buffer: JV2080 patch bank");
    EXPECT_FALSE(InLamp()->IsOn());
}

TEST_F(TransferTest, SendDeliversTheBufferInPacedPieces) {
    const Bytes bank = MakePatchBank(ModelJV2080, 3);
    session.Buffer().Replace(Bytes(bank));
    window.RefreshBufferInfo();
    std::vector<qint64> times;
    QElapsedTimer clock;
    clock.start();
    midi.onSend = [&](const Bytes&) { times.push_back(clock.elapsed()); };
    Click(&window, "cmdSend");
    EXPECT_TRUE(Idle());
    Bytes wire;
    for (const Bytes& piece : midi.longMessages) {
        EXPECT_LE(piece.size(), 128u);
        // A piece ends after the first F7 in it.
        const auto f7 = std::find(piece.begin(), piece.end(), 0xF7);
        EXPECT_TRUE(f7 == piece.end() || f7 == piece.end() - 1);
        wire.insert(wire.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(wire, bank);
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 10);
    }
    EXPECT_EQ(Text(&window, "cmdSend"), "S&end");
    EXPECT_EQ(Text(&window, "lblBuffer"), FormatByteCount(3 * kPatchLength));
    EXPECT_TRUE(window.StatusText().startsWith(QStringLiteral(" Sent 1,935 bytes in ")))
        << window.StatusText().toStdString();
}

// The old send put every byte of the buffer on the wire, also those outside SysEx messages.
TEST_F(TransferTest, SendPutsOnlyCompleteMessagesOnTheWire) {
    const Bytes patch = MakePatch(ModelJV2080);
    Bytes buffer{'M', 'T', 'h', 'd', 0, 0, 0, 6};
    buffer.insert(buffer.end(), patch.begin(), patch.end());
    buffer.insert(buffer.end(), {0xF0, 0x41, 0x10}); // cut off by the end
    session.Buffer().Replace(Bytes(buffer));
    window.RefreshBufferInfo();
    Click(&window, "cmdSend");
    Bytes wire;
    for (const Bytes& piece : midi.longMessages) {
        wire.insert(wire.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(wire, patch);
    EXPECT_TRUE(window.StatusText().startsWith(QStringLiteral(" Sent 645 bytes in ")));
    EXPECT_TRUE(window.StatusText().endsWith(
        QStringLiteral(" s. 11 bytes outside SysEx messages left out.")))
        << window.StatusText().toStdString();

    // Nothing complete: nothing sent, and the user is told.
    midi.longMessages.clear();
    session.Buffer().Replace(Bytes{'M', 'T', 'h', 'd'});
    window.RefreshBufferInfo();
    Click(&window, "cmdSend");
    EXPECT_TRUE(midi.longMessages.empty());
    EXPECT_EQ(dialogs.messages.back(),
              "The buffer holds no complete SysEx message: nothing was sent.");
}

TEST_F(TransferTest, SendShowsTheRoundedPercentageSent) {
    // 3 of 7 bytes are 42.86%: the label shows 43%.
    session.Buffer().Replace(Bytes{0xF0, 0x41, 0xF7, 0xF0, 0x42, 0x43, 0xF7});
    window.RefreshBufferInfo();
    std::vector<std::string> shown;
    midi.onSend = [&](const Bytes&) {
        shown.push_back(Text(&window, "lblPct"));
        shown.push_back(Text(&window, "lblBuffer"));
    };
    Click(&window, "cmdSend");
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[2], "43%");
    EXPECT_EQ(shown[3], " 3 bytes");
    EXPECT_EQ(Text(&window, "lblPct"), ""); // cleared with the refresh at the end
}

TEST_F(TransferTest, StopAsksAndEndsTheSendAfterTheCurrentPiece) {
    session.Buffer().Replace(MakePatchBank(ModelJV2080, 20));
    window.RefreshBufferInfo();
    dialogs.answers = {false, true};
    int asked = 0;
    midi.onSend = [&](const Bytes&) {
        if (midi.longMessages.size() == 5 || midi.longMessages.size() == 10) {
            ++asked;
            QTimer::singleShot(0, [this] {
                EXPECT_EQ(Text(&window, "cmdSend"), "Sto&p");
                EXPECT_FALSE(Enabled(&window, "cmdExec"));
                EXPECT_FALSE(Enabled(&window, "cmdSave"));
                Click(&window, "cmdSend");
            });
        }
    };
    Click(&window, "cmdSend");
    EXPECT_TRUE(Idle());
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(dialogs.questions.size(), 2u);
    EXPECT_EQ(dialogs.questions[0],
              "Interrupting the transfer may cause\nunpredictable effects.\nOk to proceed?");
    // No went on past piece 5; Yes stopped right after piece 10 or the one in flight.
    EXPECT_GE(midi.longMessages.size(), 10u);
    EXPECT_LE(midi.longMessages.size(), 11u);
    EXPECT_EQ(Text(&window, "cmdSend"), "S&end");
    EXPECT_TRUE(Enabled(&window, "cmdExec"));
    // The buffer's rules still hold for the buttons after a stopped send: no editor, no Viewer.
    EXPECT_TRUE(Enabled(&window, "cmdSave"));
    EXPECT_FALSE(Enabled(&window, "cmdViewer"));
    // It ends saying how far it got, not as a finished send would.
    EXPECT_TRUE(window.StatusText().startsWith(QStringLiteral(" Stopped at ")))
        << window.StatusText().toStdString();
    EXPECT_NE(window.StatusText().indexOf(" of 12,900 bytes sent."), -1)
        << window.StatusText().toStdString();
}

TEST_F(TransferTest, PerformanceModeWithThruResetsTheOldChannelFirst) {
    window.SetChannel(3);
    Find<QCheckBox>(&window, "chkThru")->click();
    EXPECT_TRUE(window.ThruEnabled());
    midi.sent.clear();
    window.ReportChannel(5); // the performance editor's channel
    Choose(&window, "lstEditMode", 1);
    ASSERT_EQ(midi.sent.size(), 3u);
    EXPECT_EQ(midi.sent[0], (Bytes{0xB3, 0x78, 0x00}));
    EXPECT_EQ(midi.sent[1], (Bytes{0xB3, 0x79, 0x00}));
    Bytes mode = {0xF0, 0x7E, 0x7F, 0x09, 0x02, 0xF7};
    const Bytes perf = BuildFixedMessages(kDefaultSysExHeader).performanceMode;
    mode.insert(mode.end(), perf.begin(), perf.end());
    EXPECT_EQ(midi.sent[2], mode);
    EXPECT_EQ(session.Channel().tx, 5);
    EXPECT_EQ(Text(&window, "lblChn"), "Ch.6");
    EXPECT_EQ(session.CurrentEditMode(), EditMode::Performance);
}

TEST_F(TransferTest, ChoosingTheShownSoundModeSendsItsBytesAgain) {
    // Regression: only a change of index sent, so the user could not re-sync an instrument
    // switched on its own panel.
    const FixedMessages fixed = BuildFixedMessages(kDefaultSysExHeader);
    Bytes patch = fixed.gmOff;
    patch.insert(patch.end(), fixed.patchMode.begin(), fixed.patchMode.end());
    midi.longMessages.clear();
    Choose(&window, "lstEditMode", 0); // "PATCH" is shown already
    Choose(&window, "lstEditMode", 0);
    EXPECT_EQ(midi.longMessages, (std::vector<Bytes>{patch, patch}));

    // An editor that selects the shown mode sends nothing; another mode is sent and shown.
    window.SelectEditMode(EditMode::Patch);
    EXPECT_EQ(midi.longMessages.size(), 2u);
    window.SelectEditMode(EditMode::Gm);
    ASSERT_EQ(midi.longMessages.size(), 3u);
    EXPECT_EQ(midi.longMessages[2], fixed.gmOn);
    EXPECT_EQ(Find<QComboBox>(&window, "lstEditMode")->currentIndex(), 2);
    EXPECT_EQ(session.CurrentEditMode(), EditMode::Gm);
}

TEST_F(TransferTest, ThruRechannelsNotesInPerformanceModeAndDropsProgramChanges) {
    Find<QCheckBox>(&window, "chkThru")->click();
    window.ReportChannel(2);
    Choose(&window, "lstEditMode", 1);
    midi.sent.clear();
    midi.DeliverShort(0x000005C0); // C0 05
    midi.DeliverShort(0x00643C93); // 93 3C 64
    midi.DeliverShort(0x000000F8); // clock
    midi.DeliverShort(0x00001AD4); // D4 1A
    ASSERT_TRUE(WaitFor([&] { return midi.shortHandled == 4; }));
    ASSERT_EQ(midi.sent.size(), 2u);
    EXPECT_EQ(midi.sent[0], (Bytes{0x92, 0x3C, 0x64}));
    EXPECT_EQ(midi.sent[1], (Bytes{0xD2, 0x1A}));

    // Patch mode passes the channel unchanged; thru off passes nothing.
    Choose(&window, "lstEditMode", 0);
    midi.sent.clear();
    midi.DeliverShort(0x00643C93);
    ASSERT_TRUE(WaitFor([&] { return midi.shortHandled == 5; }));
    ASSERT_EQ(midi.sent.size(), 1u);
    EXPECT_EQ(midi.sent[0], (Bytes{0x93, 0x3C, 0x64}));
    Find<QCheckBox>(&window, "chkThru")->click();
    midi.sent.clear();
    midi.DeliverShort(0x00643C93);
    ASSERT_TRUE(WaitFor([&] { return midi.shortHandled == 6; }));
    EXPECT_TRUE(midi.sent.empty());
}

TEST_F(TransferTest, TestButtonPlaysWhileHeld) {
    window.SetChannel(4);
    QWidget* test = Find(&window, "cmdTest");
    QTest::mousePress(test, Qt::LeftButton);
    EXPECT_TRUE(Find<Lamp>(&window, "shpLED_1")->IsOn());
    QTest::mouseRelease(test, Qt::LeftButton);
    EXPECT_FALSE(Find<Lamp>(&window, "shpLED_1")->IsOn());
    test->setFocus();
    QTest::keyPress(test, Qt::Key_A);
    QTest::keyRelease(test, Qt::Key_A);
    EXPECT_EQ(midi.notes, (std::vector<int>{0x94, -0x94, 0x94, -0x94}));

    // A thru pulse running when the note starts ends with it; no lamp is left lit.
    Find<QCheckBox>(&window, "chkThru")->click();
    ASSERT_TRUE(WaitFor([&] { return !Find<Lamp>(&window, "shpLED_3")->IsOn(); }));
    midi.DeliverShort(0x00643C90);
    ASSERT_TRUE(WaitFor([&] { return Find<Lamp>(&window, "shpLED_3")->IsOn(); }, 1000));
    QTest::mousePress(test, Qt::LeftButton);
    QTest::mouseRelease(test, Qt::LeftButton);
    EXPECT_FALSE(Find<Lamp>(&window, "shpLED_3")->IsOn());
    EXPECT_FALSE(Find<Lamp>(&window, "shpLED_1")->IsOn());
}

TEST_F(TransferTest, ChannelSliderFollowsTheMouse) {
    QWidget* slider = Find(&window, "picChannel");
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, y));
    EXPECT_EQ(session.Channel().tx, 15);
    EXPECT_EQ(Text(&window, "lblChn"), "Ch.16");
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_EQ(session.Channel().tx, 14);
}

TEST_F(TransferTest, CheckSaysWhenTheInstrumentDoesNotAnswerRight) {
    Click(&window, "cmdCheck");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "Sorry, no answer.");
    midi.respond = [](ByteView) { return Bytes(5, 0x41); };
    Click(&window, "cmdCheck");
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1], "Receive data error.");
    // A mode outside 0..2 is a bad answer too.
    midi.respond = [](ByteView) {
        return BuildDt1(kDefaultSysExHeader, {0, 0, 0, 0}, Bytes{0x05});
    };
    Click(&window, "cmdCheck");
    ASSERT_EQ(dialogs.messages.size(), 3u);
    EXPECT_EQ(dialogs.messages[2], "Receive data error.");
    EXPECT_TRUE(dialogs.informations.empty()); // failures are warnings
    EXPECT_TRUE(Idle());
}

TEST_F(TransferTest, ClosingIsRefusedWhileReceiving) {
    Click(&window, "cmdExec");
    EXPECT_FALSE(window.close());
    Click(&window, "cmdExec");
    EXPECT_TRUE(window.close());
    EXPECT_EQ(midi.closes, 1);
}

} // namespace
} // namespace orvex::testing
