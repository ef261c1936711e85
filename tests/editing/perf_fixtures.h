// Performances for the performance-model tests: clean images, named patches, dumps with parts.
#pragma once

#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"
#include "engine/sysex/transfer.h"
#include "support/dumps.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::testing {

// 0-based index of part data offset `offset` in a performance image.
inline std::size_t PartIndex(int part, int offset) {
    return static_cast<std::size_t>(kPerfCommonLength + part * kPerfPartLength + 9 + offset);
}

inline void SetName(Bytes& image, std::string_view name) {
    std::fill(image.begin() + 9, image.begin() + 21, ' ');
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 12), image.begin() + 9);
}

inline void SetPart(Bytes& image, int row, int part, int value) {
    const PerfPartDef& d = PerfPartParams[static_cast<std::size_t>(row)];
    WriteImageValue(image, d.pos[static_cast<std::size_t>(part)], d.size, value);
}

// A JV-2080 performance at user performance `n` with nothing out of range: the name, tempo 120,
// part k on channel k, receiving MIDI, volume 100, centred, keys C-1 to G9.
inline Bytes CleanPerformance(std::string_view name = "Clean Perf", int n = 1) {
    Bytes image(kPerformanceLength, 0);
    SetName(image, name);
    WriteImageValue(image, 10 + 0x2D, 2, 120);
    for (int k = 0; k < 16; ++k) {
        SetPart(image, 0, k, k);
        SetPart(image, 1, k, 100);
        SetPart(image, 2, k, 64);
        SetPart(image, 9, k, 127);
        SetPart(image, 12, k, 1);
    }
    return BuildPerformanceDump(kDefaultSysExHeader, n, image);
}

// A JV-2080 patch (or rhythm set) whose name is `name`.
inline Bytes NamedPatch(std::string_view name, std::uint8_t seed = 1) {
    Bytes patch = MakePatch(ModelJV2080, 1, seed);
    SetName(patch, name);
    return patch;
}
inline Bytes NamedRhythm(std::string_view name) {
    Bytes rhythm = MakeRhythm(1, 3);
    SetName(rhythm, name);
    return rhythm;
}

// A "perf.+ parts" dump: the performance, patches "Patch 1".."Patch 16" on parts 1-9 and 11-16,
// the rhythm set `rhythmName` on part 10.
inline Bytes PerformanceWithParts(std::string_view rhythmName = "Drum Kit") {
    Bytes out = CleanPerformance("With Parts");
    for (int k = 0; k < 16; ++k) {
        const Bytes p =
            k == 9 ? NamedRhythm(rhythmName)
                   : NamedPatch("Patch " + std::to_string(k + 1), static_cast<std::uint8_t>(k));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// The four address bytes of each message in `sysex`, in order, up to the first that is not one.
inline std::vector<std::array<std::uint8_t, 4>> Addresses(ByteView sysex) {
    std::vector<std::array<std::uint8_t, 4>> out;
    for (std::size_t pos = 0; pos < sysex.size();) {
        const std::size_t n = NextMessageLength(sysex, pos);
        if (n == 0) {
            break;
        }
        out.push_back({sysex[pos + 5], sysex[pos + 6], sysex[pos + 7], sysex[pos + 8]});
        pos += n;
    }
    return out;
}

} // namespace orvex::testing
