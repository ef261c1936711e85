// DT1/RQ1 framing, checksum, fixed messages, re-addressing and send pieces.
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"
#include "support/dumps.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::IsValidRolandMessage;

// Checks how Roland messages are framed, addressed, cut into pieces for sending and picked out of
// raw bytes. The Build functions take content in the longest layout, write new addresses and
// checksums for a numbered target, and return nothing for a target or length they do not accept.
// MessageAddresses walks their output with NextSendPiece, so the address tests also depend on
// correct cutting and on a valid checksum in each message.
TEST(RolandChecksum, CoversAddressAndData) {
    // The sum starts at the sixth byte and the checksum brings it up to a multiple of 128: 1 + 7Fh
    // = 80h.
    EXPECT_EQ(RolandChecksum(Bytes{0xF0, 0x41, 0x10, 0x6A, 0x12, 0, 0, 0, 0, 1}), 0x7F);
    // A zero sum gives 00h, never 80h.
    EXPECT_EQ(RolandChecksum(Bytes{0xF0, 0x41, 0x10, 0x6A, 0x12, 0, 0, 0, 0, 0}), 0x00);
    // In a request the four bytes after the address are the size, and they are summed as well.
    EXPECT_EQ(RolandChecksum(Bytes{0xF0, 0x41, 0x10, 0x6A, 0x11, 0, 0, 0, 0, 0, 0, 0, 1}), 0x7F);
    // The header bytes are outside the sum.
    EXPECT_EQ(RolandChecksum(Bytes{0xF0, 0x41, 0x1F, 0x6A, 0x12, 0x40, 0x40}), 0x00);
}

TEST(FixedMessages, LayoutFromHeader) {
    const FixedMessages m = BuildFixedMessages(kDefaultSysExHeader);
    EXPECT_EQ(m.gmOn, (Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
    EXPECT_EQ(m.gmOff, (Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x02, 0xF7}));
    EXPECT_EQ(m.patchMode, (Bytes{0xF0, 0x41, 0x10, 0x6A, 0x12, 0, 0, 0, 0, 1, 0x7F, 0xF7}));
    EXPECT_EQ(m.performanceMode, (Bytes{0xF0, 0x41, 0x10, 0x6A, 0x12, 0, 0, 0, 0, 0, 0, 0xF7}));
    EXPECT_EQ(m.modeRequest,
              (Bytes{0xF0, 0x41, 0x10, 0x6A, 0x11, 0, 0, 0, 0, 0, 0, 0, 1, 0x7F, 0xF7}));
    // Device number 32 is sent as 1Fh, one less than the number given.
    EXPECT_EQ(BuildFixedMessages(MakeSysExHeader(32)).patchMode[2], 0x1F);
}

std::vector<Address> MessageAddresses(const Bytes& dump) {
    std::vector<Address> out;
    for (std::size_t pos = 0; pos < dump.size();) {
        // With the dump's whole length as block size, a piece can end early at an F7 but is not
        // cut for size, so each piece should be one message.
        const std::size_t n = NextSendPiece(dump, pos, dump.size());
        EXPECT_TRUE(IsValidRolandMessage(ByteView(dump).subspan(pos, n)));
        out.push_back({dump[pos + 5], dump[pos + 6], dump[pos + 7], dump[pos + 8]});
        pos += n;
    }
    return out;
}

TEST(BuildPatchDump, AddressesEveryTarget) {
    const Bytes patch = testing::MakePatch(ModelJV2080, 7);
    // Targets 1 to 128 are user patches, stored as target - 1 in the second byte. Target 0 has an
    // address of its own, and -1 to -16 are parts, so -16 gives 0Fh.
    struct Case {
        int target;
        std::uint8_t a1, a2;
    };
    for (const Case c : {Case{1, 0x11, 0x00}, Case{128, 0x11, 0x7F}, Case{0, 0x03, 0x00},
                         Case{-1, 0x02, 0x00}, Case{-16, 0x02, 0x0F}}) {
        SCOPED_TRACE(c.target);
        const Bytes out = BuildPatchDump(kDefaultSysExHeader, c.target, patch);
        ASSERT_EQ(out.size(), patch.size());
        const auto addresses = MessageAddresses(out);
        ASSERT_EQ(addresses.size(), 5u);
        // The third byte tells the common message (00h) from the four tones, which are 10h to 16h
        // in steps of two.
        const std::uint8_t a3[] = {0x00, 0x10, 0x12, 0x14, 0x16};
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(addresses[i], (Address{c.a1, c.a2, a3[i], 0}));
        }
        // Data bytes are carried over unchanged.
        EXPECT_TRUE(std::equal(out.begin() + 9, out.begin() + 83, patch.begin() + 9));
    }
    // 129 and -17 lie just outside the accepted range. A 644-byte patch is refused as well,
    // because it must be normalised first.
    EXPECT_TRUE(BuildPatchDump(kDefaultSysExHeader, 129, patch).empty());
    EXPECT_TRUE(BuildPatchDump(kDefaultSysExHeader, -17, patch).empty());
    EXPECT_TRUE(BuildPatchDump(kDefaultSysExHeader, 1, ByteView(patch).first(644)).empty());
}

