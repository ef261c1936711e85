// Generated factory content of the virtual JV-2080: names from word lists, values drawn in each
// parameter's range by a seeded generator, so every run holds the same bytes.
#include "engine/instrument/factory_content.h"

#include "engine/instrument/memory_map.h"
#include "engine/params/efx_types.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace orvex {

namespace {

// splitmix64: small, fast and the same on every platform.
class Random {
public:
    // Makes up a complete memory image from seeded random numbers. MakePatch, MakePerformance and
    // MakeRhythm fill zeroed images from the parameter tables and then overwrite chosen rows;
    // Generate builds them and has Store lay their data out in block order. The order of the draws
    // is part of the result: a draw that is added, removed or moved changes the values drawn after
    // it in the same image.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        // The state is a plain counter that wraps in unsigned arithmetic; the lines below mix a
        // copy of it, so the mixing never feeds back into the state.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Between(int lo, int hi) {
        // Both ends are included, and hi must not be below lo: hi = lo - 1 would divide by zero.
        // Between(80, 127) is 80 plus a remainder of 0 to 47. A draw is used up even when lo
        // equals hi.
        return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
    }

private:
    std::uint64_t state_;
};

constexpr std::array<std::string_view, 16> kPatchAdjectives = {
    "Amber", "Brisk", "Cobalt", "Dusty", "Ember", "Frost", "Gilded", "Hollow",
    "Ivory", "Jade",  "Keen",   "Lunar", "Misty", "Neon",  "Opal",   "Polar"};
constexpr std::array<std::string_view, 8> kPatchNouns = {"Pad",  "Keys",  "Bass",  "Lead",
                                                         "Bell", "Choir", "Pluck", "Brass"};
constexpr std::array<std::string_view, 8> kPlaces = {"Harbor", "Canyon", "Meadow", "Tundra",
                                                     "Lagoon", "Summit", "Forest", "Desert"};
constexpr std::array<std::string_view, 4> kTimes = {"Dawn", "Noon", "Dusk", "Night"};
constexpr std::array<std::string_view, 2> kKits = {"Sim Kit One", "Sim Kit Two"};

std::string Pad12(std::string s) {
    // Pads short names and would cut long ones. "Amber Pad" gets three blanks, while "Gilded
    // Choir" fills the 12 characters exactly, so longer words in the lists would be cut.
    s.resize(12, ' ');
    return s;
}

// Internal wave groups A and B hold 255 and 193 waves.
constexpr int kWavesA = 255;
constexpr int kWavesB = 193;

void PutName(Bytes& image, const std::string& name) {
    // The name is the first data of the first message; before it stand F0, maker, device, model,
    // command and four address bytes, nine in all.
    std::copy(name.begin(), name.end(), image.begin() + 9);
}

void Put(Bytes& image, int pos, int size, int value) {
    WriteImageValue(image, pos, size, value);
}

// The shift moves a table row, given for the first tone or note, to a later one.
void PutRandom(Bytes& image, Random& rnd, const ParamDef& d, int shift = 0) {
    Put(image, d.pos + shift, d.size, rnd.Between(d.min, d.max));
}

// The EFX, chorus and reverb block; the slot values follow the chosen type's ranges.
void FillEfx(Bytes& image, Random& rnd, int shift) {
    // The type has to be drawn first, because the ranges of the slots below depend on it.
    const int type = rnd.Between(PatchEfxParams[0].min, PatchEfxParams[0].max);
    Put(image, PatchEfxParams[0].pos + shift, 1, type);
    const EfxTables& efx = GetEfxTables();
    for (int row = 1; row < kPatchEfxRows; ++row) {
        const ParamDef& d = PatchEfxParams[static_cast<std::size_t>(row)];
        // Rows 1 to kEfxSlotCount are the slots and take the type's ranges; the rows after them
        // have fixed ranges of their own.
        if (row <= kEfxSlotCount) {
            const EfxParamDef& s = efx.Def(type, row);
            Put(image, d.pos + shift, 1, rnd.Between(s.min, s.max));
        } else {
            PutRandom(image, rnd, d, shift);
        }
    }
}

