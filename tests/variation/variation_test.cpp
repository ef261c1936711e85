// Mutate, blend and cross: the editor's rules hold on every result, locks keep their bytes, the
// EFX block moves as one unit, and the blend's and the cross's ends are the patches themselves.
#include "engine/params/sheet.h"
#include "engine/variation/variation.h"
#include "variation/variation_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace orvex {
namespace {

using testing::AllPatchParams;
using testing::CleanPatch;
using testing::KeepsPatchRules;
using testing::RandomValidPatch;
using testing::SetValue;
using testing::ValueOf;

// A value-initialised VariationLocks has no lock set; it equals what ParseVariationLocks returns
// for "none", as the last test here checks.
VariationLocks NoLocks() {
    return {};
}

// The random source is the published splitmix64, so a seed names the same variation everywhere.
TEST(VariationRandom, FollowsTheReferenceSequence) {
    // Each call to Next advances the generator, so the three values must be asked for in this
    // order from one object.
    VariationRandom r(0);
    EXPECT_EQ(r.Next(), 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(r.Next(), 0x6E789E6AA1B965F4ULL);
    EXPECT_EQ(r.Next(), 0x06C45D188009454FULL);
}

TEST(VariationRandom, DrawsStayInTheirRanges) {
    VariationRandom r(42);
    // The three kinds of draw take turns on one generator, so each range is checked while the
    // other kinds keep moving the state. The seed is fixed, so the counts below are the same on
    // every run.
    std::array<int, 7> seen{};
    for (int k = 0; k < 10000; ++k) {
        const double u = r.Unit();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        const int b = r.Below(7);
        ASSERT_GE(b, 0);
        ASSERT_LT(b, 7);
        ++seen[static_cast<std::size_t>(b)];
        const double n = r.Normal();
        // The bound is about 3.46. A true normal distribution has no such limit, so callers that
        // scale this draw may count on a largest step.
        ASSERT_LE(std::abs(n), 2.0 * std::sqrt(3.0));
    }
    // 10,000 draws over 7 values have a standard deviation of about 35 per value, so 1200 lies
    // more than six of them below the mean. Only a badly skewed Below would fall under it.
    for (int count : seen) {
        EXPECT_GT(count, 1200); // about 1428 each
    }
}

TEST(Mutate, AmountZeroIsTheIdentity) {
    std::mt19937 rng(1);
    for (std::uint64_t seed : {0ULL, 1ULL, 99ULL}) {
        // An image with stale checksums stays byte for byte as it came.
        Bytes image = CleanPatch("Identity");
        // SetValue writes the value's bytes and nothing else. Without a call to FramePatchImage
        // the checksum of tone 2's message no longer fits, and a mutation that reframed its result
        // even when idle would differ from its input.
        SetValue(image, {GridTones, 80, 2}, 99);
        for (const Bytes& p : {image, RandomValidPatch(rng)}) {
            // NaN is false in every ordered comparison, so a guard written as amount <= 0 would
            // let it through. The case pins that NaN counts as zero, as a negative amount does.
            for (double amount : {0.0, -0.5, std::nan("")}) {
                VariationRandom r(seed);
                EXPECT_EQ(MutatePatch(p, amount, NoLocks(), r), p) << seed << " " << amount;
            }
        }
    }
}

TEST(Mutate, TheSameSeedGivesTheSameResult) {
    std::mt19937 rng(2);
    const Bytes p = RandomValidPatch(rng);
    for (double amount : {0.05, 0.3, 1.0}) {
        // The two generators with seed 1234 are separate objects because a mutation advances the
        // one it is given. Passing r1 twice would go on from where the first call stopped and give
        // another result.
        VariationRandom r1(1234), r2(1234), r3(1235);
        const Bytes a = MutatePatch(p, amount, NoLocks(), r1);
        EXPECT_EQ(MutatePatch(p, amount, NoLocks(), r2), a) << amount;
        EXPECT_NE(MutatePatch(p, amount, NoLocks(), r3), a) << amount;
        EXPECT_NE(a, p) << amount;
    }
}

// Over 10,000 mutations of random valid patches at random amounts, nothing leaves its range,
// no key or velocity range turns over, and the name stays.
TEST(Mutate, KeepsTheEditorsRulesOverManySeeds) {
    std::mt19937 rng(3);
    Bytes p = RandomValidPatch(rng);
    for (int k = 0; k < 10000; ++k) {
        // A fresh patch every 50 steps keeps the walk from staying in one region, while the steps
        // between let values drift to their limits.
        if (k % 50 == 0) {
            p = RandomValidPatch(rng);
        }
        VariationRandom r(static_cast<std::uint64_t>(k));
        const double amount = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        const Bytes m = MutatePatch(p, amount, NoLocks(), r);
        // The reference is the previous step, which itself passed this check, so name and header
        // bytes are tied back through the chain to the last random patch.
        ASSERT_TRUE(KeepsPatchRules(m, p)) << "mutation " << k << " amount " << amount;
        p = m; // keep walking, so ranges meet their ends too
    }
}

TEST(Mutate, ChangesMoreAsTheAmountGrows) {
    std::mt19937 rng(4);
    const Bytes p = RandomValidPatch(rng);
    // Counts changed parameters, not how far they moved, summed over 20 seeds so that one lucky
    // draw can't reverse the order. Each amount uses the same 20 seeds, which leaves the amount as
    // the only difference between the totals.
    auto changed = [&](double amount) {
        std::size_t n = 0;
        for (std::uint64_t seed = 0; seed < 20; ++seed) {
            VariationRandom r(seed);
            n += ChangedParams(p, MutatePatch(p, amount, NoLocks(), r)).size();
        }
        return n;
    };
    const std::size_t little = changed(0.05);
    const std::size_t some = changed(0.3);
    const std::size_t much = changed(0.9);
    EXPECT_GT(little, 0U);
    EXPECT_LT(little, some);
    EXPECT_LT(some, much);
}

TEST(Mutate, SmallAmountsTakeSmallSteps) {
    const Bytes p = CleanPatch(); // cutoff at 0: steps up from the bottom
    const PatchParam cutoff{GridTones, 80, 1};
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        VariationRandom r(seed);
        const Bytes m = MutatePatch(p, 0.05, NoLocks(), r);
        // A limit of 10 is more than six spreads above the starting value, so it catches a step
        // that ignores the amount without depending on the exact draw.
        EXPECT_LE(ValueOf(m, cutoff), 10) << seed; // spread 1.6 values at amount 0.05
    }
}

// The rows that each lock must keep, whatever the amount and the seed; one unlocked row that a
// full mutation does move shows the lock is not just "nothing changes".
struct LockCase {
    // Goes to ParseVariationLocks as it stands and labels failures, so these cases test the
    // parser's names and the rows behind them together.
    const char* list;
    // Need not be every row the list locks: several cases name only a sample from the group.
    std::vector<PatchParam> kept;
    // Must lie outside everything the list locks, or the test fails at its last check.
    PatchParam moves;
};

class Locks : public ::testing::TestWithParam<LockCase> {};

TEST_P(Locks, KeepTheirRows) {
    const LockCase& c = GetParam();
    std::string error;
    const auto locks = ParseVariationLocks(c.list, &error);
    ASSERT_TRUE(locks) << error;
    std::mt19937 rng(5);
    // Gathered over all the seeds, because a single mutation may leave this row alone or land on
    // its old value. One change in 40 runs is enough.
    bool moved = false;
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        const Bytes p = RandomValidPatch(rng);
        VariationRandom r(seed);
        // The full amount gives the locks the hardest case. The dereference relies on the
        // assertion above having stopped the test for a list that didn't parse.
        const Bytes m = MutatePatch(p, 1.0, *locks, r);
        for (const PatchParam& k : c.kept) {
            ASSERT_EQ(ValueOf(m, k), ValueOf(p, k))
                << c.list << ": grid " << k.grid << " row " << k.row << " tone " << k.tone;
        }
        moved = moved || ValueOf(m, c.moves) != ValueOf(p, c.moves);
    }
    EXPECT_TRUE(moved) << c.list;
}

