// Generated factory content of the virtual JV-2080 and the text forms of the sim's options.
#include "engine/instrument/factory_content.h"
#include "engine/instrument/virtual_jv2080.h"
#include "engine/params/efx_types.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"
#include "instrument_test_util.h"

#include <gtest/gtest.h>

#include <set>

namespace orvex {
namespace {

using namespace orvex::testing;

// Expects an image that starts with a DT1 message whose data begins with the name. Nine bytes come
// first (F0, four header bytes, four address bytes), so the 12 characters are at indexes 9 to 20.
// The length isn't checked here, so callers first assert the image size.
std::string NameAt(const Bytes& image) {
    return std::string(image.begin() + 9, image.begin() + 21);
}

// The position in the table belongs to the first tone, note or patch layout; shift moves it to a
// later copy of the same block, such as t * kToneStride for tone t + 1.
void ExpectInRange(const Bytes& image, const ParamDef& d, int shift, const std::string& what) {
    const int v = ReadImageValue(image, d.pos + shift, d.size);
    EXPECT_TRUE(v >= d.min && v <= d.max) << what << " " << d.name << " = " << v;
}

// Row 0 of PatchEfxParams holds the effect type, and the limits of the slots after it depend on
// that type, so the type is checked first. A failed ASSERT leaves only this helper, and the
// calling test goes on.
void ExpectEfxInRange(const Bytes& image, int shift, const std::string& what) {
    const int type = ReadImageValue(image, PatchEfxParams[0].pos + shift, 1);
    ASSERT_TRUE(type >= 0 && type < kEfxTypeCount) << what;
    for (int slot = 1; slot <= kEfxSlotCount; ++slot) {
        const int v =
            ReadImageValue(image, PatchEfxParams[static_cast<std::size_t>(slot)].pos + shift, 1);
        EXPECT_TRUE(EfxValueInRange(type, slot, v)) << what << " EFX slot " << slot;
    }
    // The rows after the slots have fixed limits in the table and don't depend on the effect type.
    for (int row = kEfxSlotCount + 1; row < kPatchEfxRows; ++row) {
        ExpectInRange(image, PatchEfxParams[static_cast<std::size_t>(row)], shift, what);
    }
}

TEST(InstrumentContent, UserPatchesHaveDistinctNamesAndValuesInRange) {
    VirtualJv2080 jv;
    std::set<std::string> names;
    for (int n = 1; n <= 128; ++n) {
        const std::string what = "patch " + std::to_string(n);
        // The address counts from 0, so patch 128 is 11 7F 00 00. The size 00 01 00 00 is a 7-bit
        // address span that reaches to the next patch, and the answer is that patch's messages
        // back to back.
        const Bytes image =
            Exchange(jv, Rq1({0x11, static_cast<std::uint8_t>(n - 1), 0, 0}, {0, 1, 0, 0}));
        // Stops the test before anything reads at fixed positions in an image of another length.
        ASSERT_EQ(image.size(), static_cast<std::size_t>(kPatchLength));
        names.insert(NameAt(image));
        EXPECT_EQ(NameAt(image), FactoryPatchName(n));
        ExpectEfxInRange(image, 0, what);
        for (const ParamDef& d : PatchCommonParams) {
            ExpectInRange(image, d, 0, what);
        }
        for (int t = 0; t < 4; ++t) {
            for (const ParamDef& d : PatchToneParams) {
                ExpectInRange(image, d, t * kToneStride, what + " tone " + std::to_string(t + 1));
            }
        }
    }
    // A set keeps one copy of equal names, so a single duplicate would leave 127.
    EXPECT_EQ(names.size(), 128u);
}

TEST(InstrumentContent, PerformancesAndRhythmSetsHaveDistinctNamesAndValuesInRange) {
    VirtualJv2080 jv;
    std::set<std::string> names;
    for (int n = 1; n <= 32; ++n) {
        const std::string what = "performance " + std::to_string(n);
        const Bytes image =
            Exchange(jv, Rq1({0x10, static_cast<std::uint8_t>(n - 1), 0, 0}, {0, 1, 0, 0}));
        ASSERT_EQ(image.size(), static_cast<std::size_t>(kPerformanceLength));
        names.insert(NameAt(image));
        // Performances use the same effect table as patches, only at another place in the image.
        ExpectEfxInRange(image, kPerfEfxPosShift, what);
        for (const PerfCommonDef& d : PerfCommonRows(ModelJV2080)) {
            // Positions given to ReadImageValue count from 1: offset 0 is the first data byte,
            // image[9], which is position 10.
            const int v = ReadImageValue(image, 10 + d.offset, d.size);
            EXPECT_TRUE(v >= d.min && v <= d.max) << what << " " << d.name;
        }
        for (const PerfPartDef& d : PerfPartParams) {
            for (std::size_t k = 0; k < kPerfParts; ++k) {
                // Unlike the tone table, this one lists a position for each part, so no stride is
                // added.
                const int v = ReadImageValue(image, d.pos[k], d.size);
                EXPECT_TRUE(v >= d.min && v <= d.max) << what << " part " << k + 1 << " " << d.name;
            }
        }
        // Every part plays a user patch (part 10 a user rhythm set) that exists.
        for (int k = 0; k < kPerfParts; ++k) {
            // This is the index of the group id, data byte 3 of part k's message. The group type
            // is one byte before it, and the two-byte number follows at index at + 1, which is
            // position at + 2 when counted from 1.
            const int at = kPerfCommonLength + 10 + k * kPerfPartLength + 2;
            EXPECT_EQ(image[static_cast<std::size_t>(at - 1)], 0);
            EXPECT_EQ(image[static_cast<std::size_t>(at)], 1);
            EXPECT_LT(ReadImageValue(image, at + 2, 2), k == 9 ? 2 : 128);
        }
    }
    EXPECT_EQ(names.size(), 32u);

    std::set<std::string> kits;
    for (int n = 1; n <= 2; ++n) {
        // Rhythm sets share the 10 prefix with performances but start at 40, so the two sets are
        // 10 40 and 10 41.
        const Bytes image =
            Exchange(jv, Rq1({0x10, static_cast<std::uint8_t>(0x40 + n - 1), 0, 0}, {0, 1, 0, 0}));
        ASSERT_EQ(image.size(), static_cast<std::size_t>(kRhythmLength));
        kits.insert(NameAt(image));
        for (int note = 0; note < 64; ++note) {
            for (const ParamDef& d : RhythmNoteParams) {
                ExpectInRange(image, d, note * kNoteStride, "rhythm note " + std::to_string(note));
            }
        }
    }
    EXPECT_EQ(kits.size(), 2u);
}

TEST(InstrumentContent, SameOnEveryStartAndAfterReset) {
    VirtualJv2080 a;
    VirtualJv2080 b;
    EXPECT_EQ(a.MemoryImage(), b.MemoryImage());
    EXPECT_EQ(a.MemoryImage().size(), Jv2080MemoryBytes());
    // One write to user patch 1 and a switch to GM make this instrument differ from b. The
    // inequality below proves that, since otherwise the comparison after the reset would pass
    // without testing anything.
    a.Receive(Dt1({0x11, 0, 0, 0}, {'Z'}), SimTime{0});
    a.Receive(BuildFixedMessages(kDefaultSysExHeader).gmOn, SimTime{0});
    EXPECT_NE(a.MemoryImage(), b.MemoryImage());
    a.ResetMemory();
    EXPECT_EQ(a.MemoryImage(), b.MemoryImage());
    EXPECT_EQ(a.Mode(), SoundMode::Patch);
    // The temporary patch starts as user patch 1.
    EXPECT_TRUE(std::ranges::equal(a.Block({0x03, 0, 0, 0}), a.Block({0x11, 0, 0, 0})));
}

TEST(SimOptions, ParseBoards) {
    // Slots A to H are ids[0] to ids[7] and the card is ids[8], so "h = 127" lands in ids[7]. A
    // bare "card" means 1, while a letter needs a number from 0 to 127. The ids of failing cases
    // aren't looked at.
    const struct {
        const char* text;
        bool ok;
        std::array<int, kSlotCount> ids;
    } cases[] = {
        {"A=2,B=5,card=1", true, {2, 5, 0, 0, 0, 0, 0, 0, 1}},
        {" h = 127 , a=1 ", true, {1, 0, 0, 0, 0, 0, 0, 127, 0}},
        {"card", true, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"CARD=0,B=0", true, {}},
        {"", true, {}},
        {"none", true, {}},
        {"I=2", false, {}},
        {"A", false, {}},
        {"A=128", false, {}},
        {"A=-1", false, {}},
        {"A=x", false, {}},
        {"A=2,,B=3", false, {}},
        {"A=2,a=3", false, {}},
        {"A=2;B=3", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        BoardFitting boards;
        // Slot E is named in none of the texts. A successful parse must therefore clear it to 0,
        // replacing the whole fitting, while a failed one must keep the 99.
        boards.groupId[4] = 99; // left alone on error
        std::string error;
        EXPECT_EQ(ParseBoards(c.text, boards, error), c.ok);
        if (c.ok) {
            for (std::size_t s = 0; s < kSlotCount; ++s) {
                EXPECT_EQ(boards.groupId[s], c.ids[s]) << "slot " << s;
            }
            BoardFitting again;
            // Round trip: the formatted text must parse back to the same fitting, including "none"
            // for an empty one.
            ASSERT_TRUE(ParseBoards(FormatBoards(boards), again, error)) << FormatBoards(boards);
            EXPECT_EQ(again, boards);
        } else {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(boards.groupId[4], 99);
        }
    }
    BoardFitting boards;
    boards.groupId = {2, 5, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(FormatBoards(boards), "A=2,B=5,card=1");
    EXPECT_EQ(FormatBoards(BoardFitting{}), "none");
}

// Areas are given by number, 1 to 15, or by name, where case, spaces, dots, hyphens and
// underscores make no difference. The result 0 means not recognised, which is also why the text
// "0" can't name an area.
TEST(SimOptions, ParseDumpArea) {
    EXPECT_EQ(ParseDumpArea("1"), AreaPatch);
    EXPECT_EQ(ParseDumpArea("15"), AreaSystemCommon);
    EXPECT_EQ(ParseDumpArea("patch bank"), AreaPatchBank);
    EXPECT_EQ(ParseDumpArea("Patch-Bank"), AreaPatchBank);
    EXPECT_EQ(ParseDumpArea("perf.bank"), AreaPerfBank);
    EXPECT_EQ(ParseDumpArea("full_dump"), AreaFullDump);
    EXPECT_EQ(ParseDumpArea("sys. comm"), AreaSystemCommon);
    EXPECT_EQ(ParseDumpArea("0"), 0);
    EXPECT_EQ(ParseDumpArea("16"), 0);
    EXPECT_EQ(ParseDumpArea("patches"), 0);
    EXPECT_EQ(ParseDumpArea(""), 0);
}

} // namespace
} // namespace orvex
