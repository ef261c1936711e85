// The MIDI port interface: what a back end (RtMidi, the in-process virtual JV-2080) provides.
//
// A back end lists its input and output devices by name and opens them by name (indexes of a
// system's port list change as ports come and go). An open input port delivers what arrives on
// the back end's own thread to a MidiInputSink; destroying the port stops the deliveries before
// the destructor returns. Output ports are used from one thread at a time.
#pragma once

#include "engine/sysex/bytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvex {

struct Config;
class Dialogs;

// Error codes of the MIDI layer; the numbers of the multimedia MIDI services where one exists.
enum MidiErrorCode : int {
    kMidiOk = 0,
    kMidiErrUnspecified = 1,
    kMidiErrBadDevice = 2,
    kMidiErrAllocated = 4,
    kMidiErrInvalidHandle = 5,
    kMidiErrNoMemory = 7,
    kMidiErrTooLong = 11,
    kMidiErrStillPlaying = 65,
    kMidiErrNotReady = 67,
    kMidiErrPortGone = 68,
};

// The standard text of a code; empty for a code it does not know.
std::string MidiErrorText(int code);

// Result of a port operation: 0, or a code with the back end's own explanation (may be empty).
struct MidiStatus {
    int code = kMidiOk;
    std::string text;
    bool Ok() const { return code == kMidiOk; }
};

// Receives input on the back end's thread. Must be quick and must not block.
class MidiInputSink {
public:
    virtual ~MidiInputSink() = default;
    // One or more whole messages, or part of a long one, in arrival order.
    virtual void OnMidiBytes(ByteView bytes) = 0;
    // Whether `bytes` more would fit without overrunning (asked by a sender that can wait, such
    // as the in-process instrument; a cable cannot).
    virtual bool CanTake(std::size_t bytes) const {
        (void)bytes;
        return true;
    }
    // `bytes` that arrived could not be kept (the back end's own queue was full); what comes
    // from then on is lost as well until the port is opened anew.
    virtual void OnInputLost(std::uint64_t bytes) { (void)bytes; }
};

class MidiInputPort {
public:
    virtual ~MidiInputPort() = default;
    // False once the device behind the port has gone away (a peer that ended, a cable pulled).
    virtual bool StillThere() { return true; }
};

class MidiOutputPort {
public:
    virtual ~MidiOutputPort() = default;
    // Hands one message (a short message or SysEx, or a piece of one) to the port. Returns when
    // the port has taken all of it; refuses, with kMidiErrTooLong, a message it cannot carry.
    virtual MidiStatus Send(ByteView message) = 0;
    // Whether a MIDI cable may be behind the port, so that a sender must wait for the wire time
    // of what it sent before it counts as gone.
    virtual bool KeepsWireTime() const = 0;
    // Stops anything still being sent.
    virtual MidiStatus Reset() { return {}; }
    virtual bool StillThere() { return true; }
    // How many ports read from this one (a port of our own others connect to); -1 when the
    // back end cannot tell.
    virtual int Connections() { return -1; }
};

class MidiBackend {
public:
    virtual ~MidiBackend() = default;
    // Names of the devices MIDI can be read from and written to, as of now.
    virtual std::vector<std::string> InputNames() = 0;
    virtual std::vector<std::string> OutputNames() = 0;
    // Null, with `status` set, when the device cannot be opened.
    virtual std::unique_ptr<MidiInputPort> OpenInput(const std::string& name, MidiInputSink& sink,
                                                     MidiStatus& status) = 0;
    virtual std::unique_ptr<MidiOutputPort> OpenOutput(const std::string& name,
                                                       MidiStatus& status) = 0;
    // Takes what the configuration says about this back end (called by Midi::ApplyConfig);
    // a problem is shown through `dialogs` and the setting left as it was.
    virtual void ApplySettings(const Config& config, Dialogs& dialogs) {
        (void)config;
        (void)dialogs;
    }
};

// Which of the program's devices a port event is about.
enum class PortRole { Input, Output, Controller };

// A selected device went away, came back, or (configured but missing until now) appeared; in
// the last two cases it has been opened.
enum class PortChange { Gone, Back, Appeared };
struct PortEvent {
    PortRole role = PortRole::Output;
    PortChange change = PortChange::Gone;
    std::string name;
    bool operator==(const PortEvent&) const = default;
};

// Wire time of `bytes` bytes on a MIDI cable: 320 µs a byte at 31,250 baud.
inline constexpr double kWireSecondsPerByte = 320e-6;

} // namespace orvex
