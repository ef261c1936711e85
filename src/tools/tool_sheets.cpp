// The objects of a file and their parameter sheets, for orvex-tool list, show and diff.
#include "tool_sheets.h"

#include "engine/config/config.h"
#include "engine/library/patch_scan.h"
#include "engine/sysex/models.h"
#include "tool_commands.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <filesystem>

namespace orvex::tool {

// Turns a dump file into a list of objects of one kind, and one object into its parameter sheet.
// LoadObjectFile decides the kind from the file size or, when reading by position, from the
// patches it finds; a caller then takes one object through ObjectAt and hands it to SheetOf with
// the wave cards. Reading by position can leave empty objects in the list, so ObjectAt has to come
// before SheetOf. Failures come back as nothing, false or null, and the caller only has to stop.
std::string KindName(ObjectKind kind, std::size_t count) {
    switch (kind) {
    case ObjectKind::Patch:
        return count == 1 ? "patch" : "patches";
    case ObjectKind::Performance:
        return count == 1 ? "performance" : "performances";
    case ObjectKind::Rhythm:
        return count == 1 ? "rhythm set" : "rhythm sets";
    }
    return {};
}

namespace {

// Splits `data` into pieces of `length` bytes, each converted by `normalise`.
template <typename F>
bool Split(const Bytes& data, std::size_t length, F normalise, std::vector<Bytes>& out) {
    // A tail shorter than `length` is left out: 25 bytes in pieces of 10 give two pieces. `length`
    // must not be 0, or the loop would never advance.
    for (std::size_t at = 0; at + length <= data.size(); at += length) {
        Bytes image = normalise(ByteView(data).subspan(at, length));
        // An empty result is how a converter reports failure. Pieces already added stay in `out`,
        // so the caller has to discard the whole list.
        if (image.empty()) {
            return false;
        }
        out.push_back(std::move(image));
    }
    return true;
}

} // namespace

namespace {

// The patches of `data` as the organizer numbers them; false when it holds none, whole or
// damaged.
bool ReadPatchPositions(const Bytes& data, ObjectFile& file) {
    const FoundPatches found = FindPatches(data, INT_MAX);
    // Leaving before `file` is touched lets the caller carry on with the area and model taken from
    // the size.
    if (found.images.empty()) {
        return false;
    }
    file.kind = ObjectKind::Patch;
    // An area the size already settled is kept along with its model. Otherwise one patch makes a
    // single dump and more make a bank, and the model is the first that is not 0: models 0, 0, 3
    // give 3, and all zeros give kTargetModel.
    if (file.area != AreaPatch && file.area != AreaPatchBank) {
        file.area = found.images.size() == 1 ? AreaPatch : AreaPatchBank;
        const auto first =
            std::find_if(found.models.begin(), found.models.end(), [](int m) { return m != 0; });
        file.model = first == found.models.end() ? kTargetModel : *first;
    }
    file.objects = found.images;
    // `damage` gets one entry per object, so a position can index both lists. Positions count from
    // 1: position 3 fills entry 2.
    file.damage.assign(found.images.size(), std::string());
    for (const DamagedPatch& d : found.damaged) {
        file.damage[static_cast<std::size_t>(d.position - 1)] =
            d.cut ? std::string("cut off") : std::string(PatchDamageText(d.damage));
    }
    return true;
}

} // namespace

std::optional<ObjectFile> LoadObjectFile(const std::string& path, PatchReading reading) {
    const auto data = ReadDumpFile(path);
    if (!data) {
        return std::nullopt;
    }
    ObjectFile file;
    file.path = path;
    const auto size = static_cast<std::int64_t>(data->size());
    file.area = IdentifyDumpArea(size, file.model);
    // This is tried before the size errors below, so a dump whose size fits nothing can still be
    // read by its patches. When none are found, the reading by size goes on.
    if (reading == PatchReading::ByPosition &&
        (file.area == AreaPatch || file.area == AreaPatchBank || file.area == AreaUnrecognised) &&
        ReadPatchPositions(*data, file)) {
        return file;
    }
    if (file.area == AreaEmpty) {
        Fail(path + ": empty");
        return std::nullopt;
    }
    if (file.area == AreaUnrecognised) {
        Fail(path + ": " + std::to_string(size) +
             " bytes, not a dump of patches, performances or rhythm sets");
        return std::nullopt;
    }
    // These are the lengths in the file's own model, since the data is cut before each piece is
    // converted.
    const auto patchLength = static_cast<std::size_t>(DumpSize(file.model, AreaPatch));
    const auto perfLength = static_cast<std::size_t>(DumpSize(file.model, AreaPerformance));
    bool ok = true;
    switch (file.area) {
    case AreaPatch:
    case AreaPatchBank:
        file.kind = ObjectKind::Patch;
        ok = Split(*data, patchLength, NormalizePatch, file.objects);
        break;
    case AreaPerformance:
    case AreaPerfBank:
        file.kind = ObjectKind::Performance;
        ok = Split(*data, perfLength, NormalizePerformance, file.objects);
        break;
    case AreaPerfParts: {
        // The performance of a performance with its parts' patches.
        file.kind = ObjectKind::Performance;
        Bytes performance;
        std::array<Bytes, 16> parts;
        // The patches of the parts are split off only to reach the performance and are then
        // dropped, so such a file holds one object. If the split fails, the object added next is
        // discarded with the file by the check on `ok`.
        ok = SplitPerformanceDump(*data, performance, parts);
        file.objects.push_back(std::move(performance));
        break;
    }
    case AreaRhythm:
    case AreaRhythmBank:
        file.kind = ObjectKind::Rhythm;
        // Rhythm sets are copied byte for byte; there is no conversion between models for them
        // here.
        ok = Split(
            *data, kRhythmLength, [](ByteView v) { return Bytes(v.begin(), v.end()); },
            file.objects);
        break;
    default:
        Fail(path + ": holds a " + std::string(ModelName(file.model)) + " " +
             std::string(DumpAreaName(file.area)) +
             "; only patches, performances and rhythm sets have parameter sheets");
        return std::nullopt;
    }
    if (!ok || file.objects.empty()) {
        Fail(path + ": the dump cannot be split into " + KindName(file.kind, 2));
        return std::nullopt;
    }
    for (std::size_t k = 0; k < file.objects.size(); ++k) {
        // The area came from the size alone, so another kind of file with a fitting length is
        // caught here. Patches read by position have already returned; their empty slots have no
        // first byte to look at.
        if (file.objects[k].front() != 0xF0) {
            Fail(path + ": " + KindName(file.kind) + " " + std::to_string(k + 1) +
                 " does not start with a SysEx message (F0); not a SysEx dump");
            return std::nullopt;
        }
    }
    return file;
}

std::vector<SheetRow> SheetOf(ObjectKind kind, ByteView image, const WaveCards& cards) {
    switch (kind) {
    case ObjectKind::Patch:
        return PatchSheet(image, cards);
    case ObjectKind::Performance:
        return PerformanceSheet(image);
    case ObjectKind::Rhythm:
        return RhythmSheet(image, cards);
    }
    return {};
}

std::optional<WaveCards> LoadToolWaveCards(const std::string& configOption) {
    const std::string iniPath = FindIniPath(configOption);
    if (!ConfigFileReadable(iniPath, false)) {
        return std::nullopt;
    }
    std::error_code ec;
    // A bare name such as "tool.ini" has no parent folder of its own. Made absolute from /work it
    // becomes /work/tool.ini, so the folder searched is /work. If that fails, an empty path is
    // passed instead.
    const std::filesystem::path ini = std::filesystem::absolute(iniPath, ec);
    return LoadWaveCards(WaveListFolders(ec ? std::filesystem::path{} : ini.parent_path()));
}

bool ParseSheetOptions(const std::vector<std::string>& args, SheetOptions& options) {
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        std::string value;
        bool hasValue = false;
        // Takes both "--index=5" and "--index 5"; the second form moves k on so the number is not
        // read again as a file. With nothing after the option it still returns true but leaves
        // hasValue false, so the user hears of a missing number and not of an unknown option.
        auto takeValue = [&](const std::string& name) {
            if (a.starts_with(name + "=")) {
                value = a.substr(name.size() + 1);
                hasValue = true;
                return true;
            }
            if (a == name) {
                if (k + 1 < args.size()) {
                    value = args[++k];
                    hasValue = true;
                }
                return true;
            }
            return false;
        };
        if (a == "--tsv") {
            options.tsv = true;
        } else if (takeValue("--index")) {
            int n = 0;
            const char* end = value.data() + value.size();
            const auto [ptr, ec] = std::from_chars(value.data(), end, n);
            // The number must fill the whole value: "3x" stops short of the end, "0" is below 1,
            // and one too large for int sets ec.
            if (!hasValue || ec != std::errc{} || ptr != end || n < 1) {
                Fail("--index needs a number from 1 on, not '" + value + "'");
                return false;
            }
            options.index = n;
            options.indexGiven = true;
        } else if (a.size() > 1 && a.front() == '-') {
            Fail("unknown option '" + a + "'");
            return false;
        } else {
            // A lone "-" also lands here and counts as a file name.
            options.files.push_back(a);
        }
    }
    return true;
}

