// The organizer's bank: row commands, moving by drag, copying in, duplicates and re-addressing.
#include "engine/library/patch_bank.h"
#include "engine/sysex/roland.h"
#include "support/dumps.h"
#include "support/named_patches.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::NamedImage;

// A destination whose rows hold patches named by `names` ("" for an empty slot), then empties.
PatchBank BankOf(const std::vector<std::string>& names) {
    // Each named slot gets its own seed, so the patches differ in their data as well as in their
    // names. Empty slots use up no seed.
    std::vector<Bytes> images;
    std::uint8_t seed = 1;
    for (const std::string& n : names) {
        images.push_back(n.empty() ? Bytes() : NamedImage(n, seed++));
    }
    PatchBank bank(PatchBank::Role::Destination);
    bank.Fill(std::move(images), "bank.syx", false);
    return bank;
}

// The trimmed names of the first `rows` rows.
std::vector<std::string> Rows(const PatchBank& bank, int rows) {
    // An empty slot gives an empty string, so an expected list can show gaps as "".
    std::vector<std::string> out;
    for (int r = 0; r < rows; ++r) {
        out.push_back(bank.TrimmedName(r));
    }
    return out;
}

const std::vector<std::string> kTen{"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10"};

TEST(PatchBank, StartsEmptyWith128SlotsOrOneSourceRow) {
    const PatchBank destination(PatchBank::Role::Destination);
    EXPECT_EQ(destination.Rows(), 128);
    EXPECT_EQ(destination.LastUsed(), -1);
    EXPECT_EQ(destination.FileName(), NoFile);
    EXPECT_FALSE(destination.Dirty());
    const PatchBank source(PatchBank::Role::Source);
    EXPECT_EQ(source.Rows(), 1);
    EXPECT_FALSE(source.HasPatch(0));
    EXPECT_EQ(source.Name(0), "");
    // Asking for a row beyond the end is allowed and gives an empty image.
    EXPECT_TRUE(source.Image(5).empty());
}

TEST(PatchBank, FillGivesTheSourceItsRowsAndTheDestinationAlways128) {
    PatchBank source(PatchBank::Role::Source);
    source.Fill({NamedImage("A"), NamedImage("B")}, "a.syx", false);
    EXPECT_EQ(source.Rows(), 2);
    // Name keeps the padding to 12 characters, whereas TrimmedName drops it.
    EXPECT_EQ(source.Name(1), "B           ");
    EXPECT_EQ(source.FileName(), "a.syx");
    PatchBank destination = BankOf(kTen);
    // Filling replaces the whole bank: the nine other patches of the earlier fill must be gone,
    // while the destination keeps its 128 rows.
    destination.Fill({NamedImage("ONLY")}, "b.syx", false);
    EXPECT_EQ(destination.Rows(), 128);
    EXPECT_EQ(destination.PatchCount(), 1);
    EXPECT_EQ(destination.LastUsed(), 0);
}

