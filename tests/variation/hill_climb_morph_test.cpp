// The hill-climber's generations and Back, and the morph sender: never more on the wire than it
// carries, the latest position first, and the instrument left holding exactly the blend shown.
#include "engine/midi/port.h"
#include "engine/variation/hill_climb.h"
#include "engine/variation/morph.h"
#include "variation/variation_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace orvex {
namespace {

using testing::AllPatchParams;
using testing::CleanPatch;
using testing::KeepsPatchRules;
using testing::RandomValidPatch;
using testing::ValueOf;

TEST(Breed, OneParentGivesSixteenValidVariations) {
    std::mt19937 rng(20);
    const std::vector<Bytes> parents{RandomValidPatch(rng, "Parent")};
    VariationRandom r(1);
    const std::vector<Bytes> kids = BreedCandidates(parents, {0.2, VariationLocks{}}, r);
    ASSERT_EQ(kids.size(), static_cast<std::size_t>(kGenerationSize));
    for (std::size_t k = 0; k < kids.size(); ++k) {
        EXPECT_TRUE(KeepsPatchRules(kids[k], parents[0])) << k;
        EXPECT_NE(kids[k], parents[0]) << k;
        for (std::size_t j = 0; j < k; ++j) {
            EXPECT_NE(kids[k], kids[j]) << k << " " << j;
        }
    }
    VariationRandom none(1);
    EXPECT_TRUE(BreedCandidates({}, {}, none).empty());
}

// Without mutation, each value of a child of three parents is one of theirs, and each parent
// gives about a third.
TEST(Breed, ThreeParentsShareTheirChildren) {
    std::mt19937 rng(21);
    const std::vector<Bytes> parents{RandomValidPatch(rng, "First"), RandomValidPatch(rng),
                                     RandomValidPatch(rng)};
    VariationRandom r(2);
    const std::vector<Bytes> kids = BreedCandidates(parents, {0.0, VariationLocks{}}, r);
    ASSERT_EQ(kids.size(), static_cast<std::size_t>(kGenerationSize));
    std::array<int, 3> share{};
    int values = 0;
    for (const Bytes& kid : kids) {
        ASSERT_TRUE(KeepsPatchRules(kid, parents[0]));
        for (const PatchParam& p : AllPatchParams()) {
            if (p.grid == GridTones && p.row >= kVelocityLowerRow && p.row <= kKeyUpperRow) {
                continue; // range ends may meet the other parent's end
            }
            const int v = ValueOf(kid, p);
            bool found = false;
            for (std::size_t k = 0; k < parents.size(); ++k) {
                if (v == ValueOf(parents[k], p)) {
                    ++share[k];
                    found = true;
                    break;
                }
            }
            ASSERT_TRUE(found) << "grid " << p.grid << " row " << p.row << " tone " << p.tone;
            ++values;
        }
    }
    for (int s : share) {
        EXPECT_GT(s, values / 5);
    }
}

TEST(HillClimb, BackReturnsToTheLastGenerationWithItsChoices) {
    std::mt19937 rng(22);
    const VariationSettings settings{0.3, DefaultVariationLocks()};
    HillClimb climb(RandomValidPatch(rng, "Start"), settings, 7);
    EXPECT_EQ(climb.Depth(), 1);
    EXPECT_FALSE(climb.Back());
    EXPECT_FALSE(climb.Next(settings)); // nothing chosen yet
    const std::vector<Bytes> first = climb.Current().candidates;
    ASSERT_EQ(first.size(), static_cast<std::size_t>(kGenerationSize));

    EXPECT_TRUE(climb.Choose(2, true));
    EXPECT_TRUE(climb.Choose(5, true));
    EXPECT_TRUE(climb.Choose(9, true));
    EXPECT_FALSE(climb.Choose(11, true)); // a fourth parent
    EXPECT_TRUE(climb.Choose(9, false));
    EXPECT_FALSE(climb.Choose(16, true));
    EXPECT_FALSE(climb.Choose(-1, true));
    ASSERT_TRUE(climb.Next(settings));
    EXPECT_EQ(climb.Depth(), 2);
    EXPECT_EQ(climb.Current().parents, (std::vector<Bytes>{first[2], first[5]}));
    EXPECT_TRUE(climb.Current().chosen.empty());
    EXPECT_NE(climb.Current().candidates, first);

    EXPECT_TRUE(climb.Choose(0, true));
    ASSERT_TRUE(climb.Next(settings));
    EXPECT_EQ(climb.Depth(), 3);
    EXPECT_EQ(climb.Current().parents, std::vector<Bytes>{climb.Current().parents.front()});

    ASSERT_TRUE(climb.Back());
    EXPECT_EQ(climb.Current().chosen, std::vector<int>{0});
    ASSERT_TRUE(climb.Back());
    EXPECT_EQ(climb.Current().candidates, first);
    EXPECT_EQ(climb.Current().chosen, (std::vector<int>{2, 5}));
    EXPECT_TRUE(climb.IsChosen(5));
    EXPECT_FALSE(climb.IsChosen(9));
}

TEST(HillClimb, TheSameSeedGrowsTheSameGenerations) {
    std::mt19937 rng(23);
    const Bytes start = RandomValidPatch(rng);
    const VariationSettings settings{0.4, VariationLocks{}};
    HillClimb a(start, settings, 99), b(start, settings, 99);
    EXPECT_EQ(a.Current().candidates, b.Current().candidates);
    for (HillClimb* c : {&a, &b}) {
        ASSERT_TRUE(c->Choose(3, true));
        ASSERT_TRUE(c->Next(settings));
    }
    EXPECT_EQ(a.Current().candidates, b.Current().candidates);
}

TEST(HillClimb, RegrowKeepsTheParentsAndClearsTheChoices) {
    std::mt19937 rng(24);
    const VariationSettings settings{0.3, VariationLocks{}};
    HillClimb climb(RandomValidPatch(rng), settings, 1);
    const Generation before = climb.Current();
    ASSERT_TRUE(climb.Choose(1, true));
    climb.Regrow(settings);
    EXPECT_EQ(climb.Current().parents, before.parents);
    EXPECT_NE(climb.Current().candidates, before.candidates);
    EXPECT_TRUE(climb.Current().chosen.empty());
}

// A fixture with two very different patches and the wire's real pace.
struct Morph {
    std::mt19937 rng{30};
    Bytes a = RandomValidPatch(rng, "Morph A");
    Bytes b = RandomValidPatch(rng, "Morph B");
    double bytesPerSecond = 1.0 / kWireSecondsPerByte;
    MorphSender sender{a, bytesPerSecond};
    double sentBytes = 0;
    int blocks = 0;

