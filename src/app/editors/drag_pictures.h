// The editors' drags: our own pictures of a patch, a tone, a performance, a part's settings and a
// rhythm set, dragged and over a place that takes them, and the start of a drag of the session's
// transfer record with them.
#pragma once

#include "engine/sysex/models.h"

#include <QPixmap>

#include <optional>
#include <utility>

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

// The pictures (dragged, over a place that takes it) of a payload of dump-area `kind`; nothing
// for a kind no editor shows (a system or full dump), which drags with Qt's own pointer.
std::optional<std::pair<DragPicture, DragPicture>> DragPicturesOf(DumpArea kind);
// A drag of the record's payload of `kind` with its pictures: the drag of every window that
// hands a whole payload over (the main window's buffer, the organizer, the bank viewer, the
// library), so a patch looks the same wherever it comes from.
void StartRecordDrag(QWidget* source, DumpArea kind);

} // namespace orvex
