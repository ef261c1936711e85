// orvex-tool ports: the MIDI input and output devices as the program sees them.
#include "engine/midi/midi.h"
#include "engine/midi/rtmidi_port.h"
#include "engine/midi/virtual_port.h"
#include "tool_commands.h"

#include <cstdio>

namespace orvex::tool {

// Prints the names of the enumerated devices with their position in each list, inputs first,
// without reading a configuration or opening a port.
extern const char* const kPortsHelp =
    "Usage: orvex-tool ports\n"
    "Lists the MIDI input and output devices as the program sees them, one 'INDEX NAME' per\n"
    "line under the headings Input: and Output:. Device 0 is the built-in virtual JV-2080.\n";

int RunPorts(const std::vector<std::string>& args) {
    if (!args.empty()) {
        return Fail("ports takes no arguments");
    }
    ConsoleDialogs dialogs;
    Midi midi(dialogs);
    // The backends go in before the enumeration and in the same order as in ToolMidi::Setup, so
    // that the indexes printed here agree with the ones the other commands work with.
    midi.AddBackend(MakeVirtualBackend());
    midi.AddBackend(MakeRtMidiBackend("orvex-tool"));
    midi.EnumerateMidiDevices();
    std::printf("Input:\n");
    for (std::size_t i = 0; i < midi.Devices().inputDeviceCaps.size(); ++i) {
        std::printf("%zu %s\n", i, midi.Devices().inputDeviceCaps[i].c_str());
    }
    std::printf("Output:\n");
    for (std::size_t i = 0; i < midi.Devices().outputDeviceCaps.size(); ++i) {
        std::printf("%zu %s\n", i, midi.Devices().outputDeviceCaps[i].c_str());
    }
    return kExitDone;
}

} // namespace orvex::tool
