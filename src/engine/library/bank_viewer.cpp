// The bank viewer's entries and layout.
#include "engine/library/bank_viewer.h"

#include "engine/library/patch_bank.h"
#include "engine/library/patch_scan.h"

#include <algorithm>

namespace orvex {

namespace {

// Holds the patch images found in a buffer as numbered slots and computes the column-by-column
// grid that shows them. An empty image marks a slot without a patch. The grid arithmetic knows
// nothing of the list; its caller passes the count and the last index.
const Bytes kNoImage;

} // namespace

BankViewerList::BankViewerList(ByteView buffer) : images_(FindPatches(buffer).images) {}

bool BankViewerList::HasPatch(int entry) const {
    return entry >= 0 && entry < Count() && !images_[static_cast<std::size_t>(entry)].empty();
}

const Bytes& BankViewerList::Image(int entry) const {
    // A reference is returned, so the empty case needs an object that outlives the call.
    return HasPatch(entry) ? images_[static_cast<std::size_t>(entry)] : kNoImage;
}

std::string BankViewerList::EntryText(int entry) const {
    if (entry < 0 || entry >= Count()) {
        return {};
    }
    std::string number = std::to_string(entry + 1);
    number.insert(0, 3 - number.size(), '0'); // entries run 1..128
    return " " + number + ". " + (HasPatch(entry) ? PatchName(Image(entry)) : std::string(12, ' '));
}

std::string BankViewerList::SelectionText(int entry) const {
    std::string out;
    for (char c : EntryText(entry)) {
        out.push_back(c);
        if (c == '&') {
            out.push_back('&');
        }
    }
    return out;
}

void BankViewerList::Select(int entry) {
    if (entry >= 0 && entry < Count()) {
        selected_ = entry;
    }
}

ViewerLayout ViewerLayout::For(int count, int availableHeight, int cellWidth, int cellHeight) {
    ViewerLayout l;
    l.cellWidth = std::max(1, cellWidth);
    l.cellHeight = std::max(1, cellHeight);
    // At least two rows, so dividing by rows is defined. 128 entries, height 400 and cells 16 high
    // give 25 rows and 127 / 25 + 1 = 6 columns.
    l.rows = std::max(availableHeight, 2 * l.cellHeight) / l.cellHeight;
    const int last = std::max(0, count - 1);
    l.columns = last / l.rows + 1;
    return l;
}

int ViewerLayout::EntryAt(int x, int y, int last) const {
    if (last < 0) {
        return -1;
    }
    const int row = std::clamp(y / cellHeight, 0, rows - 1);
    const int column = std::clamp(x / cellWidth, 0, columns - 1);
    const int entry = column * rows + row;
    // With 25 rows and last 127, row 10 of column 5 gives 135, which falls back to 5 * 25 + 127 %
    // 25 = 127.
    if (entry <= last) {
        return entry;
    }
    // Past the end: the same row as the last entry, which in the last column is the last entry.
    return std::min(column * rows + last % rows, last);
}

} // namespace orvex
