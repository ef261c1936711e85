// orvex-tool diff: the parameters whose raw values differ between two patches, performances or
// rhythm sets.
#include "engine/params/param_tables.h"
#include "tool_commands.h"
#include "tool_sheets.h"

#include <cstdio>

namespace orvex::tool {

extern const char* const kDiffHelp =
    "Usage: orvex-tool diff A B [--index N] [--tsv] [--config PATH]\n"
    "Compares patch, performance or rhythm set N (default 1) of file A with the one of file B\n"
    "(same kind, any model) and prints the parameters whose raw values differ, one per line:\n"
    "SECTION NAME TEXT-A -> TEXT-B. EFX slots whose labels differ because the EFX types differ\n"
    "are named EFX:Parameter 1..12.\n"
    "  --tsv     SECTION<TAB>NAME<TAB>TEXT-A<TAB>RAW-A<TAB>TEXT-B<TAB>RAW-B\n"
    "  --config  the configuration file beside which the wave lists are read\n"
    "Exit status: 0 equal, 1 different, 2 bad input.\n";

namespace {

std::string Raw(const SheetRow& row) {
    if (!row.raw) {
        return {};
    }
    return std::to_string(*row.raw) + (row.outOfRange ? "!" : "");
}

bool Differs(const SheetRow& a, const SheetRow& b) {
    if (!a.raw || !b.raw) {
        return a.rawName != b.rawName;
    }
    return *a.raw != *b.raw;
}

// The row's name; an EFX slot labelled differently in the two objects gets its table name.
std::string RowName(const SheetRow& a, const SheetRow& b, std::size_t efxRow) {
    if (a.name == b.name) {
        return a.name;
    }
    if (a.section == "EFX" && efxRow < PatchEfxParams.size()) {
        return std::string(PatchEfxParams[efxRow].name);
    }
    return a.name + " / " + b.name;
}

} // namespace

int RunDiff(const std::vector<std::string>& args) {
    SheetOptions options;
    if (!ParseSheetOptions(args, options)) {
        return kExitUsage;
    }
    if (options.files.size() != 2) {
        std::fputs(kDiffHelp, stderr);
        return kExitUsage;
    }
    const auto a = LoadObjectFile(options.files[0]);
    if (!a) {
        return kExitUsage;
    }
    const auto b = LoadObjectFile(options.files[1]);
    if (!b) {
        return kExitUsage;
    }
    if (a->kind != b->kind) {
        return Fail(a->path + " holds " + KindName(a->kind, 2) + " but " + b->path + " holds " +
                    KindName(b->kind, 2) + "; only objects of the same kind can be compared");
    }
    const Bytes* imageA = ObjectAt(*a, options.index);
    if (imageA == nullptr) {
        return kExitUsage;
    }
    const Bytes* imageB = ObjectAt(*b, options.index);
    if (imageB == nullptr) {
        return kExitUsage;
    }
    const auto loaded = LoadToolWaveCards(ConfigOption());
    if (!loaded) {
        return kExitUsage;
    }
    const WaveCards& cards = *loaded;
    const std::vector<SheetRow> sheetA = SheetOf(a->kind, *imageA, cards);
    const std::vector<SheetRow> sheetB = SheetOf(b->kind, *imageB, cards);
    std::string out;
    std::size_t efxRow = 0;
    for (std::size_t k = 0; k < sheetA.size() && k < sheetB.size(); ++k) {
        const SheetRow& ra = sheetA[k];
        const SheetRow& rb = sheetB[k];
        const bool efx = ra.section == "EFX";
        if (Differs(ra, rb)) {
            const std::string name = RowName(ra, rb, efxRow);
            if (options.tsv) {
                out += ra.section + '\t' + name + '\t' + ra.text + '\t' + Raw(ra) + '\t' + rb.text +
                       '\t' + Raw(rb) + '\n';
            } else {
                out += ra.section + ' ' + name + ' ' + ra.text + " -> " + rb.text + '\n';
            }
        }
        if (efx) {
            ++efxRow;
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return out.empty() ? kExitDone : kExitNothing;
}

} // namespace orvex::tool
