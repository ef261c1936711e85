// The activity lamp's painting.
#include "app/common/lamp.h"

#include <QPainter>

namespace orvex {

// Paints a small coloured rectangle and keeps its spoken state in step with it. Each setter takes
// the state text before its change and passes it to SayIfChanged, which notifies accessibility
// only when the words differ. Blinking under a held state therefore repaints without announcing
// anything.
Lamp::Lamp(unsigned onColour, unsigned offColour, QWidget* parent)
    : QWidget(parent), on_(onColour), off_(offColour), fill_(offColour) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Lamp::SetOn(bool on) {
    SetFill(on ? on_ : off_);
}

// Lit means exactly the on colour, so any other fill reads as the off word.
void Lamp::SetFill(unsigned colour) {
    if (colour != fill_) {
        const QString before = StateText();
        fill_ = colour;
        update();
        SayIfChanged(before);
    }
}

void Lamp::SetStateWords(const QString& on, const QString& off) {
    const QString before = StateText();
    onWord_ = on;
    offWord_ = off;
    SayIfChanged(before);
}

void Lamp::HoldState(const QString& state) {
    const QString before = StateText();
    held_ = state;
    SayIfChanged(before);
}

// Gone outranks a held state, which outranks the colour. The held text is kept while the device is
// gone and is read again once it is back.
QString Lamp::StateText() const {
    if (gone_) {
        return goneWord_;
    }
    return !held_.isEmpty() ? held_ : (IsOn() ? onWord_ : offWord_);
}

void Lamp::SetGone(bool gone) {
    if (gone != gone_) {
        const QString before = StateText();
        gone_ = gone;
        update();
        SayIfChanged(before);
    }
}

void Lamp::SetGoneWord(const QString& word) {
    const QString before = StateText();
    goneWord_ = word;
    SayIfChanged(before);
}

// The state is part of the name, which is why a change of state is announced as a name change.
// Without an accessible name the state stands alone.
QString Lamp::AccessibleText(QAccessible::Text which) const {
    if (which == QAccessible::Name) {
        const QString name = accessibleName();
        return name.isEmpty() ? StateText() : name + QStringLiteral(": ") + StateText();
    }
    if (which == QAccessible::Description) {
        return toolTip();
    }
    return {};
}

void Lamp::SayIfChanged(const QString& before) {
    if (StateText() != before) {
        AccessibleChanged(this, QAccessible::NameChanged);
    }
}

// Both branches fill the whole rectangle, as WA_OpaquePaintEvent requires: Qt no longer clears the
// background first.
void Lamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A one-pixel outline reaches one pixel past the rectangle's size, so 15 by 9 frames the full
    // 16 by 10 lamp.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    p.setPen(QColor(40, 40, 40));
    if (gone_) {
        p.fillRect(rect(), palette().window());
        p.drawLine(frame.topLeft(), frame.bottomRight());
        p.drawLine(frame.bottomLeft(), frame.topRight());
    } else {
        p.fillRect(rect(), ColourFromBgr(fill_));
    }
    p.drawRect(frame);
}

} // namespace orvex
