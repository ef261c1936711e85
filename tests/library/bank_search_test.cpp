// Finding a patch by name in a bank.
#include "engine/library/bank_search.h"
#include "engine/library/patch_bank.h"
#include "support/named_patches.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

TEST(BankSearch, ListIsUpperCasedAndTrimmedFromTheBank) {
    PatchBank bank(PatchBank::Role::Source);
    bank.Fill({testing::NamedImage("  Soft Pad"), Bytes(), testing::NamedImage("bell&co")}, NoFile,
              false);
    const BankSearch search(bank);
    EXPECT_EQ(search.Names(), (std::vector<std::string>{"SOFT PAD", "", "BELL&CO"}));
}

TEST(BankSearch, FindAndFindNext) {
    const BankSearch search({"Warm Pad", "Lead", "Bright Pad", "", "PADDED", "Bass"});
    struct Case {
        const char* text;
        int current;
        bool next;
        int found;
    };
    const Case cases[] = {
        {"pad", 4, false, 0}, // a keystroke searches from the top
        {"pad", 0, true, 2},  // Enter: the next row after the current one
        {"pad", 2, true, 4},  //
        {"pad", 4, true, 0},  // ...wrapping to the top
        {"PaD", 5, true, 0},  // from the last row on
        {"ass", -1, true, 5}, // no current row
        {"lead", 1, true, 1}, // the only match is the current row: found again after a round
        {"organ", 0, false, -1}, {"", 0, false, -1}, // an empty text does nothing
        {"d p", 0, false, -1},                       // names are not changed inside
        {"M P", 0, false, 0},                        //
        {" PAD", 0, true, 2},                        // the text itself is not trimmed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.current));
        EXPECT_EQ(search.Find(c.text, c.current, c.next), c.found);
    }
    EXPECT_EQ(BankSearch(std::vector<std::string>{}).Find("A", 0, true), -1);
}

TEST(BankSearch, FoundRowScrollsToTheTopUnlessPastTheEnd) {
    struct Case {
        int row, rows, visible, top;
    };
    const Case cases[] = {
        {0, 128, 12, 0},     {50, 128, 12, 50},   {116, 128, 12, 116},
        {117, 128, 12, 116}, {127, 128, 12, 116}, {3, 5, 12, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TopRowShowing(c.row, c.rows, c.visible), c.top) << c.row << " of " << c.rows;
    }
}

} // namespace
} // namespace orvex
