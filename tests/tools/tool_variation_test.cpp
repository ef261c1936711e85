// orvex-tool mutate and blend, run as a user runs them: the bytes written are the engine's own
// mutation and blend of the patch as the editor loads it.
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"
#include "engine/variation/variation.h"
#include "support/dumps.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "variation/variation_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>

namespace orvex {
namespace {

using testing::RandomValidPatch;
using testing::ReadFile;
using testing::RunTool;
using testing::TempDir;
using testing::ValueOf;
using testing::WriteFile;

// `image` addressed to user patch `n`, as a file holds it.
Bytes UserPatch(const Bytes& image, int n) {
    // The image is a complete dump already; rebuilding it with n gives it the address that the
    // tests later expect to find in the output.
    return BuildPatchDump(kDefaultSysExHeader, n, image);
}

// Turns a lock list into the engine's form with the engine's own parser. A list that does not
// parse is recorded as a failure and yields no locks; an ASSERT cannot be used here, because it
// returns without a value.
VariationLocks Locks(const std::string& list) {
    std::string error;
    const auto locks = ParseVariationLocks(list, &error);
    EXPECT_TRUE(locks.has_value()) << error;
    return locks.value_or(VariationLocks{});
}

// The expected result for a seed. The generator is created inside, so the outcome depends on the
// arguments alone and not on earlier calls. The image keeps its address, which lets the result be
// compared with a whole output file.
Bytes Mutated(const Bytes& image, double amount, const VariationLocks& locks, std::uint64_t seed) {
    VariationRandom random(seed);
    return MutatePatch(image, amount, locks, random);
}

// Gives each test a bank of three random but valid patches and a second file with one patch. The
// same bytes stay in memory, so expected results can be computed by calling the engine directly
// and compared with what the tool wrote.
class ToolVariation : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed seed makes the patches the same in every run. The generator is shared, so an
        // extra draw before the end of SetUp changes the patches that follow.
        std::mt19937 rng(23);
        Bytes bank;
        for (int n = 1; n <= 3; ++n) {
            // The letter comes from the number: 1 gives Patch A, 3 gives Patch C.
            patches.push_back(
                UserPatch(RandomValidPatch(rng, "Patch " + std::string(1, char('A' + n - 1))), n));
            bank.insert(bank.end(), patches.back().begin(), patches.back().end());
        }
        WriteFile(dir.File("bank.syx"), bank);
        // Number 17 lies outside the bank's 1 to 3, so an output that took B's address can be told
        // from one that kept A's.
        WriteFile(dir.File("b.syx"), UserPatch(RandomValidPatch(rng, "Other"), 17));
        other = ReadFile(dir.File("b.syx"));
    }

    std::string Out() const { return dir.File("out.syx"); }

    TempDir dir;
    std::vector<Bytes> patches; // of bank.syx, user patches 1..3
    Bytes other;                // b.syx, user patch 17
};

