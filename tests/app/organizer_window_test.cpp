// The Patch Organizer in the running program against the virtual JV-2080: opening it filled from
// the received user bank, loading and dragging from a source bank, the row and bank menus with
// their questions, the find box, the status line, saving, writing to the buffer, and "Send bank"
// verified against the instrument's memory.
#include "library_fixture.h"

#include "app/library/library_window.h"
#include "engine/library/organizer.h"
#include "engine/library/patch_bank.h"

#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>

#include <deque>

namespace orvex::testing {
namespace {

// Three patches in a file, named so the search and the questions can tell them apart.
Bytes ThreePatches() {
    // The last argument varies the patch data, so these three are not duplicates of each other.
    // Two names contain "Pad" for the search to step between, and "BRIGHT PIANO" fills the 12
    // characters of a name exactly, while the others are padded with blanks.
    Bytes out;
    Append(out, NamedPatch("Warm Pad", ModelJV2080, 1, 3));
    Append(out, NamedPatch("BRIGHT PIANO", ModelJV2080, 2, 4));
    Append(out, NamedPatch("Soft Pad", ModelJV2080, 3, 5));
    return out;
}

// Adds a source file to the library fixture. Tests that need patches to drag begin with
// OpenWithSource; the others open the organizer themselves, after preparing the session buffer
// where they need one.
class OrganizerWindowTest : public LibraryTest {
protected:
    // Opens the organizer and loads the three patches through the same click a user would make.
    // The check on the window is an EXPECT because the ASSERT macros return without a value and
    // can't be used in a function that returns one.
    PatchOrganizer* OpenWithSource() {
        PatchOrganizer* org = OpenOrganizer();
        EXPECT_NE(org, nullptr);
        WriteFile(sourceFile, ThreePatches());
        // Queued before the click, because the click runs the open command to its end and the file
        // dialog takes its answer from this list.
        dialogs.files.push_back(sourceFile);
        QTest::mouseClick(Find<QLabel>(org, "lblSrcFile"), Qt::LeftButton);
        return org;
    }
    // Only the path is made here; OpenWithSource writes the file.
    std::string sourceFile = dir.File("three.syx");
};

TEST_F(OrganizerWindowTest, OpensFilledFromTheReceivedUserBank) {
    ReceiveUserBank();
    // Taken before the organizer opens, so the bank is compared with what was received and not
    // with something the organizer may have changed.
    const Bytes received = session().Buffer().Data();
    PatchOrganizer* org = OpenOrganizer();
    ASSERT_NE(org, nullptr);
    EXPECT_TRUE(org->isVisible());
    EXPECT_EQ(org->windowTitle().toStdString(), "Patch Organizer");
    EXPECT_EQ(Text(org, "lblHelp"), "");
    EXPECT_EQ(Text(org, "lblSrc"), "Source File:");
    EXPECT_EQ(Text(org, "lblDst"), "Destination File:");

    const PatchBank& dst = org->Engine().Destination();
    BankGrid* grdDst = Find<BankGrid>(org, "grdDst");
    BankGrid* grdSrc = Find<BankGrid>(org, "grdSrc");
    // The destination shows all 128 slots whatever they hold. The source grid shows as many rows
    // as it has patches, but one row when it has none.
    ASSERT_EQ(grdDst->model()->rowCount(), 128);
    EXPECT_EQ(grdSrc->model()->rowCount(), 1);
    EXPECT_FALSE(org->Engine().Source().HasPatch(0));
    // The first two slots, one in the middle and the last: an error in the step between patches
    // would show in the later ones even if slot 0 were right.
    for (int slot : {0, 1, 63, 127}) {
        // Patches lie back to back in the buffer, so slot 63 starts at 63 * kPatchLength and the
        // name is read from there.
        const std::string name = PatchName(ByteView(received).subspan(slot * kPatchLength));
        EXPECT_EQ(dst.Name(slot), name);
        EXPECT_EQ(grdDst->model()->index(slot, 1).data().toString().toStdString(), name);
        // Slots count from 0 in the code and from 1 on the screen: slot 127 is shown as 128.
        EXPECT_EQ(grdDst->model()->index(slot, 0).data().toString().toStdString(),
                  std::to_string(slot + 1));
        EXPECT_EQ(UserPatchName(slot), name);
    }
    // A buffer without file fills a bank that is not saved anywhere.
    EXPECT_TRUE(dst.Dirty());
    EXPECT_EQ(Text(org, "lblDstFile"), "");
    // The height holds whole rows plus the frame above and below, so no row is cut off at the
    // bottom.
    EXPECT_EQ(grdDst->height(),
              BankGrid::kVisibleRows * grdDst->RowHeight() + 2 * grdDst->frameWidth());

    // The button again brings the same window to the front, still holding its bank.
    org->hide();
    Click(window, "cmdOrganizer");
    EXPECT_EQ(OrganizerWindow(), org);
    EXPECT_TRUE(org->isVisible());
    // One child window after the second click proves that the hidden organizer was shown again and
    // no second one made beside it.
    EXPECT_EQ(window->findChildren<PatchOrganizer*>().size(), 1);
}

// Regression: the organizer's and the bank viewer's row drags showed pictures of their own, not
// the patch pictures of the editors.
TEST_F(OrganizerWindowTest, RowDragsShowTheEditorsPatchPictures) {
    ASSERT_NE(OpenOrganizer(), nullptr);
    EXPECT_TRUE(OwnDragShowsTheEditorsPictures());
    ownDrag = nullptr;
    SetBuffer(ThreePatches());
    ASSERT_NE(OpenViewer(), nullptr);
    EXPECT_TRUE(OwnDragShowsTheEditorsPictures());
    const auto patch = DragPicturesOf(AreaPatch);
    ASSERT_TRUE(patch.has_value());
    EXPECT_EQ(patch->first, DragPicture::DragPatch);
    EXPECT_EQ(patch->second, DragPicture::DropPatch);
}

TEST_F(OrganizerWindowTest, OpensEmptyWithoutAPatchBankInTheBuffer) {
    SetBuffer(NamedPatch("ALONE"));
    PatchOrganizer* org = OpenOrganizer();
    ASSERT_NE(org, nullptr);
    // One patch is not taken for a bank on opening, so the destination stays empty, and an empty
    // bank has nothing to save.
    EXPECT_EQ(org->Engine().Destination().PatchCount(), 0);
    EXPECT_FALSE(org->Engine().Destination().Dirty());
    // A single patch may still be read on purpose.
    org->OpenBankMenu(BankSide::Source);
    EXPECT_TRUE(org->BankAction(PatchOrganizer::BankReadBuffer)->isEnabled());
    org->BankAction(PatchOrganizer::BankReadBuffer)->trigger();
    // Names come back at their full 12 characters, so "ALONE" is followed by seven blanks. Most
    // name checks in these tests are written that way.
    EXPECT_EQ(Name(org->Engine().Source(), 0), "ALONE       ");
    EXPECT_EQ(Find<BankGrid>(org, "grdSrc")->model()->rowCount(), 1);
}

TEST_F(OrganizerWindowTest, DragsFromTheSourceAndWithinTheDestinationThenSavesAndWritesTheBuffer) {
    PatchOrganizer* org = OpenWithSource();
    BankGrid* grdSrc = Find<BankGrid>(org, "grdSrc");
    BankGrid* grdDst = Find<BankGrid>(org, "grdDst");
    const PatchBank& dst = org->Engine().Destination();
    EXPECT_EQ(grdSrc->model()->rowCount(), 3);
    ExpectFileLabel(org, "lblSrcFile", sourceFile);
    ASSERT_EQ(dialogs.fileTitles.back(), "Open Bank");

    // A drag from the source: the record says where it comes from, and the drop copies.
    DragRow(grdSrc, 1);
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0].kind, AreaPatch);
    EXPECT_EQ(drags[0].source, grdSrc);
    const TransferRecord& record = session().Record();
    EXPECT_EQ(record.origin, RecordOrigin::Organizer);
    EXPECT_EQ(record.originWindow, org);
    EXPECT_EQ(record.part, PatchOrganizer::kSourceGridPart);
    EXPECT_EQ(record.kind, AreaPatch);
    EXPECT_EQ(record.channel, session().Channel().tx);
    EXPECT_EQ(record.data, org->Engine().Source().Image(1));
    // An empty row: no question.
    ASSERT_TRUE(DropOnRow(grdDst, 2));
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_EQ(dst.Name(2), "BRIGHT PIANO");
    EXPECT_TRUE(dst.Dirty());

