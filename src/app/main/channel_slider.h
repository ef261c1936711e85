// The transmit-channel slider: a knob on a scale of 16 positions, dragged with the mouse or moved
// with the arrow keys.
#pragma once

#include <QWidget>

class QLabel;
class QFrame;

namespace orvex {

class ChannelSlider : public QWidget {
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