    // Takes what the sender hands out at `now` and checks the wire's limit.
    ::testing::AssertionResult TakeAt(double now) {
        for (const MorphItem& item : sender.Take(now)) {
            sentBytes += MorphItemBytes(item);
            blocks += item.block >= 0;
        }
        // Never more handed out than the wire carries by now plus the window ahead of it, or
        // one whole tone message given to an idle wire.
        const double ahead = std::max(sender.AheadMs(), kPatchToneLength * 1000.0 / bytesPerSecond);
        if (sender.WireFreeAtMs() - now > ahead + 1e-9) {
            return ::testing::AssertionFailure()
                   << "at " << now << " ms the wire is busy until " << sender.WireFreeAtMs();
        }
        if (sentBytes > (now + ahead) * bytesPerSecond / 1000.0 + 1e-6) {
            return ::testing::AssertionFailure() << sentBytes << " bytes by " << now << " ms";
        }
        return ::testing::AssertionSuccess();
    }
};

// A one-second sweep with the slider moving every 2 ms and the sender served every millisecond,
// then released at B: the wire is never overfilled and the instrument ends on the blend at 1.
TEST(MorphSender, ASweepNeverOverfillsTheWireAndEndsOnTheBlend) {
    Morph m;
    for (int t = 0; t <= 1000; ++t) {
        if (t % 2 == 0) {
            m.sender.SetTarget(BlendPatches(m.a, m.b, t / 1000.0));
        }
        ASSERT_TRUE(m.TakeAt(t));
    }
    const Bytes shown = BlendPatches(m.a, m.b, 1.0);
    m.sender.SetTarget(shown);
    double t = 1000;
    for (int k = 0; k < 100000 && !m.sender.Done(); ++k) {
        t = std::max(t + 1, m.sender.WireFreeAtMs() - m.sender.AheadMs());
        ASSERT_TRUE(m.TakeAt(t));
    }
    ASSERT_TRUE(m.sender.Done());
    EXPECT_TRUE(ChangedParams(m.sender.Held(), shown).empty());
    // The wire was kept busy, with whole messages where most of a block moved.
    EXPECT_GT(m.sentBytes, 0.9 * t * m.bytesPerSecond / 1000.0);
    EXPECT_GT(m.blocks, 0);
}

// The latest position wins: values the slider passed on the way are never sent once it has
// moved on, and only the parameters that differ from what the instrument holds go out.
TEST(MorphSender, SendsOnlyWhatDiffersFromTheLatestTarget) {
    Bytes a = CleanPatch("A");
    MorphSender sender(a, 1.0 / kWireSecondsPerByte);
    Bytes passed = a;
    testing::SetValue(passed, {GridTones, 80, 1}, 50);
    testing::SetValue(passed, {GridTones, 82, 1}, 50);
    Bytes latest = a;
    testing::SetValue(latest, {GridTones, 80, 1}, 90);
    sender.SetTarget(passed);
    sender.SetTarget(latest);
    EXPECT_EQ(sender.Take(0.0), (std::vector<MorphItem>{{{GridTones, 80, 1}, -1}}));
    EXPECT_TRUE(sender.Done());
    EXPECT_TRUE(sender.Take(100.0).empty());
    EXPECT_EQ(ValueOf(sender.Held(), {GridTones, 80, 1}), 90);
}

// Where a block's changes one by one would be longer than its message, the message goes whole:
// a new EFX type always (it brings its 12 slots), a tone with a dozen changes.
struct BlockCase {
    const char* what;
    std::vector<PatchParam> changes;
    std::vector<int> blocks; // per item: -1 single, else the block
};

class MorphBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(MorphBlocks, GoWholeWhenThatIsShorter) {
    const BlockCase& c = GetParam();
    const Bytes a = CleanPatch("A");
    Bytes b = a;
    for (const PatchParam& p : c.changes) {
        testing::SetValue(b, p, PatchParamRange(b, p.grid, p.row).max);
    }
    MorphSender sender(a, 1.0 / kWireSecondsPerByte, 1000.0);
    sender.SetTarget(b);
    std::vector<int> blocks;
    for (const MorphItem& item : sender.Take(0.0)) {
        blocks.push_back(item.block);
    }
    EXPECT_EQ(blocks, c.blocks) << c.what;
    EXPECT_TRUE(sender.Done()) << c.what;
    EXPECT_EQ(sender.Held(), b) << c.what;
}

std::vector<PatchParam> ToneRows(int tone, int first, int count) {
    std::vector<PatchParam> out;
    for (int row = first; row < first + count; ++row) {
        out.push_back({GridTones, row, tone});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, MorphBlocks,
    ::testing::Values(BlockCase{"new EFX type", {{GridEfx, kEfxTypeRow, 0}}, {0}},
                      BlockCase{"eleven tone rows", ToneRows(2, 60, 11), std::vector<int>(11, -1)},
                      BlockCase{"twelve tone rows", ToneRows(2, 60, 12), {2}},
                      BlockCase{"a cutoff and tone 4 much",
                                [] {
                                    auto rows = ToneRows(4, 100, 15);
                                    rows.insert(rows.begin(), {GridTones, 80, 1});
                                    return rows;
                                }(),
                                {-1, 4}}));

// The bytes of the items: single messages as a linked edit sends them, blocks as the whole-patch
// dump frames them, both to the editor's target (here a part of the temporary performance).
TEST(MorphMessages, AreTheEditorsOwnMessages) {
    WaveCards cards;
    PatchModel model(kDefaultSysExHeader, cards);
    ASSERT_TRUE(model.Load(CleanPatch("Target"), RecordOrigin::PerformanceEditor, 3, 0).ok());
    const std::vector<MorphItem> items{{{GridTones, 80, 2}, -1}, {{GridTones, 1, 3}, 3}};
    const Bytes dump = model.PatchDump();
    Bytes expected = model.ParamMessage({GridTones, 80, 2});
    expected.insert(expected.end(), dump.begin() + 365, dump.begin() + 505);
    EXPECT_EQ(MorphMessages(model, items), expected);
    EXPECT_EQ(expected[5], 0x02); // the temporary performance's part 4
    EXPECT_EQ(expected[6], 0x03);
}

// With a window narrower than one message, an idle wire still takes one at a time, and every
// parameter gets its turn however often the target moves.
TEST(MorphSender, EveryParameterGetsItsTurn) {
    Bytes a = CleanPatch("A");
    MorphSender sender(a, 1.0 / kWireSecondsPerByte, 0.0);
    std::vector<PatchParam> sent;
    double t = 0;
    for (int k = 0; k < 40; ++k) {
        // Every tone's cutoff moves at each step.
        Bytes target = a;
        for (int tone = 1; tone <= kPatchTones; ++tone) {
            testing::SetValue(target, {GridTones, 80, tone}, k + 1);
        }
        sender.SetTarget(target);
        const std::vector<MorphItem> items = sender.Take(t);
        EXPECT_EQ(items.size(), 1U);
        for (const MorphItem& item : items) {
            sent.push_back(item.param);
        }
        t = sender.WireFreeAtMs();
    }
    for (int tone = 1; tone <= kPatchTones; ++tone) {
        const auto n = std::count(sent.begin(), sent.end(), PatchParam{GridTones, 80, tone});
        EXPECT_GE(n, 9) << tone;
    }
}

} // namespace
} // namespace orvex
