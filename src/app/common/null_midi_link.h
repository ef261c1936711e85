// The MIDI link of a program running without MIDI (and of window tests that need none): no
// devices, every send goes nowhere and succeeds, no answer ever comes. Windows never check their
// link for null.
#pragma once

#include "app/common/midi_link.h"

namespace orvex {

class NullMidiLink final : public MidiLink {
public:
    std::vector<std::string> InputDeviceNames() const override { return {}; }
    std::vector<std::string> OutputDeviceNames() const override { return {}; }
    int SelectedInput() const override { return -1; }
    int SelectedOutput() const override { return -1; }
    void Open() override {}
    void Close() override {}
    int SendLong(ByteView) override { return 0; }
    int SendMessage(ByteView) override { return 0; }
    void TestNoteOn(int) override {}
    void TestNoteOff(int) override {}
    void DrainInput(bool, SysExBuffer&) override {}
    Bytes TakeReceivedData() override { return {}; }
    bool RequestAnswer(ByteView, std::size_t, bool, Bytes& answer) override {
        answer.clear();
        return false;
    }
};

} // namespace orvex
