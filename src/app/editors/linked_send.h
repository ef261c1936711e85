// Sending a linked edit's messages to the instrument, one message after the other.
#pragma once

#include "engine/sysex/bytes.h"

namespace orvex {

class MidiLink;

// Hands `messages` to `midi` one SysEx message at a time, as a linked edit sends them. Stops at
// the first message that fails (the MIDI layer has said why, or the output is gone) and returns
// its code; a message cut short is not sent. 0 when every whole message went out.
int SendEachMessage(MidiLink& midi, ByteView messages);

} // namespace orvex
