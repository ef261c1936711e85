// Builders of the controls every window makes: each gets its control name as its objectName, so
// tests and screenshots find it by that name.
#pragma once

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

// Any widget made with `args` and named.
template <typename W, typename... Args>
W* MakeNamed(const char* name, Args&&... args) {
    auto* w = new W(std::forward<Args>(args)...);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace orvex
