// What orvex-tool list, show and diff share: the objects of a file and their parameter sheets.
#pragma once

#include "engine/params/sheet.h"
#include "engine/params/wave_cards.h"
#include "engine/sysex/bytes.h"

#include <optional>
#include <string>
#include <vector>

namespace orvex::tool {

enum class ObjectKind { Patch, Performance, Rhythm };

// The patches, performances or rhythm sets of a file, each in the JV-2080 layout.
struct ObjectFile {
    std::string path;
    ObjectKind kind = ObjectKind::Patch;
    int model = 0;
    int area = 0;
    // In list and show, a damaged patch keeps its position as an empty object, and `damage`
    // (one entry an object, empty for a whole one) says why it was left out.
    std::vector<Bytes> objects;
    std::vector<std::string> damage;
};

// How LoadObjectFile takes the patches of a file.
enum class PatchReading {
    BySize,     // pieces of the patch length, each rewritten as it stood (set, diff)
    ByPosition, // as the organizer and the library number them, damaged ones kept (list, show)
};

// "patch", "performance", "rhythm set"; plural with `count` != 1.
std::string KindName(ObjectKind kind, std::size_t count = 1);

// Reads a file and splits it the way the main window sees it (dump area from the file size);
// other models' patches and performances are converted. Nothing, with a message, for a file
// that cannot be read or holds no patches, performances or rhythm sets.
// With ByPosition, a file of patches is read as the organizer reads it (FindPatches): a damaged
// patch keeps its number, and a dump damaged or cut off so that its size fits no dump is read.
std::optional<ObjectFile> LoadObjectFile(const std::string& path,
                                         PatchReading reading = PatchReading::BySize);

// The sheet of one object of the file.
std::vector<SheetRow> SheetOf(ObjectKind kind, ByteView image, const WaveCards& cards);

// The wave lists beside the configuration file (`configOption` or where it is looked for), then
// in the data folder; nothing, after a message, when the configuration file cannot be read.
std::optional<WaveCards> LoadToolWaveCards(const std::string& configOption);

// Options shared by show and diff: files, --index N (1-based, default 1), --tsv. (--config is
// taken off the command line for every command; see ConfigOption.)
struct SheetOptions {
    std::vector<std::string> files;
    int index = 1;
    bool indexGiven = false; // --index was on the command line
    bool tsv = false;
};
// False, with a message, on a bad option.
bool ParseSheetOptions(const std::vector<std::string>& args, SheetOptions& options);

// The object at the 1-based `index`, or nothing with a message naming the file and its count
// (or saying that the patch there is damaged).
const Bytes* ObjectAt(const ObjectFile& file, int index);

// Characters shown (UTF-8 code points), for aligning columns.
std::size_t DisplayWidth(const std::string& text);
// `text` padded with blanks on the right to `width` characters.
std::string PadRight(const std::string& text, std::size_t width);

} // namespace orvex::tool
