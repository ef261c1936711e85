// Import of model-46h patches: recognition, the common and tone mappings, the curves, the
// external-wave question and whole files of the three old models.
#include "convert/fixtures.h"
#include "engine/convert/curves.h"
#include "engine/convert/old_patches.h"
#include "engine/params/wave_cards.h"
#include "engine/sysex/models.h"
#include "support/dumps.h"
#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvex {
namespace {

using testing::MakeOldPatch;
using testing::MakeOldPatches;
using testing::OldCommonData;
using testing::OldToneData;

// ---- curves --------------------------------------------------------------------------------

bool Rising(int curve, int from) {
    // Each step compares x with x + 1, so the loop ends at 126. Equal neighbours pass, which lets
    // a saturated stretch count as rising; `from` lets a caller leave out a special entry at 0.
    for (int x = from; x < 127; ++x) {
        if (Curve(curve, x) > Curve(curve, x + 1)) {
            return false;
        }
    }
    return true;
}

bool Falling(int curve) {
    for (int x = 0; x < 127; ++x) {
        if (Curve(curve, x) < Curve(curve, x + 1)) {
            return false;
        }
    }
    return true;
}

std::vector<int> Row(int curve, int from, int count) {
    std::vector<int> v;
    for (int x = from; x < from + count; ++x) {
        v.push_back(Curve(curve, x));
    }
    return v;
}

TEST(Curves, QuotedRowsAreKept) {
    using V = std::vector<int>;
    EXPECT_EQ(Row(0, 0, 6), (V{0, 1, 3, 4, 6, 7}));
    EXPECT_EQ(Row(0, 124, 4), (V{124, 125, 126, 127}));
    EXPECT_EQ(Row(13, 0, 6), (V{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Curve(13, 127), 127);
    EXPECT_EQ(Curve(13, 110), 127); // saturated before the top
    for (int c : {16, 17}) {
        // Entry 0 is the centre, 63. At both ends checked, the other entries are one less than
        // their index: 1 gives 0 and 127 gives 126.
        EXPECT_EQ(Row(c, 0, 6), (V{63, 0, 1, 2, 3, 4}));
        EXPECT_EQ(Row(c, 124, 4), (V{123, 124, 125, 126}));
    }
    EXPECT_EQ(Curve(2, 0), 9);
    EXPECT_EQ(Curve(2, 127), 1);
    EXPECT_EQ(Curve(7, 0), 127);
    EXPECT_EQ(Curve(7, 127), 19);
}

TEST(Curves, EveryCurveIsMonotoneForItsRole) {
    // Falling: the depth parts of the chorus blends. Bipolar controller depths: old 0 is not a
    // depth and gives the centre, the rest rises. All others rise.
    for (int c = 0; c < kCurveCount; ++c) {
        SCOPED_TRACE(c);
        // The results become SysEx data bytes, which have only 7 bits. ASSERT ends the test at the
        // first value that breaks this.
        for (int x = 0; x < 128; ++x) {
            ASSERT_LE(Curve(c, x), 127);
        }
        if (c == 2 || c == 5 || c == 7 || c == 8) {
            EXPECT_TRUE(Falling(c));
        } else if (c >= 16 && c <= 22) {
            // The centre at index 0 is followed by the lowest depths, so the rise can only be
            // checked from 1 on. Index 64 has to meet the centre again.
            EXPECT_EQ(Curve(c, 0), 63);
            EXPECT_EQ(Curve(c, 64), 63);
            EXPECT_TRUE(Rising(c, 1));
        } else {
            EXPECT_TRUE(Rising(c, 0));
        }
    }
    EXPECT_EQ(Curve(0, 0x80 + 5), Curve(0, 5)); // only 7 bits count
}

TEST(Curves, ChorusDepthBlendsStayInRangeAndRise) {
    int peak[3] = {0, 0, 0};
    for (int x = 0; x < 128; ++x) {
        Bytes b(34, 0);
        b[19] = static_cast<std::uint8_t>(x);
        for (int type = 0; type < 3; ++type) {
            b[17] = static_cast<std::uint8_t>(type);
            // Byte 17 is the chorus type and byte 19 the depth; the other bytes can stay 0 because
            // only the new depth at 0x23 is looked at. With x in the outer loop, each type is
            // compared with its own results for smaller depths.
            const int depth = ConvertOldCommon(b)[0x23];
            EXPECT_LE(depth, 127);
            // The third type's blend may stay one step below its highest so far where its two
            // curves hand over; the others never fall.
            EXPECT_GE(depth, peak[type] - (type == 2 ? 1 : 0)) << "type " << type << " x " << x;
            peak[type] = std::max(peak[type], depth);
        }
    }
    EXPECT_EQ(peak[0], 126);
    EXPECT_EQ(peak[1], 127);
}

// ---- common --------------------------------------------------------------------------------

Bytes Common(std::initializer_list<std::pair<int, int>> set) {
    // The seeded bytes give the rows that are merely copied something to show; the pairs, offset
    // then value, replace those a test depends on. A value may have its top bit set, which the
    // 7-bit check of the chorus depth uses.
    Bytes b = OldCommonData(3);
    for (auto [k, v] : set) {
        b[std::size_t(k)] = static_cast<std::uint8_t>(v);
    }
    return b;
}

TEST(ConvertOldCommon, FixedAndCopiedRows) {
    const Bytes b = Common({{31, 0}, {32, 5}, {26, 0x20}});
    const auto n = ConvertOldCommon(b);
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(n[k], b[k]) << "name " << k;
    }
    const int efx[] = {0, 0x0F, 0, 0x0F, 7, 1, 0x0F, 7, 1, 0x0F, 0x7F, 0};
    EXPECT_EQ(n[0x0C], 0);
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(n[0x0D + k], efx[k]) << "EFX parameter " << k + 1;
    }
    EXPECT_EQ(n[0x19], 0);
    EXPECT_EQ(n[0x1A], 0x7F);
    EXPECT_EQ(n[0x1B], 0x7F);
    EXPECT_EQ(n[0x1C], 0x7F);
    EXPECT_EQ(n[0x1D], 0);
    EXPECT_EQ(n[0x1E], 0x3F);
    EXPECT_EQ(n[0x1F], 0);
    EXPECT_EQ(n[0x20], 0x3F);
    EXPECT_EQ(n[0x21], Curve(0, b[18]));
    EXPECT_EQ(n[0x25], Curve(9, b[21]));
    EXPECT_EQ(n[0x26], b[22]);
    EXPECT_EQ(n[0x28], b[14]);
    EXPECT_EQ(n[0x2B], b[16]);
    EXPECT_EQ(n[0x2C], 0x07);
    EXPECT_EQ(n[0x2D], 0x08);
    EXPECT_EQ(n[0x2E], b[24]);
    EXPECT_EQ(n[0x2F], b[25]);
    EXPECT_EQ(n[0x30], b[23]);
    EXPECT_EQ(n[0x31], b[27]);
    EXPECT_EQ(n[0x32], 0x40 - 0x20);
    EXPECT_EQ(n[0x33], b[28]);
    EXPECT_EQ(n[0x34], b[29]);
    EXPECT_EQ(n[0x35], b[30]);
    // Bytes 31 and 32 are inverted: 0 becomes 1, and 5 becomes 0 just as 1 does. The portamento
    // test below takes each of them the other way round.
    EXPECT_EQ(n[0x36], 1); // B31 = 0
    EXPECT_EQ(n[0x37], 0); // B32 = 5
    EXPECT_EQ(n[0x38], 1);
    EXPECT_EQ(n[0x39], Curve(14, b[33]));
    EXPECT_EQ(n[0x3A], 1);
    EXPECT_EQ(n[0x3B], 2);
    for (int k = 0x3C; k < 0x40; ++k) {
        EXPECT_EQ(n[k], 0) << k;
    }
    EXPECT_EQ(n[0x40], b[12]);
    EXPECT_EQ(n[0x41], 3);
    for (int k = 0x42; k < kNewCommonDataLength; ++k) {
        EXPECT_EQ(n[k], 0) << k;
    }
}

TEST(ConvertOldCommon, BenderRangeDownAndPortamento) {
    struct Case {
        int b26, down;
    };
    // From 0x10 to 0x40 the new value is the distance below 0x40: 0x28 gives 0x18. Outside that
    // span the result is 0; plain subtraction would turn 0x0F into 0x31 and make 0x41 negative.
    for (const Case c : {Case{0x0F, 0}, Case{0x10, 0x30}, Case{0x28, 0x18}, Case{0x40, 0},
                         Case{0x41, 0}, Case{0, 0}}) {
        EXPECT_EQ(ConvertOldCommon(Common({{26, c.b26}}))[0x32], c.down) << c.b26;
    }
    const auto on = ConvertOldCommon(Common({{31, 1}, {32, 0}}));
    EXPECT_EQ(on[0x36], 0);
    EXPECT_EQ(on[0x37], 1);
}

TEST(ConvertOldCommon, ChorusByType) {
    const int x = 40, rate = 70;
    // Blends curve p into curve q: at x = 0 the result is p alone, at 64 it is q alone, and above
    // 64 it runs on past q. With x = 40 the weight is 40 / 64 = 0.625. nearbyint rounds halves to
    // even in the default rounding mode.
    const auto interpolate = [&](int p, int q) {
        const double a = Curve(p, x), c = Curve(q, x);
        return int(std::nearbyint(a + (c - a) * x / 64.0));
    };
    const auto t0 = ConvertOldCommon(Common({{17, 0}, {19, x}, {20, rate}}));
    EXPECT_EQ(t0[0x24], 0x45);
    EXPECT_EQ(t0[0x22], Curve(1, rate));
    EXPECT_EQ(t0[0x23], interpolate(2, 3));
    const auto t1 = ConvertOldCommon(Common({{17, 1}, {19, x}, {20, rate}}));
    EXPECT_EQ(t1[0x24], 0x0A);
    EXPECT_EQ(t1[0x22], Curve(4, rate));
    // Type 1 has no second curve; its one curve is scaled by x / 64.
    EXPECT_EQ(t1[0x23], int(std::nearbyint(Curve(5, x) * x / 64.0)));
    // 3 and 127 stand for type bytes beyond the known ones, which are treated like type 2.
    for (int type : {2, 3, 127}) {
        const auto t = ConvertOldCommon(Common({{17, type}, {19, x}, {20, rate}}));
        EXPECT_EQ(t[0x24], 0x14);
        EXPECT_EQ(t[0x22], Curve(6, rate));
        // Above 64 the blend extrapolates and can pass the 7-bit limit, so it is capped at 0x7F.
        EXPECT_EQ(t[0x23], std::min(interpolate(8, 7), 0x7F));
    }
    // Halves go to the even neighbour: every depth whose product ends in .5 is checked.
    int halves = 0;
    for (int d = 1; d < 128; ++d) {
        const double exact = Curve(5, d) * d / 64.0;
        // Dividing by 64 is exact in a double, so comparing the fraction with 0.5 is reliable. A
        // product of 2.5 must give 2 and one of 3.5 must give 4.
        if (exact - std::floor(exact) == 0.5) {
            const int low = int(std::floor(exact));
            EXPECT_EQ(ConvertOldCommon(Common({{17, 1}, {19, d}}))[0x23],
                      low % 2 == 0 ? low : low + 1)
                << d;
            ++halves;
        }
    }
    // Without a single half the loop would have checked nothing and still passed.
    EXPECT_GT(halves, 0);
    // Only 7 bits of the depth count.
    EXPECT_EQ(ConvertOldCommon(Common({{17, 1}, {19, 0x80 | x}}))[0x23], t1[0x23]);
}

TEST(ConvertOldCommon, ReverbByType) {
    struct Case {
        int b13, type, damp, curve; // curve -1: the time is copied
    };
    // Several old types fall together: 0 and 1 both become type 1 but keep apart through their
    // damping value and time curve, while 3, 4 and 5 all become type 3 with the time unchanged.
    const Case cases[] = {{0, 1, 0x0C, 10}, {1, 1, 0x10, 11}, {2, 2, 0x11, 12}, {3, 3, 0x0D, -1},
                          {4, 3, 0x0D, -1}, {5, 3, 0x0D, -1}, {6, 6, 0x11, 13}, {7, 7, 0x11, 13}};
    const int time = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b13);
        const auto n = ConvertOldCommon(Common({{13, c.b13}, {15, time}}));
        EXPECT_EQ(n[0x27], c.type);
        EXPECT_EQ(n[0x2A], c.damp);
        EXPECT_EQ(n[0x29], c.curve < 0 ? time : Curve(c.curve, time));
    }
}