// Both ends are included, so callers pass the count minus one for a whole grid. Rows of the EFX
// and common grids take tone 0.
std::vector<PatchParam> Rows(int grid, int first, int last, int tone) {
    std::vector<PatchParam> out;
    for (int row = first; row <= last; ++row) {
        out.push_back({grid, row, tone});
    }
    return out;
}

// Repeats the rows for each tone, since a group lock such as "filter" has to hold in all of them
// and not just the first.
std::vector<PatchParam> InTones(std::initializer_list<int> rows) {
    std::vector<PatchParam> out;
    for (int tone = 1; tone <= kPatchTones; ++tone) {
        for (int row : rows) {
            out.push_back({GridTones, row, tone});
        }
    }
    return out;
}

// The row expected to move is often a near neighbour of the locked ones: "tone2" watches the same
// kind of row in tone 3, and "switches" watches row 4, which "waves" would hold. This shows a lock
// that reaches too far. The last case also covers capitals and spaces around the comma.
INSTANTIATE_TEST_SUITE_P(
    Mutate, Locks,
    ::testing::Values(
        LockCase{"common", Rows(GridCommon, 0, kPatchCommonRows - 1, 0), {GridEfx, 14, 0}},
        LockCase{"efx", Rows(GridEfx, 0, kPatchEfxRows - 1, 0), {GridCommon, 1, 0}},
        LockCase{"tone2", Rows(GridTones, 0, kPatchToneRows - 1, 2), {GridTones, 80, 3}},
        LockCase{"waves", InTones({1, 2, 3, 4, 11, 12, 13, 14}), {GridTones, 80, 1}},
        LockCase{"switches", InTones({0}), {GridTones, 4, 1}},
        LockCase{"pitch", InTones({60, 61, 62, 77}), {GridTones, 80, 1}},
        LockCase{"filter", InTones({79, 80, 82, 84, 98}), {GridTones, 60, 1}},
        LockCase{"amplifier", InTones({100, 101, 105, 116}), {GridTones, 80, 1}},
        LockCase{"envelopes", InTones({69, 73, 76, 90, 97, 109, 115}), {GridTones, 80, 1}},
        LockCase{"lfos", InTones({44, 46, 52, 59}), {GridTones, 80, 1}},
        LockCase{"controllers", InTones({15, 20, 21, 43}), {GridTones, 80, 1}},
        LockCase{"output", InTones({118, 124, 125, 127}), {GridTones, 80, 1}},
        LockCase{"Waves , SWITCHES", InTones({0, 3}), {GridTones, 100, 4}}));

