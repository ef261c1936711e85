// The texts and settings that tell the three editors apart in the base window's controls: one
// entry per editor kind.
#include "app/editors/editor_window.h"
#include "engine/editing/performance_model.h"
#include "engine/editing/rhythm_model.h"

namespace orvex {

// The switch sets only what differs from the defaults in EditorTraits, so a field missing from a
// case keeps its default: a name length of 12, no sending text, a grip floor of 0. The constructor
// of EditorWindow reads these values to decide which optional controls it builds at all.
EditorTraits EditorTraitsOf(EditorKind kind) {
    EditorTraits traits;
    traits.kind = kind;
    switch (kind) {
    // The entry then holds the kind and the defaults, with empty object names and tool tips.
    case NoEditor:
        break;
    case PatchEditor:
        traits.objectName = "frmPatchView";
        traits.nameBoxName = "txtPatch";
        traits.nameAccessibleName = QObject::tr("Patch name");
        traits.nameToolTip =
            QObject::tr("Patch name; Enter stores it, Escape goes back to the grid");
        traits.handlePicture = DragPicture::DragPatch;
        traits.handleToolTip = QObject::tr("Drag the whole patch to another window");
        traits.linkedToolTip = QObject::tr("Send every change to the instrument at once");
        traits.sendToolTip = QObject::tr("Send the whole patch to the instrument");
        traits.testToolTip = QObject::tr(
            "Hold to play a test note; the right button or the menu key opens the MIDI pad");
        traits.changedQuestion = "Patch changed. Quit anyway?";
        // The floor equals the rows shown at opening, so the patch window can grow but not shrink
        // below that: with 12 rows visible, dragging the grip upwards still gives 12.
        traits.gripFloor = kEditorOpeningRows;
        break;
    case PerformanceEditor:
        traits.objectName = "frmPerfView";
        traits.nameBoxName = "txtPerf";
        traits.nameAccessibleName = QObject::tr("Performance name");
        traits.nameToolTip =
            QObject::tr("Performance name; Enter stores it, Escape goes back to the grid");
        traits.handlePicture = DragPicture::DragPerf;
        traits.handleToolTip = QObject::tr("Drag the whole performance to another window");
        traits.linkedToolTip =
            QObject::tr("Send every change to the instrument's temporary performance");
        traits.sendToolTip =
            QObject::tr("Send the whole performance (with its parts' patches) to the "
                        "instrument");
        traits.testToolTip =
            QObject::tr("Hold to play a test note on the current part's channel; the "
                        "right button or the menu key opens the MIDI pad");
        traits.changedQuestion = kPerformanceChangedQuestion;
        // A text here also selects the way of sending: it makes the base window build its progress
        // box, and SendWhole paces the image whenever that box exists.
        traits.sendingText = QObject::tr("Sending ...");
        // The two flags belong together. This editor's box writes the program-wide setting, so it
        // must not open from it as well; FinishOpeningAt would tick the box and send the whole
        // image.
        traits.takesLinkedSetting = false;
        traits.ownsLinkedSetting = true;
        break;
    case RhythmEditor:
        traits.objectName = "frmRhythmView";
        traits.nameBoxName = "txtRhythm";
        traits.nameAccessibleName = QObject::tr("Rhythm set name");
        // Both the maximum length and the fixed width of the name box are computed from this
        // value.
        traits.nameLength = kRhythmNameLength;
        traits.nameToolTip =
            QObject::tr("Rhythm set name; Enter stores it, Escape goes back to the grid");
        traits.handlePicture = DragPicture::DragRhythm;
        traits.handleToolTip = QObject::tr("Drag the rhythm set to another window");
        traits.linkedToolTip = QObject::tr("Send every change to the temporary rhythm set at once");
        traits.sendToolTip =
            QObject::tr("Send the rhythm set to the temporary rhythm set of part 10");
        traits.testToolTip = QObject::tr(
            "Hold to play the current note; the right button or the menu key opens the MIDI pad");
        traits.changedQuestion = kRhythmAskQuit;
        traits.sendingText = QString::fromLatin1(kRhythmSending);
        // The rows follow the size handle both ways, down to one.
        traits.gripFloor = 1;
        break;
    }
    return traits;
}

} // namespace orvex
