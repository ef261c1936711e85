// MIDI I/O of the program: the device lists, opening and closing, long and short messages, the
// input ring and its draining, the test note and the request/answer exchange.
//
// Typical use (main window, orvex-tool):
//   Midi midi(dialogs);
//   midi.AddBackend(MakeVirtualBackend(config.virtualInstrument)); // device 0 of both lists
//   midi.AddBackend(MakeRtMidiBackend());                          // engine/midi/rtmidi_port.h
//   midi.EnumerateMidiDevices();
//   LoadConfiguration(config, midi.Devices(), dialogs);
//   midi.ApplyConfig(config);
//   midi.onInputPending = [&] { /* post an event to the UI thread */ };  // back end's thread
//   midi.onShortData = [&](std::uint32_t m) { /* thru */ };            // caller's thread
//   midi.onLongData = [&] { buffer.Append(midi.ReceivedData(), d); };   // caller's thread
//   midi.OpenMidi();
//   ... on the posted event: midi.ProcessInput();
//   midi.SendLong(bytes); midi.RequestAnswer(...); midi.DrainInput(true, buffer);
//   midi.CloseMidi();
//
// Everything here runs on the caller's (UI) thread except onInputPending. Every failure shows its
// message through the Dialogs given at construction, once, and returns a non-zero code or -1.
#pragma once

#include "engine/config/config.h"
#include "engine/midi/input_ring.h"
#include "engine/midi/port.h"
#include "engine/sysex/bytes.h"
#include "engine/sysex/dialogs.h"
#include "engine/sysex/sysex_buffer.h"
#include "engine/sysex/transfer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvex {

// A selected device: index in its list (-1 = none), name, and open handle (> 0 open, -1 closed).
struct MidiDevice {
    int index = -1;
    std::string name;
    int handle = -1;
    // The configured device, opened as soon as it is listed (empty: none configured).
    std::string wanted;
    // Was open and went away; until it is back its sends fail quietly with kMidiErrPortGone.
    bool gone = false;
};

class Midi {
public:
    explicit Midi(Dialogs& dialogs);
    ~Midi();
    Midi(const Midi&) = delete;
    Midi& operator=(const Midi&) = delete;

    // Back ends in list order; their devices follow each other in the lists. Add them before
    // EnumerateMidiDevices.
    void AddBackend(std::unique_ptr<MidiBackend> backend);

    // Fills the two device lists. With no input or no output device anywhere shows
    // "Warning: No MIDI I/O found." and both lists hold one entry "(none)".
    void EnumerateMidiDevices();
    // Lists the devices again, as they are now, without a message; the selected devices keep
    // their names and their indexes follow them (-1 while not listed). Open ports stay open.
    void RefreshDevices();
    // Notices the selected devices that went away (closes them; what their input held is
    // handled first) and opens a configured device that has appeared, in place of the one
    // standing in for it. Quiet: the caller tells the user of the events. Nothing happens while
    // input is being handled.
    std::vector<PortEvent> WatchPorts();
    const MidiDeviceLists& Devices() const { return devices_; }
    int FindInputDevice(const std::string& name) const;
    int FindOutputDevice(const std::string& name) const;

    // Takes the selected devices and the input ring's size from the configuration (while
    // closed), and hands the configuration to each back end.
    void ApplyConfig(const Config& config);
    // Takes only the selected devices from the configuration (while closed): the device
    // dialog's OK, which changes nothing else.
    void SelectDevices(const Config& config);
    void SetRingSize(int recBufCount, int recBufSize);
    int RecBufCount() const { return recBufCount_; }
    int RecBufSize() const { return recBufSize_; }

    MidiDevice selectedInputDevice;
    MidiDevice selectedOutputDevice;
    // A controller keyboard (index -1: none): its short messages go to onControllerData.
    MidiDevice selectedControllerDevice;

    // Opens output then input when not open yet; a failed open has shown its message and
    // leaves that handle at -1, the other direction still works.
    void OpenMidi();
    // Closes input then output; both handles are -1 afterwards.
    void CloseMidi();
    bool InputActive() const;

    // The named device operations; their names head their error messages.
    int vbMidiInOpen(int deviceIndex);  // handle or -1
    int vbMidiInClose(int handle);      // 0 or the error code
    int vbMidiOutOpen(int deviceIndex); // handle or -1
    int vbMidiOutClose(int handle);     // 0 or the error code
    // Sends one long message and returns when it has left: on a port with a cable behind it
    // that is after its wire time (320 µs a byte). Nothing happens for empty bytes.
    int vbMidiOutLongMsg(int handle, ByteView bytes);
    // One to three bytes as a short message, anything longer through vbMidiOutLongMsg.
    int SendMidiMessage(int handle, ByteView bytes);
    // The same on the selected output device.
    int SendLong(ByteView bytes) { return vbMidiOutLongMsg(selectedOutputDevice.handle, bytes); }
    int SendMessage(ByteView bytes) { return SendMidiMessage(selectedOutputDevice.handle, bytes); }

