// The MIDI pad window.
#include "app/pad/midi_pad.h"

#include "app/editors/value_controls.h"
#include "engine/params/display_rules.h"

#include <QAccessibleActionInterface>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace orvex {

namespace {

// Turns mouse, keyboard and screen-reader input on a square pad and a row of sliders into short
// MIDI messages. PadArea and PadSliderTrack translate events into pad units or knob offsets and
// call MidiPad, which asks model_ what they mean and hands the returned PadOutput to Play for
// sending and for the lamp. Keys and accessibility actions imitate mouse gestures, so they pass
// through the same model calls. Pad coordinates run from 0 to 127 with y downward, so velocity is
// 127 minus y. The two pop-up lists are child widgets opened, closed and answered through the
// event filter.
int ButtonMask(Qt::MouseButtons buttons) {
    int mask = 0;
    if (buttons & Qt::LeftButton) {
        mask |= PadLeft;
    }
    if (buttons & Qt::RightButton) {
        mask |= PadRight;
    }
    if (buttons & Qt::MiddleButton) {
        mask |= PadMiddle;
    }
    return mask;
}

// A release event names the one button let go, whereas ButtonMask describes the set still held, so
// the two need separate translations.
int ButtonOf(Qt::MouseButton b) {
    return b == Qt::LeftButton ? PadLeft : b == Qt::RightButton ? PadRight : PadMiddle;
}

// A clickable label that Tab reaches and Space or Enter opens, with its focus shown. A click
// does not take the focus, so a second click finds its list still open and closes it.
void MakeKeyboardLabel(QLabel* label) {
    label->setFocusPolicy(Qt::TabFocus);
    label->setStyleSheet(QStringLiteral("QLabel:focus { border: 1px solid palette(highlight); }"));
}

// The object name is what lets code outside find the label; the minimum width keeps the row steady
// while short and long values alternate.
QLabel* ReadOut(QWidget* parent, const char* name, const QString& tip) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameShape(QFrame::StyledPanel);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumWidth(48);
    l->setToolTip(tip);
    return l;
}

} // namespace

std::function<void()> MidiPadOpener(EditorHost& host) {
    // The opener is copied into several places, and the shared pointer makes all copies refer to
    // one pad. The QPointer inside turns null when closing deletes the window, so the next call
    // builds a new one.
    auto window = std::make_shared<QPointer<MidiPad>>();
    return [&host, window] {
        if (window->isNull()) {
            *window = new MidiPad(host, host.MainWidget());
            (*window)->setAttribute(Qt::WA_DeleteOnClose);
            host.AddChildWindow(*window);
        }
        (*window)->show();
        (*window)->setWindowState((*window)->windowState() & ~Qt::WindowMinimized);
        (*window)->raise();
        (*window)->activateWindow();
    };
}

