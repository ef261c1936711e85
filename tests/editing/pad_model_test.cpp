// The MIDI pad's message sequences: notes with the brush, legato drags, sliders and Panic.
#include "engine/editing/pad_model.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using Messages = std::vector<ShortMessage>;

// The status byte is the lowest byte of the packed value, then note and velocity: channel 0, note
// 64, velocity 64 gives 404090h. Channels count from 0.
ShortMessage On(int ch, int note, int velocity) {
    return PackShort(0x90 | ch, note, velocity);
}
ShortMessage Off(int ch, int note, int velocity) {
    return PackShort(0x80 | ch, note, velocity);
}

TEST(PadModel, CentreLeftClickRoundsHalvesToEvenAndLatches) {
    PadModel pad;
    // Both axes end in a half: the note 63.5 goes to the even 64, and the velocity 127 - 63.5 =
    // 63.5 does too. PadNote(62.5) below goes down to 62 by the same rule.
    const PadOutput press = pad.Press(63.5, 63.5, PadLeft, 0);
    EXPECT_EQ(press.messages, (Messages{0x404090u}));
    EXPECT_EQ(press.led, PadLed::On);
    EXPECT_TRUE(pad.NotesLatched());
    EXPECT_TRUE(pad.Release(PadLeft).messages.empty()) << "left-button notes keep sounding";
    EXPECT_FALSE(pad.MouseIsDown());
    EXPECT_EQ(PadNote(62.5), 62);
    // Velocity falls as y grows, so the top edge is the loudest.
    EXPECT_EQ(PadVelocity(0), 127);
    EXPECT_EQ(PadVelocity(127), 0);
}

TEST(PadModel, RightDragPlaysLegatoWithTheBrush) {
    PadModel pad;
    pad.SelectBrush(1); // fifths
    Messages sent;
    auto add = [&](const PadOutput& o) {
        sent.insert(sent.end(), o.messages.begin(), o.messages.end());
    };
    // y 27 gives velocity 127 - 27 = 100, and the brush adds a note seven semitones up.
    add(pad.Press(40, 27, PadRight, 3));
    add(pad.Move(41, 27, PadRight));
    add(pad.Move(41.2, 27, PadRight)); // same note and velocity: nothing
    add(pad.Move(42, 27, PadRight));
    add(pad.Move(200, 27, PadRight)); // off the pad: ignored
    add(pad.Release(PadRight));
    // At each change of note the new pair starts before the old pair ends, which makes the line
    // legato. The move off the pad leaves 42 and 49 sounding, so the release still has to end
    // them.
    EXPECT_EQ(sent, (Messages{On(3, 40, 100), On(3, 47, 100), Off(3, 40, 100), Off(3, 47, 100),
                              On(3, 41, 100), On(3, 48, 100), Off(3, 41, 100), Off(3, 48, 100),
                              On(3, 42, 100), On(3, 49, 100), Off(3, 42, 100), Off(3, 49, 100)}));
    EXPECT_FALSE(pad.NotesLatched());
}

TEST(PadModel, LeftDragPaintsATrailWithoutNoteOffs) {
    PadModel pad;
    pad.Press(10, 0, PadLeft, 0);
    // With the left button the old note gets no note-off, so a drag piles up sounding notes until
    // something silences them.
    EXPECT_EQ(pad.Move(11, 0, PadLeft).messages, (Messages{On(0, 11, 127)}));
    pad.Release(PadLeft);
    EXPECT_TRUE(pad.Move(12, 0, 0).messages.empty()) << "moving without a press plays nothing";
}

TEST(PadModel, BrushChordNotesWrapAtTheTopOfTheRange) {
    PadModel pad;
    pad.SelectBrush(7); // sus 4
    EXPECT_EQ(pad.Press(120, 0, PadLeft, 0).messages,
              (Messages{On(0, 120, 127), On(0, 125, 127), On(0, 127, 127), On(0, 4, 127)}));
    EXPECT_EQ(pad.WithBrush(On(0, 125, 1)),
              (Messages{On(0, 125, 1), On(0, 2, 1), On(0, 4, 1), On(0, 9, 1)}));
}

TEST(PadModel, ReleaseUsesTheBrushInForceThen) {
    PadModel pad;
    pad.Press(60, 27, PadRight, 1); // one note
    pad.SelectBrush(2);             // Major
    // The model expands the base note again at release, so the offs follow the Major brush,
    // although the press started note 60 alone.
    EXPECT_EQ(pad.Release(PadRight).messages,
              (Messages{Off(1, 60, 100), Off(1, 64, 100), Off(1, 67, 100)}));
}

TEST(PadModel, DoubleClickResendsOnlyWhenNoPressIsOpen) {
    PadModel pad;
    pad.Press(50, 27, PadLeft, 0);
    EXPECT_TRUE(pad.DoubleClick().messages.empty());
    pad.Release(PadLeft);
    // The double click repeats the last note and opens a new press, which then needs its own
    // release.
    EXPECT_EQ(pad.DoubleClick().messages, (Messages{On(0, 50, 100)}));
    EXPECT_TRUE(pad.MouseIsDown());
}

