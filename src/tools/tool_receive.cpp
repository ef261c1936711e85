// orvex-tool receive: request a dump (or wait for one) and store everything that arrives.
#include "engine/files/atomic_file.h"
#include "engine/files/sysex_file.h"
#include "engine/instrument/memory_map.h"
#include "engine/session/receive_job.h"
#include "engine/sysex/models.h"
#include "engine/sysex/text.h"
#include "tool_midi_setup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace orvex::tool {

// Records incoming MIDI data into a file, either as the answer to a request or as a dump started
// on the instrument. The options become a request in bytes, where an empty one means waiting
// without asking. A callback on the Midi object then appends data to a buffer and notes the time,
// while the main loop pumps the input and watches for silence, a signal or a lost device. After
// the loop the rest of the input is drained, the port is closed and the buffer is saved, with the
// exit status telling whether the data is complete.
std::string DescribeDump(std::int64_t size); // tool_identify.cpp

extern const char* const kReceiveHelp =
    "Usage: orvex-tool receive OUT [--port NAME] [--request NAME|HEX [--hex]] [--wait-ms N]\n"
    "                          [--timing]\n"
    "Checks that OUT can be written, clears the input, sends the request, stores everything\n"
    "that arrives until N ms (default 500) of silence after the request, writes OUT and prints\n"
    "its identify line. Without a request it waits for a dump started on the instrument's panel\n"
    "and ends at silence after data, or on Ctrl-C.\n"
    "A receive that fails or is interrupted (the device gone, a message cut off, an answer\n"
    "shorter than the dump requested, Ctrl-C) leaves OUT as it was and writes what arrived to\n"
    "OUT.partial. Exit status: 0 done, 1 nothing arrived, 2 a failure, 130 interrupted.\n"
    "  --port NAME     input and output device by name; default: the configured devices (on a\n"
    "                  fresh machine the built-in virtual JV-2080)\n"
    "  --request R     the name of a dump-request macro of the configuration file, or one\n"
    "                  whole message in hex, F0 ... F7, such as\n"
    "                  \"F0 41 10 6A 11 11 00 00 00 01 00 00 00 6E F7\"\n"
    "  --hex           take R as hex bytes whatever they are\n"
    "  --timing        print on standard error when the first and last bytes arrived\n"
    "On a terminal it shows on standard error how many bytes have arrived (with the percentage\n"
    "when the request's answer has a known size) and at the end the bytes and the time taken.\n";

