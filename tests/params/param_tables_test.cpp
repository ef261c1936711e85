// Integrity of the parameter tables: positions, sizes, ranges, part addresses and patch groups.
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orvex {
namespace {

// Checks that a table describes one unbroken run of bytes. `firstPos` is the position of its first
// row, and `base` is what turns a block offset into a position in the whole image. For the common
// table that is 10 + 0x2C = 54.
template <std::size_t N>
void ExpectChained(const std::array<ParamDef, N>& table, int firstPos, int base, const char* what) {
    SCOPED_TRACE(what);
    // A failure here leaves only this helper, so the remaining tables are still checked. The trace
    // names the table and, further down, the row.
    ASSERT_EQ(table[0].pos, firstPos);
    std::set<std::string_view> names;
    for (std::size_t r = 0; r < N; ++r) {
        SCOPED_TRACE(r);
        const ParamDef& d = table[r];
        EXPECT_FALSE(d.name.empty());
        // `insert` reports false in `second` when the name is already in the set, which makes a
        // repeated name fail at its second row.
        EXPECT_TRUE(names.insert(d.name).second) << d.name << " appears twice";
        EXPECT_TRUE(d.size == 1 || d.size == 2);
        EXPECT_LE(d.min, d.max);
        EXPECT_EQ(d.pos, base + d.offset) << d.name;
        if (r > 0) {
            // Each row starts where the one before ends, so there are neither gaps nor overlaps.
            // The two-byte tempo at 54, for example, puts the next common row at 56.
            EXPECT_EQ(d.pos, table[r - 1].pos + table[r - 1].size) << d.name;
        }
        // One byte carries 7 bits; two nibbles carry 8.
        EXPECT_LE(d.max, d.size == 1 ? 127 : 255) << d.name;
    }
}

TEST(ParamTables, PositionsFollowTheBlockOffsets) {
    // Positions count from 1 and nine header bytes come before the data, so offset 0 of the first
    // message is position 10. The tone block follows a common message of 85 bytes, and the first
    // rhythm note follows one of 23.
    ExpectChained(PatchEfxParams, 22, 10, "PatchEfxParams");
    ExpectChained(PatchCommonParams, 54, 10, "PatchCommonParams");
    ExpectChained(PatchToneParams, 95, 85 + 10, "PatchToneParams");
    ExpectChained(RhythmNoteParams, 33, 23 + 10, "RhythmNoteParams");
}

TEST(ParamTables, BlocksEndAtTheLastDataByte) {
    // Reverb send level of tone 1 and of tone 4 (the last data byte of a patch image).
    EXPECT_EQ(PatchToneParams[127].name, "Reverb send level");
    // 95 + 0x80. Row 127 sits at offset 128 because the two-byte wave number pushes each later row
    // one byte on.
    EXPECT_EQ(PatchToneParams[127].pos, 223);
    EXPECT_EQ(PatchToneParams[127].pos + 3 * kToneStride, 643);
    // The last data byte is followed by the checksum and 0xF7, hence the 2. With 643 as its
    // position, a patch image is 645 bytes long.
    EXPECT_EQ(PatchToneParams[127].pos + 3 * kToneStride, kPatchLength - 2);
    EXPECT_EQ(PatchCommonParams[28].offset, 0x49); // last of the 74 common data bytes
    // The effects rows and the common rows share one message. The first table ends at 0x2B and the
    // second takes over at 0x2C, so together they cover it without a hole.
    EXPECT_EQ(PatchEfxParams[31].offset + 1, PatchCommonParams[0].offset);
    EXPECT_EQ(PatchEfxParams[0].offset, 0x0C); // right after the 12-character name
    EXPECT_EQ(RhythmNoteParams[56].offset, 0x39);
    // A rhythm set has 64 notes, so the last one lies 63 strides after the first. Its final row
    // must again leave room for just the checksum and 0xF7.
    EXPECT_EQ(RhythmNoteParams[56].pos + 63 * kNoteStride, kRhythmLength - 2);
}

TEST(ParamTables, TwoByteRowsAreTheOnesTheMapNames) {
    // Gathers the two-byte rows in table order with a prefix for their table, since "Wave name"
    // occurs in two of them. A row that wrongly becomes one or two bytes wide changes the list.
    std::vector<std::string> twoByte;
    for (const auto& d : PatchCommonParams) {
        if (d.size == 2) {
            twoByte.push_back("common " + std::string(d.name));
        }
    }
    for (const auto& d : PatchToneParams) {
        if (d.size == 2) {
            twoByte.push_back("tone " + std::string(d.name));
        }
    }
    for (const auto& d : RhythmNoteParams) {
        if (d.size == 2) {
            twoByte.push_back("note " + std::string(d.name));
        }
    }
    for (const auto& d : PatchEfxParams) {
        EXPECT_EQ(d.size, 1) << d.name;
    }
    EXPECT_EQ(twoByte, (std::vector<std::string>{"common Default tempo", "tone Wave name",
                                                 "note Wave name"}));
}

// One expected row. `row` is the index in the table and `offset` the place in the block. They
// drift apart by one after a two-byte row: common row 5 is at 0x2C + 5 + 1 = 0x32.
struct RowCase {
    int row;
    std::string_view name;
    int offset;
    int min;
    int max;
};

TEST(ParamTables, SampleRowsOfEachTable) {
    // The effects table has one-byte rows only, so offset is 0x0C plus row throughout: row 13
    // gives 0x19.
    const RowCase efx[] = {
        {0, "EFX:Type", 0x0C, 0, 39},
        {1, "EFX:Parameter 1", 0x0D, 0, 127},
        {12, "EFX:Parameter 12", 0x18, 0, 127},
        {13, "EFX:Output Assign", 0x19, 0, 2},
        {17, "EFX:Control Source \u00B9", 0x1D, 0, 10},
        {20, "EFX:Control Depth \u00B2", 0x20, 0, 126},
        {27, "Reverb:Type", 0x27, 0, 7},
        {30, "Reverb:HF damp", 0x2A, 0, 17},
    };
    for (const auto& c : efx) {
        const auto& d = PatchEfxParams[static_cast<std::size_t>(c.row)];
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.offset, c.offset) << c.name;
        EXPECT_EQ(d.min, c.min) << c.name;
        EXPECT_EQ(d.max, c.max) << c.name;
    }
    const RowCase common[] = {
        {0, "Default tempo", 0x2C, 20, 250},      {5, "Bender range down", 0x32, 0, 48},
        {13, "Patch Ctrl 2 Source", 0x3A, 0, 15}, {20, "Octave Shift", 0x41, 0, 6},
        {28, "Patch Category", 0x49, 0, 38},
    };
    for (const auto& c : common) {
        const auto& d = PatchCommonParams[static_cast<std::size_t>(c.row)];
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.offset, c.offset) << c.name;
        EXPECT_EQ(d.min, c.min) << c.name;
        EXPECT_EQ(d.max, c.max) << c.name;
    }
    // Rows up to the wave number have an offset equal to their index; behind it the offset is one
    // higher, as with row 11 at 0x0C.
    const RowCase tone[] = {
        {3, "Wave name", 0x03, 0, 255},           {11, "Velocity range lower", 0x0C, 1, 127},
        {20, "Controller 1 dest.1", 0x15, 0, 18}, {21, "Controller 1 depth 1", 0x16, 0, 126},
        {34, "Controller 2 dest.4", 0x23, 0, 18}, {43, "Controller 3 depth 4", 0x2C, 0, 126},
        {52, "LFO 2 waveform", 0x35, 0, 7},       {59, "LFO 2 external sync", 0x3C, 0, 2},
        {62, "Pitch random depth", 0x3F, 0, 30},  {72, "Pitch ENV time T4", 0x49, 0, 127},
        {76, "Pitch ENV level L4", 0x4D, 0, 126}, {97, "TVF ENV level L4", 0x62, 0, 127},
        {115, "TVA ENV level L3", 0x74, 0, 127},  {121, "Alternate Pan depth", 0x7A, 1, 127},
        {124, "Output assign", 0x7D, 0, 3},
    };
    for (const auto& c : tone) {
        const auto& d = PatchToneParams[static_cast<std::size_t>(c.row)];
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.offset, c.offset) << c.name;
        EXPECT_EQ(d.min, c.min) << c.name;
        EXPECT_EQ(d.max, c.max) << c.name;
    }
    // The note block is checked on its own because its rows lie elsewhere than in a tone: the
    // pitch envelope's level L4 is row 24 here and row 76 there.
    const RowCase note[] = {
        {6, "Mute group", 0x07, 0, 31},           {11, "Pitch coarse tune", 0x0C, 0, 127},
        {24, "Pitch ENV level L4", 0x19, 0, 126}, {40, "TVA Note level", 0x29, 0, 127},
        {49, "TVA ENV level L3", 0x32, 0, 127},   {52, "Alternate Pan depth", 0x35, 1, 127},
    };
    for (const auto& c : note) {
        const auto& d = RhythmNoteParams[static_cast<std::size_t>(c.row)];
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.offset, c.offset) << c.name;
        EXPECT_EQ(d.min, c.min) << c.name;
        EXPECT_EQ(d.max, c.max) << c.name;
    }
}

