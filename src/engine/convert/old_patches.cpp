// The model-46h import: signatures, the common and tone mappings, the wave maps and the
// external-wave question.
#include "engine/convert/old_patches.h"

#include "engine/convert/curves.h"
#include "engine/params/display_rules.h"
#include "engine/params/value_texts.h"
#include "engine/params/wave_cards.h"
#include "engine/sysex/models.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvex {

namespace {

// Finds patches of three older models in a SysEx stream and rewrites each one as a new patch dump.
// ImportOldPatches moves a window over the input and recognises a record by OldPatchSignature, the
// positions of its message headers; the first match fixes the model for the rest of the run.
// ConvertOldCommon and ConvertOldTone then turn one common and four tone blocks into new data
// through the curves and small mapping helpers, and BuildPatchDump frames the result. Answers
// about external waves are held for the whole run, so its tones share them.
constexpr std::array<OldModel, 3> kOldModels{{
    {1, "80 #", 126, 549, "1.4/46.49/172.175/298.301/424.427/"},
    {2, "880 #", 127, 553, "1.4/46.49/173.176/300.303/427.430/"},
    {3, "1000 #", 128, 557, "1.4/46.49/174.177/302.305/430.433/"},
}};
// Each signature above is exactly 34 characters: five "F0 position.46 position/" pairs, counted
// from 1. In the first row the tones start at 46, 172, 298 and 424, 126 bytes apart, and the
// record ends at 45 + 4 * 126 = 549.
constexpr std::size_t kSignatureLength = 34;
// Used while the model is unknown; it must hold the longest record, 557 bytes.
constexpr std::size_t kFirstWindow = 1024;

// clang-format off
constexpr std::uint16_t kOldWaveMap[] = {
      0,  14,  17,  20,  23,  37,  40,  41,  50,  51,  54,  57,  64,  68,  83, 101,
    104, 145, 122, 128, 129, 132, 136, 137, 138, 139, 155, 186, 195, 192, 170, 173,
    196, 158, 159, 183, 207, 208, 209, 211, 236, 237, 248, 251, 254, 218, 212, 235,
    227, 221, 264, 268, 269, 260, 259, 257, 258, 270, 272, 263, 278, 277, 273, 274,
    279, 281, 282, 284, 294, 298, 299, 300, 301, 302, 303, 306, 305, 307, 313, 314,
    310, 312, 308, 327, 322, 324, 325, 323, 332, 336, 337, 338, 339, 344, 345, 346,
    356, 353, 355, 340, 341, 331, 350, 358, 374, 368, 365, 366, 367, 363, 364, 372,
    371, 369, 370, 384, 385, 386, 387, 388, 389, 398, 411, 400, 417, 421, 420, 422,
    412, 392, 393, 394, 402, 403, 410, 407, 328, 329, 330, 342, 343, 354, 347, 375,
      3,   4,   5,   6,   7,   8,   9,  10,
};
// clang-format on
static_assert(std::size(kOldWaveMap) == kOldWaveCount);

// Old data bytes as the mappings read them: 7 bits (a set top bit can only come from a damaged
// file), and 0 past the end of a short message.
class OldBytes {
public:
    explicit OldBytes(ByteView data) : data_(data) {}
    int operator[](std::size_t k) const { return k < data_.size() ? data_[k] & 0x7F : 0; }
    // Two bytes holding one 8-bit value as nibbles, high first.
    int Pair(std::size_t k) const { return ((*this)[k] & 0x0F) * 16 + ((*this)[k + 1] & 0x0F); }

private:
    ByteView data_;
};

// A DT1 data byte has 7 bits; values only damaged old data can produce are held at 7Fh.
template <std::size_t N>
std::array<std::uint8_t, N> ToBytes(const std::array<int, N>& v) {
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = static_cast<std::uint8_t>(std::clamp(v[i], 0, 0x7F));
    }
    return out;
}

// Nearest integer, halves to even.
int RoundEven(double v) {
    // Relies on the default floating-point rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(v));
}

// Moves from curve p to curve q as x grows, both read at x: x = 0 gives p, x = 64 gives q, and
// larger x continues past q. The result can therefore leave 0..127, and ToBytes holds it in range.
int Interpolate(int p, int q, int x) {
    const double a = Curve(p, x);
    const double b = Curve(q, x);
    return RoundEven(a + (b - a) * x / 64.0);
}