// The result points into `file`, so it holds only while the file lives and its list is unchanged.
const Bytes* ObjectAt(const ObjectFile& file, int index) {
    const std::size_t count = file.objects.size();
    if (index < 1 || static_cast<std::size_t>(index) > count) {
        Fail(file.path + ": no " + KindName(file.kind) + " " + std::to_string(index) +
             "; the file holds " + std::to_string(count) + " " + KindName(file.kind, count));
        return nullptr;
    }
    const auto at = static_cast<std::size_t>(index - 1);
    // Reading by size leaves `damage` empty, hence the size test. Damage is checked before
    // emptiness because a damaged patch is kept as an empty object and would otherwise be reported
    // as an empty slot.
    if (at < file.damage.size() && !file.damage[at].empty()) {
        Fail(file.path + ": " + KindName(file.kind) + " " + std::to_string(index) +
             " is damaged (" + file.damage[at] + ") and left out");
        return nullptr;
    }
    if (file.objects[at].empty()) {
        Fail(file.path + ": " + KindName(file.kind) + " " + std::to_string(index) +
             " is an empty slot of the bank");
        return nullptr;
    }
    return &file.objects[at];
}

std::size_t DisplayWidth(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "é" is C3 A9 and
        // counts as one.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++n;
        }
    }
    return n;
}

std::string PadRight(const std::string& text, std::size_t width) {
    const std::size_t w = DisplayWidth(text);
    // Text that is already wide enough is returned whole, never cut; the test also keeps the
    // unsigned subtraction from wrapping round.
    return w >= width ? text : text + std::string(width - w, ' ');
}

} // namespace orvex::tool
