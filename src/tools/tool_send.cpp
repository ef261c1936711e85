// orvex-tool send: a SysEx file to a MIDI device, in pieces and pauses as the main window sends.
#include "tool_midi_setup.h"

#include "engine/session/paced_send.h"

#include <chrono>
#include <cstdio>

namespace orvex::tool {

// Sends the bytes of one file to a MIDI output and reports how far it got. The device is set up
// and opened first; then SendPaced drives the transfer through three hooks that send a piece, draw
// the progress and ask whether to stop. The exit status comes from its result: a send error is
// looked at first, then a count short of the file's size.
extern const char* const kSendHelp =
    "Usage: orvex-tool send FILE [--port NAME]\n"
    "Sends a SysEx file as the main window does: pieces of at most SendBlockSize bytes, cut\n"
    "after each F7, more than SendDelay ms apart (configuration file). On a terminal it shows\n"
    "its progress on standard error; at the end it prints the bytes sent and the time taken.\n"
    "  --port NAME   output device by name (see 'ports'; a client name such as orvex-sim is\n"
    "                enough when it names one device); default: the configured Output\n";

int RunSend(const std::vector<std::string>& argsIn) {
    // A copy, because TakeOption removes what it recognises; what remains must be just the file
    // name.
    std::vector<std::string> args = argsIn;
    std::string port, error;
    bool hasPort = false;
    if (!TakeOption(args, "--port", port, hasPort, error)) {
        return Fail(error);
    }
    if (args.size() != 1 || args[0].rfind("--", 0) == 0) {
        std::fputs(kSendHelp, stderr);
        return kExitUsage;
    }
    const auto data = ReadWholeFile(args[0]);
    if (!data) {
        return kExitUsage;
    }
    if (data->empty()) {
        return Fail(args[0] + ": the file is empty, nothing to send");
    }
    ToolMidi tm;
    if (!tm.Setup(port, false, true)) {
        return kExitUsage;
    }
    tm.midi.selectedOutputDevice.handle = tm.midi.vbMidiOutOpen(tm.midi.selectedOutputDevice.index);
    if (tm.midi.selectedOutputDevice.handle < 0) {
        return kExitUsage;
    }
    CatchInterrupt();
    TerminalProgress progress;
    const auto start = std::chrono::steady_clock::now();
    // The main window's own sender and send rule, without the event loop: it sleeps its gaps.
    PacedSendOptions options;
    // A block size of zero or less becomes 1. Cast directly, a negative setting would turn into a
    // huge unsigned size.
    options.blockSize =
        static_cast<std::size_t>(tm.config.sendBlockSize > 0 ? tm.config.sendBlockSize : 1);
    options.sendDelayMs = tm.config.sendDelay;
    PacedSendHooks hooks;
    // The hooks hold references to tm and progress, so both must live until SendPaced returns.
    hooks.send = [&](ByteView piece) { return tm.midi.SendLong(piece); };
    hooks.progress = [&](std::size_t done, std::size_t total) {
        progress.Draw(done, total, done == total);
    };
    hooks.stopRequested = [] { return Interrupted(); };
    const PacedSendResult result = SendPaced(*data, options, hooks);
    const std::size_t sent = result.sent;
    const int rc = result.error;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    progress.End();
    tm.midi.CloseMidi();
    // Printed before the result is judged, so a failed or interrupted send also tells how much
    // went out.
    std::printf("%zu bytes sent in %.1f s\n", sent, seconds);
    if (rc != kMidiOk) {
        return kExitUsage;
    }
    // Without an error, a short count means that the transfer was stopped early, which has its own
    // exit status.
    if (sent < data->size()) {
        std::fprintf(stderr, "orvex-tool: stopped after %zu of %zu bytes\n", sent, data->size());
        return kExitNothing;
    }
    return kExitDone;
}

} // namespace orvex::tool
