// What the windows need from the MIDI layer, as one small interface: the devices, sending, the
// test note, the input notifications and the request/answer exchange. The shell's link runs on
// the engine's Midi (app/main/engine_midi_link.h); NullMidiLink stands in when there is no MIDI.
#pragma once

#include "engine/midi/port.h"
#include "engine/session/instrument_check.h"
#include "engine/sysex/bytes.h"
#include "engine/sysex/sysex_buffer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvex {

class MidiLink : public AnswerLink {
public:
    ~MidiLink() override = default;

    virtual std::vector<std::string> InputDeviceNames() const = 0;
    virtual std::vector<std::string> OutputDeviceNames() const = 0;
    // Indexes of the chosen devices, -1 for none.
    virtual int SelectedInput() const = 0;
    virtual int SelectedOutput() const = 0;

    virtual void Open() = 0;
    virtual void Close() = 0;
    // Lists the devices as they are now (a port may have come or gone since the start).
    virtual void RefreshDevices() {}
    // Notices the selected devices that went away or came (back); the caller tells the user.
    virtual std::vector<PortEvent> WatchPorts() { return {}; }
    // The selected output was open and went away; until it is back every send fails with
    // kMidiErrPortGone, unsaid.
    virtual bool OutputGone() const { return false; }

    // Windows that act on a port's coming and going (an editor whose linked edits could not go
    // out sends its image again when the output is back), keyed by the window.
    void AddPortWatcher(const void* key, std::function<void(const PortEvent&)> watcher) {
        portWatchers_[key] = std::move(watcher);
    }
    void RemovePortWatcher(const void* key) { portWatchers_.erase(key); }
    // Hands each event to every watcher, after the user has been told of it. A watcher may add
    // or remove watchers (a send lets events run): the ones gone meanwhile are not called.
    void TellPortWatchers(const std::vector<PortEvent>& events) {
        std::vector<const void*> keys;
        for (const auto& [key, watcher] : portWatchers_) {
            keys.push_back(key);
        }
        for (const PortEvent& event : events) {
            for (const void* key : keys) {
                const auto it = portWatchers_.find(key);
                if (it != portWatchers_.end()) {
                    const auto watcher = it->second; // it may remove itself
                    watcher(event);
                }
            }
        }
    }

    // One long message, returning when it has gone out; 0 or the driver's error code (already
    // reported to the user).
    int SendLong(ByteView bytes) override = 0;
    // Up to three bytes as a short message, anything longer as a long one.
    virtual int SendMessage(ByteView bytes) = 0;
    virtual void TestNoteOn(int channel) = 0;
    virtual void TestNoteOff(int channel) = 0;

    // Takes what the input ring has completed; with `keep` it is appended to `buffer`.
    virtual void DrainInput(bool keep, SysExBuffer& buffer) = 0;
    // Collects the completed input after a long-data notification (the ReceivedData).
    virtual Bytes TakeReceivedData() = 0;
    // Sends `request` and waits, letting events run, for an answer of exactly `expectedLength`
    // bytes. The caller holds the session's transfer lock (waiting for an answer) meanwhile.
    bool RequestAnswer(ByteView request, std::size_t expectedLength, bool quick,
                       Bytes& answer) override = 0;

    // Called on the UI thread: long (SysEx) input is waiting; a short message arrived (status in
    // the low byte).
    std::function<void()> onLongData;
    std::function<void(std::uint32_t)> onShortData;
    // A short message from the controller keyboard's input (status in the low byte).
    std::function<void(std::uint32_t)> onControllerData;
    // After each pass over what the inputs held: the short messages of the pass have all been
    // handed over, so what was gathered from them can go out now.
    std::function<void()> onInputPassEnded;

private:
    std::map<const void*, std::function<void(const PortEvent&)>> portWatchers_;
};

} // namespace orvex
