// orvex-tool receive: request a dump (or wait for one) and store everything that arrives.
#include "engine/files/sysex_file.h"
#include "engine/instrument/memory_map.h"
#include "engine/sysex/text.h"
#include "tool_midi_setup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace orvex::tool {

// Records incoming MIDI data into a file, either as the answer to a request or as a dump started
// on the instrument. The options become a request in bytes, where an empty one means waiting
// without asking. A callback on the Midi object then appends data to a buffer and notes the time,
// while the main loop pumps the input and watches for silence, a signal or a lost device. After
// the loop the rest of the input is drained, the port is closed and the buffer is saved, with the
// exit status telling whether the data is complete.
std::string DescribeDump(std::int64_t size); // tool_identify.cpp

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
    "  --timing        print on standard error when the first and last bytes arrived\n"
    "On a terminal it shows on standard error how many bytes have arrived (with the percentage\n"
    "when the request's answer has a known size) and at the end the bytes and the time taken.\n";

namespace {

// Accepts hex digits and spaces with at least one digit, so an empty or blank text is refused. A
// word such as "Bad" passes too, which is why RunReceive looks for a macro of that name first.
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

} // namespace

int RunReceive(const std::vector<std::string>& argsIn) {
    std::vector<std::string> args = argsIn;
    std::string port, request, waitText, error;
    bool hasPort = false, hasRequest = false, hasWait = false;
    if (!TakeOption(args, "--port", port, hasPort, error) ||
        !TakeOption(args, "--request", request, hasRequest, error) ||
        !TakeOption(args, "--wait-ms", waitText, hasWait, error)) {
        return Fail(error);
    }
    const bool timing = TakeFlag(args, "--timing");
    // Only the output path may be left by now. An unknown option or a second --port is still in
    // the list and leads to the usage text.
    if (args.size() != 1 || args[0].rfind("--", 0) == 0) {
        std::fputs(kReceiveHelp, stderr);
        return kExitUsage;
    }
    const std::string outPath = args[0];
    int waitMs = 500;
    if (hasWait) {
        char* end = nullptr;
        const long v = std::strtol(waitText.c_str(), &end, 10);
        // For "250ms" strtol stops at the m, so *end is not the terminator and the value is
        // refused. The upper bound also keeps the value within int.
        if (waitText.empty() || *end != '\0' || v < 1 || v > 3600000) {
            return Fail("--wait-ms needs a number of milliseconds (1..3600000)");
        }
        waitMs = static_cast<int>(v);
    }
    ToolMidi tm;
    // The request goes out and the answer comes in, so a given port name has to resolve in both
    // directions.
    if (!tm.Setup(port, true, true)) {
        return kExitUsage;
    }
    Bytes requestBytes;
    if (hasRequest) {
        bool found = false;
        // The search starts at entry 1, so entry 0 cannot be requested by name; of several equal
        // names the first wins.
        for (std::size_t i = 1; i < tm.config.dumpMacros.size() && !found; ++i) {
            if (EqualNoCase(tm.config.dumpMacros[i].name, request)) {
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
        // An empty request must stop here, because from here on empty bytes mean that no request
        // was given, and the loop would wait for a dump without a time limit.
        if (requestBytes.empty()) {
            return Fail("--request: the macro '" + request + "' holds no message");
        }
    }

    SysExBuffer buffer;
    bool memoryFailed = false;
    // The size of the answer when the request is one the instrument's memory map tells.
    const auto expected = static_cast<std::size_t>(ExpectedAnswerLength(requestBytes));
    TerminalProgress progress;
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastData = Clock::now();
    Clock::time_point firstData{};
    // The callback refers to buffer and progress, which are destroyed before tm. Each way out
    // after OpenMidi therefore goes through CloseMidi first.
    tm.midi.onLongData = [&] {
        const Bytes& got = tm.midi.ReceivedData();
        if (!buffer.Append(got, tm.dialogs)) {
            memoryFailed = true;
        }
        lastData = Clock::now();
        // A default time_point marks that nothing has arrived yet, so firstData is set once and
        // then kept.
        if (firstData == Clock::time_point{}) {
            firstData = lastData;
        }
        progress.Draw(static_cast<std::size_t>(buffer.Size()), expected);
    };
    tm.midi.OpenMidi();
    if (!tm.midi.InputActive() || tm.midi.selectedOutputDevice.handle < 0) {
        tm.midi.CloseMidi();
        return kExitUsage; // the open has said why
    }
    // From here Ctrl-C only ends the loop, and what has arrived by then is still written.
    CatchInterrupt();
    SysExBuffer discard;
    // Input from before the request would otherwise be stored as part of the answer.
    tm.midi.DrainInput(false, discard);
    const Clock::time_point requested = Clock::now();
    if (!requestBytes.empty() && tm.midi.SendLong(requestBytes) != kMidiOk) {
        tm.midi.CloseMidi();
        return kExitUsage;
    }
    // The silence is counted from the end of the send. With a wait of 500 ms, a send that took 700
    // ms would otherwise end the receive on the first pass.
    lastData = Clock::now();
    if (requestBytes.empty()) {
        std::fprintf(stderr, "Waiting for a dump from %s (Ctrl-C ends)...\n",
                     tm.midi.selectedInputDevice.name.c_str());
    }
    bool peerGone = false;
    auto lastCheck = Clock::now();
    while (!Interrupted() && !memoryFailed) {
        tm.midi.WaitForInput(10);
        tm.midi.ProcessInput();
        const auto now = Clock::now();
        const bool anyData = buffer.Size() > 0;
        // After a request the silence counts even when nothing has come, so a mute device ends the
        // wait. Without one it counts only once there is data, since the user may take any time to
        // start the dump.
        if ((anyData || !requestBytes.empty()) &&
            now - lastData > std::chrono::milliseconds(waitMs)) {
            break;
        }
        if (now - lastCheck > std::chrono::milliseconds(100)) {
            lastCheck = now;
            if (!tm.midi.InputStillThere()) {
                peerGone = true;
                break;
            }
        }
    }
    // Taken before the check below, which can last 3 s, so that the reported times leave it out.
    const Clock::time_point ended = Clock::now();
    // A silence that leaves no whole dump of any kind may be a peer that died: the system can
    // take a second or two to notice a process that ended without closing its ports.
    if (!peerGone && !Interrupted() && buffer.Size() > 0 &&
        DescribeDump(buffer.Size()) == "unrecognised") {
        const auto start = Clock::now();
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
    // InputInSysEx is asked before this drain, so that it tells how the input stood when the
    // receive ended.
    tm.midi.DrainInput(true, buffer, true);
    const int overflows = tm.midi.Overflows();
    tm.midi.CloseMidi();
    char received[80];
    // The time the data took, without the silence that ended the receive.
    std::snprintf(
        received, sizeof received, "%d bytes received in %.1f s", buffer.Size(),
        std::chrono::duration<double>((buffer.Size() > 0 ? lastData : ended) - requested).count());
    progress.End(received);
    if (timing && buffer.Size() > 0) {
        std::fprintf(stderr,
                     "first byte after %.3f s, last byte after %.3f s, receive ended after %.3f s, "
                     "%d bytes\n",
                     std::chrono::duration<double>(firstData - requested).count(),
                     std::chrono::duration<double>(lastData - requested).count(),
                     std::chrono::duration<double>(ended - requested).count(), buffer.Size());
    }
    // The problems below change the exit status but do not stop the save: a partial dump is still
    // written. Only an empty buffer leaves the file unwritten on purpose.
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
        // kExitNothing is kept for plain silence; a status set by a problem above goes first.
        return status == kExitDone ? kExitNothing : status;
    }
    if (!SaveBytesAtomically(buffer.Data(), outPath, tm.dialogs)) {
        return kExitUsage;
    }
    const std::string kind = DescribeDump(buffer.Size());
    std::printf("%s: %d bytes, %s\n", outPath.c_str(), buffer.Size(), kind.c_str());
    // This is left out when a message above has already given a reason. It is only a warning, and
    // the status stays kExitDone.
    if (kind == "unrecognised" && status == kExitDone) {
        std::fprintf(stderr,
                     "orvex-tool: %d bytes make no whole dump of any kind; the device went "
                     "silent for %d ms before a dump was complete\n",
                     buffer.Size(), waitMs);
    }
    return status;
}

} // namespace orvex::tool