// ---- tone ----------------------------------------------------------------------------------

struct ToneRun {
    std::array<std::uint8_t, kNewToneDataLength> t;
    bool external = false;
};

ToneRun Tone(const Bytes& b, int model = 1) {
    // New sources on each call keep an answer given for one tone from reaching the next test. The
    // asker always returns 0, which means no selection.
    ExternalSources sources;
    ToneRun r;
    r.t = ConvertOldTone(
        b, model, sources, [](int) { return 0; }, r.external);
    return r;
}

Bytes ToneData(std::initializer_list<std::pair<int, int>> set, int model = 1) {
    // The offsets are not checked against the length, so a pair must fit the model's data: 115
    // bytes for model 1, 116 for model 2 and 117 for model 3.
    Bytes b = OldToneData(model, 5);
    for (auto [k, v] : set) {
        b[std::size_t(k)] = static_cast<std::uint8_t>(v);
    }
    return b;
}

TEST(ConvertOldTone, FixedAndCopiedRows) {
    // Settings that take the plain branches of the conditional rows.
    const Bytes b =
        ToneData({{98, 0},  {99, 5},  {97, 0},   {38, 0},  {39, 7},   {49, 1},  {50, 2},  {94, 4},
                  {95, 0},  {56, 40}, {57, 60},  {58, 9},  {64, 60},  {61, 3},  {62, 20}, {80, 14},
                  {81, 0},  {102, 7}, {103, 15}, {65, 2},  {67, 4},   {69, 90}, {105, 3}, {107, 8},
                  {109, 0}, {66, 0},  {68, 1},   {70, 64}, {72, 126}, {90, 2},  {34, 2},  {45, 5},
                  {73, 2},  {76, 1},  {75, 101}, {93, 10}, {6, 0},    {7, 99}});
    // An n-pair is one value spread over two bytes, high nibble first: bytes 98 and 99 hold 0 and
    // 5, which is 05h, and bytes 49 and 50 hold 1 and 2, which is 12h.
    const auto t = Tone(b).t;
    EXPECT_EQ(t[0x00], b[3]);
    EXPECT_EQ(t[0x05], 2);
    EXPECT_EQ(t[0x06], b[4]);
    EXPECT_EQ(t[0x07], 2);
    EXPECT_EQ(t[0x08], b[5] % 16);
    EXPECT_EQ(t[0x09], 0);            // B97
    EXPECT_EQ(t[0x0A], Curve(15, 5)); // w = 05h, mode 0 -> curve 15
    EXPECT_EQ(t[0x0B], 0);
    EXPECT_EQ(t[0x0C], 1); // B6 = 0 becomes 1
    EXPECT_EQ(t[0x0D], 99);
    EXPECT_EQ(t[0x0E], 0);
    EXPECT_EQ(t[0x0F], 0x7F);
    EXPECT_EQ(t[0x10], 0); // model 1 has no redamper switch
    EXPECT_EQ(t[0x11], b[8]);
    EXPECT_EQ(t[0x12], b[9]);
    EXPECT_EQ(t[0x13], 1);
    EXPECT_EQ(t[0x14], 1);
    EXPECT_EQ(t[0x2D], 2); // waveform 0..3 copied
    EXPECT_EQ(t[0x2E], b[36]);
    EXPECT_EQ(t[0x2F], Curve(24, b[37]));
    EXPECT_EQ(t[0x30], b[35]);
    EXPECT_EQ(t[0x31], 7); // delay n-pair 0, 7
    EXPECT_EQ(t[0x32], b[40]);
    EXPECT_EQ(t[0x33], b[41]);
    EXPECT_EQ(t[0x34], 0);
    EXPECT_EQ(t[0x35], 6); // waveform 5 -> 6
    EXPECT_EQ(t[0x36], b[47]);
    EXPECT_EQ(t[0x37], Curve(24, b[48]));
    EXPECT_EQ(t[0x38], b[46]);
    EXPECT_EQ(t[0x39], 0x12); // delay n-pair 1, 2
    EXPECT_EQ(t[0x3A], b[51]);
    EXPECT_EQ(t[0x3B], b[52]);
    EXPECT_EQ(t[0x3C], 0);
    // Three rows subtract an offset from the old scale: 40 - 16 = 24, 60 - 14 = 46 and, at 0x41,
    // 60 - 52 = 8. The next test covers old values too small for that.
    EXPECT_EQ(t[0x3D], 40 - 16);
    EXPECT_EQ(t[0x3E], 60 - 14);
    EXPECT_EQ(t[0x3F], RandomPitchMap[9]);
    EXPECT_EQ(t[0x40], b[59]);
    EXPECT_EQ(t[0x41], 60 - 52);
    EXPECT_EQ(t[0x42], Curve(30, b[60]));
    // These rows run the other way round on the new scale, 14 minus the old value, so 3 becomes
    // 11. An old value above 14, such as 20 in the next row, gives 7, the middle of 0..14.
    EXPECT_EQ(t[0x43], 14 - 3);
    EXPECT_EQ(t[0x44], 7); // above 14
    EXPECT_EQ(t[0x45], b[63]);
    // Bytes 65, 67 and 69, and likewise 105, 107 and 109, drop values below 4 to 0 and keep the
    // rest: 2 and 3 become 0, while 4, 8 and 90 stay.
    EXPECT_EQ(t[0x46], 0); // below 4
    EXPECT_EQ(t[0x47], 4);
    EXPECT_EQ(t[0x48], 90);
    EXPECT_EQ(t[0x49], b[71]);
    // Levels from 1 up move down by one, 64 to 63 and 126 to 125. An old 0 cannot do that and
    // takes the centre instead.
    EXPECT_EQ(t[0x4A], 0x3F); // level 0 -> centre
    EXPECT_EQ(t[0x4B], 0);
    EXPECT_EQ(t[0x4C], 63);
    EXPECT_EQ(t[0x4D], 125);
    EXPECT_EQ(t[0x4E], Curve(25, b[42]));
    EXPECT_EQ(t[0x4F], Curve(25, b[53]));
    // Byte 73 is recoded, not copied: 2 becomes 3 here, and the next test has 1 staying 1 and 3
    // becoming 0.
    EXPECT_EQ(t[0x50], 3); // B73 = 2
    EXPECT_EQ(t[0x51], Curve(28, b[74]));
    EXPECT_EQ(t[0x52], b[77]);
    // Byte 76 chooses the divisor. At 1 the old 101 is halved to 50; at 0 it is quartered to 25,
    // as the next test checks. Both divisions drop the remainder.
    EXPECT_EQ(t[0x53], 101 / 2); // B76 = 1
    EXPECT_EQ(t[0x54], 0x32);
    EXPECT_EQ(t[0x55], Curve(29, b[83]));
    EXPECT_EQ(t[0x56], b[78]);
    EXPECT_EQ(t[0x57], Curve(30, b[79]));
    EXPECT_EQ(t[0x58], 0);  // 14 - 14
    EXPECT_EQ(t[0x59], 14); // 14 - 0
    EXPECT_EQ(t[0x5A], b[82]);
    EXPECT_EQ(t[0x5B], b[84]);
    EXPECT_EQ(t[0x5C], b[86]);
    EXPECT_EQ(t[0x5D], b[88]);
    EXPECT_EQ(t[0x5E], 3); // B90 below 4
    EXPECT_EQ(t[0x5F], b[85]);
    EXPECT_EQ(t[0x60], b[87]);
    EXPECT_EQ(t[0x61], b[89]);
    EXPECT_EQ(t[0x62], b[91]);
    EXPECT_EQ(t[0x63], Curve(26, b[43]));
    EXPECT_EQ(t[0x64], Curve(26, b[54]));
    EXPECT_EQ(t[0x65], Curve(31, b[92]));
    EXPECT_EQ(t[0x66], 3);
    EXPECT_EQ(t[0x67], 0x3C);
    EXPECT_EQ(t[0x68], 8); // bias B93 = 10
    EXPECT_EQ(t[0x69], b[100]);
    EXPECT_EQ(t[0x6A], Curve(30, b[101]));
    EXPECT_EQ(t[0x6B], 7);
    EXPECT_EQ(t[0x6C], 7); // 15 is above 14
    EXPECT_EQ(t[0x6D], b[104]);
    EXPECT_EQ(t[0x6E], 0);
    EXPECT_EQ(t[0x6F], 8);
    EXPECT_EQ(t[0x70], 0);
    EXPECT_EQ(t[0x71], Curve(32, b[111]));
    EXPECT_EQ(t[0x72], Curve(33, b[106]));
    EXPECT_EQ(t[0x73], Curve(33, b[108]));
    EXPECT_EQ(t[0x74], Curve(33, b[110]));
    EXPECT_EQ(t[0x75], Curve(27, b[44]));
    EXPECT_EQ(t[0x76], Curve(27, b[55]));
    EXPECT_EQ(t[0x77], 0x40); // pan n-pair 4, 0
    EXPECT_EQ(t[0x78], b[96]);
    EXPECT_EQ(t[0x79], 0);
    EXPECT_EQ(t[0x7A], 0x40);
    EXPECT_EQ(t[0x7B], 0x3F);
    EXPECT_EQ(t[0x7C], 0x3F);
    EXPECT_EQ(t[0x7D], 0); // model 1
    EXPECT_EQ(t[0x7E], Curve(34, b[112]));
    // The last two rows cross over: 0x7F takes old byte 114 and 0x80 takes old byte 113.
    EXPECT_EQ(t[0x7F], Curve(34, b[114]));
    EXPECT_EQ(t[0x80], Curve(34, b[113]));
}

