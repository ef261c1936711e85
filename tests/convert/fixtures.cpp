// Converter test fixtures: SVD packing, old patch dumps, MIDI files.
#include "convert/fixtures.h"

#include "support/dumps.h"

#include <random>
#include <stdexcept>

namespace orvex::testing {

// Builds the converters' test input from plain values: bit-packed disk records, SVD files,
// old-model patch dumps and MIDI files. The results depend only on the arguments, so tests can
// compute what to expect. Small helpers append numbers and byte runs to a growing buffer; old
// patches are put together from generated common and tone data, and SplitMessages turns a dump
// into the message list that MakeMidiFile takes.
Bytes PackRecord(std::string_view layout, ByteView unpacked) {
    if (unpacked.size() != layout.size()) {
        throw std::invalid_argument("record does not have the layout's length");
    }
    Bytes packed;
    int bit = 0;
    // Appends the lowest bit first and opens a new byte whenever bit is back at 0. The value 5 in
    // 3 bits followed by 33 in 7 bits gives 0Dh 01h: the low five bits of 33 fill the first byte,
    // the other two start the second.
    const auto put = [&](unsigned value, int width) {
        for (int k = 0; k < width; ++k) {
            if (bit == 0) {
                packed.push_back(0);
            }
            if ((value >> k) & 1U) {
                packed.back() = static_cast<std::uint8_t>(packed.back() | (1U << bit));
            }
            bit = (bit + 1) % 8;
        }
    };
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const char c = layout[i];
        if (c == '/' || c == '0') {
            continue;
        }
        const int w = c - '0';
        if (w == 8) {
            // Joins two nibbles, so 5 and 10 become 5Ah. It reads position i + 1, so an 8 may not
            // end the layout, and the character after it must be / or 0, or the low nibble would
            // be packed twice.
            put(unsigned(unpacked[i]) * 16 + unpacked[i + 1], 8);
        } else {
            put(unpacked[i], w);
        }
    }
    return packed;
}

Bytes RandomRecord(std::string_view layout, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(layout.size(), 0);
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const int w = layout[i] - '0';
        if (layout[i] == '8') {
            const unsigned v = rng() & 0xFF;
            out[i] = static_cast<std::uint8_t>(v / 16);
            out[i + 1] = static_cast<std::uint8_t>(v & 0x0F);
        } else if (w >= 1 && w <= 7) {
            out[i] = static_cast<std::uint8_t>(rng() & ((1U << w) - 1));
        }
    }
    return out;
}

namespace {

void PutBigEndian(Bytes& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> s));
    }
}

void Append(Bytes& out, ByteView b) {
    out.insert(out.end(), b.begin(), b.end());
}

void PutVlq(Bytes& out, std::size_t v) {
    Bytes tmp{static_cast<std::uint8_t>(v & 0x7F)};
    // Works from the lowest 7 bits upwards and puts each higher group in front with its top bit
    // set: 139 becomes 81h 0Bh. Zero still yields one byte.
    while ((v >>= 7) != 0) {
        tmp.insert(tmp.begin(), static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
    }
    Append(out, tmp);
}

} // namespace

Bytes MakeSvdFile(const std::vector<SvdBlock>& blocks) {
    Bytes dir{'S', 'V', 'D'};
    // Together with the two bytes put in front later, this places XP50 at offset 20.
    dir.resize(18, ' ');
    Append(dir, Bytes{'X', 'P', '5', '0'});
    const std::size_t entries = dir.size() + blocks.size() * 16;
    // Offsets count from the start of the file. With two blocks the directory takes 22 + 32 = 54
    // bytes, so the first block begins at 56. This relies on signatures of exactly 8 characters.
    std::size_t offset = 2 + entries;
    for (const SvdBlock& b : blocks) {
        Append(dir, Bytes(b.signature.begin(), b.signature.end()));
        PutBigEndian(dir, static_cast<std::uint32_t>(offset));
        PutBigEndian(dir, static_cast<std::uint32_t>(b.data.size()));
        offset += b.data.size();
    }
    // The directory length is stored in one byte, which leaves room for 14 blocks: 22 + 14 * 16 =
    // 246.
    if (dir.size() > 255) {
        throw std::invalid_argument("too many blocks for one directory");
    }
    Bytes file{0x00, static_cast<std::uint8_t>(dir.size())};
    Append(file, dir);
    for (const SvdBlock& b : blocks) {
        Append(file, b.data);
    }
    return file;
}

Bytes MakeOldPatch(int model, ByteView common, const std::vector<Bytes>& tones) {
    (void)model;
    Bytes out = MakeOldModelMessage(0x20, common);
    for (std::size_t t = 0; t < tones.size(); ++t) {
        Append(out, MakeOldModelMessage(static_cast<std::uint8_t>(0x28 + t), tones[t]));
    }
    return out;
}

Bytes OldCommonData(std::uint8_t seed) {
    Bytes d(34);
    for (std::size_t k = 0; k < d.size(); ++k) {
        d[k] = static_cast<std::uint8_t>((seed * 7 + k * 5) & 0x7F);
    }
    return d;
}

Bytes OldToneData(int model, std::uint8_t seed) {
    Bytes d(static_cast<std::size_t>(114 + model));
    for (std::size_t k = 0; k < d.size(); ++k) {
        d[k] = static_cast<std::uint8_t>((seed * 11 + k * 3) & 0x7F);
    }
    d[0] = 0; // internal wave
    return d;
}

Bytes MakeOldPatches(int model, int count) {
    Bytes out;
    for (int n = 0; n < count; ++n) {
        const auto seed = static_cast<std::uint8_t>(n);
        std::vector<Bytes> tones;
        for (int t = 0; t < 4; ++t) {
            // Neighbouring patches share tone data, and the 7-bit mask makes patch 128 equal to
            // patch 0.
            tones.push_back(OldToneData(model, static_cast<std::uint8_t>(seed + t)));
        }
        Append(out, MakeOldPatch(model, OldCommonData(seed), tones));
    }
    return out;
}

Bytes MakeMidiFile(const std::vector<Bytes>& messages, std::size_t splitAt) {
    Bytes track;
    for (const Bytes& m : messages) {
        const ByteView body = ByteView(m).subspan(1); // after F0, up to and including F7
        if (splitAt == 0 || body.size() <= splitAt) {
            track.push_back(0x0A);
            track.push_back(0xF0);
            PutVlq(track, body.size());
            Append(track, body);
            continue;
        }
        std::size_t at = 0;
        bool first = true;
        while (at < body.size()) {
            const std::size_t n = std::min(splitAt, body.size() - at);
            // Only the first packet has a delta time; the F7 packets continue it at once.
            track.push_back(first ? 0x0A : 0x00);
            track.push_back(first ? 0xF0 : 0xF7);
            PutVlq(track, n);
            Append(track, body.subspan(at, n));
            at += n;
            first = false;
        }
    }
    Append(track, Bytes{0x00, 0xFF, 0x2F, 0x00});
    Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60, 'M', 'T', 'r', 'k'};
    PutBigEndian(file, static_cast<std::uint32_t>(track.size()));
    Append(file, track);
    return file;
}

std::vector<Bytes> SplitMessages(ByteView sysex) {
    std::vector<Bytes> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < sysex.size(); ++i) {
        // A new F0 moves the start, so a message cut off before its F7 is dropped.
        if (sysex[i] == 0xF0) {
            start = i;
        } else if (sysex[i] == 0xF7) {
            out.emplace_back(sysex.begin() + std::ptrdiff_t(start),
                             sysex.begin() + std::ptrdiff_t(i) + 1);
        }
    }
    return out;
}

} // namespace orvex::testing
