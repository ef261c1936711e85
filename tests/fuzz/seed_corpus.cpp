// Writes the seed inputs of the fuzz targets: the malformed MIDI files of the regression tests,
// SysEx data around the writer's limits, and dumps of every length the model operations know.
// Usage: fuzz-seed-corpus OUTDIR  (makes OUTDIR/fuzz_<target>/seed_<n>)
#include "engine/files/midi_file.h"
#include "engine/sysex/roland.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using orvex::Bytes;

// Joins the parts in list order; an empty part adds nothing.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// The length counts the whole message with F0 and F7 and must be at least 1, since front() needs
// an element. The mask keeps the filler below 0x80, so it cannot pass for a status byte:
// Message(40, 1) holds 38 data bytes, 0x02 up to 0x27.
Bytes Message(std::size_t length, std::uint8_t seed = 0) {
    Bytes m(length);
    m.front() = 0xF0;
    for (std::size_t k = 1; k + 1 < length; ++k) {
        m[k] = static_cast<std::uint8_t>((seed + k) & 0x7F);
    }
    m.back() = 0xF7;
    return m;
}

// The length is that of the finished message; the data gets what the framing leaves. A length
// below kDt1Overhead would wrap the unsigned subtraction and ask for a huge buffer.
Bytes Dt1(std::uint8_t a3, std::size_t length) {
    return orvex::BuildDt1(orvex::kDefaultSysExHeader, {0x11, 0x00, a3, 0x00},
                           Bytes(length - orvex::kDt1Overhead, 0x20));
}

// Built from the low end: the last byte has its top bit clear, and each higher 7-bit group goes in
// front with the bit set. 300 is 2 * 128 + 44 and becomes 82 2C; 0 still gives one byte.
Bytes Vlq(std::uint32_t value) {
    Bytes out{static_cast<std::uint8_t>(value & 0x7F)};
    while ((value >>= 7) != 0) {
        out.insert(out.begin(), static_cast<std::uint8_t>((value & 0x7F) | 0x80));
    }
    return out;
}

// The track count is a parameter so that a seed can claim more tracks than follow the header.
Bytes Header(std::uint8_t tracksHigh = 0, std::uint8_t tracksLow = 1) {
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, tracksHigh, tracksLow, 0, 0x60};
}

// The length is written big-endian as given and never compared with the events, which lets a seed
// claim more data than it has.
Bytes Track(const Bytes& events, std::uint32_t length) {
    return Concat({{'M', 'T', 'r', 'k', static_cast<std::uint8_t>(length >> 24),
                    static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 8),
                    static_cast<std::uint8_t>(length)},
                   events});
}

// Takes the length from the events, for seeds whose track header must be right.
Bytes Track(const Bytes& events) {
    return Track(events, static_cast<std::uint32_t>(events.size()));
}

// F0 stands before the length, so the length counts the rest of the message including F7. A
// 40-byte message becomes 00 F0 27 and 39 more bytes, 42 in all. The message must not be empty, or
// size() - 1 wraps.
Bytes Event(const Bytes& message) {
    return Concat({{0x00, 0xF0},
                   Vlq(static_cast<std::uint32_t>(message.size() - 1)),
                   Bytes(message.begin() + 1, message.end())});
}

const Bytes kEnd{0x00, 0xFF, 0x2F, 0x00};

