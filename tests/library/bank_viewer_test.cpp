// The bank viewer's entries and its newspaper layout.
#include "engine/library/bank_viewer.h"
#include "support/dumps.h"
#include "support/named_patches.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::NamedBank;
using testing::NamedPatch;

TEST(BankViewerList, EntryTexts) {
    Bytes buffer = NamedPatch("Rock & Roll", ModelJV1080, 1, 1);
    testing::Append(buffer, Bytes(643, 0)); // not a patch: an empty slot
    testing::Append(buffer, NamedPatch("A&&B", ModelJV1080, 3, 3));
    const BankViewerList list(buffer);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Last(), 2);
    EXPECT_EQ(list.EntryText(0), " 001. Rock & Roll ");
    EXPECT_EQ(list.EntryText(1), " 002.             ");
    EXPECT_EQ(list.EntryText(2), " 003. A&&B        ");
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(list.EntryText(k).size(), std::size_t{kViewerEntryLength});
    }
    EXPECT_EQ(list.SelectionText(0), " 001. Rock && Roll ");
    EXPECT_EQ(list.SelectionText(2), " 003. A&&&&B        ");
    EXPECT_EQ(list.Image(0).size(), std::size_t{kPatchLength});
    // An empty slot offers nothing: no image to drag, open or send.
    EXPECT_FALSE(list.HasPatch(1));
    EXPECT_TRUE(list.Image(1).empty());
    EXPECT_EQ(list.EntryText(3), "");
}

TEST(BankViewerList, ReadsAtMost128AndNothingFromOtherSizes) {
    EXPECT_EQ(BankViewerList(NamedBank(130)).Count(), 128);
    EXPECT_EQ(BankViewerList(NamedBank(130)).EntryText(127), " 128. PATCH 128   ");
    EXPECT_EQ(BankViewerList(testing::MakeRhythm()).Count(), 0);
    EXPECT_EQ(BankViewerList(Bytes{}).Count(), 0);
    EXPECT_EQ(BankViewerList(Bytes{}).Last(), -1);
}

TEST(BankViewerList, SelectionStaysInTheList) {
    BankViewerList list(NamedBank(5));
    EXPECT_EQ(list.Selected(), 0);
    list.Select(4);
    EXPECT_EQ(list.Selected(), 4);
    list.Select(5);
    list.Select(-1);
    EXPECT_EQ(list.Selected(), 4);
}

TEST(ViewerLayout, RowsAndColumns) {
    struct Case {
        int count, height, rows, columns;
    };
    const Case cases[] = {
        {128, 160, 10, 13}, // 10 rows: 13 columns, the last holding 8
        {128, 165, 10, 13}, // a part of a row does not count
        {128, 10, 2, 64},   // never fewer than two rows
        {128, 2048, 128, 1}, {1, 160, 10, 1}, {10, 160, 10, 1}, {11, 160, 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " in " + std::to_string(c.height));
        const ViewerLayout l = ViewerLayout::For(c.count, c.height, 120, 16);
        EXPECT_EQ(l.rows, c.rows);
        EXPECT_EQ(l.columns, c.columns);
        EXPECT_EQ(l.SurfaceWidth(), c.columns * 120);
        EXPECT_EQ(l.ScrollMaximum(), c.columns - 1);
    }
    const ViewerLayout l = ViewerLayout::For(128, 160, 120, 16);
    int inLast = 0;
    for (int k = 0; k < 128; ++k) {
        inLast += l.EntryX(k) == 12 * 120 ? 1 : 0;
    }
    EXPECT_EQ(inLast, 8);
    EXPECT_EQ(l.EntryX(127), 12 * 120);
    EXPECT_EQ(l.EntryY(127), 7 * 16);
    EXPECT_EQ(l.ScrollOffset(3), 360);
}

TEST(ViewerLayout, ClickSelects) {
    const ViewerLayout l = ViewerLayout::For(128, 160, 120, 16);
    struct Case {
        int x, y, entry;
    };
    const Case cases[] = {
        {0, 0, 0},
        {119, 15, 0},
        {120, 0, 10},       // column 2
        {5, 16 * 9 + 3, 9}, // the last row of the first column
        {5, 400, 9},        // below the surface: the last row
        {12 * 120 + 4, 7 * 16, 127},
        {12 * 120 + 4, 8 * 16, 127}, // below the last entry of the last column
        {12 * 120 + 4, 9 * 16 + 15, 127},
        {20 * 120, 0, 120}, // right of the surface: the last column
        {-5, -5, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(l.EntryAt(c.x, c.y, 127), c.entry) << c.x << "," << c.y;
    }
    EXPECT_EQ(l.EntryAt(0, 0, -1), -1);
}

} // namespace
} // namespace orvex
