// An activity lamp: a small rectangle filled with its current colour. A screen reader hears its
// name and its state in words ("IN: receiving").
#pragma once

#include "app/common/accessibility.h"

#include <QColor>
#include <QWidget>

namespace orvex {

class Lamp : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    // Colours as 24-bit values in the window system's order: red in the low byte (0x0000FF is red).
    Lamp(unsigned onColour, unsigned offColour, QWidget* parent = nullptr);

    void SetOn(bool on);
    // Sets any fill colour, for lamps that blink between their two colours.
    void SetFill(unsigned colour);
    unsigned Fill() const { return fill_; }
    bool IsOn() const { return fill_ == on_; }

    QSize sizeHint() const override { return {16, 10}; }

    // The words for the lamp lit and dark ("receiving", "idle"); its name is accessibleName.
    void SetStateWords(const QString& on, const QString& off);
    // A state that holds while the lamp blinks with the data (a whole receive reads
    // "receiving", not a flicker of words); empty lets the lamp's colour speak again.
    void HoldState(const QString& state);
    QString StateText() const;
    // A lamp whose device has gone away is drawn hollow and crossed out and reads "gone" (or
    // the lamp's own word for it).
    void SetGone(bool gone);
    void SetGoneWord(const QString& word);
    bool Gone() const { return gone_; }

    QAccessible::Role AccessibleRole() const override { return QAccessible::StatusBar; }
    QString AccessibleText(QAccessible::Text which) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void SayIfChanged(const QString& before);

    unsigned on_;
    unsigned off_;
    unsigned fill_;
    QString onWord_ = tr("on");
    QString offWord_ = tr("off");
    QString goneWord_ = tr("gone");
    QString held_;
    bool gone_ = false;
};

// 0x00BBGGRR to a QColor.
inline QColor ColourFromBgr(unsigned bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

} // namespace orvex