TEST(ConvertOldTone, ConditionalRows) {
    // Tone delay: mode above 1 keeps the time; n-pair 128 and more gives mode 5, time 0.
    auto t = Tone(ToneData({{97, 3}, {98, 2}, {99, 1}})).t;
    // Here the pair 2, 1 goes over unchanged as 21h. With mode 0, as in the test above, it passes
    // through curve 15.
    EXPECT_EQ(t[0x09], 3);
    EXPECT_EQ(t[0x0A], 0x21);
    t = Tone(ToneData({{97, 1}, {98, 8}, {99, 0}})).t;
    // The pair 8, 0 is 8 * 16 = 128, one more than a data byte can hold, so it is expressed by the
    // mode instead of the time.
    EXPECT_EQ(t[0x09], 5);
    EXPECT_EQ(t[0x0A], 0);
    // LFO delay 128 switches the fade mode two on.
    t = Tone(ToneData({{38, 8}, {39, 0}, {40, 1}, {49, 8}, {50, 0}, {51, 0}})).t;
    EXPECT_EQ(t[0x31], 0);
    EXPECT_EQ(t[0x32], 3);
    EXPECT_EQ(t[0x39], 0);
    EXPECT_EQ(t[0x3A], 2);
    // The old random pan setting.
    t = Tone(ToneData({{94, 8}, {95, 0}})).t;
    EXPECT_EQ(t[0x77], 0x40);
    EXPECT_EQ(t[0x79], 0x20);
    // Defaults for values below the old scales' offsets.
    t = Tone(ToneData({{56, 15}, {57, 13}, {58, 16}, {64, 51}, {73, 1}, {76, 0}, {75, 101}})).t;
    // The defaults match what an old value of 64 would give: 64 - 16 = 0x30, 64 - 14 = 0x32 and 64
    // - 52 = 0x0C. Plain subtraction would go negative for 15, 13 and 51.
    EXPECT_EQ(t[0x3D], 0x30);
    EXPECT_EQ(t[0x3E], 0x32);
    // 16 is one past the last index of the random pitch map, so it must give 0 and not be looked
    // up.
    EXPECT_EQ(t[0x3F], 0);
    EXPECT_EQ(t[0x41], 0x0C);
    EXPECT_EQ(t[0x50], 1);
    EXPECT_EQ(t[0x53], 101 / 4);
    EXPECT_EQ(Tone(ToneData({{73, 3}})).t[0x50], 0);
    // The random pitch map.
    for (int v = 0; v < 16; ++v) {
        EXPECT_EQ(Tone(ToneData({{58, v}})).t[0x3F], RandomPitchMap[std::size_t(v)]);
    }
    EXPECT_EQ(RandomPitchMap[15], 30);
    // The bias level table.
    const int bias[16] = {4, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 10, 7};
    // The table rises up to index 14. Index 15 breaks the pattern and returns to 7, the value of
    // the middle entries.
    for (int v = 0; v < 16; ++v) {
        EXPECT_EQ(Tone(ToneData({{93, v}})).t[0x68], bias[v]) << v;
    }
    // Velocity range upper 0 becomes 1; lower 5 is kept.
    t = Tone(ToneData({{6, 5}, {7, 0}})).t;
    EXPECT_EQ(t[0x0C], 5);
    EXPECT_EQ(t[0x0D], 1);
}

