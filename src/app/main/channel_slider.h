// The transmit-channel slider: a knob on a scale of 16 positions, dragged with the mouse or moved
// with the arrow keys; a slider of channels 1..16 to a screen reader.
#pragma once

#include "app/common/accessibility.h"

#include <QWidget>

class QLabel;
class QFrame;

namespace orvex {

class ChannelSlider : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    explicit ChannelSlider(QWidget* parent = nullptr);

    // Puts the knob on a channel 0..15 without emitting anything.
    void ShowChannel(int channel);
    int Channel() const { return channel_; }
    // The channel under an x position of the knob's centre: 15 x (x - minimum) / range, halves to
    // the even number.
    int ChannelAt(int x) const;
    int ScaleMinimum() const { return kMargin; }
    int ScaleRange() const { return width() - 2 * kMargin; }

    QSize sizeHint() const override { return {96, 22}; }

    QAccessible::Role AccessibleRole() const override { return QAccessible::Slider; }
    QString AccessibleText(QAccessible::Text which) const override;
    bool AccessibleRange(int& min, int& max, int& step) const override;
    int AccessibleValue() const override { return channel_ + 1; }
    void SetAccessibleValue(int value) override { Choose(value - 1); }
    QStringList AccessibleActions() const override;
    void DoAccessibleAction(const QString& action) override;

signals:
    // The user moved the knob to another channel.
    void channelChosen(int channel);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LayOut();
    void Follow(int x);
    void SetDragging(bool on);
    // Moves the knob to `channel` and tells the window, as a key does.
    void Choose(int channel);

    static constexpr int kMargin = 5;
    static constexpr int kKnobWidth = 9;
    QLabel* knob_;
    QFrame* lnCurMin_;
    QFrame* lnCurMax_;
    QFrame* ticks_[4];
    QFrame* rail_;
    int channel_ = 0;
    bool dragging_ = false;
};

} // namespace orvex