Bytes MakePatch(int n) {
    // The image has room for whole messages, but their framing bytes stay zero, since Store copies
    // the data alone.
    Bytes image(kPatchLength, 0);
    // Patches, performances and rhythm sets start from separate seed bases, far enough apart that
    // no two images share a seed.
    Random rnd(0x5000 + static_cast<std::uint64_t>(n));
    PutName(image, FactoryPatchName(n));
    FillEfx(image, rnd, 0);
    for (const ParamDef& d : PatchCommonParams) {
        PutRandom(image, rnd, d);
    }
    for (int t = 0; t < 4; ++t) {
        const int shift = t * kToneStride;
        for (const ParamDef& d : PatchToneParams) {
            // Fills the whole tone at random first; the fixed values below must come later to win.
            PutRandom(image, rnd, d, shift);
        }
        // A playable tone: internal wave, full key and velocity range, audible level.
        const auto row = [&](int r) { return PatchToneParams[static_cast<std::size_t>(r)]; };
        // The first tone gets 1 without a draw, so no patch ends up with 0 in all four tones.
        Put(image, row(0).pos + shift, 1, t == 0 ? 1 : rnd.Between(0, 1));
        Put(image, row(1).pos + shift, 1, 0);
        const int group = rnd.Between(1, 2);
        Put(image, row(2).pos + shift, 1, group);
        // Wave numbers count from 0, so group 1 draws 0 to 254 and group 2 draws 0 to 192.
        Put(image, row(3).pos + shift, 2, rnd.Between(0, (group == 1 ? kWavesA : kWavesB) - 1));
        Put(image, row(11).pos + shift, 1, 1);
        Put(image, row(12).pos + shift, 1, 127);
        Put(image, row(13).pos + shift, 1, 0);
        Put(image, row(14).pos + shift, 1, 127);
        Put(image, row(100).pos + shift, 1, rnd.Between(80, 127));
    }
    return image;
}

Bytes MakePerformance(int n) {
    Bytes image(kPerformanceLength, 0);
    Random rnd(0x7000 + static_cast<std::uint64_t>(n));
    PutName(image, FactoryPerformanceName(n));
    FillEfx(image, rnd, kPerfEfxPosShift);
    for (const PerfCommonDef& d : PerfCommonRows(ModelJV2080)) {
        Put(image, 10 + d.offset, d.size, rnd.Between(d.min, d.max));
    }
    for (const PerfPartDef& d : PerfPartParams) {
        for (int k = 0; k < kPerfParts; ++k) {
            Put(image, d.pos[static_cast<std::size_t>(k)], d.size, rnd.Between(d.min, d.max));
        }
    }
    const auto row = [](int r) { return PerfPartParams[static_cast<std::size_t>(r)]; };
    for (int k = 0; k < kPerfParts; ++k) {
        const auto i = static_cast<std::size_t>(k);
        Put(image, row(0).pos[i], 1, k);                // part k on channel k
        Put(image, row(kVoiceReserveRow).pos[i], 1, 4); // 16 x 4 = all 64 voices
        Put(image, row(8).pos[i], 1, 0);
        Put(image, row(9).pos[i], 1, 127);
        Put(image, row(12).pos[i], 1, 1);
        // Patch source (offsets 02..05): a user patch, or a user rhythm set for part 10.
        const int at = kPerfCommonLength + 10 + k * kPerfPartLength + 2;
        // Performance 1 takes patches 0 to 15, performance 2 takes 16 to 31, and performance 9
        // starts at 0 again. Part 10 (k = 9) alternates between the two rhythm sets instead: odd n
        // gives 0, even n gives 1.
        const int number = k == 9 ? (n - 1) % 2 : ((n - 1) * 16 + k) % 128;
        Put(image, at, 1, 0);
        Put(image, at + 1, 1, 1);
        Put(image, at + 2, 2, number);
    }
    return image;
}

Bytes MakeRhythm(int n) {
    Bytes image(kRhythmLength, 0);
    Random rnd(0x9000 + static_cast<std::uint64_t>(n));
    PutName(image, FactoryRhythmName(n));
    // The 64 notes are keys 35 to 98, so note 0 stands for key 35.
    for (int note = 0; note < 64; ++note) {
        const int shift = note * kNoteStride;
        for (const ParamDef& d : RhythmNoteParams) {
            PutRandom(image, rnd, d, shift);
        }
        const auto row = [](int r) { return RhythmNoteParams[static_cast<std::size_t>(r)]; };
        Put(image, row(0).pos + shift, 1, 1);
        Put(image, row(1).pos + shift, 1, 0);
        Put(image, row(2).pos + shift, 1, 2);
        // The row above chose group 2, so the number has to stay within that group's 193 waves.
        Put(image, row(3).pos + shift, 2, rnd.Between(0, kWavesB - 1));
        Put(image, row(40).pos + shift, 1, rnd.Between(80, 127));
    }
    return image;
}