// The velocity-time sensitivities run the other way on the new instrument.
int ReversedSensitivity(int v) {
    // Mirrors 0..14 around 7, so 0 gives 14 and 14 gives 0; anything larger becomes the middle
    // value 7.
    return v <= 14 ? 14 - v : 7;
}
// Envelope times below 4 are inaudible on the old instruments and mean "instant" here.
int EnvelopeTime(int v) {
    return v < 4 ? 0 : v;
}
// Old pitch envelope levels are 1-based; 0 is taken as the centre.
int PitchLevel(int v) {
    return v > 0 ? v - 1 : 0x3F;
}

// 6 to 8 have no case of their own and take the default 7, as does anything above 14.
int BiasLevel(int v) {
    switch (v) {
    case 0:
        return 4;
    case 1:
    case 2:
        return 5;
    case 3:
    case 4:
    case 5:
        return 6;
    case 9:
    case 10:
    case 11:
        return 8;
    case 12:
    case 13:
        return 9;
    case 14:
        return 10;
    default:
        return 7;
    }
}

// New value 4 is skipped: old 3 stays 3 and old 4 becomes 5.
int LfoWaveform(int v) {
    return v <= 3 ? v : v + 1;
}

// Old 5..10 become 9..14 and old 11 and 12 become 17 and 18; the rest keep their number.
int MatrixDestination(int d) {
    if (d >= 5 && d <= 10) {
        return d + 4;
    }
    if (d == 11 || d == 12) {
        return d + 6;
    }
    return d;
}

// Here d is the old destination number, before MatrixDestination changes it, and it picks the
// curve for the depth v. Destinations without a curve get 3Fh, the middle value.
int MatrixDepth(int d, int v, bool resonantFilter) {
    switch (d) {
    case 1:
        return Curve(17, v);
    case 2:
        return Curve(18, v);
    case 3: {
        const int depth = Curve(19, v);
        // Without the resonant filter the distance from 3Fh is halved: a depth of 127 becomes (127
        // + 63) / 2 = 95, while 63 stays 63.
        return resonantFilter ? depth : (depth + 0x3F) / 2;
    }
    case 4:
    case 5:
    case 6:
        return Curve(20, v);
    case 7:
    case 8:
        return Curve(21, v);
    case 9:
    case 10:
        return Curve(22, v);
    case 11:
    case 12:
        return Curve(16, v);
    default:
        return 0x3F;
    }
}

// Pads to three digits, so "JV-80 #" and 7 give "JV-80 #007"; the buffer also has room for longer
// numbers.
std::string Numbered(std::string_view label, int n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", n);
    return std::string(label) + digits;
}

} // namespace

const std::array<std::uint16_t, kOldWaveCount> OldWaveMap = [] {
    std::array<std::uint16_t, kOldWaveCount> a{};
    std::copy(std::begin(kOldWaveMap), std::end(kOldWaveMap), a.begin());
    return a;
}();

const std::array<std::uint8_t, 16> RandomPitchMap{0,  5,  10, 11, 12, 13, 14, 16,
                                                  19, 20, 21, 22, 23, 24, 26, 30};

// Relies on kOldModels being ordered by number from 1; other numbers give null.
const OldModel* OldModelOf(int number) {
    return number >= 1 && number <= 3 ? &kOldModels[static_cast<std::size_t>(number - 1)] : nullptr;
}

// Lists each F0 41 in the window with the first 46 12 at least three bytes after it, as 1-based
// positions. A window starting F0 41 xx 46 12 begins "1.4/". Stray or missing bytes shift the
// later positions, so comparing the text checks the layout of a whole record at once.
std::string OldPatchSignature(ByteView w) {
    std::string signature;
    const std::size_t n = w.size();
    std::size_t j = 0; // the 46 12 found last; only moves forward as the F0 41 does
    bool haveJ = false;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (w[i] != 0xF0 || w[i + 1] != 0x41) {
            continue;
        }
        // A 46 12 already found is reused while it still lies at least three bytes after this F0,
        // so j need not go back.
        if (!haveJ || j < i + 3) {
            j = std::max(j, i + 3);
            while (j + 1 < n && !(w[j] == 0x46 && w[j + 1] == 0x12)) {
                ++j;
            }
            // No 46 12 is left, so later F0 41 pairs could not be completed either.
            if (j + 1 >= n) {
                break;
            }
            haveJ = true;
        }
        signature += std::to_string(i + 1) + "." + std::to_string(j + 1) + "/";
    }
    return signature;
}

