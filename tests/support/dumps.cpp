// DT1 dump builders for tests.
#include "support/dumps.h"

#include "engine/sysex/models.h"

#include <algorithm>

namespace orvex::testing {

// The length must be at least kDt1Overhead, because the subtraction is unsigned and would wrap
// round to a huge size. The mask keeps each data byte below 0x80, so none can be taken for F0 or
// F7.
Bytes MakeDt1(const Address& address, std::size_t length, std::uint8_t seed) {
    Bytes data(length - kDt1Overhead);
    for (std::size_t k = 0; k < data.size(); ++k) {
        data[k] = static_cast<std::uint8_t>((seed + k) & 0x7F);
    }
    return BuildDt1(kDefaultSysExHeader, address, data);
}

namespace {

// Local to this file. named_patches.h declares an Append with the same parameters in the enclosing
// namespace, so including it here would make the calls below ambiguous.
void Append(Bytes& out, const Bytes& message) {
    out.insert(out.end(), message.begin(), message.end());
}

} // namespace

Bytes MakePatch(int model, int n, std::uint8_t seed) {
    // User patches count from 1 but the address byte from 0; n from 1 to 128 keeps it within seven
    // bits.
    const auto a2 = static_cast<std::uint8_t>(n - 1);
    Bytes out = MakeDt1({0x11, a2, 0, 0}, DumpSize(model, AreaPatchCommon), seed);
    for (int t = 0; t < 4; ++t) {
        // Tones lie two apart in the third address byte: 0x10, 0x12, 0x14, 0x16. Each gets its own
        // seed, so swapped tones would be noticed.
        Append(out, MakeDt1({0x11, a2, static_cast<std::uint8_t>(0x10 + 2 * t), 0},
                            kPatchToneLength, static_cast<std::uint8_t>(seed + t + 1)));
    }
    return out;
}

Bytes MakePerformance(int model, int n, std::uint8_t seed) {
    const auto a2 = static_cast<std::uint8_t>(n - 1);
    Bytes out = MakeDt1({0x10, a2, 0, 0}, DumpSize(model, AreaPerfCommon), seed);
    for (int p = 0; p < 16; ++p) {
        // Parts lie one apart, unlike the tones of a patch: 0x10 to 0x1F.
        Append(out,
               MakeDt1({0x10, a2, static_cast<std::uint8_t>(0x10 + p), 0},
                       DumpSize(model, AreaPerfPart), static_cast<std::uint8_t>(seed + p + 1)));
    }
    return out;
}

Bytes MakeRhythm(int n, std::uint8_t seed) {
    const auto a2 = static_cast<std::uint8_t>(0x40 + n - 1);
    Bytes out = MakeDt1({0x10, a2, 0, 0}, kRhythmCommonLength, seed);
    for (int k = 0; k < 64; ++k) {
        // The 64 notes run from 0x23 to 0x62.
        Append(out, MakeDt1({0x10, a2, static_cast<std::uint8_t>(0x23 + k), 0}, kRhythmNoteLength,
                            static_cast<std::uint8_t>(seed + k + 1)));
    }
    return out;
}

Bytes MakePatchBank(int model, int count) {
    Bytes out;
    for (int n = 1; n <= count; ++n) {
        // The number serves as address and seed, so neighbouring patches differ in their data as
        // well.
        Append(out, MakePatch(model, n, static_cast<std::uint8_t>(n)));
    }
    return out;
}

Bytes MakeOldModelMessage(std::uint8_t a3, ByteView data) {
    Bytes m = {0xF0, 0x41, 0x10, 0x46, 0x12, 0x00, 0x08, a3, 0x00};
    m.resize(m.size() + data.size());
    std::copy(data.begin(), data.end(), m.end() - static_cast<std::ptrdiff_t>(data.size()));
    // The checksum is computed over everything so far, so it has to be added after the data and
    // before the F7.
    m.push_back(RolandChecksum(m));
    m.push_back(kSysExEnd);
    return m;
}

// The size is tested first, since the later tests read fixed positions and the last two bytes.
// Eleven bytes, a frame without data, is the shortest accepted.
bool IsValidRolandMessage(ByteView m) {
    if (m.size() < 11 || m.front() != kSysExStart || m.back() != kSysExEnd || m[1] != kRolandId ||
        m[3] != kModelId) {
        return false;
    }
    return RolandChecksum(m.first(m.size() - 2)) == m[m.size() - 2];
}

} // namespace orvex::testing
