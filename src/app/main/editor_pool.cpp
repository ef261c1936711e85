// Opening editors in their two slots and placing windows next to the main window.
#include "app/main/editor_pool.h"

#include "app/common/busy_pointer.h"
#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

namespace orvex {

EditorPool::~EditorPool() {
    for (auto& kind : windows_) {
        for (auto& w : kind) {
            delete w.data();
        }
    }
}

void EditorPool::SetFactory(EditorKind kind, Factory factory) {
    factories_[Index(kind)] = std::move(factory);
}

bool EditorPool::HasEditor(EditorKind kind) const {
    return kind != NoEditor && static_cast<bool>(factories_[Index(kind)]);
}

void EditorPool::CreateEditorWindows() {
    for (auto& kind : windows_) {
        for (auto& w : kind) {
            w = nullptr;
        }
    }
    openMask_.fill(0);
    currentSlot_.fill(0);
}

bool EditorPool::OpenEditorFor() {
    const EditorKind kind = EditorKindFor(record_.kind);
    if (!HasEditor(kind) || (kind == PatchEditor && record_.data.empty())) {
        return false;
    }
    const int i = Index(kind);
    int slot = 0;
    switch (openMask_[i]) {
    case 1:
        slot = 1;
        break;
    case 3:
        slot = (currentSlot_[i] + 1) % 2;
        break;
    default:
        slot = 0;
        break;
    }
    currentSlot_[i] = slot;

    const BusyPointer hourglass;
    QWidget* window = windows_[i][slot];
    if (window == nullptr || (openMask_[i] & (1 << slot)) == 0) {
        window = factories_[i](slot);
        windows_[i][slot] = window;
    }
    if (window != nullptr) {
        window->show();
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        window->activateWindow();
    }
    return window != nullptr;
}

int EditorPool::TakeEditorInstance(EditorKind kind) {
    const int i = Index(kind);
    const int slot = currentSlot_[i];
    openMask_[i] |= 1 << slot;
    return slot;
}

void EditorPool::ReleaseEditorInstance(EditorKind kind, int slot) {
    openMask_[Index(kind)] &= ~(1 << slot);
}

void EditorPool::PlaceWindow(Placement where, QWidget* window) const {
    if (window == nullptr || main_ == nullptr) {
        return;
    }
    if (main_->isMinimized()) {
        window->move(0, 0);
        return;
    }
    const QRect m = main_->frameGeometry();
    int top = m.top();
    int left = m.left();
    if (where == Placement::Below || where == Placement::LowerRight) {
        top = m.top() + m.height();
    }
    if (where == Placement::Right || where == Placement::LowerRight) {
        left = m.left() + m.width();
    }
    // A window not shown yet has Qt's default size until show() lays it out: keep the size it
    // will open with on the screen, not that one.
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Resized)) {
        if (window->layout() != nullptr) {
            window->layout()->activate(); // its minimum size counts, as it will when shown
        }
        window->adjustSize();
    }
    const QScreen* screen = main_->screen() ? main_->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect s = screen->availableGeometry();
        QSize size = window->frameGeometry().size();
        if (!window->isVisible()) {
            // Its frame is only known once it is shown; the main window's is the same kind.
            size += main_->frameGeometry().size() - main_->geometry().size();
        }
        if (s.bottom() + 1 < top + size.height()) {
            top = s.bottom() + 1 - size.height();
        }
        if (s.right() + 1 < left + size.width()) {
            left = s.right() + 1 - size.width();
        }
    }
    window->move(left, top);
}

} // namespace orvex
