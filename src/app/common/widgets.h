// Builders of the controls every window makes: each gets its control name as its objectName, so
// tests and screenshots find it by that name.
#pragma once

#include <QLabel>
#include <QString>

#include <string>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace orvex {

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A button that is never the default button of its window (Enter must not press it by chance).
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption);
QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption);
// A raised panel holding one strip of a window's controls.
QFrame* MakeStrip(QWidget* parent, const char* name);
// A horizontal separator line.
QFrame* MakeLine(QWidget* parent, const char* name);

// A status line: one line of text shown whole wherever it fits, and only where the label is too
// narrow cut in its middle with an ellipsis (a file name keeps its end). text() stays the whole
// text, and so does the tooltip when none is set.
class StatusLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    // Whether the text is drawn cut short now.
    bool Elided() const;
    // The text as it is drawn.
    QString ShownText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
StatusLabel* MakeStatusLabel(QWidget* parent, const char* name);

// Any widget made with `args` and named.
template <typename W, typename... Args>
W* MakeNamed(const char* name, Args&&... args) {
    auto* w = new W(std::forward<Args>(args)...);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace orvex
