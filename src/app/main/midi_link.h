// What the main window needs from the MIDI layer, as one small interface: the devices, sending,
// the test note, the input notifications and the request/answer exchange.
#pragma once

#include "engine/sysex/bytes.h"
#include "engine/sysex/sysex_buffer.h"
#include "engine/sysex/transfer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvex {

class MidiLink {
public:
    virtual ~MidiLink() = default;

    virtual std::vector<std::string> InputDeviceNames() const = 0;
    virtual std::vector<std::string> OutputDeviceNames() const = 0;
    // Indexes of the chosen devices, -1 for none.
    virtual int SelectedInput() const = 0;
    virtual int SelectedOutput() const = 0;

    virtual void Open() = 0;
    virtual void Close() = 0;

    // One long message, returning when it has gone out; 0 or the driver's error code (already
    // reported to the user).
    virtual int SendLong(ByteView bytes) = 0;
    // Up to three bytes as a short message, anything longer as a long one.
    virtual int SendMessage(ByteView bytes) = 0;
    virtual void TestNoteOn(int channel) = 0;
    virtual void TestNoteOff(int channel) = 0;

    // Takes what the input ring has completed; with `keep` it is appended to `buffer`.
    virtual void DrainInput(bool keep, SysExBuffer& buffer) = 0;
    // Collects the completed input after a long-data notification (the ReceivedData).
    virtual Bytes TakeReceivedData() = 0;
    // Sends `request` and waits, letting events run, for an answer of exactly `expectedLength`
    // bytes; sets `mode` to waiting and back to idle. False at once when `mode` is not idle.
    virtual bool RequestAnswer(ByteView request, std::size_t expectedLength, bool quick,
                               TransferMode& mode, Bytes& answer) = 0;

    // Called on the UI thread: long (SysEx) input is waiting; a short message arrived (status in
    // the low byte).
    std::function<void()> onLongData;
    std::function<void(std::uint32_t)> onShortData;
};

} // namespace orvex
