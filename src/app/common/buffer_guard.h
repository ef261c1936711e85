// The question every window asks before it replaces the SysEx buffer.
#pragma once

#include "engine/session/session.h"
#include "engine/sysex/dialogs.h"

#include <string>

namespace orvex {

// True when the buffer holds data that no file has (received, or taken out of a MIDI file, and
// never saved): replacing it would lose them.
bool BufferUnsaved(const Session& session);

// Before a receive, a load or a hand-over replaces the buffer: when it is unsaved, asks "Throw
// SysEx Buffer?" (titled `ownerCaption`) as closing does. True to go on; No keeps the buffer.
bool MayReplaceBuffer(const Session& session, Dialogs& dialogs, const std::string& ownerCaption);

} // namespace orvex