// A locked section keeps every byte of its message's data.
TEST(Mutate, ALockedToneKeepsEveryByte) {
    std::mt19937 rng(6);
    VariationLocks locks;
    // Locks the section through the setter rather than a parsed list, so a failure here points at
    // the mutation and not at the parser.
    locks.SetSection(VariationSection::Tone3, true);
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        const Bytes p = RandomValidPatch(rng);
        VariationRandom r(seed);
        const Bytes m = MutatePatch(p, 1.0, locks, r);
        // Tone 3's message starts at 365 and has 9 bytes before its data. The 129 data bytes run
        // from 374 to 502, and the checksum follows at 503. Comparing raw bytes also covers data
        // that no parameter row reads.
        const auto first = p.begin() + 365 + 9;
        EXPECT_TRUE(std::equal(first, first + 129, m.begin() + 365 + 9)) << seed;
        // The other sections are free at the full amount, so an unchanged image would mean the
        // mutation did nothing and the comparison above proved nothing.
        EXPECT_NE(m, p);
    }
}

TEST(Mutate, DefaultLocksKeepWavesAndToneSwitches) {
    // Null is accepted for the error text here because the list is valid. The result is
    // dereferenced directly, so both names must remain known to the parser.
    EXPECT_EQ(DefaultVariationLocks(), *ParseVariationLocks("waves,switches", nullptr));
    std::mt19937 rng(7);
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        const Bytes p = RandomValidPatch(rng);
        VariationRandom r(seed);
        const Bytes m = MutatePatch(p, 1.0, DefaultVariationLocks(), r);
        for (const PatchParam& k : InTones({0, 1, 2, 3})) {
            ASSERT_EQ(ValueOf(m, k), ValueOf(p, k)) << "row " << k.row << " tone " << k.tone;
        }
    }
}

