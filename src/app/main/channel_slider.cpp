// The channel slider's drawing and mouse and key handling.
#include "app/main/channel_slider.h"

#include "app/common/lamp.h"

#include <QAccessibleActionInterface>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <cmath>

namespace orvex {

namespace {
// A horizontal slider that picks one of sixteen channels, held as 0 to 15 and given to
// accessibility clients as 1 to 16. Mouse input goes through Follow, which lets the knob glide
// with the pointer, while keys and accessibility actions go through Choose, which moves it in
// whole steps. Both emit channelChosen only when the channel changes. ShowChannel places the knob
// without emitting, so layout and the end of a drag can call it freely.
constexpr unsigned kKnobIdle = 0x808080;
constexpr unsigned kKnobDragged = 0xC0C0C0;

QFrame* Line(QWidget* parent, const char* name) {
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    // Presses on the line fall through to the slider, so a drag can start on it and positions
    // arrive in the slider's own coordinates.
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    return line;
}
} // namespace

ChannelSlider::ChannelSlider(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(tr("Transmit channel: drag the knob or use the arrow keys"));
    rail_ = new QFrame(this);
    rail_->setFrameShape(QFrame::HLine);
    rail_->setFrameShadow(QFrame::Sunken);
    rail_->setAttribute(Qt::WA_TransparentForMouseEvents);
    lnCurMin_ = Line(this, "lnCurMin");
    lnCurMax_ = Line(this, "lnCurMax");
    const char* names[4] = {"lnCur1", "lnCur2", "lnCur3", "lnCur4"};
    for (int i = 0; i < 4; ++i) {
        ticks_[i] = Line(this, names[i]);
    }
    knob_ = new QLabel(this);
    knob_->setObjectName(QStringLiteral("lblCur"));
    knob_->setAutoFillBackground(true);
    knob_->setFrameShape(QFrame::Panel);
    knob_->setFrameShadow(QFrame::Raised);
    knob_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Gives the knob its idle colour, so it has to come after knob_ is created.
    SetDragging(false);
    setMinimumSize(sizeHint());
}

void ChannelSlider::SetDragging(bool on) {
    dragging_ = on;
    QPalette pal = knob_->palette();
    pal.setColor(QPalette::Window, ColourFromBgr(on ? kKnobDragged : kKnobIdle));
    knob_->setPalette(pal);
}

void ChannelSlider::resizeEvent(QResizeEvent*) {
    LayOut();
}

void ChannelSlider::LayOut() {
    const int h = height();
    const int min = ScaleMinimum();
    const int range = ScaleRange();
    rail_->setGeometry(min, h / 2 - 1, range, 3);
    lnCurMin_->setGeometry(min, 2, 1, h - 4);
    lnCurMax_->setGeometry(min + range, 2, 1, h - 4);
    // Ticks at channels 4, 8, 12 and 16 would crowd the ends; 3, 6, 9, 12 in fifteenths read well.
    for (int i = 0; i < 4; ++i) {
        const int x = min + range * (3 * (i + 1)) / 15;
        ticks_[i]->setGeometry(x, h / 2 - 4, 1, 8);
    }
    // The knob's place depends on the rail's size, so it is set again for the unchanged channel.
    ShowChannel(channel_);
}

// Expects a channel already within 0 to 15. The knob is placed even when the channel is the same,
// which resizing and releasing rely on; only the accessibility notice depends on a change.
void ChannelSlider::ShowChannel(int channel) {
    const bool moved = channel != channel_;
    channel_ = channel;
    if (moved) {
        AccessibleValueChanged(this, channel + 1);
    }
    const int centre =
        ScaleMinimum() + static_cast<int>(std::lround(channel * ScaleRange() / 15.0));
    knob_->setGeometry(centre - kKnobWidth / 2, 1, kKnobWidth, height() - 2);
    knob_->raise();
}

// The inverse of the placing in ShowChannel. With a range of 150, 47 pixels past the minimum gives
// 4.7 and so channel 5, while 25 pixels gives 2.5 and rounds to 2. Positions beyond the rail give
// 0 or 15.
int ChannelSlider::ChannelAt(int x) const {
    const double value = 15.0 * (x - ScaleMinimum()) / ScaleRange();
    const int ch = static_cast<int>(std::nearbyint(value)); // default rounding: halves to even
    return ch < 0 ? 0 : (ch > 15 ? 15 : ch);
}

void ChannelSlider::Follow(int x) {
    const int min = ScaleMinimum();
    const int max = min + ScaleRange();
    // A drag goes on delivering positions outside the widget; the limit keeps the knob's centre on
    // the rail.
    x = x < min ? min : (x > max ? max : x);
    knob_->move(x - kKnobWidth / 2, knob_->y());
    const int ch = ChannelAt(x);
    if (ch != channel_) {
        // Set directly, since ShowChannel would snap the knob away from the pointer in mid-drag.
        channel_ = ch;
        AccessibleValueChanged(this, ch + 1);
        emit channelChosen(ch);
    }
}

void ChannelSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    SetDragging(true);
    Follow(static_cast<int>(event->position().x()));
}

void ChannelSlider::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        Follow(static_cast<int>(event->position().x()));
    }
}

void ChannelSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragging_) {
        SetDragging(false);
        // Follow has already reported this channel, so nothing is emitted here.
        ShowChannel(channel_); // snap the knob onto its position
    }
}

void ChannelSlider::keyPressEvent(QKeyEvent* event) {
    int ch = channel_;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        ch = ch > 0 ? ch - 1 : 0;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        ch = ch < 15 ? ch + 1 : 15;
        break;
    case Qt::Key_Home:
        ch = 0;
        break;
    case Qt::Key_End:
        ch = 15;
        break;
    default:
        // The base class ignores the key, which lets the parent widget handle it.
        QWidget::keyPressEvent(event);
        return;
    }
    Choose(ch);
}

void ChannelSlider::Choose(int channel) {
    channel = channel < 0 ? 0 : (channel > 15 ? 15 : channel);
    if (channel != channel_) {
        // Updates channel_ before the signal, so a slot that asks the slider sees the new channel.
        ShowChannel(channel);
        emit channelChosen(channel);
    }
}

QString ChannelSlider::AccessibleText(QAccessible::Text which) const {
    switch (which) {
    case QAccessible::Name:
        return tr("Transmit channel");
    case QAccessible::Value:
        return tr("Channel %1").arg(channel_ + 1);
    case QAccessible::Description:
        return tr("The arrow keys move it a channel; Home and End go to channels 1 and 16");
    default:
        return {};
    }
}

bool ChannelSlider::AccessibleRange(int& min, int& max, int& step) const {
    min = 1;
    max = 16;
    step = 1;
    return true;
}

QStringList ChannelSlider::AccessibleActions() const {
    return {QAccessibleActionInterface::increaseAction(),
            QAccessibleActionInterface::decreaseAction()};
}

void ChannelSlider::DoAccessibleAction(const QString& action) {
    // Choose limits the result: an increase at 15 asks for 16, gets 15 and emits nothing.
    Choose(channel_ + (action == QAccessibleActionInterface::increaseAction() ? 1 : -1));
}

} // namespace orvex