// Indexes into n are offsets in the new common data, indexes into b offsets in the old. Entries
// not assigned stay 0, and values are held to 7 bits only at the end, by ToBytes, so steps in
// between may overshoot.
std::array<std::uint8_t, kNewCommonDataLength> ConvertOldCommon(ByteView old) {
    const OldBytes b(old);
    std::array<int, kNewCommonDataLength> n{};
    for (std::size_t k = 0; k < 12; ++k) {
        n[k] = b[k];
    }
    constexpr int efxParams[12] = {0, 0x0F, 0, 0x0F, 7, 1, 0x0F, 7, 1, 0x0F, 0x7F, 0};
    for (std::size_t k = 0; k < 12; ++k) {
        n[0x0D + k] = efxParams[k];
    }
    n[0x1A] = n[0x1B] = n[0x1C] = 0x7F;
    n[0x1E] = n[0x20] = 0x3F;
    n[0x21] = Curve(0, b[18]);

    const int x = b[19];
    // b[17] picks both the code in 24h and the curves for the two values before it; values above 1
    // share the last branch.
    if (b[17] == 0) {
        n[0x24] = 0x45;
        n[0x22] = Curve(1, b[20]);
        n[0x23] = Interpolate(2, 3, x);
    } else if (b[17] == 1) {
        n[0x24] = 0x0A;
        n[0x22] = Curve(4, b[20]);
        // Scales the curve value by x / 64: x = 64 leaves it unchanged and x = 127 nearly doubles
        // it, with ToBytes capping the result.
        n[0x23] = RoundEven(Curve(5, x) * x / 64.0);
    } else {
        n[0x24] = 0x14;
        n[0x22] = Curve(6, b[20]);
        n[0x23] = std::min(Interpolate(8, 7, x), 0x7F);
    }
    n[0x25] = Curve(9, b[21]);
    n[0x26] = b[22];

    // b[13] picks the curve that b[15] goes through. Old 3, 4 and 5 merge into new 3 and keep
    // b[15] unchanged, while 6 and up keep their own number.
    switch (b[13]) {
    case 0:
        n[0x27] = 1, n[0x2A] = 0x0C, n[0x29] = Curve(10, b[15]);
        break;
    case 1:
        n[0x27] = 1, n[0x2A] = 0x10, n[0x29] = Curve(11, b[15]);
        break;
    case 2:
        n[0x27] = 2, n[0x2A] = 0x11, n[0x29] = Curve(12, b[15]);
        break;
    case 3:
    case 4:
    case 5:
        n[0x27] = 3, n[0x2A] = 0x0D, n[0x29] = b[15];
        break;
    default:
        n[0x27] = b[13], n[0x2A] = 0x11, n[0x29] = Curve(13, b[15]);
        break;
    }
    n[0x28] = b[14];
    n[0x2B] = b[16];
    n[0x2C] = 0x07; // tempo 120 as two nibbles
    n[0x2D] = 0x08;
    n[0x2E] = b[24];
    n[0x2F] = b[25];
    n[0x30] = b[23];
    n[0x31] = b[27];
    // Reverses the range 10h..40h into 30h..0; values outside it give 0 instead of a negative or
    // oversized result.
    n[0x32] = b[26] >= 0x10 && b[26] <= 0x40 ? 0x40 - b[26] : 0;
    n[0x33] = b[28];
    n[0x34] = b[29];
    n[0x35] = b[30];
    // These two switches are inverted: old 0 becomes 1 and anything else becomes 0.
    n[0x36] = b[31] == 0 ? 1 : 0;
    n[0x37] = b[32] == 0 ? 1 : 0;
    n[0x38] = 1;
    n[0x39] = Curve(14, b[33]);
    n[0x3A] = 1;
    n[0x3B] = 2;
    n[0x40] = b[12];
    n[0x41] = 3;
    return ToBytes(n);
}

