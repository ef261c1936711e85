// XP-50 disk files: layouts, bit unpacking, the directory and the rebuilt messages.
#include "convert/fixtures.h"
#include "engine/convert/svd.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"
#include "support/dumps.h"

#include <gtest/gtest.h>

#include <numeric>

namespace orvex {
namespace {

using testing::IsValidRolandMessage;
using testing::MakeSvdFile;
using testing::PackRecord;
using testing::RandomRecord;
using testing::SplitMessages;

// Each row gives the expected numbers for one layout string: bytes once unpacked, bits in the
// packed form, and packed bytes, which are the bits rounded up. Rhythm note has 333 bits, so (333
// + 7) / 8 = 42 bytes. The unpacked length equals that of the finished message, because the layout
// also has places for its header and trailer.
struct LayoutCase {
    const char* name;
    std::string_view layout;
    std::size_t unpacked;
    int bits;
    std::size_t packed;
};

const LayoutCase kLayouts[] = {
    {"patch common", kPatchCommonLayout, 84, 376, 47},
    {"patch tone", kPatchToneLayout, 140, 696, 87},
    {"performance common", kPerfCommonLayout, 77, 412, 52},
    {"performance part", kPerfPartLayout, 36, 107, 14},
    {"rhythm common", kRhythmCommonLayout, 23, 84, 11},
    {"rhythm note", kRhythmNoteLayout, 69, 333, 42},
};

// The -1 that "/" parses to is skipped, because both nibbles of an "8" are already counted in its
// eight bits.
int Bits(const std::vector<int>& widths) {
    return std::accumulate(widths.begin(), widths.end(), 0,
                           [](int sum, int w) { return w > 0 ? sum + w : sum; });
}

TEST(SvdLayout, EveryLayoutHasItsLengthsAndFramingZeros) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.name);
        const std::vector<int> widths = ParseLayout(c.layout);
        // ParseLayout yields one entry per character, "/" included, so the widths can be indexed
        // by the same positions as the layout string and the unpacked record.
        ASSERT_EQ(widths.size(), c.unpacked);
        EXPECT_EQ(Bits(widths), c.bits);
        EXPECT_EQ((static_cast<std::size_t>(c.bits) + 7) / 8, c.packed);
        // The nine zeros hold the place of the SysEx header, the command and the four address
        // bytes; the two at the end stand for checksum and F7. They take no packed bits.
        EXPECT_EQ(c.layout.substr(0, 9), "000000000");
        EXPECT_EQ(c.layout.substr(c.layout.size() - 2), "00");
        // Every "8" is followed by the "/" that stands for its second nibble.
        for (std::size_t i = 0; i < c.layout.size(); ++i) {
            if (c.layout[i] == '8') {
                EXPECT_EQ(c.layout[i + 1], '/') << "at " << i;
            }
        }
    }
    EXPECT_EQ(ParseLayout("08/0"), (std::vector<int>{0, 8, -1, 0}));
    // One bad character makes the result empty instead of a shortened list, so a caller can't
    // mistake a damaged layout for a valid one.
    EXPECT_TRUE(ParseLayout("09").empty());
    EXPECT_TRUE(ParseLayout("0a").empty());
}

TEST(SvdLayout, AllOnesGiveTheWidestValueOfEveryField) {
    // 47 bytes are exactly the 376 bits of this layout, so no field here reads past the end and
    // gets zeros by accident.
    const Bytes ones(47, 0xFF);
    Bytes out;
    UnpackBits(ParseLayout(kPatchCommonLayout), ones, out);
    ASSERT_EQ(out.size(), 84u);
    // A width of 0 still writes a zero byte. Without it the name would not start at position 9.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(out[i], 0) << i;
    }
    for (int i = 9; i < 21; ++i) {
        EXPECT_EQ(out[i], 0x7F) << "name byte " << i;
    }
    EXPECT_EQ(out[21], 0x3F); // the "6"
    EXPECT_EQ(out[34], 0x03); // the first "2"
    const auto eight = kPatchCommonLayout.find('8');
    EXPECT_EQ(out[eight], 0x0F);
    EXPECT_EQ(out[eight + 1], 0x0F);
    EXPECT_EQ(out[82], 0);
    EXPECT_EQ(out[83], 0);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // For "/" this gives -1, the character just before "0" in ASCII, so the range test below
        // skips it together with 0 and 8. Those widths have their own checks above.
        const int w = kPatchCommonLayout[i] - '0';
        if (w >= 1 && w <= 7) {
            EXPECT_EQ(out[i], (1 << w) - 1) << i;
        }
    }
}

