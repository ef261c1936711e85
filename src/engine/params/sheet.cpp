// Parameter sheets of patches, performances and rhythm sets, built from the tables.
#include "engine/params/sheet.h"

#include "engine/params/display_rules.h"
#include "engine/params/efx_types.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"

namespace orvex {

namespace {

// Counted from 1 like the table positions, so code that indexes the image subtracts 1. In a patch
// the name fills positions 10 to 21, directly before the first EFX row at 22.
constexpr int kNamePos = 10;
constexpr int kNameLength = 12;

void AddNameRow(std::vector<SheetRow>& rows, ByteView image) {
    SheetRow r;
    r.section = "Common";
    r.name = "Name";
    r.text = ImageName(image, true);
    // The raw name needs at least 21 bytes (10 - 1 + 12). With a shorter image rawName stays
    // empty, while the text still holds whatever characters ImageName could read.
    if (image.size() >= kNamePos - 1 + kNameLength) {
        r.rawName.assign(image.begin() + (kNamePos - 1),
                         image.begin() + (kNamePos - 1 + kNameLength));
    }
    rows.push_back(std::move(r));
}

void AddRow(std::vector<SheetRow>& rows, std::string section, std::string_view name,
            std::string text, int raw, int min, int max) {
    SheetRow r;
    r.section = std::move(section);
    r.name = std::string(name);
    r.text = std::move(text);
    r.raw = raw;
    // Both limits are inclusive. A value outside them is kept as read and only flagged, not
    // clamped, so the sheet shows what the image really holds.
    r.outOfRange = raw < min || raw > max;
    rows.push_back(std::move(r));
}

// The value of the block's row with `rule` (its EFX type, wave source, wave group id).
int ValueOfRule(std::span<const ParamDef> table, ValueRule rule, ByteView image, int shift) {
    const int row = RowWithRule(table, rule);
    // A table without such a row yields 0, which the caller cannot tell apart from a stored 0.
    if (row < 0) {
        return 0;
    }
    const ParamDef& d = table[static_cast<std::size_t>(row)];
    return ReadImageValue(image, d.pos + shift, d.size);
}

// The EFX grid: the slot rows labelled and ranged by the type, the others from the table.
void AddEfxRows(std::vector<SheetRow>& rows, ByteView image, int posShift) {
    RuleContext context;
    // Read before the loop because the slot rows' texts, labels and ranges all depend on the type.
    context.efxType = ValueOfRule(PatchEfxParams, ValueRule::EfxType, image, posShift);
    for (const ParamDef& d : PatchEfxParams) {
        const int v = ReadImageValue(image, d.pos + posShift, d.size);
        // Set for every row but meaningful only for slot rows: offset 0x0D gives slot 1, while the
        // type row itself at 0x0C gives 0.
        context.efxSlot = EfxSlotOf(d);
        const std::string text = ValueText(d.rule, v, context);
        if (d.rule == ValueRule::EfxSlot) {
            // The table's range is the fallback. The slot definition is looked up only after
            // IsEfxSlot has accepted the type and slot pair.
            int min = d.min, max = d.max;
            if (IsEfxSlot(context.efxType, context.efxSlot)) {
                const EfxParamDef& slot = GetEfxTables().Def(context.efxType, context.efxSlot);
                min = slot.min;
                max = slot.max;
            }
            AddRow(rows, "EFX", EfxSlotLabel(context.efxType, context.efxSlot), text, v, min, max);
        } else {
            AddRow(rows, "EFX", d.name, text, v, d.min, d.max);
        }
    }
}

// The rows of one tone or note block, `shift` bytes after the first.
void AddWaveBlockRows(std::vector<SheetRow>& rows, const std::string& section,
                      std::span<const ParamDef> table, ByteView image, int shift,
                      const WaveCards& cards) {
    // Wave source and group are read with the block's own shift, so each tone or note resolves its
    // wave texts from its own bytes. The context only points at the caller's cards, which outlive
    // it here.
    RuleContext context;
    context.waveSource = ValueOfRule(table, ValueRule::WaveSource, image, shift);
    context.waveGroup = ValueOfRule(table, ValueRule::WaveGroup, image, shift);
    context.cards = &cards;
    for (const ParamDef& d : table) {
        const int v = ReadImageValue(image, d.pos + shift, d.size);
        AddRow(rows, section, d.name, ValueText(d.rule, v, context), v, d.min, d.max);
    }
}

} // namespace

// Turns the name bytes into UTF-8, reading those from 0x80 up as Latin-1: 0xE9 becomes 0xC3 0xA9.
// The result can therefore exceed 12 bytes, and an image that ends early gives a shorter name.
std::string ImageName(ByteView image, bool trim) {
    std::string out;
    const auto at = static_cast<std::size_t>(kNamePos - 1);
    for (std::size_t k = 0; k < kNameLength && at + k < image.size(); ++k) {
        const std::uint8_t c = image[at + k];
        if (c < 0x20 || c == 0x7F) {
            out.push_back(' '); // control bytes would break lines and columns
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    if (trim) {
        // Only trailing blanks go, including those that replaced control bytes; leading and inner
        // ones stay.
        while (!out.empty() && out.back() == ' ') {
            out.pop_back();
        }
    }
    return out;
}

std::string SheetTsvLine(const SheetRow& row) {
    std::string line = row.section + '\t' + row.name + '\t' + row.text + '\t';
    // Tests for presence, not for zero: a raw 0 prints as "0", while the name row has no raw value
    // and ends in an empty fourth column. An out-of-range 130 prints as "130!".
    if (row.raw) {
        line += std::to_string(*row.raw);
        if (row.outOfRange) {
            line += '!';
        }
    }
    return line;
}

std::vector<SheetRow> PatchSheet(ByteView image, const WaveCards& cards) {
    std::vector<SheetRow> rows;
    // An image of any other length gives an empty sheet, without even a name row.
    if (image.size() != kPatchLength) {
        return rows;
    }
    // 1 + 29 + 32 + 4 * 128 = 574 rows.
    rows.reserve(1 + kPatchCommonRows + kPatchEfxRows + 4 * kPatchToneRows);
    AddNameRow(rows, image);
    for (const ParamDef& d : PatchCommonParams) {
        const int v = ReadImageValue(image, d.pos, d.size);
        AddRow(rows, "Common", d.name, ValueText(d.rule, v), v, d.min, d.max);
    }
    AddEfxRows(rows, image, 0);
    for (int tone = 1; tone <= 4; ++tone) {
        // Tone 1 has shift 0 and tone 4 has 3 * 140 = 420, so its first row is read at 95 + 420 =
        // 515.
        AddWaveBlockRows(rows, "Tone " + std::to_string(tone), PatchToneParams, image,
                         (tone - 1) * kToneStride, cards);
    }
    return rows;
}

std::vector<SheetRow> PerformanceSheet(ByteView image) {
    std::vector<SheetRow> rows;
    if (image.size() != kPerformanceLength) {
        return rows;
    }
    // Sized for the largest common block, so a model with fewer common rows just leaves a little
    // capacity unused.
    rows.reserve(1 + kPerfCommonRowsMax + kPatchEfxRows + kPerfParts * kPerfPartRows);
    AddNameRow(rows, image);
    const auto common = PerfCommonRows(kTargetModel);
    for (const PerfCommonDef& d : common) {
        const int v = ReadImageValue(image, 10 + d.offset, d.size);
        AddRow(rows, "Common", d.name, ValueText(d.rule, v), v, d.min, d.max);
    }
    AddEfxRows(rows, image, kPerfEfxPosShift);
    for (int part = 0; part < kPerfParts; ++part) {
        const std::string section = "Part " + std::to_string(part + 1);
        for (const PerfPartDef& d : PerfPartParams) {
            // Positions come from a per-part list instead of a stride, because Voice Reserve sits
            // in the performance common and not in the part blocks.
            const int v = ReadImageValue(image, d.pos[static_cast<std::size_t>(part)], d.size);
            AddRow(rows, section, d.name, ValueText(d.rule, v), v, d.min, d.max);
        }
    }
    return rows;
}

std::vector<SheetRow> RhythmSheet(ByteView image, const WaveCards& cards) {
    std::vector<SheetRow> rows;
    if (image.size() != kRhythmLength) {
        return rows;
    }
    rows.reserve(1 + 64 * kRhythmNoteRows);
    AddNameRow(rows, image);
    // Sections are numbered 1 to 64 by block order. The last note has shift 63 * 69 = 4347, so its
    // first row is read at 33 + 4347 = 4380.
    for (int note = 0; note < 64; ++note) {
        AddWaveBlockRows(rows, "Note " + std::to_string(note + 1), RhythmNoteParams, image,
                         note * kNoteStride, cards);
    }
    return rows;
}

} // namespace orvex