    // Onto a full row: the replace question, No keeps it, Yes replaces.
    DragRow(grdSrc, 0);
    dialogs.answers = {false};
    ASSERT_TRUE(DropOnRow(grdDst, 2));
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0], "Replace patch 3\nwith Warm Pad?");
    EXPECT_EQ(dialogs.captions[0], "Patch Organizer");
    EXPECT_EQ(dst.Name(2), "BRIGHT PIANO");
    dialogs.answers = {true};
    ASSERT_TRUE(DropOnRow(grdDst, 2));
    EXPECT_EQ(dst.Name(2), "Warm Pad    ");
    // The drop highlight is gone after the drop.
    EXPECT_EQ(grdDst->Model()->Highlight(), -1);

    // Fill rows 0..6 and move row 3 (1-based) onto row 7 within the destination.
    for (int row : {0, 1, 3, 4, 5, 6}) {
        DragRow(grdSrc, row % 3);
        ASSERT_TRUE(DropOnRow(grdDst, row));
    }
    std::vector<std::string> before;
    for (int r = 0; r < 7; ++r) {
        before.push_back(dst.Name(r));
    }
    const Bytes moved = dst.Image(2);
    DragRow(grdDst, 2);
    EXPECT_EQ(session().Record().part, PatchOrganizer::kDestinationGridPart);
    const std::size_t asked = dialogs.questions.size();
    ASSERT_TRUE(DropOnRow(grdDst, 6));
    EXPECT_EQ(dialogs.questions.size(), asked); // a move asks nothing
    for (int r = 2; r < 6; ++r) {
        EXPECT_EQ(dst.Name(r), before[r + 1]) << r;
    }
    EXPECT_EQ(dst.Image(6), moved);
    EXPECT_EQ(grdDst->SelectedRows(), std::vector<int>{6});

    // Save as (a click on the file label): patches of slots 1-7, addressed 11 00 .. 11 06.
    const std::string saved = dir.File("mine.syx");
    dialogs.files.push_back(saved);
    QTest::mouseClick(Find<QLabel>(org, "lblDstFile"), Qt::LeftButton);
    EXPECT_EQ(dialogs.fileTitles.back(), "Save Bank");
    EXPECT_EQ(dialogs.suggestions, std::vector<std::string>{"three"}); // the bank it came from
    const Bytes file = ReadFile(saved);
    ASSERT_EQ(file.size(), 7u * kPatchLength);
    for (int slot = 0; slot < 7; ++slot) {
        EXPECT_EQ(file[slot * kPatchLength + 5], 0x11);
        EXPECT_EQ(file[slot * kPatchLength + 6], slot);
    }
    EXPECT_FALSE(dst.Dirty());
    ExpectFileLabel(org, "lblDstFile", saved);
    EXPECT_EQ(Text(org, "lblHelp"), "");

    // Write to buffer: the main window shows the bank under its file.
    org->OpenBankMenu(BankSide::Destination);
    org->BankAction(PatchOrganizer::BankWriteBuffer)->trigger();
    EXPECT_EQ(session().Buffer().Data(), file);
    EXPECT_EQ(session().BufferFileName(), saved);
    EXPECT_EQ(Text(window, "lblBuffer"), FormatByteCount(7 * kPatchLength));
    EXPECT_FALSE(dst.Dirty());

    // Dirty again, written again: the main window's buffer has no file then.
    DragRow(grdSrc, 2);
    ASSERT_TRUE(DropOnRow(grdDst, 9));
    org->OpenBankMenu(BankSide::Destination);
    org->BankAction(PatchOrganizer::BankWriteBuffer)->trigger();
    EXPECT_EQ(session().BufferFileName(), NoFile);
    EXPECT_EQ(session().Buffer().Size(), 8u * kPatchLength);
    EXPECT_TRUE(dst.Dirty());
}

TEST_F(OrganizerWindowTest, SeveralRowsAreSelectedWithShiftAndCtrlAndDraggedOrClearedTogether) {
    PatchOrganizer* org = OpenWithSource();
    BankGrid* grdSrc = Find<BankGrid>(org, "grdSrc");
    BankGrid* grdDst = Find<BankGrid>(org, "grdDst");
    const PatchBank& dst = org->Engine().Destination();

    ClickRow(grdSrc, 0);
    ClickRow(grdSrc, 2, Qt::ControlModifier);
    EXPECT_EQ(grdSrc->SelectedRows(), (std::vector<int>{0, 2}));
    // A press on one of the selected rows drags them all.
    DragRow(grdSrc, 2);
    ASSERT_TRUE(DropOnRow(grdDst, 10));
    EXPECT_EQ(dst.Name(10), "Warm Pad    ");
    EXPECT_EQ(dst.Name(11), "Soft Pad    ");
    EXPECT_FALSE(dst.HasPatch(12));
    EXPECT_EQ(grdDst->SelectedRows(), (std::vector<int>{10, 11}));

    // The two moved on within the destination together, keeping their order.
    DragRow(grdDst, 11);
    EXPECT_EQ(session().Record().part, PatchOrganizer::kDestinationGridPart);
    ASSERT_TRUE(DropOnRow(grdDst, 20));
    EXPECT_FALSE(dst.HasPatch(10));
    EXPECT_EQ(dst.Name(20), "Warm Pad    ");
    EXPECT_EQ(dst.Name(21), "Soft Pad    ");
    EXPECT_EQ(grdDst->SelectedRows(), (std::vector<int>{20, 21}));

    // Three dropped on row 127 fill 127 and 128 from where they land; the question says so.
    ClickRow(grdSrc, 0);
    ClickRow(grdSrc, 2, Qt::ShiftModifier);
    DragRow(grdSrc, 1);
    dialogs.questions.clear();
    dialogs.answers = {true};
    ASSERT_TRUE(DropOnRow(grdDst, 126));
    EXPECT_EQ(dialogs.questions,
              std::vector<std::string>{
                  "Fill patches 127 to 128?\n1 of the 3 patches does not fit and is left out."});
    EXPECT_FALSE(dst.HasPatch(125));
    EXPECT_EQ(dst.Name(126), "Warm Pad    ");
    EXPECT_EQ(dst.Name(127), "BRIGHT PIANO");

    // Rows 21-22 and 126 selected in the destination, then "Clear patch" clears them together.
    ClickRow(grdDst, 20);
    ClickRow(grdDst, 21, Qt::ShiftModifier);
    ClickRow(grdDst, 126, Qt::ControlModifier);
    org->OpenRowMenu(BankSide::Destination, 126);
    dialogs.questions.clear();
    dialogs.answers = {true};
    org->GridAction(PatchOrganizer::GridClearPatch)->trigger();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0], "Clear 3 patches?");
    EXPECT_FALSE(dst.HasPatch(20));
    EXPECT_FALSE(dst.HasPatch(21));
    EXPECT_FALSE(dst.HasPatch(126));
    EXPECT_TRUE(dst.HasPatch(127));
}

