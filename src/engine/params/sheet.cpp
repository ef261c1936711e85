// Parameter sheets of patches, performances and rhythm sets, built from the tables.
#include "engine/params/sheet.h"

#include "engine/params/display_rules.h"
#include "engine/params/efx_types.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"

namespace orvex {

namespace {

constexpr int kNamePos = 10;
constexpr int kNameLength = 12;

void AddNameRow(std::vector<SheetRow>& rows, ByteView image) {
    SheetRow r;
    r.section = "Common";
    r.name = "Name";
    r.text = ImageName(image, true);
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
    r.outOfRange = raw < min || raw > max;
    rows.push_back(std::move(r));
}

// The EFX grid: rows 0 and 13-31 from the table, rows 1-12 labelled and ranged by the type.
void AddEfxRows(std::vector<SheetRow>& rows, ByteView image, int posShift) {
    const int efxType = ReadImageValue(image, PatchEfxParams[0].pos + posShift, 1);
    for (int row = 0; row < kPatchEfxRows; ++row) {
        const ParamDef& d = PatchEfxParams[static_cast<std::size_t>(row)];
        const int v = ReadImageValue(image, d.pos + posShift, d.size);
        const std::string text = EfxBlockText(row, v, efxType);
        if (row >= 1 && row <= kEfxSlotCount) {
            int min = d.min, max = d.max;
            if (IsEfxSlot(efxType, row)) {
                const EfxParamDef& slot = GetEfxTables().Def(efxType, row);
                min = slot.min;
                max = slot.max;
            }
            AddRow(rows, "EFX", EfxSlotLabel(efxType, row), text, v, min, max);
        } else {
            AddRow(rows, "EFX", d.name, text, v, d.min, d.max);
        }
    }
}

} // namespace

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
        while (!out.empty() && out.back() == ' ') {
            out.pop_back();
        }
    }
    return out;
}

std::string SheetTsvLine(const SheetRow& row) {
    std::string line = row.section + '\t' + row.name + '\t' + row.text + '\t';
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
    if (image.size() != kPatchLength) {
        return rows;
    }
    rows.reserve(1 + kPatchCommonRows + kPatchEfxRows + 4 * kPatchToneRows);
    AddNameRow(rows, image);
    for (int row = 0; row < kPatchCommonRows; ++row) {
        const ParamDef& d = PatchCommonParams[static_cast<std::size_t>(row)];
        const int v = ReadImageValue(image, d.pos, d.size);
        AddRow(rows, "Common", d.name, PatchCommonText(row, v), v, d.min, d.max);
    }
    AddEfxRows(rows, image, 0);
    for (int tone = 1; tone <= 4; ++tone) {
        const int shift = (tone - 1) * kToneStride;
        const int source = ReadImageValue(image, PatchToneParams[1].pos + shift, 1);
        const int group = ReadImageValue(image, PatchToneParams[2].pos + shift, 1);
        const std::string section = "Tone " + std::to_string(tone);
        for (int row = 0; row < kPatchToneRows; ++row) {
            const ParamDef& d = PatchToneParams[static_cast<std::size_t>(row)];
            const int v = ReadImageValue(image, d.pos + shift, d.size);
            AddRow(rows, section, d.name, PatchToneText(row, v, source, group, cards), v, d.min,
                   d.max);
        }
    }
    return rows;
}

std::vector<SheetRow> PerformanceSheet(ByteView image) {
    std::vector<SheetRow> rows;
    if (image.size() != kPerformanceLength) {
        return rows;
    }
    rows.reserve(1 + kPerfCommonRowsMax + kPatchEfxRows + kPerfParts * kPerfPartRows);
    AddNameRow(rows, image);
    const auto common = PerfCommonRows(kTargetModel);
    for (std::size_t row = 0; row < common.size(); ++row) {
        const PerfCommonDef& d = common[row];
        const int v = ReadImageValue(image, 10 + d.offset, d.size);
        AddRow(rows, "Common", d.name, PerfCommonText(static_cast<int>(row), v), v, d.min, d.max);
    }
    AddEfxRows(rows, image, kPerfEfxPosShift);
    for (int part = 0; part < kPerfParts; ++part) {
        const std::string section = "Part " + std::to_string(part + 1);
        for (int row = 0; row < kPerfPartRows; ++row) {
            const PerfPartDef& d = PerfPartParams[static_cast<std::size_t>(row)];
            const int v = ReadImageValue(image, d.pos[static_cast<std::size_t>(part)], d.size);
            AddRow(rows, section, d.name, PerfPartText(row, v), v, d.min, d.max);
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
    for (int note = 0; note < 64; ++note) {
        const int shift = note * kNoteStride;
        const int source = ReadImageValue(image, RhythmNoteParams[1].pos + shift, 1);
        const int group = ReadImageValue(image, RhythmNoteParams[2].pos + shift, 1);
        const std::string section = "Note " + std::to_string(note + 1);
        for (int row = 0; row < kRhythmNoteRows; ++row) {
            const ParamDef& d = RhythmNoteParams[static_cast<std::size_t>(row)];
            const int v = ReadImageValue(image, d.pos + shift, d.size);
            AddRow(rows, section, d.name, RhythmNoteText(row, v, source, group, cards), v, d.min,
                   d.max);
        }
    }
    return rows;
}

} // namespace orvex
