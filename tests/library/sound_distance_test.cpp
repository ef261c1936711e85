// The distance between two sounds: what counts, what does not, and the index that ranks many.
#include "engine/editing/patch_model.h"
#include "engine/library/sound_distance.h"
#include "engine/params/param_tables.h"
#include "support/named_patches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace orvex {
namespace {

using testing::NamedImage;

// Get and Put derive position and size from the same parameter, so a value written by one is read
// back by the other. Neither checks a range here; callers keep values within it.
int Get(const Bytes& image, const PatchParam& p) {
    return ReadImageValue(image, PatchParamPos(p), PatchParamSize(p));
}
void Put(Bytes& image, const PatchParam& p, int v) {
    WriteImageValue(image, PatchParamPos(p), PatchParamSize(p), v);
}

// Every parameter of the image, grid by grid (tones 1-4 for the tone grid).
std::vector<PatchParam> AllParams() {
    std::vector<PatchParam> out;
    for (int r = 0; r < kPatchEfxRows; ++r) {
        out.push_back({GridEfx, r, 0});
    }
    for (int r = 0; r < kPatchCommonRows; ++r) {
        out.push_back({GridCommon, r, 0});
    }
    for (int t = 1; t <= kPatchTones; ++t) {
        for (int r = 0; r < kPatchToneRows; ++r) {
            out.push_back({GridTones, r, t});
        }
    }
    return out;
}

// A patch with every value drawn within its row's range; internal waves; `tones` switched on.
Bytes RandomPatch(std::mt19937& rng, int tones = 4, const std::string& name = "RANDOM") {
    Bytes image = NamedImage(name);
    // Drawn before everything else because the ranges of the rows below are looked up with this
    // type. The loop skips the type row, as a second draw would leave other values fitted to a
    // type no longer set.
    const int efxType = std::uniform_int_distribution<int>(0, 39)(rng);
    Put(image, {GridEfx, kEfxTypeRow, 0}, efxType);
    for (const PatchParam& p : AllParams()) {
        if (p.grid == GridEfx && p.row == kEfxTypeRow) {
            continue;
        }
        const ValueRange r = PatchRowRange(p.grid, p.row, efxType);
        Put(image, p, std::uniform_int_distribution<int>(r.min, r.max)(rng));
    }
    for (int t = 1; t <= kPatchTones; ++t) {
        // These writes come after the loop so that they replace its random values. With tones = 2
        // the four switches become 1, 1, 0, 0.
        Put(image, {GridTones, kToneSwitchRow, t}, t <= tones ? 1 : 0);
        Put(image, {GridTones, kWaveSourceRow, t}, 0);
        // The group is 1 or 2, never anything else; the test with other waves relies on this when
        // it computes 3 minus the group.
        Put(image, {GridTones, kWaveGroupRow, t}, 1 + int(rng() % 2));
        Put(image, {GridTones, kWaveNameRow, t}, int(rng() % 190));
    }
    return image;
}

// Each value of `rows` of the tones moved by one step of its range's 1/16 (within the range).
Bytes Nudged(Bytes image, std::mt19937& rng, int changes) {
    const auto params = AllParams();
    for (int k = 0; k < changes; ++k) {
        const PatchParam p = params[rng() % params.size()];
        if (p.grid == GridTones && p.row <= kWaveNameRow) {
            continue;
        }
        // A new type could bring other ranges for the EFX rows, and the values already stored were
        // drawn for the old one.
        if (p.grid == GridEfx && p.row == kEfxTypeRow) {
            continue;
        }
        const ValueRange r = PatchRowRange(p.grid, p.row, Get(image, {GridEfx, kEfxTypeRow, 0}));
        // Integer division, with a floor of 1 so that narrow ranges still move: a range of 0 to
        // 127 steps by 7, one of 0 to 3 by 1.
        const int step = std::max(1, (r.max - r.min) / 16);
        Put(image, p, std::clamp(Get(image, p) + (rng() % 2 ? step : -step), r.min, r.max));
    }
    return image;
}

// Exchanges every row of the tone grid, the switch included, and leaves the common and EFX grids
// alone.
void SwapTones(Bytes& image, int a, int b) {
    for (int r = 0; r < kPatchToneRows; ++r) {
        const int va = Get(image, {GridTones, r, a});
        Put(image, {GridTones, r, a}, Get(image, {GridTones, r, b}));
        Put(image, {GridTones, r, b}, va);
    }
}

TEST(SoundDistance, WhatIsNoPartOfTheSoundIsAtZero) {
    std::mt19937 rng(1);
    const Bytes base = RandomPatch(rng, 3, "WARM PAD");
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
    };
    const std::vector<Case> cases{
        {"renamed", [](Bytes& p) { std::copy_n("COLD PAD 2  ", 12, p.begin() + 9); }},
        {"another category",
         [](Bytes& p) {
             Put(p, {GridCommon, RowWithRule(PatchCommonParams, ValueRule::PatchCategory), 0}, 7);
         }},
        {"tones 1 and 2 swapped", [](Bytes& p) { SwapTones(p, 1, 2); }},
        {"tones 1 and 3 swapped and 2 and 4",
         [](Bytes& p) {
             // Tone 4 is off in the base, so this moves the silent tone into slot 2 and leaves 1,
             // 3 and 4 sounding. The distance must not depend on which slots are in use.
             SwapTones(p, 1, 3);
             SwapTones(p, 2, 4);
         }},
        {"a switched-off tone changed",
         [&rng](Bytes& p) {
             for (int r = 1; r < kPatchToneRows; ++r) {
                 // The third argument is the EFX type, as in RandomPatch, not a tone number.
                 const ValueRange range = PatchRowRange(GridTones, r, 0);
                 Put(p, {GridTones, r, 4},
                     std::uniform_int_distribution<int>(range.min, range.max)(rng));
             }
         }},
        {"its controllers changed",
         [](Bytes& p) {
             for (int r = 0; r < kPatchToneRows; ++r) {
                 if (PatchToneParams[std::size_t(r)].group == ParamGroup::Controllers) {
                     Put(p, {GridTones, r, 1}, 5);
                 }
             }
         }},
    };
    for (const Case& c : cases) {
        Bytes other = base;
        c.change(other);
        // Guards against an empty test: a change that wrote the values already there would give a
        // distance of 0 without proving anything.
        ASSERT_NE(other, base) << c.what;
        EXPECT_EQ(PatchDistance(base, other), 0.0) << c.what;
    }
}