TEST(ParamTables, ControllerMatrixAndSecondLfo) {
    for (int c = 1; c <= 3; ++c) {
        for (int d = 1; d <= 4; ++d) {
            // Each controller has eight rows, four pairs of destination and depth. Controller 3,
            // destination 4 gives 20 + 16 + 6 = 42, with its depth in row 43; the first LFO starts
            // right after, at 44.
            const auto row = static_cast<std::size_t>(20 + 8 * (c - 1) + 2 * (d - 1));
            EXPECT_EQ(PatchToneParams[row].name,
                      "Controller " + std::to_string(c) + " dest." + std::to_string(d));
            EXPECT_EQ(PatchToneParams[row].max, 18);
            EXPECT_EQ(PatchToneParams[row + 1].name,
                      "Controller " + std::to_string(c) + " depth " + std::to_string(d));
            EXPECT_EQ(PatchToneParams[row + 1].max, 126);
        }
    }
    for (std::size_t r = 44; r <= 51; ++r) {
        std::string second(PatchToneParams[r].name);
        // Replaces the first five characters, so "LFO 1 waveform" becomes "LFO 2 waveform". The
        // second LFO must repeat the eight rows of the first in the same order and with the same
        // ranges, eight rows further on.
        second.replace(0, 5, "LFO 2");
        EXPECT_EQ(PatchToneParams[r + 8].name, second);
        EXPECT_EQ(PatchToneParams[r + 8].min, PatchToneParams[r].min);
        EXPECT_EQ(PatchToneParams[r + 8].max, PatchToneParams[r].max);
    }
}

