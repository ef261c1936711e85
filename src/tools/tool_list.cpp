// orvex-tool list: the names of the patches, performances or rhythm sets in a file.
#include "tool_commands.h"
#include "tool_sheets.h"

#include <cstdio>

namespace orvex::tool {

extern const char* const kListHelp =
    "Usage: orvex-tool list FILE\n"
    "Prints the names of the patches, performances or rhythm sets in FILE (any model; the kind\n"
    "follows from the file size, as the main window finds it), one line each: NNN. NAME\n"
    "(1-based number, three digits; the 12-character name without trailing blanks).\n"
    "A patch keeps its number as the organizer and the library count it (in a bank that\n"
    "left slots empty, its user patch); a damaged one is listed as\n"
    "NNN. [damaged: REASON]. A dump damaged or cut off so that its size fits no dump is\n"
    "still read for its patches.\n";

int RunList(const std::vector<std::string>& args) {
    // A lone dash, or an empty string, passes as a file name; an argument such as -x gets the
    // usage text.
    if (args.size() != 1 || (args[0].size() > 1 && args[0].front() == '-')) {
        std::fputs(kListHelp, stderr);
        return kExitUsage;
    }
    const auto file = LoadObjectFile(args[0], PatchReading::ByPosition);
    if (!file) {
        return kExitUsage;
    }
    // The number printed is the position plus one, so skipped slots leave gaps: with slots 0 and 2
    // filled, the list shows 001 and 003.
    for (std::size_t k = 0; k < file->objects.size(); ++k) {
        // The damage list may be shorter than the object list, hence the bound check. Damage is
        // tested before emptiness, so a damaged slot that holds no bytes is still listed with its
        // reason.
        if (k < file->damage.size() && !file->damage[k].empty()) {
            std::printf("%03zu. [damaged: %s]\n", k + 1, file->damage[k].c_str());
        } else if (file->objects[k].empty()) {
            continue; // a slot the bank left empty
        } else {
            std::printf("%03zu. %s\n", k + 1, ImageName(file->objects[k], true).c_str());
        }
    }
    return kExitDone;
}

} // namespace orvex::tool