TEST(SoundDistance, IsSymmetricAndWithinZeroToOne) {
    std::mt19937 rng(2);
    for (int k = 0; k < 200; ++k) {
        const Bytes a = RandomPatch(rng, 1 + k % 4);
        // The two tone counts run through all 16 pairs every 16 rounds. A pair that falls on a
        // nudged round, such as k = 0, gets unrelated patches in a later cycle, such as k = 16.
        const Bytes b = k % 3 == 0 ? Nudged(a, rng, 10) : RandomPatch(rng, 1 + (k / 4) % 4);
        const double ab = PatchDistance(a, b);
        // Compared exactly, so the result may not shift by even a rounding error when the
        // arguments change places.
        EXPECT_EQ(ab, PatchDistance(b, a)) << k;
        EXPECT_GE(ab, 0.0);
        EXPECT_LE(ab, 1.0);
        EXPECT_EQ(PatchDistance(a, a), 0.0);
    }
}

TEST(SoundDistance, ASmallChangeIsNearerThanAnyUnrelatedSound) {
    std::mt19937 rng(3);
    for (int k = 0; k < 20; ++k) {
        const Bytes a = RandomPatch(rng, 1 + k % 4);
        const Bytes mutated = Nudged(a, rng, 8);
        const double near = PatchDistance(a, mutated);
        // Holds only if at least one of the eight draws alters something that counts, so it
        // depends on the seed and on the order of draws in the helpers.
        EXPECT_GT(near, 0.0);
        for (int u = 0; u < 50; ++u) {
            EXPECT_LT(near, PatchDistance(a, RandomPatch(rng, 1 + u % 4))) << k << " " << u;
        }
    }
}