// The EFX type never changes without its slots fitting the new type: a new type starts from
// its defaults, and nothing of the block moves while the EFX section is locked.
TEST(Mutate, TheEfxBlockMovesAsOneUnit) {
    const EfxTables& efx = GetEfxTables();
    std::mt19937 rng(8);
    // With the common part and all four tones locked, the EFX section is the one left to move.
    VariationLocks onlyEfx;
    for (VariationSection s :
         {VariationSection::Common, VariationSection::Tone1, VariationSection::Tone2,
          VariationSection::Tone3, VariationSection::Tone4}) {
        onlyEfx.SetSection(s, true);
    }
    int typeChanges = 0;
    for (std::uint64_t seed = 0; seed < 400; ++seed) {
        const Bytes p = RandomValidPatch(rng);
        VariationRandom r(seed);
        const Bytes m = MutatePatch(p, 0.6, onlyEfx, r);
        const int type = ValueOf(m, {GridEfx, kEfxTypeRow, 0});
        // Seeds that keep the type say nothing about a switch, so they are passed over. The count
        // below makes sure enough of the 400 remain.
        if (type == ValueOf(p, {GridEfx, kEfxTypeRow, 0})) {
            continue;
        }
        ++typeChanges;
        for (int s = 1; s <= kEfxSlotCount; ++s) {
            // Looked up by the mutated patch's type, with slots counted from 1. A slot still
            // holding a value that only the old type allows falls outside these limits and fails.
            const EfxParamDef& d = efx.Def(type, s);
            const int v = ValueOf(m, {GridEfx, s, 0});
            ASSERT_GE(v, d.min) << "type " << type << " slot " << s;
            ASSERT_LE(v, d.max) << "type " << type << " slot " << s;
        }
    }
    // Without this the test would pass even if the type never changed, since each seed would be
    // skipped.
    EXPECT_GT(typeChanges, 10);
}

TEST(Blend, EndsAreThePatchesWithTheFirstName) {
    std::mt19937 rng(9);
    const Bytes a = RandomValidPatch(rng, "Alpha");
    Bytes b = RandomValidPatch(rng, "Beta");
    b[6] = 0x7F; // B addressed elsewhere: the result keeps A's addresses
    // Frames the image again after the direct write, so B goes into the blend as a well-formed
    // patch.
    EXPECT_TRUE(FramePatchImage(b));
    // Compares whole images, so checksums, addresses and name must match A too, not just the
    // parameters.
    EXPECT_EQ(BlendPatches(a, b, 0.0), a);
    EXPECT_EQ(BlendPatches(a, b, std::nan("")), a);
    EXPECT_EQ(BlendPatches(a, b, -1.0), a);
    // Weights beyond the ends are clamped: 2.0 acts as 1.0, just as -1.0 and NaN act as 0.0 above.
    EXPECT_EQ(BlendPatches(a, b, 2.0), BlendPatches(a, b, 1.0));
    const Bytes atB = BlendPatches(a, b, 1.0);
    // Compares the first nine bytes of each message with A's, which is where B's altered byte 6
    // would show. For that reason atB can't simply be compared with b, and the values are checked
    // one by one.
    ASSERT_TRUE(KeepsPatchRules(atB, a));
    for (const PatchParam& p : AllPatchParams()) {
        ASSERT_EQ(ValueOf(atB, p), ValueOf(b, p)) << p.grid << " " << p.row << " " << p.tone;
    }
    // The name is not among the parameters, so the loop above doesn't cover it.
    EXPECT_EQ(ImageName(atB), "Alpha");
    // An image of the wrong length gives an empty result, which callers must check for before
    // reading values from it.
    EXPECT_TRUE(BlendPatches(a, Bytes(100, 0), 0.5).empty());
}