TEST_F(ToolVariation, MutateWritesTheEnginesMutationAddressedAsTheInputPatch) {
    const Bytes& p2 = patches[1];
    struct Case {
        const char* what;
        std::vector<std::string> options;
        Bytes expected;
        std::string line;
    };
    // The defaults are pinned here: amount 0.2 and the default lock set. The last case uses 2^64 -
    // 1, the largest seed, which would be lost if it passed through a signed or floating-point
    // type. Its lock list has blanks and capitals, while the expected locks come from the plain
    // spelling.
    const Case cases[] = {
        {"amount 0 is the patch itself", {"--amount", "0", "--seed", "5"}, p2, "(seed 5)"},
        {"the panel's amount and locks by default",
         {"--seed", "42"},
         Mutated(p2, 0.2, DefaultVariationLocks(), 42),
         "(seed 42)"},
        {"nothing locked",
         {"--seed", "42", "--amount", "1", "--lock", "none"},
         Mutated(p2, 1.0, VariationLocks{}, 42),
         "(seed 42)"},
        {"sections and groups by name, any case and blanks",
         {"--amount", "0.75", "--lock", "Tone 1, FILTER,efx,switches", "--seed",
          "18446744073709551615"},
         Mutated(p2, 0.75, Locks("tone1,filter,efx,switches"), 18446744073709551615ULL),
         "(seed 18446744073709551615)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"mutate", dir.File("bank.syx"), Out(), "--index", "2"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = RunTool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The name printed is the input patch's, as the mutation leaves it alone.
        EXPECT_EQ(r.out, Out() + ": Patch B " + c.line + "\n");
        EXPECT_EQ(ReadFile(Out()), c.expected);
        // Run again: the seed names the variation.
        ASSERT_EQ(RunTool(args).exitCode, 0);
        EXPECT_EQ(ReadFile(Out()), c.expected);
    }
    // FILE:N names the same patch as --index N; another seed another variation.
    ASSERT_EQ(RunTool({"mutate", dir.File("bank.syx") + ":2", Out(), "--seed", "42"}).exitCode, 0);
    EXPECT_EQ(ReadFile(Out()), Mutated(p2, 0.2, DefaultVariationLocks(), 42));
    ASSERT_EQ(RunTool({"mutate", dir.File("bank.syx") + ":2", Out(), "--seed", "43"}).exitCode, 0);
    EXPECT_NE(ReadFile(Out()), Mutated(p2, 0.2, DefaultVariationLocks(), 42));
    // Without --seed one is drawn and printed: it gives the same variation again.
    const auto drawn = RunTool({"mutate", dir.File("bank.syx"), Out(), "--amount", "0.5"});
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    const std::size_t at = drawn.out.find("(seed ");
    ASSERT_NE(at, std::string::npos) << drawn.out;
    // Skips the six characters of "(seed "; the conversion stops at the closing bracket. Since the
    // seed is new in each run, the printed one is the only way to work out the expected bytes.
    const std::uint64_t seed = std::stoull(drawn.out.substr(at + 6));
    // No --index was given, so the first patch is the source.
    EXPECT_EQ(ReadFile(Out()), Mutated(patches[0], 0.5, DefaultVariationLocks(), seed));
}

TEST_F(ToolVariation, MutateCountGivesABankOfUserPatchesOneSeedEach) {
    const auto r = RunTool({"mutate", dir.File("bank.syx"), Out(), "--index", "3", "--count", "3",
                            "--seed", "7", "--amount", "0.4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The seed rises by one per variation: 7, 8, 9. The numbers in front are places in the new
    // bank, while the name remains the source's.
    EXPECT_EQ(r.out, "001 Patch C (seed 7)\n002 Patch C (seed 8)\n003 Patch C (seed 9)\n");
    Bytes expected;
    for (int k = 0; k < 3; ++k) {
        // Each variation starts again from Patch C, not from the one before. The result is then
        // addressed to places 1 to 3, although the source is user patch 3.
        const Bytes one = UserPatch(
            Mutated(patches[2], 0.4, DefaultVariationLocks(), 7 + std::uint64_t(k)), k + 1);
        expected.insert(expected.end(), one.begin(), one.end());
    }
    EXPECT_EQ(ReadFile(Out()), expected);
    // Reads the result back with another command, which shows that the file is a proper bank.
    const auto list = RunTool({"list", Out()});
    EXPECT_EQ(list.out, "001. Patch C\n002. Patch C\n003. Patch C\n");
}

TEST_F(ToolVariation, MutateCorrectsOutOfRangeValuesAsTheEditorLoadsThePatch) {
    Bytes bad = patches[0];
    // A control value: 7Fh is legal here and must come through unchanged, so that the correction
    // is seen to touch the bad value alone.
    const PatchParam cutoff{GridTones, 80, 2};
    testing::SetValue(bad, cutoff, 0x7F);
    const PatchParam gain{GridTones, 4, 3}; // Wave gain: 0..3
    testing::SetValue(bad, gain, 9);
    // Needed after the two changes, so that the file holds well-framed messages and the wrong
    // value is the one thing to correct.
    FramePatchImage(bad);
    WriteFile(dir.File("bad.syx"), bad);
    // With amount 0 the mutation changes nothing, so any difference in the output is due to
    // loading.
    const auto r = RunTool({"mutate", dir.File("bad.syx"), Out(), "--amount", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("1 value(s) out of range corrected, as the editor does"),
              std::string::npos)
        << r.err;
    const Bytes out = ReadFile(Out());
    // 9 goes to 0 and not to the nearest legal value, 3.
    EXPECT_EQ(ValueOf(out, gain), 0);
    EXPECT_EQ(ValueOf(out, cutoff), 0x7F);
}

TEST_F(ToolVariation, BlendEndsAreAAndBWithAsNameAndAddress) {
    const Bytes& a = patches[0];
    struct Case {
        std::vector<std::string> args;
        Bytes expected;
        std::string line;
    };
    Bytes named = BlendPatches(a, other, 0.5);
    const std::string name = "Morph 50%   ";
    // The name starts at byte 9, after five header and four address bytes, and is 12 characters
    // long; hence the blanks that fill up the string. The dump is framed again afterwards because
    // the name counts towards the checksum.
    std::copy(name.begin(), name.end(), named.begin() + 9);
    FramePatchImage(named);
    // A name in Latin-1 bytes, not UTF-8: the byte that is no character is one '?'.
    Bytes latin1 = BlendPatches(a, other, 0.5);
    const std::string latin1Name = "Caf? Pad    ";
    std::copy(latin1Name.begin(), latin1Name.end(), latin1.begin() + 9);
    FramePatchImage(latin1);
    // The weight is printed as a number and not as typed: ".25" comes back as 0.25. In the last
    // case the blank after \xE9 also ends the escape, which would otherwise take in any hex digits
    // that follow.
    const Case cases[] = {
        {{"--weight", "0"}, a, "Patch A (weight 0)"},
        {{"--weight", "1"}, BlendPatches(a, other, 1.0), "Patch A (weight 1)"},
        {{"--weight", "0.5"}, BlendPatches(a, other, 0.5), "Patch A (weight 0.5)"},
        {{"--weight", ".25"}, BlendPatches(a, other, 0.25), "Patch A (weight 0.25)"},
        {{"--weight", "0.5", "--name", "Morph 50%"}, named, "Morph 50% (weight 0.5)"},
        {{"--weight", "0.5", "--name", "Caf\xE9 Pad"}, latin1, "Caf? Pad (weight 0.5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> args{"blend", dir.File("bank.syx"), dir.File("b.syx"), Out()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = RunTool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, Out() + ": " + c.line + "\n");
        EXPECT_EQ(ReadFile(Out()), c.expected);
    }
    // At 1 every value is B's; the name and the address stay A's.
    ASSERT_EQ(RunTool({"blend", dir.File("bank.syx"), dir.File("b.syx"), Out(), "--weight", "1"})
                  .exitCode,
              0);
    const Bytes atB = ReadFile(Out());
    // Walks all parameters, with grid, row and tone printed on a mismatch. ASSERT stops at the
    // first one, so a wrong patch does not print a long list.
    for (const PatchParam& p : testing::AllPatchParams()) {
        ASSERT_EQ(ValueOf(atB, p), ValueOf(other, p)) << p.grid << " " << p.row << " " << p.tone;
    }
    EXPECT_TRUE(std::equal(atB.begin() + 9, atB.begin() + 21, a.begin() + 9));
    // The second address byte, which differs between A's user patch 1 and B's 17.
    EXPECT_EQ(atB[6], a[6]);

    // The patches of the files by --index-a and --index-b, or as FILE:N.
    const Bytes expected = BlendPatches(patches[2], patches[1], 0.3);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"blend", dir.File("bank.syx"), dir.File("bank.syx"), Out(), "--weight", "0.3",
              "--index-a", "3", "--index-b", "2"},
             {"blend", dir.File("bank.syx") + ":3", dir.File("bank.syx") + ":2", Out(), "--weight",
              "0.3"}}) {
        const auto r = RunTool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadFile(Out()), expected);
    }
}

TEST_F(ToolVariation, BadArgumentsAreExitTwoAndWriteNothing) {
    // Puts a short marker where the output would go. Every case then checks that it is still
    // there, which also covers a file that is emptied before the arguments are checked.
    WriteFile(Out(), Bytes{0xF0, 0x01, 0xF7});
    std::filesystem::create_directory(dir.File("folder"));
    const std::string bank = dir.File("bank.syx");
    const std::string b = dir.File("b.syx");
    const std::string out = Out();
    struct Case {
        std::vector<std::string> args;
        std::string error; // a part of what is printed on standard error
    };
    // The limits are tried from just outside: count 0 and 129 around 1 to 128, index 0 and 4 for
    // three patches, and a seed of 2^64, one above the largest. "nan" needs its own case because
    // it fails every comparison, so a test for below 0 or above 1 would let it through. Output
    // paths equal to an input are refused too, for blend also when it is B.
    const Case cases[] = {
        {{"mutate", bank, out, "--amount", "1.5"},
         "--amount takes a number from 0 to 1, not '1.5'"},
        {{"mutate", bank, out, "--amount", "-0.1"}, "--amount takes a number from 0 to 1"},
        {{"mutate", bank, out, "--amount", "nan"}, "--amount takes a number from 0 to 1"},
        {{"mutate", bank, out, "--amount", "0.5x"}, "--amount takes a number from 0 to 1"},
        {{"mutate", bank, out, "--amount"}, "--amount needs a value"},
        {{"mutate", bank, out, "--index", "0"}, "--index takes a patch number from 1, not '0'"},
        {{"mutate", bank, out, "--index", "4"}, "holds 3 patches, so there is no patch 4"},
        {{"mutate", bank + ":2", out, "--index", "3"}, "give FILE:N or --index N, not both"},
        {{"mutate", bank, out, "--lock", "waves,wavez"}, "No such lock: \"wavez\""},
        {{"mutate", bank, out, "--lock", "waves,"}, "An empty name in the lock list."},
        {{"mutate", bank, out, "--count", "0"},
         "--count takes a number of variations from 1 to 128"},
        {{"mutate", bank, out, "--count", "129"}, "from 1 to 128, not '129'"},
        {{"mutate", bank, out, "--seed", "-1"}, "--seed takes a whole number"},
        {{"mutate", bank, out, "--seed", "18446744073709551616"}, "--seed takes a whole number"},
        {{"mutate", bank, out, "--seed", "1", "--seed", "2"}, "--seed is given twice"},
        {{"mutate", bank, out, "--wild"}, "unknown option --wild"},
        {{"mutate", bank}, "Usage: orvex-tool mutate IN OUT"},
        {{"mutate", dir.File("none.syx"), out}, dir.File("none.syx")},
        {{"mutate", dir.File("folder"), out}, dir.File("folder") + ": is a folder"},
        {{"mutate", out, out}, "must not be the input file"},
        {{"blend", bank, b, out}, "blend needs --weight W (0 to 1)"},
        {{"blend", bank, b, out, "--weight", "2"}, "--weight takes a number from 0 to 1, not '2'"},
        {{"blend", bank, b, out, "--weight", "1", "--index-b", "2"},
         b + ": holds 1 patch, so there is no patch 2"},
        {{"blend", bank, b, out, "--weight", "1", "--index-a", "x"},
         "--index-a takes a patch number from 1, not 'x'"},
        {{"blend", bank, dir.File("none.syx"), out, "--weight", "1"}, dir.File("none.syx")},
        {{"blend", bank, out, out, "--weight", "1"}, "must not be the input file"},
        {{"blend", bank, b, "--weight", "1"}, "Usage: orvex-tool blend A B OUT"},
    };
    // The cases have no label, so the joined arguments serve as the trace of a failure.
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) {
            line += a + " ";
        }
        SCOPED_TRACE(line);
        const auto r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        // The outer brackets are needed: commas inside braces would split the macro's arguments.
        EXPECT_EQ(ReadFile(out), (Bytes{0xF0, 0x01, 0xF7}));
    }
}

} // namespace
} // namespace orvex
