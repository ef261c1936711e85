// Sending a linked edit's messages one after the other.
#include "app/editors/linked_send.h"

#include "app/common/midi_link.h"
#include "engine/sysex/transfer.h"

namespace orvex {

int SendEachMessage(MidiLink& midi, ByteView messages) {
    for (std::size_t at = 0; at < messages.size();) {
        const std::size_t length = NextMessageLength(messages, at);
        if (length == 0) {
            return 0;
        }
        if (const int code = midi.SendLong(messages.subspan(at, length)); code != 0) {
            return code;
        }
        at += length;
    }
    return 0;
}

} // namespace orvex
