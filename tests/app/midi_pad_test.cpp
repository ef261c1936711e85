// The MIDI pad window: notes from mouse clicks, the slider labels' controller list, the brush
// list, knobs, Panic and the key release, each as the bytes that go out.
#include "app/pad/midi_pad.h"
#include "editor_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::TestHost;

// Each test gets its own MidiPad joined to its own TestHost, so the messages recorded in
// host.link.sent come from that pad alone. The tests act on child widgets found by object name, or
// on the pad itself, and then compare the recorded bytes, the label texts, the model or the
// virtual instrument's sounding notes. SetUp shows the window and empties the record before the
// test body runs, so message counts start at zero. The transmit channel lives in the host's
// session and is zero-based; tests change it there, between actions.
class MidiPadTest : public ::testing::Test {
protected:
    TestHost host;
    // Declared after host because members are built in order and destroyed in reverse: the pad
    // needs a live host for its whole life.
    MidiPad pad{host};

    void SetUp() override {
        pad.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pad));
        host.link.sent.clear();
    }
    // findChild returns null for an unknown name, and the casts in the tests check no type, so
    // these names must match the object names the pad gives its widgets.
    QWidget* Child(const char* name) { return pad.findChild<QWidget*>(QString::fromLatin1(name)); }
    // The two button arguments differ by event: a press has its button in held, a release no
    // longer does, and a move has NoButton with the dragging button in held. sendEvent delivers
    // before it returns, so the bytes can be checked on the next line.
    void Mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons held) {
        QMouseEvent e(type, pos, w->mapToGlobal(pos), button, held, {});
        QApplication::sendEvent(w, &e);
    }
};

TEST_F(MidiPadTest, ShowsItsCaptionAndStartState) {
    EXPECT_EQ(pad.windowTitle(), QStringLiteral("The Midi Pad"));
    EXPECT_EQ(static_cast<QLabel*>(Child("lblBend"))->text(), QStringLiteral("Bend"));
    EXPECT_EQ(static_cast<QLabel*>(Child("lblSld1"))->text(), QStringLiteral("Mod"));
    EXPECT_EQ(static_cast<QLabel*>(Child("lblSld2"))->text(), QStringLiteral("Aft"));
    EXPECT_EQ(static_cast<QLabel*>(Child("lblSld3"))->text(), QStringLiteral("Exp"));
    EXPECT_EQ(static_cast<QLabel*>(Child("lblSndBrush"))->text(), QStringLiteral("one note"));
    EXPECT_EQ(static_cast<QLabel*>(Child("lblPitch"))->text(), QStringLiteral("C-1"));
    EXPECT_EQ(static_cast<QPushButton*>(Child("cmdPanic"))->text(), QStringLiteral("&Panic"));
    EXPECT_FALSE(Child("lstCC")->isVisible());
}

TEST_F(MidiPadTest, ClicksPlayOnTheChannelOfTheMoment) {
    PadArea* area = pad.Pad();
    // 63.5 is halfway between 0 and 127, the range of a MIDI data byte.
    const QPoint centre = area->ToPixel(QPointF(63.5, 63.5)).toPoint();
    host.session.Channel().tx = 3;
    Mouse(area, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    Mouse(area, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    // Press and release together leave one message: letting go of the mouse sends nothing, and the
    // note sounds on until the key release below.
    ASSERT_EQ(host.link.sent.size(), 1u);
    // Note-on status 0x90 plus zero-based channel 3.
    EXPECT_EQ(host.link.sent[0][0], 0x93);
    EXPECT_TRUE(host.link.jv.NoteSounding(3, host.link.sent[0][1]));
    // Changed while the note sounds: the key release then sends controller 0x78, All Sound Off,
    // with status 0xB0 + 4 = 0xB4.
    host.session.Channel().tx = 4;
    QTest::keyRelease(area, Qt::Key_A);
    EXPECT_EQ(host.link.sent.back(), (Bytes{0xB4, 0x78, 0x00})) << "read afresh";
    EXPECT_EQ(static_cast<QLabel*>(Child("lblVelo"))->text().toInt(), host.link.sent[0][2]);
}

TEST_F(MidiPadTest, ActivationShowsTheTransmitChannelOneToSixteen) {
    auto* lblChn = static_cast<QLabel*>(Child("lblChn"));
    EXPECT_EQ(lblChn->text(), QStringLiteral("1"));
    // The label starts at "1", so channel 0 comes last, where it proves a change back from "16".
    for (const auto& [tx, shown] : {std::pair{11, "12"}, std::pair{15, "16"}, std::pair{0, "1"}}) {
        host.session.Channel().tx = tx;
        // Deactivating first makes the next call a real activation; a window that is already
        // active would get no new activation event.
        QApplication::setActiveWindow(nullptr);
        QApplication::setActiveWindow(&pad);
        const QLatin1String want(shown); // clang 14 captures no structured binding
        EXPECT_TRUE(testing::WaitFor([&] { return lblChn->text() == want; }))
            << "channel " << tx << " shows " << lblChn->text().toStdString();
    }
}

TEST_F(MidiPadTest, EscapeClosesThePadButFirstAnOpenList) {
    QApplication::setActiveWindow(&pad);
    QTest::mouseClick(Child("lblSndBrush"), Qt::LeftButton);
    auto* brushes = static_cast<QListWidget*>(Child("lstSndBrush"));
    ASSERT_TRUE(brushes->isVisible());
    QTest::keyClick(brushes, Qt::Key_Escape);
    EXPECT_FALSE(brushes->isVisible());
    EXPECT_TRUE(pad.isVisible()) << "the first Escape closes only the list";
    QTest::keyPress(pad.Pad(), Qt::Key_Escape); // its release goes to the next window
    EXPECT_FALSE(pad.isVisible());
    EXPECT_EQ(host.link.sent.size(), 0u) << "closing sends nothing";
}

TEST_F(MidiPadTest, SliderLabelTogglesTheControllerList) {
    QWidget* label = Child("lblSld1");
    auto* list = static_cast<QListWidget*>(Child("lstCC"));
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->currentRow(), 1) << "the slider's own entry, not a choice";
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(pad.Model().Slider(1).listIndex, 1);
    EXPECT_TRUE(host.link.sent.empty());

    QTest::mouseClick(label, Qt::LeftButton);
    QListWidgetItem* volume = list->item(4);
    // Item views take mouse input on their viewport, and visualItemRect is in viewport
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(volume).center());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(static_cast<QLabel*>(label)->text(), QStringLiteral("Vol"));
    EXPECT_TRUE(host.link.sent.empty()) << "choosing sends nothing";
    // The choice shows in the next message built for the slider: control change 0xB0, controller 7
    // (volume), value 64.
    EXPECT_EQ(pad.Model().SliderMessage(1, 0), PackShort(0xB0, 7, 64));
}