    // The test note: C, E, G, C' in turn; on = 90h+channel note 7Fh, off = velocity 0 and next.
    void TestNoteOn(int channel);
    void TestNoteOff(int channel);

    // --- input ---
    // Called on the back end's thread when input is waiting (once until ProcessInput runs).
    std::function<void()> onInputPending;
    // Called by ProcessInput for each short message (status in the low byte) and after each
    // OnLongData that collected something.
    std::function<void(std::uint32_t)> onShortData;
    std::function<void()> onLongData;
    // Each short message of the controller input (status in the low byte).
    std::function<void(std::uint32_t)> onControllerData;

    // Handles what is waiting: short messages, completed slots, an overrun. Call on the caller's
    // thread after onInputPending, or regularly.
    void ProcessInput();
    // The controller input's part of ProcessInput.
    void ProcessController();
    // Waits up to `timeoutMs` for input to be waiting (for programs without an event loop).
    void WaitForInput(int timeoutMs);
    // Collects every completed slot, oldest first, into ReceivedData. On an overrun closes and
    // reopens the devices and shows "Midi input overflow." (what this pass held is dropped).
    void OnLongData();
    const Bytes& ReceivedData() const { return receivedData_; }
    Bytes TakeReceivedData();
    // Takes every completed slot and re-queues it; with `keep` appends the bytes to `buffer`.
    // With `unfinishedToo` also the bytes of a message not yet ended (taken once).
    void DrainInput(bool keep, SysExBuffer& buffer, bool unfinishedToo = false);
    // Whether the input has begun a SysEx message that has not ended.
    bool InputInSysEx() const;
    // Whether the input ring has overrun and not been handled yet (OnLongData reopens it).
    bool InputOverrun() const;
    // Whether the open input/output devices are still there (a peer may have gone away).
    bool InputStillThere() const;
    bool OutputStillThere() const;

    // Sends `request` and waits for a reply of exactly `expectedLength` bytes: 200 ms (quick) or
    // 1000 ms from the send, 1000 ms as soon as any reply has arrived. False at once when `mode`
    // is not idle; sets it to WaitingForAnswer and back to Idle. `yield` lets the caller's
    // events run; without one the wait sleeps on the input. While it waits, OnLongData adds
    // what arrives to AnswerData (an onLongData handler must not add it again).
    bool RequestAnswer(ByteView request, std::size_t expectedLength, bool quick, TransferMode& mode,
                       const std::function<void()>& yield = {});
    const Bytes& AnswerData() const { return answerData_; }

    // Shows operation + ":\n" + the error text of the code ("Internal Error" when it has none).
    void ReportMidiError(int code, const std::string& operation, bool isInput);

    // Number of overruns met since construction.
    int Overflows() const { return overflows_; }

private:
    struct DeviceRef {
        MidiBackend* backend = nullptr;
        std::string name;
    };
    struct OpenInput {
        std::unique_ptr<InputRing> ring;
        std::unique_ptr<MidiInputPort> port;
    };

    int Fail(const MidiStatus& status, const std::string& operation, bool isInput);
    void ListDevices(bool warn);
    // Opens the configured device of `device` when it is listed and not open yet; true when it
    // was opened.
    bool Reconnect(MidiDevice& device, PortRole role);
    void CloseQuietly(MidiDevice& device, PortRole role);
    MidiOutputPort* OutputFor(int handle);

    Dialogs& dialogs_;
    std::vector<std::unique_ptr<MidiBackend>> backends_;
    MidiDeviceLists devices_;
    std::vector<DeviceRef> inputRefs_;
    std::vector<DeviceRef> outputRefs_;
    int recBufCount_ = 128;
    int recBufSize_ = 256;

    int nextHandle_ = 1;
    std::map<int, OpenInput> inputs_;
    std::map<int, std::unique_ptr<MidiOutputPort>> outputs_;
    InputRing* ring_ = nullptr; // the ring of the selected input, when open
    InputRing* controllerRing_ = nullptr;

    Bytes receivedData_;
    Bytes answerData_;
    bool awaitingAnswer_ = false;
    bool inInput_ = false; // ProcessInput/OnLongData running (a message box may yield)
    bool quiet_ = false;   // failures are not shown (the port watch tells of them itself)
    int overflows_ = 0;
    int notePosition_ = 0;
    std::map<int, std::string> lastErrorText_;
};

} // namespace orvex
