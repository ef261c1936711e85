// The RtMidi back end: the system's MIDI ports over every API RtMidi was built with that works on
// this machine (the ALSA sequencer where /dev/snd/seq exists, JACK where a server runs).
//
// Device names: JACK ports by their full name ("client:port"); ALSA ports as "client:port"
// without the changing client and port numbers. The program's own ports are not listed.
// Sending on JACK never hands the port more than it can pass on in one period; a message that
// does not fit RtMidi's JACK ring at all is refused with an error instead of vanishing. JACK input
// and the output of a port pair of our own are clients of our own (jack_client.h): input keeps
// what a peer sending at the port's full capacity sends, and our output passes on as much as the
// port buffer takes each cycle.
#pragma once

#include "engine/midi/port.h"

#include <memory>
#include <string>
#include <vector>

namespace orvex {

enum class RtMidiApi { Any, Alsa, Jack };

// "alsa", "jack" as accepted on command lines; Any for anything else is not accepted.
bool ParseRtMidiApi(const std::string& text, RtMidiApi& api);

// The APIs usable right now, in the order their devices are listed (ALSA first).
std::vector<RtMidiApi> UsableRtMidiApis();

// The system's ports; `api` Any lists every usable API. `clientName` names the program's own
// ports on the system (the process id is added, so two programs never clash). Never null; a
// back end without a usable API lists no devices.
std::unique_ptr<MidiBackend> MakeRtMidiBackend(const std::string& clientName = "orvex",
                                               RtMidiApi api = RtMidiApi::Any);

// What is wrong with `client` as the name of a port pair of our own (OpenRtMidiVirtualInput and
// Output add "-in", "-out" and "-probe" to it): empty when nothing is.
std::string CheckClientName(const std::string& client);

// A port pair other programs connect to (orvex-sim): an input "<client>:in" and an output
// "<client>:out". Null with `status` set when the API is not usable or the port cannot be made.
std::unique_ptr<MidiInputPort> OpenRtMidiVirtualInput(RtMidiApi api, const std::string& client,
                                                      MidiInputSink& sink, MidiStatus& status);
std::unique_ptr<MidiOutputPort> OpenRtMidiVirtualOutput(RtMidiApi api, const std::string& client,
                                                        MidiStatus& status);

} // namespace orvex
