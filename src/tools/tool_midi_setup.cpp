// What orvex-tool ports, send and receive share: MIDI setup, options, Ctrl-C.
#include "tool_midi_setup.h"

#include "engine/files/paths.h"
#include "engine/midi/rtmidi_port.h"
#include "engine/midi/virtual_port.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace orvex::tool {

namespace {

// Written by the signal handler and read by ordinary code, hence atomic. Nothing sets it back to
// false, so one interrupt holds for the rest of the run.
std::atomic<bool> gInterrupted{false};

// Does nothing beyond the store, because printing or allocating inside a signal handler can
// deadlock or corrupt state.
void OnInterrupt(int) {
    gInterrupted.store(true);
}

// Without a colon, find gives npos and the whole name is returned; "sim-in:port 0" gives "sim-in".
std::string ClientPart(const std::string& name) {
    return name.substr(0, name.find(':'));
}

} // namespace

TerminalProgress::TerminalProgress() : onTerminal_(::isatty(STDERR_FILENO) != 0) {}

void TerminalProgress::Draw(std::size_t done, std::size_t total, bool now) {
    if (!onTerminal_) {
        return;
    }
    const std::int64_t ms = MillisecondClock();
    // The first draw and one with now set skip the 100 ms limit.
    if (drawn_ && !now && ms - lastMs_ < 100) {
        return;
    }
    lastMs_ = ms;
    drawn_ = true;
    if (total == 0) {
        std::fprintf(stderr, "\r%zu bytes", done);
    } else {
        // Capped so that a transfer longer than expected can't make the padding negative: 50 of 40
        // bytes shows a full bar and 100%, while the byte count still reads 50/40.
        const std::size_t shown = std::min(done, total);
        const int width = 40;
        // Multiplied before dividing, as shown / total alone would be 0 until the end; 30 of 40
        // bytes fills 30 places.
        const int filled = static_cast<int>(width * shown / total);
        std::fprintf(stderr, "\r[%s%s] %3d%% %zu/%zu bytes", std::string(filled, '#').c_str(),
                     std::string(width - filled, ' ').c_str(),
                     static_cast<int>(100 * shown / total), done, total);
    }
    std::fflush(stderr);
}

void TerminalProgress::End(const std::string& last) {
    if (!onTerminal_) {
        return;
    }
    if (drawn_) {
        // Blank the progress line, so a shorter last line leaves nothing of it behind.
        std::fputs("\r\033[K", stderr);
    }
    if (!last.empty()) {
        std::fprintf(stderr, "%s\n", last.c_str());
    }
    std::fflush(stderr);
    // The next Draw then starts afresh, without waiting out the 100 ms.
    drawn_ = false;
}

void CatchInterrupt() {
    // Zeroed, so SA_RESTART is off and a blocking system call can return early with EINTR when the
    // signal comes.
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool Interrupted() {
    return gInterrupted.load();
}

int ResolveDevice(const std::vector<std::string>& names, const std::string& wanted,
                  const char* direction, std::string& error) {
    const int exact = FindDevice(names, wanted);
    if (exact >= 0) {
        return exact;
    }
    int found = -1;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string client = ClientPart(names[i]);
        // The dash keeps longer names apart: "sim" matches client "sim-in" but not "simple". The
        // loop runs on after a match, since a second one makes the name ambiguous, even if it is
        // another port of the same client.
        if (client == wanted || client.rfind(wanted + "-", 0) == 0) {
            if (found >= 0) {
                error = std::string("more than one MIDI ") + direction + " matches '" + wanted +
                        "': give the whole name (see orvex-tool ports)";
                return -1;
            }
            found = static_cast<int>(i);
        }
    }
    if (found < 0) {
        error = std::string("no MIDI ") + direction + " named '" + wanted +
                "' (orvex-tool ports lists them)";
    }
    return found;
}

// The order matters: backends are added before devices are enumerated, and the device list must
// exist before the configuration is loaded against it. The devices of --port are set after
// ApplyConfig, so they override the configured ones.
bool ToolMidi::Setup(const std::string& port, bool input, bool output) {
    config.iniPath = FindIniPath(ConfigOption());
    config.defaultIniPath = FindDefaultIniPath();
    if (!ConfigFileReadable(IniReadPath(config), false)) {
        return false;
    }
    dialogs.quietDevices = !port.empty() || !FileExists(IniReadPath(config));
    midi.AddBackend(MakeVirtualBackend());
    midi.AddBackend(MakeRtMidiBackend("orvex-tool"));
    midi.EnumerateMidiDevices();
    LoadConfiguration(config, midi.Devices(), dialogs);
    dialogs.quietDevices = false;
    midi.ApplyConfig(config);
    if (port.empty()) {
        return true;
    }
    std::string error;
    if (input) {
        midi.selectedInputDevice.index =
            ResolveDevice(midi.Devices().inputDeviceCaps, port, "input", error);
        if (midi.selectedInputDevice.index < 0) {
            Fail(error);
            return false;
        }
        // The full device name is stored, not the possibly shortened text of --port.
        midi.selectedInputDevice.name =
            midi.Devices()
                .inputDeviceCaps[static_cast<std::size_t>(midi.selectedInputDevice.index)];
    }
    if (output) {
        // Resolved separately from the input, so one text can find "sim-in" in one list and
        // "sim-out" in the other.
        midi.selectedOutputDevice.index =
            ResolveDevice(midi.Devices().outputDeviceCaps, port, "output", error);
        if (midi.selectedOutputDevice.index < 0) {
            Fail(error);
            return false;
        }
        midi.selectedOutputDevice.name =
            midi.Devices()
                .outputDeviceCaps[static_cast<std::size_t>(midi.selectedOutputDevice.index)];
    }
    return true;
}

// An option that is absent is no error: the result is true, and value and present keep what the
// caller put there.
bool TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value,
                bool& present, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            value = args[i + 1];
            present = true;
            // Name and value go together, so index i now holds what followed them. Searching from
            // there is enough, as the loop has already passed the earlier arguments.
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                       args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            // A second one would be left over and reported as an unknown option.
            if (std::find(args.begin() + static_cast<std::ptrdiff_t>(i), args.end(), name) !=
                args.end()) {
                error = name + " is given twice";
                return false;
            }
            return true;
        }
    }
    return true;
}

// Removes the first occurrence; a repeat stays in args for the caller to deal with.
bool TakeFlag(std::vector<std::string>& args, const std::string& name) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

} // namespace orvex::tool