// Builds the controls from left to right, then the hidden lists, and sets the first texts last,
// when the labels and lists they touch exist.
MidiPad::MidiPad(EditorHost& host, QWidget* parent) : QWidget(parent, Qt::Window), host_(host) {
    setObjectName("frmMidiPad");
    setWindowTitle(QStringLiteral("The Midi Pad"));
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(10);

    picSound_ = new PadArea(*this, this);
    root->addWidget(picSound_, 0, Qt::AlignTop);

    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    auto* sliders = new QGridLayout;
    sliders->setHorizontalSpacing(4);
    // Slider 0 is the pitch bend with a fixed label; the others carry a controller that the user
    // can change through their label.
    for (int i = 0; i < kPadSliders; ++i) {
        auto* track = new PadSliderTrack(*this, i, this);
        tracks_[static_cast<std::size_t>(i)] = track;
        const PadSlider& s = model_.Slider(i);
        (void)s;
        const int half = PadSliderTrack::kKnobHeight / 2;
        // The model works with the knob's top edge while the marks are drawn at its centre, so
        // half the knob height is taken off each mark. The geometry must be set before knobTop is
        // used to place the knob.
        model_.SetSliderGeometry(i, PadSliderTrack::kMarkTop - half,
                                 PadSliderTrack::kMarkMiddle - half,
                                 PadSliderTrack::kMarkBottom - half);
        track->PlaceKnob(model_.Slider(i).knobTop);
        sliders->addWidget(track, 0, i, Qt::AlignHCenter);
        auto* label = new QLabel(this);
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(36);
        if (i == 0) {
            label->setObjectName("lblBend");
            label->setText(QStringLiteral("Bend"));
            label->setToolTip(tr("Pitch bend; springs back when let go"));
        } else {
            label->setObjectName(QStringLiteral("lblSld%1").arg(i));
            label->setText(QString::fromLatin1(
                kPadControllers[static_cast<std::size_t>(model_.Slider(i).listIndex)]
                    .shortName.data()));
            label->setToolTip(tr("Click to choose what the slider sends"));
            label->setCursor(Qt::PointingHandCursor);
            label->setFrameShape(QFrame::StyledPanel);
            // A QLabel has no click signal, so presses and keys on it are caught in eventFilter.
            label->installEventFilter(this);
            MakeKeyboardLabel(label);
        }
        sliderLabels_[static_cast<std::size_t>(i)] = label;
        sliders->addWidget(label, 1, i);
    }
    right->addLayout(sliders);

    lblSndBrush_ = new QLabel(this);
    lblSndBrush_->setObjectName("lblSndBrush");
    lblSndBrush_->setFrameShape(QFrame::StyledPanel);
    lblSndBrush_->setCursor(Qt::PointingHandCursor);
    lblSndBrush_->setToolTip(tr("Sound brush: the chord one click plays; click to choose"));
    lblSndBrush_->installEventFilter(this);
    MakeKeyboardLabel(lblSndBrush_);
    auto* brushRow = new QHBoxLayout;
    auto* brushCaption = new QLabel(tr("Brush:"), this);
    brushRow->addWidget(brushCaption);
    brushRow->addWidget(lblSndBrush_, 1);
    right->addLayout(brushRow);

    auto* readOuts = new QHBoxLayout;
    lblChn_ = ReadOut(this, "lblChn", tr("Transmit channel"));
    lblPitch_ = ReadOut(this, "lblPitch", tr("Note under the mouse"));
    lblVelo_ = ReadOut(this, "lblVelo", tr("Velocity under the mouse"));
    shpLed_ = new SendLed(this);
    auto* chnCaption = new QLabel(tr("Ch."), this);
    chnCaption->setBuddy(lblChn_);
    readOuts->addWidget(chnCaption);
    readOuts->addWidget(lblChn_);
    readOuts->addWidget(lblPitch_);
    readOuts->addWidget(lblVelo_);
    readOuts->addWidget(shpLed_, 0, Qt::AlignVCenter);
    right->addLayout(readOuts);

    auto* buttons = new QHBoxLayout;
    cmdPanic_ = new QPushButton(tr("&Panic"), this);
    cmdPanic_->setObjectName("cmdPanic");
    cmdPanic_->setToolTip(tr("All Sound Off and Reset All Controllers on every channel"));
    connect(cmdPanic_, &QPushButton::clicked, this, &MidiPad::Panic);
    cmdClose_ = new QPushButton(tr("&Close"), this);
    cmdClose_->setObjectName("cmdClose");
    connect(cmdClose_, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(cmdPanic_);
    buttons->addWidget(cmdClose_);
    right->addLayout(buttons);
    right->addStretch(1);
    root->addLayout(right);

    // The pop-up lists, normally hidden.
    lstCC_ = new QListWidget(this);
    lstCC_->setObjectName("lstCC");
    lstCC_->setAccessibleName(tr("Controllers"));
    // Rows are added in table order, because the row number is later used directly as the index
    // into kPadControllers.
    for (const PadController& c : kPadControllers) {
        lstCC_->addItem(QString::fromLatin1(c.text.data(), qsizetype(c.text.size())));
    }
    lstCC_->hide();
    lstCC_->installEventFilter(this);
    // Covers the mouse only; Enter in the list is handled in eventFilter.
    connect(lstCC_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ChooseController(lstCC_->row(item)); });
    lstSndBrush_ = new QListWidget(this);
    lstSndBrush_->setObjectName("lstSndBrush");
    lstSndBrush_->setAccessibleName(tr("Sound brushes"));
    for (const PadBrush& b : kPadBrushes) {
        lstSndBrush_->addItem(QString::fromLatin1(b.text.data(), qsizetype(b.text.size())));
    }
    lstSndBrush_->hide();
    lstSndBrush_->installEventFilter(this);
    connect(lstSndBrush_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ChooseBrush(lstSndBrush_->row(item)); });
    // Sizes each list to show all its rows without scrolling, taking the first row's height for
    // every row: 10 rows of 18 pixels with a frame of 1 give 182. The height must be known before
    // the first opening, since the toggles place the list by it.
    for (QListWidget* list : {lstCC_, lstSndBrush_}) {
        list->setFixedSize(130, list->sizeHintForRow(0) * list->count() + 2 * list->frameWidth());
    }

    // Sets the model and the label together. The window is not visible yet, so ChooseBrush leaves
    // the focus alone.
    ChooseBrush(0);
    lblPitch_->setText(QString::fromStdString(NoteName(0)));
    lblVelo_->setText(QStringLiteral("0"));
    ShowChannel();
    // Each call puts its second widget right after its first, so the calls must run in chain
    // order. Labels 1 to 3 are named one by one, so a change of kPadSliders has to be followed
    // here.
    setTabOrder(picSound_, tracks_[0]);
    for (int i = 1; i < kPadSliders; ++i) {
        setTabOrder(tracks_[static_cast<std::size_t>(i - 1)], tracks_[static_cast<std::size_t>(i)]);
    }
    setTabOrder(tracks_[kPadSliders - 1], sliderLabels_[1]);
    setTabOrder(sliderLabels_[1], sliderLabels_[2]);
    setTabOrder(sliderLabels_[2], sliderLabels_[3]);
    setTabOrder(sliderLabels_[3], lblSndBrush_);
    setTabOrder(lblSndBrush_, cmdPanic_);
    setTabOrder(cmdPanic_, cmdClose_);
    adjustSize();
}

