// orvex-tool ports, send and receive: the MIDI devices as the program sees them, sending a file
// as the main window does, and receiving a dump into a file.
#include "engine/config/config.h"
#include "engine/files/paths.h"
#include "engine/files/sysex_file.h"
#include "engine/midi/midi.h"
#include "engine/midi/rtmidi_port.h"
#include "engine/midi/virtual_port.h"
#include "tool_commands.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace orvex::tool {

// Lists MIDI devices, sends a file to one, and records a dump from one. Send and receive take
// their options out of the argument list, let ToolMidi::Setup load the configuration and choose
// devices, and then open the ports. From then on signals merely set gInterrupted, which the send
// callback and the receive loop poll, so the ports are closed in the normal course. Receive
// gathers data through the onLongData handler until silence, an interrupt or a lost device ends
// the loop, then drains the rest, closes, and judges the result with DescribeDump.
std::string DescribeDump(std::int64_t size);

extern const char* const kPortsHelp =
    "Usage: orvex-tool ports\n"
    "Lists the MIDI input and output devices as the program sees them, one 'INDEX NAME' per\n"
    "line under the headings Input: and Output:. Device 0 is the built-in virtual JV-2080.\n";

extern const char* const kSendHelp =
    "Usage: orvex-tool send FILE [--port NAME]\n"
    "Sends a SysEx file as the main window does: pieces of at most SendBlockSize bytes, cut\n"
    "after each F7, more than SendDelay ms apart (configuration file). Prints the bytes sent.\n"
    "  --port NAME   output device by name (see 'ports'; a client name such as orvex-sim is\n"
    "                enough when it names one device); default: the configured Output\n";

extern const char* const kReceiveHelp =
    "Usage: orvex-tool receive OUT [--port NAME] [--request NAME|HEX] [--wait-ms N] [--timing]\n"
    "Clears the input, sends the request, stores everything that arrives until N ms (default\n"
    "500) of silence after the request, writes OUT and prints its identify line. Without a\n"
    "request it waits for a dump started on the instrument's panel and ends at silence after\n"
    "data, or on Ctrl-C.\n"
    "  --port NAME     input and output device by name; default: the configured devices (on a\n"
    "                  fresh machine the built-in virtual JV-2080)\n"
    "  --request R     the name of a dump-request macro of the configuration file, or hex bytes\n"
    "                  such as \"F0 41 10 6A 11 11 00 00 00 01 00 00 00 6E F7\"\n"
    "  --timing        print on standard error when the first and last bytes arrived\n";