// Rows are 1-based in the names of the cases, as the grid numbers them; the code is 0-based.
TEST(PatchBank, RowCommands) {
    struct Case {
        const char* what;
        void (*run)(PatchBank&);
        // The length of this list sets how many rows are compared. It mostly runs one past the ten
        // patches, to catch one pushed down or left behind.
        std::vector<std::string> rows;
    };
    // A moved row ends up at the index of the target, and the rows between close the gap. Moving
    // index 2 to 6 shifts P4 to P7 up by one; moving index 6 to 2 shifts P3 to P6 down by one.
    const Case cases[] = {
        {"clear patch 3",
         [](PatchBank& b) { b.ClearSlot(2); },
         {"P1", "P2", "", "P4", "P5", "P6", "P7", "P8", "P9", "P10", ""}},
        {"insert at row 3",
         [](PatchBank& b) { EXPECT_TRUE(b.InsertRow(2)); },
         {"P1", "P2", "", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10"}},
        {"delete row 3",
         [](PatchBank& b) { b.DeleteRow(2); },
         {"P1", "P2", "P4", "P5", "P6", "P7", "P8", "P9", "P10", "", ""}},
        {"drag row 3 onto row 7",
         [](PatchBank& b) { b.MoveRow(2, 6); },
         {"P1", "P2", "P4", "P5", "P6", "P7", "P3", "P8", "P9", "P10", ""}},
        {"drag row 7 onto row 3",
         [](PatchBank& b) { b.MoveRow(6, 2); },
         {"P1", "P2", "P7", "P3", "P4", "P5", "P6", "P8", "P9", "P10", ""}},
        {"drag row 3 onto itself",
         [](PatchBank& b) { b.MoveRow(2, 2); },
         {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10", ""}},
        {"drag row 2 onto empty row 12",
         [](PatchBank& b) { b.MoveRow(1, 11); },
         {"P1", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10", "", "", "P2"}},
        {"drag rows 2, 3 onto row 6",
         [](PatchBank& b) {
             // The rows are given out of order on purpose. The block keeps the order of the bank
             // and starts at the target index, so P2 lands at 5 and P3 at 6.
             b.MoveRows(std::vector{2, 1}, 5);
         },
         {"P1", "P4", "P5", "P6", "P7", "P2", "P3", "P8", "P9", "P10", ""}},
        {"drag rows 2, 5, 9 onto row 1",
         [](PatchBank& b) {
             // Rows that lie apart are gathered into one block, here at indexes 0 to 2, and the
             // others follow in their old order.
             b.MoveRows(std::vector{1, 4, 8}, 0);
         },
         {"P2", "P5", "P9", "P1", "P3", "P4", "P6", "P7", "P8", "P10", ""}},
        {"clear rows 1, 4, 10",
         [](PatchBank& b) {
             b.ClearRows(std::vector{0, 3, 9});
         },
         {"", "P2", "P3", "", "P5", "P6", "P7", "P8", "P9", "", ""}},
        {"copy onto empty row 11",
         [](PatchBank& b) { EXPECT_TRUE(b.CopyIn(10, testing::NamedPatch("NEW"))); },
         {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10", "NEW"}},
        {"copy a JV-1080 patch over row 1",
         [](PatchBank& b) { EXPECT_TRUE(b.CopyIn(0, testing::NamedPatch("OLD", ModelJV1080))); },
         {"OLD", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10", ""}},
        {"copy two onto row 10",
         [](PatchBank& b) {
             // Several images go into consecutive rows: X replaces P10 and Y fills the empty row
             // after it.
             EXPECT_TRUE(b.CopyIn(9, std::vector{NamedImage("X", 50), NamedImage("Y", 51)}));
         },
         {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "X", "Y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case works on its own new bank, so unlike the organizer's row questions these cases
        // can be reordered freely.
        PatchBank bank = BankOf(kTen);
        c.run(bank);
        EXPECT_EQ(Rows(bank, static_cast<int>(c.rows.size())), c.rows);
        // Dragging a row onto itself changes no patch but still marks the bank dirty.
        EXPECT_TRUE(bank.Dirty());
        EXPECT_EQ(bank.Rows(), 128);
        for (int r = 0; r < bank.Rows(); ++r) {
            // A slot is either empty or holds an image of exactly kPatchLength bytes, also after a
            // JV-1080 patch was copied in.
            EXPECT_TRUE(bank.Image(r).empty() || bank.Image(r).size() == kPatchLength);
        }
    }
}

TEST(PatchBank, InsertRowDisabledWhileSlot128IsFull) {
    std::vector<std::string> names(128);
    // Inserting shifts the rows below down by one, so a patch in the last slot would fall out of
    // the bank. The command is refused instead, and a refusal leaves the bank clean.
    names[127] = "LAST";
    names[0] = "FIRST";
    PatchBank bank = BankOf(names);
    EXPECT_FALSE(bank.CanInsertRow());
    EXPECT_FALSE(bank.InsertRow(0));
    EXPECT_EQ(bank.TrimmedName(0), "FIRST");
    EXPECT_EQ(bank.TrimmedName(127), "LAST");
    EXPECT_FALSE(bank.Dirty());

    bank.ClearSlot(127);
    EXPECT_TRUE(bank.CanInsertRow());
    // With the last slot free the same insert works, and FIRST moves from index 0 to 1.
    EXPECT_TRUE(bank.InsertRow(0));
    EXPECT_EQ(bank.TrimmedName(1), "FIRST");
}

TEST(PatchBank, DeleteRowEmptiesSlot128AndMovingKeepsEveryPatch) {
    std::vector<std::string> names;
    for (int k = 1; k <= 128; ++k) {
        names.push_back("N" + std::to_string(k));
    }
    PatchBank bank = BankOf(names);
    // Three rows fit no lower than index 125, so the block starts there and not at 127. N4 to N128
    // move up by three, which puts N128 at 124.
    bank.MoveRows(std::vector{0, 1, 2}, 127); // the block goes as far down as it fits
    EXPECT_EQ(bank.TrimmedName(124), "N128");
    EXPECT_EQ(bank.TrimmedName(125), "N1");
    EXPECT_EQ(bank.TrimmedName(127), "N3");
    EXPECT_EQ(bank.PatchCount(), 128);
    bank.DeleteRow(0);
    // The move had left N4 at the top, so deleting that row brings up N5. Nothing follows the last
    // slot, so it becomes empty and 127 patches remain.
    EXPECT_EQ(bank.TrimmedName(0), "N5");
    EXPECT_FALSE(bank.HasPatch(127));
    EXPECT_EQ(bank.PatchCount(), 127);
}

TEST(PatchBank, RowsOutsideTheBankAndNonPatchesChangeNothing) {
    PatchBank bank = BankOf(kTen);
    // Row numbers outside 0 to 127 are ignored by the commands that return nothing and answered
    // with false by the others.
    bank.ClearSlot(-1);
    bank.ClearSlot(128);
    bank.DeleteRow(200);
    bank.MoveRow(2, 128);
    bank.MoveRows(std::vector{-1, 300}, 2);
    EXPECT_FALSE(bank.InsertRow(-3));
    EXPECT_FALSE(bank.CopyIn(3, Bytes(645, 0x20)));
    EXPECT_FALSE(bank.CopyIn(3, testing::MakePerformance(ModelJV2080)));
    EXPECT_FALSE(bank.CopyIn(3, Bytes{}));
    EXPECT_FALSE(bank.CopyIn(128, testing::NamedPatch("X")));
    // A list is copied whole or not at all: the second image is no patch, so the valid first one
    // must not reach row 0 either.
    EXPECT_FALSE(bank.CopyIn(0, std::vector{NamedImage("A"), Bytes(10, 0)}));
    EXPECT_EQ(bank.TrimmedName(0), "P1");
    EXPECT_EQ(bank.TrimmedName(2), "P3");
}

TEST(PatchBank, DuplicatesNameTheOtherSlot) {
    // Same data (seed) under other names and slots are duplicates; a different seed is not.
    std::vector<Bytes> images(6);
    // Slots 0, 3 and 5 share seed 7 under three different names, and slot 3 also has another
    // address. Slot 1 has its own seed.
    images[0] = NamedImage("LEAD", 7);
    images[1] = NamedImage("PAD", 8);
    images[3] = testing::NamedPatch("LEAD COPY", ModelJV2080, 40, 7);
    images[5] = NamedImage("LEAD AGAIN", 7);
    PatchBank bank(PatchBank::Role::Destination);
    bank.Fill(images, NoFile, false);
    const std::vector<int> dup = bank.Duplicates();
    // There is one entry per slot, holding the index of another slot with the same data or -1.
    ASSERT_EQ(dup.size(), 128u);
    // Of several copies the lowest other slot is named: slot 0 points to 3, and both 3 and 5 point
    // back to 0.
    EXPECT_EQ(dup[0], 3);
    EXPECT_EQ(dup[1], -1);
    // Empty slots are not duplicates of each other.
    EXPECT_EQ(dup[2], -1);
    EXPECT_EQ(dup[3], 0);
    EXPECT_EQ(dup[5], 0);
    EXPECT_EQ(dup[6], -1);
    // With its copies cleared, the first is no one's duplicate any more.
    bank.ClearRows(std::vector{3, 5});
    EXPECT_EQ(bank.Duplicates()[0], -1);
}

TEST(PatchBank, SlotsOneTwoAndFiveAreAddressedToUserPatchesOneTwoAndFive) {
    const PatchBank filled = BankOf({"ONE", "TWO", "", "", "FIVE"});
    // Readdress changes the images held by the bank it is called on, so `filled` keeps the state
    // from before for comparing the names.
    PatchBank bank = filled;
    const Bytes file = bank.Readdress(kDefaultSysExHeader);
    ASSERT_EQ(file.size(), 3u * kPatchLength);
    // The second address byte is the 0-based slot, so the two empty slots leave a jump from 0x01
    // to 0x04 while the patches follow one another in the output.
    const std::uint8_t expectedA2[] = {0x00, 0x01, 0x04};
    for (std::size_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const ByteView patch = ByteView(file).subspan(p * kPatchLength, kPatchLength);
        EXPECT_EQ(patch[5], 0x11);
        EXPECT_EQ(patch[6], expectedA2[p]);
        // The checksum of a Roland message covers its address, so a new address needs a new
        // checksum for the message to stay valid.
        EXPECT_TRUE(testing::IsValidRolandMessage(patch.first(kPatchCommonLength)));
        // The re-addressed image is what the slot holds now.
        const int slot = expectedA2[p];
        EXPECT_TRUE(std::equal(patch.begin(), patch.end(), bank.Image(slot).begin(),
                               bank.Image(slot).end()));
        EXPECT_EQ(bank.Name(slot), filled.Name(slot));
    }
    // A bank without patches gives no bytes at all.
    EXPECT_EQ(PatchBank(PatchBank::Role::Destination).Readdress(kDefaultSysExHeader), Bytes{});
}

TEST(PatchBank, NormalisedJv1080PatchComesOutAsValidMessages) {
    PatchBank bank(PatchBank::Role::Destination);
    // CopyIn turns the JV-1080 patch into an image of kPatchLength bytes, and its first message
    // must still be valid after re-addressing.
    ASSERT_TRUE(bank.CopyIn(0, testing::NamedPatch("OLD", ModelJV1080)));
    const Bytes file = bank.Readdress(kDefaultSysExHeader);
    ASSERT_EQ(file.size(), std::size_t{kPatchLength});
    EXPECT_TRUE(testing::IsValidRolandMessage(ByteView(file).first(kPatchCommonLength)));
}

} // namespace
} // namespace orvex
