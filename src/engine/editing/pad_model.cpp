// The MIDI pad's rules: brush, notes, sliders and Panic.
#include "engine/editing/pad_model.h"

#include <algorithm>
#include <cmath>

namespace orvex {

// Translates mouse actions on a note pad and a row of sliders into short MIDI messages and a lamp
// state, which each handler returns to its caller. Press stores the status byte and the last note;
// Move, Release and DoubleClick build on them, so a press has to come first. Notes played with the
// left button are latched and ring on until KeyRelease or Panic. Sliders follow their own press,
// move, release cycle, and share the latch flag with the pad to decide when the lamp goes out.
const std::array<PadController, kPadControllerCount> kPadControllers{{
    {"Aftertouch", "Aft", SliderKind::Aftertouch, 0},
    {"Modulation", "Mod", SliderKind::ControlChange, 1},
    {"Breath Ctrl.", "Br.C", SliderKind::ControlChange, 2},
    {"Foot Ctrl.", "Foot", SliderKind::ControlChange, 4},
    {"Volume", "Vol", SliderKind::ControlChange, 7},
    {"Pan", "Pan", SliderKind::ControlChange, 10},
    {"Expression", "Exp", SliderKind::ControlChange, 11},
    {"General-1", "Gen1", SliderKind::ControlChange, 16},
    {"General-2", "Gen2", SliderKind::ControlChange, 17},
    {"General-3", "Gen3", SliderKind::ControlChange, 18},
    {"General-4", "Gen4", SliderKind::ControlChange, 19},
}};

// Intervals are semitones above the played note, and a zero ends the list. With "dom 7", note 60
// sounds 60, 64, 67 and 70.
const std::array<PadBrush, kPadBrushCount> kPadBrushes{{
    {"one note", {0, 0, 0}},
    {"fifths", {7, 0, 0}},
    {"Major", {4, 7, 0}},
    {"dom 7", {4, 7, 10}},
    {"Maj 7", {4, 7, 11}},
    {"minor", {3, 7, 0}},
    {"min 7", {3, 7, 10}},
    {"sus 4", {5, 7, 12}},
}};

namespace {

// Round to nearest with halves to even, as the instrument's editor always did.
int RoundEven(double v) {
    const double r = std::nearbyint(v); // the default rounding mode rounds halves to even
    return static_cast<int>(r);
}

constexpr int kStatusControl = 0xB0;
constexpr int kStatusAftertouch = 0xD0;
constexpr int kStatusBend = 0xE0;
constexpr int kStatusNoteOn = 0x90;

} // namespace

// Halves go to the even neighbour: 60.5 gives note 60, 61.5 gives 62.
int PadNote(double x) {
    return std::clamp(RoundEven(x), 0, 127);
}

// The top edge is loudest: y = 0 gives 127, y = 27 gives 100.
int PadVelocity(double y) {
    return std::clamp(RoundEven(127.0 - y), 0, 127);
}

int SliderValue(int knobTop, int topLimit, int range) {
    // A slider without travel reports the centre value, which also avoids dividing by zero.
    if (range <= 0) {
        return 64;
    }
    // The top limit gives 127 and the far end 0. Halfway down a range of 100 the result is 63.5,
    // which rounds to 64, the centre of a pitch bend.
    const double v = 127.0 - 127.0 * static_cast<double>(knobTop - topLimit) / range;
    return std::clamp(RoundEven(v), 0, 127);
}

PadModel::PadModel() {
    // Set directly because AssignController refuses slider 0, which stays the bend wheel. The
    // others start as Modulation, Aftertouch and Expression, chosen by table index, so reordering
    // the table changes these defaults.
    sliders_[0].kind = SliderKind::PitchBend;
    AssignController(1, 1);
    AssignController(2, 0);
    AssignController(3, 6);
    SelectBrush(0);
}

void PadModel::SetSliderGeometry(int slider, int topLimit, int middle, int bottomLimit) {
    PadSlider& s = sliders_[static_cast<std::size_t>(slider)];
    s.topLimit = topLimit;
    s.middle = middle;
    s.bottomLimit = bottomLimit;
    // New geometry puts the knob back in the middle, without sending a message.
    s.knobTop = middle;
}

void PadModel::AppendWithBrush(std::vector<ShortMessage>& out, ShortMessage m) const {
    out.push_back(m);
    for (ShortMessage interval : brushIntervals_) {
        if (interval == 0) {
            break; // the intervals are filled from the first, so the first zero ends them
        }
        // The note is the second byte of the packed message, so an interval is added there. The
        // mask clears that byte's top bit, so notes above 127 wrap: 125 + 7 = 132 becomes 4. The
        // largest sum, 127 + 12, cannot carry into the velocity.
        out.push_back((m + interval) & 0xFF7FFFu);
    }
}

std::vector<ShortMessage> PadModel::WithBrush(ShortMessage m) const {
    std::vector<ShortMessage> out;
    AppendWithBrush(out, m);
    return out;
}

void PadModel::SelectBrush(int entry) {
    if (entry < 0 || entry >= kPadBrushCount) {
        return;
    }
    brush_ = entry;
    for (std::size_t k = 0; k < 3; ++k) {
        // Stored already shifted to the note's byte, so a fifth is 7 * 256 = 1792 and can be added
        // to a message as it is.
        brushIntervals_[k] =
            static_cast<ShortMessage>(kPadBrushes[static_cast<std::size_t>(entry)].intervals[k]) *
            256u;
    }
}

PadOutput PadModel::Press(double x, double y, int buttons, int channel) {
    PadOutput out;
    mouseIsDown_ = true;
    // Holds when the left button alone is down.
    if (buttons == PadLeft) {
        notesLatched_ = true;
    }
    // The channel, counted from 0, is kept in the status, so a drag stays on the channel of its
    // press.
    padStatus_ = kStatusNoteOn | (channel & 0x0F);
    lastNote_ = PackShort(padStatus_, PadNote(x), PadVelocity(y));
    AppendWithBrush(out.messages, lastNote_);
    out.led = PadLed::On;
    return out;
}

PadOutput PadModel::Move(double x, double y, int buttons) {
    PadOutput out;
    // Outside the pad nothing changes: the last note keeps sounding and is still known to Release.
    if (x > 127 || x < 0 || y > 127 || y < 0) {
        return out;
    }
    const ShortMessage m = PackShort(padStatus_, PadNote(x), PadVelocity(y));
    // The whole message is compared, so a change of velocity alone strikes the note again, while
    // movement within the same rounded position sends nothing.
    if (mouseIsDown_ && m != lastNote_) {
        if (buttons != PadLeft) {
            // The old note must end before the new one starts. After a pure velocity change both
            // have the same number, and a later note-off would silence the new note.
            AppendWithBrush(out.messages, NoteOffOf(lastNote_));
        }
        lastNote_ = m;
        AppendWithBrush(out.messages, m);
        out.led = PadLed::On;
    }
    return out;
}

PadOutput PadModel::Release(int button) {
    PadOutput out;
    mouseIsDown_ = false;
    // After a left-button release the notes are left ringing. The last note is kept in either
    // case, for DoubleClick to repeat.
    if (button != PadLeft) {
        AppendWithBrush(out.messages, NoteOffOf(lastNote_));
        out.led = PadLed::Off;
    }
    return out;
}

PadOutput PadModel::DoubleClick() {
    PadOutput out;
    // Repeats the last note with its old velocity, unless a press has already marked the button as
    // down, which would sound it twice.
    if (!mouseIsDown_) {
        mouseIsDown_ = true;
        AppendWithBrush(out.messages, lastNote_);
        out.led = PadLed::On;
    }
    return out;
}

PadOutput PadModel::KeyRelease(int channel) {
    PadOutput out;
    // Controller 78h is All Sound Off, sent here to one channel.
    out.messages.push_back(PackShort(kStatusControl | (channel & 0x0F), 0x78, 0x00));
    notesLatched_ = false;
    out.led = PadLed::Off;
    return out;
}

// Sends 32 messages: All Sound Off and Reset All Controllers (79h) on each of 16 channels. The
// knobs return to the middle without messages of their own.
PadOutput PadModel::Panic() {
    PadOutput out;
    for (int ch = 0; ch < 16; ++ch) {
        out.messages.push_back(PackShort(kStatusControl | ch, 0x78, 0x00));
        out.messages.push_back(PackShort(kStatusControl | ch, 0x79, 0x00));
    }
    mouseIsDown_ = false;
    notesLatched_ = false;
    sliderDragging_ = false;
    for (PadSlider& s : sliders_) {
        s.knobTop = s.middle;
    }
    out.led = PadLed::Off;
    return out;
}

ShortMessage PadModel::SliderMessage(int slider, int channel) const {
    const PadSlider& s = sliders_[static_cast<std::size_t>(slider)];
    const int value = SliderValue(s.knobTop, s.topLimit, s.Range());
    const int ch = channel & 0x0F;
    switch (s.kind) {
    case SliderKind::Aftertouch:
        return PackShort(kStatusAftertouch | ch, value, 0);
    case SliderKind::PitchBend:
        // The value fills the high seven bits of the bend and the low seven are 0, so 64 means 64
        // * 128 = 8192, no bend.
        return PackShort(kStatusBend | ch, 0, value);
    case SliderKind::ControlChange:
        break;
    }
    return PackShort(kStatusControl | ch, s.controller, value);
}

PadOutput PadModel::KnobPress(int slider, int yInKnob, int buttons, int channel) {
    PadOutput out;
    if (buttons != PadLeft) {
        return out;
    }
    grabOffset_ = yInKnob;
    sliderDragging_ = true;
    lastKnobTop_ = sliders_[static_cast<std::size_t>(slider)].knobTop;
    // The current value is sent on the press itself, before any movement.
    out.messages.push_back(SliderMessage(slider, channel));
    out.led = PadLed::On;
    return out;
}

PadOutput PadModel::KnobMove(int slider, int yInKnob, int buttons, int channel) {
    PadOutput out;
    if (buttons != PadLeft || !sliderDragging_) {
        return out;
    }
    PadSlider& s = sliders_[static_cast<std::size_t>(slider)];
    // The position is relative to the knob: grabbed at 5 and now at 12, it moves down by 7. At a
    // limit the clamped position stops changing, so no repeated messages go out.
    const int newTop = std::clamp(s.knobTop + (yInKnob - grabOffset_), s.topLimit, s.bottomLimit);
    if (newTop != lastKnobTop_) {
        s.knobTop = newTop;
        lastKnobTop_ = newTop;
        out.messages.push_back(SliderMessage(slider, channel));
        out.led = PadLed::On;
    }
    return out;
}

PadOutput PadModel::KnobRelease(int slider, int channel) {
    PadOutput out;
    sliderDragging_ = false;
    if (slider == 0) {
        // The bend wheel springs back to its centre.
        sliders_[0].knobTop = sliders_[0].middle;
        out.messages.push_back(SliderMessage(0, channel));
        out.led = PadLed::On;
    }
    // Runs last so that it overrides the On set for the bend wheel: the lamp stays lit only while
    // pad notes are latched.
    if (!notesLatched_) {
        out.led = PadLed::Off;
    }
    return out;
}

void PadModel::AssignController(int slider, int entry) {
    // An invalid slider or entry leaves the assignment as it was. A valid one keeps the knob's
    // position and sends nothing.
    if (slider < 1 || slider >= kPadSliders || entry < 0 || entry >= kPadControllerCount) {
        return;
    }
    PadSlider& s = sliders_[static_cast<std::size_t>(slider)];
    const PadController& c = kPadControllers[static_cast<std::size_t>(entry)];
    s.kind = c.kind;
    s.controller = c.controller;
    s.listIndex = entry;
}

} // namespace orvex
