// The "Throw SysEx Buffer?" question before the buffer is replaced.
#include "app/common/buffer_guard.h"

namespace orvex {

bool BufferUnsaved(const Session& session) {
    return session.Buffer().Size() > 0 && session.BufferFileName() == NoFile &&
           session.BufferKeptIn().empty();
}

bool MayReplaceBuffer(const Session& session, Dialogs& dialogs, const std::string& ownerCaption) {
    return !BufferUnsaved(session) || dialogs.AskYesNo("Throw SysEx Buffer?", ownerCaption);
}

} // namespace orvex