TEST(SvdLayout, BitsAreTakenFromTheLowestBitUpAcrossBytes) {
    // Name bytes are 7 bits: byte 0 = 1111 1111, byte 1 = 0000 0010 gives 7Fh (bits 0-6 of byte 0),
    // then bit 7 of byte 0 and bits 0-5 of byte 1: 1 + 2*0 + 4*1 = 5.
    const Bytes packed{0xFF, 0x02};
    Bytes out;
    UnpackBits(std::vector<int>{7, 7, 2}, packed, out);
    EXPECT_EQ(out, (Bytes{0x7F, 0x05, 0x00}));
    // An "8" gives two nibbles, high first; "/" gives nothing; bits past the end read as 0.
    out.clear();
    // Four widths still give four bytes: A5h splits into 0Ah and 05h, the -1 adds nothing, the 0
    // adds a zero byte, and the 3 finds no bits left.
    UnpackBits(std::vector<int>{8, -1, 0, 3}, Bytes{0xA5}, out);
    EXPECT_EQ(out, (Bytes{0x0A, 0x05, 0x00, 0x00}));
}

TEST(SvdLayout, EveryParameterByteLandsWhereTheLayoutSaysIt) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.name);
        const std::vector<int> widths = ParseLayout(c.layout);
        // The records come from fixed seeds, so the seed printed on a failure is enough to repeat
        // it.
        for (std::uint32_t seed = 1; seed <= 20; ++seed) {
            const Bytes record = RandomRecord(c.layout, seed);
            // PackRecord is the inverse of UnpackBits. The round trip proves that the two agree,
            // while the hand-worked bytes in the test above fix the bit order itself.
            const Bytes packed = PackRecord(c.layout, record);
            ASSERT_EQ(packed.size(), c.packed);
            Bytes out;
            UnpackBits(widths, packed, out);
            ASSERT_EQ(out, record) << "seed " << seed;
        }
        // One field at a time at its widest value, the rest 0: only that byte (or nibble pair)
        // changes, so no field borrows a bit of its neighbour.
        for (std::size_t i = 0; i < c.layout.size(); ++i) {
            const int w = c.layout[i] - '0';
            // Framing zeros and the "/" have no bits of their own, so there is nothing to set for
            // them.
            if (w < 1) {
                continue;
            }
            Bytes record(c.layout.size(), 0);
            if (w == 8) {
                // The unpacked form of an "8" is two bytes of four bits each, so FFh has to be
                // written as 0Fh, 0Fh.
                record[i] = record[i + 1] = 0x0F;
            } else {
                record[i] = static_cast<std::uint8_t>((1 << w) - 1);
            }
            Bytes out;
            UnpackBits(widths, PackRecord(c.layout, record), out);
            ASSERT_EQ(out, record) << "field at " << i;
        }
    }
}

// A block of `count` objects of `kind`, each record drawn from its own seed.
Bytes PackedBlock(int kind, int count, std::vector<std::vector<Bytes>>* unpacked = nullptr) {
    // The kind must be one that SvdBlockKindOf describes, since its result is dereferenced
    // straight away.
    const SvdBlockKind& k = *SvdBlockKindOf(kind);
    Bytes block;
    for (int i = 0; i < count; ++i) {
        // Seeds step by 1000 per object, far more than the 65 records of a rhythm set, so no two
        // records of a block share one. Object 1 uses 1001 for the common record and 1002 onwards
        // for its members.
        std::vector<Bytes> records{RandomRecord(k.commonLayout, 1000u * i + 1)};
        for (int m = 0; m < k.members; ++m) {
            records.push_back(RandomRecord(k.memberLayout, 1000u * i + 2 + m));
        }
        for (std::size_t r = 0; r < records.size(); ++r) {
            // Records are packed one by one, so each starts on a byte boundary. A performance
            // common of 412 bits fills 52 bytes and leaves four bits spare before the first part.
            const Bytes p = PackRecord(r == 0 ? k.commonLayout : k.memberLayout, records[r]);
            block.insert(block.end(), p.begin(), p.end());
        }
        // The result is indexed by object and then by record, with the common record at 0. The
        // message checks below rely on that order.
        if (unpacked != nullptr) {
            unpacked->push_back(records);
        }
    }
    return block;
}

