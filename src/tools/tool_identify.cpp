// orvex-tool identify: model, dump area and count of each file, as the main window labels them.
#include "engine/files/midi_file.h"
#include "engine/sysex/models.h"
#include "tool_commands.h"

#include <cstdio>
#include <string>

namespace orvex::tool {

// Names what a file holds from its size, or, for a Standard MIDI File, from the size of the SysEx
// taken out of it. RunIdentify reads each file and sends it to DescribeMidiFile or straight to
// DescribeDump. DescribeMidiFile ends in DescribeDump too, so both routes use the same wording.
extern const char* const kIdentifyHelp =
    "Usage: orvex-tool identify FILE...\n"
    "Prints one line per file: FILE: SIZE bytes, KIND, where KIND is the model and dump area\n"
    "(e.g. JV2080 patch bank (128 patches)), or 'unrecognised'. An empty file prints FILE: "
    "empty.\n"
    "A Standard MIDI File is named so, with the SysEx it carries, e.g. bank.mid: 84446 bytes,\n"
    "Standard MIDI File, 640 SysEx messages: JV2080 patch bank (128 patches).\n";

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

} // namespace

int RunIdentify(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fputs(kIdentifyHelp, stderr);
        return kExitUsage;
    }
    int status = kExitDone;
    for (const std::string& path : args) {
        const auto data = ReadWholeFile(path);
        if (!data) {
            // A file that can't be read fixes the exit status, but the loop goes on and the
            // remaining files still get their lines. Empty and unrecognised files leave the status
            // alone.
            status = kExitUsage;
            continue;
        }
        if (data->empty()) {
            std::printf("%s: empty\n", path.c_str());
        } else {
            const std::string kind = IsMidiFile(*data)
                                         ? DescribeMidiFile(*data)
                                         : DescribeDump(static_cast<std::int64_t>(data->size()));
            std::printf("%s: %zu bytes, %s\n", path.c_str(), data->size(), kind.c_str());
        }
    }
    return status;
}

} // namespace orvex::tool
