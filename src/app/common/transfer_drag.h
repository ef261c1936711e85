// Drag and drop between the program's windows and from the desktop: the private MIME type that
// says "the transfer record holds a payload of this kind" and the helpers drop targets use.
//
// A sender fills the session's TransferRecord, then starts the drag with the editors' pictures
// (StartRecordDrag, app/editors/drag_pictures.h); a target checks TransferKindOf(mime) in its
// dragEnterEvent and reads the record in its dropEvent.
#pragma once

#include "app/common/editor_kind.h"

#include <QString>

#include <optional>
#include <string>

class QMimeData;

namespace orvex {

// The private MIME type; its data is the record's kind as a decimal number.
inline constexpr const char* kTransferMimeType = "application/x-orvex-transfer";

// The MIME data of a drag of the record's payload of `kind` (the caller owns it).
QMimeData* MakeTransferMimeData(DumpArea kind);
// The record kind a drag of ours carries; nothing for any other drag.
std::optional<DumpArea> TransferKindOf(const QMimeData* mime);

// The first local file a desktop drop carries; nothing when it carries none.
std::optional<std::string> FirstLocalFile(const QMimeData* mime);

} // namespace orvex
