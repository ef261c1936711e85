// orvex-tool to-midi and extract-sysex: SysEx files to Standard MIDI Files and back.
#include "engine/files/midi_file.h"
#include "tool_commands.h"

#include <cstdio>
#include <string>

namespace orvex::tool {

extern const char* const kToMidiHelp =
    "Usage: orvex-tool to-midi IN OUT [--name TEXT]\n"
    "Writes the SysEx messages of the SysEx file IN as a format-0 Standard MIDI File OUT, one\n"
    "SysEx event every 10 ticks (about 52 ms at 120 per minute). The track is named TEXT (at most\n"
    "127 bytes; default \"Veviru conversion\"). Messages longer than 512 bytes are left out with "
    "a\n"
    "message (once, with their number). Exit status: 0 done, 1 IN held no complete SysEx\n"
    "message (then no OUT is written; a file already there is left alone),\n"
    "2 bad usage or a file that cannot be read or written.\n";

extern const char* const kExtractSysExHelp =
    "Usage: orvex-tool extract-sysex IN OUT\n"
    "Writes the SysEx events of the MIDI file IN (messages split into continuation packets are\n"
    "joined) to the SysEx file OUT and prints their length. When none is found it prints\n"
    "\"Sorry, no SysEx data found.\" and writes no OUT (a file already there is left alone).\n"
    "Exit status: 0 done, 1 nothing found, 2 bad usage or a file that cannot be read or written.\n";

// Settles all arguments before any file is converted, then turns the counts in the conversion's
// result into messages and an exit status.
int RunToMidi(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    std::string name = kConverterTrackName;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        // The next argument is taken as the name whatever it looks like, even with a leading dash.
        // When the option is repeated, the last one wins.
        if (a == "--name") {
            if (k + 1 == args.size()) {
                return Usage(kToMidiHelp);
            }
            name = args[++k];
        } else if (a.rfind("--name=", 0) == 0) {
            // The prefix is 7 characters long, so --name=Bank gives Bank, and --name= alone gives
            // an empty name.
            name = a.substr(7);
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage(kToMidiHelp);
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) {
        return Usage(kToMidiHelp);
    }
    // size() counts bytes, so in UTF-8 an accented letter can use up two of them.
    if (name.size() > kMaxTrackNameLength) {
        return Fail("--name: the track name can have at most 127 bytes");
    }
    // This has to come before the conversion, which would otherwise write its output over its own
    // input.
    if (RefuseSameFile(files[0], files[1])) {
        return kExitUsage;
    }
    ConsoleDialogs dialogs;
    const MidiFileResult r = WriteSysExAsMidiFile(name, files[0], files[1], dialogs);
    if (!r.ok) {
        return kExitUsage;
    }
    // Reported ahead of the test for no messages, so the count of left-out messages is printed
    // even when the run then ends with kExitNothing.
    if (r.skipped > 0) {
        std::fprintf(stderr, "orvex-tool: %u message(s) longer than 512 bytes left out\n",
                     static_cast<unsigned>(r.skipped));
    }
    if (r.messages == 0) {
        std::fprintf(stderr, "orvex-tool: %s holds no complete SysEx message; %s not written\n",
                     files[0].c_str(), files[1].c_str());
        return kExitNothing;
    }
    std::puts("Conversion done.");
    return kExitDone;
}

int RunExtractSysEx(const std::vector<std::string>& args) {
    // This command has no options, so anything longer than one character that starts with a dash
    // is refused, wherever it stands. A lone dash counts as a file name.
    for (const std::string& a : args) {
        if (a.size() > 1 && a[0] == '-') {
            return Usage(kExtractSysExHelp);
        }
    }
    if (args.size() != 2) {
        return Usage(kExtractSysExHelp);
    }
    if (RefuseSameFile(args[0], args[1])) {
        return kExitUsage;
    }
    ConsoleDialogs dialogs;
    const MidiFileResult r = ExtractSysExFromMidiFile(args[0], args[1], dialogs);
    if (!r.ok) {
        return kExitUsage;
    }
    if (r.skipped > 0) {
        std::fprintf(stderr,
                     "orvex-tool: %u SysEx event(s) of 1024 bytes or more skipped (too long to "
                     "extract)\n",
                     static_cast<unsigned>(r.skipped));
    }
    // Nothing found is judged by the bytes written, after the skipped events have been reported.
    // The text goes to standard output, as the length does, so a script should tell the two apart
    // by the exit status.
    if (r.bytesWritten == 0) {
        std::puts("Sorry, no SysEx data found.");
        return kExitNothing;
    }
    std::printf("SysEx length: %u bytes\n", static_cast<unsigned>(r.bytesWritten));
    return kExitDone;
}

} // namespace orvex::tool
