// An activity lamp: a small rectangle filled with its current colour.
#pragma once

#include <QColor>
#include <QWidget>

namespace orvex {

class Lamp : public QWidget {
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    unsigned on_;
    unsigned off_;
    unsigned fill_;
};

// 0x00BBGGRR to a QColor.
inline QColor ColourFromBgr(unsigned bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

} // namespace orvex