// Converts one tone's data. `model` decides whether the extra bytes at the end of the longer tone
// messages are used. `sources` carries answers from tone to tone, and `external` is only set to
// true here, so the caller must clear it first.
std::array<std::uint8_t, kNewToneDataLength> ConvertOldTone(ByteView old, int model,
                                                            ExternalSources& sources,
                                                            const ExternalWaveAsker& ask,
                                                            bool& external) {
    const OldBytes b(old);
    std::array<int, kNewToneDataLength> t{};
    t[0x00] = b[3];
    // Values 1 and 2 swap places between old and new; any other value is taken as an internal
    // wave.
    const int source = b[0] == 1 ? 2 : b[0] == 2 ? 1 : 0;
    t[0x01] = source;
    if (source == 0) {
        const int oldWave = b.Pair(1);
        const int wave =
            oldWave < kOldWaveCount ? OldWaveMap[static_cast<std::size_t>(oldWave)] : 0;
        // The mapped wave number is split into a group, 1 below 256 and 2 from there, and two
        // nibbles of the rest: wave 264 gives group 2, then 0 and 8.
        t[0x02] = wave < 256 ? 1 : 2;
        t[0x03] = (wave & 0xFF) / 16;
        t[0x04] = wave & 0x0F;
    } else {
        int& group = sources.group[static_cast<std::size_t>(source)];
        // A negative group means this source has not been asked about yet. The answer is stored
        // even when it is 0, so the question comes once per source in a run. Without a callback,
        // or with an answer outside 0..127, the group is 0.
        if (group < 0) {
            const int answer = ask ? ask(source) : 0;
            group = answer >= 0 && answer <= 127 ? answer : 0;
        }
        t[0x02] = group;
        // External wave numbers bypass OldWaveMap; their two bytes are copied as they are.
        t[0x03] = b[1];
        t[0x04] = b[2];
        external = true;
    }
    t[0x05] = 2;
    t[0x06] = b[4];
    t[0x07] = 2;
    t[0x08] = b[5] % 16;

    const int delay = b.Pair(98);
    // Pair can reach 255, but only 0..127 is a time here. From 128 on, the mode becomes 5 with
    // time 0.
    if (delay < 128) {
        t[0x09] = b[97];
        t[0x0A] = b[97] > 1 ? delay : Curve(15, delay);
    } else {
        t[0x09] = 5;
        t[0x0A] = 0;
    }
    t[0x0C] = b[6] == 0 ? 1 : b[6];
    t[0x0D] = b[7] == 0 ? 1 : b[7];
    t[0x0F] = 0x7F;
    // Only the third model's tone data, 128 - 11 = 117 bytes, reaches offset 116.
    t[0x10] = model == 3 ? b[116] : 0;
    t[0x11] = b[8];
    t[0x12] = b[9];
    t[0x13] = 1;
    t[0x14] = 1;

    const bool resonantFilter = b[76] == 1;
    // Twelve destination and depth pairs, old bytes 10..33, fill 15h..2Ch. The depth needs the old
    // destination d, so the mapped one must not be passed on.
    for (std::size_t j = 0; j < 12; ++j) {
        const int d = b[10 + 2 * j];
        const int v = b[11 + 2 * j];
        t[0x15 + 2 * j] = MatrixDestination(d);
        t[0x16 + 2 * j] = MatrixDepth(d, v, resonantFilter);
    }

    // The two LFOs: waveform, key trigger, rate, level offset, delay and fade mode, fade time.
    const auto lfo = [&](std::size_t to, std::size_t waveform, std::size_t trigger,
                         std::size_t rate, std::size_t offset, std::size_t delayPair,
                         std::size_t fadeMode, std::size_t fadeTime) {
        t[to] = LfoWaveform(b[waveform]);
        t[to + 1] = b[trigger];
        t[to + 2] = Curve(24, b[rate]);
        t[to + 3] = b[offset];
        const int w = b.Pair(delayPair);
        // 128 is a special delay setting, kept on the new side by raising the fade mode by 2 and
        // clearing the delay. Larger values, such as 129, are held at 127 by ToBytes.
        if (w == 128) {
            t[to + 4] = 0;
            t[to + 5] = b[fadeMode] + 2;
        } else {
            t[to + 4] = w;
            t[to + 5] = b[fadeMode];
        }
        t[to + 6] = b[fadeTime];
    };
    lfo(0x2D, 34, 36, 37, 35, 38, 40, 41);
    lfo(0x35, 45, 47, 48, 46, 49, 51, 52);

    // Values too small to shift fall back to 30h, which is what an old 64 gives: 64 - 16 = 48. The
    // fallbacks 32h and 0Ch below follow the same rule with 14 and 52.
    t[0x3D] = b[56] >= 16 ? b[56] - 16 : 0x30;
    t[0x3E] = b[57] >= 14 ? b[57] - 14 : 0x32;
    // The range test also guards the index, as the map has 16 entries and b[58] can be up to 127.
    t[0x3F] = b[58] <= 15 ? RandomPitchMap[static_cast<std::size_t>(b[58])] : 0;
    t[0x40] = b[59];
    t[0x41] = b[64] >= 52 ? b[64] - 52 : 0x0C;
    t[0x42] = Curve(30, b[60]);
    t[0x43] = ReversedSensitivity(b[61]);
    t[0x44] = ReversedSensitivity(b[62]);
    t[0x45] = b[63];
    t[0x46] = EnvelopeTime(b[65]);
    t[0x47] = EnvelopeTime(b[67]);
    t[0x48] = EnvelopeTime(b[69]);
    t[0x49] = b[71];
    t[0x4A] = PitchLevel(b[66]);
    t[0x4B] = PitchLevel(b[68]);
    t[0x4C] = PitchLevel(b[70]);
    t[0x4D] = PitchLevel(b[72]);
    t[0x4E] = Curve(25, b[42]);
    t[0x4F] = Curve(25, b[53]);

    // Old 1 stays 1, old 2 becomes 3, and anything else becomes 0.
    t[0x50] = b[73] == 1 ? 1 : b[73] == 2 ? 3 : 0;
    t[0x51] = Curve(28, b[74]);
    t[0x52] = b[77];
    // Whole-number division: 127 becomes 63 with the resonant filter and 31 without it.
    t[0x53] = resonantFilter ? b[75] / 2 : b[75] / 4;
    t[0x54] = 0x32;
    t[0x55] = Curve(29, b[83]);
    t[0x56] = b[78];
    t[0x57] = Curve(30, b[79]);
    t[0x58] = ReversedSensitivity(b[80]);
    t[0x59] = ReversedSensitivity(b[81]);
    t[0x5A] = b[82];
    t[0x5B] = b[84];
    t[0x5C] = b[86];
    t[0x5D] = b[88];
    // Unlike EnvelopeTime, short times here stop at 3 instead of dropping to 0.
    t[0x5E] = b[90] < 4 ? 3 : b[90];
    t[0x5F] = b[85];
    t[0x60] = b[87];
    t[0x61] = b[89];
    t[0x62] = b[91];
    t[0x63] = Curve(26, b[43]);
    t[0x64] = Curve(26, b[54]);

    t[0x65] = Curve(31, b[92]);
    t[0x66] = 3;
    t[0x67] = 0x3C;
    t[0x68] = BiasLevel(b[93]);
    t[0x69] = b[100];
    t[0x6A] = Curve(30, b[101]);
    t[0x6B] = ReversedSensitivity(b[102]);
    t[0x6C] = ReversedSensitivity(b[103]);
    t[0x6D] = b[104];
    t[0x6E] = EnvelopeTime(b[105]);
    t[0x6F] = EnvelopeTime(b[107]);
    t[0x70] = EnvelopeTime(b[109]);
    t[0x71] = Curve(32, b[111]);
    t[0x72] = Curve(33, b[106]);
    t[0x73] = Curve(33, b[108]);
    t[0x74] = Curve(33, b[110]);
    t[0x75] = Curve(27, b[44]);
    t[0x76] = Curve(27, b[55]);

    // Positions 0..127 pass through; the two nibbles can also hold 128, which would not fit a data
    // byte and is translated into two fields.
    const int pan = b.Pair(94);
    if (pan == 128) { // the old random pan setting
        t[0x77] = 0x40;
        t[0x79] = 0x20;
    } else {
        t[0x77] = pan;
        t[0x79] = 0;
    }
    t[0x78] = b[96];
    t[0x7A] = 0x40;
    t[0x7B] = 0x3F;
    t[0x7C] = 0x3F;
    // The first model's tone data ends at offset 114, so it gets 0. Doubling passes 127 from 64
    // up, where ToBytes holds it.
    t[0x7D] = model >= 2 ? 2 * b[115] : 0;
    t[0x7E] = Curve(34, b[112]);
    // Old bytes 113 and 114 change places here.
    t[0x7F] = Curve(34, b[114]);
    t[0x80] = Curve(34, b[113]);
    return ToBytes(t);
}

