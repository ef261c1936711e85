// The editors' drags: our own pictures of a patch, a tone, a performance, a part's settings and a
// rhythm set, dragged and over a place that takes them, and the start of a drag of the session's
// transfer record with them.
#pragma once

#include "engine/sysex/models.h"

#include <QPixmap>

class QWidget;

namespace orvex {

enum class DragPicture {
    DragPatch,
    DropPatch,
    DragTone,
    DropTone,
    DragPerf,
    DropPerf,
    DragPart,
    DropPart,
    DragRhythm,
    DropRhythm,
};
QPixmap EditorDragPicture(DragPicture which, qreal dpr = 1.0);

// Starts a drag of the record's payload of `kind` (the record is filled before) with the
// transfer MIME type, showing `drag`, and `drop` while over a place that takes it. Returns when
// the drag has ended.
void StartEditorDrag(QWidget* source, DumpArea kind, DragPicture drag, DragPicture drop);

} // namespace orvex
