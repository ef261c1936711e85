// orvex-tool identify: model, dump area and count of each file, as the main window labels them.
#include "engine/files/read_file.h"
#include "engine/sysex/models.h"
#include "tool_commands.h"

#include <cstdio>
#include <string>

namespace orvex::tool {

extern const char* const kIdentifyHelp =
    "Usage: orvex-tool identify FILE...\n"
    "Prints one line per file: FILE: SIZE bytes, KIND, where KIND is the model and dump area\n"
    "(e.g. JV2080 patch bank (128 patches)), or 'unrecognised'. An empty file prints FILE: "
    "empty.\n";

std::string DescribeDump(std::int64_t size) {
    int model = 0;
    const int area = IdentifyDumpArea(size, model);
    if (area < 1) {
        return "unrecognised";
    }
    std::string kind = std::string(ModelName(model)) + " " + std::string(DumpAreaName(area));
    if (area == AreaPatch || area == AreaPatchBank) {
        const auto n = size / DumpSize(model, AreaPatch);
        kind += " (" + std::to_string(n) + (n == 1 ? " patch)" : " patches)");
    } else if (area == AreaPerformance || area == AreaPerfBank) {
        const auto n = size / DumpSize(model, AreaPerformance);
        kind += " (" + std::to_string(n) + (n == 1 ? " performance)" : " performances)");
    }
    return kind;
}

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
            std::printf("%s: %llu bytes, %s\n", path.c_str(), static_cast<unsigned long long>(size),
                        DescribeDump(static_cast<std::int64_t>(size)).c_str());
        }
    }
    return status;
}

} // namespace orvex::tool
