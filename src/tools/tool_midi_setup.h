// What orvex-tool ports, send and receive share: the MIDI setup from the configuration and
// --port, option parsing, and Ctrl-C.
#pragma once

#include "engine/config/config.h"
#include "engine/midi/midi.h"
#include "tool_commands.h"

#include <cstddef>
#include <cstdint>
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

// Takes "NAME VALUE" out of `args`; false (with `error`) when the value is missing or NAME is
// given twice.
bool TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value,
                bool& present, std::string& error);
// Takes "NAME" out of `args`; whether it was there.
bool TakeFlag(std::vector<std::string>& args, const std::string& name);

// How far a transfer is, on standard error when that is a terminal (nothing otherwise), redrawn
// in place at most every 100 ms: "[####      ]  42% 34560/82560 bytes", or "34560 bytes" while
// the total is not known (0).
class TerminalProgress {
public:
    TerminalProgress();
    bool OnTerminal() const { return onTerminal_; }
    void Draw(std::size_t done, std::size_t total, bool now = false);
    // Ends the progress line; `last` (when not empty) takes its place.
    void End(const std::string& last = {});

private:
    bool onTerminal_ = false;
    bool drawn_ = false;
    std::int64_t lastMs_ = 0;
};

// From now on SIGINT and SIGTERM set Interrupted() instead of ending the program.
void CatchInterrupt();
bool Interrupted();

} // namespace orvex::tool
