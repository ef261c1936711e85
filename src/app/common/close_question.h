// The question a window asks before it closes ("Bank not saved. Quit anyway?"), askable apart
// from the close: when the program quits, the main window asks every open window's question
// first and closes the windows only once all were answered to go on, so that a No or a cancel
// late in the sequence leaves every window as it was.
#pragma once

#include <functional>

class QWidget;

namespace orvex {

// Gives `window` its question: true to go on closing (a Yes, or nothing to ask), false to stay.
// It is asked by MayCloseWindow in the window's closeEvent, or ahead by AskCloseQuestion.
void SetCloseQuestion(QWidget* window, std::function<bool()> question);

// In a closeEvent: whether the window may close now: its question answered to go on, now or
// ahead by the quit that is closing it. A window without a question may always close.
bool MayCloseWindow(QWidget* window);

// The quit's first round: asks the window's question without closing it. An answer to go on
// holds for the window's next close; ForgetCloseAnswer drops it when the quit stops.
bool AskCloseQuestion(QWidget* window);
void ForgetCloseAnswer(QWidget* window);

} // namespace orvex
