// The activity lamp's painting.
#include "app/common/lamp.h"

#include <QPainter>

namespace orvex {

Lamp::Lamp(unsigned onColour, unsigned offColour, QWidget* parent)
    : QWidget(parent), on_(onColour), off_(offColour), fill_(offColour) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Lamp::SetOn(bool on) {
    SetFill(on ? on_ : off_);
}

void Lamp::SetFill(unsigned colour) {
    if (colour != fill_) {
        fill_ = colour;
        update();
    }
}

void Lamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ColourFromBgr(fill_));
    p.setPen(QColor(40, 40, 40));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace orvex