TEST_F(MidiPadTest, TheListsOpenFromTheKeyboardToo) {
    QApplication::setActiveWindow(&pad);
    QWidget* label = Child("lblSld3");
    label->setFocus();
    QTest::keyClick(label, Qt::Key_Space);
    auto* list = static_cast<QListWidget*>(Child("lstCC"));
    ASSERT_TRUE(list->isVisible());
    // One step up ends at index 5, so the list opened on row 6, the slider's current entry.
    QTest::keyClick(list, Qt::Key_Up); // from Expression to Pan
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(static_cast<QLabel*>(label)->text(), QStringLiteral("Pan"));
    EXPECT_EQ(pad.Model().Slider(3).listIndex, 5);
}

TEST_F(MidiPadTest, BrushListChordAndPanic) {
    QTest::mouseClick(Child("lblSndBrush"), Qt::LeftButton);
    auto* brushes = static_cast<QListWidget*>(Child("lstSndBrush"));
    ASSERT_TRUE(brushes->isVisible());
    QTest::mouseClick(brushes->viewport(), Qt::LeftButton, {},
                      brushes->visualItemRect(brushes->item(2)).center());
    EXPECT_EQ(static_cast<QLabel*>(Child("lblSndBrush"))->text(), QStringLiteral("Major"));
    // Called directly so that the root is exactly 60; a major chord adds 4 and 7 semitones, giving
    // 64 and 67.
    pad.PadPress(60, 27, PadRight);
    ASSERT_EQ(host.link.sent.size(), 3u);
    EXPECT_EQ(host.link.sent[1][1], 64);
    EXPECT_EQ(host.link.sent[2][1], 67);
    host.link.sent.clear();
    QTest::mouseClick(Child("cmdPanic"), Qt::LeftButton);
    // Two messages for each of 16 channels: All Sound Off (0x78), then Reset All Controllers
    // (0x79). Channel c has indexes 2c and 2c + 1, so index 31 is the second message of channel
    // 15, status 0xBF.
    ASSERT_EQ(host.link.sent.size(), 32u);
    EXPECT_EQ(host.link.sent[0], (Bytes{0xB0, 0x78, 0x00}));
    EXPECT_EQ(host.link.sent[1], (Bytes{0xB0, 0x79, 0x00}));
    EXPECT_EQ(host.link.sent[31], (Bytes{0xBF, 0x79, 0x00}));
    EXPECT_FALSE(host.link.jv.NoteSounding(0, 60));
}

TEST_F(MidiPadTest, BendKnobSpringsBackWhenLetGo) {
    QWidget* knob = Child("picSlider0");
    const int top = knob->y();
    Mouse(knob, QEvent::MouseButtonPress, QPoint(5, 4), Qt::LeftButton, Qt::LeftButton);
    // Positions are relative to the knob, so -60 lies above its top edge, 64 pixels up from the
    // press.
    Mouse(knob, QEvent::MouseMove, QPoint(5, -60), Qt::NoButton, Qt::LeftButton);
    EXPECT_LT(knob->y(), top);
    Mouse(knob, QEvent::MouseButtonRelease, QPoint(5, -60), Qt::LeftButton, Qt::NoButton);
    ASSERT_GE(host.link.sent.size(), 3u);
    // Pitch bend sends its low seven bits first: 0x00, 0x40 is 64 * 128 = 8192, the centre. The
    // press already sends it, before any movement.
    EXPECT_EQ(host.link.sent.front(), (Bytes{0xE0, 0x00, 0x40}));
    // Index 2 is the high data byte, so a value above 0x40 means the bend went upwards.
    EXPECT_GT(host.link.sent[1][2], 0x40);
    EXPECT_EQ(host.link.sent.back(), (Bytes{0xE0, 0x00, 0x40}));
    EXPECT_EQ(knob->y(), top);
    // Aftertouch goes out as two bytes.
    QWidget* aftertouch = Child("picSlider2");
    Mouse(aftertouch, QEvent::MouseButtonPress, QPoint(5, 4), Qt::LeftButton, Qt::LeftButton);
    // Channel pressure has one data byte, unlike the three-byte bend message; the press alone
    // sends the knob's value.
    EXPECT_EQ(host.link.sent.back(), (Bytes{0xD0, 0x40}));
    Mouse(aftertouch, QEvent::MouseButtonRelease, QPoint(5, 4), Qt::LeftButton, Qt::NoButton);
}

} // namespace
} // namespace orvex
