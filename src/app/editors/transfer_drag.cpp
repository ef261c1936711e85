// The transfer record as drag data, and the drag pictures.
#include "app/editors/transfer_drag.h"

#include <QDataStream>
#include <QIODevice>
#include <QPainter>
#include <QPainterPath>

namespace orvex {

// Turns a transfer record and its two source texts into one private MIME entry and back, and
// paints the drag pictures. Writer and reader share no field table, so the order and widths of the
// streamed values are the format: a change on one side needs the same change on the other. The
// pictures depend only on the requested kind and the pixel ratio.
QMimeData* MakeTransferMime(const TransferDrag& drag) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    const TransferRecord& r = drag.record;
    out << qint32(r.origin) << quint64(reinterpret_cast<quintptr>(r.originWindow)) << qint32(r.part)
        << qint32(r.channel) << qint32(r.kind) << QString::fromStdString(r.label)
        << QByteArray(reinterpret_cast<const char*>(r.data.data()), qsizetype(r.data.size()))
        << drag.sourceName << drag.sourceLabel;
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kTransferMimeType), bytes);
    return mime;
}

// Returns nullopt for a null pointer, for data without the private type and for bytes that end
// early.
std::optional<TransferDrag> ReadTransferMime(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasFormat(QString::fromLatin1(kTransferMimeType))) {
        return std::nullopt;
    }
    QDataStream in(mime->data(QString::fromLatin1(kTransferMimeType)));
    qint32 origin = 0, part = 0, channel = 0, kind = 0;
    quint64 window = 0;
    QString label;
    QByteArray data;
    TransferDrag d;
    in >> origin >> window >> part >> channel >> kind >> label >> data >> d.sourceName >>
        d.sourceLabel;
    // One check after the whole chain is enough, because a QDataStream keeps its first error. The
    // half-filled result is then dropped.
    if (in.status() != QDataStream::Ok) {
        return std::nullopt;
    }
    d.record.origin = static_cast<RecordOrigin>(origin);
    d.record.originWindow = reinterpret_cast<const void*>(static_cast<quintptr>(window));
    d.record.part = part;
    d.record.channel = channel;
    d.record.kind = static_cast<DumpArea>(kind);
    d.record.label = label.toStdString();
    d.record.data.assign(data.begin(), data.end());
    return d;
}

QPixmap TransferPicture(DragPicture which, qreal dpr) {
    const int size = 32;
    // The pixmap is allocated in device pixels but painted in 32-unit coordinates: a ratio of 2
    // gives 64 by 64 pixels and the same drawing code.
    QPixmap pm(int(size * dpr), int(size * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const bool drop = which == DragPicture::DropPatch || which == DragPicture::DropTone;
    const bool tone = which == DragPicture::DragTone || which == DragPicture::DropTone;
    const QColor body = tone ? QColor(90, 170, 240) : QColor(100, 210, 150);
    // A small module: a panel with four slots (a patch) or one wave (a tone).
    const QRectF r(3, 6, 26, 20);
    p.setPen(QPen(body.darker(160), 1.5));
    p.setBrush(body);
    p.drawRoundedRect(r, 4, 4);
    p.setPen(QPen(QColor(20, 30, 40), 1.6));
    if (tone) {
        QPainterPath wave;
        for (int k = 0; k <= 20; ++k) {
            const double x = r.left() + 3 + k;
            // Qt's y axis points down, hence the minus. The centre is at y 16, so k = 5 gives the
            // crest at y 10.
            const double y = r.center().y() - 6 * std::sin(k / 20.0 * 2 * 3.14159);
            k == 0 ? wave.moveTo(x, y) : wave.lineTo(x, y);
        }
        p.setBrush(Qt::NoBrush);
        p.drawPath(wave);
    } else {
        for (int k = 0; k < 4; ++k) {
            // The four lines stand at x 8, 13.5, 19 and 24.5.
            p.drawLine(QPointF(r.left() + 5 + k * 5.5, r.top() + 4),
                       QPointF(r.left() + 5 + k * 5.5, r.bottom() - 4));
        }
    }
    // Painted last, so the badge covers the panel's lower right corner.
    if (drop) {
        // A plus badge: it will be taken here.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(240, 180, 80));
        p.drawEllipse(QPointF(24, 24), 7, 7);
        p.setPen(QPen(QColor(30, 30, 30), 2));
        p.drawLine(QPointF(20.5, 24), QPointF(27.5, 24));
        p.drawLine(QPointF(24, 20.5), QPointF(24, 27.5));
    }
    return pm;
}

} // namespace orvex