TEST(ConvertOldTone, RowsThatDependOnTheModel) {
    for (int model = 1; model <= 3; ++model) {
        SCOPED_TRACE(model);
        Bytes b = OldToneData(model, 9);
        // Offsets 115 and 116 exist only in the longer records of the later models, so each is
        // written only where the data reaches that far.
        if (model >= 2) {
            b[115] = 1;
        }
        if (model == 3) {
            b[116] = 1;
        }
        const auto t = Tone(b, model).t;
        EXPECT_EQ(t[0x10], model == 3 ? 1 : 0);
        EXPECT_EQ(t[0x7D], model >= 2 ? 2 : 0);
    }
}

TEST(ConvertOldTone, ControllerMatrix) {
    struct Case {
        int d, dest, curve;
    };
    const Case cases[] = {{0, 0, -1},   {1, 1, 17},   {2, 2, 18},   {3, 3, 19},   {4, 4, 20},
                          {5, 9, 20},   {6, 10, 20},  {7, 11, 21},  {8, 12, 21},  {9, 13, 22},
                          {10, 14, 22}, {11, 17, 16}, {12, 18, 16}, {13, 13, -1}, {40, 40, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        // Byte 76 matters to destination 3 alone. Running every destination with both settings
        // shows that the others ignore it.
        for (int resonant : {0, 1}) {
            Bytes b = ToneData({{76, resonant}});
            // The twelve slots are destination and depth pairs, from byte 10 in the old data and
            // from 0x15 in the new. The depths run from 10 to 109 in steps of 9, so slots that
            // were mixed up would differ wherever a curve tells their depths apart.
            for (int j = 0; j < 12; ++j) {
                b[std::size_t(10 + 2 * j)] = static_cast<std::uint8_t>(c.d);
                b[std::size_t(11 + 2 * j)] = static_cast<std::uint8_t>(10 + 9 * j);
            }
            const auto t = Tone(b).t;
            for (int j = 0; j < 12; ++j) {
                const int v = 10 + 9 * j;
                // Where no curve belongs to the destination, the depth is the centre whatever the
                // old value was, so the slot has no effect.
                int depth = c.curve < 0 ? 0x3F : Curve(c.curve, v);
                if (c.d == 3 && resonant == 0) {
                    // Halves the distance from the centre: a curve value of 103 would become (103
                    // + 63) / 2 = 83.
                    depth = (depth + 0x3F) / 2;
                }
                EXPECT_EQ(t[std::size_t(0x15 + 2 * j)], c.dest) << j;
                EXPECT_EQ(t[std::size_t(0x16 + 2 * j)], depth) << j;
            }
        }
    }
}

TEST(ConvertOldTone, InternalWaves) {
    struct Case {
        int hi, lo, group, number;
    };
    // n-pair 0 -> wave 0; 16 -> 101 (group 1); 50 -> 264 (group 2 wave 8); 151 -> 10;
    // 152 and above are not old waves: wave 0 of group 1.
    const Case cases[] = {{0, 0, 1, 0},  {1, 0, 1, 104}, {0, 15, 1, 101}, {3, 2, 2, 264 - 256},
                          {9, 7, 1, 10}, {9, 8, 1, 0},   {15, 15, 1, 0}};
    for (const Case& c : cases) {
        const auto r = Tone(ToneData({{0, 0}, {1, c.hi}, {2, c.lo}}));
        EXPECT_FALSE(r.external);
        EXPECT_EQ(r.t[0x01], 0);
        EXPECT_EQ(r.t[0x02], c.group) << c.hi << "," << c.lo;
        // The new wave number is split into two nibbles, high one first. Numbers from 256 on
        // belong to group 2 and are counted from 0 again there, so 264 is stored as 0 and 8.
        EXPECT_EQ(r.t[0x03] * 16 + r.t[0x04], c.number) << c.hi << "," << c.lo;
    }
    EXPECT_EQ(OldWaveMap.size(), 152u);
    EXPECT_EQ(OldWaveMap[17], 145);
    EXPECT_EQ(OldWaveMap[151], 10);
    for (std::uint16_t n : OldWaveMap) {
        // Both conditions test the same split at 256: a group 1 number must be below 255, and a
        // group 2 number, less 256, below 193.
        EXPECT_LT(n < 256 ? n : n - 256, n < 256 ? 255 : 193); // a wave the group has
    }
}

TEST(ConvertOldTone, ExternalWavesAskOncePerSource) {
    ExternalSources sources;
    std::vector<int> asked;
    // Records each question, so the test can see which kinds were asked about and in what order.
    const ExternalWaveAsker ask = [&](int kind) {
        asked.push_back(kind);
        return kind == 1 ? 7 : 200; // an answer outside 0..127 counts as no selection
    };
    struct Step {
        int b0, source, group;
    };
    // The numbering crosses over: old source 1 becomes 2 and old source 2 becomes 1. The question
    // uses the new number.
    const Step steps[] = {{1, 2, 0}, {2, 1, 7}, {1, 2, 0}, {2, 1, 7}};
    for (const Step& s : steps) {
        // Cleared for each step, so the flag must also be raised when the group comes from a
        // remembered answer.
        bool external = false;
        const auto t =
            ConvertOldTone(ToneData({{0, s.b0}, {1, 0x35}, {2, 0x6A}}), 2, sources, ask, external);
        EXPECT_TRUE(external);
        EXPECT_EQ(t[0x01], s.source);
        EXPECT_EQ(t[0x02], s.group);
        // For external waves the two number bytes are copied as they are; they do not go through
        // OldWaveMap.
        EXPECT_EQ(t[0x03], 0x35);
        EXPECT_EQ(t[0x04], 0x6A);
    }
    // Four tones lead to two questions. The rejected 200 is remembered as group 0 as well,
    // otherwise the third step would ask about kind 2 again.
    EXPECT_EQ(asked, (std::vector<int>{2, 1}));
    EXPECT_EQ(sources.group[1], 7);
    EXPECT_EQ(sources.group[2], 0);
}

TEST(ConvertOldTone, DamagedBytesStayDataBytes) {
    // Values only a damaged file holds (top bits set, n-pairs above 128) never leave a byte
    // of 80h or more in the new tone.
    for (std::uint8_t fill : std::initializer_list<std::uint8_t>{0x7F, 0xFF, 0x8F}) {
        // 117 bytes is the longest tone record, so no model runs out of data and reads zeros where
        // the fill should be.
        const Bytes b(117, fill);
        for (int model = 1; model <= 3; ++model) {
            ExternalSources sources;
            bool external = false;
            const auto t = ConvertOldTone(b, model, sources, {}, external);
            for (std::uint8_t v : t) {
                // A byte of 80h or more inside a SysEx message is a status byte and would break
                // the message apart.
                ASSERT_LT(v, 0x80);
            }
        }
        for (std::uint8_t v : ConvertOldCommon(Bytes(34, fill))) {
            ASSERT_LT(v, 0x80);
        }
    }
    // Short data reads as zeros.
    ExternalSources sources;
    bool external = false;
    // Row 0x0F is the constant 0x7F, so finding it shows that the conversion filled the tone even
    // without input.
    EXPECT_EQ(ConvertOldTone(Bytes{}, 1, sources, {}, external)[0x0F], 0x7F);
}

// ---- whole files ---------------------------------------------------------------------------

TEST(ImportOldPatches, SignaturesOfTheThreeModels) {
    for (int model = 1; model <= 3; ++model) {
        const OldModel& m = *OldModelOf(model);
        const Bytes patch = MakeOldPatches(model, 1);
        ASSERT_EQ(patch.size(), std::size_t(m.recordLength));
        EXPECT_EQ(OldPatchSignature(patch), m.signature);
    }
    EXPECT_EQ(OldModelOf(1)->label, "80 #");
    EXPECT_EQ(OldModelOf(2)->label, "880 #");
    EXPECT_EQ(OldModelOf(3)->label, "1000 #");
    // A number outside the three models gives null, so the result must be checked before it is
    // dereferenced wherever the number is not known to be valid.
    EXPECT_EQ(OldModelOf(4), nullptr);
    // The 46 12 must be at least 3 bytes after its F0 41.
    EXPECT_EQ(OldPatchSignature(Bytes{0xF0, 0x41, 0x46, 0x12, 0x00, 0x46, 0x12}), "1.6/");
    // The 46 ends the data without its 12, so no signature is formed and the string is empty.
    EXPECT_EQ(OldPatchSignature(Bytes{0xF0, 0x41, 0x10, 0x46}), "");
}

TEST(ImportOldPatches, SixtyFourPatchesBecomeUserPatches) {
    for (int model = 1; model <= 3; ++model) {
        SCOPED_TRACE(model);
        const Bytes input = MakeOldPatches(model, 64);
        Bytes out;
        std::vector<std::string> shown;
        MemorySource source(input);
        const ImportResult r = ImportOldPatches(source, out, {}, kDefaultSysExHeader,
                                                [&](const std::string& s) { shown.push_back(s); });
        EXPECT_EQ(r.patches, 64);
        EXPECT_FALSE(r.externalWaves);
        EXPECT_FALSE(r.extraIgnored);
        ASSERT_EQ(out.size(), 64u * kPatchLength);
        ASSERT_EQ(shown.size(), 64u);
        EXPECT_EQ(shown.back(), "Importing JV-" + std::string(OldModelOf(model)->label) + "064");
        const auto messages = testing::SplitMessages(out);
        // Each new patch is one common message followed by four tone messages.
        ASSERT_EQ(messages.size(), 64u * 5);
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const Bytes& m = messages[i];
            ASSERT_TRUE(testing::IsValidRolandMessage(m)) << i;
            EXPECT_EQ(m[5], 0x11);
            EXPECT_EQ(m[6], i / 5);
            // Bytes 5 to 8 are the address and the data starts at byte 9. Message 7 is patch 1,
            // since 7 / 5 = 1, and its second tone, since 7 % 5 = 2, so byte 7 is 0x10 + 2 * 1 =
            // 0x12.
            EXPECT_EQ(m[7], i % 5 == 0 ? 0 : 0x10 + 2 * (i % 5 - 1));
        }
        // The data are the conversions of the old messages.
        const auto old = testing::SplitMessages(input);
        // The second patch is compared, which also shows that the importer moved on correctly
        // after the first. Message 5 is its common part and message 7 its second tone.
        const auto common = ConvertOldCommon(ByteView(old[5]).subspan(9, 34));
        EXPECT_TRUE(std::equal(common.begin(), common.end(), messages[5].begin() + 9));
        ExternalSources sources;
        bool external = false;
        // The 11 bytes taken off are the 9 before the data plus the checksum and the closing F7.
        const auto tone = ConvertOldTone(ByteView(old[7]).subspan(9, old[7].size() - 11), model,
                                         sources, {}, external);
        EXPECT_TRUE(std::equal(tone.begin(), tone.end(), messages[7].begin() + 9));
    }
}

