// Our drag pictures (small cards with the kind's initial) and the MIME helpers.
#include "app/common/transfer_drag.h"

#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QWidget>

namespace orvex {

namespace {

// Carries a transfer between windows as a bare number: the drag holds the kind of the session's
// record, while the payload stays in the record. StartTransferDrag packs the number and shows a
// card for the editor of that kind; TransferKindOf unpacks and checks it on the target's side.
// FirstLocalFile serves drops of files from the desktop.
QPixmap Card(const QString& letter, const QColor& colour) {
    QPixmap pm(28, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(QColor(30, 30, 30));
    p.drawRoundedRect(QRectF(1, 1, 26, 20), 4, 4);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 28, 22), Qt::AlignCenter, letter);
    return pm;
}

} // namespace

QPixmap TransferDragPicture(EditorKind kind) {
    switch (kind) {
    case PatchEditor:
        return Card(QStringLiteral("P"), QColor(40, 110, 190));
    case PerformanceEditor:
        return Card(QStringLiteral("Pf"), QColor(170, 90, 30));
    case RhythmEditor:
        return Card(QStringLiteral("R"), QColor(60, 140, 60));
    case NoEditor:
        break;
    }
    return {};
}

QMimeData* MakeTransferMimeData(DumpArea kind) {
    auto* mime = new QMimeData;
    // Written as decimal text, which TransferKindOf parses back with toInt.
    mime->setData(QString::fromLatin1(kTransferMimeType), QByteArray::number(int{kind}));
    return mime;
}

void StartTransferDrag(QWidget* source, DumpArea kind) {
    auto* drag = new QDrag(source);
    drag->setMimeData(MakeTransferMimeData(kind));
    const QPixmap picture = TransferDragPicture(EditorKindFor(kind));
    // Kinds without an editor have no card; they are dragged with Qt's default picture.
    if (!picture.isNull()) {
        drag->setPixmap(picture);
    }
    // Returns when the drop or the cancel is done, so the record must stay filled until then.
    drag->exec(Qt::CopyAction);
}

std::optional<DumpArea> TransferKindOf(const QMimeData* mime) {
    const QString type = QString::fromLatin1(kTransferMimeType);
    if (mime == nullptr || !mime->hasFormat(type)) {
        return std::nullopt;
    }
    bool ok = false;
    const int kind = mime->data(type).toInt(&ok);
    // The data arrives as text, so it must parse and lie within the known kinds before the cast.
    if (!ok || kind < AreaPatch || kind > AreaSystemCommon) {
        return std::nullopt;
    }
    return static_cast<DumpArea>(kind);
}

std::optional<std::string> FirstLocalFile(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) {
        return std::nullopt;
    }
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            return url.toLocalFile().toStdString();
        }
    }
    return std::nullopt;
}

} // namespace orvex
