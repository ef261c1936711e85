// The controls every editor window's top row shares: the undo and redo buttons and the Test
// button's keys and mouse.
#pragma once

#include <functional>

class QPushButton;
class QToolButton;
class QUndoStack;
class QWidget;

namespace orvex {

struct UndoButtons {
    QToolButton* undo = nullptr; // cmdUndo
    QToolButton* redo = nullptr; // cmdRedo
};

// cmdUndo and cmdRedo over `stack`, children of `window` (laid out by the caller). Their
// shortcuts (Ctrl+Z; Ctrl+Shift+Z and Ctrl+Y) work anywhere in the window.
UndoButtons MakeUndoButtons(QWidget* window, QUndoStack* stack);

// The Test button: the left button, Space or Return held down sounds the test note (`play(true)`
// on press, `play(false)` on release, key repeats ignored); the right button, a double click
// with it, or the keyboard's menu key calls `openPad`, so the pad is reached without a mouse.
void HandleTestButton(QPushButton* button, std::function<void(bool down)> play,
                      std::function<void()> openPad);

} // namespace orvex