TEST(SoundDistance, TheWavesAndEnvelopesWeighMoreThanTheEfx) {
    std::mt19937 rng(4);
    const Bytes a = RandomPatch(rng, 2);
    // The same waves and envelopes; the EFX another type with other values.
    Bytes otherEfx = a;
    // Adding 7 modulo 40 always gives a different type within 0 to 39; type 35, for example,
    // becomes 2.
    Put(otherEfx, {GridEfx, kEfxTypeRow, 0}, (Get(a, {GridEfx, kEfxTypeRow, 0}) + 7) % 40);
    for (int r = 1; r <= 12; ++r) {
        Put(otherEfx, {GridEfx, r, 0}, 0);
    }
    // Other waves on both tones, everything else the same.
    Bytes otherWaves = a;
    for (int t = 1; t <= 2; ++t) {
        // Swaps group 1 with group 2 and keeps the wave number, so the same number now points into
        // the other group.
        Put(otherWaves, {GridTones, kWaveGroupRow, t}, 3 - Get(a, {GridTones, kWaveGroupRow, t}));
    }
    // Other envelopes on both tones.
    Bytes otherEnvelopes = a;
    for (int t = 1; t <= 2; ++t) {
        for (int r = 0; r < kPatchToneRows; ++r) {
            if (PatchToneParams[std::size_t(r)].group == ParamGroup::Envelopes) {
                const ValueRange range = PatchRowRange(GridTones, r, 0);
                const int v = Get(a, {GridTones, r, t});
                // Sends each value to the end of its range that lies farther away, so it moves by
                // about half the range or more. In 0 to 127, a value of 100 goes to 0 and one of
                // 63 goes to 127.
                Put(otherEnvelopes, {GridTones, r, t},
                    v - range.min > (range.max - range.min) / 2 ? range.min : range.max);
            }
        }
    }
    const double efx = PatchDistance(a, otherEfx);
    EXPECT_GT(efx, 0.0);
    EXPECT_LE(efx, 0.1);
    EXPECT_LT(efx, PatchDistance(a, otherWaves));
    EXPECT_LT(efx, PatchDistance(a, otherEnvelopes));
    // A missing tone counts as fully unlike.
    Bytes oneTone = a;
    Put(oneTone, {GridTones, kToneSwitchRow, 2}, 0);
    EXPECT_GT(PatchDistance(a, oneTone), PatchDistance(a, otherEnvelopes));
}

TEST(SoundDistance, WhatIsNoPatchIsFarFromEverything) {
    std::mt19937 rng(5);
    const Bytes a = RandomPatch(rng);
    EXPECT_TRUE(SoundVectorOf(Bytes(644, 0)).empty());
    // Something that is not a sound vector gets the largest distance, 1.0, rather than an error.
    EXPECT_EQ(SoundDistance(SoundVectorOf(a), Bytes(10, 1)), 1.0);
    EXPECT_TRUE(IsSoundVector(SoundVectorOf(a)));
}

TEST(SoundIndex, RanksAsThePairwiseDistanceDoes) {
    std::mt19937 rng(6);
    const Bytes query = RandomPatch(rng, 3);
    std::vector<Bytes> sounds;
    SoundIndex index;
    for (int k = 0; k < 400; ++k) {
        // Every tenth sound is the query with k / 10 nudges, so near and far sounds are mixed. At
        // k = 0 there are no nudges, which makes id 1 an exact copy of the query.
        sounds.push_back(k % 10 == 0 ? Nudged(query, rng, k / 10) : RandomPatch(rng, 1 + k % 4));
        ASSERT_TRUE(index.Add(k + 1, SoundVectorOf(sounds.back())));
    }
    sounds.push_back(query); // a copy of the query itself, under id 401
    ASSERT_TRUE(index.Add(401, SoundVectorOf(query)));
    // A refused vector must leave the index as it was, hence 401 entries and not 402.
    EXPECT_FALSE(index.Add(402, Bytes(3, 0)));
    EXPECT_EQ(index.Size(), 401u);

    std::vector<SoundIndex::Hit> expected;
    for (std::size_t k = 0; k < sounds.size(); ++k) {
        expected.push_back({std::int64_t(k + 1), PatchDistance(query, sounds[k])});
    }
    std::sort(expected.begin(), expected.end(), [](const auto& x, const auto& y) {
        // Equal distances are ordered by id. Without this the order of ties would be open, and the
        // id-by-id comparison below could fail, since several sounds may lie at 0.
        return x.distance < y.distance || (x.distance == y.distance && x.id < y.id);
    });
    // The limit of 500 exceeds the 401 sounds held, so the index must return them all and no more.
    for (const std::size_t limit : {std::size_t{1}, std::size_t{10}, std::size_t{500}}) {
        const auto hits = index.Nearest(SoundVectorOf(query), limit);
        ASSERT_EQ(hits.size(), std::min(limit, expected.size()));
        for (std::size_t k = 0; k < hits.size(); ++k) {
            EXPECT_EQ(hits[k].id, expected[k].id) << limit << " " << k;
            EXPECT_EQ(hits[k].distance, expected[k].distance);
        }
    }
    // The copy is among the sounds at 0 (with the nudges that changed nothing that sounds).
    const auto top = index.Nearest(SoundVectorOf(query), 20);
    EXPECT_EQ(top[0].distance, 0.0);
    // Searches the top hits instead of expecting id 401 first, because ties go to the lower id and
    // id 1 is also at 0. Twenty places suffice while fewer than twenty lower ids share that
    // distance.
    EXPECT_TRUE(std::any_of(top.begin(), top.end(), [](const SoundIndex::Hit& h) {
        return h.id == 401 && h.distance == 0.0;
    }));
}

} // namespace
} // namespace orvex