TEST(PadModel, KeyReleaseSendsAllSoundOffEvenWithNothingSounding) {
    PadModel pad;
    const PadOutput o = pad.KeyRelease(5);
    EXPECT_EQ(o.messages, (Messages{PackShort(0xB5, 0x78, 0x00)}));
    EXPECT_EQ(o.led, PadLed::Off);
    pad.Press(1, 1, PadLeft, 5);
    // Silencing the channel also drops the latch, because the left-button note no longer sounds.
    pad.KeyRelease(5);
    EXPECT_FALSE(pad.NotesLatched());
}

TEST(PadModel, PanicSendsThirtyTwoMessagesInOrderAndCentresTheKnobs) {
    PadModel pad;
    for (int s = 0; s < kPadSliders; ++s) {
        pad.SetSliderGeometry(s, 10, 60, 110);
    }
    pad.KnobPress(2, 5, PadLeft, 0);
    // Mouse positions are relative to the knob. From the press at 5 to -50 is 55 up, so the knob
    // would go from 60 to 5 and is held at its upper limit of 10.
    pad.KnobMove(2, -50, PadLeft, 0);
    EXPECT_EQ(pad.Slider(2).knobTop, 10);
    const PadOutput o = pad.Panic();
    ASSERT_EQ(o.messages.size(), 32u);
    for (int ch = 0; ch < 16; ++ch) {
        // Each channel gets All Sound Off (78h) first and Reset All Controllers (79h) second.
        EXPECT_EQ(o.messages[static_cast<std::size_t>(2 * ch)], PackShort(0xB0 | ch, 0x78, 0));
        EXPECT_EQ(o.messages[static_cast<std::size_t>(2 * ch + 1)], PackShort(0xB0 | ch, 0x79, 0));
    }
    EXPECT_EQ(pad.Slider(2).knobTop, 60);
    EXPECT_FALSE(pad.SliderDragging());
    EXPECT_FALSE(pad.MouseIsDown());
}

TEST(PadModel, SlidersSendTheirKindAndBendSpringsBack) {
    PadModel pad;
    for (int s = 0; s < kPadSliders; ++s) {
        pad.SetSliderGeometry(s, 0, 50, 100);
    }
    EXPECT_EQ(SliderValue(0, 0, 100), 127);
    EXPECT_EQ(SliderValue(50, 0, 100), 64) << "63.5 rounds to the even 64";
    EXPECT_EQ(SliderValue(100, 0, 100), 0);
    // Bend: press sends the centre, a drag to the top 127, the release springs back.
    EXPECT_EQ(pad.KnobPress(0, 4, PadLeft, 2).messages, (Messages{PackShort(0xE2, 0x00, 0x40)}));
    EXPECT_EQ(pad.KnobMove(0, -96, PadLeft, 2).messages, (Messages{PackShort(0xE2, 0x00, 127)}));
    // The knob has moved up under the mouse, so 4 is again the point where it was gripped. An
    // unchanged position sends nothing.
    EXPECT_TRUE(pad.KnobMove(0, 4, PadLeft, 2).messages.empty()) << "knob did not move";
    // 40h in the high data byte with 0 in the low one is the bend centre. Without this message the
    // channel would stay detuned after the drag.
    EXPECT_EQ(pad.KnobRelease(0, 2).messages, (Messages{PackShort(0xE2, 0x00, 0x40)}));
    EXPECT_EQ(pad.Slider(0).knobTop, 50);
    // Modulation, then aftertouch, then a reassigned controller.
    EXPECT_EQ(pad.KnobPress(1, 0, PadLeft, 0).messages, (Messages{PackShort(0xB0, 1, 64)}));
    EXPECT_EQ(pad.KnobMove(1, 50, PadLeft, 0).messages, (Messages{PackShort(0xB0, 1, 0)}));
    EXPECT_TRUE(pad.KnobRelease(1, 0).messages.empty());
    // Channel aftertouch has a single data byte, so the value goes first and the last byte stays
    // 0.
    EXPECT_EQ(pad.KnobPress(2, 0, PadLeft, 0).messages, (Messages{PackShort(0xD0, 64, 0)}));
    pad.KnobRelease(2, 0);
    pad.AssignController(3, 4); // Volume
    // 4 is a place in the controller list, not a controller number; it selects controller 7.
    EXPECT_EQ(pad.SliderMessage(3, 15), PackShort(0xBF, 7, 64));
    pad.AssignController(0, 4); // the bend slider cannot be reassigned
    EXPECT_EQ(pad.SliderMessage(0, 0), PackShort(0xE0, 0, 64));
    EXPECT_TRUE(pad.KnobPress(1, 0, PadRight, 0).messages.empty()) << "left button only";
}

} // namespace
} // namespace orvex
