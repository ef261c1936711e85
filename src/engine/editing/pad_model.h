// The MIDI pad without its window: notes from the pad with the sound brush, the four sliders and
// Panic, as a small state machine that returns the short messages to send.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orvex {

// A short message packed as status + data1 x 256 + data2 x 65536.
using ShortMessage = std::uint32_t;

constexpr ShortMessage PackShort(int status, int data1, int data2) {
    return static_cast<ShortMessage>((status & 0xFF) | ((data1 & 0xFF) << 8) |
                                     ((data2 & 0xFF) << 16));
}
// The note-off of a packed note-on: 9nh becomes 8nh, note and velocity stay.
constexpr ShortMessage NoteOffOf(ShortMessage noteOn) {
    return noteOn & 0xFFFFEFu;
}

// Mouse buttons as the pad sees them (held buttons are a mask of these).
enum PadButton : int { PadLeft = 1, PadRight = 2, PadMiddle = 4 };

enum class SliderKind { ControlChange = 0, Aftertouch = 1, PitchBend = 2 };

struct PadController {
    std::string_view text;      // the controller list's entry
    std::string_view shortName; // shown in the slider's label
    SliderKind kind;
    int controller; // for control changes
};
inline constexpr int kPadControllerCount = 11;
extern const std::array<PadController, kPadControllerCount> kPadControllers;

struct PadBrush {
    std::string_view text;
    std::array<int, 3> intervals; // semitones above the played note, 0 = none
};
inline constexpr int kPadBrushCount = 8;
extern const std::array<PadBrush, kPadBrushCount> kPadBrushes;

// Colour of the send LED after an event.
enum class PadLed { Unchanged, On, Off };

struct PadOutput {
    std::vector<ShortMessage> messages;
    PadLed led = PadLed::Unchanged;
};

// The note under pad coordinate x and the velocity under y (0..127, top = 0), rounded to the
// nearest whole number with halves to even.
int PadNote(double x);
int PadVelocity(double y);

// 127 - 127 x (knobTop - topLimit) / range, rounded with halves to even: the top mark gives 127,
// the middle mark 64, the bottom mark 0. A range of 0 gives 64.
int SliderValue(int knobTop, int topLimit, int range);

inline constexpr int kPadSliders = 4;

struct PadSlider {
    int topLimit = 0;
    int middle = 0;
    int bottomLimit = 0;
    int knobTop = 0;
    SliderKind kind = SliderKind::ControlChange;
    int controller = 0;
    int listIndex = -1; // entry of the controller list; -1 for the fixed bend slider
    int Range() const { return bottomLimit - topLimit; }
};

class PadModel {
public:
    // Slider 0 is pitch bend; sliders 1-3 are Modulation, Aftertouch and Expression; brush
    // "one note".
    PadModel();

    // Mark positions of a slider (knob tops at the top, middle and bottom marks); the knob goes
    // to the middle mark.
    void SetSliderGeometry(int slider, int topLimit, int middle, int bottomLimit);
    const PadSlider& Slider(int slider) const { return sliders_[static_cast<std::size_t>(slider)]; }

    // Pad events; `buttons` is the mask of buttons held (with the one just pressed), `channel`
    // the transmit channel at this moment.
    PadOutput Press(double x, double y, int buttons, int channel);
    PadOutput Move(double x, double y, int buttons);
    PadOutput Release(int button);
    PadOutput DoubleClick();
    PadOutput KeyRelease(int channel);
    PadOutput Panic();

    // The brush's note and its chord notes: m, then (m + interval) AND FF7FFFh for each interval
    // set, so a chord note above 127 wraps round to the bottom.
    std::vector<ShortMessage> WithBrush(ShortMessage m) const;
    void SelectBrush(int entry);
    int Brush() const { return brush_; }

    // Knob drag of a slider: `yInKnob` is the mouse's y inside the knob.
    PadOutput KnobPress(int slider, int yInKnob, int buttons, int channel);
    PadOutput KnobMove(int slider, int yInKnob, int buttons, int channel);
    PadOutput KnobRelease(int slider, int channel);
    // Gives slider 1..3 a controller of the list; nothing is sent.
    void AssignController(int slider, int entry);
    // The message of a slider's current value.
    ShortMessage SliderMessage(int slider, int channel) const;

    ShortMessage LastNote() const { return lastNote_; }
    bool MouseIsDown() const { return mouseIsDown_; }
    bool NotesLatched() const { return notesLatched_; }
    bool SliderDragging() const { return sliderDragging_; }

private:
    void AppendWithBrush(std::vector<ShortMessage>& out, ShortMessage m) const;

    ShortMessage lastNote_ = 0;
    int padStatus_ = 0x90;
    bool mouseIsDown_ = false;
    bool notesLatched_ = false;
    bool sliderDragging_ = false;
    int grabOffset_ = 0;
    int lastKnobTop_ = 0;
    int brush_ = 0;
    std::array<ShortMessage, 3> brushIntervals_{}; // semitones x 256
    std::array<PadSlider, kPadSliders> sliders_{};
};

} // namespace orvex