namespace {

class QuietDialogs : public ConsoleDialogs {
public:
    void ShowMessage(const std::string&) override {}
};

bool IsWholeSysEx(const Bytes& bytes) {
    if (bytes.size() < 2 || bytes.front() != 0xF0 || bytes.back() != 0xF7) {
        return false;
    }
    for (std::size_t k = 1; k + 1 < bytes.size(); ++k) {
        if (bytes[k] >= 0x80) {
            return false; // a status byte inside: not one message
        }
    }
    return true;
}

std::string MacroList(const Config& config) {
    if (config.dumpMacros.size() <= 1) {
        return " (it has no macros)";
    }
    std::string list = "; its macros are:";
    for (std::size_t i = 1; i < config.dumpMacros.size(); ++i) {
        list += (i == 1 ? " '" : ", '") + config.dumpMacros[i].name + "'";
    }
    return list;
}

// Keeps what arrived when OUT could not take it: beside OUT, else in the temporary folder.
std::string KeepReceived(const SysExBuffer& buffer, const std::string& outPath, bool beside) {
    QuietDialogs quiet;
    if (beside && !std::filesystem::exists(outPath + ".received") &&
        SaveBytesAtomically(buffer.Data(), outPath + ".received", quiet)) {
        return outPath + ".received";
    }
    std::error_code ec;
    std::string tmpl =
        (std::filesystem::temp_directory_path(ec) / "orvex-received-XXXXXX.syx").string();
    const int fd = ::mkstemps(tmpl.data(), 4);
    if (fd < 0) {
        return {};
    }
    ::close(fd);
    return SaveBytesAtomically(buffer.Data(), tmpl, quiet) ? tmpl : std::string{};
}

// Whether `received` bytes fall short of the dump a request of `expected` bytes asks for: fewer,
// and not the whole dump of that kind from another model (whose blocks differ in length a
// little): no dump of any kind, another kind, or a bank with fewer sounds.
bool AnswerShort(std::int64_t received, std::int64_t expected) {
    if (expected <= 0 || received >= expected) {
        return false;
    }
    int model = 0;
    const int got = IdentifyDumpArea(received, model);
    const int asked = IdentifyDumpArea(expected, model);
    if (got < 1 || (asked >= 1 && got != asked)) {
        return true;
    }
    int length = 0;
    if (asked == AreaPatchBank) {
        return CountPatches(received, length) < CountPatches(expected, length);
    }
    if (asked == AreaPerfBank) {
        return CountPerformances(received, length) < CountPerformances(expected, length);
    }
    return false;
}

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
    const bool forceHex = TakeFlag(args, "--hex");
    if (args.size() != 1 || args[0].rfind("--", 0) == 0) {
        std::fputs(kReceiveHelp, stderr);
        return kExitUsage;
    }
    const std::string outPath = args[0];
    int waitMs = 500;
    if (hasWait) {
        char* end = nullptr;
        const long v = std::strtol(waitText.c_str(), &end, 10);
        if (waitText.empty() || *end != '\0' || v < 1 || v > 3600000) {
            return Fail("--wait-ms needs a number of milliseconds (1..3600000)");
        }
        waitMs = static_cast<int>(v);
    }
    if (forceHex && !hasRequest) {
        return Fail("--hex goes with --request");
    }
    // Checked before anything is requested: a dump of 40 s must not be thrown away at the end.
    AtomicFile outFile(outPath);
    if (!outFile.Open()) {
        return Fail((outFile.failure() == AtomicFile::Failure::ReadOnly ? "Can't write "
                                                                        : "Can't create file ") +
                    outPath + ": " + outFile.Reason());
    }
    ToolMidi tm;
    if (!tm.Setup(port, true, true)) {
        return kExitUsage;
    }
    Bytes requestBytes;
    if (hasRequest) {
        bool found = false;
        for (std::size_t i = 1; i < tm.config.dumpMacros.size() && !found && !forceHex; ++i) {
            if (EqualNoCase(tm.config.dumpMacros[i].name, request)) {
                requestBytes = tm.config.dumpMacros[i].data;
                found = true;
                if (requestBytes.empty()) {
                    return Fail("--request: the macro '" + request + "' holds no message");
                }
            }
        }
        if (!found) {
            // Hex only as one whole message: a misspelt name such as "Face" would send FA CE
            // (MIDI Start and a stray byte).
            const Bytes hex = LooksLikeHex(request) ? HexToBytes(request) : Bytes{};
            if (forceHex && hex.empty()) {
                return Fail("--request: '" + request + "' is not hex bytes");
            }
            if (!forceHex && !IsWholeSysEx(hex)) {
                return Fail("--request: no dump-request macro is named '" + request + "' in " +
                            IniReadPath(tm.config) + MacroList(tm.config) +
                            "; hex bytes must be one whole message F0 ... F7 (or give --hex)");
            }
            requestBytes = hex;
        }
    }

