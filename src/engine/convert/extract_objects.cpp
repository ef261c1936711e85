// Object extraction from SysEx data: the four tables and the scan.
#include "engine/convert/extract_objects.h"

#include <array>
#include <cstring>

namespace orvex {

namespace {

constexpr ExtractRow kPatchCommon{83, 87, 1};
constexpr ExtractRow kPatchTones{140, 144, 4};
constexpr ExtractRow kPerfCommon{75, 79, 1};
constexpr ExtractRow kPerfParts{30, 34, 16};
constexpr ExtractRow kRhythmCommon{23, 23, 1};
constexpr ExtractRow kRhythmNotes{69, 73, 64};

constexpr std::array<ExtractRow, 2> kPatchTable{kPatchCommon, kPatchTones};
constexpr std::array<ExtractRow, 2> kPerformanceTable{kPerfCommon, kPerfParts};
constexpr std::array<ExtractRow, 2> kRhythmTable{kRhythmCommon, kRhythmNotes};

// The performance, then the patches of parts 1-9, the rhythm set of part 10 and the patches of
// parts 11-16.
constexpr std::array<ExtractRow, 34> MakePerfPartsTable() {
    std::array<ExtractRow, 34> t{};
    std::size_t n = 0;
    t[n++] = kPerfCommon;
    t[n++] = kPerfParts;
    for (int part = 1; part <= 16; ++part) {
        if (part == 10) {
            t[n++] = kRhythmCommon;
            t[n++] = kRhythmNotes;
        } else {
            t[n++] = kPatchCommon;
            t[n++] = kPatchTones;
        }
    }
    return t;
}
constexpr std::array<ExtractRow, 34> kPerfPartsTable = MakePerfPartsTable();

constexpr std::size_t kPiece = 512;

const std::uint8_t* Find(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t b) {
    return static_cast<const std::uint8_t*>(
        std::memchr(from, b, static_cast<std::size_t>(end - from)));
}

} // namespace

std::span<const ExtractRow> PatchExtractTable() {
    return kPatchTable;
}
std::span<const ExtractRow> PerformanceExtractTable() {
    return kPerformanceTable;
}
std::span<const ExtractRow> RhythmExtractTable() {
    return kRhythmTable;
}
std::span<const ExtractRow> PerfPartsExtractTable() {
    return kPerfPartsTable;
}

int ExtractObjects(ByteSource& input, std::span<const ExtractRow> table, int maximum,
                   Bytes& output) {
    if (table.empty() || maximum <= 0) {
        return 0;
    }
    WindowReader reader(input);
    std::size_t row = 0;
    int matchedInRow = 0;
    Bytes collected;
    int objects = 0;
    std::uint64_t position = 0;
    while (position < reader.Size() && objects < maximum) {
        const ByteView piece = reader.Window(position, kPiece);
        if (piece.empty()) {
            break; // read error: what was found so far stands
        }
        const std::uint8_t* begin = piece.data();
        const std::uint8_t* end = begin + piece.size();
        const std::uint8_t* f0 = Find(begin, end, 0xF0);
        const std::uint8_t* f7 = f0 != nullptr ? Find(f0 + 1, end, 0xF7) : nullptr;
        if (f0 == nullptr) {
            position += piece.size();
            continue;
        }
        if (f7 == nullptr) {
            // A message cut by the piece's end is read again from its F0; one that fills the
            // whole piece is too long for any table and is passed over.
            position += f0 > begin ? static_cast<std::uint64_t>(f0 - begin) : piece.size();
            continue;
        }
        position += static_cast<std::uint64_t>(f7 - begin) + 1;

        // Drop anything between F0 and a 41h among the next three bytes.
        const std::uint8_t* body = f0 + 1;
        for (int k = 0; k < 3 && f0 + 1 + k < f7; ++k) {
            if (f0[1 + k] == 0x41) {
                body = f0 + 1 + k;
                break;
            }
        }
        // The message is F0 followed by body .. f7.
        const auto length = static_cast<int>(f7 - body) + 2;
        if (length < 6 || body[2] != 0x6A || body[3] != 0x12) {
            continue; // another model or command: neither collected nor a reason to start over
        }
        const ExtractRow& r = table[row];
        if (length < r.shortest || length > r.longest) {
            row = 0;
            matchedInRow = 0;
            collected.clear();
            continue;
        }
        collected.push_back(0xF0);
        collected.insert(collected.end(), body, f7 + 1);
        if (++matchedInRow < r.count) {
            continue;
        }
        matchedInRow = 0;
        if (++row < table.size()) {
            continue;
        }
        output.insert(output.end(), collected.begin(), collected.end());
        ++objects;
        row = 0;
        collected.clear();
    }
    return objects;
}

int ExtractObjects(ByteView input, std::span<const ExtractRow> table, int maximum, Bytes& output) {
    MemorySource source(input);
    return ExtractObjects(source, table, maximum, output);
}

} // namespace orvex
