// The named control builders.
#include "app/common/widgets.h"

#include <QEvent>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolTip>

namespace orvex {

// Builds named buttons, labels, strips and lines, and draws the status label that shortens its
// text to fit. The builders hand back raw pointers; a given parent owns the control. For the
// status label, Elided decides everything: the painting, the shown text and the automatic tooltip
// all ask it, so they agree at every width.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption) {
    auto* l = new QLabel(QString::fromUtf8(caption), parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

StatusLabel* MakeStatusLabel(QWidget* parent, const char* name) {
    auto* l = new StatusLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    // Its width comes from the window, never from the text.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

// Measured afresh on each call, so a resize or a new font needs no update. With a contents width
// of 200 and a margin of 2 there is room for 196 pixels: a text of 196 fits, one of 197 is cut.
bool StatusLabel::Elided() const {
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width() - 2 * margin();
}

QString StatusLabel::ShownText() const {
    return Elided() ? fontMetrics().elidedText(text(), Qt::ElideMiddle,
                                               contentsRect().width() - 2 * margin())
                    : text();
}

// The full text pops up only when it is cut and no tooltip was set; otherwise QLabel handles the
// event, including a tooltip of its own.
bool StatusLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && Elided()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

// Text that fits is left to QLabel. The cut text is drawn here, so text() never has to be replaced
// by the shortened form.
void StatusLabel::paintEvent(QPaintEvent* event) {
    if (!Elided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // visualAlignment mirrors left and right for right-to-left layouts, and passing isEnabled()
    // lets the style draw a disabled label as such.
    style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), ShownText(), foregroundRole());
}

QFrame* MakeStrip(QWidget* parent, const char* name) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::StyledPanel);
    f->setFrameShadow(QFrame::Raised);
    return f;
}

QFrame* MakeLine(QWidget* parent, const char* name) {
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace orvex
