// How alike two patches sound, from their parameters: a compact vector per sound (what the
// library stores beside each patch) and a distance between two vectors, with an index that finds
// the nearest of many.
//
// Each value is scaled by its row's range. The rows are compared in their parts (ParamGroup):
// per tone the wave (by group and number), the other wave rows, pitch, filter, amplifier,
// envelopes, LFOs and output; for the patch the EFX type with its values, and the common rows.
// The wave and the envelopes weigh most, so two sounds on the same waves with similar envelopes
// are near; the EFX weighs little, so a different EFX alone does not make a sound far. The
// switched-on tones are compared as a set, each tone of one sound matched with the tone of the
// other that is most like it, so the order of tones does not count and switched-off tones are
// left out. The name and the patch category are labels, not sound: renamed copies are at 0.
#pragma once

#include "engine/sysex/bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvex {

// The vector's layout; a vector of another layout is computed again from its patch's image.
inline constexpr std::uint8_t kSoundVectorLayout = 2;

// Bytes of a vector of `tones` switched-on tones: the layout, the number of switched-on tones, the
// EFX type, its 12 scaled values and the scaled common values, then for each switched-on tone its
// wave source, group and number and its scaled values, each multiplied by its weight (as the
// search compares them, so a library's vectors are read into the index as they are; weights that
// change make another layout). Switched-off tones take no room.
std::size_t SoundVectorLength(int tones);

// The vector of a 645-byte JV-2080 patch image; empty for anything else.
Bytes SoundVectorOf(ByteView image);
// Whether `v` is a vector of this layout.
bool IsSoundVector(ByteView v);

// 0 (the same sound) to 1 (nothing alike). Symmetric. A vector that is not one is at 1.
double SoundDistance(ByteView a, ByteView b);
// The distance of two patch images.
double PatchDistance(ByteView imageA, ByteView imageB);

// The sounds nearest to one, from sounds offered one by one (as a library's are read), keeping
// only the best `limit`: memory does not grow with the sounds looked at.
class SoundScan {
public:
    // Nothing is kept for a `vector` that is not one.
    SoundScan(ByteView vector, std::size_t limit);

    struct Hit {
        std::int64_t id = 0;
        double distance = 0;
    };
    // A vector that is not one is passed over.
    void Offer(std::int64_t id, ByteView vector);
    // The nearest offered, nearest first; equal distances by id.
    std::vector<Hit> Nearest() const;

private:
    static bool Worse(const Hit& x, const Hit& y);
    void Keep(const Hit& hit);
    Bytes query_;
    std::size_t limit_;
    std::vector<Hit> best_; // a heap, the worst kept on top
};

// Many sounds by id, held as their vectors, searched for those nearest to one.
class SoundIndex {
public:
    SoundIndex();
    ~SoundIndex();
    SoundIndex(SoundIndex&&) noexcept;
    SoundIndex& operator=(SoundIndex&&) noexcept;

    // False (nothing added) for a vector that is not one.
    bool Add(std::int64_t id, ByteView vector);
    std::size_t Size() const;
    void Clear();

    using Hit = SoundScan::Hit;
    // The `limit` sounds nearest to `vector`, nearest first; equal distances by id.
    std::vector<Hit> Nearest(ByteView vector, std::size_t limit) const;

private:
    struct Data;
    std::unique_ptr<Data> d_;
};

} // namespace orvex
