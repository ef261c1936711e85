// EditorHost: everything a window other than the main window may use of the program. Editors,
// the organizer, the bank viewer, the pad and the converter take an EditorHost&, never the main
// window itself; the main window implements it, and a test may implement it alone.
#pragma once

#include "app/common/editor_kind.h"
#include "app/common/knob_desk.h"
#include "app/common/midi_link.h"
#include "app/common/window_dialogs.h"
#include "engine/session/session.h"

#include <string>

class QWidget;

namespace orvex {

enum class SightingKind; // engine/library/patch_library.h

// Where PlaceWindow puts a window: below the main window, to its right, at its lower-right corner.
enum class Placement : int { Below = 0, Right = 1, LowerRight = 2 };

class EditorHost {
public:
    virtual ~EditorHost() = default;

    // The shared state: buffer and its file, transfer lock, record, configuration, tables,
    // channels and edit mode, and the paced sender (Session::SendPaced).
    virtual Session& SharedSession() = 0;
    // MIDI out and in; a NullMidiLink when the program has none, never null.
    virtual MidiLink& Midi() = 0;
    // Message boxes and file dialogs; a DialogOwnerScope opens them over the asking window.
    virtual WindowDialogs& UserDialogs() = 0;
    // The hardware knobs: their mappings to the editors' parameters and learning them.
    virtual KnobDesk& Knobs() = 0;

    // Opens, or brings to the front unchanged, the editor for SharedSession().Record().kind;
    // false when that kind has no editor (or a patch record holds no data).
    virtual bool OpenEditorFor() = 0;
    // An editor's load takes its instance slot (0 or 1; it shows slot + 1 in its caption), its
    // close gives the slot back.
    virtual int TakeEditorInstance(EditorKind kind) = 0;
    virtual void ReleaseEditorInstance(EditorKind kind, int slot) = 0;
    // Moves `window` beside the main window, kept on the screen; its size is not changed.
    virtual void PlaceWindow(Placement where, QWidget* window) = 0;

    // An editor that becomes active selects the instrument's sound mode, as a choice in the main
    // window's mode list does (the mode's bytes go out when it differs from the shown one).
    virtual void SelectEditMode(EditMode mode) = 0;
    // An editor reports its channel (0-based); the main window takes it in performance mode.
    virtual void ReportChannel(int channel) = 0;

    // The main window: the parent of tool windows and the screen they open on.
    virtual QWidget* MainWidget() = 0;
    // A window that closes, newest first, before the program ends.
    virtual void AddChildWindow(QWidget* window) = 0;
    // Said by a child window that refuses to close during shutdown (its unsaved-changes
    // question was cancelled); the shutdown stops.
    virtual void SetCloseRefused() = 0;

    // A window opened the file at `path`, or wrote it by a way of its own (`how` Opened or
    // Saved), for the library's memory of every patch: the file is kept there as it is now,
    // while "Keep every patch" is on. Files written through the dialogs' FileWritten are kept
    // already.
    virtual void FileSeen(const std::string& path, SightingKind how) {
        (void)path;
        (void)how;
    }
};

} // namespace orvex
