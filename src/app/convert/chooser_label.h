// A label that acts like a button: the converter's file and action pictures and path fields.
// To a screen reader it is a button.
#pragma once

#include "app/common/accessibility.h"

#include <QLabel>

namespace orvex {

class ChooserLabel : public QLabel, public AccessibleControl {
    Q_OBJECT
public:
    explicit ChooserLabel(QWidget* parent = nullptr);

    // Takes the keyboard focus in the tab order: Return or Space clicks, the menu key asks for
    // the context menu.
    void SetKeyboardReachable(bool on);

    QAccessible::Role AccessibleRole() const override { return QAccessible::PushButton; }
    // Its accessibleName (or its text, or its tooltip), and what it shows.
    QString AccessibleText(QAccessible::Text which) const override;
    QStringList AccessibleActions() const override;
    void DoAccessibleAction(const QString& action) override;

signals:
    void clicked();
    void menuRequested(const QPoint& globalPos);
    void hovered(bool inside);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool pressed_ = false;
};

} // namespace orvex
