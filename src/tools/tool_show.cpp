// orvex-tool show: the parameter sheet of one patch, performance or rhythm set of a file.
#include "engine/params/display_rules.h"
#include "engine/sysex/models.h"
#include "tool_commands.h"
#include "tool_sheets.h"

#include <algorithm>
#include <cstdio>

namespace orvex::tool {

// Prints the parameter sheet of one object, as tab-separated lines or as aligned tables. RunShow
// checks the options, loads the file, picks the object and gets its sheet as one flat list of
// rows. For tables, PrintAligned groups those rows into sections and gives PrintBlock either a
// single section or several members side by side. The sections only point into the sheet, so it
// must stay alive and unchanged while they are printed. Each failure on the way ends in kExitUsage
// before the sheet is printed.
extern const char* const kShowHelp =
    "Usage: orvex-tool show FILE [--index N] [--tsv] [--config PATH]\n"
    "Prints the parameter sheet of patch, performance or rhythm set N (default 1) of FILE: every\n"
    "parameter of the editors' grids with its name, value text and raw value. A patch shows its\n"
    "name, the common grid, the EFX grid (labelled for its EFX type) and the tone grid of tones\n"
    "1-4; a performance its name, the common grid, the EFX grid and the 22 rows of each part; a\n"
    "rhythm set its name and the 57 rows of each of its 64 notes. A raw value outside its row's\n"
    "range is printed as it is and marked with '!'.\n"
    "  --tsv     one line per parameter and member: SECTION<TAB>NAME<TAB>TEXT<TAB>RAW\n"
    "            (SECTION: Common, EFX, Tone 1..4, Part 1..16 or Note 1..64)\n"
    "  --config  the configuration file; wave lists (WavesExp.ini, WavesPcm.ini) are read from\n"
    "            its folder, then from the installed data folder\n";

namespace {

struct Section {
    std::string name;
    // The rows are borrowed from the sheet, not owned.
    std::vector<const SheetRow*> rows;
};

std::vector<Section> Sections(const std::vector<SheetRow>& sheet) {
    std::vector<Section> out;
    for (const SheetRow& row : sheet) {
        if (!row.raw) {
            continue; // the name row heads the sheet instead
        }
        // Only neighbouring rows are joined: a section name that came back after another one would
        // open a second section.
        if (out.empty() || out.back().name != row.section) {
            out.push_back(Section{row.section, {}});
        }
        out.back().rows.push_back(&row);
    }
    return out;
}

std::string RawText(const SheetRow& row) {
    return row.raw ? std::to_string(*row.raw) : std::string();
}

std::string RightTrimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') {
        s.pop_back();
    }
    return s;
}

// Sections side by side, the row names of the first one on the left.
void PrintBlock(const std::string& title, const std::vector<const Section*>& columns,
                const std::vector<std::string>& headers) {
    // `columns` must not be empty. Rows are matched by position and not by name, so the sections
    // side by side need the same rows in the same order; rows beyond those of the first section
    // are not printed.
    const Section& first = *columns.front();
    std::size_t nameWidth = DisplayWidth(title);
    std::size_t textWidth = 0, rawWidth = 0;
    for (const SheetRow* row : first.rows) {
        // The 2 makes room for the indent that each row name gets below.
        nameWidth = std::max(nameWidth, DisplayWidth(row->name) + 2);
    }
    for (const Section* s : columns) {
        for (const SheetRow* row : s->rows) {
            textWidth = std::max(textWidth, DisplayWidth(row->text));
            rawWidth = std::max(rawWidth, RawText(*row).size());
        }
    }
    // A cell is the text, two blanks, the raw value and one place for the mark: widths 5 and 3
    // give 5 + 2 + 3 + 1 = 11.
    std::size_t cellWidth = textWidth + 2 + rawWidth + 1;
    for (const std::string& h : headers) {
        cellWidth = std::max(cellWidth, DisplayWidth(h));
    }
    std::string line = PadRight(title, nameWidth);
    for (const std::string& h : headers) {
        line += "  " + PadRight(h, cellWidth);
    }
    std::printf("%s\n", RightTrimmed(line).c_str());
    for (std::size_t r = 0; r < first.rows.size(); ++r) {
        line = PadRight("  " + first.rows[r]->name, nameWidth);
        for (const Section* s : columns) {
            std::string cell;
            // A column that runs out of rows gets a blank cell, so the columns after it stay in
            // line.
            if (r < s->rows.size()) {
                const SheetRow& row = *s->rows[r];
                const std::string raw = RawText(row);
                // The raw value is aligned to the right: "On" with 1, at widths 5 and 3, gives
                // "On", five blanks to fill the text and the gap, two more, then "1" and the mark.
                // Both widths were measured over all columns, so the subtraction cannot go below
                // 0.
                cell = PadRight(row.text, textWidth) + "  " +
                       std::string(rawWidth - raw.size(), ' ') + raw + (row.outOfRange ? "!" : " ");
            }
            line += "  " + PadRight(cell, cellWidth);
        }
        std::printf("%s\n", RightTrimmed(line).c_str());
    }
    std::printf("\n");
}