TEST(ImportOldPatches, MoreThan128PatchesStopAt128) {
    const Bytes input = MakeOldPatches(2, 130);
    Bytes out;
    const ImportResult r = ImportOldPatches(input, out, {});
    EXPECT_EQ(r.patches, 128);
    EXPECT_TRUE(r.extraIgnored);
    EXPECT_EQ(out.size(), 128u * kPatchLength);
    Bytes exact;
    // A file that ends exactly at the limit has nothing left over, so the flag must stay off.
    const ImportResult e = ImportOldPatches(MakeOldPatches(2, 128), exact, {});
    EXPECT_EQ(e.patches, 128);
    EXPECT_FALSE(e.extraIgnored);
}

TEST(ImportOldPatches, JunkAndBrokenPatchesAreSkipped) {
    const Bytes one = MakeOldPatches(3, 1);
    // Another message first: windows that match nothing are skipped up to their first F7.
    Bytes input{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    input.insert(input.end(), one.begin(), one.end());
    // A patch with a tone a byte short, then a good one, then one cut off by the end.
    Bytes broken = one;
    // A model 3 patch is 45 bytes of common message and then 128 for each tone, so byte 200 falls
    // within the second tone. Its message ends one byte early.
    broken.erase(broken.begin() + 200);
    input.insert(input.end(), broken.begin(), broken.end());
    input.insert(input.end(), one.begin(), one.end());
    // 300 bytes stop just before the F7 of the second tone.
    input.insert(input.end(), one.begin(), one.begin() + 300);
    Bytes out;
    const ImportResult r = ImportOldPatches(input, out, {});
    // The good patches before and after the broken one both count, so the search has to pick up
    // again after a failure without losing the next patch.
    EXPECT_EQ(r.patches, 2);
    EXPECT_EQ(out.size(), 2u * kPatchLength);
}

TEST(ImportOldPatches, ExternalWavesAreReported) {
    std::vector<Bytes> tones;
    for (int t = 0; t < 4; ++t) {
        tones.push_back(OldToneData(1, std::uint8_t(t)));
    }
    tones[0][0] = 2; // a PCM card wave
    Bytes input = MakeOldPatch(1, OldCommonData(1), tones);
    // The same tone blocks serve for the second patch: tone 1 goes back to an internal wave and
    // tone 3 now needs the card.
    tones[0][0] = 0;
    tones[2][0] = 2; // a later patch's tone of the same source
    const Bytes second = MakeOldPatch(1, OldCommonData(2), tones);
    input.insert(input.end(), second.begin(), second.end());
    testing::ScriptedDialogs dialogs;
    dialogs.waveAnswers = {12};
    Bytes out;
    const ImportResult r = ImportOldPatches(
        input, out, [&](int kind) { return AskExternalWave(dialogs, nullptr, kind); });
    EXPECT_EQ(r.patches, 2);
    EXPECT_TRUE(r.externalWaves);
    // One question serves both patches, so an answer lasts for the whole import and not just for
    // one patch.
    ASSERT_EQ(dialogs.waveKinds, std::vector<int>{1});
    const auto messages = testing::SplitMessages(out);
    EXPECT_EQ(messages[1][9 + 1], 1);  // wave source PCM
    EXPECT_EQ(messages[1][9 + 2], 12); // the group chosen
    // Message 8 is 5 + 3: the five messages of patch 1, then the common part and two tones of
    // patch 2.
    EXPECT_EQ(messages[8][9 + 2], 12); // patch 2, tone 3
}

TEST(ImportOldPatches, NothingRecognisableGivesNothing) {
    std::vector<Bytes> inputs{Bytes{}, Bytes(1, 0xF0), Bytes(5000, 0xF0), Bytes(5000, 0x41),
                              testing::MakePatch(ModelJV1080)};
    Bytes pairs;
    for (int i = 0; i < 2000; ++i) {
        // Thousands of possible starts precede the one 46 12 at the end, so the search has to cope
        // with many candidates that never become a patch.
        pairs.insert(pairs.end(), {0xF0, 0x41});
    }
    pairs.insert(pairs.end(), {0x46, 0x12});
    inputs.push_back(pairs);
    for (const Bytes& in : inputs) {
        Bytes out;
        EXPECT_EQ(ImportOldPatches(in, out, {}).patches, 0);
        EXPECT_TRUE(out.empty());
    }
}

// ---- the external-wave question ------------------------------------------------------------

TEST(ExternalWaveQuestion, TextsAndChoices) {
    EXPECT_EQ(ExternalWaveInfo(1),
              "A reference to an external waveform (belonging to a PCM card) has been detected. "
              "Please select its source from the list.");
    EXPECT_EQ(ExternalWaveInfo(2),
              "A reference to an external waveform (belonging to an expansion board) has been "
              "detected. Please select its source from the list.");
    WaveCards cards;
    ASSERT_TRUE(cards.expansion.AddCard(2, "SR-JV80-02 Orchestral"));
    cards.expansion.AddWave("Violin");
    ASSERT_TRUE(cards.expansion.AddCard(19, "  SR-JV80-19 House  "));
    ASSERT_TRUE(cards.pcm.AddCard(5, "SO-PCM1-05"));
    const auto exp = ExternalWaveChoices(&cards, 2);
    // The choices are the fixed "no selection" line and the two cards; the wave added to the first
    // card is not a choice of its own.
    ASSERT_EQ(exp.size(), 3u);
    EXPECT_EQ(exp[0].text, "000. [no selection]");
    EXPECT_EQ(exp[0].groupId, 0);
    EXPECT_EQ(exp[1].text, "002. SR-JV80-02 Orchestral");
    EXPECT_EQ(exp[1].groupId, 2);
    // The blanks around the card's name are trimmed, and its number is padded to three digits.
    EXPECT_EQ(exp[2].text, "019. SR-JV80-19 House");
    const auto pcm = ExternalWaveChoices(&cards, 1);
    ASSERT_EQ(pcm.size(), 2u);
    EXPECT_EQ(pcm[1].text, "005. SO-PCM1-05");
    // Without card lists the question can still be asked, with "no selection" as the only choice.
    EXPECT_EQ(ExternalWaveChoices(nullptr, 1).size(), 1u);

    testing::ScriptedDialogs dialogs;
    dialogs.waveAnswers = {19, -3, 128};
    EXPECT_EQ(AskExternalWave(dialogs, &cards, 2), 19);
    // Group ids run from 0 to 127, so both -3 and 128, the first value past the end, are turned
    // into 0.
    EXPECT_EQ(AskExternalWave(dialogs, &cards, 2), 0);
    EXPECT_EQ(AskExternalWave(dialogs, &cards, 2), 0);
    ASSERT_EQ(dialogs.waveInfos.size(), 3u);
    EXPECT_EQ(dialogs.waveInfos[0], ExternalWaveInfo(2));
    EXPECT_EQ(dialogs.waveChoices[0].size(), 3u);
}

} // namespace
} // namespace orvex