// Appends to `output` without clearing it. A read error ends the loop and keeps the patches
// converted so far.
ImportResult ImportOldPatches(ByteSource& input, Bytes& output, const ExternalWaveAsker& ask,
                              const SysExHeader& header,
                              const std::function<void(const std::string&)>& progress) {
    ImportResult result;
    ExternalSources sources;
    const OldModel* model = nullptr;
    std::string remembered;
    WindowReader reader(input);
    const std::uint64_t size = reader.Size();
    std::uint64_t position = 0;
    Bytes image(kPatchLength);

    // 1-based positions while position < length: at least two bytes are left.
    while (position + 1 < size) {
        // Once the model is known the window is exactly one record, so a following record cannot
        // add to its signature.
        const std::size_t length =
            model != nullptr ? std::size_t(model->recordLength) : kFirstWindow;
        const ByteView window = reader.Window(position, length);
        if (window.empty()) {
            break; // read error
        }
        std::string signature = OldPatchSignature(window);
        bool match = false;
        if (model == nullptr) {
            // A 1024-byte window can also hold headers of the next record; cutting to 34
            // characters leaves only the first record's pairs.
            signature.resize(std::min(signature.size(), kSignatureLength));
            for (const OldModel& m : kOldModels) {
                if (signature == m.signature && window.size() >= std::size_t(m.recordLength)) {
                    model = &m;
                    remembered = signature;
                    match = true;
                    break;
                }
            }
        } else {
            // A record cut short by the end of the input fails the size test and is not converted.
            match = window.size() == std::size_t(model->recordLength) && signature == remembered;
        }
        if (!match) {
            const auto f7 = std::find(window.begin(), window.end(), std::uint8_t{0xF7});
            // Resumes after the first F7, where another message may begin; without one, the whole
            // window is passed over. Both ways move forward, so the loop ends.
            position += f7 != window.end() ? std::uint64_t(f7 - window.begin()) + 1 : window.size();
            continue;
        }
        // Tested only after a match, so the flag means that one more patch was really there, not
        // just that the limit was reached.
        if (result.patches == kMaxImportedPatches) {
            result.extraIgnored = true;
            break;
        }

        // Placeholder framing (9 zeros, the data, 2 zeros) that BuildPatchDump replaces.
        std::fill(image.begin(), image.end(), 0);
        const auto common = ConvertOldCommon(window.subspan(kDt1DataOffset, kOldCommonDataLength));
        std::copy(common.begin(), common.end(), image.begin() + kDt1DataOffset);
        const auto toneLength = std::size_t(model->toneMessageLength);
        for (std::size_t t = 0; t < 4; ++t) {
            // For the first model the tones begin at 45, 171, 297 and 423, one less than the
            // 1-based signature positions.
            const std::size_t at = kOldCommonMessageLength + t * toneLength;
            bool external = false;
            const auto tone =
                ConvertOldTone(window.subspan(at + kDt1DataOffset, toneLength - kDt1Overhead),
                               model->number, sources, ask, external);
            result.externalWaves = result.externalWaves || external;
            std::copy(tone.begin(), tone.end(),
                      image.begin() + std::ptrdiff_t(kPatchCommonLength + t * kPatchToneLength +
                                                     kDt1DataOffset));
        }
        // Counted before use, so the progress text and the number given to BuildPatchDump start at
        // 1.
        ++result.patches;
        if (progress) {
            progress(Numbered("Importing JV-" + std::string(model->label), result.patches));
        }
        const Bytes patch = BuildPatchDump(header, result.patches, image);
        output.insert(output.end(), patch.begin(), patch.end());
        position += std::uint64_t(model->recordLength);
    }
    return result;
}