TEST_F(OrganizerWindowTest, APatchFromAnotherWindowIsCopiedInNormalised) {
    PatchOrganizer* org = OpenOrganizer();
    BankGrid* grdDst = Find<BankGrid>(org, "grdDst");
    // As a patch editor or the main window offers it: a dump of another model of the family.
    TransferRecord& record = session().Record();
    // Starts from an empty record, so that no field set by an earlier drag can influence the drop.
    record = TransferRecord{};
    record.origin = RecordOrigin::PatchEditor;
    record.originWindow = window;
    record.kind = AreaPatch;
    record.data = NamedPatch("JV1080 LEAD", ModelJV1080, 9, 4);
    ASSERT_TRUE(DropOnRow(grdDst, 7));
    const PatchBank& dst = org->Engine().Destination();
    EXPECT_EQ(dst.Name(7), "JV1080 LEAD ");
    // Whatever model the dump came from, the bank keeps the patch at its own fixed length; saving
    // and sending count on that.
    EXPECT_EQ(dst.Image(7).size(), static_cast<std::size_t>(kPatchLength));
    // Bytes that are not a patch are refused before any question.
    record.data = Bytes(kPatchLength, 0x41);
    ASSERT_TRUE(DropOnRow(grdDst, 7));
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_EQ(dst.Name(7), "JV1080 LEAD ");
}

TEST_F(OrganizerWindowTest, MenusShowAndEnableTheirEntriesByBankAndRow) {
    PatchOrganizer* org = OpenWithSource();
    // Right click on the source's file label: the bank menu without the destination's entries.
    QTest::mousePress(Find<QLabel>(org, "lblSrcFile"), Qt::RightButton);
    // One menu object serves both banks. Its entries are shown, hidden and enabled anew each time
    // it opens, so it is read after the press that opened it.
    QMenu* bank = org->BankMenu();
    EXPECT_TRUE(bank->isVisible());
    EXPECT_EQ(Shown(bank),
              (std::vector<std::string>{"Open", "Read from buffer", "-", "Find patch"}));
    // The buffer is empty: nothing to read.
    EXPECT_FALSE(org->BankAction(PatchOrganizer::BankReadBuffer)->isEnabled());
    bank->hide();
    QTest::mousePress(Find<QLabel>(org, "lblDstFile"), Qt::RightButton);
    EXPECT_EQ(Shown(bank), (std::vector<std::string>{"Open", "Save as...", "-", "Read from buffer",
                                                     "Write to buffer", "Send bank", "Clear bank",
                                                     "-", "Find patch"}));
    bank->hide();

    // Right click on a source row: only "Send as Temp", enabled on a patch.
    BankGrid* grdSrc = Find<BankGrid>(org, "grdSrc");
    QTest::mousePress(grdSrc->viewport(), Qt::RightButton, {}, RowPoint(grdSrc, 1));
    QMenu* rows = org->RowMenu();
    EXPECT_TRUE(rows->isVisible());
    EXPECT_EQ(Shown(rows), std::vector<std::string>{"Send as Temp"});
    EXPECT_TRUE(org->GridAction(PatchOrganizer::GridSendAsTemp)->isEnabled());
    // The right press selects the row first, so the commands of the menu work on the row the user
    // sees marked.
    EXPECT_EQ(grdSrc->SelectedRows(), std::vector<int>{1});
    rows->hide();

    // The destination: all entries; "Send as Temp" off on an empty row; "Insert row" only while
    // slot 128 is empty.
    BankGrid* grdDst = Find<BankGrid>(org, "grdDst");
    QTest::mousePress(grdDst->viewport(), Qt::RightButton, {}, RowPoint(grdDst, 4));
    EXPECT_EQ(Shown(rows), (std::vector<std::string>{"Send as Temp", "-", "Clear patch",
                                                     "Insert row", "Delete row"}));
    EXPECT_FALSE(org->GridAction(PatchOrganizer::GridSendAsTemp)->isEnabled());
    EXPECT_TRUE(org->GridAction(PatchOrganizer::GridInsertRow)->isEnabled());
    rows->hide();
    DragRow(grdSrc, 0);
    ASSERT_TRUE(DropOnRow(grdDst, 127));
    // The same row as before; only slot 128 has changed. Inserting pushes the rows below down by
    // one, so a patch in the last slot would fall out of the bank.
    QTest::mousePress(grdDst->viewport(), Qt::RightButton, {}, RowPoint(grdDst, 4));
    EXPECT_FALSE(org->GridAction(PatchOrganizer::GridInsertRow)->isEnabled());
    rows->hide();
}

TEST_F(OrganizerWindowTest, RowCommandsAskAboutPatchesWithTheRowHighlighted) {
    PatchOrganizer* org = OpenWithSource();
    BankGrid* grdSrc = Find<BankGrid>(org, "grdSrc");
    BankGrid* grdDst = Find<BankGrid>(org, "grdDst");
    const PatchBank& dst = org->Engine().Destination();
    for (int row : {3, 4, 5}) {
        // Fills rows 3, 4 and 5 with source patches 0, 1 and 2 and leaves row 6 empty, which gives
        // the insert below a place to push to.
        DragRow(grdSrc, row - 3);
        ASSERT_TRUE(DropOnRow(grdDst, row));
    }
    // -1 already means that no row is lit, so -2 stands for "no question was asked yet".
    int highlighted = -2;
    // One command, its row, the answer given and the state expected afterwards. The cases share
    // one bank and each starts from the rows the one before it left, so their order can't be
    // changed.
    struct Case {
        PatchOrganizer::GridEntry entry;
        int row;
        bool answer;
        const char* question;           // nullptr: asks nothing
        std::vector<std::string> names; // rows 3..6 afterwards
    };
    const std::string warm = "Warm Pad    ", bright = "BRIGHT PIANO", soft = "Soft Pad    ";
    // Rows 3 to 6 start as Warm, BRIGHT, Soft, empty. A No changes nothing. The insert at 4 gives
    // Warm, empty, BRIGHT, Soft, and deleting that empty row undoes it without asking. Deleting
    // row 3 moves the rest up to BRIGHT, Soft; clearing row 3 then leaves a hole above Soft, as
    // clearing moves nothing.
    const Case cases[] = {
        {PatchOrganizer::GridClearPatch, 4, false, "Clear patch 5?", {warm, bright, soft, ""}},
        {PatchOrganizer::GridDeleteRow, 4, false, "Remove patch 5?", {warm, bright, soft, ""}},
        {PatchOrganizer::GridInsertRow, 4, false, nullptr, {warm, "", bright, soft}},
        {PatchOrganizer::GridDeleteRow, 4, false, nullptr, {warm, bright, soft, ""}},
        {PatchOrganizer::GridDeleteRow, 3, true, "Remove patch 4?", {bright, soft, "", ""}},
        {PatchOrganizer::GridClearPatch, 3, true, "Clear patch 4?", {"", soft, "", ""}},
        {PatchOrganizer::GridClearPatch, 7, false, nullptr, {"", soft, "", ""}},
    };
    for (const Case& c : cases) {
        dialogs.questions.clear();
        // Assigned, not appended: an answer that a case without a question left unused must not be
        // taken by the next case.
        dialogs.answers = {c.answer};
        // Runs while the question is open, the only time the highlight can be seen; it is gone
        // again when the command returns.
        dialogs.onAsk = [&] { highlighted = grdDst->Model()->Highlight(); };
        highlighted = -2;
        org->OpenRowMenu(BankSide::Destination, c.row);
        org->GridAction(c.entry)->trigger();
        if (c.question == nullptr) {
            EXPECT_TRUE(dialogs.questions.empty()) << c.row;
        } else {
            ASSERT_EQ(dialogs.questions.size(), 1u) << c.question;
            EXPECT_EQ(dialogs.questions[0], c.question);
            EXPECT_EQ(highlighted, c.row) << c.question;
        }
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(dst.Name(3 + r), c.names[static_cast<std::size_t>(r)])
                << (c.question ? c.question : "no question") << " row " << 3 + r;
        }
        EXPECT_EQ(grdDst->Model()->Highlight(), -1);
    }
    // The callback refers to local variables of this test while the dialogs belong to the fixture,
    // so it is removed before those locals end.
    dialogs.onAsk = nullptr;
}

