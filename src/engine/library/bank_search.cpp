// The organizer's search by name.
#include "engine/library/bank_search.h"

#include "engine/library/patch_bank.h"
#include "engine/sysex/text.h"

#include <algorithm>

namespace orvex {

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // A fixed ASCII range, since toupper depends on the locale and is undefined for negative
        // char values.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

BankSearch::BankSearch(const PatchBank& bank) {
    names_.reserve(static_cast<std::size_t>(bank.Rows()));
    for (int row = 0; row < bank.Rows(); ++row) {
        // Find upper-cases only the text it is given, so both constructors must store upper-cased
        // names.
        names_.push_back(UpperAscii(bank.TrimmedName(row)));
    }
}

BankSearch::BankSearch(std::vector<std::string> names) : names_(std::move(names)) {
    for (std::string& n : names_) {
        n = UpperAscii(TrimSpaces(n));
    }
}

int BankSearch::Find(std::string_view text, int current, bool next) const {
    const int rows = Rows();
    if (text.empty() || rows == 0) {
        return -1;
    }
    const std::string wanted = UpperAscii(text);
    int start = 0;
    if (next) {
        // With 5 rows, `current` 2 starts at 3; -1 or 4 starts at 0.
        start = current < 0 || current >= rows - 1 ? 0 : current + 1;
    }
    for (int k = 0; k < rows; ++k) {
        // From start 3 of 5 the order is 3, 4, 0, 1, 2, so the current row comes last and is found
        // again if nothing else matches.
        const int row = (start + k) % rows;
        if (names_[static_cast<std::size_t>(row)].find(wanted) != std::string::npos) {
            return row;
        }
    }
    return -1;
}

int TopRowShowing(int row, int rowCount, int visibleRows) {
    // 20 rows with 8 visible give 12, so row 15 shows from 12. The outer max keeps clamp's upper
    // bound from falling below 0 when all rows fit.
    const int lastTop = std::max(0, rowCount - std::max(1, visibleRows));
    return std::clamp(row, 0, lastTop);
}

} // namespace orvex
