// What orvex-tool ports, send and receive share: the MIDI setup from the configuration and
// --port, option parsing, and Ctrl-C.
#pragma once

#include "engine/config/config.h"
#include "engine/midi/midi.h"
#include "tool_commands.h"

#include <string>
#include <vector>

namespace orvex::tool {

// Messages to standard error, except the device-setting ones when the command line names the
// device or no configuration file exists (then there is nothing configured to warn about).
class ToolDialogs : public ConsoleDialogs {
public:
    bool quietDevices = false;
    void ShowMessage(const std::string& text) override {
        if (quietDevices && (text.rfind("Can't find configured MIDI ", 0) == 0 ||
                             text.rfind("No input device configured", 0) == 0 ||
                             text.rfind("No output device configured", 0) == 0)) {
            return;
        }
        ConsoleDialogs::ShowMessage(text);
    }
};

// A device by exact name, else the one device whose client name is `wanted` or begins with
// `wanted` + "-" (orvex-sim names its clients NAME-in and NAME-out). -1 with `error` set when
// none or several match.
int ResolveDevice(const std::vector<std::string>& names, const std::string& wanted,
                  const char* direction, std::string& error);

// The program's MIDI as the main window sets it up: the virtual JV-2080 and the system's ports,
// the configuration (IniPath, --config), the configured devices.
struct ToolMidi {
    ToolDialogs dialogs;
    Config config;
    Midi midi{dialogs};

    // Devices, configuration, and the devices of --port when given (`input`, `output` say which
    // directions it names). False after a message.
    bool Setup(const std::string& port, bool input, bool output);
};

// Takes "NAME VALUE" out of `args`; false (with `error`) when the value is missing.
bool TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value,
                bool& present, std::string& error);
// Takes "NAME" out of `args`; whether it was there.
bool TakeFlag(std::vector<std::string>& args, const std::string& name);

// From now on SIGINT and SIGTERM set Interrupted() instead of ending the program.
void CatchInterrupt();
bool Interrupted();

} // namespace orvex::tool