// Value by value at a few weights: numbers interpolate, rounding halves up; choices, the EFX
// block and a tone's wave come whole from A below 0.5 and from B from 0.5 up.
struct BlendCase {
    const char* what;
    PatchParam param;
    // The parameter's values in A and in B; at weight w a number becomes a + (b - a) * w, rounded.
    int a, b;
    double w;
    int expected;
};

class BlendValue : public ::testing::TestWithParam<BlendCase> {};

TEST_P(BlendValue, FollowsTheRowsKind) {
    const BlendCase& c = GetParam();
    // Both patches start from the same clean image, so the case's parameter is the only one that
    // differs. They aren't framed after SetValue, so the blend has to accept stale checksums.
    Bytes a = CleanPatch("A");
    Bytes b = CleanPatch("B");
    SetValue(a, c.param, c.a);
    SetValue(b, c.param, c.b);
    const Bytes m = BlendPatches(a, b, c.w);
    EXPECT_EQ(ValueOf(m, c.param), c.expected) << c.what;
}

// The two half-way cutoffs show that the result is rounded and not the step: 0 to 127 and 127 to 0
// both reach 63.5 and give 64, while rounding the step down from 127 would give 63. The tempo
// result of 135 doesn't fit in 7 bits, so it exercises a value split over two nibbles. Weights
// 0.49 and 0.5 stand on either side of the point where a choice switches.
INSTANTIATE_TEST_SUITE_P(
    Rows, BlendValue,
    ::testing::Values(BlendCase{"cutoff half way", {GridTones, 80, 1}, 0, 127, 0.5, 64},
                      BlendCase{"cutoff half way down", {GridTones, 80, 1}, 127, 0, 0.5, 64},
                      BlendCase{"cutoff at a quarter", {GridTones, 80, 2}, 10, 110, 0.25, 35},
                      BlendCase{"level 1.5 rounds up", {GridCommon, 1, 0}, 1, 2, 0.5, 2},
                      BlendCase{"two-nibble tempo", {GridCommon, 0, 0}, 20, 250, 0.5, 135},
                      BlendCase{"pan at 0.3", {GridTones, 118, 4}, 0, 127, 0.3, 38},
                      BlendCase{"TVF type below half", {GridTones, 79, 1}, 0, 4, 0.49, 0},
                      BlendCase{"TVF type at half", {GridTones, 79, 1}, 0, 4, 0.5, 4},
                      BlendCase{"wave number whole", {GridTones, 3, 1}, 10, 200, 0.7, 200},
                      BlendCase{"wave number whole from A", {GridTones, 3, 1}, 10, 200, 0.3, 10},
                      BlendCase{"LFO waveform", {GridTones, 44, 3}, 1, 6, 0.5, 6}));

TEST(Blend, KeyRangesMoveWithoutTurningOver) {
    // A plays the top of the keyboard, B the bottom: half way both ends land in the middle.
    Bytes a = CleanPatch("A");
    Bytes b = CleanPatch("B");
    // The ranges don't overlap: A spans 100 to 127 and B 0 to 20. Taking one end from each patch
    // could give a lower end of 100 with an upper end of 20.
    SetValue(a, {GridTones, kKeyLowerRow, 1}, 100);
    SetValue(a, {GridTones, kKeyUpperRow, 1}, 127);
    SetValue(b, {GridTones, kKeyLowerRow, 1}, 0);
    SetValue(b, {GridTones, kKeyUpperRow, 1}, 20);
    for (double w : {0.5, 1.0}) {
        const Bytes m = BlendPatches(a, b, w);
        EXPECT_EQ(ValueOf(m, {GridTones, kKeyLowerRow, 1}), w == 1.0 ? 0 : 50);
        // Half way, the upper end is (127 + 20) / 2 = 73.5, which rounds up to 74; the lower end
        // is exactly 50.
        EXPECT_EQ(ValueOf(m, {GridTones, kKeyUpperRow, 1}), w == 1.0 ? 20 : 74);
        // And back the other way.
        const Bytes back = BlendPatches(b, a, w);
        // At 0.5 the order of the patches makes no difference, because the blended value is what
        // gets rounded.
        EXPECT_EQ(ValueOf(back, {GridTones, kKeyLowerRow, 1}), w == 1.0 ? 100 : 50);
        EXPECT_EQ(ValueOf(back, {GridTones, kKeyUpperRow, 1}), w == 1.0 ? 127 : 74);
    }
}

