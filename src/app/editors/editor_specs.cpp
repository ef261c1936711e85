// The texts and settings that tell the three editors apart in the base window's controls: one
// entry per editor kind.
#include "app/editors/editor_window.h"
#include "engine/editing/performance_model.h"
#include "engine/editing/rhythm_model.h"

namespace orvex {

// Supplies the names, texts and switches by which the patch, performance and rhythm editors
// differ. Each call starts from a default EditorSpec, notes the kind and lets one case overwrite
// what that editor needs; a field that a case leaves out keeps its default. A new editor kind
// therefore needs a case here, and a new field needs a default that suits the cases not setting
// it.
EditorSpec EditorSpecOf(EditorKind kind) {
    EditorSpec spec;
    spec.kind = kind;
    switch (kind) {
    case NoEditor:
        // The result carries the kind and otherwise only defaults, with no object names or texts
        // filled in.
        break;
    case PatchEditor:
        spec.objectName = "frmPatchView";
        spec.nameBoxName = "txtPatch";
        spec.nameAccessibleName = QObject::tr("Patch name");
        spec.nameToolTip = QObject::tr("Patch name; Enter stores it, Escape goes back to the grid");
        spec.handlePicture = DragPicture::DragPatch;
        spec.handleToolTip = QObject::tr("Drag the whole patch to another window");
        spec.linkedToolTip = QObject::tr("Send every change to the instrument at once");
        spec.sendToolTip = QObject::tr("Send the whole patch to the instrument");
        spec.testToolTip = QObject::tr(
            "Hold to play a test note; the right button or the menu key opens the MIDI pad");
        // Plain text that does not go through tr, unlike the tool tips above.
        spec.changedQuestion = "Patch changed. Quit anyway?";
        // The floor is the shared opening row count, where the rhythm editor goes down to 1.
        spec.gripFloor = kEditorOpeningRows;
        break;
    case PerformanceEditor:
        spec.objectName = "frmPerfView";
        spec.nameBoxName = "txtPerf";
        spec.nameAccessibleName = QObject::tr("Performance name");
        spec.nameToolTip =
            QObject::tr("Performance name; Enter stores it, Escape goes back to the grid");
        spec.handlePicture = DragPicture::DragPerf;
        spec.handleToolTip = QObject::tr("Drag the whole performance to another window");
        spec.linkedToolTip =
            QObject::tr("Send every change to the instrument's temporary performance");
        spec.sendToolTip =
            QObject::tr("Send the whole performance (with its parts' patches) to the "
                        "instrument");
        spec.testToolTip =
            QObject::tr("Hold to play a test note on the current part's channel; the "
                        "right button or the menu key opens the MIDI pad");
        spec.changedQuestion = kPerformanceChangedQuestion;
        // The patch case sets no such text and keeps the default.
        spec.sendingText = QObject::tr("Sending ...");
        // The two linked switches are changed for this editor alone; patch and rhythm keep the
        // defaults of both.
        spec.takesLinkedSetting = false;
        spec.ownsLinkedSetting = true;
        break;
    case RhythmEditor:
        spec.objectName = "frmRhythmView";
        spec.nameBoxName = "txtRhythm";
        spec.nameAccessibleName = QObject::tr("Rhythm set name");
        // The length comes from the rhythm model's own constant, so the name box follows if the
        // model's limit changes. The other two editors use the default length.
        spec.nameLength = kRhythmNameLength;
        spec.nameToolTip =
            QObject::tr("Rhythm set name; Enter stores it, Escape goes back to the grid");
        spec.handlePicture = DragPicture::DragRhythm;
        spec.handleToolTip = QObject::tr("Drag the rhythm set to another window");
        spec.linkedToolTip = QObject::tr("Send every change to the temporary rhythm set at once");
        spec.sendToolTip =
            QObject::tr("Send the rhythm set to the temporary rhythm set of part 10");
        spec.testToolTip = QObject::tr(
            "Hold to play the current note; the right button or the menu key opens the MIDI pad");
        spec.changedQuestion = kRhythmAskQuit;
        // The model's constant is a plain char string, so it is widened to a QString here without
        // being translated.
        spec.sendingText = QString::fromLatin1(kRhythmSending);
        // The rows follow the size handle both ways, down to one.
        spec.gripFloor = 1;
        break;
    }
    return spec;
}

} // namespace orvex