TEST_F(OrganizerWindowTest, BankCommandsAskBeforeAnUnsavedBankIsLost) {
    ReceiveUserBank();
    PatchOrganizer* org = OpenOrganizer();
    const PatchBank& dst = org->Engine().Destination();
    // The bank came from a buffer that no file holds, so it counts as unsaved without any edit.
    ASSERT_TRUE(dst.Dirty());
    const std::string other = dir.File("other.syx");
    WriteFile(other, ThreePatches());

    // Open and Read from buffer ask first; No changes nothing.
    dialogs.answers = {false};
    org->OpenBankMenu(BankSide::Destination);
    org->BankAction(PatchOrganizer::BankOpen)->trigger();
    EXPECT_EQ(dialogs.questions.back(), "Bank not saved. Continue?");
    // No file dialog appeared: the question comes before it, and a No ends the command there.
    EXPECT_TRUE(dialogs.fileTitles.empty());
    dialogs.answers = {false};
    // The menu is not opened again. The bank commands keep working on the side for which it was
    // last opened, here the destination.
    org->BankAction(PatchOrganizer::BankReadBuffer)->trigger();
    EXPECT_EQ(dialogs.questions.size(), 2u);
    EXPECT_EQ(dst.PatchCount(), 128);

    // Write to buffer would replace the received buffer no file holds: asked first.
    Find<BankGrid>(org, "grdDst")->SelectRow(0);
    org->OpenRowMenu(BankSide::Destination, 0);
    dialogs.answers = {true}; // "Remove patch 1?": the bank differs now
    // Leaves 127 patches, all moved up by one. The bank now differs from the buffer, so writing it
    // would really lose the received data.
    org->GridAction(PatchOrganizer::GridDeleteRow)->trigger();
    const Bytes received = session().Buffer().Data();
    dialogs.answers = {false};
    org->BankAction(PatchOrganizer::BankWriteBuffer)->trigger();
    EXPECT_EQ(dialogs.questions.back(), "Throw SysEx Buffer?");
    EXPECT_EQ(dialogs.captions.back(), "Patch Organizer");
    EXPECT_EQ(session().Buffer().Data(), received);
    dialogs.answers = {true};
    org->BankAction(PatchOrganizer::BankWriteBuffer)->trigger();
    EXPECT_EQ(session().Buffer().Size(), 127u * kPatchLength);
    // Kept for the end of the test, where the reopened organizer must find this same patch in slot
    // 1, read back from the buffer.
    const Bytes dst0 = dst.Image(0);
    const std::size_t asked = dialogs.questions.size();

    // Clear bank asks; No keeps, Yes clears and the bank is clean.
    dialogs.answers = {false};
    org->BankAction(PatchOrganizer::BankClear)->trigger();
    EXPECT_EQ(dialogs.questions.size(), asked + 1);
    EXPECT_EQ(dialogs.questions.back(), "Bank not saved. Clear anyway?");
    EXPECT_EQ(dst.PatchCount(), 127);
    dialogs.answers = {true};
    org->BankAction(PatchOrganizer::BankClear)->trigger();
    EXPECT_EQ(dst.PatchCount(), 0);
    // A cleared bank has nothing left to save and belongs to no file, so the next open need not
    // ask.
    EXPECT_FALSE(dst.Dirty());
    EXPECT_EQ(Text(org, "lblDstFile"), "");

    // A clean bank opens without a question; the file loaded clears the dirty flag.
    dialogs.questions.clear();
    dialogs.files.push_back(other);
    org->BankAction(PatchOrganizer::BankOpen)->trigger();
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_EQ(dst.PatchCount(), 3);
    EXPECT_FALSE(dst.Dirty());
    ExpectFileLabel(org, "lblDstFile", other);

    // Closing a dirty bank asks; No keeps the window, Yes closes it.
    org->OpenRowMenu(BankSide::Destination, 0);
    // Inserting at row 0 loses nothing, as slot 128 is empty, so it asks nothing; but it moves the
    // three patches, and that makes the bank dirty.
    org->GridAction(PatchOrganizer::GridInsertRow)->trigger();
    ASSERT_TRUE(dst.Dirty());
    dialogs.answers = {false};
    // close() returns false when the window refuses to close, which is how the No shows here.
    EXPECT_FALSE(org->close());
    EXPECT_EQ(dialogs.questions.back(), "Bank not saved. Quit anyway?");
    EXPECT_TRUE(org->isVisible());
    QPointer<PatchOrganizer> alive(org);
    dialogs.answers = {true};
    EXPECT_TRUE(org->close());
    // The window is deleted some time after close() returns, and the QPointer turns null at that
    // moment. Without the wait, the next opening could meet the old window.
    ASSERT_TRUE(WaitFor([&] { return alive.isNull(); }));
    // Opened again, it runs its opening anew: the buffer's bank is in the destination.
    PatchOrganizer* again = OpenOrganizer();
    ASSERT_NE(again, nullptr);
    // 127 patches and not the three of the file opened last: a new organizer fills itself from the
    // session's buffer, which still has the bank written above.
    EXPECT_EQ(again->Engine().Destination().PatchCount(), 127);
    EXPECT_EQ(again->Engine().Destination().Image(0), dst0);
}

