// Rhythm sets for the rhythm-model tests: valid sets with chosen names and values, the wave
// cards they name, and an independent DT1 builder to compare the model's bytes against.
#pragma once

#include "engine/params/param_tables.h"
#include "engine/params/wave_cards.h"
#include "engine/sysex/roland.h"
#include "engine/sysex/transfer.h"
#include "support/dumps.h"

#include <string>

namespace orvex::testing {

// A rhythm set addressed to user set 1 whose every value lies in range (row r of note n holds
// Min + (seed + n + r) mod its range), named `name` (blank-padded to 12).
inline Bytes ValidKit(const std::string& name, int seed = 0) {
    Bytes set = MakeRhythm(1, 0);
    for (int note = 0; note < 64; ++note) {
        for (int row = 0; row < kRhythmNoteRows; ++row) {
            const ParamDef& d = RhythmNoteParams[static_cast<std::size_t>(row)];
            const int v = d.min + (seed + note + row) % (d.max - d.min + 1);
            WriteImageValue(set, d.pos + note * kNoteStride, d.size, v);
        }
    }
    for (std::size_t k = 0; k < 12; ++k) {
        set[9 + k] = static_cast<std::uint8_t>(k < name.size() ? name[k] : ' ');
    }
    return BuildRhythmDump(kDefaultSysExHeader, 1, set);
}

// Sets row `row` of note `note` of a set as stored (no range check), for out-of-range fixtures.
inline void Poke(Bytes& set, int note, int row, int value) {
    const ParamDef& d = RhythmNoteParams[static_cast<std::size_t>(row)];
    WriteImageValue(set, d.pos + note * kNoteStride, d.size, value);
}

inline int Peek(const Bytes& set, int note, int row) {
    const ParamDef& d = RhythmNoteParams[static_cast<std::size_t>(row)];
    return ReadImageValue(set, d.pos + note * kNoteStride, d.size);
}

inline TransferRecord Record(int kind, Bytes data, int channel = 9) {
    TransferRecord r;
    r.origin = RecordOrigin::MainWindow;
    r.kind = static_cast<DumpArea>(kind);
    r.channel = channel;
    r.data = std::move(data);
    return r;
}

// F0 41 10 6A 12 a1 a2 a3 a4 data cs F7, with the checksum summed here.
inline Bytes ExpectedDt1(std::initializer_list<std::uint8_t> address, ByteView data) {
    Bytes m = {0xF0, 0x41, 0x10, 0x6A, 0x12};
    unsigned sum = 0;
    for (std::uint8_t a : address) {
        m.push_back(a);
        sum += a;
    }
    for (std::uint8_t b : data) {
        m.push_back(b);
        sum += b;
    }
    m.push_back(static_cast<std::uint8_t>((128 - sum % 128) % 128));
    m.push_back(0xF7);
    return m;
}

// An expansion board with group id 5 and 256 waves "Exp 1" ... "Exp 256".
inline WaveCards KitCards() {
    WaveCards cards;
    cards.expansion.AddCard(5, "Kit Board");
    for (int n = 1; n <= 256; ++n) {
        cards.expansion.AddWave("Exp " + std::to_string(n));
    }
    return cards;
}

} // namespace orvex::testing
