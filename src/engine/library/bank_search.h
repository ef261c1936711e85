// Finding a patch by name in one of the organizer's banks, as the find box does at every
// keystroke and at Enter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvex {

class PatchBank;

// The find box takes at most this many characters, the length of a name.
inline constexpr int kFindTextLength = 12;

class BankSearch {
public:
    // The search list: the names of the bank's rows, upper-cased and trimmed, taken when the
    // find box opens.
    explicit BankSearch(const PatchBank& bank);
    explicit BankSearch(std::vector<std::string> names);

    int Rows() const { return static_cast<int>(names_.size()); }
    const std::vector<std::string>& Names() const { return names_; }

    // The first row, from row 0 (or, with `next`, from the row after `current`), whose name
    // contains `text` upper-cased, wrapping after the last row; every row is looked at once at
    // most. -1 for an empty text or when no row matches.
    int Find(std::string_view text, int current, bool next) const;

private:
    std::vector<std::string> names_;
};

// A-Z for a-z; other bytes as they are, so UTF-8 names are never changed half way.
std::string UpperAscii(std::string_view text);

// The grid's top row that shows a found row: the row itself, unless that would scroll past the
// end, then the first row of the last page.
int TopRowShowing(int row, int rowCount, int visibleRows);

} // namespace orvex