std::string ColumnHeader(const std::string& section) {
    if (section.starts_with("Note ")) {
        // The number starts after the five characters of "Note ". Section "Note 1" gives key 35
        // and "Note 64" gives 98. std::stoi throws if no number follows.
        const int note = std::stoi(section.substr(5)) - 1;
        return section + " (" + NoteName(35 + note) + ")";
    }
    return section;
}

void PrintAligned(const ObjectFile& file, int index, const std::vector<SheetRow>& sheet) {
    const std::string kind = KindName(file.kind);
    std::printf("%s: %s %d of %zu (%s %s)\n", file.path.c_str(), kind.c_str(), index,
                file.objects.size(), std::string(ModelName(file.model)).c_str(),
                std::string(DumpAreaName(file.area)).c_str());
    // The first row of the sheet is taken as the name, so the sheet must not be empty.
    const std::string& name = sheet.front().text;
    std::printf("Name:%s%s\n\n", name.empty() ? "" : " ", name.c_str());
    const std::vector<Section> sections = Sections(sheet);
    // The 16 parts of a performance make two blocks of eight; four tones fit in one block, and 64
    // notes make sixteen.
    const std::size_t perBlock = file.kind == ObjectKind::Performance ? 8 : 4;
    std::size_t k = 0;
    while (k < sections.size()) {
        const Section& s = sections[k];
        // These sections have rows of their own, so they cannot share the row names of a neighbour
        // and are printed alone.
        if (s.name == "Common" || s.name == "EFX") {
            PrintBlock(s.name, {&s}, {"Value"});
            ++k;
            continue;
        }
        std::vector<const Section*> group;
        std::vector<std::string> headers;
        // The group takes whatever sections come next without looking at their names, which relies
        // on Common and EFX standing ahead of the members.
        while (k < sections.size() && group.size() < perBlock) {
            group.push_back(&sections[k]);
            headers.push_back(ColumnHeader(sections[k].name));
            ++k;
        }
        // The title is the part before the blank plus an "s": "Tone 1" gives "Tones".
        const std::string member = group.front()->name.substr(0, group.front()->name.find(' '));
        PrintBlock(member + "s", group, headers);
    }
}

} // namespace

int RunShow(const std::vector<std::string>& args) {
    SheetOptions options;
    if (!ParseSheetOptions(args, options)) {
        return kExitUsage;
    }
    if (options.files.size() != 1) {
        std::fputs(kShowHelp, stderr);
        return kExitUsage;
    }
    // Reading by position keeps the number of a damaged patch, so --index N means the same patch
    // whether or not an earlier one is damaged.
    const auto file = LoadObjectFile(options.files[0], PatchReading::ByPosition);
    if (!file) {
        return kExitUsage;
    }
    const Bytes* image = ObjectAt(*file, options.index);
    if (image == nullptr) {
        return kExitUsage;
    }
    // The wave lists are read only once the object is known to exist, so a wrong file or index is
    // reported ahead of a configuration problem.
    const auto loaded = LoadToolWaveCards(ConfigOption());
    if (!loaded) {
        return kExitUsage;
    }
    const WaveCards& cards = *loaded;
    const std::vector<SheetRow> sheet = SheetOf(file->kind, *image, cards);
    if (options.tsv) {
        std::string out;
        for (const SheetRow& row : sheet) {
            out += SheetTsvLine(row);
            out += '\n';
        }
        // The lines are gathered first and written by length in one call, so the text is never
        // taken as a format string.
        std::fwrite(out.data(), 1, out.size(), stdout);
    } else {
        PrintAligned(*file, options.index, sheet);
    }
    return kExitDone;
}

} // namespace orvex::tool