void MidiPad::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The host places the pad on its first showing only; later showings keep the position the user
    // gave it.
    if (!placed_) {
        placed_ = true;
        host_.PlaceWindow(Placement::LowerRight, this);
    }
}

// Carries out what the model returned: the messages in their order, then the lamp.
void MidiPad::Play(const PadOutput& out) {
    // The lamp lights for messages even when no output is selected and nothing is sent.
    if (!out.messages.empty()) {
        shpLed_->Hold(true);
    }
    // A send on a closed output has no effect; the pad never reports it.
    if (host_.Midi().SelectedOutput() >= 0) {
        // A message is packed with the status in the low byte: 0x643C90 becomes 90 3C 64, note 60
        // at velocity 100 on the first channel.
        for (ShortMessage m : out.messages) {
            const Bytes bytes{static_cast<std::uint8_t>(m & 0xFF),
                              static_cast<std::uint8_t>((m >> 8) & 0xFF),
                              static_cast<std::uint8_t>((m >> 16) & 0xFF)};
            // Program change (C0) and channel pressure (D0) have a single data byte, so the third
            // byte must not be sent: 0x0005C0 goes out as C0 05.
            const bool twoBytes = (m & 0xF0) == 0xD0 || (m & 0xF0) == 0xC0;
            (void)host_.Midi().SendMessage(ByteView(bytes).first(twoBytes ? 2 : 3));
        }
    }
    // Applied after the sends, so an Off from the model overrides the lighting above; a value that
    // is neither On nor Off leaves the lamp as it is.
    if (out.led == PadLed::On) {
        shpLed_->Hold(true);
    } else if (out.led == PadLed::Off) {
        shpLed_->Hold(false);
    }
}

void MidiPad::ShowReadOuts(double x, double y) {
    lblPitch_->setText(QString::fromStdString(NoteName(PadNote(x))));
    lblVelo_->setText(QString::number(PadVelocity(y)));
}

void MidiPad::PadPress(double x, double y, int buttons) {
    Play(model_.Press(x, y, buttons, Channel()));
    ShowReadOuts(x, y);
}

void MidiPad::PadMove(double x, double y, int buttons) {
    // During a drag the mouse stays grabbed and reports positions beyond the pad. These are
    // ignored, so the last note inside stays as it is until the mouse returns or the button is
    // released.
    if (x > 127 || x < 0 || y > 127 || y < 0) {
        return;
    }
    Play(model_.Move(x, y, buttons));
    ShowReadOuts(x, y);
}

void MidiPad::PadRelease(int button) {
    Play(model_.Release(button));
}