TEST_F(OrganizerWindowTest, BadFilesChangeNothingAndSaySo) {
    ReceiveUserBank();
    PatchOrganizer* org = OpenOrganizer();
    const PatchBank& dst = org->Engine().Destination();
    // One patch from inside the bank stands for its content: a failed load that damaged the
    // patches but not their count would show here.
    const Bytes image5 = dst.Image(5);
    const std::string empty = dir.File("empty.syx");
    WriteFile(empty, {});
    const std::string junk = dir.File("junk.syx");
    WriteFile(junk, Bytes(700, 0x41));
    Bytes many;
    // 130 patches, two too many. Their numbers start over after 128, so k = 128 and 129 carry the
    // numbers 1 and 2 again and could be mistaken for the first slots.
    for (int k = 0; k < 130; ++k) {
        Append(many, NamedPatch("P" + std::to_string(k), ModelJV2080, k % 128 + 1));
    }
    const std::string big = dir.File("big.syx");
    WriteFile(big, many);
    struct Case {
        std::string path;
        std::string message;
    };
    // Files that can be read but hold no patch get one message; a directory and a path that does
    // not exist get the other, with the path in it.
    const Case cases[] = {
        {empty, "Not a valid patch group!"},
        {junk, "Not a valid patch group!"},
        {dir.Path().string(), "Can't read " + dir.Path().string()},
        {dir.File("missing.syx"), "Can't read " + dir.File("missing.syx")},
    };
    for (const Case& c : cases) {
        dialogs.messages.clear();
        dialogs.answers = {true}; // "Bank not saved. Continue?"
        dialogs.files.push_back(c.path);
        org->OpenBankMenu(BankSide::Destination);
        org->BankAction(PatchOrganizer::BankOpen)->trigger();
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.path;
        EXPECT_EQ(dialogs.messages[0], c.message);
        // The user agreed to lose the bank, yet it is kept: the old bank may be replaced only once
        // the new file has turned out to be good.
        EXPECT_EQ(dst.PatchCount(), 128) << c.path;
        EXPECT_EQ(dst.Image(5), image5) << c.path;
        EXPECT_TRUE(dst.Dirty());
    }
    // More than 128: the first 128, and the message.
    dialogs.messages.clear();
    dialogs.files.push_back(big);
    org->OpenBankMenu(BankSide::Source);
    org->BankAction(PatchOrganizer::BankOpen)->trigger();
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"More than 128 patches, extra ignored."});
    EXPECT_EQ(Find<BankGrid>(org, "grdSrc")->model()->rowCount(), 128);
    // Patches fill the slots in the order of the file, so the last row holds the 128th of them,
    // and the two beyond it replaced nothing.
    EXPECT_EQ(org->Engine().Source().TrimmedName(127), "P127");
}

TEST_F(OrganizerWindowTest, FindBoxSearchesTheNamesAndWraps) {
    PatchOrganizer* org = OpenWithSource();
    BankGrid* grdSrc = Find<BankGrid>(org, "grdSrc");
    auto* txtFind = Find<QLineEdit>(org, "txtFind");
    org->OpenBankMenu(BankSide::Source);
    org->BankAction(PatchOrganizer::BankFind)->trigger();
    EXPECT_TRUE(txtFind->isVisible());
    EXPECT_EQ(txtFind->maxLength(), 12);
    EXPECT_EQ(Text(org, "lblSrc"), "Find:");
    EXPECT_EQ(Text(org, "lblDst"), "Destination File:");
    EXPECT_EQ(txtFind->geometry(), Find<QLabel>(org, "lblSrcFile")->geometry());
    EXPECT_EQ(Text(org, "lblHelp"), "Esc: quit, Ret: find next");

    txtFind->setFocus();
    QTest::keyClicks(txtFind, "pad");
    EXPECT_EQ(grdSrc->currentIndex().row(), 0);
    EXPECT_EQ(grdSrc->Model()->Highlight(), 0);
    QTest::keyClick(txtFind, Qt::Key_Return);
    EXPECT_EQ(grdSrc->currentIndex().row(), 2);
    EXPECT_EQ(grdSrc->Model()->Highlight(), 2);
    QTest::keyClick(txtFind, Qt::Key_Return); // wraps to the top
    EXPECT_EQ(grdSrc->currentIndex().row(), 0);
    QTest::keyClicks(txtFind, "x"); // "padx": nowhere, nothing moves, and that is said
    EXPECT_EQ(grdSrc->currentIndex().row(), 0);
    EXPECT_EQ(grdSrc->Model()->Highlight(), -1);
    EXPECT_EQ(Text(org, "lblHelp"), "No name contains \"padx\".");
    EXPECT_TRUE(txtFind->isVisible()); // Enter did not leave the box

    QTest::keyClick(txtFind, Qt::Key_Escape);
    EXPECT_EQ(Text(org, "lblHelp"), "");
    EXPECT_FALSE(txtFind->isVisible());
    EXPECT_EQ(txtFind->text(), "");
    EXPECT_EQ(Text(org, "lblSrc"), "Source File:");
    EXPECT_EQ(grdSrc->Model()->Highlight(), -1);
    EXPECT_FALSE(org->Finding());

    // In the 128 rows of a full destination a found row goes to the top, or the last page shows.
    SetBuffer(NamedBank(128));
    org->OpenBankMenu(BankSide::Destination);
    org->BankAction(PatchOrganizer::BankReadBuffer)->trigger();
    BankGrid* grdDst = Find<BankGrid>(org, "grdDst");
    org->BankAction(PatchOrganizer::BankFind)->trigger();
    EXPECT_EQ(Text(org, "lblDst"), "Find:");
    txtFind->setFocus();
    QTest::keyClicks(txtFind, "patch 050");
    EXPECT_EQ(grdDst->currentIndex().row(), 49);
    EXPECT_EQ(grdDst->TopRow(), 49);
    txtFind->clear();
    QTest::keyClicks(txtFind, "patch 125");
    EXPECT_EQ(grdDst->currentIndex().row(), 124);
    EXPECT_EQ(grdDst->TopRow(), 128 - BankGrid::kVisibleRows);
    // Choosing it again closes it.
    org->BankAction(PatchOrganizer::BankFind)->trigger();
    EXPECT_FALSE(txtFind->isVisible());
    EXPECT_EQ(Text(org, "lblDst"), "Destination File:");
}

TEST_F(OrganizerWindowTest, StatusLineFollowsThePointer) {
    PatchOrganizer* org = OpenOrganizer();
    const auto over = [&](const char* name) {
        QWidget* w = Find(org, name);
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(w, &enter);
        std::string shown = Text(org, "lblHelp");
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
        return shown;
    };
    EXPECT_EQ(over("grdDst"), "Click and drag to move, right click for menu");
    EXPECT_EQ(over("grdSrc"), "Click and drag to copy, right click for menu");
    EXPECT_EQ(over("lblDstFile"), "Click to save, right click for menu");
    EXPECT_EQ(over("lblSrcFile"), "Click to open, right click for menu");
    EXPECT_EQ(Text(org, "lblHelp"), ""); // the free area clears it
}

TEST_F(OrganizerWindowTest, DraggingNearTheEdgesScrollsAndHighlightsTheRowUnderThePointer) {
    PatchOrganizer* org = OpenOrganizer();
    BankGrid* grdDst = Find<BankGrid>(org, "grdDst");
    QWidget* viewport = grdDst->viewport();
    const int h = grdDst->RowHeight();
    EXPECT_EQ(grdDst->TopRow(), 0);
    // The middle: no scrolling, the row under the pointer lit.
    ASSERT_TRUE(DragOver(viewport, QPoint(30, 3 * h + h / 2), AreaPatch, false));
    EXPECT_EQ(grdDst->TopRow(), 0);
    EXPECT_EQ(grdDst->Model()->Highlight(), 3);
    // Near the bottom edge: one row a move.
    for (int move = 1; move <= 3; ++move) {
        // Each move event near the edge scrolls once, so the pointer may rest on the same point
        // and the top row still counts 1, 2, 3.
        ASSERT_TRUE(DragOver(viewport, QPoint(30, viewport->height() - 2), AreaPatch, false));
        EXPECT_EQ(grdDst->TopRow(), move);
    }
    // The highlight follows the scrolling: the pointer stayed where it was, but the row under it
    // is now the last visible one.
    EXPECT_EQ(grdDst->Model()->Highlight(), grdDst->TopRow() + BankGrid::kVisibleRows - 1);
    ASSERT_TRUE(DragOver(viewport, QPoint(30, 2), AreaPatch, false));
    // Near the top edge the same rule works upwards, from row 3 back to 2.
    EXPECT_EQ(grdDst->TopRow(), 2);
    QDragLeaveEvent leave;
    QApplication::sendEvent(viewport, &leave);
    EXPECT_EQ(grdDst->Model()->Highlight(), -1);
    // Not a patch, or over the source: refused.
    EXPECT_FALSE(DragOver(viewport, QPoint(30, 30), AreaPerformance, false));
    EXPECT_FALSE(DragOver(Find<BankGrid>(org, "grdSrc")->viewport(), QPoint(30, 10), AreaPatch));
}

