// A fixed patch, performance and rhythm set rendered through every display rule and compared
// with the checked-in sheet golden/sheet.tsv (set ORVEX_UPDATE_GOLDEN=1 to rewrite it after a
// reviewed change).
#include "engine/params/efx_types.h"
#include "engine/params/param_tables.h"
#include "engine/params/sheet.h"
#include "engine/sysex/models.h"
#include "support/dumps.h"
#include "support/lines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvex {
namespace {

// Builds three complete memory images with known contents, renders them as tab-separated sheets
// and compares the result line by line with a stored file. The values come from a fixed formula
// and not from chance, so each run gives the same text and any change in a display rule appears as
// a changed line. The builders first fill every row with a legal value and then overwrite chosen
// rows with special ones, and that order must be kept.
const std::filesystem::path kGolden =
    std::filesystem::path(ORVEX_SOURCE_DIR) / "tests" / "params" / "golden" / "sheet.tsv";

// A value inside min..max that varies with the row and the block, so every rule sees many values.
int Pattern(int row, int block, int min, int max) {
    // The remainder keeps the result within min and max inclusive. Row 2 of block 1 gives 74 + 11
    // + 5 = 90, so a range of 0 to 3 yields 90 % 4 = 2. It needs max >= min: with max = min - 1 it
    // would divide by zero.
    return min + (row * 37 + block * 11 + 5) % (max - min + 1);
}

void SetName(Bytes& image, std::string_view name) {
    // The name takes 12 bytes from position 9. Shorter names are filled with blanks, which also
    // replace what was there, and longer ones are cut.
    for (std::size_t k = 0; k < 12; ++k) {
        image[9 + k] = static_cast<std::uint8_t>(k < name.size() ? name[k] : ' ');
    }
}

WaveCards GoldenCards() {
    WaveCards cards;
    cards.pcm.AddCard(5, "Golden PCM");
    cards.expansion.AddCard(2, " Golden EXP ");
    // Forty waves on each card leave numbers from 40 up without a name, which the rhythm set makes
    // use of.
    for (int w = 0; w < 40; ++w) {
        cards.pcm.AddWave("PCM Wave " + std::to_string(w));
        cards.expansion.AddWave("EXP Wave " + std::to_string(w) + "  ");
    }
    return cards;
}

Bytes GoldenPatch() {
    Bytes p = testing::MakePatch(ModelJV2080);
    SetName(p, "Golden Pad");
    for (int row = 0; row < kPatchCommonRows; ++row) {
        const ParamDef& d = PatchCommonParams[static_cast<std::size_t>(row)];
        WriteImageValue(p, d.pos, d.size, Pattern(row, 0, d.min, d.max));
    }
    const int efxType = 16; // Stereo Delay: lists, formulas and an empty slot
    WriteImageValue(p, PatchEfxParams[0].pos, 1, efxType);
    // Starts at 1 so that the type written above survives.
    for (int row = 1; row < kPatchEfxRows; ++row) {
        const ParamDef& d = PatchEfxParams[static_cast<std::size_t>(row)];
        int min = d.min, max = d.max;
        // Rows 1 to 12 are the slots, whose legal range depends on the type and so comes from its
        // definition and not from the general row.
        if (row <= kEfxSlotCount) {
            min = GetEfxTables().Def(efxType, row).min;
            max = GetEfxTables().Def(efxType, row).max;
        }
        WriteImageValue(p, d.pos, d.size, Pattern(row, 1, min, max));
    }
    // Wave source, group and number per tone: internal A, internal B, a PCM card, a missing board.
    const int waves[4][3] = {{0, 1, 200}, {0, 2, 192}, {1, 5, 7}, {2, 9, 3}};
    for (int tone = 0; tone < 4; ++tone) {
        const int shift = tone * kToneStride;
        for (int row = 0; row < kPatchToneRows; ++row) {
            const ParamDef& d = PatchToneParams[static_cast<std::size_t>(row)];
            WriteImageValue(p, d.pos + shift, d.size, Pattern(row, tone + 2, d.min, d.max));
        }
        // Replaces the pattern values of source, group and number, which would rarely name an
        // existing wave. It must follow the loop above, which writes these rows too.
        for (int row = 1; row <= 3; ++row) {
            const ParamDef& d = PatchToneParams[static_cast<std::size_t>(row)];
            WriteImageValue(p, d.pos + shift, d.size, waves[tone][row - 1]);
        }
    }
    // Values outside their rows' ranges are shown as they are and marked.
    WriteImageValue(p, PatchCommonParams[28].pos, 1, 45);
    // These single writes come after the loops, or the pattern would overwrite them.
    WriteImageValue(p, PatchCommonParams[0].pos, 2, 10);
    WriteImageValue(p, PatchEfxParams[7].pos, 1, 30); // HF damp of Stereo Delay is 0-17
    WriteImageValue(p, PatchToneParams[124].pos + 3 * kToneStride, 1, 9);
    WriteImageValue(p, PatchToneParams[11].pos, 1, 0);
    return p;
}

Bytes GoldenPerformance() {
    Bytes p = testing::MakePerformance(ModelJV2080);
    SetName(p, "Golden Perf");
    for (std::size_t row = 0; row < PerfCommonParams.size(); ++row) {
        const PerfCommonDef& d = PerfCommonParams[row];
        WriteImageValue(p, 10 + d.offset, d.size, Pattern(static_cast<int>(row), 0, d.min, d.max));
    }
    const int efxType = 3; // Phaser
    // The effect rows are the patch's own definitions, moved by a fixed distance in the
    // performance image.
    WriteImageValue(p, PatchEfxParams[0].pos + kPerfEfxPosShift, 1, efxType);
    for (int row = 1; row < kPatchEfxRows; ++row) {
        const ParamDef& d = PatchEfxParams[static_cast<std::size_t>(row)];
        int min = d.min, max = d.max;
        if (row <= kEfxSlotCount) {
            min = GetEfxTables().Def(efxType, row).min;
            max = GetEfxTables().Def(efxType, row).max;
        }
        WriteImageValue(p, d.pos + kPerfEfxPosShift, d.size, Pattern(row, 1, min, max));
    }
    for (int part = 0; part < kPerfParts; ++part) {
        for (int row = 0; row < kPerfPartRows; ++row) {
            const PerfPartDef& d = PerfPartParams[static_cast<std::size_t>(row)];
            // Each part has its own stored position for a row, so no stride is added here as it is
            // for tones and notes.
            WriteImageValue(p, d.pos[static_cast<std::size_t>(part)], d.size,
                            Pattern(row, part + 2, d.min, d.max));
        }
    }
    // Part 16 gets 128 in row 20, the value that shows the off text.
    WriteImageValue(p, PerfPartParams[20].pos[15], 2, 128);
    WriteImageValue(p, PerfPartParams[3].pos[0], 1, 4);
    WriteImageValue(p, PerfPartParams[7].pos[4], 1, 70);
    // Row 21 has texts only for 0 to 2, so 3 appears as a number.
    WriteImageValue(p, PerfPartParams[21].pos[1], 1, 3);
    return p;
}

Bytes GoldenRhythm() {
    Bytes r = testing::MakeRhythm(1);
    SetName(r, "Golden Kit");
    for (int note = 0; note < 64; ++note) {
        const int shift = note * kNoteStride;
        for (int row = 0; row < kRhythmNoteRows; ++row) {
            const ParamDef& d = RhythmNoteParams[static_cast<std::size_t>(row)];
            WriteImageValue(r, d.pos + shift, d.size, Pattern(row, note, d.min, d.max));
        }
        const int source = note % 3;
        // Sources rotate with the note: internal notes alternate between groups 1 and 2, the
        // others use card 5 or board 2 from GoldenCards. Note 7 is a PCM note with wave 7 * 7 % 50
        // = 49, past the forty names.
        const int group = source == 0 ? 1 + note % 2 : (source == 1 ? 5 : 2);
        WriteImageValue(r, RhythmNoteParams[1].pos + shift, 1, source);
        WriteImageValue(r, RhythmNoteParams[2].pos + shift, 1, group);
        WriteImageValue(r, RhythmNoteParams[3].pos + shift, 2, (note * 7) % 50);
    }
    WriteImageValue(r, RhythmNoteParams[53].pos + 63 * kNoteStride, 1, 5);
    return r;
}

std::string Render() {
    const WaveCards cards = GoldenCards();
    std::ostringstream out;
    auto emit = [&out](const char* title, const std::vector<SheetRow>& rows) {
        out << "# " << title << '\n';
        for (const SheetRow& row : rows) {
            out << SheetTsvLine(row) << '\n';
        }
    };
    emit("Patch", PatchSheet(GoldenPatch(), cards));
    emit("Performance", PerformanceSheet(GoldenPerformance()));
    emit("Rhythm set", RhythmSheet(GoldenRhythm(), cards));
    return out.str();
}

using testing::Lines;

TEST(GoldenSheet, EveryDisplayRuleMatchesTheCheckedSheet) {
    const std::string actual = Render();
    // Only a value starting with 1 rewrites the file. The test is then skipped and not passed,
    // since nothing was compared.
    if (const char* update = std::getenv("ORVEX_UPDATE_GOLDEN"); update && *update == '1') {
        // The unnamed stream is closed at the end of this statement. Binary mode keeps line ends
        // as they are on every platform.
        std::ofstream(kGolden, std::ios::binary) << actual;
        GTEST_SKIP() << "rewrote " << kGolden;
    }
    std::ifstream in(kGolden, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << kGolden;
    // The extra parentheses around the first argument stop the line from being parsed as a
    // function declaration.
    const std::string expected((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    const auto a = Lines(actual);
    const auto e = Lines(expected);
    // Compares only the shared length, so the first differing line is reported before the
    // difference in line count.
    for (std::size_t k = 0; k < std::min(a.size(), e.size()); ++k) {
        ASSERT_EQ(a[k], e[k]) << "line " << k + 1 << " of " << kGolden;
    }
    // Besides the rows, the total includes the three title lines that Render writes.
    EXPECT_EQ(a.size(), e.size());
    // 1 + 29 + 32 + 4 x 128 patch rows, 1 + 7 + 32 + 16 x 22 performance rows, 1 + 64 x 57.
    EXPECT_EQ(a.size(), 3u + 574u + 392u + 3649u);
}

} // namespace
} // namespace orvex