// Qt delivers a double click in place of the second press, and the model gets no position for it.
// The read-outs are therefore taken from the last note message: 0x643C90 gives note 0x3C = 60 and
// velocity 0x64 = 100.
void MidiPad::PadDoubleClick() {
    Play(model_.DoubleClick());
    const ShortMessage last = model_.LastNote();
    lblPitch_->setText(QString::fromStdString(NoteName(int((last >> 8) & 0x7F))));
    lblVelo_->setText(QString::number((last >> 16) & 0x7F));
}

void MidiPad::PadKeyRelease() {
    Play(model_.KeyRelease(Channel()));
}

void MidiPad::KnobPress(int slider, int yInKnob, int buttons) {
    if (buttons == PadLeft) {
        picSound_->setFocus(); // key releases keep reaching the pad
    }
    Play(model_.KnobPress(slider, yInKnob, buttons, Channel()));
}

// The offset is measured from the knob's own top edge, which moves with the drag. The knob is
// therefore placed from the model's new knobTop after every step.
void MidiPad::KnobMove(int slider, int yInKnob, int buttons) {
    const PadOutput out = model_.KnobMove(slider, yInKnob, buttons, Channel());
    tracks_[static_cast<std::size_t>(slider)]->PlaceKnob(model_.Slider(slider).knobTop);
    Play(out);
}

// The knob is placed again because letting go can move it: the bend returns to the middle.
void MidiPad::KnobRelease(int slider) {
    const PadOutput out = model_.KnobRelease(slider, Channel());
    tracks_[static_cast<std::size_t>(slider)]->PlaceKnob(model_.Slider(slider).knobTop);
    Play(out);
}

// The value is worked out from the knob's position, so there is no separate number to keep in step
// with it.
int MidiPad::SliderValueOf(int slider) const {
    const PadSlider& s = model_.Slider(slider);
    return SliderValue(s.knobTop, s.topLimit, s.Range());
}

// Sets a slider from the keyboard or a screen reader. Values outside 0 to 127 are clamped, and
// with letGo false the knob stays held, as the bend does while its key is down.
void MidiPad::MoveSlider(int slider, int value, bool letGo) {
    const PadSlider& s = model_.Slider(slider);
    // High values lie at the top, so the distance is counted down from 127. With a Range of 100,
    // value 64 gives 63 * 100 / 127 = 49.6, rounded to 50 pixels below topLimit; 127 gives
    // topLimit itself.
    const int target =
        s.topLimit +
        static_cast<int>(std::lround((127 - std::clamp(value, 0, 127)) * s.Range() / 127.0));
    // As a drag does it: grab the knob at its top, move it by the difference, let go.
    const int channel = Channel();
    Play(model_.KnobPress(slider, 0, PadLeft, channel));
    // Having been grabbed at offset 0, the knob must be moved by the difference between the target
    // and its present top. s is a reference into the model, so it shows the current knobTop.
    Play(model_.KnobMove(slider, target - s.knobTop, PadLeft, channel));
    if (letGo) {
        Play(model_.KnobRelease(slider, channel));
    }
    PadSliderTrack* track = tracks_[static_cast<std::size_t>(slider)];
    track->PlaceKnob(model_.Slider(slider).knobTop);
    AccessibleValueChanged(track, SliderValueOf(slider));
}

void MidiPad::MoveKeyNote(int noteStep, int velocityStep) {
    // Steps stop at the ends instead of wrapping: note 120 plus an octave becomes 127.
    keyNote_ = std::clamp(keyNote_ + noteStep, 0, 127);
    // The lowest velocity is 1, because a note-on with velocity 0 means note off in MIDI.
    keyVelocity_ = std::clamp(keyVelocity_ + velocityStep, 1, 127);
    const double x = keyNote_, y = 127.0 - keyVelocity_;
    // With the key note sounding, the step is played as a drag with the right button, so the
    // sounding note follows the choice.
    if (keyNoteDown_) {
        Play(model_.Move(x, y, PadRight));
    }
    ShowReadOuts(x, y);
    picSound_->update();
    // The accessible name contains the note and velocity, so a screen reader must be told that it
    // changed.
    AccessibleChanged(picSound_, QAccessible::NameChanged);
}

void MidiPad::KeyNote(bool down) {
    // A repeated press or a release without a press does nothing, which lets Space and the timed
    // accessibility press share this method without doubling a note.
    if (down == keyNoteDown_) {
        return;
    }
    keyNoteDown_ = down;
    if (down) {
        // Played as a right-button press, the one-note-at-a-time mode, so that the matching
        // Release ends it. Velocity 100 becomes y = 27.
        Play(model_.Press(keyNote_, 127.0 - keyVelocity_, PadRight, Channel()));
        ShowReadOuts(keyNote_, 127.0 - keyVelocity_);
    } else {
        Play(model_.Release(PadRight));
    }
}