TEST_F(OrganizerWindowTest, DuplicatesAreMarkedWithTheOtherSlot) {
    Bytes bank;
    Append(bank, NamedPatch("FIRST", ModelJV2080, 1, 7));
    Append(bank, NamedPatch("OTHER", ModelJV2080, 2, 8));
    Append(bank, NamedPatch("SECOND", ModelJV2080, 3, 7)); // the data of FIRST
    SetBuffer(bank);
    PatchOrganizer* org = OpenOrganizer();
    BankGridModel* model = Find<BankGrid>(org, "grdDst")->Model();
    EXPECT_EQ(model->index(2, 1).data(Qt::ToolTipRole).toString().toStdString(),
              "Same as patch 1 apart from the name");
    EXPECT_EQ(model->index(0, 1).data(Qt::ToolTipRole).toString().toStdString(),
              "Same as patch 3 apart from the name");
    EXPECT_FALSE(model->index(2, 1).data(Qt::DecorationRole).isNull());
    EXPECT_TRUE(model->index(1, 1).data(Qt::ToolTipRole).isNull());
    EXPECT_TRUE(model->index(1, 1).data(Qt::DecorationRole).isNull());
    // With the names equal too, the tooltip says no more than that.
    dialogs.answers = {true};
    ASSERT_TRUE(org->Engine().DropPatch(1, Bytes(org->Engine().Destination().Image(0))));
    model->Refresh();
    EXPECT_EQ(model->index(1, 1).data(Qt::ToolTipRole).toString().toStdString(), "Same as patch 1");
    EXPECT_EQ(model->index(2, 1).data(Qt::ToolTipRole).toString().toStdString(),
              "Same as patch 1 apart from the name");
    dialogs.answers = {true};
    org->OpenRowMenu(BankSide::Destination, 1);
    org->GridAction(PatchOrganizer::GridClearPatch)->trigger();
    // Clearing one of them takes the mark off the other.
    org->OpenRowMenu(BankSide::Destination, 2);
    dialogs.answers = {true};
    org->GridAction(PatchOrganizer::GridClearPatch)->trigger();
    EXPECT_TRUE(model->index(0, 1).data(Qt::ToolTipRole).isNull());
}

TEST_F(OrganizerWindowTest, DoubleClickOpensThePatchInAnEditorThroughTheRecord) {
    std::vector<TransferRecord> opened;
    // Replaces the real editor with an empty widget and keeps a copy of the record as it stood
    // when the editor was asked for. The record is shared by the session, and a later drag would
    // overwrite it.
    window->SetEditorFactory(PatchEditor, [&](EditorHost& host, int slot) {
        opened.push_back(host.SharedSession().Record());
        auto* w = new QWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        (void)slot;
        return w;
    });
    PatchOrganizer* org = OpenWithSource();
    BankGrid* grdSrc = Find<BankGrid>(org, "grdSrc");
    QTest::mouseDClick(grdSrc->viewport(), Qt::LeftButton, {}, RowPoint(grdSrc, 1));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].origin, RecordOrigin::Organizer);
    EXPECT_EQ(opened[0].originWindow, org);
    EXPECT_EQ(opened[0].part, 0);
    EXPECT_EQ(opened[0].kind, AreaPatch);
    EXPECT_EQ(opened[0].channel, session().Channel().tx);
    EXPECT_EQ(opened[0].data, org->Engine().Source().Image(1));
    // An empty row opens nothing.
    BankGrid* grdDst = Find<BankGrid>(org, "grdDst");
    // The fresh destination is empty, so row 0 has no patch to hand over, and the count stays at
    // one.
    QTest::mouseDClick(grdDst->viewport(), Qt::LeftButton, {}, RowPoint(grdDst, 0));
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(OrganizerWindowTest, ThePatchEditorOpensFromARowAndItsHandleOpensTheOrganizer) {
    PatchOrganizer* org = OpenWithSource();
    BankGrid* grdSrc = Find<BankGrid>(org, "grdSrc");
    QTest::mouseDClick(grdSrc->viewport(), Qt::LeftButton, {}, RowPoint(grdSrc, 2));
    PatchView* editor = nullptr;
    // The editor is a window of its own and not a child of the organizer, so it is looked for
    // among the top-level windows. Hidden ones are passed over.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* v = qobject_cast<PatchView*>(w); v != nullptr && v->isVisible()) {
            editor = v;
        }
    }
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(Find<QLineEdit>(editor, "txtPatch")->text().toStdString(), "Soft Pad    ");
    // A patch dragged from the organizer onto the editor replaces the editor's patch.
    DragRow(grdSrc, 0);
    ASSERT_TRUE(DragOver(editor, QPoint(editor->width() / 2, editor->height() / 2), AreaPatch));
    // (The editor loads it once the drop's event is over.)
    auto* name = Find<QLineEdit>(editor, "txtPatch");
    EXPECT_TRUE(WaitFor([&] { return name->text() == QStringLiteral("Warm Pad    "); }))
        << name->text().toStdString();

    // A double click on its drag handle shows the organizer again.
    org->hide();
    QTest::mouseDClick(Find(editor, "imgDrag"), Qt::LeftButton);
    EXPECT_TRUE(org->isVisible());
    // The hidden organizer itself comes back, with its banks, and no new one is made.
    EXPECT_EQ(OrganizerWindow(), org);
    editor->close();
}

TEST_F(OrganizerWindowTest, KeysReachTheRowCommands) {
    PatchOrganizer* org = OpenWithSource();
    BankGrid* grdSrc = Find<BankGrid>(org, "grdSrc");
    BankGrid* grdDst = Find<BankGrid>(org, "grdDst");
    DragRow(grdSrc, 1);
    ASSERT_TRUE(DropOnRow(grdDst, 8));
    // The keys work on the current row, so it is set first, for Delete here and for the menu key
    // below.
    grdDst->SelectRow(8);
    // Delete clears the current row, after its question.
    dialogs.answers = {true};
    QTest::keyClick(grdDst, Qt::Key_Delete);
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{"Clear patch 9?"});
    EXPECT_FALSE(org->Engine().Destination().HasPatch(8));
    // The menu key opens the row menu; Ctrl+F the find box of that bank.
    grdSrc->SelectRow(2);
    QTest::keyClick(grdSrc, Qt::Key_Menu);
    EXPECT_TRUE(org->RowMenu()->isVisible());
    // The menu opened from the keyboard is prepared for the current row just as after a right
    // click: row 2 holds a patch, so it can be sent.
    EXPECT_TRUE(org->GridAction(PatchOrganizer::GridSendAsTemp)->isEnabled());
    org->RowMenu()->hide();
    QTest::keyClick(grdSrc, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(org->Finding());
    EXPECT_EQ(Text(org, "lblSrc"), "Find:");
}

TEST_F(OrganizerWindowTest, AnUnsavedBankKeepsTheProgramOpenWhenTheUserSaysNo) {
    PatchOrganizer* org = OpenWithSource();
    DragRow(Find<BankGrid>(org, "grdSrc"), 0);
    ASSERT_TRUE(DropOnRow(Find<BankGrid>(org, "grdDst"), 0));
    dialogs.answers = {false};
    // Closing the main window puts the organizer's question first. A No there stops the whole
    // closing, so both windows stay.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(dialogs.questions.back(), "Bank not saved. Quit anyway?");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(org->isVisible());
    dialogs.answers = {true};
    EXPECT_TRUE(window->close());
}