// Seeds are numbered by their place in the list, so inserting one renames those after it. A file
// of the same name is overwritten, but higher numbers left by a longer list stay in the folder.
void Write(const std::filesystem::path& folder, const std::vector<Bytes>& seeds) {
    std::filesystem::create_directories(folder);
    int n = 0;
    for (const Bytes& s : seeds) {
        std::ofstream out(folder / ("seed_" + std::to_string(n++)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: fuzz-seed-corpus OUTDIR\n", stderr);
        return 2;
    }
    const std::filesystem::path out(argv[1]);
    const Bytes a = Message(40, 1);
    const Bytes b = Message(140, 2);
    const Bytes twoEvents = Concat({Header(), Track(Concat({Event(a), Event(b), kEnd}))});

    struct Quiet : orvex::Dialogs {
        void ShowMessage(const std::string&) override {}
        bool AskYesNo(const std::string&, const std::string&) override { return false; }
    } quiet;
    const Bytes patch =
        Concat({Dt1(0x00, 85), Dt1(0x10, 140), Dt1(0x12, 140), Dt1(0x14, 140), Dt1(0x16, 140)});

    Write(out / "fuzz_extract_sysex",
          {
              {},
              Header(),
              Concat({Header(), Track(kEnd)}),
              twoEvents,
              Bytes(twoEvents.begin(), twoEvents.end() - 24), // cut off inside a SysEx event
              Concat({Header(), Track(Concat({Event(a),
                                              {0x00, 0xF0},
                                              Vlq(300),
                                              Bytes(b.begin() + 1, b.end())}))}), // past the end
              Concat({Header(), Track(Concat({{0x00, 0xF0, 0x81, 0x80, 0x80, 0x80, 0x00},
                                              Event(b),
                                              kEnd}))}), // five-byte length
              Concat({Header(), Track(Concat({{0x00, 0xF0},
                                              Vlq(20),
                                              Bytes(a.begin() + 1, a.begin() + 21),
                                              {0x05, 0xF7},
                                              Vlq(19),
                                              Bytes(a.begin() + 21, a.end()),
                                              kEnd}))}), // continuation packets
              Concat({Header(), Track(Concat({Event(a),
                                              {0x00, 0x90, 0x3C, 0x64, 0x10, 0x3C, 0x00},
                                              Event(b),
                                              kEnd}))}),                     // running status
              Concat({Header(0xFF, 0xFF), Track(Concat({Event(b), kEnd}))}), // 65,535 tracks
              Concat({Header(), Track(Concat({Event(a), kEnd}), 0x7FFFFFF0)}),
              Concat({Header(), Track(Concat({Event(a),
                                              {0x00, 0xF0, 0x03, 1, 2, 3, 0x05, 0xF7, 0x02, 4, 5},
                                              kEnd}))}), // open split message
              Concat({Header(), Track(Concat({Event(Message(1025)), Event(Message(1024)), kEnd}))}),
              orvex::BuildMidiFileFromSysEx("seed", patch, quiet),
          });

    // The first byte is the track name's length.
    Write(out / "fuzz_write_midi",
          {
              {},
              Concat({{17}, patch}),
              Concat({{0}, Message(300), Message(300)}), // straddles a piece boundary
              Concat({{200}, Bytes(7, 0), Message(512), Message(100)}),
              Concat({{5}, Message(100), Message(513), Message(2000), Message(10)}),
              Concat({{1}, Bytes{1, 2, 0xF7, 3}, Message(11), Bytes{0xF0, 1, 2}}),
          });

    // Byte 0 chooses the count's range, byte 1 the dump length (see fuzz_models.cpp).
    std::vector<Bytes> models;
    for (std::uint8_t pick = 0; pick < 10; ++pick) {
        models.push_back(Concat({{0x80, pick}, patch}));
    }
    models.push_back(Concat({{0x00, 9}, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}));
    models.push_back(Concat({{0x00, 9}, Bytes{0x80, 0x42, 0x01, 0, 0, 0, 0, 0}}));
    Write(out / "fuzz_models", models);

    // The patch model: 8 steering bytes (origin, part, edits), then the transfer data.
    Write(out / "fuzz_patch_model",
          {
              Concat({{1, 0, 2, 0, 50, 0, 3, 9}, patch}),
              Concat({{4, 2, 0, 127, 3, 2, 0, 0}, patch}), // part mode, tone edits
              Concat({{4, 9, 2, 0, 13, 2, 5, 7}, patch}),  // the rhythm part, EFX type
              Concat({{1, 0, 0, 0, 0, 0, 0, 0}, Bytes(patch.begin(), patch.end() - 2)}), // 643
              Concat({{1, 0, 0, 0, 0, 0, 0, 0}, Bytes(645, 0xF0)}),
          });

    // The library's patch finder: whole patches, a damaged one, one cut off, one in a MIDI file.
    Bytes damaged = Concat({patch, patch});
    damaged[20] = 0x7F; // the common message's checksum no longer fits
    Write(out / "fuzz_find_file_patches",
          {
              patch,
              Concat({patch, patch, patch}),
              damaged,
              Bytes(patch.begin(), patch.end() - 100),
              orvex::BuildMidiFileFromSysEx("Seed", Concat({patch, patch}), quiet),
          });
    // The library's import: the finder's seeds, and the same sound under a second name beside
    // another sound, so that names and places are stored apart from sounds.
    Bytes renamedCommon(85 - orvex::kDt1Overhead, 0x20);
    renamedCommon[0] = 'B';
    const Bytes renamed =
        orvex::BuildDt1(orvex::kDefaultSysExHeader, {0x11, 0x00, 0x00, 0x00}, renamedCommon);
    const Bytes tones(patch.begin() + 85, patch.end());
    Bytes otherTone(140 - orvex::kDt1Overhead, 0x20);
    otherTone[0] = 0x01;
    const Bytes other =
        Concat({Dt1(0x00, 85),
                orvex::BuildDt1(orvex::kDefaultSysExHeader, {0x11, 0x00, 0x10, 0x00}, otherTone),
                Dt1(0x12, 140), Dt1(0x14, 140), Dt1(0x16, 140)});
    Write(out / "fuzz_library_import",
          {
              patch,
              Concat({patch, Concat({renamed, tones}), other, patch}),
              damaged,
              orvex::BuildMidiFileFromSysEx("Seed", Concat({other, patch}), quiet),
              Bytes(100, 0x41),
          });
    // The performance model: kind, length and edit-count picks (see fuzz_performance_model.cpp),
    // then edit quadruples and the dump's bytes.
    const Bytes performance =
        orvex::BuildPerformanceDump(orvex::kDefaultSysExHeader, 1, Bytes(671, 0x10));
    const Bytes edits{0, 3, 1, 60, 1, 11, 4, 0, 8, 2, 5, 100, 3, 1, 1, 0, 5, 0, 0, 0};
    Write(out / "fuzz_performance_model",
          {
              Concat({{0, 2, 5}, edits, performance}),              // one performance
              Concat({{1, 6, 5}, edits, performance, patch}),       // with parts, cut short
              Concat({{2, 3, 5}, edits, performance, performance}), // a bank of two
              Concat({{3, 9, 0}, Bytes(40, 0x41)}),                 // not a performance
          });

    // The rhythm model: kind (5 set, 14 bank), channel, edit count, then the record's data.
    const Bytes kit = orvex::BuildRhythmDump(orvex::kDefaultSysExHeader, 1, Bytes(4439, 0x20));
    Write(out / "fuzz_rhythm_model",
          {
              Concat({{5, 9, 4}, kit}), Concat({{14, 9, 6}, kit, kit}),
              Concat({{14, 3, 2}, kit}),                                // a bank holding one set
              Concat({{5, 0, 7}, Bytes(kit.begin(), kit.end() - 300)}), // cut short
              Concat({{1, 0, 1}, patch}),                               // another kind
          });
    return 0;
}