void MidiPad::Panic() {
    shpLed_->Hold(true);
    // Paints the lamp at once, since a normal update would wait until all the messages below had
    // been sent and control was back in the event loop.
    shpLed_->repaint();
    const PadOutput out = model_.Panic();
    // The model may have moved its sliders in Panic, so every knob is placed afresh from it.
    for (int i = 0; i < kPadSliders; ++i) {
        tracks_[static_cast<std::size_t>(i)]->PlaceKnob(model_.Slider(i).knobTop);
    }
    Play(out);
}

void MidiPad::ToggleControllerList(int slider) {
    // A second click on the same label closes the list; a click on another slider's label moves
    // the open list there instead.
    if (lstCC_->isVisible() && listSlider_ == slider) {
        lstCC_->hide();
        picSound_->setFocus();
        return;
    }
    QLabel* label = sliderLabels_[static_cast<std::size_t>(slider)];
    // Remembers whose list this is; ChooseController assigns the chosen entry to this slider.
    listSlider_ = slider;
    const QPoint labelRight = label->mapTo(this, QPoint(label->width(), label->height()));
    int top = labelRight.y();
    // When the list would pass the window's lower edge it opens above the label. In a window 300
    // high with a label from 262 to 280, a list of 120 would end at 400, so it starts at 262 - 120
    // = 142.
    if (top + lstCC_->height() > height()) {
        top = std::max(0, label->mapTo(this, QPoint(0, 0)).y() - lstCC_->height());
    }
    // Right edges are aligned, but the list never starts left of the window: a label ending at 100
    // with a list 130 wide gives 0, not -30.
    lstCC_->move(std::max(0, labelRight.x() - lstCC_->width()), top);
    // While this is set ChooseController returns at once, so marking the current entry cannot
    // count as a choice.
    suppressListClick_ = true;
    lstCC_->setCurrentRow(model_.Slider(slider).listIndex);
    suppressListClick_ = false;
    lstCC_->show();
    lstCC_->raise();
    // With the focus the list receives Enter and Escape, and losing it is what closes the list.
    lstCC_->setFocus();
}

void MidiPad::ChooseController(int entry) {
    // currentRow is -1 when no row is selected, so Enter can arrive here with no valid entry.
    if (suppressListClick_ || entry < 0 || entry >= kPadControllerCount) {
        return;
    }
    lstCC_->hide();
    model_.AssignController(listSlider_, entry);
    sliderLabels_[static_cast<std::size_t>(listSlider_)]->setText(
        QString::fromLatin1(kPadControllers[static_cast<std::size_t>(entry)].shortName.data()));
    // Returns the focus to the pad so that its note keys and key releases work again.
    picSound_->setFocus();
}

void MidiPad::ToggleBrushList() {
    if (lstSndBrush_->isVisible()) {
        lstSndBrush_->hide();
        picSound_->setFocus();
        return;
    }
    const QPoint at = lblSndBrush_->mapTo(this, QPoint(0, lblSndBrush_->height()));
    // Opens under the label and is pushed back inside the window where needed: a label ending at
    // 200 in a window 300 high with a list of 150 gives min(200, 150) = 150.
    lstSndBrush_->move(std::min(at.x(), std::max(0, width() - lstSndBrush_->width())),
                       std::min(at.y(), std::max(0, height() - lstSndBrush_->height())));
    lstSndBrush_->setCurrentRow(model_.Brush());
    lstSndBrush_->show();
    lstSndBrush_->raise();
    lstSndBrush_->setFocus();
}

void MidiPad::ChooseBrush(int entry) {
    if (entry < 0 || entry >= kPadBrushCount) {
        return;
    }
    model_.SelectBrush(entry);
    lstSndBrush_->hide();
    const std::string_view text = kPadBrushes[static_cast<std::size_t>(entry)].text;
    lblSndBrush_->setText(QString::fromLatin1(text.data(), qsizetype(text.size())));
    // The constructor also calls this method, before the window is shown, and must not move the
    // focus then.
    if (isVisible()) {
        picSound_->setFocus();
    }
}