// Quitting asks every question first and closes nothing until all were answered to go on.
TEST_F(OrganizerWindowTest, QuittingAsksEveryQuestionBeforeAnyWindowCloses) {
    ReceiveUserBank(); // a received bank no file holds
    BankViewerWindow* viewer = OpenViewer();
    PatchOrganizer* org = OpenOrganizer(); // filled from that buffer: not saved either
    Click(window, "cmdLibrary");
    QPointer<LibraryWindow> library = window->findChild<LibraryWindow*>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(org, nullptr);
    ASSERT_FALSE(library.isNull());
    ASSERT_TRUE(org->Engine().Destination().Dirty());
    const std::string quit = "Bank not saved. Quit anyway?";
    const std::string buffer = "Throw SysEx Buffer?";
    struct Case {
        const char* what;
        std::deque<bool> answers;
        std::vector<std::string> asked;
        bool saveDialog;
    };
    const Case cases[] = {
        {"No to the bank", {false}, {quit}, false},
        {"Yes, then No to the buffer and a cancelled save", {true, false}, {quit, buffer}, true},
    };
    for (const Case& c : cases) {
        dialogs.questions.clear();
        dialogs.fileTitles.clear();
        dialogs.answers = c.answers;
        EXPECT_FALSE(window->close()) << c.what;
        EXPECT_EQ(dialogs.questions, c.asked) << c.what;
        EXPECT_EQ(dialogs.fileTitles.size(), c.saveDialog ? 1u : 0u) << c.what;
        for (QWidget* w : {static_cast<QWidget*>(window), static_cast<QWidget*>(viewer),
                           static_cast<QWidget*>(org), static_cast<QWidget*>(library.data())}) {
            EXPECT_TRUE(w->isVisible()) << c.what << " " << w->objectName().toStdString();
        }
    }
    // Yes to both: everything closes, each question asked once.
    dialogs.questions.clear();
    dialogs.answers = {true, true};
    EXPECT_TRUE(window->close());
    EXPECT_EQ(dialogs.questions, (std::vector<std::string>{quit, buffer}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(library.isNull() || !library->isVisible());
}

TEST_F(OrganizerWindowTest, SendAsTempPlaysThePatchOnTheInstrument) {
    PatchOrganizer* org = OpenWithSource();
    // Starts in the other mode on purpose: sending a single patch has to switch back to patch
    // mode, which the last check reads from the list.
    Choose(window, "lstEditMode", 1); // performance mode
    org->OpenRowMenu(BankSide::Source, 1);
    org->GridAction(PatchOrganizer::GridSendAsTemp)->trigger();
    std::string temp;
    // The name is the first 12 bytes of the temporary patch at 03 00 00 00, read from the
    // instrument's memory and not from the program's own copy.
    for (std::uint8_t i = 0; i < 12; ++i) {
        temp += static_cast<char>(MemoryByte({0x03, 0x00, 0x00, i}));
    }
    EXPECT_EQ(temp, "BRIGHT PIANO");
    EXPECT_EQ(Find<QComboBox>(window, "lstEditMode")->currentIndex(), 0);
}

TEST_F(OrganizerWindowTest, SendBankGoesToTheUserPatchesAndIsVerifiedAgainstTheInstrument) {
    ReceiveUserBank();
    PatchOrganizer* org = OpenWithSource();
    (void)org;
    org = OrganizerWindow();
    BankGrid* grdSrc = Find<BankGrid>(org, "grdSrc");
    BankGrid* grdDst = Find<BankGrid>(org, "grdDst");
    const PatchBank& dst = org->Engine().Destination();
    // Slot 2 and 6 get patches of the source, slot 4 moves to slot 1.
    DragRow(grdSrc, 1);
    dialogs.answers = {true};
    ASSERT_TRUE(DropOnRow(grdDst, 1));
    DragRow(grdSrc, 2);
    dialogs.answers = {true};
    ASSERT_TRUE(DropOnRow(grdDst, 5));
    const std::string fourth = dst.Name(3);
    DragRow(grdDst, 3);
    ASSERT_TRUE(DropOnRow(grdDst, 0));
    ASSERT_EQ(dst.Name(0), fourth);
    ASSERT_NE(UserPatchName(0), fourth);

    auto* progress = Find<QProgressBar>(org, "prgSend");
    bool progressShown = false, lockedMeanwhile = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        progressShown = progressShown || progress->isVisible();
        lockedMeanwhile = lockedMeanwhile || !session().Idle();
    });
    watch.start(20);
    dialogs.messages.clear();
    org->OpenBankMenu(BankSide::Destination);
    org->BankAction(PatchOrganizer::BankSend)->trigger();
    watch.stop();
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(lockedMeanwhile);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(session().Idle());
    ASSERT_EQ(dialogs.messages, std::vector<std::string>{"Bank sent and verified: 128 patches."});
    EXPECT_EQ(dialogs.informations, dialogs.messages); // a success, shown as information
    EXPECT_EQ(Text(org, "lblHelp"), "Bank sent and verified: 128 patches.");
    for (int slot = 0; slot < 128; ++slot) {
        ASSERT_EQ(UserPatchName(slot), dst.Name(slot)) << slot;
    }
    EXPECT_EQ(UserPatchName(2), "BRIGHT PIANO"); // moved down one by the move onto slot 1
    EXPECT_EQ(UserPatchName(5), "Soft Pad    ");
}

TEST_F(OrganizerWindowTest, ABankTheInstrumentDoesNotGiveBackIsNotReportedAsSent) {
    PatchOrganizer* org = OpenWithSource();
    BankGrid* grdSrc = Find<BankGrid>(org, "grdSrc");
    DragRow(grdSrc, 0);
    ASSERT_TRUE(DropOnRow(Find<BankGrid>(org, "grdDst"), 4));
    struct Case {
        const char* what;
        FaultPlan faults;
        const char* text;
    };
    FaultPlan lost;
    lost.dropMessage = 0; // the common of the only patch
    FaultPlan corrupt;
    corrupt.corruptMessage = 2; // its second tone
    corrupt.corruptOffset = 30;
    FaultPlan silent;
    silent.stallBeforeMessage = 0; // nothing within the answer's wait
    silent.stall = std::chrono::milliseconds(3000);
    const Case cases[] = {
        {"a lost message", lost, "Bank not verified: patch 5 differs."},
        {"a corrupted byte", corrupt, "Bank not verified: patch 5 differs."},
        {"no answer", silent, "Bank not verified: the instrument did not answer."},
    };
    for (const Case& c : cases) {
        Instrument([&](VirtualJv2080& jv, SimTime) { jv.ArmFaults(c.faults); });
        dialogs.messages.clear();
        org->OpenBankMenu(BankSide::Destination);
        org->BankAction(PatchOrganizer::BankSend)->trigger();
        EXPECT_EQ(dialogs.messages, std::vector<std::string>{c.text}) << c.what;
        EXPECT_EQ(MemoryByte({0x11, 0x04, 0x00, 0x00}), 'W') << c.what; // it did go out
        EXPECT_TRUE(session().Idle());
    }

    // Escape while the bank goes out stops it; it is not reported as sent.
    for (int row : {20, 40, 127}) {
        DragRow(grdSrc, 1);
        ASSERT_TRUE(DropOnRow(Find<BankGrid>(org, "grdDst"), row));
    }
    dialogs.messages.clear();
    QTimer::singleShot(60, [org] { QTest::keyClick(org, Qt::Key_Escape); });
    org->BankAction(PatchOrganizer::BankSend)->trigger();
    EXPECT_TRUE(dialogs.messages.empty());
    // The line says which user patches were replaced before the stop, and they were.
    const std::string said = Text(org, "lblHelp");
    EXPECT_EQ(said.rfind("Bank not sent: stopped", 0), 0u) << said;
    // Patch 21 is named, whole or in part, exactly when it went out.
    EXPECT_EQ(said.find(" 21") != std::string::npos, UserPatchName(20) == "BRIGHT PIANO") << said;
    EXPECT_NE(UserPatchName(127), "BRIGHT PIANO");
    EXPECT_TRUE(session().Idle());
    EXPECT_FALSE(org->SendingBank());

    // An empty bank sends nothing.
    dialogs.messages.clear();
    dialogs.answers = {true};
    org->BankAction(PatchOrganizer::BankClear)->trigger();
    org->BankAction(PatchOrganizer::BankSend)->trigger();
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"No data to send!"});
}

