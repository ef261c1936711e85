// The undo and redo buttons, the Test button, the name box and the size grip of the editor
// windows.
#include "app/editors/editor_controls.h"

#include "app/common/knob_desk.h"
#include "app/dialogs/controller_map_dialog.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace orvex {

// Builds the small controls and menu entries that editor windows share and wires them to
// callbacks, so the window supplies the behaviour. The Test button and the name box are handled by
// event filters instead of subclasses: each filter is a child of its widget and so lives no longer
// than it. A filter that returns true keeps the event from the widget; one that returns false lets
// the widget's own handling follow. The drag handle sends its events through the window's own
// event filter, while the size grip gets no filter here.
void AddKnobEntries(QMenu* menu, KnobDesk& desk, MapEditor editor,
                    const std::optional<MappedParam>& param, const std::function<void()>& learn,
                    QWidget* owner) {
    if (param) {
        menu->addSeparator();
        QAction* learnAction = menu->addAction(QObject::tr("Learn controller"));
        learnAction->setObjectName("mnuLearnController");
        learnAction->setToolTip(QObject::tr("The next knob moved sets this parameter"));
        QObject::connect(learnAction, &QAction::triggered, menu, learn);
        // Looked up while the menu is being built, so the text and the enabled state below show
        // the mappings of that moment.
        const auto mapped = desk.Map().FindParam(editor, *param);
        QString forgetText = QObject::tr("Forget controller");
        if (!mapped.empty()) {
            // Only the first mapping found is named, even if there are several. Channels count
            // from 0 in the map and from 1 on screen, so a stored 9 reads "Ch.10".
            forgetText += QObject::tr(" (CC %1, Ch.%2)")
                              .arg(mapped.front().controller)
                              .arg(mapped.front().channel + 1);
        }
        QAction* forget = menu->addAction(forgetText);
        forget->setObjectName("mnuForgetController");
        forget->setEnabled(!mapped.empty());
        // The parameter is copied because the caller's optional may be gone when the entry is
        // chosen; the desk is held by reference and must outlive the menu.
        QObject::connect(forget, &QAction::triggered, menu,
                         [&desk, editor, p = *param] { desk.Forget(editor, p); });
    }
    QAction* all = menu->addAction(QObject::tr("Controller mappings..."));
    all->setObjectName("mnuControllerMappings");
    // With the owner as context, the connection ends when the owner is destroyed. The dialog lives
    // on the stack, and exec keeps it there until it is closed.
    QObject::connect(all, &QAction::triggered, owner, [&desk, owner] {
        ControllerMapDialog dialog(desk, owner);
        dialog.exec();
    });
}

namespace {

// Turns presses and releases of mouse and keys into calls of the two callbacks. It keeps no record
// of whether a note is sounding: each press or release maps straight to one call of play.
class TestButtonFilter : public QObject {
public:
    TestButtonFilter(QPushButton* button, std::function<void(bool)> play,
                     std::function<void()> openPad)
        : QObject(button), play_(std::move(play)), openPad_(std::move(openPad)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const auto type = event->type();
        // Qt reports the second press of a quick pair as a double click instead of a press.
        // Without that case the second of two fast clicks would be silent, yet its release would
        // still call play(false).
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::RightButton) {
                OpenPad();
                return true;
            }
            if (m->button() == Qt::LeftButton) {
                // The event is not consumed, so the button still gets the press and shows itself
                // held down.
                play_(true);
            }
        } else if (type == QEvent::ContextMenu &&
                   static_cast<QContextMenuEvent*>(event)->reason() ==
                       QContextMenuEvent::Keyboard) {
            // Only the keyboard's request counts here: a right click may bring a context menu
            // event as well, and its press has already opened the pad.
            OpenPad();
            return true;
        } else if (type == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            play_(false);
        } else if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(event);
            // A held key delivers repeated presses and releases; letting them through would
            // restart the note over and over.
            if ((k->key() == Qt::Key_Space || k->key() == Qt::Key_Return) && !k->isAutoRepeat()) {
                play_(type == QEvent::KeyPress);
                // Consumed, so that the button's own key handling does not act on the same key.
                return true;
            }
        }
        return false;
    }

private:
    void OpenPad() {
        // An empty openPad is allowed and does nothing; play is called without such a check, so it
        // must be set.
        if (openPad_) {
            openPad_();
        }
    }

    std::function<void(bool)> play_;
    std::function<void()> openPad_;
};