// Copies the data of an image of complete messages into consecutive blocks from `first`.
std::size_t Store(Bytes& memory, std::size_t first, const Bytes& image) {
    const auto blocks = Jv2080Blocks();
    std::size_t pos = 0;
    std::size_t b = first;
    // The image must hold messages of exactly the lengths of the blocks from first on, as no
    // address is compared. A patch takes five turns, 74 data bytes and then four times 129, and
    // the index returned is that of the block after it.
    while (pos < image.size()) {
        const MemoryBlock& m = blocks[b];
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(pos + kDt1DataOffset), m.length,
                    memory.begin() + m.offset);
        pos += m.length + kDt1Overhead;
        ++b;
    }
    return b;
}

Bytes Generate() {
    Bytes memory(Jv2080MemoryBytes(), 0);
    // One entry more than there are patches, so n is the index; entry 0 stays empty and is not
    // used.
    std::array<Bytes, 129> patches;
    for (int n = 1; n <= 128; ++n) {
        patches[static_cast<std::size_t>(n)] = MakePatch(n);
    }
    std::array<Bytes, 33> perfs;
    for (int n = 1; n <= 32; ++n) {
        perfs[static_cast<std::size_t>(n)] = MakePerformance(n);
    }
    const Bytes rhythm1 = MakeRhythm(1);
    const Bytes rhythm2 = MakeRhythm(2);

    // System common: patch mode, performance 1, current patch USER 001; scale tunes centred.
    memory[0] = 1;
    // Bytes 2 to 5 now read 0, 1, 0, 0: group type 0, group 1, number 0.
    memory[3] = 1;
    const auto blocks = Jv2080Blocks();
    for (std::size_t s = 1; s <= 17; ++s) {
        std::fill_n(memory.begin() + blocks[s].offset, blocks[s].length, 64);
    }
    // Block 0 is system common and blocks 1 to 17 are the scale tunes. The Store calls below must
    // follow the order of BuildBlocks, or data land in the wrong blocks.
    std::size_t b = 18;
    b = Store(memory, b, perfs[1]);
    for (int part = 1; part <= 16; ++part) {
        b = Store(memory, b, part == 10 ? rhythm1 : patches[static_cast<std::size_t>(part)]);
    }
    b = Store(memory, b, patches[1]);
    for (int n = 1; n <= 32; ++n) {
        b = Store(memory, b, perfs[static_cast<std::size_t>(n)]);
    }
    b = Store(memory, b, rhythm1);
    b = Store(memory, b, rhythm2);
    for (int n = 1; n <= 128; ++n) {
        b = Store(memory, b, patches[static_cast<std::size_t>(n)]);
    }
    return memory;
}

} // namespace

std::string FactoryPatchName(int n) {
    if (n < 1 || n > 128) {
        return {};
    }
    const auto i = static_cast<std::size_t>(n - 1);
    // The noun changes fastest: n = 10 gives i = 9, so adjective 1 and noun 1, "Brisk Keys". n =
    // 128 gives "Polar Brass".
    return Pad12(std::string(kPatchAdjectives[i / 8]) + " " + std::string(kPatchNouns[i % 8]));
}

std::string FactoryPerformanceName(int n) {
    if (n < 1 || n > 32) {
        return {};
    }
    const auto i = static_cast<std::size_t>(n - 1);
    // Four times to a place: n = 6 gives i = 5, so "Canyon Noon".
    return Pad12(std::string(kPlaces[i / 4]) + " " + std::string(kTimes[i % 4]));
}

std::string FactoryRhythmName(int n) {
    if (n < 1 || n > 2) {
        return {};
    }
    return Pad12(std::string(kKits[static_cast<std::size_t>(n - 1)]));
}

Bytes GenerateFactoryMemory() {
    // Generated on the first call and then kept; the return by value lets a caller change its own
    // copy.
    static const Bytes memory = Generate();
    return memory;
}

} // namespace orvex