TEST(SvdBlocks, FindSvdBlockReadsTheDirectoryEntry) {
    // One patch packs to 47 + 4 * 87 = 395 bytes and one rhythm set to 11 + 64 * 42 = 2699. The
    // fill bytes differ so that the two blocks can be told apart.
    const Bytes patches(395, 0x11);
    const Bytes rhythms(2699, 0x22);
    const Bytes file = MakeSvdFile({{"RHYaXP50", rhythms}, {"PATaXP50", patches}});
    MemorySource source(file);
    std::uint64_t size = 99;
    const std::uint64_t rhy = FindSvdBlock(source, "RHYaXP50", size);
    EXPECT_EQ(size, 2699u);
    // The returned position counts from 1, which leaves 0 free to mean that the block was not
    // found. The first data byte is therefore one lower in the file.
    EXPECT_EQ(file[rhy - 1], 0x22);
    const std::uint64_t pat = FindSvdBlock(source, "PATaXP50", size);
    EXPECT_EQ(size, 395u);
    EXPECT_EQ(pat, rhy + 2699);
    // A missing block must leave the caller's size as it was, so a value that no block has is put
    // in first.
    size = 7;
    EXPECT_EQ(FindSvdBlock(source, "PRFaXP50", size), 0u);
    EXPECT_EQ(size, 7u);
}

TEST(SvdBlocks, ThreePatchesBecomeUserPatchesOneToThree) {
    std::vector<std::vector<Bytes>> records;
    const Bytes file = MakeSvdFile({{"PATaXP50", PackedBlock(SvdPatches, 3, &records)}});
    Bytes out;
    ASSERT_EQ(UnpackSvd(SvdPatches, file, out), 3);
    // A rebuilt patch is 84 + 4 * 140 = 644 bytes, in five messages.
    ASSERT_EQ(out.size(), 3u * 644);
    const std::vector<Bytes> messages = SplitMessages(out);
    ASSERT_EQ(messages.size(), 15u);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const Bytes& m = messages[i];
        const std::size_t patch = i / 5, member = i % 5;
        ASSERT_TRUE(IsValidRolandMessage(m)) << i;
        EXPECT_EQ(m[4], kCmdDt1);
        EXPECT_EQ(m[5], 0x11);
        EXPECT_EQ(m[6], patch);
        // Tones lie at 10h, 12h, 14h and 16h. A tone has 140 - 11 = 129 data bytes, one more than
        // the 128 values of the last address byte, so it runs into the next block and needs a step
        // of two.
        EXPECT_EQ(m[7], member == 0 ? 0 : 0x10 + 2 * (member - 1));
        EXPECT_EQ(m[8], 0);
        EXPECT_EQ(m.size(), member == 0 ? 84u : 140u);
        const Bytes& r = records[patch][member];
        // The first nine bytes and the last two are left out, because the record holds zeros where
        // the message has its header, address, checksum and F7.
        EXPECT_TRUE(std::equal(m.begin() + 9, m.end() - 2, r.begin() + 9)) << i;
    }
    int model = 0;
    // Identification gets nothing but the length here, so 3 * 644 bytes must be enough to tell an
    // XP-50 patch bank.
    EXPECT_EQ(IdentifyDumpArea(std::int64_t(out.size()), model), AreaPatchBank);
    EXPECT_EQ(model, ModelXP50);
}

TEST(SvdBlocks, PerformancesStopAtThirtyTwo) {
    const Bytes file = MakeSvdFile({{"PRFaXP50", PackedBlock(SvdPerformances, 40)}});
    Bytes out;
    // The eight objects beyond 32 are dropped without an error, and the count returned is that of
    // the objects written.
    ASSERT_EQ(UnpackSvd(SvdPerformances, file, out), 32);
    ASSERT_EQ(out.size(), 32u * 653);
    const std::vector<Bytes> messages = SplitMessages(out);
    ASSERT_EQ(messages.size(), 32u * 17);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const Bytes& m = messages[i];
        ASSERT_TRUE(IsValidRolandMessage(m));
        EXPECT_EQ(m[5], 0x10);
        EXPECT_EQ(m[6], i / 17);
        // Message 0 of each 17 is the common block and the other sixteen are the parts. Message 18
        // is part 1 of the second performance and has 10h here.
        EXPECT_EQ(m[7], i % 17 == 0 ? 0 : 0x10 + (i % 17) - 1);
        EXPECT_EQ(m.size(), i % 17 == 0 ? 77u : 36u);
    }
}

TEST(SvdBlocks, RhythmSetsAreAddressedByKey) {
    std::vector<std::vector<Bytes>> records;
    // A patch block comes first, so the rhythm sets can't be found just by reading the first block
    // of the file.
    const Bytes file = MakeSvdFile({{"PATaXP50", PackedBlock(SvdPatches, 1)},
                                    {"RHYaXP50", PackedBlock(SvdRhythms, 2, &records)}});
    Bytes out;
    ASSERT_EQ(UnpackSvd(SvdRhythms, file, out), 2);
    ASSERT_EQ(out.size(), 2u * 4439);
    const std::vector<Bytes> messages = SplitMessages(out);
    ASSERT_EQ(messages.size(), 130u);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const Bytes& m = messages[i];
        ASSERT_TRUE(IsValidRolandMessage(m));
        EXPECT_EQ(m[5], 0x10);
        EXPECT_EQ(m[6], 0x40 + i / 65);
        // The 64 notes take their key number as address: message 1 of a set is key 35 and message
        // 64 is key 98.
        EXPECT_EQ(m[7], i % 65 == 0 ? 0 : 35 + (i % 65) - 1);
        const Bytes& r = records[i / 65][i % 65];
        EXPECT_TRUE(std::equal(m.begin() + 9, m.end() - 2, r.begin() + 9)) << i;
    }
}

