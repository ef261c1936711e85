// The in-process virtual JV-2080 as a MIDI back end: one input and one output device named
// "Orvex Virtual JV-2080", so a fresh install with no hardware and no configuration works.
//
// What the program sends goes straight into the instrument model; its answers are delivered on
// the back end's own thread. Unthrottled (the default) they go as fast as the input ring takes
// them, never overrunning it; with [Virtual JV-2080] Pacing=wire they keep MIDI wire speed and
// the instrument's 20 ms gaps, and sending to it takes the wire time too. Boards= fits expansion
// boards (the orvex-sim --boards syntax). The unit id of the configuration is the instrument's.
#pragma once

#include "engine/instrument/virtual_jv2080.h"
#include "engine/midi/port.h"

#include <functional>
#include <memory>

namespace orvex {

class VirtualBackend : public MidiBackend {
public:
    VirtualBackend();
    ~VirtualBackend() override;

    std::vector<std::string> InputNames() override;
    std::vector<std::string> OutputNames() override;
    std::unique_ptr<MidiInputPort> OpenInput(const std::string& name, MidiInputSink& sink,
                                             MidiStatus& status) override;
    std::unique_ptr<MidiOutputPort> OpenOutput(const std::string& name,
                                               MidiStatus& status) override;
    // Pacing, Boards= (an error shows "Boards=<value>: <why>" and fits nothing) and the unit id.
    void ApplySettings(const Config& config, Dialogs& dialogs) override;

    // Runs `action` on the instrument with its lock held (tests: read memory, arm faults, start a
    // panel dump). The clock is the back end's: SimTime since its construction.
    void WithInstrument(const std::function<void(VirtualJv2080&, SimTime now)>& action);
    void SetPacing(const Pacing& pacing);

    struct State;

private:
    std::shared_ptr<State> state_;
};

inline std::unique_ptr<MidiBackend> MakeVirtualBackend() {
    return std::make_unique<VirtualBackend>();
}

} // namespace orvex