namespace {

// Set from the signal handler and polled by the send callback and the receive loop.
std::atomic<bool> gInterrupted{false};

// Stores a flag and does nothing more, since few functions may be called inside a signal handler.
// Printing and closing ports are left to the code that polls the flag.
void OnInterrupt(int) {
    gInterrupted.store(true);
}

// Called after the ports are open; until then Ctrl-C ends the process in the default way. The
// empty braces zero sa_flags, so SA_RESTART is off and a blocking system call may return early on
// a signal.
void CatchInterrupt() {
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// Messages to standard error, except the device-setting ones when the command line names the
// device or no configuration file exists (then there is nothing configured to warn about).
class ToolDialogs : public ConsoleDialogs {
public:
    // True just while Setup loads the configuration; other messages pass through even then.
    bool quietDevices = false;
    void ShowMessage(const std::string& text) override {
        // The filter goes by how the message begins, so these texts must stay in step with the
        // wording used where the messages are made.
        if (quietDevices && (text.rfind("Can't find configured MIDI device ", 0) == 0 ||
                             text.rfind("No input device configured", 0) == 0 ||
                             text.rfind("No output device configured", 0) == 0)) {
            return;
        }
        ConsoleDialogs::ShowMessage(text);
    }
};

// "orvex-sim-out:port 0" gives "orvex-sim-out". A name without a colon comes back whole, because
// find then returns npos.
std::string ClientPart(const std::string& name) {
    return name.substr(0, name.find(':'));
}

// A device by exact name, else the one device whose client name is `wanted` or begins with
// `wanted` + "-" (orvex-sim names its clients NAME-in and NAME-out).
int ResolveDevice(const std::vector<std::string>& names, const std::string& wanted,
                  const char* direction, std::string& error) {
    // The exact name is tried first, so a full name still works where several devices share a
    // client name.
    const int exact = FindDevice(names, wanted);
    if (exact >= 0) {
        return exact;
    }
    int found = -1;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string client = ClientPart(names[i]);
        // The added "-" limits the match to whole parts of a name: "orvex-sim" finds the client
        // "orvex-sim-in", but "orvex-s" does not.
        if (client == wanted || client.rfind(wanted + "-", 0) == 0) {
            // A second match is refused instead of taking the first, as the wrong instrument might
            // otherwise be addressed.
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

// Bundles what send and receive need for a MIDI session. dialogs has to stay declared before midi,
// whose initialiser uses it: members are built in order of declaration.
struct ToolMidi {
    ToolDialogs dialogs;
    Config config;
    Midi midi{dialogs};

    // Devices, configuration, and the devices of --port when given. False after a message.
    bool Setup(const std::string& port, bool input, bool output) {
        config.iniPath = FindIniPath(ConfigOption());
        // Decided before the configuration is loaded, because the warnings to be held back come up
        // during the load.
        dialogs.quietDevices = !port.empty() || !FileExists(config.iniPath);
        // The virtual backend goes in first, here and in RunPorts, in keeping with the help text
        // that calls it device 0. The same order in both places keeps the numbering alike.
        midi.AddBackend(MakeVirtualBackend());
        midi.AddBackend(MakeRtMidiBackend("orvex-tool"));
        // Has to precede the load, which is given the list of devices found.
        midi.EnumerateMidiDevices();
        LoadConfiguration(config, midi.Devices(), dialogs);
        dialogs.quietDevices = false;
        // Applied before --port is looked at, so that the named device replaces the configured one
        // and not the other way round.
        midi.ApplyConfig(config);
        if (port.empty()) {
            return true;
        }
        std::string error;
        if (input) {
            // On failure the index becomes -1, but the caller gives up at once and opens nothing.
            midi.selectedInputDevice.index =
                ResolveDevice(midi.Devices().inputDeviceCaps, port, "input", error);
            if (midi.selectedInputDevice.index < 0) {
                Fail(error);
                return false;
            }
            // The name is kept in step with the index, since later messages, such as the one for a
            // lost input device, print it.
            midi.selectedInputDevice.name =
                midi.Devices()
                    .inputDeviceCaps[static_cast<std::size_t>(midi.selectedInputDevice.index)];
        }
        if (output) {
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
};

// Takes "--name VALUE" out of args.
bool TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value,
                bool& present, std::string& error) {
    // An absent option counts as success and leaves value and present untouched; false means that
    // its value is missing. The first occurrence is taken, so a repeated option stays in args and
    // trips the caller's argument count. The "--port=NAME" form is not recognised here and ends in
    // the usage text.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            value = args[i + 1];
            present = true;
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                       args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            return true;
        }
    }
    return true;
}

// Tells whether the flag was there and removes it, so that the caller's count sees just the file
// name.
bool TakeFlag(std::vector<std::string>& args, const std::string& name) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

// Accepts hex digits and spaces with at least one digit, so "F0 41" passes while an empty or blank
// text does not. Plain words such as "dead" pass too, which is why RunReceive looks through the
// macro names first.
bool LooksLikeHex(const std::string& text) {
    bool digit = false;
    for (const char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
            digit = true;
        } else if (c != ' ') {
            return false;
        }
    }
    return digit;
}

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values other than EOF, hence the casts to unsigned
        // char.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

void DrawProgress(std::size_t done, std::size_t total) {
    const int width = 40;
    // Multiplying before dividing keeps the integer division from dropping to 0: 1500 of 6000
    // bytes gives 40 * 1500 / 6000 = 10 marks and 25%. A total of 0 shows a full bar, which also
    // avoids dividing by zero.
    const int filled = total > 0 ? static_cast<int>(width * done / total) : width;
    std::fprintf(stderr, "\r[%s%s] %3d%% %zu/%zu bytes", std::string(filled, '#').c_str(),
                 std::string(width - filled, ' ').c_str(),
                 total > 0 ? static_cast<int>(100 * done / total) : 100, done, total);
    std::fflush(stderr);
}

} // namespace

int RunPorts(const std::vector<std::string>& args) {
    if (!args.empty()) {
        return Fail("ports takes no arguments");
    }
    ConsoleDialogs dialogs;
    Midi midi(dialogs);
    midi.AddBackend(MakeVirtualBackend());
    midi.AddBackend(MakeRtMidiBackend("orvex-tool"));
    midi.EnumerateMidiDevices();
    std::printf("Input:\n");
    // The printed index is the position in the device list. No configuration is read here, so the
    // listing does not depend on one.
    for (std::size_t i = 0; i < midi.Devices().inputDeviceCaps.size(); ++i) {
        std::printf("%zu %s\n", i, midi.Devices().inputDeviceCaps[i].c_str());
    }
    std::printf("Output:\n");
    for (std::size_t i = 0; i < midi.Devices().outputDeviceCaps.size(); ++i) {
        std::printf("%zu %s\n", i, midi.Devices().outputDeviceCaps[i].c_str());
    }
    return kExitDone;
}

int RunSend(const std::vector<std::string>& argsIn) {
    std::vector<std::string> args = argsIn;
    std::string port, error;
    bool hasPort = false;
    // Taking the option out first leaves just the file name to check, wherever --port stood.
    if (!TakeOption(args, "--port", port, hasPort, error)) {
        return Fail(error);
    }
    if (args.size() != 1 || args[0].rfind("--", 0) == 0) {
        std::fputs(kSendHelp, stderr);
        return kExitUsage;
    }
    // The file is read and checked before any MIDI device is set up, so a wrong path costs
    // nothing.
    const auto data = ReadWholeFile(args[0]);
    if (!data) {
        return kExitUsage;
    }
    if (data->empty()) {
        return Fail(args[0] + ": the file is empty, nothing to send");
    }
    ToolMidi tm;
    // Just the output is looked up by name; sending needs no input, and a device without one is
    // still accepted.
    if (!tm.Setup(port, false, true)) {
        return kExitUsage;
    }
    tm.midi.selectedOutputDevice.handle = tm.midi.vbMidiOutOpen(tm.midi.selectedOutputDevice.index);
    if (tm.midi.selectedOutputDevice.handle < 0) {
        return kExitUsage;
    }
    CatchInterrupt();
    const bool bar = ::isatty(STDERR_FILENO) != 0;
    std::size_t sent = 0;
    const auto start = std::chrono::steady_clock::now();
    // The callback runs as the pieces go out. It keeps the count for the report below, and its
    // result tells the sender whether to go on, so an interrupt takes effect between pieces.
    const int rc = tm.midi.SendInPieces(*data, tm.config.sendBlockSize, tm.config.sendDelay,
                                        [&](std::size_t done, std::size_t total) {
                                            sent = done;
                                            if (bar) {
                                                DrawProgress(done, total);
                                            }
                                            return !gInterrupted.load();
                                        });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (bar) {
        std::fputc('\n', stderr);
    }
    // Closed before the result is looked at, so the success, error and interrupt paths below share
    // this one call.
    tm.midi.CloseMidi();
    std::printf("%zu bytes sent in %.1f s\n", sent, seconds);
    // A device error is checked ahead of the short count, so it ends with kExitUsage, while an
    // interrupted send ends with kExitNothing.
    if (rc != kMidiOk) {
        return kExitUsage;
    }
    if (sent < data->size()) {
        std::fprintf(stderr, "orvex-tool: stopped after %zu of %zu bytes\n", sent, data->size());
        return kExitNothing;
    }
    return kExitDone;
}

int RunReceive(const std::vector<std::string>& argsIn) {
    std::vector<std::string> args = argsIn;
    std::string port, request, waitText, error;
    bool hasPort = false, hasRequest = false, hasWait = false;
    // The checks stop at the first option without a value, so error describes that one.
    if (!TakeOption(args, "--port", port, hasPort, error) ||
        !TakeOption(args, "--request", request, hasRequest, error) ||
        !TakeOption(args, "--wait-ms", waitText, hasWait, error)) {
        return Fail(error);
    }
    const bool timing = TakeFlag(args, "--timing");
    if (args.size() != 1 || args[0].rfind("--", 0) == 0) {
        std::fputs(kReceiveHelp, stderr);
        return kExitUsage;
    }
    const std::string outPath = args[0];
    int waitMs = 500;
    if (hasWait) {
        char* end = nullptr;
        const long v = std::strtol(waitText.c_str(), &end, 10);
        // Testing *end refuses trailing text such as "500ms". A number too large for long comes
        // back as the largest or smallest long and fails the range test, so the cast to int below
        // cannot overflow.
        if (waitText.empty() || *end != '\0' || v < 1 || v > 3600000) {
            return Fail("--wait-ms needs a number of milliseconds (1..3600000)");
        }
        waitMs = static_cast<int>(v);
    }
    ToolMidi tm;
    if (!tm.Setup(port, true, true)) {
        return kExitUsage;
    }
    Bytes requestBytes;
    if (hasRequest) {
        bool found = false;
        // The search begins at entry 1, so entry 0 is not matched, and the first fitting name
        // wins. Names come before hex, so a macro called "ADD" is found as a macro.
        for (std::size_t i = 1; i < tm.config.dumpMacros.size() && !found; ++i) {
            if (SameNoCase(tm.config.dumpMacros[i].name, request)) {
                requestBytes = tm.config.dumpMacros[i].data;
                found = true;
            }
        }
        if (!found) {
            if (!LooksLikeHex(request)) {
                return Fail("--request: '" + request + "' is neither a dump-request macro of " +
                            tm.config.iniPath + " nor hex bytes");
            }
            requestBytes = HexToBytes(request);
        }
        // Below, empty request bytes mean that no request was made, and the loop would wait
        // without a time limit. A request that comes out empty must therefore stop here.
        if (requestBytes.empty()) {
            return Fail("--request: the macro '" + request + "' holds no message");
        }
    }

    SysExBuffer buffer;
    bool memoryFailed = false;
    using Clock = std::chrono::steady_clock;
    // Time of the latest data, from which the silence is measured.
    Clock::time_point lastData = Clock::now();
    // The default value stands for "nothing received yet"; the handler replaces it once.
    Clock::time_point firstData{};
    // Set before the ports open, so that no early data goes unhandled. It refers to local
    // variables, so it must not run after this function has returned.
    tm.midi.onLongData = [&] {
        const Bytes& got = tm.midi.ReceivedData();
        if (!buffer.Append(got, tm.dialogs)) {
            // The handler cannot end the loop itself, so it leaves a flag that the loop condition
            // checks.
            memoryFailed = true;
        }
        lastData = Clock::now();
        if (firstData == Clock::time_point{}) {
            firstData = lastData;
        }
    };
    tm.midi.OpenMidi();
    // Both directions have to be open, even when no request is to be sent.
    if (!tm.midi.InputActive() || tm.midi.selectedOutputDevice.handle < 0) {
        tm.midi.CloseMidi();
        return kExitUsage; // the open has said why
    }
    CatchInterrupt();
    SysExBuffer discard;
    // Whatever came in before the request goes into a buffer that is thrown away, so stale bytes
    // cannot end up in front of the dump.
    tm.midi.DrainInput(false, discard);
    // Zero point of the --timing figures. It is taken before the request goes out, so they include
    // the time spent sending it.
    const Clock::time_point requested = Clock::now();
    if (!requestBytes.empty() && tm.midi.SendLong(requestBytes) != kMidiOk) {
        tm.midi.CloseMidi();
        return kExitUsage;
    }
    // Restarted once the request is out, so that sending it does not use up part of the allowed
    // silence.
    lastData = Clock::now();
    if (requestBytes.empty()) {
        std::fprintf(stderr, "Waiting for a dump from %s (Ctrl-C ends)...\n",
                     tm.midi.selectedInputDevice.name.c_str());
    }
    bool peerGone = false;
    auto lastCheck = Clock::now();
    while (!gInterrupted.load() && !memoryFailed) {
        // The short wait bounds how late an interrupt, the silence limit or a lost device is
        // noticed.
        tm.midi.WaitForInput(10);
        tm.midi.ProcessInput();
        const auto now = Clock::now();
        const bool anyData = buffer.Size() > 0;
        // After a request the silence counts from the start: with the default of 500 ms, an
        // instrument that doesn't answer ends the loop after about half a second. Without a
        // request the clock matters once data has arrived, which leaves time to start the dump on
        // the panel.
        if ((anyData || !requestBytes.empty()) &&
            now - lastData > std::chrono::milliseconds(waitMs)) {
            break;
        }
        // Limits the presence check to about ten times a second, however often the loop turns.
        if (now - lastCheck > std::chrono::milliseconds(100)) {
            lastCheck = now;
            if (!tm.midi.InputStillThere()) {
                peerGone = true;
                break;
            }
        }
    }
    // Taken before the extra wait below, so that this wait does not show up in the timing line.
    const Clock::time_point ended = Clock::now();
    // A silence that leaves no whole dump of any kind may be a peer that died: the system can
    // take a second or two to notice a process that ended without closing its ports.
    if (!peerGone && !gInterrupted.load() && buffer.Size() > 0 &&
        DescribeDump(buffer.Size()) == "unrecognised") {
        const auto start = Clock::now();
        // Asks every 50 ms for up to 3 seconds and leaves as soon as the device is gone. With a
        // live device that sent an odd number of bytes, the full 3 seconds pass.
        while (Clock::now() - start < std::chrono::seconds(3)) {
            if (!tm.midi.InputStillThere()) {
                peerGone = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // What is still in the ring, also the start of a message whose end never came.
    const bool cutOff = tm.midi.InputInSysEx();
    // The cut-off state is read ahead of this call, which takes the remaining input; the overflow
    // count is read after it, so that it covers the whole session.
    tm.midi.DrainInput(true, buffer, true);
    const int overflows = tm.midi.Overflows();
    tm.midi.CloseMidi();
    if (timing && buffer.Size() > 0) {
        std::fprintf(stderr,
                     "first byte after %.3f s, last byte after %.3f s, receive ended after %.3f s, "
                     "%d bytes\n",
                     std::chrono::duration<double>(firstData - requested).count(),
                     std::chrono::duration<double>(lastData - requested).count(),
                     std::chrono::duration<double>(ended - requested).count(), buffer.Size());
    }
    // The three checks that follow are independent, so several causes can each print their line.
    // They raise the status but do not return: what did arrive is still saved.
    int status = kExitDone;
    if (peerGone) {
        std::fprintf(stderr, "orvex-tool: the input device %s went away after %d bytes\n",
                     tm.midi.selectedInputDevice.name.c_str(), buffer.Size());
        status = kExitUsage;
    }
    if (cutOff) {
        std::fprintf(stderr, "orvex-tool: the last message is incomplete: its end (F7) never "
                             "arrived\n");
        status = kExitUsage;
    }
    if (overflows > 0) {
        std::fprintf(stderr, "orvex-tool: the input overflowed %d time(s); bytes are missing\n",
                     overflows);
        status = kExitUsage;
    }
    if (buffer.Size() == 0) {
        std::fprintf(stderr, "orvex-tool: nothing arrived; %s not written\n", outPath.c_str());
        // An earlier problem keeps its status; plain silence gives kExitNothing.
        return status == kExitDone ? kExitNothing : status;
    }
    // Runs even after a lost device or a cut-off message, so the part that arrived is not thrown
    // away.
    if (!SaveBytesAtomically(buffer.Data(), outPath, tm.dialogs)) {
        return kExitUsage;
    }
    const std::string kind = DescribeDump(buffer.Size());
    std::printf("%s: %d bytes, %s\n", outPath.c_str(), buffer.Size(), kind.c_str());
    // This explanation is added when no earlier message has given a reason. The status stays
    // kExitDone, since the bytes were received and saved.
    if (kind == "unrecognised" && status == kExitDone) {
        std::fprintf(stderr,
                     "orvex-tool: %d bytes make no whole dump of any kind; the device went "
                     "silent for %d ms before a dump was complete\n",
                     buffer.Size(), waitMs);
    }
    return status;
}

} // namespace orvex::tool
