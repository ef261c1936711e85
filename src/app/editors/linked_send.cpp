// Sending a linked edit's messages one after the other.
#include "app/editors/linked_send.h"

#include "app/common/midi_link.h"
#include "engine/sysex/transfer.h"

namespace orvex {

void SendEachMessage(MidiLink& midi, ByteView messages) {
    for (std::size_t at = 0; at < messages.size();) {
        const std::size_t length = NextMessageLength(messages, at);
        if (length == 0 || midi.SendLong(messages.subspan(at, length)) != 0) {
            return;
        }
        at += length;
    }
}

} // namespace orvex