// Switching the EFX type in a blend brings B's 12 slots with it, untouched by interpolation.
TEST(Blend, TheEfxBlockComesWholeFromOnePatch) {
    Bytes a = CleanPatch("A");
    Bytes b = CleanPatch("B");
    const EfxTables& efx = GetEfxTables();
    // Must match the type used in the Def(8, s) calls below. A stays at type 0, whose slots are
    // set from Def(0, s).
    SetValue(b, {GridEfx, kEfxTypeRow, 0}, 8);
    for (int s = 1; s <= kEfxSlotCount; ++s) {
        // A takes the bottom of each slot's range and B the top, so an interpolated slot would
        // usually match neither patch.
        SetValue(a, {GridEfx, s, 0}, efx.Def(0, s).min);
        SetValue(b, {GridEfx, s, 0}, efx.Def(8, s).max);
    }
    for (double w : {0.0, 0.3, 0.49, 0.5, 0.8, 1.0}) {
        const Bytes m = BlendPatches(a, b, w);
        // Follows the same rule as the blend: exactly 0.5 already belongs to B.
        const Bytes& from = w < 0.5 ? a : b;
        // Row 0 is the type and the rows after it are its slots, so type and slots are checked as
        // coming from the same patch.
        for (int row = 0; row <= kEfxSlotCount; ++row) {
            EXPECT_EQ(ValueOf(m, {GridEfx, row, 0}), ValueOf(from, {GridEfx, row, 0}))
                << "w " << w << " row " << row;
        }
    }
}

TEST(Nudge, MovesTowardAndAwayFromB) {
    Bytes a = CleanPatch("A");
    Bytes b = CleanPatch("B");
    const PatchParam cutoff{GridTones, 80, 1};
    const PatchParam type{GridTones, 79, 1};
    SetValue(a, cutoff, 60);
    SetValue(b, cutoff, 100);
    SetValue(b, type, 3);
    // The distance from 60 to 100 is 40, and a quarter of it is 10: toward B gives 70, away gives
    // 50. The full amount away gives 60 - 40 = 20.
    EXPECT_EQ(ValueOf(NudgePatch(a, b, 0.25, true), cutoff), 70);
    EXPECT_EQ(ValueOf(NudgePatch(a, b, 0.25, false), cutoff), 50);
    EXPECT_EQ(ValueOf(NudgePatch(a, b, 1.0, false), cutoff), 20);
    SetValue(a, cutoff, 10);
    // The distance is now 90, so half of it away from B would be 10 - 45 = -35.
    EXPECT_EQ(ValueOf(NudgePatch(a, b, 0.5, false), cutoff), 0); // clamped at the row's Min
    EXPECT_EQ(ValueOf(NudgePatch(a, b, 0.5, false), type), 0);   // away keeps A's choice
    EXPECT_EQ(ValueOf(NudgePatch(a, b, 0.5, true), type), 3);
}

TEST(Cross, ProbabilityZeroIsAAndOneIsB) {
    std::mt19937 rng(10);
    for (std::uint64_t seed = 0; seed < 5; ++seed) {
        const Bytes a = RandomValidPatch(rng, "Alpha");
        const Bytes b = RandomValidPatch(rng, "Beta");
        // Two generators with the same seed, so the second cross doesn't depend on how many
        // numbers the first one drew.
        VariationRandom r0(seed), r1(seed);
        EXPECT_EQ(CrossPatches(a, b, 0.0, NoLocks(), r0), a);
        const Bytes m = CrossPatches(a, b, 1.0, NoLocks(), r1);
        ASSERT_TRUE(KeepsPatchRules(m, a));
        // An empty list means that every parameter came from B. The name isn't listed by
        // ChangedParams, so the next line checks it separately.
        EXPECT_EQ(ChangedParams(m, b), std::vector<PatchParam>{});
        EXPECT_EQ(ImageName(m), "Alpha");
    }
}

