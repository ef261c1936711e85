// Clicks, the context menu, hovering and keyboard use of the converter's clickable labels.
#include "app/convert/chooser_label.h"

#include <QAccessibleActionInterface>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace orvex {

ChooserLabel::ChooserLabel(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

// Qt::StrongFocus takes the focus by Tab and by click alike. Passing false goes back to
// Qt::NoFocus, the state the constructor leaves, in which Tab passes the label by.
void ChooserLabel::SetKeyboardReachable(bool on) {
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
}

// A set accessibleName is the name, and the shown text moves to the description: a field named
// "Input file" that shows a path is read out as both. Without one, the text is the name and the
// tooltip the description.
QString ChooserLabel::AccessibleText(QAccessible::Text which) const {
    const QString shown = text().trimmed();
    if (which == QAccessible::Name) {
        return !accessibleName().isEmpty() ? accessibleName()
               : !shown.isEmpty()          ? shown
                                           : toolTip();
    }
    if (which == QAccessible::Description) {
        return !accessibleName().isEmpty() && !shown.isEmpty() ? shown : toolTip();
    }
    return {};
}

QStringList ChooserLabel::AccessibleActions() const {
    return {QAccessibleActionInterface::pressAction(),
            QAccessibleActionInterface::showMenuAction()};
}

// Whatever is not the menu action counts as a press. There is no mouse position here, so the menu
// is asked for at the label's centre, in screen coordinates.
void ChooserLabel::DoAccessibleAction(const QString& action) {
    if (action == QAccessibleActionInterface::showMenuAction()) {
        emit menuRequested(mapToGlobal(rect().center()));
    } else {
        emit clicked();
    }
}

void ChooserLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void ChooserLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pressed_) {
        // Cleared before clicked() goes out, because a slot may open a dialog whose event loop
        // runs before this method returns.
        pressed_ = false;
        event->accept();
        // Letting go outside the label cancels the click. Qt sends the release to the widget that
        // took the press, so it arrives here even then.
        if (rect().contains(event->position().toPoint())) {
            emit clicked();
        }
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void ChooserLabel::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    emit menuRequested(event->globalPos());
}

void ChooserLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        emit clicked();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void ChooserLabel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    emit hovered(true);
}

void ChooserLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    emit hovered(false);
}

void ChooserLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (hasFocus()) {
        QPainter p(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // Drawn after the label's own painting, and one pixel inside the frame, so neither covers
        // it.
        option.rect = contentsRect().adjusted(1, 1, -1, -1);
        option.backgroundColor = palette().color(backgroundRole());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

} // namespace orvex