// Serves the clickable labels and both pop-up lists. Events that are not used up here go on to
// their widget.
bool MidiPad::eventFilter(QObject* watched, QEvent* event) {
    const bool keyOpen = event->type() == QEvent::KeyPress &&
                         (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space ||
                          static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                          static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
    if (event->type() == QEvent::MouseButtonPress || keyOpen) {
        // Starts at 1 because the bend's label offers no choice and has no filter installed.
        for (int i = 1; i < kPadSliders; ++i) {
            if (watched == sliderLabels_[static_cast<std::size_t>(i)]) {
                ToggleControllerList(i);
                return true;
            }
        }
        if (watched == lblSndBrush_) {
            ToggleBrushList();
            return true;
        }
    }
    // Hides the list when the user goes elsewhere. There is no return here, so the list still
    // handles its own focus event.
    if ((watched == lstCC_ || watched == lstSndBrush_) && event->type() == QEvent::FocusOut) {
        static_cast<QWidget*>(watched)->hide();
    }
    if ((watched == lstCC_ || watched == lstSndBrush_) && event->type() == QEvent::KeyPress) {
        auto* list = static_cast<QListWidget*>(watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Both methods hide their list and hand the focus back, so nothing more is needed
            // after them.
            list == lstCC_ ? ChooseController(list->currentRow()) : ChooseBrush(list->currentRow());
            return true;
        }
        // Returning true keeps this Escape from travelling up to MidiPad::keyPressEvent, which
        // would close the whole pad.
        if (key == Qt::Key_Escape) {
            list->hide();
            picSound_->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MidiPad::ShowChannel() {
    // Channels are counted from 0 inside and shown from 1.
    lblChn_->setText(QString::number(Channel() + 1));
}

void MidiPad::keyPressEvent(QKeyEvent* event) {
    // Escape closes the pad as it closes a dialog; the open lists take their own Escape first.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MidiPad::changeEvent(QEvent* event) {
    // The channel can be changed in another window while the pad is in the background, so the
    // read-out is renewed whenever the pad becomes active.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        ShowChannel();
    }
    QWidget::changeEvent(event);
}

PadArea::PadArea(MidiPad& pad, QWidget* parent) : QWidget(parent), pad_(pad) {
    setObjectName("picSound");
    setFixedSize(256, 256);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is down, and the read-outs could not
    // follow a hovering mouse.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setToolTip(tr("Left button: notes keep sounding until a key is released; right button: "
                  "one note at a time"));
}

QPointF PadArea::ToPad(QPointF pixel) const {
    // Dividing by the size less one makes the last pixel exactly 127: at 256 pixels, 255 gives 127
    // and 128 gives 63.75. The y axis is not turned round here.
    return {pixel.x() * 127.0 / (width() - 1), pixel.y() * 127.0 / (height() - 1)};
}

// The inverse of ToPad, used for drawing, so that lines and marker sit where a click gives the
// same note.
QPointF PadArea::ToPixel(QPointF pad) const {
    return {pad.x() * (width() - 1) / 127.0, pad.y() * (height() - 1) / 127.0};
}

void PadArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Velocity grows upward: brighter at the top.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(46, 64, 84));
    g.setColorAt(1, QColor(20, 26, 34));
    p.fillRect(rect(), g);
    // lnPitch0..9: one line per octave (C of each octave from C0 at 12).
    p.setPen(QPen(QColor(90, 110, 130), 1));
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.75);
    p.setFont(f);
    // Note 12k is a C: k = 5 is note 60, drawn at 60 * 255 / 127 = 120.5 and labelled C4.
    for (int k = 1; k <= 10; ++k) {
        const double x = ToPixel(QPointF(12.0 * k, 0)).x();
        p.drawLine(QPointF(x, 0), QPointF(x, height()));
        p.drawText(QPointF(x + 2, height() - 3), QStringLiteral("C%1").arg(k - 1));
    }
    // lnVelo0..2 at velocities 95, 63 and 31.
    p.setPen(QPen(QColor(110, 130, 150), 1, Qt::DashLine));
    for (int k = 1; k <= 3; ++k) {
        const double y = ToPixel(QPointF(0, 32.0 * k)).y();
        p.drawLine(QPointF(0, y), QPointF(width(), y));
    }
    p.setPen(QColor(150, 165, 180));
    p.drawText(QPointF(3, 11), QStringLiteral("vel 127"));
    // The frame and the key-note marker appear only with the focus, when the keys would act on
    // them.
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
        // The note the keys play.
        p.drawEllipse(ToPixel(QPointF(pad_.KeyNoteNumber(), 127.0 - pad_.KeyVelocity())), 4, 4);
    }
}

