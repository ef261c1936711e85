// The main window's MidiLink on the engine's Midi: input notifications from the back end's thread
// are posted to the UI thread, and waits let the event loop run.
#pragma once

#include "app/common/midi_link.h"
#include "engine/midi/midi.h"

#include <QObject>

#include <atomic>

namespace orvex {

class EngineMidiLink : public QObject, public MidiLink {
    Q_OBJECT
public:
    explicit EngineMidiLink(Midi& midi, QObject* parent = nullptr);
    ~EngineMidiLink() override;

    Midi& Engine() { return midi_; }

    std::vector<std::string> InputDeviceNames() const override;
    std::vector<std::string> OutputDeviceNames() const override;
    int SelectedInput() const override { return midi_.selectedInputDevice.index; }
    int SelectedOutput() const override { return midi_.selectedOutputDevice.index; }
    void Open() override { midi_.OpenMidi(); }
    void Close() override { midi_.CloseMidi(); }
    void RefreshDevices() override { midi_.RefreshDevices(); }
    std::vector<PortEvent> WatchPorts() override { return midi_.WatchPorts(); }
    bool OutputGone() const override { return midi_.selectedOutputDevice.gone; }
    int SendLong(ByteView bytes) override { return midi_.SendLong(bytes); }
    int SendMessage(ByteView bytes) override { return midi_.SendMessage(bytes); }
    void TestNoteOn(int channel) override { midi_.TestNoteOn(channel); }
    void TestNoteOff(int channel) override { midi_.TestNoteOff(channel); }
    void DrainInput(bool keep, SysExBuffer& buffer) override { midi_.DrainInput(keep, buffer); }
    Bytes TakeReceivedData() override { return midi_.TakeReceivedData(); }
    bool RequestAnswer(ByteView request, std::size_t expectedLength, bool quick,
                       Bytes& answer) override;

private:
    Midi& midi_;
    // One posted event at a time: the back end announces input once until it is processed.
    std::atomic<bool> posted_{false};
};

} // namespace orvex