TEST(ParamTables, TwoByteValuesAreNibbles) {
    Bytes image(kPatchLength, 0);
    const ParamDef& tempo = PatchCommonParams[0];
    // 250 is 0xFA, stored high nibble first as 0F 0A, so each byte stays below 0x80 as SysEx
    // demands.
    WriteImageValue(image, tempo.pos, tempo.size, 250);
    // Positions count from 1, so the value's first byte is at index `pos - 1` and its second at
    // index `pos`.
    EXPECT_EQ(image[static_cast<std::size_t>(tempo.pos - 1)], 0x0F);
    EXPECT_EQ(image[static_cast<std::size_t>(tempo.pos)], 0x0A);
    EXPECT_EQ(ReadImageValue(image, tempo.pos, tempo.size), 250);
    const ParamDef& wave = PatchToneParams[3];
    // One stride further on is the same row of tone 2. 200 is 0xC8 and becomes 0C 08.
    WriteImageValue(image, wave.pos + kToneStride, wave.size, 200);
    EXPECT_EQ(image[static_cast<std::size_t>(wave.pos + kToneStride - 1)], 0x0C);
    EXPECT_EQ(image[static_cast<std::size_t>(wave.pos + kToneStride)], 0x08);
    // Outside the image nothing is read or written.
    EXPECT_EQ(ReadImageValue(image, kPatchLength, 2), 0);
    EXPECT_EQ(ReadImageValue(image, 0, 1), 0);
    WriteImageValue(image, kPatchLength, 2, 0x7F);
    // The last byte is untouched, which shows that a value fitting only in part is not written in
    // part either.
    EXPECT_EQ(image.back(), 0);
}

