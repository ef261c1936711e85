// The instrument check: which sound mode the instrument is in and which expansion boards and
// data card are fitted, found by requests and answers and put back as it was afterwards.
#pragma once

#include "engine/sysex/bytes.h"
#include "engine/sysex/dialogs.h"

#include <cstddef>

namespace orvex {

class Session;

// What the check needs of the MIDI link.
class AnswerLink {
public:
    virtual ~AnswerLink() = default;
    // Sends `request` and waits for an answer of exactly `expectedLength` bytes (200 ms when
    // `quick`, else 1000 ms; see Midi::RequestAnswer); `answer` holds what came, right or not.
    // The caller holds the transfer lock.
    virtual bool RequestAnswer(ByteView request, std::size_t expectedLength, bool quick,
                               Bytes& answer) = 0;
    // One long message; 0 or the driver's error (already reported).
    virtual int SendLong(ByteView bytes) = 0;
};

// Asks for the sound mode, then probes each optional patch group of the session's tables by
// bank select and program change on the patch channel, marks each present or not (with the
// group id a board reports), sends the instrument's mode and patch back and shows
//   "Current mode:\n- Patch\n\nExpansions detected:\n- XPA: <card name>\n..." (or "- none.").
// No answer to the mode request shows "Sorry, no answer."; any other bad or missing answer
// "Receive data error.", and the check ends there without restoring. Holds the transfer lock
// (waiting for an answer) throughout; refused, with nothing sent, unless idle. True when the
// result was shown.
bool CheckInstrument(Session& session, AnswerLink& link, Dialogs& dialogs);

} // namespace orvex
