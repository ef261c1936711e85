// The MIME helpers of drags between our windows and from the desktop.
#include "app/common/transfer_drag.h"

#include <QMimeData>
#include <QUrl>

namespace orvex {

// Writes and reads the drag payload that names a record kind, and picks a file out of a desktop
// drop. Only the kind travels in the drag, as decimal text; the data itself stays in the transfer
// record.
QMimeData* MakeTransferMimeData(DumpArea kind) {
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kTransferMimeType), QByteArray::number(int{kind}));
    return mime;
}

std::optional<DumpArea> TransferKindOf(const QMimeData* mime) {
    const QString type = QString::fromLatin1(kTransferMimeType);
    if (mime == nullptr || !mime->hasFormat(type)) {
        return std::nullopt;
    }
    bool ok = false;
    const int kind = mime->data(type).toInt(&ok);
    // A failed toInt yields 0, so ok is tested too, and the range is checked before the number
    // becomes a DumpArea.
    if (!ok || kind < AreaPatch || kind > AreaSystemCommon) {
        return std::nullopt;
    }
    return static_cast<DumpArea>(kind);
}

std::optional<std::string> FirstLocalFile(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) {
        return std::nullopt;
    }
    // Links that aren't local files are skipped, and files after the first are ignored.
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            return url.toLocalFile().toStdString();
        }
    }
    return std::nullopt;
}

} // namespace orvex
