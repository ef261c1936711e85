// Until the shared host lands: what the patch editor and the pad need from the program, as the
// narrow interface they will get.
#pragma once

#include "app/common/midi_link.h"
#include "app/main/editor_pool.h"
#include "engine/params/wave_cards.h"
#include "engine/sysex/dialogs.h"
#include "engine/sysex/roland.h"
#include "engine/sysex/transfer.h"

class QWidget;

namespace orvex {

class PadPatchHost {
public:
    virtual ~PadPatchHost() = default;
    virtual Dialogs& UserDialogs() = 0;
    virtual MidiLink& Link() = 0;
    virtual bool OutputOpen() const = 0;
    virtual TransferRecord& Record() = 0;
    virtual TransferMode Mode() const = 0;
    virtual int TakeEditorInstance(EditorKind kind) = 0;
    virtual void ReleaseEditorInstance(EditorKind kind, int slot) = 0;
    virtual void PlaceWindow(int mode, QWidget* window) = 0;
    // 0 patch, 1 performance: the main window's sound-mode list follows the active editor.
    virtual void SelectEditMode(int mode) = 0;
    virtual void ReportChannel(int channel) = 0;
    virtual int TxChannel() const = 0;
    virtual SysExHeader Header() const = 0;
    virtual const WaveCards& Cards() const = 0;
    // The program-wide "linked" setting that a patch editor in patch mode starts with.
    virtual bool PatchLinked() const = 0;
    virtual void OpenMidiPad() = 0;
    virtual void OpenOrganizer() = 0;
};

} // namespace orvex
