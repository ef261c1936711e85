// Our own JACK client code for the RtMidi back end: the server probe, input from a JACK port,
// and an output port of our own that hands the port buffer as much as it takes each cycle.
//
// The process callbacks here take no lock and allocate nothing: bytes cross between JACK's
// thread and ours through single-producer, single-consumer byte queues made when a port opens.
#pragma once

#include "engine/midi/port.h"

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvex::jack {

// libjack prints to standard error when no server runs; that is an answer here, not an error.
void SilenceJack();

// A JACK client of our own, only to ask the server about itself: whether it runs, its period,
// and whether a port still exists. Its process callback (once a sender asks for it with
// CountCycles) only counts the server's cycles, so a sender can tell that RtMidi's client has
// emptied its ring since a message was written, and that the server still runs.
class Probe {
public:
    explicit Probe(const std::string& name);
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    bool Running() const { return client_ != nullptr && !state_->gone.load(); }
    // Starts counting cycles; false when the server does not take the client.
    bool CountCycles();
    std::uint64_t Cycles() const { return state_->cycles.load(); }
    // Seconds per period; 1024 frames at 48 kHz when the server cannot be asked.
    double PeriodSeconds() const;
    bool PortExists(const std::string& name) const;
    // Whether a port whose name begins with `ownPrefix` writes to `target`: a peer that ended
    // and started again has a port of the same name that nobody is connected to.
    bool FedBy(const std::string& target, const std::string& ownPrefix) const;

private:
    static void OnShutdown(void* arg);
    static int OnCycle(jack_nframes_t, void* arg);
    // What the callbacks use: it outlives a client that cannot be closed (jack_client.cpp).
    struct State {
        std::atomic<bool> gone{false};
        std::atomic<std::uint64_t> cycles{0};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    jack_client_t* client_ = nullptr;
    std::mutex activation_;
    bool active_ = false;
};

// Runs `work` without the thread sanitizer watching this thread's memory accesses (in other
// builds, just runs it). RtMidi hands a message to its JACK thread through libjack's ring buffer,
// whose ordering the sanitizer cannot see: each copy looked like a race, and producing the report
// only to suppress it held the real-time thread past its period, so that cycle's messages were
// lost.
void RunUnwatched(const std::function<void()>& work);

// Closing a JACK client whose server has died crashes inside libjack. Such a client (RtMidi's, or
// our own) is kept instead, reachable, until the program ends.
void KeepForever(std::shared_ptr<void> object);
template <class T>
void Abandon(std::unique_ptr<T> object) {
    KeepForever(std::shared_ptr<void>(object.release(), [](void*) {}));
}

// Input from the JACK port `source` through a client `client` of our own. Null with `status`
// set when the client, the port or the connection cannot be made.
std::unique_ptr<MidiInputPort> OpenInput(const std::string& client, const std::string& source,
                                         MidiInputSink& sink, MidiStatus& status);

// An output port "<client>-out:out" of our own that others connect to. Null with `status` set
// when the server does not run or the port cannot be made.
std::unique_ptr<MidiOutputPort> OpenVirtualOutput(const std::string& client, MidiStatus& status);

} // namespace orvex::jack