TEST(SvdBlocks, HeaderOfTheCallerIsUsed) {
    const Bytes file = MakeSvdFile({{"PATaXP50", PackedBlock(SvdPatches, 1)}});
    Bytes out;
    ASSERT_EQ(UnpackSvd(SvdPatches, file, out, MakeSysExHeader(20)), 1);
    // Unit numbers count from 1 and the device byte from 0, so unit 20 is sent as 19.
    EXPECT_EQ(out[2], 19);
}

TEST(SvdBlocks, ProgressNamesTheBlockAndEachObject) {
    const Bytes file = MakeSvdFile({{"PATaXP50", PackedBlock(SvdPatches, 2)}});
    MemorySource source(file);
    Bytes out;
    std::vector<std::string> shown;
    ASSERT_EQ(UnpackSvd(SvdPatches, source, out, kDefaultSysExHeader,
                        [&](const std::string& s) { shown.push_back(s); }),
              2);
    // The general line comes before the first object, and objects are numbered from 1 with three
    // digits.
    EXPECT_EQ(shown, (std::vector<std::string>{"Unpacking patch #", "patch #001", "patch #002"}));
}

TEST(SvdBlocks, DamagedFilesGiveNothing) {
    const Bytes good = MakeSvdFile({{"PATaXP50", PackedBlock(SvdPatches, 2)}});
    struct Case {
        const char* name;
        Bytes file;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"no such block", MakeSvdFile({{"PRFaXP50", PackedBlock(SvdPerformances, 1)}})});
    cases.push_back({"size 0", MakeSvdFile({{"PATaXP50", {}}})});
    // 791 bytes is one more than two patches. The odd byte makes the whole block invalid; the two
    // complete patches are not salvaged.
    cases.push_back({"not whole records", MakeSvdFile({{"PATaXP50", Bytes(395 * 2 + 1, 0)}})});
    // The block is cut off by the end of the file.
    cases.push_back({"block cut off", Bytes(good.begin(), good.end() - 1)});
    // The directory entry points past the end of the file.
    Bytes past = good;
    // The index skips the two length bytes, the 22 directory bytes before this entry and its
    // eight-character signature, which leads to the offset field.
    past[2 + 22 + 8] = 0x7F;
    cases.push_back({"offset past the end", past});
    // Offset and size of the largest values.
    Bytes huge = good;
    // Offset and size become FFFFFFFFh each. Their sum does not fit in 32 bits, so a bounds check
    // that wrapped would let this entry through.
    std::fill(huge.begin() + 2 + 22 + 8, huge.begin() + 2 + 22 + 16, 0xFF);
    cases.push_back({"huge entry", huge});
    // Directories cut inside the signature, inside the entry, and files cut inside them.
    cases.push_back({"directory cut in entry", Bytes(good.begin(), good.begin() + 2 + 22 + 12)});
    cases.push_back({"directory cut in signature", Bytes(good.begin(), good.begin() + 2 + 22 + 5)});
    // From here the file keeps all its bytes and the stated directory length alone is too small,
    // so the parser has to respect that length as well as the end of the file.
    Bytes shortDir = good;
    shortDir[1] = 22 + 4; // the directory ends inside the signature
    cases.push_back({"directory length too short", shortDir});
    Bytes cutEntry = good;
    cutEntry[1] = 22 + 8 + 6; // the directory ends inside the size field
    cases.push_back({"directory ends inside the entry", cutEntry});
    // The length says 255 directory bytes, but the file ends right after it.
    cases.push_back({"two bytes", Bytes{0x00, 0xFF}});
    cases.push_back({"empty", Bytes{}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        EXPECT_EQ(UnpackSvd(SvdPatches, c.file, out), 0);
        EXPECT_TRUE(out.empty());
    }
    Bytes out;
    // The file is a good one, so the 0 comes from the unknown kind alone.
    EXPECT_EQ(UnpackSvd(0, good, out), 0);
    EXPECT_EQ(UnpackSvd(4, good, out), 0);
}

} // namespace
} // namespace orvex
