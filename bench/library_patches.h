// The patches the library benchmarks import: 125 to a bank file, each with a name and data of
// its own.
#pragma once

#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace orvex::bench {

constexpr int kPatchesPerBank = 125;

// Patch i of a collection, at user patch n: a name of common words and a number, and data that
// no other i has (the 7-bit data pattern, the wave of tone 1 and the category).
inline Bytes BenchPatch(int i, int n) {
    static const std::array<const char*, 24> words{
        "Warm",  "Pad",   "Piano", "Bright", "Bass", "Synth", "Lead",  "Strings",
        "Brass", "Organ", "Bell",  "Choir",  "Soft", "Hard",  "Pluck", "Saw",
        "Sweep", "Glass", "Dark",  "Air",    "Vox",  "Hit",   "Drone", "Keys"};
    std::string name = std::string(words[std::size_t(i * 7) % words.size()]) + " " +
                       words[std::size_t(i / 3) % words.size()];
    name = name.substr(0, 8) + " " + std::to_string(i % 1000);
    Bytes data(kPatchCommonLength - 11);
    for (std::size_t k = 0; k < data.size(); ++k) {
        data[k] = static_cast<std::uint8_t>((i + k) & 0x7F);
    }
    for (std::size_t k = 0; k < 12; ++k) {
        data[k] = k < name.size() ? static_cast<std::uint8_t>(name[k]) : ' ';
    }
    data[0x49] = static_cast<std::uint8_t>((i / (256 * 195)) % 39);
    const auto a2 = static_cast<std::uint8_t>(n - 1);
    Bytes out = BuildDt1(kDefaultSysExHeader, {0x11, a2, 0, 0}, data);
    for (int t = 0; t < 4; ++t) {
        Bytes tone(kPatchToneLength - 11);
        for (std::size_t k = 0; k < tone.size(); ++k) {
            tone[k] = static_cast<std::uint8_t>((i * 3 + t + k) & 0x7F);
        }
        tone[0] = t == 0 ? 1 : 0;
        tone[1] = 0;
        tone[2] = static_cast<std::uint8_t>(1 + (i / 128) % 2);
        tone[3] = static_cast<std::uint8_t>(((i / 256) % 195) / 16);
        tone[4] = static_cast<std::uint8_t>(((i / 256) % 195) % 16);
        const Bytes m = BuildDt1(kDefaultSysExHeader,
                                 {0x11, a2, static_cast<std::uint8_t>(0x10 + 2 * t), 0}, tone);
        out.insert(out.end(), m.begin(), m.end());
    }
    return out;
}

// `banks` bank files bank0.syx, bank1.syx ... in `dir` (made if missing), all patches different.
// False when a file cannot be written.
inline bool WriteBenchBanks(const std::filesystem::path& dir, int banks) {
    std::filesystem::create_directories(dir);
    for (int b = 0; b < banks; ++b) {
        Bytes bank;
        for (int n = 1; n <= kPatchesPerBank; ++n) {
            const Bytes p = BenchPatch(b * kPatchesPerBank + n - 1, n);
            bank.insert(bank.end(), p.begin(), p.end());
        }
        std::FILE* f = std::fopen((dir / ("bank" + std::to_string(b) + ".syx")).c_str(), "wb");
        if (f == nullptr) {
            return false;
        }
        const bool written = std::fwrite(bank.data(), 1, bank.size(), f) == bank.size();
        if (std::fclose(f) != 0 || !written) {
            return false;
        }
    }
    return true;
}

} // namespace orvex::bench
