// The controls every editor window's top row shares: the undo and redo buttons.
#pragma once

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

} // namespace orvex