ImportResult ImportOldPatches(ByteView input, Bytes& output, const ExternalWaveAsker& ask,
                              const SysExHeader& header) {
    MemorySource source(input);
    return ImportOldPatches(source, output, ask, header);
}

std::string ExternalWaveInfo(int kind) {
    return std::string("A reference to an external waveform (belonging to ") +
           (kind == 2 ? "an expansion board" : "a PCM card") + ") has been detected." +
           " Please select its source from the list.";
}

std::vector<ExternalWaveChoice> ExternalWaveChoices(const WaveCards* cards, int kind) {
    // Group 0 is present even without wave lists, so there is something to choose in any case.
    std::vector<ExternalWaveChoice> choices{{0, "000. [no selection]"}};
    if (cards == nullptr) {
        return choices;
    }
    for (int group = 1; group <= 127; ++group) {
        const std::string name = WaveName(*cards, kind, group, -1);
        // Groups without a name are left out, so a position in the list is not the group number;
        // each choice carries its own group.
        if (name == OffText) {
            continue;
        }
        char number[16];
        std::snprintf(number, sizeof number, "%03d. ", group);
        choices.push_back({group, number + name});
    }
    return choices;
}

int AskExternalWave(Dialogs& dialogs, const WaveCards* cards, int kind) {
    const int answer =
        dialogs.AskExternalWave(kind, ExternalWaveInfo(kind), ExternalWaveChoices(cards, kind));
    // An answer outside 0..127 counts as "[no selection]".
    return answer >= 0 && answer <= 127 ? answer : 0;
}

} // namespace orvex
