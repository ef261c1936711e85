// orvex-tool diff: the parameters whose raw values differ between two patches, performances or
// rhythm sets, or between two banks object by object.
#include "engine/params/param_tables.h"
#include "tool_commands.h"
#include "tool_sheets.h"

#include <algorithm>
#include <cstdio>

namespace orvex::tool {

// Compares two loaded files object by object on their raw parameter values. RunDiff loads both,
// insists on one kind, and then either compares a single pair through DiffLines or hands the whole
// banks to DiffAll, which calls DiffLines for each pair. DiffLines turns both objects into sheets
// and pairs their rows by position; an empty result means the two objects are equal. The text is
// gathered in one string and written at the end, and the exit status follows from that string for
// a single pair and from the differing count for banks.
extern const char* const kDiffHelp =
    "Usage: orvex-tool diff A B [--index N] [--tsv] [--config PATH]\n"
    "Compares the patches, performances or rhythm sets of file A with those of file B (same\n"
    "kind, any model) and prints the parameters whose raw values differ, one per line:\n"
    "SECTION NAME TEXT-A -> TEXT-B. EFX slots whose labels differ because the EFX types differ\n"
    "are named EFX:Parameter 1..12. When a file holds more than one, every pair is compared\n"
    "(1 with 1, 2 with 2, ...): each that differs gets a heading 'patch N: NAME' with its lines\n"
    "indented below, objects only one file holds are named, and a last line counts them.\n"
    "  --index N  compare object N of each file alone (lines without heading)\n"
    "  --tsv      SECTION<TAB>NAME<TAB>TEXT-A<TAB>RAW-A<TAB>TEXT-B<TAB>RAW-B; comparing every\n"
    "             pair, each line starts with N<TAB> and there are no headings\n"
    "  --config   the configuration file beside which the wave lists are read\n"
    "Exit status: 0 equal, 1 different, 2 bad input.\n";

namespace {

// A value marked out of range gets a trailing "!", so a raw 130 with the mark becomes "130!". A
// row without a raw value gives an empty string, which leaves its TSV column empty but in place.
std::string Raw(const SheetRow& row) {
    if (!row.raw) {
        return {};
    }
    return std::to_string(*row.raw) + (row.outOfRange ? "!" : "");
}

// Numbers decide when both rows have one; otherwise rawName does. The displayed text is not
// consulted, so two raw values that happen to print alike still count as different.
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
    // The bound keeps the table lookup valid; an EFX row past the end of the table falls through
    // to the joined name below.
    if (a.section == "EFX" && efxRow < PatchEfxParams.size()) {
        return std::string(PatchEfxParams[efxRow].name);
    }
    // Both labels are shown, as "A / B", because neither alone would be right for both objects.
    return a.name + " / " + b.name;
}

// The differing rows of two objects, one line each, every line after `prefix`.
std::string DiffLines(ObjectKind kind, const Bytes& a, const Bytes& b, const WaveCards& cards,
                      bool tsv, const std::string& prefix) {
    const std::vector<SheetRow> sheetA = SheetOf(kind, a, cards);
    const std::vector<SheetRow> sheetB = SheetOf(kind, b, cards);
    std::string out;
    // Position within the EFX section, counted over the rows of sheet A. It is the index RowName
    // uses in PatchEfxParams, so the third EFX row is looked up with 2.
    std::size_t efxRow = 0;
    // Row k of one sheet is set against row k of the other; stopping at the shorter sheet keeps
    // both indexes valid.
    for (std::size_t k = 0; k < sheetA.size() && k < sheetB.size(); ++k) {
        const SheetRow& ra = sheetA[k];
        const SheetRow& rb = sheetB[k];
        const bool efx = ra.section == "EFX";
        if (Differs(ra, rb)) {
            const std::string name = RowName(ra, rb, efxRow);
            if (tsv) {
                out += prefix + ra.section + '\t' + name + '\t' + ra.text + '\t' + Raw(ra) + '\t' +
                       rb.text + '\t' + Raw(rb) + '\n';
            } else {
                out += prefix + ra.section + ' ' + name + ' ' + ra.text + " -> " + rb.text + '\n';
            }
        }
        // Equal EFX rows are counted too, hence the step outside the Differs block. Counting
        // differing rows alone would shift the table names of the slots after an equal one.
        if (efx) {
            ++efxRow;
        }
    }
    return out;
}

// "patch 3: Warm Pad", or "patch 3: Warm Pad -> Cold Pad" when the names differ.
std::string Heading(ObjectKind kind, std::size_t number, const Bytes& a, const Bytes& b) {
    const std::string nameA = ImageName(a, true);
    const std::string nameB = ImageName(b, true);
    return KindName(kind) + ' ' + std::to_string(number) + ": " + nameA +
           (nameA == nameB ? "" : " -> " + nameB) + '\n';
}

// Every pair of two banks, then the objects only one of them holds, then the count.
std::string DiffAll(const ObjectFile& a, const ObjectFile& b, const WaveCards& cards, bool tsv,
                    std::size_t& differing) {
    // With 3 objects in A and 5 in B, common is 3 and total is 5: pairs 1 to 3 are compared, and
    // objects 4-5 are reported as held by B alone.
    const std::size_t common = std::min(a.objects.size(), b.objects.size());
    const std::size_t total = std::max(a.objects.size(), b.objects.size());
    std::string out;
    differing = 0;
    for (std::size_t k = 0; k < common; ++k) {
        // The prefix carries the pair number in TSV, where there is no heading to tell the pairs
        // apart, and the indent below the heading otherwise.
        const std::string lines = DiffLines(a.kind, a.objects[k], b.objects[k], cards, tsv,
                                            tsv ? std::to_string(k + 1) + '\t' : std::string("  "));
        if (!lines.empty()) {
            ++differing;
            out += tsv ? lines : Heading(a.kind, k + 1, a.objects[k], b.objects[k]) + lines;
        }
    }
    if (total > common) {
        // The sizes are known to differ here, so the else case really means that b is longer.
        const ObjectFile& longer = a.objects.size() > b.objects.size() ? a : b;
        // Unpaired objects count as differences, so two banks whose common part is equal still end
        // with the status for different files.
        differing += total - common;
        const std::string range = total - common == 1
                                      ? KindName(a.kind) + ' ' + std::to_string(total)
                                      : KindName(a.kind, 2) + ' ' + std::to_string(common + 1) +
                                            '-' + std::to_string(total);
        const std::string line = range + ": only in " + longer.path + '\n';
        if (tsv) {
            std::fputs(line.c_str(), stderr); // TSV lines stay one shape for scripts
        } else {
            out += line;
        }
    }
    // Equal banks print nothing in text mode; the count line appears once at least one object
    // differs.
    if (!tsv && differing > 0) {
        out += std::to_string(differing) + " of " + std::to_string(total) + ' ' +
               KindName(a.kind, total) + " differ\n";
    }
    return out;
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
    const WaveCards cards = LoadToolWaveCards(ConfigOption());
    std::string out;
    // Two files with one object each take this path without --index as well, so their lines carry
    // no heading. A given index is applied to both files, and must exist in both.
    if (options.indexGiven || (a->objects.size() == 1 && b->objects.size() == 1)) {
        const Bytes* imageA = ObjectAt(*a, options.index);
        if (imageA == nullptr) {
            return kExitUsage;
        }
        const Bytes* imageB = ObjectAt(*b, options.index);
        if (imageB == nullptr) {
            return kExitUsage;
        }
        out = DiffLines(a->kind, *imageA, *imageB, cards, options.tsv, "");
        std::fwrite(out.data(), 1, out.size(), stdout);
        return out.empty() ? kExitDone : kExitNothing;
    }
    std::size_t differing = 0;
    out = DiffAll(*a, *b, cards, options.tsv, differing);
    std::fwrite(out.data(), 1, out.size(), stdout);
    // The count is tested here, not the text: in TSV mode the text can be empty although unpaired
    // objects were found, since those are reported on standard error.
    return differing == 0 ? kExitDone : kExitNothing;
}

} // namespace orvex::tool