TEST(Cross, LockedUnitsStayWithA) {
    std::mt19937 rng(11);
    const Bytes a = RandomValidPatch(rng, "Alpha");
    const Bytes b = RandomValidPatch(rng, "Beta");
    VariationLocks locks;
    locks.SetSection(VariationSection::Tone1, true);
    locks.SetGroup(VariationGroup::Filter, true);
    VariationRandom r(3);
    // At probability 1.0 each unlocked unit comes from B, so a value of A's in the result can only
    // be the work of a lock.
    const Bytes m = CrossPatches(a, b, 1.0, locks, r);
    // Covers tone 1's 129 data bytes, from 94 up to but not including the checksum at 223.
    EXPECT_TRUE(std::equal(a.begin() + 85 + 9, a.begin() + 85 + 138, m.begin() + 85 + 9));
    // Tone 2's section is open, yet its cutoff stays with A: a lock on either the section or the
    // group is enough. Row 100 belongs to neither and comes from B.
    EXPECT_EQ(ValueOf(m, {GridTones, 80, 2}), ValueOf(a, {GridTones, 80, 2}));
    EXPECT_EQ(ValueOf(m, {GridTones, 100, 2}), ValueOf(b, {GridTones, 100, 2}));
}

// Half way, every unit comes from one patch: the EFX block's 13 values and a tone's wave all
// from A or all from B, and over many seeds both happen.
TEST(Cross, UnitsComeWholeFromOnePatch) {
    std::mt19937 rng(12);
    int fromB = 0;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        const Bytes a = RandomValidPatch(rng);
        const Bytes b = RandomValidPatch(rng);
        VariationRandom r(seed);
        const Bytes m = CrossPatches(a, b, 0.5, NoLocks(), r);
        ASSERT_TRUE(KeepsPatchRules(m, a));
        // True when each of the given rows in the result equals the one in the given patch. Both
        // patches can match at once if their values happen to agree.
        auto unitFrom = [&](const Bytes& from, std::vector<PatchParam> rows) {
            return std::all_of(rows.begin(), rows.end(), [&](const PatchParam& p) {
                return ValueOf(m, p) == ValueOf(from, p);
            });
        };
        const auto efx = Rows(GridEfx, 0, kEfxSlotCount, 0);
        const auto wave = Rows(GridTones, 1, 3, 2);
        EXPECT_TRUE(unitFrom(a, efx) || unitFrom(b, efx)) << seed;
        EXPECT_TRUE(unitFrom(a, wave) || unitFrom(b, wave)) << seed;
        // Counts only units that match B and not A, so patches with equal blocks can't raise the
        // count.
        fromB += unitFrom(b, efx) && !unitFrom(a, efx);
    }
    // About 100 of the 200 seeds should pick B. The wide limits allow for chance but still catch a
    // cross that nearly always favours one side.
    EXPECT_GT(fromB, 50);
    EXPECT_LT(fromB, 150);
}

TEST(ChangedParams, ListsExactlyTheRowsThatDiffer) {
    const Bytes a = CleanPatch();
    Bytes b = a;
    EXPECT_TRUE(ChangedParams(a, b).empty());
    // Written in the reverse of the expected order on purpose for the comparison: the result lists
    // EFX first, then common, then tones, whatever the order of the edits.
    SetValue(b, {GridTones, 127, 3}, 100);
    SetValue(b, {GridCommon, 0, 0}, 200);
    SetValue(b, {GridEfx, 28, 0}, 5);
    b[12] = 'X'; // the name is no parameter
    const std::vector<PatchParam> expected{
        {GridEfx, 28, 0}, {GridCommon, 0, 0}, {GridTones, 127, 3}};
    EXPECT_EQ(ChangedParams(a, b), expected);
}

