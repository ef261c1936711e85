// Dump sizes per model and area, classification and normalisation to the JV-2080 layout.
#include "engine/sysex/models.h"

#include <algorithm>
#include <limits>

namespace orvex {

namespace {

// Recognises a dump by its byte count alone and stretches patch and performance dumps to the
// JV-2080 lengths. One size table, indexed by model and area, serves the lookups, the classifier
// and the counters, and a fixed search order settles sizes that several models share. The
// normalisers switch on literal lengths instead, so those must agree with the table.
// SplitPerformanceDump cuts a combined dump into pieces and passes the performance and patches
// through the normalisers. Message contents are not inspected, and stretched messages hold zeros
// in their framing positions until they are re-framed.
constexpr std::array<std::string_view, kModelCount + 1> kModelNames{"", "JV1080", "XP50", "XP80",
                                                                    "JV2080"};

// The position of a name is its DumpArea value and also its column in kDumpSize, so the three must
// change together.
constexpr std::array<std::string_view, kDumpAreaCount + 1> kAreaNames{
    "",          "patch",       "patch bank",  "performance", "perf.+ parts", "rhythm",
    "system",    "full dump",   "perf.bank",   "patch comm",  "patch tone",   "perf.comm",
    "perf.part", "rhythm note", "rhythm bank", "sys. comm"};

// [model][area]; row 0 and column 0 unused.
constexpr std::int32_t kDumpSize[kModelCount + 1][kDumpAreaCount + 1] = {
    {},
    {0, 643, 82304, 555, 14639, 4439, 442, 124666, 17760, 83, 140, 75, 30, 69, 8878, 51},
    {0, 644, 82432, 653, 14752, 4439, 484, 128086, 20896, 84, 140, 77, 36, 69, 8878, 93},
    {0, 644, 82432, 653, 14752, 4439, 484, 128086, 20896, 84, 140, 77, 36, 69, 8878, 107},
    {0, 645, 82560, 671, 14785, 4439, 500, 128840, 21472, 85, 140, 79, 37, 69, 8878, 109},
};

// Model 4 first, then 1, 2, 3: a size shared by XP50 and XP80 is reported as XP50.
constexpr int kSearchOrder[kModelCount] = {ModelJV2080, ModelJV1080, ModelXP50, ModelXP80};

// Takes the first model whose single-dump length divides the count: 1286 leaves 641 over 645, then
// is 2 x 643, so `length` becomes 643 and the result is 2. A count of 0 fits the first length
// tried, which is stored although the result is 0. When nothing fits, `length` keeps the caller's
// value.
int CountWhole(std::int64_t byteCount, int area, int& length) {
    // Buffer lengths are signed 32-bit numbers; nothing else is a run of dumps.
    if (byteCount < 0 || byteCount > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    for (int model : kSearchOrder) {
        const std::int32_t p = kDumpSize[model][area];
        if (byteCount % p == 0) {
            length = p;
            return static_cast<int>(byteCount / p);
        }
    }
    return 0;
}

// Appends a message of `from` bytes stretched to `to` bytes: all but its checksum and end byte,
// then zeros for the missing data and the two framing positions.
void AppendStretched(Bytes& out, ByteView message, std::size_t to) {
    // Going from 83 to 85 bytes copies 81 and adds 4 zeros. The message needs at least 2 bytes and
    // must not be longer than `to`, because the zero count is unsigned.
    out.insert(out.end(), message.begin(), message.end() - 2);
    out.insert(out.end(), to - message.size() + 2, 0);
}

} // namespace

std::string_view ModelName(int model) {
    return model >= 1 && model <= kModelCount ? kModelNames[model] : std::string_view{};
}

std::string_view DumpAreaName(int area) {
    return area >= 1 && area <= kDumpAreaCount ? kAreaNames[area] : std::string_view{};
}

std::int32_t DumpSize(int model, int area) {
    if (model < 1 || model > kModelCount || area < 1 || area > kDumpAreaCount) {
        return 0;
    }
    return kDumpSize[model][area];
}

// `model` is written only on a match, so it keeps the caller's value for AreaEmpty and
// AreaUnrecognised.
int IdentifyDumpArea(std::int64_t byteCount, int& model) {
    if (byteCount == 0) {
        return AreaEmpty;
    }
    // Exact sizes of all models come before runs of patches, so 645 bytes is a patch and not a
    // bank of one.
    for (int m : kSearchOrder) {
        for (int area = 1; area <= kDumpAreaCount; ++area) {
            if (kDumpSize[m][area] == byteCount) {
                model = m;
                return area;
            }
        }
    }
    if (byteCount > 0) {
        for (int m : kSearchOrder) {
            const std::int32_t p = kDumpSize[m][AreaPatch];
            // 1288 bytes fit neither 645 nor 643 but are 2 x 644, an XP50 patch bank.
            if (byteCount % p == 0 && byteCount / p <= 128) {
                model = m;
                return AreaPatchBank;
            }
        }
    }
    return AreaUnrecognised;
}

int CountPatches(std::int64_t byteCount, int& patchLength) {
    return CountWhole(byteCount, AreaPatch, patchLength);
}

int CountPerformances(std::int64_t byteCount, int& perfLength) {
    return CountWhole(byteCount, AreaPerformance, perfLength);
}

Bytes NormalizePatch(ByteView dump) {
    std::size_t common = 0;
    switch (dump.size()) {
    case kPatchLength:
        return Bytes(dump.begin(), dump.end());
    case 643:
        common = 83;
        break;
    case 644:
        common = 84;
        break;
    default:
        return {};
    }
    Bytes out;
    out.reserve(kPatchLength);
    AppendStretched(out, dump.first(common), kPatchCommonLength);
    // Tone messages are 140 bytes in every model, so they are copied as they stand, old framing
    // included.
    out.insert(out.end(), dump.begin() + static_cast<std::ptrdiff_t>(common), dump.end());
    return out;
}

Bytes NormalizePerformance(ByteView dump) {
    std::size_t common = 0, part = 0;
    switch (dump.size()) {
    case kPerformanceLength:
        return Bytes(dump.begin(), dump.end());
    case 555:
        common = 75;
        part = 30;
        break;
    case 653:
        common = 77;
        part = 36;
        break;
    default:
        return {};
    }
    Bytes out;
    out.reserve(kPerformanceLength);
    AppendStretched(out, dump.first(common), kPerfCommonLength);
    for (std::size_t k = 0; k < 16; ++k) {
        // A 30-byte part keeps its first 28 bytes and gains 9 zeros to reach 37.
        AppendStretched(out, dump.subspan(common + k * part, part), kPerfPartLength);
    }
    return out;
}

bool SplitPerformanceDump(ByteView dump, Bytes& performance, std::array<Bytes, 16>& parts) {
    std::size_t perfLength = 0, patchLength = 0;
    switch (dump.size()) {
    case 14639:
        perfLength = 555;
        patchLength = 643;
        break;
    case 14752:
        perfLength = 653;
        patchLength = 644;
        break;
    case 14785:
        perfLength = 671;
        patchLength = 645;
        break;
    default:
        return false;
    }
    // The accepted lengths are exact sums, such as 555 + 15 x 643 + 4439 = 14639, so none of the
    // pieces cut below runs past the end.
    performance = NormalizePerformance(dump.first(perfLength));
    std::size_t pos = perfLength;
    for (std::size_t part = 0; part < 16; ++part) {
        // Index 9 is part 10. Its rhythm set has the same length in every model and needs no
        // normalising.
        if (part == 9) {
            parts[part].assign(dump.begin() + static_cast<std::ptrdiff_t>(pos),
                               dump.begin() + static_cast<std::ptrdiff_t>(pos + kRhythmLength));
            pos += kRhythmLength;
        } else {
            parts[part] = NormalizePatch(dump.subspan(pos, patchLength));
            pos += patchLength;
        }
    }
    return true;
}

} // namespace orvex