    SysExBuffer buffer;
    TerminalProgress progress;
    ReceiveJob job;
    ReceiveOptions options;
    options.request = requestBytes;
    options.silenceMs = waitMs;
    options.panelEndsAtSilence = true;
    options.keepUnfinished = true; // the start of a message whose end never came is kept too
    ReceiveHooks hooks;
    hooks.send = [&](ByteView bytes) { return tm.midi.SendLong(bytes); };
    hooks.keep = [&](const Bytes& got, bool) {
        const bool kept = buffer.Append(got, tm.dialogs);
        progress.Draw(static_cast<std::size_t>(buffer.Size()), job.Expected());
        return kept;
    };
    hooks.drain = [&](bool unfinishedToo) {
        SysExBuffer rest;
        tm.midi.DrainInput(true, rest, unfinishedToo);
        return rest.Data();
    };
    hooks.inSysEx = [&] { return tm.midi.InputInSysEx(); };
    tm.midi.onLongData = [&] { job.OnData(tm.midi.ReceivedData()); };
    tm.midi.OpenMidi();
    if (!tm.midi.InputActive() || tm.midi.selectedOutputDevice.handle < 0) {
        tm.midi.CloseMidi();
        return kExitUsage; // the open has said why
    }
    CatchInterrupt();
    TransferMode mode = TransferMode::Idle;
    if (!job.Start(TransferLock(mode, TransferMode::Receiving), options, hooks)) {
        tm.midi.CloseMidi();
        return kExitUsage; // the send has said why
    }
    if (requestBytes.empty()) {
        std::fprintf(stderr, "Waiting for a dump from %s (Ctrl-C ends)...\n",
                     tm.midi.selectedInputDevice.name.c_str());
    }
    // A port that goes away ends the wait: the input always, the output while its request
    // may still be answered.
    const bool withRequest = !requestBytes.empty();
    const auto portsThere = [&] {
        return tm.midi.InputStillThere() && (!withRequest || tm.midi.OutputStillThere());
    };
    // A silence that leaves no whole dump of any kind may be a peer that died: the system can
    // take a second or two to notice a process that ended without closing its ports, so the
    // ports are watched a little longer before the silence counts.
    const auto wait = [&](int ms) {
        tm.midi.WaitForInput(ms);
        tm.midi.ProcessInput();
        if (job.MsUntilDue() == 0 && buffer.Size() > 0 &&
            DescribeDump(buffer.Size()) == "unrecognised") {
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
                if (!portsThere()) {
                    job.End(ReceiveEnd::PortGone);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    };
    const ReceiveEnd end = RunReceive(job, wait, portsThere, [] { return Interrupted(); });
    const bool peerGone = end == ReceiveEnd::PortGone;
    const bool memoryFailed = end == ReceiveEnd::NotKept;
    const bool cutOff = job.CutOff();
    const auto ms = [&](std::int64_t t) { return static_cast<double>(t - job.StartMs()) / 1000.0; };
    const int overflows = tm.midi.Overflows();
    tm.midi.CloseMidi();
    char received[80];
    // The time the data took, without the silence that ended the receive.
    std::snprintf(received, sizeof received, "%d bytes received in %.1f s", buffer.Size(),
                  ms(buffer.Size() > 0 ? job.LastDataMs() : job.EndMs()));
    progress.End(received);
    if (timing && buffer.Size() > 0) {
        std::fprintf(stderr,
                     "first byte after %.3f s, last byte after %.3f s, receive ended after %.3f s, "
                     "%d bytes\n",
                     ms(job.FirstDataMs()), ms(job.LastDataMs()), ms(job.EndMs()), buffer.Size());
    }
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
    const auto expected = static_cast<std::int64_t>(job.Expected());
    // Ended by the silence: a stop, a failure or Ctrl-C says its own.
    if (status == kExitDone && end == ReceiveEnd::Silence && buffer.Size() > 0 &&
        AnswerShort(buffer.Size(), expected)) {
        std::fprintf(stderr,
                     "orvex-tool: the answer is incomplete: %d of the %lld bytes requested "
                     "arrived before the device went silent for %d ms\n",
                     buffer.Size(), static_cast<long long>(expected), waitMs);
        status = kExitUsage;
    }
    const bool interrupted = Interrupted();
    if (interrupted) {
        std::fprintf(stderr, "orvex-tool: interrupted after %d bytes\n", buffer.Size());
    }
    if (buffer.Size() == 0) {
        outFile.Discard();
        std::fprintf(stderr, "orvex-tool: nothing arrived; %s not written\n", outPath.c_str());
        return interrupted ? kExitInterrupted : (status == kExitDone ? kExitNothing : status);
    }
    if (interrupted || status != kExitDone || memoryFailed) {
        // Not a whole dump: OUT keeps what it held, and what arrived is kept beside it, else in
        // the temporary folder (OUT a device or pipe, which has no "beside", or a .partial that
        // cannot be written): never lost.
        const bool beside = !outFile.InPlace();
        outFile.Discard();
        std::string partial = outPath + ".partial";
        if (!beside || !SaveBytesAtomically(buffer.Data(), partial, tm.dialogs)) {
            partial = KeepReceived(buffer, outPath, false);
        }
        if (!partial.empty()) {
            std::fprintf(stderr,
                         "orvex-tool: %s not written; the %d bytes that arrived are in %s\n",
                         outPath.c_str(), buffer.Size(), partial.c_str());
        } else {
            std::fprintf(stderr,
                         "orvex-tool: %s not written; the %d bytes that arrived could not be "
                         "kept anywhere\n",
                         outPath.c_str(), buffer.Size());
        }
        return interrupted ? kExitInterrupted : kExitUsage;
    }
    if (!outFile.Write(buffer.Data()) || !outFile.Commit()) {
        std::fprintf(stderr, "orvex-tool: Can't write %s: %s\n", outPath.c_str(),
                     outFile.Reason().c_str());
        const std::string kept = KeepReceived(buffer, outPath, !outFile.InPlace());
        KeepInLibrary(buffer.Data(), SightingKind::Received, kept);
        if (!kept.empty()) {
            std::fprintf(stderr, "orvex-tool: the %d bytes received are kept in %s\n",
                         buffer.Size(), kept.c_str());
        } else {
            std::fprintf(stderr, "orvex-tool: the %d bytes received could not be kept anywhere\n",
                         buffer.Size());
        }
        return kExitUsage;
    }
    const std::string kind = DescribeDump(buffer.Size());
    std::printf("%s: %d bytes, %s\n", outPath.c_str(), buffer.Size(), kind.c_str());
    std::fflush(stdout);
    // A device or pipe is no file to find the dump in again.
    KeepInLibrary(buffer.Data(), SightingKind::Received, outFile.InPlace() ? "" : outPath);
    if (kind == "unrecognised") {
        std::fprintf(stderr,
                     "orvex-tool: %d bytes make no whole dump of any kind; the device went "
                     "silent for %d ms before a dump was complete\n",
                     buffer.Size(), waitMs);
    }
    return status;
}

} // namespace orvex::tool
