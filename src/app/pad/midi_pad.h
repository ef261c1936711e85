// frmMidiPad, "The Midi Pad": a square that plays notes (across the note, down the velocity) with
// a sound brush of chord intervals, four sliders for bend, aftertouch and controllers, and Panic.
#pragma once

#include "app/common/accessibility.h"
#include "app/common/editor_host.h"
#include "engine/editing/pad_model.h"

#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

namespace orvex {

class SendLed;
class PadArea;
class PadSliderTrack;

class MidiPad : public QWidget {
    Q_OBJECT
public:
    explicit MidiPad(EditorHost& host, QWidget* parent = nullptr);

    const PadModel& Model() const { return model_; }
    PadArea* Pad() const { return picSound_; }
    PadSliderTrack* Track(int slider) const { return tracks_[static_cast<std::size_t>(slider)]; }

    // Pad and knob events in pad units (0..127 across and down) and knob pixels, as the mouse
    // gives them; public for the pad area and the tests.
    void PadPress(double x, double y, int buttons);
    void PadMove(double x, double y, int buttons);
    void PadRelease(int button);
    void PadDoubleClick();
    void PadKeyRelease();
    void KnobPress(int slider, int yInKnob, int buttons);
    void KnobMove(int slider, int yInKnob, int buttons);
    void KnobRelease(int slider);
    void Panic();
    // A slider moved from the keyboard or a screen reader: to `value` (0..127) and sent; with
    // `letGo` the knob is let go as after a drag (the bend springs back).
    void MoveSlider(int slider, int value, bool letGo);
    int SliderValueOf(int slider) const;
    // The note the pad's keys play, and its velocity; Space sounds it while held.
    void MoveKeyNote(int noteStep, int velocityStep);
    void KeyNote(bool down);
    int KeyNoteNumber() const { return keyNote_; }
    int KeyVelocity() const { return keyVelocity_; }

    // A click on slider label 1..3: shows the controller list for it, or hides it again.
    void ToggleControllerList(int slider);
    void ChooseController(int entry);
    void ToggleBrushList();
    void ChooseBrush(int entry);

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Play(const PadOutput& out);
    void ShowReadOuts(double x, double y);
    // lblChn: the transmit channel as 1 to 16.
    void ShowChannel();
    int Channel() const { return host_.SharedSession().Channel().tx; }

    EditorHost& host_;
    PadModel model_;
    PadArea* picSound_ = nullptr;
    std::array<PadSliderTrack*, kPadSliders> tracks_{};
    std::array<QLabel*, kPadSliders> sliderLabels_{}; // lblBend, lblSld1..3
    QListWidget* lstCC_ = nullptr;
    QListWidget* lstSndBrush_ = nullptr;
    QLabel* lblSndBrush_ = nullptr;
    QLabel* lblChn_ = nullptr;
    QLabel* lblPitch_ = nullptr;
    QLabel* lblVelo_ = nullptr;
    SendLed* shpLed_ = nullptr;
    QPushButton* cmdPanic_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
    int listSlider_ = 0;
    int keyNote_ = 60;
    int keyVelocity_ = 100;
    bool keyNoteDown_ = false;
    bool suppressListClick_ = false;
    bool placed_ = false;
};

// What the main window's and the editors' right click on Test calls: shows the pad, building it
// anew after it was closed (a closed pad forgets its state, as a fresh load does).
std::function<void()> MidiPadOpener(EditorHost& host);

// picSound: the pad, drawn with its octave lines (lnPitch0..9) and velocity lines (lnVelo0..2).
// From the keyboard the arrows choose a note (left and right a semitone, up and down the
// velocity) and Space plays it while held.
class PadArea : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    explicit PadArea(MidiPad& pad, QWidget* parent);
    // Pixel position to pad units, 0..127 both ways.
    QPointF ToPad(QPointF pixel) const;
    QPointF ToPixel(QPointF pad) const;
    QSize sizeHint() const override { return {256, 256}; }

    QAccessible::Role AccessibleRole() const override { return QAccessible::PushButton; }
    QString AccessibleText(QAccessible::Text which) const override;
    QStringList AccessibleActions() const override;
    void DoAccessibleAction(const QString& action) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    MidiPad& pad_;
};

// One slider: the track with its marks (lnScale0..2) and the knob (picSlider). Tab reaches it;
// the arrows move it a step, Page Up and Page Down eight (the bend springs back when the key is
// let go, as when the mouse lets go).
class PadSliderTrack : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    static constexpr int kKnobHeight = 16;
    static constexpr int kTrackHeight = 200;
    static constexpr int kMarkTop = 12, kMarkMiddle = 100, kMarkBottom = 188;
    PadSliderTrack(MidiPad& pad, int slider, QWidget* parent);
    QWidget* Knob() const { return knob_; }
    void PlaceKnob(int knobTop);
    QSize sizeHint() const override { return {34, kTrackHeight}; }

    QAccessible::Role AccessibleRole() const override { return QAccessible::Slider; }
    QString AccessibleText(QAccessible::Text which) const override;
    bool AccessibleRange(int& min, int& max, int& step) const override;
    int AccessibleValue() const override;
    void SetAccessibleValue(int value) override;
    QStringList AccessibleActions() const override;
    void DoAccessibleAction(const QString& action) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    MidiPad& pad_;
    int slider_;
    QWidget* knob_;
};

} // namespace orvex