TEST(VariationState, PutsTheImageInTheEditorAsOneRestore) {
    WaveCards cards;
    PatchModel model(kDefaultSysExHeader, cards);
    ASSERT_TRUE(model.Load(CleanPatch("Editor"), RecordOrigin::PerformanceEditor, 2, 5).ok());
    std::mt19937 rng(13);
    Bytes v = RandomValidPatch(rng, "Editor");
    // The random slots were drawn for another type's ranges, so changing the type means setting
    // all the slots again. The image is then framed once, after the last write.
    SetValue(v, {GridEfx, kEfxTypeRow, 0}, 5);
    for (int s = 1; s <= kEfxSlotCount; ++s) {
        SetValue(v, {GridEfx, s, 0}, GetEfxTables().Def(5, s).min);
    }
    ASSERT_TRUE(FramePatchImage(v));
    // Starts from the editor's current state, so what the image doesn't hold is carried over. The
    // target checks below rely on this: part mode and part 2 must survive the restore.
    const PatchState state = VariationState(model.State(), v);
    const PatchChange change = model.Restore(state);
    EXPECT_EQ(model.Image(), v);
    EXPECT_TRUE(model.Target().partMode);
    EXPECT_EQ(model.Target().part, 2);
    // The restore must also report messages to send, or the instrument would keep the old patch
    // while the editor shows the new one.
    EXPECT_FALSE(change.send.empty());
    // Switching the type away and back brings the variation's slots, as after an edit.
    (void)model.Apply(SetValueEdit{{GridEfx, kEfxTypeRow, 0}, 0});
    (void)model.Apply(SetValueEdit{{GridEfx, kEfxTypeRow, 0}, 5});
    // The minimums set earlier must come back, so the state has to remember the slots for type 5.
    // A return to the type's defaults would show wherever a default is not the minimum.
    for (int s = 1; s <= kEfxSlotCount; ++s) {
        EXPECT_EQ(model.GetParamValue({GridEfx, s, 0}), GetEfxTables().Def(5, s).min) << s;
    }
}

struct ParseCase {
    const char* list;
    bool ok;
    // The exact text expected, empty for a list that is accepted.
    const char* error;
};

class ParseLocks : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseLocks, AcceptsTheNamesAndNamesAnUnknownOne) {
    const ParseCase& c = GetParam();
    // Starts empty, so the comparison for accepted lists shows that success leaves no text behind.
    std::string error;
    const auto locks = ParseVariationLocks(c.list, &error);
    EXPECT_EQ(locks.has_value(), c.ok) << c.list;
    EXPECT_EQ(error, c.error) << c.list;
}

// Spaces inside a name are ignored as well: "wave s" passes as "waves", so the error in that list
// names the next entry. The error quotes the name with its own capitals and inner space but
// without the space around it.
INSTANTIATE_TEST_SUITE_P(
    Lists, ParseLocks,
    ::testing::Values(ParseCase{"none", true, ""}, ParseCase{" None ", true, ""},
                      ParseCase{"common,efx,tone1,tone2,tone3,tone4", true, ""},
                      ParseCase{"waves,pitch,filter,amplifier,envelopes,lfos,controllers,output,"
                                "switches",
                                true, ""},
                      ParseCase{"Tone 1, Tone 4 ,EFX,Common", true, ""},
                      ParseCase{"waves,tone5", false, "No such lock: \"tone5\"."},
                      ParseCase{"wave s, Tone 9", false, "No such lock: \"Tone 9\"."},
                      ParseCase{"waves,,pitch", false, "An empty name in the lock list."},
                      ParseCase{"", false, "An empty name in the lock list."}));

TEST(ParseLocks, NoneLocksNothing) {
    const auto locks = ParseVariationLocks("none", nullptr);
    ASSERT_TRUE(locks);
    EXPECT_EQ(*locks, VariationLocks{});
    // One section and one group, to show that each name sets its own flag: Waves and the tone
    // switches stay open. The switches are a plain field, separate from the sections and groups.
    const auto all = ParseVariationLocks("tone4,envelopes", nullptr);
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->Section(VariationSection::Tone4));
    EXPECT_TRUE(all->Group(VariationGroup::Envelopes));
    EXPECT_FALSE(all->Group(VariationGroup::Waves));
    EXPECT_FALSE(all->toneSwitches);
}

} // namespace
} // namespace orvex