// The keys move the current row past the visible rows and the grid follows; Home, End and the
// page keys with Shift extend the selection; a taller window shows more rows.
TEST_F(OrganizerWindowTest, TheGridFollowsTheKeysAndGrowsWithTheWindow) {
    SetBuffer(NamedBank(128));
    PatchOrganizer* org = OpenOrganizer();
    BankGrid* grdDst = Find<BankGrid>(org, "grdDst");
    ASSERT_EQ(grdDst->VisibleRows(), BankGrid::kVisibleRows);
    grdDst->setFocus();
    grdDst->SelectRow(0);
    for (int i = 0; i < 15; ++i) {
        QTest::keyClick(grdDst, Qt::Key_Down);
    }
    const auto shown = [grdDst](int row) {
        return row >= grdDst->TopRow() && row < grdDst->TopRow() + grdDst->VisibleRows();
    };
    EXPECT_EQ(grdDst->currentIndex().row(), 15);
    EXPECT_TRUE(shown(15)) << grdDst->TopRow();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int current;
        std::size_t selected;
    };
    const Case cases[] = {
        {Qt::Key_End, Qt::NoModifier, 127, 1},
        {Qt::Key_PageUp, Qt::ShiftModifier, 127 - BankGrid::kVisibleRows,
         BankGrid::kVisibleRows + 1},
        {Qt::Key_Home, Qt::ShiftModifier, 0, 128},
        {Qt::Key_PageDown, Qt::NoModifier, BankGrid::kVisibleRows, 1},
        {Qt::Key_End, Qt::ShiftModifier, 127, 128 - BankGrid::kVisibleRows},
        {Qt::Key_Home, Qt::NoModifier, 0, 1},
    };
    for (const Case& c : cases) {
        QTest::keyClick(grdDst, c.key, c.modifiers);
        EXPECT_EQ(grdDst->currentIndex().row(), c.current) << c.key;
        EXPECT_EQ(grdDst->SelectedRows().size(), c.selected) << c.key;
        EXPECT_TRUE(shown(c.current)) << c.key;
    }
    // Delete acts on the row the grid shows as current.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(grdDst, Qt::Key_Down);
    }
    dialogs.answers = {true};
    QTest::keyClick(grdDst, Qt::Key_Delete);
    EXPECT_FALSE(org->Engine().Destination().HasPatch(20));
    EXPECT_TRUE(shown(20));

    const int before = grdDst->VisibleRows();
    org->resize(org->width(), org->height() + 10 * grdDst->RowHeight());
    QApplication::processEvents();
    EXPECT_GE(grdDst->VisibleRows(), before + 9);
    EXPECT_EQ(org->minimumHeight(), org->sizeHint().height());
}

// Every change of the destination is one step back with Ctrl+Z and on with Ctrl+Shift+Z or
// Ctrl+Y.
TEST_F(OrganizerWindowTest, EveryBankChangeUndoesAndRedoes) {
    PatchOrganizer* org = OpenWithSource();
    BankGrid* grdSrc = Find<BankGrid>(org, "grdSrc");
    BankGrid* grdDst = Find<BankGrid>(org, "grdDst");
    const PatchBank& dst = org->Engine().Destination();
    const auto names = [&dst](std::initializer_list<int> rows) {
        std::vector<std::string> out;
        for (int r : rows) {
            out.push_back(dst.TrimmedName(r));
        }
        return out;
    };
    using V = std::vector<std::string>;
    struct Step {
        const char* what;
        std::function<void()> change;
        V after; // rows 0-3
    };
    const std::vector<Step> steps{
        {"drop",
         [&] {
             DragRow(grdSrc, 0);
             ASSERT_TRUE(DropOnRow(grdDst, 1));
         },
         {"", "Warm Pad", "", ""}},
        {"drop of two",
         [&] {
             ClickRow(grdSrc, 1);
             ClickRow(grdSrc, 2, Qt::ShiftModifier);
             DragRow(grdSrc, 1);
             dialogs.answers = {true};
             ASSERT_TRUE(DropOnRow(grdDst, 2));
         },
         {"", "Warm Pad", "BRIGHT PIANO", "Soft Pad"}},
        {"move",
         [&] {
             ClickRow(grdDst, 3);
             DragRow(grdDst, 3);
             ASSERT_TRUE(DropOnRow(grdDst, 0));
         },
         {"Soft Pad", "", "Warm Pad", "BRIGHT PIANO"}},
        {"insert",
         [&] {
             org->OpenRowMenu(BankSide::Destination, 0);
             org->GridAction(PatchOrganizer::GridInsertRow)->trigger();
         },
         {"", "Soft Pad", "", "Warm Pad"}},
        {"delete",
         [&] {
             org->OpenRowMenu(BankSide::Destination, 1);
             dialogs.answers = {true};
             org->GridAction(PatchOrganizer::GridDeleteRow)->trigger();
         },
         {"", "", "Warm Pad", "BRIGHT PIANO"}},
        {"clear",
         [&] {
             org->OpenRowMenu(BankSide::Destination, 2);
             dialogs.answers = {true};
             org->GridAction(PatchOrganizer::GridClearPatch)->trigger();
         },
         {"", "", "", "BRIGHT PIANO"}},
        {"read from buffer",
         [&] {
             SetBuffer(NamedBank(2));
             org->OpenBankMenu(BankSide::Destination);
             dialogs.answers = {true};
             org->BankAction(PatchOrganizer::BankReadBuffer)->trigger();
         },
         {"PATCH 001", "PATCH 002", "", ""}},
    };
    std::vector<V> states{names({0, 1, 2, 3})};
    for (const Step& s : steps) {
        s.change();
        EXPECT_EQ(names({0, 1, 2, 3}), s.after) << s.what;
        states.push_back(names({0, 1, 2, 3}));
    }
    // All the way back with Ctrl+Z, forward with both redo keys.
    grdDst->setFocus();
    for (std::size_t k = states.size() - 1; k > 0; --k) {
        QTest::keyClick(grdDst, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(names({0, 1, 2, 3}), states[k - 1]) << "undo of " << steps[k - 1].what;
    }
    EXPECT_EQ(dst.PatchCount(), 0);
    for (std::size_t k = 1; k < states.size(); ++k) {
        QTest::keyClick(grdDst, k % 2 == 0 ? Qt::Key_Y : Qt::Key_Z,
                        k % 2 == 0 ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(names({0, 1, 2, 3}), states[k]) << "redo of " << steps[k - 1].what;
    }
    // An undone bank is a changed bank: leaving it asks.
    EXPECT_TRUE(dst.Dirty());
}

} // namespace
} // namespace orvex::testing
