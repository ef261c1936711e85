// Until the shared drag helpers land: the transfer record in a private MIME type, and our own
// drag pictures.
#pragma once

#include "engine/sysex/transfer.h"

#include <QMimeData>
#include <QPixmap>
#include <QString>

#include <optional>

namespace orvex {

inline constexpr const char* kTransferMimeType = "application/x-orvex-transfer";

// The record, with the sender's object name and member label for the drop's question.
struct TransferDrag {
    TransferRecord record;
    QString sourceName;  // e.g. the source patch's name
    QString sourceLabel; // e.g. "TONE 2"
};

QMimeData* MakeTransferMime(const TransferDrag& drag);
std::optional<TransferDrag> ReadTransferMime(const QMimeData* mime);

enum class DragPicture { DragPatch, DropPatch, DragTone, DropTone };
QPixmap TransferPicture(DragPicture which, qreal devicePixelRatio = 1.0);

} // namespace orvex