void PadArea::mousePressEvent(QMouseEvent* event) {
    setFocus();
    const QPointF at = ToPad(event->position());
    // Passes all buttons held, including the one just pressed, so the model can tell combinations
    // apart.
    pad_.PadPress(at.x(), at.y(), ButtonMask(event->buttons()));
}

void PadArea::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = ToPad(event->position());
    pad_.PadMove(at.x(), at.y(), ButtonMask(event->buttons()));
}

void PadArea::mouseReleaseEvent(QMouseEvent* event) {
    pad_.PadRelease(ButtonOf(event->button()));
}

void PadArea::mouseDoubleClickEvent(QMouseEvent*) {
    pad_.PadDoubleClick();
}

void PadArea::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        pad_.MoveKeyNote(-1, 0);
        break;
    case Qt::Key_Right:
        pad_.MoveKeyNote(1, 0);
        break;
    case Qt::Key_PageDown:
        pad_.MoveKeyNote(-12, 0);
        break;
    case Qt::Key_PageUp:
        pad_.MoveKeyNote(12, 0);
        break;
    case Qt::Key_Up:
        pad_.MoveKeyNote(0, 8);
        break;
    case Qt::Key_Down:
        pad_.MoveKeyNote(0, -8);
        break;
    case Qt::Key_Space:
        // Auto-repeat sends further presses while Space is held; they must not start the note
        // again.
        if (!event->isAutoRepeat()) {
            pad_.KeyNote(true);
        }
        break;
    // Unused keys go to the base class, which ignores them so that they reach the window; Escape
    // closes the pad this way.
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PadArea::keyReleaseEvent(QKeyEvent* event) {
    // A held key also produces repeated release events, which would cut the notes off while it is
    // still down.
    if (event->isAutoRepeat()) {
        return;
    }
    // Space ends only its own note. The release of another key goes to PadKeyRelease, which is how
    // notes left sounding by the left button are ended.
    if (event->key() == Qt::Key_Space) {
        pad_.KeyNote(false);
        return;
    }
    pad_.PadKeyRelease();
}

QString PadArea::AccessibleText(QAccessible::Text which) const {
    const QString note = QString::fromStdString(NoteName(pad_.KeyNoteNumber()));
    if (which == QAccessible::Name) {
        return tr("Note pad: %1, velocity %2").arg(note).arg(pad_.KeyVelocity());
    }
    if (which == QAccessible::Description) {
        return tr("Space plays the note while held; left and right choose a semitone, page up "
                  "and page down an octave, up and down the velocity");
    }
    return {};
}

QStringList PadArea::AccessibleActions() const {
    return {QAccessibleActionInterface::pressAction()};
}

void PadArea::DoAccessibleAction(const QString&) {
    // A screen reader's press: the note sounds for as long as a short key press.
    pad_.KeyNote(true);
    // The area is the timer's context object, so the call is dropped if the pad is destroyed
    // within the 300 ms.
    QTimer::singleShot(300, this, [this] { pad_.KeyNote(false); });
}

PadSliderTrack::PadSliderTrack(MidiPad& pad, int slider, QWidget* parent)
    : QWidget(parent), pad_(pad), slider_(slider), knob_(new QWidget(this)) {
    setObjectName(QStringLiteral("picSliderTrack%1").arg(slider));
    setFixedSize(34, kTrackHeight);
    knob_->setObjectName(QStringLiteral("picSlider%1").arg(slider));
    knob_->setFixedSize(28, kKnobHeight);
    knob_->setCursor(Qt::SizeVerCursor);
    knob_->setAutoFillBackground(true);
    QPalette pal = knob_->palette();
    pal.setColor(QPalette::Window, QColor(190, 196, 204));
    knob_->setPalette(pal);
    // The knob is a plain QWidget without handlers of its own; the track receives its mouse events
    // through this filter.
    knob_->installEventFilter(this);
    setFocusPolicy(Qt::TabFocus);
}

