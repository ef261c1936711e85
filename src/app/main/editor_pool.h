// The pool of editor windows: two instance slots per editor kind, the transfer record they are
// opened with, and the placement of windows beside the main window.
#pragma once

#include "app/common/editor_host.h"
#include "app/common/editor_kind.h"
#include "engine/sysex/transfer.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

namespace orvex {

class EditorPool {
public:
    // Builds the window of an editor kind for a slot, not shown. Its constructor is its load
    // handler: it reads the record and calls TakeEditorInstance; its close calls
    // ReleaseEditorInstance.
    using Factory = std::function<QWidget*(int slot)>;

    // `record` is the session's: the pool opens the editor its kind names.
    EditorPool(QWidget* mainWindow, TransferRecord& record) : main_(mainWindow), record_(record) {}
    // Editors still open go with the pool, so none outlives the slots it gives back.
    ~EditorPool();
    EditorPool(const EditorPool&) = delete;
    EditorPool& operator=(const EditorPool&) = delete;

    // Editors plug in here; a kind without a factory opens nothing.
    void SetFactory(EditorKind kind, Factory factory);
    bool HasEditor(EditorKind kind) const;

    TransferRecord& Record() { return record_; }

    // Forgets every window; the windows themselves are built when first opened.
    void CreateEditorWindows();
    // Opens, or brings to the front unchanged, the editor for Record().kind. False when the kind
    // has no editor (or the patch payload is empty).
    bool OpenEditorFor();
    int TakeEditorInstance(EditorKind kind);
    void ReleaseEditorInstance(EditorKind kind, int slot);
    int OpenMask(EditorKind kind) const { return openMask_[Index(kind)]; }
    int CurrentSlot(EditorKind kind) const { return currentSlot_[Index(kind)]; }
    QWidget* Window(EditorKind kind, int slot) const { return windows_[Index(kind)][slot]; }

    // Moves `window` beside the main window, kept on the screen; to the top-left corner when
    // the main window is minimised.
    void PlaceWindow(Placement where, QWidget* window) const;

private:
    static int Index(EditorKind kind) { return static_cast<int>(kind) - 1; }

    QWidget* main_;
    TransferRecord& record_;
    std::array<Factory, kEditorKinds> factories_{};
    std::array<std::array<QPointer<QWidget>, 2>, kEditorKinds> windows_{};
    std::array<int, kEditorKinds> openMask_{};
    std::array<int, kEditorKinds> currentSlot_{};
};

} // namespace orvex