TEST(PerfPartParams, AddressAndPositionOfEveryPart) {
    for (int row = 0; row < kPerfPartRows; ++row) {
        const PerfPartDef& d = PerfPartParams[static_cast<std::size_t>(row)];
        SCOPED_TRACE(d.name);
        // Just the first three rows have no short name.
        EXPECT_EQ(d.shortName.empty(), row <= 2);
        for (int part = 0; part < kPerfParts; ++part) {
            const auto k = static_cast<std::size_t>(part);
            // An address holds the block in its high byte and the offset within the block in its
            // low byte: 0x1206 is block 0x12, offset 6.
            const int high = d.address[k] >> 8;
            const int offset = d.address[k] & 0xFF;
            // The exception among the part rows: its sixteen values lie side by side in the
            // performance common block, one byte per part, instead of one in each part block.
            if (row == kVoiceReserveRow) {
                EXPECT_EQ(high, 0x00);
                EXPECT_EQ(offset, 0x30 + part);
                EXPECT_EQ(d.pos[k], 10 + 0x30 + part);
            } else {
                EXPECT_EQ(high, 0x10 + part);
                EXPECT_LE(offset + d.size, 26); // inside the part block's data
                // 79 bytes of common message come first, then parts of 37 bytes, made of 26 data
                // bytes and 11 around them. The 10 is the position of a message's first data byte.
                EXPECT_EQ(d.pos[k], 79 + 10 + part * 37 + offset);
            }
        }
    }
    // The whole part block is covered once, by the rows other than "Voice Reserve".
    std::vector<int> covered(26, 0);
    for (int row = 0; row < kPerfPartRows; ++row) {
        const PerfPartDef& d = PerfPartParams[static_cast<std::size_t>(row)];
        if (row != kVoiceReserveRow) {
            for (int b = 0; b < d.size; ++b) {
                // Counting bytes, not rows, lets a two-byte row cover two offsets. An entry of 2
                // would reveal an overlap and an unexpected 0 a gap. The first part's addresses
                // stand for the block.
                ++covered[static_cast<std::size_t>((d.address[0] & 0xFF) + b)];
            }
        }
    }
    // Offsets 0x02-0x05 (the patch number) are not part rows.
    EXPECT_EQ(covered, (std::vector<int>{1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1,
                                         1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    const PerfPartDef& txVolume = PerfPartParams[20];
    EXPECT_EQ(txVolume.name, "Transmit Volume");
    EXPECT_EQ(txVolume.size, 2);
    // 128 does not fit into 7 bits, which is why this row needs two bytes.
    EXPECT_EQ(txVolume.max, 128);
    // Index 15 is part 16: block 0x10 + 15 = 0x1F, offset 0x17. Its position comes to 89 + 555 +
    // 23 = 667.
    EXPECT_EQ(txVolume.address[15], 0x1F17);
    EXPECT_EQ(txVolume.pos[15], 79 + 10 + 15 * 37 + 0x17);
    // Part 3's volume: address 01 00 12 06 in the temporary performance.
    EXPECT_EQ(PerfPartParams[1].address[2], 0x1206);
    EXPECT_EQ(PerfPartParams[12].name, "Receive Midi");
    EXPECT_EQ(PerfPartParams[12].shortName, "Rx Midi");
    EXPECT_EQ(PerfPartParams[13].shortName, "Rx Prg.Chg.");
}

TEST(PerfCommonParams, RowsAndModelRowCounts) {
    EXPECT_EQ(PerfCommonRowCount(ModelJV2080), 7);
    EXPECT_EQ(PerfCommonRowCount(ModelXP50), 5);
    EXPECT_EQ(PerfCommonRowCount(ModelXP80), 5);
    EXPECT_EQ(PerfCommonRowCount(ModelJV1080), 3);
    // A number that is no model gives no rows rather than those of some default model.
    EXPECT_EQ(PerfCommonRowCount(0), 0);
    EXPECT_EQ(PerfCommonRows(ModelJV1080).back().name, "Key range");
    EXPECT_EQ(PerfCommonRows(ModelXP50).back().name, "Clock source");
    for (int model = 1; model <= kModelCount; ++model) {
        // Every row a model carries lies inside its performance common data.
        const int dataBytes = DumpSize(model, AreaPerfCommon) - 11;
        for (const PerfCommonDef& d : PerfCommonRows(model)) {
            EXPECT_LE(d.offset + d.size, dataBytes) << ModelName(model) << " " << d.name;
        }
    }
    const PerfCommonDef& tempo = PerfCommonParams[1];
    EXPECT_EQ(tempo.name, "Default tempo");
    EXPECT_EQ(tempo.offset, 0x2D);
    EXPECT_EQ(tempo.size, 2);
    EXPECT_EQ(tempo.min, 20);
    EXPECT_EQ(tempo.max, 250);
    // The performance EFX block (one byte after the patch one) ends right before the tempo.
    EXPECT_EQ(PatchEfxParams[31].offset + kPerfEfxPosShift + 1, tempo.offset);
    // The shift frees the byte at 0x0C, where the patch effects start. The first performance row
    // takes exactly that place.
    EXPECT_EQ(PerfCommonParams[0].offset, PatchEfxParams[0].offset);
}

TEST(PatchGroups, JV2080List) {
    const auto groups = PatchGroups();
    // Fatal, because the loop below uses the size of `groups` to index `expected`, which has 15
    // rows.
    ASSERT_EQ(groups.size(), 15u);
    struct Row {
        std::string_view name;
        bool optional, present;
        int msb, lsb, source, id;
    };
    // In this list `present` is the opposite of `optional`: built-in groups are there from the
    // start, and the expansion boards and the card are not. The boards share MSB 0x54 and are told
    // apart by even LSBs, from 0 for XPA to 14 for XPH.
    const Row expected[] = {
        {"PRA", false, true, 0x51, 0, 0, 3},  {"PRB", false, true, 0x51, 1, 0, 4},
        {"PRC", false, true, 0x51, 2, 0, 5},  {"GM", false, true, 0x51, 3, 0, 6},
        {"PRE", false, true, 0x51, 4, 0, 7},  {"XPA", true, false, 0x54, 0, 2, 0},
        {"XPB", true, false, 0x54, 2, 2, 0},  {"XPC", true, false, 0x54, 4, 2, 0},
        {"XPD", true, false, 0x54, 6, 2, 0},  {"XPE", true, false, 0x54, 8, 2, 0},
        {"XPF", true, false, 0x54, 10, 2, 0}, {"XPG", true, false, 0x54, 12, 2, 0},
        {"XPH", true, false, 0x54, 14, 2, 0}, {"CRD", true, false, 0x52, 0, 0, 2},
        {"USR", false, true, 0x50, 0, 0, 1},
    };
    for (std::size_t k = 0; k < groups.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(groups[k].name, expected[k].name);
        EXPECT_EQ(groups[k].optional, expected[k].optional);
        EXPECT_EQ(groups[k].present, expected[k].present);
        EXPECT_EQ(groups[k].bankMsb, expected[k].msb);
        EXPECT_EQ(groups[k].bankLsb, expected[k].lsb);
        EXPECT_EQ(groups[k].waveSource, expected[k].source);
        EXPECT_EQ(groups[k].groupId, expected[k].id);
    }
}

TEST(PatchGroups, OtherModels) {
    auto names = [](int model) {
        std::string out;
        for (const PatchGroup& g : BuildPatchGroups(model)) {
            // A blank follows each name, the last one too, so the expected strings end in a blank.
            out += std::string(g.name) + " ";
        }
        return out;
    };
    EXPECT_EQ(names(ModelJV1080), "PRA PRB PRC GM XPA XPB XPC XPD PCM CRD USR ");
    EXPECT_EQ(names(ModelXP50), "PRA PRB PRC GM XPA XPB XPC XPD CRD USR ");
    EXPECT_EQ(names(ModelXP80), "PRA PRB PRC GM XPA XPB XPC XPD CRD USR ");
    const auto jv1080 = BuildPatchGroups(ModelJV1080);
    // Ninth in the JV-1080 list, behind the four expansion groups. Of the three models compared
    // here, it is the only one with this group.
    const PatchGroup& pcm = jv1080[8];
    EXPECT_TRUE(pcm.optional);
    EXPECT_FALSE(pcm.present);
    EXPECT_EQ(pcm.bankMsb, 0x53);
    EXPECT_EQ(pcm.bankLsb, 0);
    EXPECT_EQ(pcm.waveSource, 1);
    EXPECT_EQ(pcm.groupId, 0);
}

} // namespace
} // namespace orvex

namespace orvex {
namespace {

TEST(ParamTables, SectionsAndEnvelopesAreTagsOfTheRows) {
    // The first row of each tone section, as the GOTO menu reaches it.
    struct SectionCase {
        ParamSection section;
        std::string_view firstRow;
    };
    const SectionCase sections[] = {
        {ParamSection::Wave, "Tone switch"},   {ParamSection::Control, "Redamper Rx switch"},
        {ParamSection::Lfo, "LFO 1 waveform"}, {ParamSection::Pitch, "Pitch coarse tune"},
        {ParamSection::Tvf, "TVF Type"},       {ParamSection::Tva, "TVA Tone level"},
        {ParamSection::Pan, "Tone Pan"},
    };
    for (const SectionCase& c : sections) {
        // The search returns an index, or -1 when no row carries the tag. The check before the
        // cast matters, as -1 would turn into a huge index.
        const int row = FirstRowOf(PatchToneParams, c.section);
        ASSERT_GE(row, 0) << c.firstRow;
        EXPECT_EQ(PatchToneParams[std::size_t(row)].name, c.firstRow);
    }
    // Every tone row lies in a section, in table order.
    for (std::size_t r = 1; r < PatchToneParams.size(); ++r) {
        // Compares enumerators, so it depends on ParamSection declaring its sections in table
        // order. Sections that never step back also mean that each one is a single unbroken run.
        EXPECT_GE(PatchToneParams[r].section, PatchToneParams[r - 1].section) << r;
    }
    // The common table has no wave rows, so this is the not-found case.
    EXPECT_EQ(FirstRowOf(PatchCommonParams, ParamSection::Wave), -1);

    // Each envelope: its times T1-T4 first, then its levels (the TVA's three), and nothing else.
    struct EnvelopeCase {
        ParamEnvelope envelope;
        std::size_t rows;
        std::string_view first;
        std::string_view last;
    };
    const EnvelopeCase envelopes[] = {
        {ParamEnvelope::Pitch, 8, "Pitch ENV time T1", "Pitch ENV level L4"},
        {ParamEnvelope::Tvf, 8, "TVF ENV time T1", "TVF ENV level L4"},
        {ParamEnvelope::Tva, 7, "TVA ENV time T1", "TVA ENV level L3"},
    };
    // The tables have different lengths and therefore different array types; as spans they can go
    // through the same loop.
    for (std::span<const ParamDef> table : {std::span<const ParamDef>(PatchToneParams),
                                            std::span<const ParamDef>(RhythmNoteParams)}) {
        for (const EnvelopeCase& c : envelopes) {
            const int first = FirstRowOf(table, c.envelope);
            ASSERT_GE(first, 0);
            std::size_t count = 0;
            for (const ParamDef& d : table) {
                // Counts the tag over the whole table. Together with the names at both ends this
                // shows the rows to be contiguous: the tone's pitch envelope runs from row 69 to
                // 69 + 8 - 1 = 76, and a stray tagged row would raise the count.
                count += d.envelope == c.envelope ? 1 : 0;
            }
            EXPECT_EQ(count, c.rows) << c.first;
            EXPECT_EQ(table[std::size_t(first)].name, c.first);
            EXPECT_EQ(table[std::size_t(first) + c.rows - 1].name, c.last);
        }
    }
}

} // namespace
} // namespace orvex
