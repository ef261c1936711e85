// MIDI I/O: device lists over the back ends, open/close, sending, draining, request/answer.
#include "engine/midi/midi.h"

#include "engine/sysex/roland.h"
#include "engine/sysex/text.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

namespace orvex {

namespace {

// notePosition_ indexes this table; TestNoteOff wraps it at 4, so the length here and the modulus
// there must change together.
constexpr std::uint8_t kTestNotes[4] = {0x3C, 0x40, 0x43, 0x48};

} // namespace

// An unknown code gives an empty string, which ReportMidiError takes as the sign to fall back to
// "Internal Error".
std::string MidiErrorText(int code) {
    switch (code) {
    case kMidiOk:
        return "The operation completed successfully.";
    case kMidiErrUnspecified:
        return "An unspecified error occurred.";
    case kMidiErrBadDevice:
        return "There is no MIDI device with this number.";
    case kMidiErrAllocated:
        return "The MIDI device is already in use.";
    case kMidiErrInvalidHandle:
        return "The MIDI device is not open.";
    case kMidiErrNoMemory:
        return "Not enough memory for the MIDI device.";
    case kMidiErrTooLong:
        return "The message is longer than the MIDI port can carry.";
    case kMidiErrStillPlaying:
        return "The MIDI device is still sending.";
    case kMidiErrNotReady:
        return "The MIDI device is not ready.";
    case kMidiErrPortGone:
        return "The MIDI device is no longer there.";
    default:
        return {};
    }
}

Midi::Midi(Dialogs& dialogs) : dialogs_(dialogs) {}

Midi::~Midi() {
    inputs_.clear(); // stops the back ends' threads before anything else goes
    outputs_.clear();
}

// A null back end is dropped here because ListDevices and ApplyConfig dereference the entries
// unchecked. The order of adding decides the order of the device lists, and the lists keep raw
// pointers to the back ends held here.
void Midi::AddBackend(std::unique_ptr<MidiBackend> backend) {
    if (backend) {
        backends_.push_back(std::move(backend));
    }
}

void Midi::EnumerateMidiDevices() {
    ListDevices(true);
}

// A rebuilt list may number its devices differently, so the old indexes mean nothing afterwards
// and are looked up again by name. An empty name gives -1. Open handles are not touched, and no
// warning is shown, which lets WatchPorts call this repeatedly.
void Midi::RefreshDevices() {
    ListDevices(false);
    selectedInputDevice.index =
        selectedInputDevice.name.empty() ? -1 : FindInputDevice(selectedInputDevice.name);
    selectedOutputDevice.index =
        selectedOutputDevice.name.empty() ? -1 : FindOutputDevice(selectedOutputDevice.name);
    selectedControllerDevice.index =
        selectedControllerDevice.name.empty() ? -1 : FindInputDevice(selectedControllerDevice.name);
}

// Fills two parallel lists per direction: the names to show and, at the same position, the back
// end and name needed to open the device. vbMidiInOpen and vbMidiOutOpen index the second list
// with a position from the first, so both must grow and shrink together.
void Midi::ListDevices(bool warn) {
    devices_ = {};
    inputRefs_.clear();
    outputRefs_.clear();
    for (const auto& b : backends_) {
        for (const std::string& name : b->InputNames()) {
            // Only the shown name is cut at the first NUL and trimmed. The reference keeps the
            // name exactly as the back end gave it, since that is what is passed back to open the
            // port.
            const std::string shown = TrimSpaces(name.substr(0, name.find('\0')));
            devices_.inputDeviceCaps.push_back(shown.empty() ? "(none)" : shown);
            inputRefs_.push_back({b.get(), name});
        }
        for (const std::string& name : b->OutputNames()) {
            const std::string shown = TrimSpaces(name.substr(0, name.find('\0')));
            devices_.outputDeviceCaps.push_back(shown.empty() ? "(none)" : shown);
            outputRefs_.push_back({b.get(), name});
        }
    }
    // One empty direction shortens both lists. With three inputs and no outputs, the inputs shrink
    // to the first one and the outputs become a single "(none)" whose reference has no back end,
    // so opening it ends in kMidiErrBadDevice.
    if (devices_.inputDeviceCaps.empty() || devices_.outputDeviceCaps.empty()) {
        if (warn) {
            dialogs_.ShowMessage("Warning: No MIDI I/O found.");
        }
        // One entry each; a list that had devices keeps its first one.
        if (devices_.inputDeviceCaps.empty()) {
            devices_.inputDeviceCaps = {"(none)"};
            inputRefs_ = {DeviceRef{}};
        } else {
            devices_.inputDeviceCaps.resize(1);
            inputRefs_.resize(1);
        }
        if (devices_.outputDeviceCaps.empty()) {
            devices_.outputDeviceCaps = {"(none)"};
            outputRefs_ = {DeviceRef{}};
        } else {
            devices_.outputDeviceCaps.resize(1);
            outputRefs_.resize(1);
        }
    }
}

int Midi::FindInputDevice(const std::string& name) const {
    return orvex::FindInputDevice(devices_, name);
}

int Midi::FindOutputDevice(const std::string& name) const {
    return orvex::FindOutputDevice(devices_, name);
}

// Opens and closes nothing itself: the choices and the ring size are stored for later opens, so an
// input that is already open keeps the ring it was made with.
void Midi::ApplyConfig(const Config& config) {
    SelectDevices(config);
    SetRingSize(config.recBufCount, config.recBufSize);
    for (const auto& b : backends_) {
        b->ApplySettings(config, dialogs_);
    }
}

// Copies index, name and wanted but leaves handle and gone alone, because those describe the port
// that is open now and not the configured choice.
void Midi::SelectDevices(const Config& config) {
    selectedInputDevice.index = config.selectedInputDevice.index;
    selectedInputDevice.name = config.selectedInputDevice.name;
    selectedInputDevice.wanted = config.selectedInputDevice.wanted;
    selectedOutputDevice.index = config.selectedOutputDevice.index;
    selectedOutputDevice.name = config.selectedOutputDevice.name;
    selectedOutputDevice.wanted = config.selectedOutputDevice.wanted;
    selectedControllerDevice.index = config.selectedControllerDevice.index;
    selectedControllerDevice.name = config.selectedControllerDevice.name;
    selectedControllerDevice.wanted = config.selectedControllerDevice.wanted;
}

void Midi::SetRingSize(int recBufCount, int recBufSize) {
    recBufCount_ = recBufCount;
    recBufSize_ = recBufSize;
}

// Turns a failed status into the code the caller returns, and shows it unless quiet_ is set.
// Callers compare the result with kMidiOk, so a failure that carries kMidiOk as its code becomes
// kMidiErrUnspecified and cannot pass for success.
int Midi::Fail(const MidiStatus& status, const std::string& operation, bool isInput) {
    const int code = status.code != kMidiOk ? status.code : kMidiErrUnspecified;
    if (quiet_) {
        return code;
    }
    // The detailed text is stored just for the call below, which looks it up by code. Were it left
    // in place, a later report of the same code could show the detail of this failure.
    lastErrorText_[code] = status.text;
    ReportMidiError(code, operation, isInput);
    lastErrorText_.erase(code);
    return code;
}

// Takes the first text that is not empty: the back end's detail stored by Fail, then the general
// text for the code, then "Internal Error".
void Midi::ReportMidiError(int code, const std::string& operation, bool isInput) {
    (void)isInput; // both directions share one table of texts here
    std::string text;
    const auto detail = lastErrorText_.find(code);
    if (detail != lastErrorText_.end() && !detail->second.empty()) {
        text = detail->second;
    } else {
        text = MidiErrorText(code);
    }
    if (text.empty()) {
        text = "Internal Error"; // a code with no text to fetch
    }
    dialogs_.ShowMessage(operation + ":\n" + text.substr(0, text.find('\0')));
}

// Opens only what has no handle yet, so it can be called again after a single port was closed, as
// ProcessController does. A failed open stores -1, and the next call tries that device again.
void Midi::OpenMidi() {
    if (selectedOutputDevice.handle <= 0) {
        selectedOutputDevice.handle = vbMidiOutOpen(selectedOutputDevice.index);
        selectedOutputDevice.gone = false;
    }
    if (selectedInputDevice.handle <= 0) {
        selectedInputDevice.handle = vbMidiInOpen(selectedInputDevice.index);
        selectedInputDevice.gone = false;
    }
    // The ring pointer is looked up afresh on each call and is null when the open failed, since -1
    // is not a key in inputs_.
    const auto in = inputs_.find(selectedInputDevice.handle);
    ring_ = in != inputs_.end() ? in->second.ring.get() : nullptr;
    // Having no controller is normal, so an index of -1 is skipped here. The input and output
    // above have no such test, and -1 there is reported as a bad device.
    if (selectedControllerDevice.handle <= 0 && selectedControllerDevice.index >= 0) {
        selectedControllerDevice.handle = vbMidiInOpen(selectedControllerDevice.index);
        selectedControllerDevice.gone = false;
    }
    const auto controller = inputs_.find(selectedControllerDevice.handle);
    controllerRing_ = controller != inputs_.end() ? controller->second.ring.get() : nullptr;
}

// The ring pointers are cleared first because closing an input destroys its ring; from then on
// InputActive is false and ProcessInput finds nothing to read. Handles become -1 whether or not
// the close succeeded, so OpenMidi will open them anew.
void Midi::CloseMidi() {
    ring_ = nullptr;
    controllerRing_ = nullptr;
    if (selectedControllerDevice.handle > 0) {
        (void)vbMidiInClose(selectedControllerDevice.handle);
    }
    selectedControllerDevice.handle = -1;
    if (selectedInputDevice.handle > 0) {
        (void)vbMidiInClose(selectedInputDevice.handle);
    }
    selectedInputDevice.handle = -1;
    if (selectedOutputDevice.handle > 0) {
        (void)vbMidiOutClose(selectedOutputDevice.handle);
    }
    selectedOutputDevice.handle = -1;
}

bool Midi::InputActive() const {
    return ring_ != nullptr;
}

// Returns a handle above zero, or -1 after the failure has been reported. The index is a position
// in the list last built by ListDevices, so it must not be kept across a refresh.
int Midi::vbMidiInOpen(int deviceIndex) {
    if (deviceIndex < 0 || deviceIndex >= static_cast<int>(inputRefs_.size()) ||
        inputRefs_[static_cast<std::size_t>(deviceIndex)].backend == nullptr) {
        Fail({kMidiErrBadDevice, {}}, "vbMidiInOpen", true);
        return -1;
    }
    const DeviceRef& ref = inputRefs_[static_cast<std::size_t>(deviceIndex)];
    OpenInput open;
    try {
        // The ring is made before the port because the port is opened with a reference to it and
        // may deliver into it straight away. Its size is fixed here from the values last given to
        // SetRingSize.
        open.ring = std::make_unique<InputRing>(recBufCount_, recBufSize_);
    } catch (const std::bad_alloc&) {
        dialogs_.ShowMessage("Can't allocate buffer memory");
        return -1;
    }
    // onInputPending is looked up when the callback runs and not captured now, so a handler set or
    // replaced after the port was opened still takes effect.
    open.ring->onPending = [this] {
        if (onInputPending) {
            onInputPending();
        }
    };
    MidiStatus status;
    open.port = ref.backend->OpenInput(ref.name, *open.ring, status);
    if (!open.port) {
        Fail(status, "vbMidiInOpen", true);
        return -1;
    }
    // Inputs and outputs draw from one counter that only goes up, so the number of a closed port
    // is not handed out again and a stale handle finds nothing.
    const int handle = nextHandle_++;
    // Moving the entry into the map leaves the ring where it is on the heap, so the reference the
    // port holds stays valid.
    inputs_.emplace(handle, std::move(open));
    return handle;
}

int Midi::vbMidiInClose(int handle) {
    const auto it = inputs_.find(handle);
    if (it == inputs_.end()) {
        return Fail({kMidiErrInvalidHandle, {}}, "vbMidiInClose", true);
    }
    // ring_ and controllerRing_ only borrow a ring owned by the entry about to be erased, so
    // whichever points at it is cleared first.
    if (ring_ == it->second.ring.get()) {
        ring_ = nullptr;
    }
    if (controllerRing_ == it->second.ring.get()) {
        controllerRing_ = nullptr;
    }
    inputs_.erase(it); // the port first (its thread stops), then the ring
    return kMidiOk;
}

int Midi::vbMidiOutOpen(int deviceIndex) {
    if (deviceIndex < 0 || deviceIndex >= static_cast<int>(outputRefs_.size()) ||
        outputRefs_[static_cast<std::size_t>(deviceIndex)].backend == nullptr) {
        Fail({kMidiErrBadDevice, {}}, "vbMidiOutOpen", false);
        return -1;
    }
    const DeviceRef& ref = outputRefs_[static_cast<std::size_t>(deviceIndex)];
    MidiStatus status;
    auto port = ref.backend->OpenOutput(ref.name, status);
    if (!port) {
        Fail(status, "vbMidiOutOpen", false);
        return -1;
    }
    const int handle = nextHandle_++;
    outputs_.emplace(handle, std::move(port));
    return handle;
}

// The port is reset while it still exists, then removed even when the reset failed. An error
// returned here therefore does not mean the handle can be closed again.
int Midi::vbMidiOutClose(int handle) {
    const auto it = outputs_.find(handle);
    if (it == outputs_.end()) {
        return Fail({kMidiErrInvalidHandle, {}}, "vbMidiOutClose", false);
    }
    const MidiStatus reset = it->second->Reset();
    outputs_.erase(it);
    if (!reset.Ok()) {
        return Fail(reset, "vbMidiOutClose", false);
    }
    return kMidiOk;
}

MidiOutputPort* Midi::OutputFor(int handle) {
    const auto it = outputs_.find(handle);
    return it == outputs_.end() ? nullptr : it->second.get();
}

// Sends one message and, for a port that keeps wire time, blocks the calling thread until the
// cable could have carried it. An empty message counts as sent, even on a handle that is not open.
int Midi::vbMidiOutLongMsg(int handle, ByteView bytes) {
    if (bytes.empty()) {
        return kMidiOk;
    }
    MidiOutputPort* port = OutputFor(handle);
    if (port == nullptr && handle == selectedOutputDevice.handle && selectedOutputDevice.gone) {
        return kMidiErrPortGone; // said once, when it went; an edit made meanwhile stays unsent
    }
    if (port == nullptr) {
        return Fail({kMidiErrInvalidHandle, {}}, "vbMidiOutLongMsg", false);
    }
    // Taken before Send, so time spent waiting inside Send counts towards the wire time. If Send
    // took longer than that, the sleep below returns at once.
    const auto handedOver = std::chrono::steady_clock::now();
    const MidiStatus status = port->Send(bytes);
    if (!status.Ok()) {
        return Fail(status, "vbMidiOutLongMsg", false);
    }
    if (port->KeepsWireTime()) {
        // The message has left when the cable has carried it; until then the next one would
        // only queue up behind it and overrun the instrument.
        const auto wire =
            std::chrono::duration<double>(kWireSecondsPerByte * static_cast<double>(bytes.size()));
        std::this_thread::sleep_until(
            handedOver + std::chrono::duration_cast<std::chrono::steady_clock::duration>(wire));
    }
    return kMidiOk;
}

// More than three bytes go out as a long message. Shorter ones are packed into one value and sent
// without the wire-time wait of vbMidiOutLongMsg.
int Midi::SendMidiMessage(int handle, ByteView bytes) {
    if (bytes.size() > 3) {
        return vbMidiOutLongMsg(handle, bytes);
    }
    if (bytes.empty()) {
        return kMidiOk;
    }
    const std::uint32_t packed = PackShortMessage(bytes);
    MidiOutputPort* port = OutputFor(handle);
    if (port == nullptr && handle == selectedOutputDevice.handle && selectedOutputDevice.gone) {
        return kMidiErrPortGone;
    }
    if (port == nullptr) {
        return Fail({kMidiErrInvalidHandle, {}}, "midiOutShortMsg", false);
    }
    // As the driver does: the status byte says how many bytes of the packed value go out.
    const auto first = static_cast<std::uint8_t>(packed & 0xFF);
    // A first byte below 0x80 is data and not a status, so it says nothing about the length and
    // the caller's count is used.
    const int length = first < 0x80 ? static_cast<int>(bytes.size()) : ShortMessageLength(first);
    // The lowest byte goes out first: a packed value of 0x7F3C90 becomes 90 3C 7F, of which the
    // first `length` bytes are sent.
    const std::uint8_t wire[3] = {first, static_cast<std::uint8_t>((packed >> 8) & 0xFF),
                                  static_cast<std::uint8_t>((packed >> 16) & 0xFF)};
    const MidiStatus status = port->Send(ByteView(wire, static_cast<std::size_t>(length)));
    if (!status.Ok()) {
        return Fail(status, "midiOutShortMsg", false);
    }
    return kMidiOk;
}

// The mask keeps the channel in the low four bits of the status byte, so 0 to 15 give 0x90 to
// 0x9F. The note stays current until TestNoteOff, which must follow before the next note on.
void Midi::TestNoteOn(int channel) {
    const std::uint8_t msg[3] = {static_cast<std::uint8_t>(0x90 + (channel & 0x0F)),
                                 kTestNotes[notePosition_], 0x7F};
    (void)SendMessage(ByteView(msg, 3));
}

// Ends the note with a note-on of velocity 0, which MIDI defines as a note off. It has to read
// notePosition_ before advancing it, or it would release a different note from the one sounding.
void Midi::TestNoteOff(int channel) {
    const std::uint8_t msg[3] = {static_cast<std::uint8_t>(0x90 + (channel & 0x0F)),
                                 kTestNotes[notePosition_], 0x00};
    (void)SendMessage(ByteView(msg, 3));
    notePosition_ = (notePosition_ + 1) % 4;
}

void Midi::ProcessController() {
    if (controllerRing_ == nullptr) {
        return;
    }
    controllerRing_->TakePending();
    std::uint32_t message = 0;
    // The pointer is tested again on every round because the handler may close the ports, which
    // destroys the ring and clears the pointer.
    while (controllerRing_ != nullptr && controllerRing_->PopShort(message)) {
        if (onControllerData) {
            onControllerData(message);
        }
    }
    // A keyboard's SysEx is not the instrument's: it is thrown away, so the ring never fills.
    if (controllerRing_ != nullptr) {
        Bytes ignored;
        controllerRing_->TakeDone(ignored);
        if (controllerRing_->Overrun()) {
            // An overrun ring is replaced, not repaired: closing sets the handle to -1, which is
            // what makes OpenMidi open the controller again with a new ring.
            CloseQuietly(selectedControllerDevice, PortRole::Controller);
            controllerRing_ = nullptr;
            OpenMidi();
        }
    }
}

// Hands waiting short messages to onShortData, then lets OnLongData deal with finished SysEx or an
// overrun. inInput_ guards against a handler that leads back here: the nested call leaves the ring
// alone and returns.
void Midi::ProcessInput() {
    if (!inInput_) {
        ProcessController();
    }
    if (inInput_ || ring_ == nullptr) {
        return; // the flag stays up; the running call asks for another round when it ends
    }
    inInput_ = true;
    // Taken before the messages are read, so input that arrives during the loop raises the flag
    // again and is noticed by the check at the end.
    ring_->TakePending();
    std::uint32_t shortMessage = 0;
    while (ring_ != nullptr && ring_->PopShort(shortMessage)) {
        if (onShortData) {
            onShortData(shortMessage);
        }
    }
    const bool longWaiting = ring_ != nullptr && (ring_->CurrentDone() || ring_->Overrun());
    // Must be cleared before the call below, because OnLongData returns at once while inInput_ is
    // set and the SysEx would stay in the ring.
    inInput_ = false;
    if (longWaiting) {
        OnLongData();
    }
    // Input that came while a handler ran (perhaps in a nested event loop that met us busy)
    // raised the flag without a new announcement from the back end: announce it here.
    if (ring_ != nullptr && ring_->PendingSet() && onInputPending) {
        onInputPending();
    }
}

// With no input open there is nothing to wake on, so it sleeps for the full timeout; a loop that
// polls through here then does not spin.
void Midi::WaitForInput(int timeoutMs) {
    if (ring_ == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return;
    }
    ring_->WaitPending(timeoutMs);
}

void Midi::OnLongData() {
    if (ring_ == nullptr || inInput_) {
        return;
    }
    inInput_ = true;
    receivedData_.clear();
    // An overrun discards what the ring held and reopens the ports. inInput_ stays set throughout,
    // so a ProcessInput call made while the message is on screen does not touch the rings.
    // CloseMidi destroys the old ring, hence the return without reading from it.
    if (ring_->Overrun()) {
        ++overflows_;
        CloseMidi();
        dialogs_.ShowMessage("Midi input overflow.");
        OpenMidi();
        inInput_ = false;
        return;
    }
    ring_->TakeDone(receivedData_);
    // receivedData_ starts empty on each call, so an answer that comes in parts is gathered
    // separately: 100 bytes and then 56 leave 156 in answerData_, which is the length
    // RequestAnswer checks.
    if (awaitingAnswer_) {
        answerData_.insert(answerData_.end(), receivedData_.begin(), receivedData_.end());
    }
    // Cleared before the handler runs, so the handler may itself call ProcessInput and receive
    // more. Such a call can overwrite receivedData_, so the handler should first take the bytes
    // with TakeReceivedData.
    inInput_ = false;
    if (!receivedData_.empty() && onLongData) {
        onLongData();
    }
}

Bytes Midi::TakeReceivedData() {
    Bytes out;
    out.swap(receivedData_);
    return out;
}

// Empties the ring in either case; `keep` only decides whether the bytes reach `buffer` or are
// dropped. Finished messages are taken before the unfinished one, which keeps the bytes in order
// of arrival.
void Midi::DrainInput(bool keep, SysExBuffer& buffer, bool unfinishedToo) {
    if (ring_ == nullptr) {
        return;
    }
    Bytes collected;
    ring_->TakeDone(collected);
    if (unfinishedToo) {
        ring_->TakeUnfinished(collected);
    }
    if (keep && !collected.empty()) {
        (void)buffer.Append(collected, dialogs_);
    }
}

bool Midi::InputInSysEx() const {
    return ring_ != nullptr && ring_->InSysEx();
}

bool Midi::InputOverrun() const {
    return ring_ != nullptr && ring_->Overrun();
}

// Also false when no input is open, so WatchPorts tests the handle first to tell a lost port from
// a closed one.
bool Midi::InputStillThere() const {
    const auto it = inputs_.find(selectedInputDevice.handle);
    return it != inputs_.end() && it->second.port->StillThere();
}

bool Midi::OutputStillThere() const {
    const auto it = outputs_.find(selectedOutputDevice.handle);
    return it != outputs_.end() && it->second->StillThere();
}

// Closes a port that may already be dead without showing an error. The handle is given up whatever
// the result, while name, wanted and gone are kept for Reconnect and WatchPorts.
void Midi::CloseQuietly(MidiDevice& device, PortRole role) {
    if (device.handle <= 0) {
        return;
    }
    quiet_ = true;
    if (role == PortRole::Output) {
        (void)vbMidiOutClose(device.handle);
    } else {
        (void)vbMidiInClose(device.handle);
    }
    quiet_ = false;
    device.handle = -1;
}

bool Midi::Reconnect(MidiDevice& device, PortRole role) {
    // The configured device comes before the one last open, so a port that is only standing in
    // gives way once the wanted one can be opened.
    const std::string target = !device.wanted.empty() ? device.wanted : device.name;
    const int index = role == PortRole::Output ? FindOutputDevice(target) : FindInputDevice(target);
    if (index < 0) {
        return false;
    }
    // The new port first: when it cannot be opened yet, the one standing in keeps working.
    quiet_ = true;
    const int handle = role == PortRole::Output ? vbMidiOutOpen(index) : vbMidiInOpen(index);
    quiet_ = false;
    if (handle <= 0) {
        return false;
    }
    // This sets device.handle to -1 and, through vbMidiInClose, clears the ring pointer if it
    // belongs to the old port. The new handle and ring pointer can therefore only be stored after
    // it.
    CloseQuietly(device, role);
    device.index = index;
    device.name = target;
    device.handle = handle;
    device.gone = false;
    if (role == PortRole::Input) {
        ring_ = inputs_.at(handle).ring.get();
    } else if (role == PortRole::Controller) {
        controllerRing_ = inputs_.at(handle).ring.get();
    }
    return true;
}

// Meant to be called repeatedly: it first closes ports that have vanished, then tries to open
// those awaited, and returns what changed. While input is being handled it does nothing, since
// closing a port would destroy the ring being read.
std::vector<PortEvent> Midi::WatchPorts() {
    std::vector<PortEvent> events;
    if (inInput_) {
        return events;
    }
    // Closing sets the handle to -1, so a loss is reported once and not on every pass. With gone
    // set, later sends return kMidiErrPortGone without a message.
    if (selectedOutputDevice.handle > 0 && !OutputStillThere()) {
        CloseQuietly(selectedOutputDevice, PortRole::Output);
        selectedOutputDevice.gone = true;
        events.push_back({PortRole::Output, PortChange::Gone, selectedOutputDevice.name});
    }
    if (selectedInputDevice.handle > 0 && !InputStillThere()) {
        ProcessInput(); // what came before it went reaches its handlers
        ring_ = nullptr;
        CloseQuietly(selectedInputDevice, PortRole::Input);
        selectedInputDevice.gone = true;
        events.push_back({PortRole::Input, PortChange::Gone, selectedInputDevice.name});
    }
    if (selectedControllerDevice.handle > 0 &&
        !(inputs_.count(selectedControllerDevice.handle) > 0 &&
          inputs_.at(selectedControllerDevice.handle).port->StillThere())) {
        controllerRing_ = nullptr;
        CloseQuietly(selectedControllerDevice, PortRole::Controller);
        selectedControllerDevice.gone = true;
        events.push_back({PortRole::Controller, PortChange::Gone, selectedControllerDevice.name});
    }
    // A device is awaited when it has gone, or when the configured one is not the one open.
    const auto awaited = [](const MidiDevice& d) {
        // With wanted "A" and "B" open in its place, the device is awaited although it works. With
        // wanted empty and gone false it is not, even if nothing is open.
        return d.gone || (!d.wanted.empty() && (d.handle <= 0 || d.name != d.wanted));
    };
    // Spares the back ends a new listing on every pass while nothing is awaited.
    if (!awaited(selectedOutputDevice) && !awaited(selectedInputDevice) &&
        !awaited(selectedControllerDevice)) {
        return events;
    }
    // Reconnect searches the stored lists, so without this a device that has just returned would
    // not be found.
    RefreshDevices();
    const struct {
        // A reference, so that Reconnect changes the selected devices themselves and not copies.
        MidiDevice& device;
        PortRole role;
    } roles[] = {{selectedOutputDevice, PortRole::Output},
                 {selectedInputDevice, PortRole::Input},
                 {selectedControllerDevice, PortRole::Controller}};
    for (const auto& r : roles) {
        // Read before Reconnect, which clears gone; it decides between Back for a device that was
        // lost and Appeared for a configured one that was not open until now.
        const bool wasGone = r.device.gone;
        // Not in the pass that found it gone: a peer that died is still listed for a moment.
        const bool justGone = std::find_if(events.begin(), events.end(), [&](const PortEvent& e) {
                                  return e.role == r.role;
                              }) != events.end();
        if (!justGone && awaited(r.device) && Reconnect(r.device, r.role)) {
            events.push_back(
                {r.role, wasGone ? PortChange::Back : PortChange::Appeared, r.device.name});
        }
    }
    return events;
}

// Sends a request and blocks until exactly expectedLength bytes have come or the time limit
// passes. The bytes gathered stay in answerData_ in both cases. It starts only from Idle, and mode
// is Idle again on each return after that check.
bool Midi::RequestAnswer(ByteView request, std::size_t expectedLength, bool quick,
                         TransferMode& mode, const std::function<void()>& yield) {
    if (mode != TransferMode::Idle) {
        return false;
    }
    SysExBuffer discard;
    // Finished input from before the request is thrown away first, or its bytes would count
    // towards the answer.
    DrainInput(false, discard);
    answerData_.clear();
    mode = TransferMode::WaitingForAnswer;
    // Set before sending, so that input handled from this point on is collected, even if it
    // arrives before SendLong returns.
    awaitingAnswer_ = true;
    if (SendLong(request) != kMidiOk) {
        // The error has been shown; no answer can come to a request that did not go out.
        awaitingAnswer_ = false;
        mode = TransferMode::Idle;
        return false;
    }
    int limit = quick ? 200 : 1000;
    int stopwatch = 0;
    ElapsedOver(false, stopwatch, limit);
    std::size_t length = 0;
    do {
        // A given yield replaces the wait, so it must do its own waiting or the loop spins. It may
        // call ProcessInput itself: the bytes are added to answerData_ all the same.
        if (yield) {
            yield();
        } else {
            WaitForInput(2);
        }
        ProcessInput();
        length = answerData_.size();
        // The short limit of a quick request applies only while nothing has come; the first bytes
        // raise it to 1000 so that a long answer can finish.
        if (length > 0) {
            limit = 1000;
        }
        // Also ends the wait for an answer of the wrong size. With 256 expected, two parts of 128
        // end the loop, while 260 bytes arriving at once do not match, run to the limit and give
        // false.
        if (ElapsedOver(true, stopwatch, limit)) {
            break;
        }
    } while (length != expectedLength);
    awaitingAnswer_ = false;
    mode = TransferMode::Idle;
    return length == expectedLength;
}

} // namespace orvex
