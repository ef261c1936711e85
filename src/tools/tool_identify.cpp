// orvex-tool identify: model, dump area and count of each file, as the main window labels them.
#include "engine/convert/byte_source.h"
#include "engine/files/midi_file.h"
#include "engine/files/read_file.h"
#include "engine/library/patch_scan.h"
#include "engine/sysex/models.h"
#include "tool_commands.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

namespace orvex::tool {

extern const char* const kIdentifyHelp =
    "Usage: orvex-tool identify FILE...\n"
    "Prints one line per file: FILE: SIZE bytes, KIND, where KIND is the model and dump area\n"
    "(e.g. JV2080 patch bank (128 patches)), or 'unrecognised'. An empty file prints FILE: "
    "empty.\n"
    "A Standard MIDI File is named so, with the SysEx it carries, e.g. bank.mid: 84446 bytes,\n"
    "Standard MIDI File, 640 SysEx messages: JV2080 patch bank (128 patches).\n"
    "A bank with damaged patches, or cut off, is read as the organizer reads it and the\n"
    "patches left out are named, e.g. JV2080 patch bank, cut off after 46 whole patches,\n"
    "patch 47 left out.\n";

// The size alone decides; the bytes are not looked at. Callers, the receive command among them,
// compare the result with the literal "unrecognised", so that word must change everywhere at once.
std::string DescribeDump(std::int64_t size) {
    int model = 0;
    const int area = IdentifyDumpArea(size, model);
    if (area < 1) {
        return "unrecognised";
    }
    std::string kind = std::string(ModelName(model)) + " " + std::string(DumpAreaName(area));
    if (area == AreaPatch || area == AreaPatchBank) {
        // The count is the total size divided by the size of one patch dump of the same model, so
        // a single patch gives 1 and the singular word.
        const auto n = size / DumpSize(model, AreaPatch);
        kind += " (" + std::to_string(n) + (n == 1 ? " patch)" : " patches)");
    } else if (area == AreaPerformance || area == AreaPerfBank) {
        const auto n = size / DumpSize(model, AreaPerformance);
        kind += " (" + std::to_string(n) + (n == 1 ? " performance)" : " performances)");
    }
    return kind;
}

namespace {

// "Standard MIDI File, 640 SysEx messages: JV2080 patch bank (128 patches)": what the main
// window's Open and the converter's "extract SysEx" would take out of it.
std::string DescribeMidiFile(ByteView content) {
    const Bytes sysEx = ExtractSysExFromMidiData(content);
    std::size_t messages = 0;
    for (const std::uint8_t b : sysEx) {
        // 0xF0 starts a SysEx message and cannot occur among its data bytes, which stay below
        // 0x80, so counting it counts messages.
        messages += b == 0xF0 ? 1 : 0;
    }
    std::string text = "Standard MIDI File, ";
    if (messages == 0) {
        return text + "no SysEx messages";
    }
    text += std::to_string(messages) + (messages == 1 ? " SysEx message" : " SysEx messages");
    const std::string kind = DescribeDump(static_cast<std::int64_t>(sysEx.size()));
    // The messages add up to no known dump size, so their length is given instead of a kind.
    if (kind == "unrecognised") {
        return text + " (" + std::to_string(sysEx.size()) + " bytes), unrecognised";
    }
    return text + ": " + kind;
}

// For a SysEx file of patches with damaged ones or cut off: what it holds, as the organizer
// finds it, and what was left out; empty when nothing was (the size then says it all).
std::string DescribeDamagedPatches(const std::string& path) {
    FileSource source;
    if (!source.Open(path) || source.ReadBytes(0, 1) != Bytes{0xF0}) {
        return {};
    }
    const FoundPatches found = FindPatches(source, INT_MAX);
    const std::string damage = DamageSummary(found);
    if (found.readFailed || damage.empty()) {
        return {};
    }
    const int whole = found.WholeCount();
    if (whole == 0) {
        return "no whole patch; " + damage;
    }
    const auto model =
        std::find_if(found.models.begin(), found.models.end(), [](int m) { return m != 0; });
    std::string text = std::string(ModelName(*model)) + " patch bank";
    if (!found.cutOff) {
        text += " (" + std::to_string(whole) + (whole == 1 ? " whole patch)" : " whole patches)");
    }
    return text + ", " + damage;
}

} // namespace

int RunIdentify(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fputs(kIdentifyHelp, stderr);
        return kExitUsage;
    }
    int status = kExitDone;
    for (const std::string& path : args) {
        // Only the size says what a dump is, so the file is not read beyond its first bytes.
        std::uint64_t size = 0;
        std::string error;
        if (!ReadableFileSize(path, LargestDump(), size, error, ", the largest dump")) {
            Fail(error);
            status = kExitUsage;
            continue;
        }
        if (size == 0) {
            std::printf("%s: empty\n", path.c_str());
        } else {
            std::string kind = DescribeDump(static_cast<std::int64_t>(size));
            int model = 0;
            const int area = IdentifyDumpArea(static_cast<std::int64_t>(size), model);
            if (area == AreaPatch || area == AreaPatchBank || area == AreaUnrecognised) {
                if (std::string damaged = DescribeDamagedPatches(path); !damaged.empty()) {
                    kind = std::move(damaged);
                }
            }
            if (FileIsMidiFile(path)) {
                // Only a MIDI file is read whole, and only up to what could carry a dump.
                const std::uint64_t limit = 4 * LargestDump();
                Bytes content;
                if (size > limit) {
                    kind = "Standard MIDI File, unrecognised";
                } else if (!orvex::ReadWholeFile(path, limit, content, error,
                                                 ", the largest dump")) {
                    Fail(error);
                    status = kExitUsage;
                    continue;
                } else {
                    kind = DescribeMidiFile(content);
                }
            }
            std::printf("%s: %llu bytes, %s\n", path.c_str(), static_cast<unsigned long long>(size),
                        kind.c_str());
        }
    }
    return status;
}

} // namespace orvex::tool
