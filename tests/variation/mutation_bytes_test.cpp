// A seed names one mutation for good: for a fixture patch, each case's seed, amount and locks give
// exactly these bytes, so a change in how a mutation draws its numbers shows here.
#include "engine/variation/variation.h"
#include "variation/variation_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace orvex {
namespace {

using testing::AllPatchParams;
using testing::CleanPatch;
using testing::KeepsPatchRules;
using testing::SetValue;

// Every value at the middle of its row's range, so steps can go both ways.
Bytes MiddlePatch() {
    Bytes p = CleanPatch("Pinned");
    for (const PatchParam& param : AllPatchParams()) {
        const ValueRange r = PatchParamRange(p, param.grid, param.row);
        SetValue(p, param, (r.min + r.max) / 2);
    }
    EXPECT_TRUE(FramePatchImage(p));
    return p;
}

struct PinnedCase {
    std::uint64_t seed;
    double amount;
    const char* locks; // null: the default locks
    // Each byte of the image that differs from the fixture, as "offset:new value" (hex), checksums
    // of the changed messages included.
    const char* changes;
};

void PrintTo(const PinnedCase& c, std::ostream* os) {
    *os << "seed " << c.seed << " amount " << c.amount << " locks "
        << (c.locks != nullptr ? c.locks : "default");
}

// The messages start at 0 (common, checksum at 83), 85, 225, 365 and 505 (tones, checksums at
// 223, 363, 503, 643).
const PinnedCase kPinned[] = {
    {1, 0.05, nullptr,
     "59:19 83:79 128:3C 156:33 161:08 184:08 204:3E 211:3D 223:0A 278:3E 322:06 363:07 419:02 "
     "427:04 446:3E 460:02 484:40 503:04 562:01 565:3D 592:40 600:02 619:04 631:3C 638:3E 641:41 "
     "643:05"},
    // Tone 2 and the EFX locked: nothing between 225 and 364 moves.
    {2027, 0.1, "tone2,efx",
     "73:01 75:00 107:49 118:40 133:08 141:43 149:42 155:2F 158:06 162:08 169:42 178:3F 193:42 "
     "198:06 206:40 207:3E 212:3B 219:02 222:44 223:70 384:3E 392:01 402:42 404:42 429:40 445:40 "
     "454:03 471:3C 483:06 498:44 503:79 519:02 523:02 525:41 553:08 560:01 562:03 572:00 573:3D "
     "577:0E 607:41 608:3E 615:3C 643:04"},
    // Nothing locked, a small amount: a few steps of one, the common part untouched.
    {90, 0.02, "none",
     "130:40 223:06 316:08 363:04 432:00 448:3E 503:05 527:41 572:00 578:06 583:06 597:3E 598:3F "
     "632:3E 643:04"},
};

class PinnedMutation : public ::testing::TestWithParam<PinnedCase> {};

TEST_P(PinnedMutation, GivesExactlyTheseBytes) {
    const PinnedCase& c = GetParam();
    const Bytes fixture = MiddlePatch();
    std::string error;
    const VariationLocks locks =
        c.locks != nullptr ? ParseVariationLocks(c.locks, &error).value() : DefaultVariationLocks();
    Bytes expected = fixture;
    std::istringstream in(c.changes);
    std::string change;
    while (in >> change) {
        const std::size_t colon = change.find(':');
        ASSERT_NE(colon, std::string::npos) << change;
        const std::size_t at = std::stoul(change.substr(0, colon));
        ASSERT_LT(at, expected.size());
        ASSERT_NE(fixture[at], std::stoul(change.substr(colon + 1), nullptr, 16)) << change;
        expected[at] = static_cast<std::uint8_t>(std::stoul(change.substr(colon + 1), nullptr, 16));
    }
    VariationRandom random(c.seed);
    const Bytes mutated = MutatePatch(fixture, c.amount, locks, random);
    ASSERT_EQ(mutated.size(), expected.size());
    for (std::size_t k = 0; k < mutated.size(); ++k) {
        EXPECT_EQ(int(mutated[k]), int(expected[k])) << "byte " << k;
    }
    // The pinned bytes themselves are a valid mutation: in range, framed, locked rows kept.
    EXPECT_TRUE(KeepsPatchRules(expected, fixture));
    for (const VariationParam& v : VariationParams()) {
        if (IsLocked(v, locks)) {
            const auto pos = static_cast<std::size_t>(PatchParamPos(v.param) - 1);
            for (int b = 0; b < PatchParamSize(v.param); ++b) {
                EXPECT_EQ(expected[pos + std::size_t(b)], fixture[pos + std::size_t(b)])
                    << "locked row " << v.param.row << " of tone " << v.param.tone;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, PinnedMutation, ::testing::ValuesIn(kPinned));

} // namespace
} // namespace orvex
