// The undo and redo buttons of the editor windows.
#include "app/editors/editor_controls.h"

#include <QAction>
#include <QStyle>
#include <QToolButton>
#include <QUndoStack>

namespace orvex {

UndoButtons MakeUndoButtons(QWidget* window, QUndoStack* stack) {
    UndoButtons b;
    b.undo = new QToolButton(window);
    b.undo->setObjectName("cmdUndo");
    QAction* undoAction = stack->createUndoAction(window, QObject::tr("Undo"));
    undoAction->setIcon(QIcon::fromTheme(QStringLiteral("edit-undo"),
                                         window->style()->standardIcon(QStyle::SP_ArrowBack)));
    undoAction->setShortcut(QKeySequence::Undo);
    b.undo->setDefaultAction(undoAction);
    b.redo = new QToolButton(window);
    b.redo->setObjectName("cmdRedo");
    QAction* redoAction = stack->createRedoAction(window, QObject::tr("Redo"));
    redoAction->setIcon(QIcon::fromTheme(QStringLiteral("edit-redo"),
                                         window->style()->standardIcon(QStyle::SP_ArrowForward)));
    redoAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    b.redo->setDefaultAction(redoAction);
    window->addAction(undoAction);
    window->addAction(redoAction);
    for (QToolButton* button : {b.undo, b.redo}) {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::TabFocus);
    }
    return b;
}

} // namespace orvex