QString PadSliderTrack::AccessibleText(QAccessible::Text which) const {
    const int listIndex = pad_.Model().Slider(slider_).listIndex;
    const int value = AccessibleValue();
    switch (which) {
    case QAccessible::Name:
        // A negative listIndex marks the bend, which has no entry in kPadControllers, so it must
        // be tested before indexing.
        if (listIndex < 0) {
            return tr("Pitch bend");
        }
        return QString::fromLatin1(kPadControllers[static_cast<std::size_t>(listIndex)].text.data(),
                                   qsizetype(kPadControllers[std::size_t(listIndex)].text.size()));
    case QAccessible::Value:
        // The bend is spoken relative to its middle at 64: 64 reads +0, 127 reads +63 and 0 reads
        // -64.
        return listIndex < 0 ? QString::asprintf("%+d", value - 64) : QString::number(value);
    case QAccessible::Description:
        return listIndex < 0 ? tr("Springs back to the middle when let go") : QString();
    default:
        return {};
    }
}

bool PadSliderTrack::AccessibleRange(int& min, int& max, int& step) const {
    min = 0;
    max = 127;
    step = 1;
    return true;
}

int PadSliderTrack::AccessibleValue() const {
    return pad_.SliderValueOf(slider_);
}

void PadSliderTrack::SetAccessibleValue(int value) {
    // Lets go after the move, so a bend set this way is sent and then springs back, while the
    // other sliders keep the value.
    pad_.MoveSlider(slider_, value, true);
}

QStringList PadSliderTrack::AccessibleActions() const {
    return {QAccessibleActionInterface::increaseAction(),
            QAccessibleActionInterface::decreaseAction()};
}

void PadSliderTrack::DoAccessibleAction(const QString& action) {
    const int step = action == QAccessibleActionInterface::increaseAction() ? 1 : -1;
    // Stepping past either end does no harm, because MoveSlider clamps to 0 to 127.
    pad_.MoveSlider(slider_, AccessibleValue() + step, true);
}

void PadSliderTrack::keyPressEvent(QKeyEvent* event) {
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_PageUp:
        step = 8;
        break;
    case Qt::Key_PageDown:
        step = -8;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // The bend is held while the key is down, and springs back when it is let go.
    pad_.MoveSlider(slider_, AccessibleValue() + step, slider_ != 0);
    event->accept();
}

void PadSliderTrack::keyReleaseEvent(QKeyEvent* event) {
    // Only the bend needs a release, since the other sliders were already let go in keyPressEvent.
    // Auto-repeat releases are skipped, or the bend would jump back while the key is held.
    if (slider_ == 0 && !event->isAutoRepeat()) {
        pad_.KnobRelease(0);
        AccessibleValueChanged(this, AccessibleValue());
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void PadSliderTrack::PlaceKnob(int knobTop) {
    // knobTop is in the track's own coordinates, as the model keeps it; across, the knob is
    // centred, (34 - 28) / 2 = 3 pixels from the edge.
    knob_->move((width() - knob_->width()) / 2, knobTop);
}

void PadSliderTrack::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cx = width() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 36, 44));
    p.drawRoundedRect(QRectF(cx - 3, kMarkTop, 6, kMarkBottom - kMarkTop), 3, 3);
    // lnScale0..2: the top, middle and bottom marks.
    p.setPen(QPen(palette().color(QPalette::WindowText), 1));
    // These are the same constants the constructor of MidiPad gives the model less half a knob, so
    // a knob at a limit has its centre on the mark.
    for (int y : {kMarkTop, kMarkMiddle, kMarkBottom}) {
        p.drawLine(QPointF(2, y), QPointF(8, y));
        p.drawLine(QPointF(width() - 8, y), QPointF(width() - 2, y));
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

bool PadSliderTrack::eventFilter(QObject* watched, QEvent* event) {
    if (watched != knob_) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        // The position is relative to the knob, as KnobPress and KnobMove expect. Qt keeps sending
        // moves to the knob while a button is held, so a drag may leave the track.
        pad_.KnobPress(slider_, int(m->position().y()), ButtonMask(m->buttons()));
        return true;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        pad_.KnobMove(slider_, int(m->position().y()), ButtonMask(m->buttons()));
        return true;
    }
    case QEvent::MouseButtonRelease:
        pad_.KnobRelease(slider_);
        return true;
    default:
        // Everything else, painting included, is left to the knob itself.
        return false;
    }
}

} // namespace orvex