// Treats the typed text as a draft: leaving the box or pressing Escape replaces it with
// storedName(). An enter callback that wants the typed text must therefore read it before the
// focus moves away.
class NameBoxFilter : public QObject {
public:
    NameBoxFilter(QLineEdit* box, std::function<QString()> storedName, std::function<void()> enter,
                  std::function<void()> backToGrid)
        : QObject(box), box_(box), storedName_(std::move(storedName)), enter_(std::move(enter)),
          backToGrid_(std::move(backToGrid)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::FocusIn) {
            box_->setText(storedName_());
            // After the box's own focus handling, which would undo the selection; and only if
            // the focus has not moved on meanwhile.
            QTimer::singleShot(0, box_, [box = box_] {
                if (box->hasFocus()) {
                    box->selectAll();
                }
            });
        } else if (type == QEvent::FocusOut) {
            box_->setText(storedName_());
        } else if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                enter_();
                // Consumed, so the line edit does not handle the key too and emits no
                // returnPressed for it.
                return true;
            }
            if (key == Qt::Key_Escape) {
                // The text is put back before the callback runs; if that moves the focus, the
                // focus-out case sets the same stored name again.
                box_->setText(storedName_());
                backToGrid_();
                return true;
            }
        }
        return false;
    }

private:
    QLineEdit* box_;
    std::function<QString()> storedName_;
    std::function<void()> enter_;
    std::function<void()> backToGrid_;
};

} // namespace

UndoButtons MakeUndoButtons(QWidget* window, QAction* undoAction, QAction* redoAction) {
    UndoButtons b;
    b.undo = new QToolButton(window);
    b.undo->setObjectName("cmdUndo");
    // The desktop theme's icon is preferred; the style's arrow stands in where the theme has none.
    undoAction->setIcon(QIcon::fromTheme(QStringLiteral("edit-undo"),
                                         window->style()->standardIcon(QStyle::SP_ArrowBack)));
    undoAction->setShortcut(QKeySequence::Undo);
    // The button takes its icon, tool tip and enabled state from the action and triggers it when
    // clicked, so the action is the one place to change them.
    b.undo->setDefaultAction(undoAction);
    b.redo = new QToolButton(window);
    b.redo->setObjectName("cmdRedo");
    redoAction->setIcon(QIcon::fromTheme(QStringLiteral("edit-redo"),
                                         window->style()->standardIcon(QStyle::SP_ArrowForward)));
    redoAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    b.redo->setDefaultAction(redoAction);
    // Belonging to the window as well, the actions keep their shortcuts independent of the two
    // buttons.
    window->addAction(undoAction);
    window->addAction(redoAction);
    for (QToolButton* button : {b.undo, b.redo}) {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        // A click leaves the focus where it was, for instance in the grid, while Tab can still
        // reach the button.
        button->setFocusPolicy(Qt::TabFocus);
    }
    return b;
}

void HandleTestButton(QPushButton* button, std::function<void(bool down)> play,
                      std::function<void()> openPad) {
    button->installEventFilter(new TestButtonFilter(button, std::move(play), std::move(openPad)));
}

QObject* HandleNameBox(QLineEdit* box, std::function<QString()> storedName,
                       std::function<void()> enter, std::function<void()> backToGrid) {
    auto* filter =
        new NameBoxFilter(box, std::move(storedName), std::move(enter), std::move(backToGrid));
    box->installEventFilter(filter);
    return filter;
}

QLabel* MakeDragHandle(QWidget* window, DragPicture picture, const QString& toolTip) {
    auto* handle = new QLabel(window);
    handle->setObjectName("imgDrag");
    handle->setPixmap(EditorDragPicture(picture, window->devicePixelRatioF()));
    handle->setCursor(Qt::OpenHandCursor);
    handle->setToolTip(toolTip);
    handle->setAccessibleName(QObject::tr("Drag handle"));
    handle->setAccessibleDescription(toolTip);
    handle->installEventFilter(window);
    return handle;
}

QLabel* MakeSizeGrip(QWidget* window) {
    auto* grip = new QLabel(window);
    grip->setObjectName("imgSize");
    grip->setFixedSize(16, 16);
    grip->setCursor(Qt::SizeVerCursor);
    grip->setToolTip(QObject::tr("Drag to show more or fewer rows"));
    grip->setAccessibleName(QObject::tr("Size grip"));
    // Read back from the tool tip, so it has to come after setToolTip.
    grip->setAccessibleDescription(grip->toolTip());
    const qreal dpr = window->devicePixelRatioF();
    QPixmap picture(int(16 * dpr), int(16 * dpr));
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(window->palette().color(QPalette::Mid), 1.2));
    for (int k = 0; k < 3; ++k) {
        p.drawLine(QPointF(3, 5 + 4 * k), QPointF(13, 5 + 4 * k));
    }
    // Painting must be finished before the pixmap is handed to the label; otherwise it would be
    // copied with a painter still active on it.
    p.end();
    grip->setPixmap(picture);
    return grip;
}

} // namespace orvex
