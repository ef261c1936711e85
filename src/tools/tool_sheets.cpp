// The objects of a file and their parameter sheets, for orvex-tool list, show and diff.
#include "tool_sheets.h"

#include "engine/config/config.h"
#include "engine/sysex/models.h"
#include "tool_commands.h"

#include <charconv>
#include <filesystem>

namespace orvex::tool {

// Any count but 1 gives the plural, 0 included, so messages read "0 patches". Callers wanting the
// bare plural pass 2.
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
    // Only whole pieces are taken, and a remainder shorter than `length` is left out without an
    // error. With 10 bytes and a length of 4, pieces start at 0 and 4 and the last 2 bytes are
    // ignored.
    for (std::size_t at = 0; at + length <= data.size(); at += length) {
        Bytes image = normalise(ByteView(data).subspan(at, length));
        // An empty result is how a converter reports a piece it cannot handle. Pieces already
        // added stay in `out`, so a caller must discard it when this returns false.
        if (image.empty()) {
            return false;
        }
        out.push_back(std::move(image));
    }
    return true;
}

} // namespace

std::optional<ObjectFile> LoadObjectFile(const std::string& path) {
    const auto data = ReadWholeFile(path);
    if (!data) {
        return std::nullopt;
    }
    ObjectFile file;
    file.path = path;
    const auto size = static_cast<std::int64_t>(data->size());
    // The size alone decides the area, and the model found along with it is needed for the lengths
    // below. The content is not tested until the F0 check at the end.
    file.area = IdentifyDumpArea(size, file.model);
    if (file.area == AreaEmpty) {
        Fail(path + ": empty");
        return std::nullopt;
    }
    if (file.area == AreaUnrecognised) {
        Fail(path + ": " + std::to_string(size) +
             " bytes, not a dump of patches, performances or rhythm sets");
        return std::nullopt;
    }
    // Lengths are those of the source model, not of the converted layout, because the file has to
    // be cut up before its pieces are converted.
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
        // The parts' patches are split off only to reach the performance; they are dropped at the
        // end of this case. A failed split is caught after the switch, so the push below does no
        // harm.
        ok = SplitPerformanceDump(*data, performance, parts);
        file.objects.push_back(std::move(performance));
        break;
    }
    case AreaRhythm:
    case AreaRhythmBank:
        file.kind = ObjectKind::Rhythm;
        // Rhythm sets are copied as they are, with one fixed length for all models.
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
    // An empty list has to be refused here as well, since callers expect at least one object and
    // ObjectAt counts from 1.
    if (!ok || file.objects.empty()) {
        Fail(path + ": the dump cannot be split into " + KindName(file.kind, 2));
        return std::nullopt;
    }
    // A file of a matching size may still hold something else, so each object must begin with F0.
    // No object is empty at this point for the patch, performance bank and rhythm cases, as Split
    // refuses empty pieces, so front() has a byte to read.
    for (std::size_t k = 0; k < file.objects.size(); ++k) {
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
        // Performances take no wave cards, as their sheet is built from the image alone.
        return PerformanceSheet(image);
    case ObjectKind::Rhythm:
        return RhythmSheet(image, cards);
    }
    return {};
}

WaveCards LoadToolWaveCards(const std::string& configOption) {
    std::error_code ec;
    // A bare file name has an empty parent path; making it absolute first yields the current
    // folder instead. If that fails, the error code is set and an empty folder is passed on, so
    // nothing is thrown.
    const std::filesystem::path ini = std::filesystem::absolute(FindIniPath(configOption), ec);
    return LoadWaveCards(WaveListFolders(ec ? std::filesystem::path{} : ini.parent_path()));
}

bool ParseSheetOptions(const std::vector<std::string>& args, SheetOptions& options) {
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        std::string value;
        bool hasValue = false;
        // Accepts both "--index=3" and "--index 3". The second form moves `k` on, so the value is
        // not read again as a file. It also returns true when the value is missing, leaving
        // hasValue false, so the caller can complain about the number and not about an unknown
        // option.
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
            // The whole text must be a number: "3x" stops before the end, a value too large for
            // int sets ec, and an empty value fails to parse. "--index -2" is read as a value and
            // refused for being below 1.
            if (!hasValue || ec != std::errc{} || ptr != end || n < 1) {
                Fail("--index needs a number from 1 on, not '" + value + "'");
                return false;
            }
            options.index = n;
            // Lets a command tell "--index 1" from the default. When the option is repeated the
            // last one counts.
            options.indexGiven = true;
        } else if (a.size() > 1 && a.front() == '-') {
            Fail("unknown option '" + a + "'");
            return false;
        } else {
            options.files.push_back(a);
        }
    }
    return true;
}

const Bytes* ObjectAt(const ObjectFile& file, int index) {
    const std::size_t count = file.objects.size();
    // The test for index < 1 must stay separate: 0 is not greater than the count and would
    // otherwise lead to element -1 below.
    if (index < 1 || static_cast<std::size_t>(index) > count) {
        Fail(file.path + ": no " + KindName(file.kind) + " " + std::to_string(index) +
             "; the file holds " + std::to_string(count) + " " + KindName(file.kind, count));
        return nullptr;
    }
    // The pointer leads into `file`, so it is good only as long as the file and its list stay
    // unchanged.
    return &file.objects[static_cast<std::size_t>(index - 1)];
}

std::size_t DisplayWidth(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter
        // such as C3 A9 counts once. Wide and combining characters also count as one each.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++n;
        }
    }
    return n;
}

std::string PadRight(const std::string& text, std::size_t width) {
    const std::size_t w = DisplayWidth(text);
    // Longer text is returned whole, never cut. The comparison also keeps width - w, which is
    // unsigned, from wrapping round.
    return w >= width ? text : text + std::string(width - w, ' ');
}

} // namespace orvex::tool
