// The controls the editor windows share: the undo and redo buttons, the Test button's keys and
// mouse, the name box's keys, the drag handle and the size grip.
#pragma once

#include "app/editors/drag_pictures.h"
#include "engine/config/controller_map.h"

#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QLineEdit;
class QPushButton;
class QAction;
class QToolButton;
class QWidget;

namespace orvex {

class KnobDesk;

// The knob entries under a value's menu: "Learn controller" (calls `learn`), "Forget controller"
// (naming the knob it answers to; forgets every mapping of `param` in `editor`), then
// "Controller mappings..." (the mapping dialog over `owner`). Without a parameter only the last.
void AddKnobEntries(QMenu* menu, KnobDesk& desk, MapEditor editor,
                    const std::optional<MappedParam>& param, const std::function<void()>& learn,
                    QWidget* owner);

struct UndoButtons {
    QToolButton* undo = nullptr; // cmdUndo
    QToolButton* redo = nullptr; // cmdRedo
};

// cmdUndo and cmdRedo over the window's undo and redo actions, children of `window` (laid out by
// the caller). Their shortcuts (Ctrl+Z; Ctrl+Shift+Z and Ctrl+Y) work anywhere in the window.
UndoButtons MakeUndoButtons(QWidget* window, QAction* undoAction, QAction* redoAction);

// The Test button: the left button, Space or Return held down sounds the test note (`play(true)`
// on press, `play(false)` on release, key repeats ignored); the right button, a double click
// with it, or the keyboard's menu key calls `openPad`, so the pad is reached without a mouse.
void HandleTestButton(QPushButton* button, std::function<void(bool down)> play,
                      std::function<void()> openPad);

// The name box: it shows `storedName()` whenever focus enters or leaves it, and selects all on
// entering; Enter or Return calls `enter`; Escape shows the stored name again and calls
// `backToGrid`. Returns the box's event filter (deleting it ends the handling).
QObject* HandleNameBox(QLineEdit* box, std::function<QString()> storedName,
                       std::function<void()> enter, std::function<void()> backToGrid);

// The drag handle (imgDrag) with `picture` and `toolTip`, a child of `window` that filters its
// events (the drag itself is the window's own business).
QLabel* MakeDragHandle(QWidget* window, DragPicture picture, const QString& toolTip);

// The size grip (imgSize) with its picture, a child of `window`; dragging it is the window's own
// business.
QLabel* MakeSizeGrip(QWidget* window);

} // namespace orvex
