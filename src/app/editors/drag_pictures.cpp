// The editors' drag pictures and the start of a drag with them.
#include "app/editors/drag_pictures.h"

#include "app/common/transfer_drag.h"

#include <QDrag>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

namespace orvex {

// Paints the pictures shown at the pointer while a record is dragged, and runs the drag with them.
// StartRecordDrag asks DragPicturesOf for the pair that fits the dump area and passes it to
// StartEditorDrag; an area without a pair is dragged with no picture set. Either way the MIME data
// is made from the kind alone, so the session's transfer record must be filled before the call.
// QDrag::exec blocks until the drop or cancel, so both return only after the drag is over.
QPixmap EditorDragPicture(DragPicture which, qreal dpr) {
    const int size = 32;
    // The pixmap is sized in device pixels and told its ratio, so everything below draws in a 32
    // by 32 logical square: at a ratio of 1.5 it holds 48 by 48 pixels.
    QPixmap pm(int(size * dpr), int(size * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const bool drop = which == DragPicture::DropPatch || which == DragPicture::DropTone ||
                      which == DragPicture::DropPerf || which == DragPicture::DropPart ||
                      which == DragPicture::DropRhythm;
    const bool tone = which == DragPicture::DragTone || which == DragPicture::DropTone;
    const bool perf = which == DragPicture::DragPerf || which == DragPicture::DropPerf;
    const bool part = which == DragPicture::DragPart || which == DragPicture::DropPart;
    const bool rhythm = which == DragPicture::DragRhythm || which == DragPicture::DropRhythm;
    // A patch has no flag of its own: it is what remains when the other four are false, here and
    // in the last branch of the drawing below.
    const QColor body = tone     ? QColor(90, 170, 240)
                        : perf   ? QColor(230, 150, 70)
                        : part   ? QColor(200, 120, 200)
                        : rhythm ? QColor(220, 200, 80)
                                 : QColor(100, 210, 150);
    // A small module: a panel with four slots (a patch), one wave (a tone), a row of faders (a
    // performance), one fader (a part's settings) or drum pads (a rhythm set).
    const QRectF r(3, 6, 26, 20);
    p.setPen(QPen(body.darker(160), 1.5));
    p.setBrush(body);
    p.drawRoundedRect(r, 4, 4);
    p.setPen(QPen(QColor(20, 30, 40), 1.6));
    if (tone) {
        QPainterPath wave;
        for (int k = 0; k <= 20; ++k) {
            const double x = r.left() + 3 + k;
            // One full sine period over 21 points, from x = 6 to 26. The minus is there because y
            // grows downwards: k = 5 gives the crest at y = 10, 6 above the centre at 16.
            const double y = r.center().y() - 6 * std::sin(k / 20.0 * 2 * 3.14159);
            k == 0 ? wave.moveTo(x, y) : wave.lineTo(x, y);
        }
        p.setBrush(Qt::NoBrush);
        p.drawPath(wave);
    } else if (perf || part) {
        const int faders = perf ? 5 : 1;
        for (int k = 0; k < faders; ++k) {
            // Five faders stand at x = 7, 11.5, 16, 20.5 and 25, inside the panel's 3 to 29; a
            // single one stands in the middle.
            const double x = perf ? r.left() + 4 + k * 4.5 : r.center().x();
            p.drawLine(QPointF(x, r.top() + 3), QPointF(x, r.bottom() - 3));
            // The remainder scatters the knobs: k = 0 to 4 gives offsets 0, 7, 4, 1 and 8. The
            // lowest knob ends at y = 22, just above the end of its track at 23.
            const double knob = r.top() + 5 + ((k * 7) % 10);
            p.fillRect(QRectF(x - 1.8, knob, 3.6, 3), QColor(20, 30, 40));
        }
    } else if (rhythm) {
        p.setBrush(QColor(20, 30, 40));
        for (int k = 0; k < 4; ++k) {
            // Two by two pads: k % 2 picks the column (x = 8 or 16), k < 2 the row (y = 12 or 20).
            p.drawEllipse(QPointF(r.left() + 5 + (k % 2) * 8, r.top() + 6 + (k < 2 ? 0 : 8)), 2.5,
                          2.5);
        }
    } else {
        for (int k = 0; k < 4; ++k) {
            p.drawLine(QPointF(r.left() + 5 + k * 5.5, r.top() + 4),
                       QPointF(r.left() + 5 + k * 5.5, r.bottom() - 4));
        }
    }
    if (drop) {
        // A plus badge: it will be taken here.
        p.setPen(Qt::NoPen);
        // Painted last so that it covers the panel's corner; centre 24 plus radius 7 stays within
        // the 32 of the picture.
        p.setBrush(QColor(240, 180, 80));
        p.drawEllipse(QPointF(24, 24), 7, 7);
        p.setPen(QPen(QColor(30, 30, 30), 2));
        p.drawLine(QPointF(20.5, 24), QPointF(27.5, 24));
        p.drawLine(QPointF(24, 20.5), QPointF(24, 27.5));
    }
    return pm;
}

void StartEditorDrag(QWidget* source, DumpArea kind, DragPicture drag, DragPicture drop) {
    // Not deleted here: Qt disposes of the drag object itself once the drag has ended.
    auto* d = new QDrag(source);
    // The same data as every window's drag: the record's kind; the record is the session's.
    d->setMimeData(MakeTransferMimeData(kind));
    const qreal dpr = source->devicePixelRatioF();
    d->setPixmap(EditorDragPicture(drag, dpr));
    // The cursor is set for the copy action, the one action offered to exec below; offering
    // another action would need a cursor of its own.
    d->setDragCursor(EditorDragPicture(drop, dpr), Qt::CopyAction);
    d->exec(Qt::CopyAction);
}

std::optional<std::pair<DragPicture, DragPicture>> DragPicturesOf(DumpArea kind) {
    switch (kind) {
    case AreaPatch:
    case AreaPatchBank:
    case AreaPatchCommon:
        return std::pair{DragPicture::DragPatch, DragPicture::DropPatch};
    case AreaPatchTone:
        return std::pair{DragPicture::DragTone, DragPicture::DropTone};
    case AreaPerformance:
    case AreaPerfParts:
    case AreaPerfBank:
    case AreaPerfCommon:
        return std::pair{DragPicture::DragPerf, DragPicture::DropPerf};
    case AreaPerfPart:
        return std::pair{DragPicture::DragPart, DragPicture::DropPart};
    case AreaRhythm:
    case AreaRhythmNote:
    case AreaRhythmBank:
        return std::pair{DragPicture::DragRhythm, DragPicture::DropRhythm};
    default:
        return std::nullopt;
    }
}

void StartRecordDrag(QWidget* source, DumpArea kind) {
    if (const auto pictures = DragPicturesOf(kind)) {
        StartEditorDrag(source, kind, pictures->first, pictures->second);
        return;
    }
    auto* d = new QDrag(source);
    d->setMimeData(MakeTransferMimeData(kind));
    d->exec(Qt::CopyAction);
}

} // namespace orvex