TEST(BuildRhythmDump, SixtyFiveMessagesFromCommonToLastNote) {
    const Bytes out = BuildRhythmDump(kDefaultSysExHeader, 2, testing::MakeRhythm(1));
    const auto addresses = MessageAddresses(out);
    // One common message and 64 notes.
    ASSERT_EQ(addresses.size(), 65u);
    EXPECT_EQ(addresses.front(), (Address{0x10, 0x41, 0x00, 0x00}));
    EXPECT_EQ(addresses.back(), (Address{0x10, 0x41, 0x62, 0x00}));
    // Target 0 is the rhythm part of the current performance; its second byte 09h is the one a
    // patch for target -10 would get.
    EXPECT_EQ(
        MessageAddresses(BuildRhythmDump(kDefaultSysExHeader, 0, testing::MakeRhythm(1))).front(),
        (Address{0x02, 0x09, 0x00, 0x00}));
    EXPECT_TRUE(BuildRhythmDump(kDefaultSysExHeader, 3, testing::MakeRhythm(1)).empty());
}

TEST(BuildPerformanceDump, ReframesNormalisedJv1080Performance) {
    // Normalising leaves zeros for checksum and F7, so the validity check in MessageAddresses
    // passes only if the build step fills them in.
    const Bytes normalised = NormalizePerformance(testing::MakePerformance(ModelJV1080, 3));
    ASSERT_EQ(normalised.size(), 671u);
    const Bytes out = BuildPerformanceDump(kDefaultSysExHeader, 32, normalised);
    ASSERT_EQ(out.size(), 671u);
    const auto addresses = MessageAddresses(out);
    ASSERT_EQ(addresses.size(), 17u);
    EXPECT_EQ(addresses[0], (Address{0x10, 0x1F, 0x00, 0x00}));
    // The parts start at 10h in the third byte, so the sixteenth is at 1Fh.
    EXPECT_EQ(addresses[16], (Address{0x10, 0x1F, 0x1F, 0x00}));
    EXPECT_EQ(MessageAddresses(BuildPerformanceDump(kDefaultSysExHeader, 0, normalised))[1],
              (Address{0x01, 0x00, 0x10, 0x00}));
}

TEST(NextSendPiece, CutsAfterF7OrAtBlockSize) {
    struct Case {
        Bytes buffer;
        std::size_t blockSize;
        std::vector<std::size_t> pieces;
    };
    const Bytes twoMessages = [] {
        Bytes b = testing::MakeDt1({0x11, 0, 0, 0}, 85);
        Bytes c = testing::MakeDt1({0x11, 1, 0, 0}, 85);
        b.insert(b.end(), c.begin(), c.end());
        return b;
    }();
    // An F7 ends a piece before the block size does, so two 85-byte messages are not joined to
    // fill 128 bytes. A 300-byte message is cut to 128 + 128 + 44.
    const std::vector<Case> cases{
        {twoMessages, 128, {85, 85}},
        {testing::MakeDt1({0x11, 0, 0x10, 0}, 300), 128, {128, 128, 44}},
        {Bytes{1, 2, 3}, 128, {3}}, // bytes without F7 go as they stand
        {Bytes{0xF7, 0xF7}, 128, {1, 1}},
        {Bytes{}, 128, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::size_t> pieces;
        // A piece length of 0 means the end of the buffer and stops the loop; an empty buffer
        // gives it at once.
        for (std::size_t pos = 0, n; (n = NextSendPiece(c.buffer, pos, c.blockSize)) != 0;
             pos += n) {
            pieces.push_back(n);
        }
        EXPECT_EQ(pieces, c.pieces);
    }
}

TEST(CompleteSysExMessages, KeepsWholeMessagesOnly) {
    const Bytes m1 = testing::MakeDt1({0x11, 0, 0, 0}, 20);
    const Bytes m2 = testing::MakeDt1({0x11, 1, 0, 0}, 20);
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts) {
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    };
    const Bytes clock{0xF0, 0x41, 0xF8, 0x10, 0xF7}; // a real-time byte stays inside
    struct Case {
        const char* what;
        Bytes data;
        Bytes kept;
    };
    // An F0 inside an unfinished message drops the old start and begins a new message. Any other
    // status byte, such as 90h, ends it for good, so the F7 that follows is stray and is dropped
    // too.
    const std::vector<Case> cases{
        {"whole messages", cat({m1, m2}), cat({m1, m2})},
        {"text around them", cat({Bytes{'M', 'T', 'h', 'd'}, m1, Bytes{0, 1}, m2, Bytes{9}}),
         cat({m1, m2})},
        {"cut off by the end", cat({m1, Bytes(m2.begin(), m2.end() - 3)}), m1},
        {"cut off by a new F0", cat({Bytes(m1.begin(), m1.begin() + 7), m2}), m2},
        {"ended by a status byte", cat({Bytes{0xF0, 0x41, 0x90, 0x3C, 0xF7}, m1}), m1},
        {"real-time byte inside", clock, clock},
        {"stray F7s", Bytes{0xF7, 0xF7}, Bytes{}},
        {"nothing", Bytes{}, Bytes{}},
    };
    for (const Case& c : cases) {
        // No case drops 99 bytes, so a count that was never written would show up.
        std::size_t dropped = 99;
        EXPECT_EQ(CompleteSysExMessages(c.data, &dropped), c.kept) << c.what;
        EXPECT_EQ(dropped, c.data.size() - c.kept.size()) << c.what;
    }
}

} // namespace
} // namespace orvex
