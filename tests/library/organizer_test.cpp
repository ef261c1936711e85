// The organizer's commands as the window runs them: questions, messages, loading, the dirty
// flag, saving and writing to the buffer.
#include "engine/files/midi_file.h"
#include "engine/library/organizer.h"
#include "support/dumps.h"
#include "support/named_patches.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {
namespace {

using testing::NamedBank;
using testing::NamedPatch;
using testing::ScriptedDialogs;
using testing::TempDir;
using testing::WriteFile;

// Googletest builds a new fixture for each test, so a test starts with its own directory, dialogs
// and empty organizer. A test scripts the dialogs first, runs a command, then reads back both the
// bank and what the dialogs recorded.
class OrganizerTest : public ::testing::Test {
protected:
    // A destination holding `count` patches "PATCH 001"..., loaded from a file (clean).
    void LoadDestination(int count) {
        // Writing the file again on each call puts a known bank back whatever the last step did to
        // the destination. The ASSERT lines here return from this helper alone: after a failed
        // load the calling test still runs on.
        WriteFile(dir.File("dst.syx"), NamedBank(count));
        ASSERT_TRUE(organizer.OpenFile(BankSide::Destination, dir.File("dst.syx")));
        ASSERT_FALSE(organizer.Destination().Dirty());
    }

    TempDir dir;
    ScriptedDialogs dialogs;
    // Built from the dialogs, so it must stay declared below them: members are constructed in
    // declaration order and destroyed in reverse. Tests change the script after this point and the
    // organizer sees the change.
    Organizer organizer{dialogs, kDefaultSysExHeader};
};

// The functions take rows counted from 0 and print them counted from 1, so row 4 reads as patch 5.
TEST(OrganizerTexts, QuestionsAndTooltip) {
    EXPECT_EQ(ClearPatchQuestion(4), "Clear patch 5?");
    EXPECT_EQ(RemovePatchQuestion(4), "Remove patch 5?");
    EXPECT_EQ(ReplacePatchQuestion(6, "NAME"), "Replace patch 7\nwith NAME?");
    EXPECT_EQ(DuplicateText(11), "Same as patch 12 apart from the name");
    // The second argument says that the names match too, which drops the words about the name.
    EXPECT_EQ(DuplicateText(8, true), "Same as patch 9");
}

// Several patches land from the drop row on; what does not fit before the end is said.
TEST(OrganizerTexts, DropQuestionNamesTheRowsAndWhatIsLeftOut) {
    // `first` is the drop row counted from 0, `fits` how many patches find room before the end of
    // the bank, `count` how many were dropped. An empty question means the drop needs no asking.
    struct Case {
        int first, fits, count;
        bool occupied;
        const char* question;
    };
    // The rows named run from first + 1 to first + fits: 9 and 4 give 10 to 13, 25 and 103 give 26
    // to 128. What is left out is count - fits, 128 - 103 = 25. An occupied row makes it
    // "Replace"; with vacant rows a question comes only when something does not fit, and then says
    // "Fill". A single patch left out takes the singular.
    const Case cases[] = {
        {9, 4, 4, true, "Replace patches 10 to 13?"},
        {9, 4, 4, false, ""},
        {25, 103, 128, true,
         "Replace patches 26 to 128?\n25 of the 128 patches do not fit and are left out."},
        {126, 2, 3, false,
         "Fill patches 127 to 128?\n1 of the 3 patches does not fit and is left out."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DropQuestion(c.first, c.fits, c.count, c.occupied), c.question);
    }
}

// 128 patches dropped on row 26: rows 26..128 get the first 103, nothing above row 26 moves.
TEST_F(OrganizerTest, ALargeDropFillsFromTheRowItLandsOn) {
    // KEEP lies above the landing row and must survive; OLD lies inside the range, which makes the
    // drop ask about replacing instead of filling.
    Organizer& o = organizer;
    ASSERT_TRUE(o.DropPatch(0, testing::NamedPatch("KEEP")));
    ASSERT_TRUE(o.DropPatch(30, testing::NamedPatch("OLD")));
    std::vector<Bytes> patches;
    for (int i = 0; i < 128; ++i) {
        patches.push_back(testing::NamedPatch("N" + std::to_string(i)));
    }
    dialogs.questions.clear();
    // Answers are used up in order: No for the first drop, Yes for the second. Both drops ask,
    // hence two questions below.
    dialogs.answers = {false, true};
    EXPECT_FALSE(o.DropPatches(25, patches)); // No changes nothing
    EXPECT_EQ(o.Destination().TrimmedName(30), "OLD");
    EXPECT_TRUE(o.DropPatches(25, patches));
    EXPECT_EQ(dialogs.questions.size(), 2u);
    EXPECT_EQ(dialogs.questions.back(),
              "Replace patches 26 to 128?\n25 of the 128 patches do not fit and are left out.");
    EXPECT_EQ(o.Destination().TrimmedName(0), "KEEP");
    // The row just above the landing row is still empty, so the patches did not spread upwards.
    EXPECT_FALSE(o.Destination().HasPatch(24));
    EXPECT_EQ(o.Destination().TrimmedName(25), "N0");
    // Row 127 is 102 rows past row 25, so N102 is the last patch that fits and N103 to N127 are
    // left out.
    EXPECT_EQ(o.Destination().TrimmedName(127), "N102");
}

TEST_F(OrganizerTest, OpenLoadsTheFileChosenInTheDialog) {
    WriteFile(dir.File("src.syx"), NamedBank(20));
    // One file name serves one dialog. The second Open below finds the list used up, which counts
    // as a cancelled dialog.
    dialogs.files = {dir.File("src.syx")};
    ASSERT_TRUE(organizer.Open(BankSide::Source));
    EXPECT_EQ(dialogs.fileTitles, std::vector<std::string>{"Open Bank"});
    EXPECT_EQ(organizer.Source().Rows(), 20);
    EXPECT_EQ(organizer.Source().TrimmedName(19), "PATCH 020");
    EXPECT_EQ(organizer.Source().FileName(), dir.File("src.syx"));
    EXPECT_TRUE(dialogs.messages.empty());
    // A cancelled dialog changes nothing.
    EXPECT_FALSE(organizer.Open(BankSide::Source));
    EXPECT_EQ(organizer.Source().Rows(), 20);
}

TEST_F(OrganizerTest, BadFilesGiveTheirMessageAndChangeNothing) {
    LoadDestination(5);
    // Clearing the slot on the bank itself goes round the organizer's question, so no answer has
    // to be scripted. The dirty flag and the count of four are then the state that each bad file
    // must leave alone.
    organizer.Destination().ClearSlot(4); // dirty, four patches
    std::filesystem::create_directory(dir.File("folder.syx"));
    WriteFile(dir.File("empty.syx"), {});
    WriteFile(dir.File("text.txt"), Bytes(2000, 'a'));
    // The length of exactly two patches, but without a single SysEx start byte: a fitting size
    // alone must not pass for a bank.
    WriteFile(dir.File("zeros.syx"), Bytes(2 * kPatchLength, 0));
    // Opening a pipe for reading normally waits until something opens it for writing. Nothing does
    // here, so a loader that simply opened it would hang the test instead of giving the message.
    ASSERT_EQ(::mkfifo(dir.File("pipe.syx").c_str(), 0600), 0);
    struct Case {
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {"missing.syx", "Can't read " + dir.File("missing.syx")},
        {"folder.syx", "Can't read " + dir.File("folder.syx")},
        {"pipe.syx", "Can't read " + dir.File("pipe.syx")},
        {"empty.syx", "Not a valid patch group!"},
        {"text.txt", "Not a valid patch group!"},
        {"zeros.syx", "Not a valid patch group!"},
    };
    for (const Case& c : cases) {
        for (BankSide side : {BankSide::Source, BankSide::Destination}) {
            SCOPED_TRACE(c.file);
            // Cleared for each side, so the comparison below also proves that a failure gives
            // exactly one message.
            dialogs.messages.clear();
            EXPECT_FALSE(organizer.OpenFile(side, dir.File(c.file)));
            EXPECT_EQ(dialogs.messages, std::vector<std::string>{c.message});
        }
        EXPECT_EQ(organizer.Destination().PatchCount(), 4);
        EXPECT_EQ(organizer.Destination().FileName(), dir.File("dst.syx"));
        EXPECT_TRUE(organizer.Destination().Dirty());
        // The source was never loaded: an empty bank still reports one row.
        EXPECT_EQ(organizer.Source().Rows(), 1);
    }
}

TEST_F(OrganizerTest, UnreadableFileIsNamed) {
    // Mode 0 keeps even the owner from reading, but not root, for whom the load would succeed and
    // the test fail.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    // A valid bank, so that only the permissions can be the reason for refusing it. It has to be
    // written before the mode is taken away.
    WriteFile(dir.File("locked.syx"), NamedBank(2));
    ::chmod(dir.File("locked.syx").c_str(), 0);
    EXPECT_FALSE(organizer.OpenFile(BankSide::Source, dir.File("locked.syx")));
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Can't read " + dir.File("locked.syx")});
}

TEST_F(OrganizerTest, MoreThan128PatchesLoadsTheFirst128) {
    // Three patches too many: the load still succeeds and the message is only a notice, unlike
    // those for bad files.
    WriteFile(dir.File("big.syx"), NamedBank(131, ModelJV1080));
    ASSERT_TRUE(organizer.OpenFile(BankSide::Source, dir.File("big.syx")));
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"More than 128 patches, extra ignored."});
    EXPECT_EQ(organizer.Source().Rows(), 128);
    EXPECT_EQ(organizer.Source().TrimmedName(127), "PATCH 128");
}

TEST_F(OrganizerTest, OpensMidiFilesAndPatchesAmongOtherData) {
    const Bytes midi = BuildMidiFileFromSysEx("bank", NamedBank(4), dialogs);
    WriteFile(dir.File("bank.mid"), midi);
    ASSERT_TRUE(organizer.OpenFile(BankSide::Destination, dir.File("bank.mid")));
    EXPECT_EQ(organizer.Destination().PatchCount(), 4);
    // The rhythm dump comes first, so the loader has to pass over data that is no patch to reach
    // the one behind it, and does so without a message.
    Bytes mixed = testing::MakeRhythm();
    testing::Append(mixed, NamedPatch("AMONG", ModelXP50));
    WriteFile(dir.File("mixed.syx"), mixed);
    ASSERT_TRUE(organizer.OpenFile(BankSide::Source, dir.File("mixed.syx")));
    EXPECT_EQ(organizer.Source().Rows(), 1);
    EXPECT_EQ(organizer.Source().TrimmedName(0), "AMONG");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(OrganizerTest, DirtyFlagRules) {
    // The commands are plain function pointers, so the lambdas can capture nothing and get the
    // organizer and the dialogs as arguments.
    struct Case {
        const char* what;
        void (*run)(Organizer&, ScriptedDialogs&);
        bool dirty;
    };
    // Ten patches fill rows 0 to 9, so rows 20, 30 and 50 are empty. Clearing or deleting an empty
    // row still sets the flag although no patch is lost; a refused drop and a write to the buffer
    // leave it clear.
    const Case cases[] = {
        {"clear an empty patch", [](Organizer& o, ScriptedDialogs&) { o.ClearPatch(20); }, true},
        {"insert row", [](Organizer& o, ScriptedDialogs&) { o.InsertRow(0); }, true},
        {"delete an empty row", [](Organizer& o, ScriptedDialogs&) { o.DeleteRow(50); }, true},
        {"move a row", [](Organizer& o, ScriptedDialogs&) { o.MoveRows(std::vector{0}, 3); }, true},
        {"drop a patch", [](Organizer& o, ScriptedDialogs&) { o.DropPatch(30, NamedPatch("NEW")); },
         true},
        {"a drop refused at the question",
         [](Organizer& o, ScriptedDialogs& d) {
             // Row 0 holds a patch, so the drop asks and gets this No.
             d.answers = {false};
             o.DropPatch(0, NamedPatch("NEW"));
         },
         false},
        {"write to the buffer",
         [](Organizer& o, ScriptedDialogs&) {
             SysExBuffer buffer;
             std::string name;
             EXPECT_TRUE(o.WriteToBuffer(buffer, name));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loading again gives every case a clean bank; without it the flag set by one case would
        // show in the next.
        LoadDestination(10);
        c.run(organizer, dialogs);
        EXPECT_EQ(organizer.Destination().Dirty(), c.dirty);
    }
}

TEST_F(OrganizerTest, ReadingTheBuffer) {
    SysExBuffer buffer;
    buffer.Replace(NamedBank(6));
    EXPECT_TRUE(Organizer::BufferHoldsPatches(buffer));
    EXPECT_TRUE(Organizer::BufferHoldsPatchBank(buffer));
    // A buffer without a file leaves the destination dirty; with one, clean and named.
    ASSERT_TRUE(organizer.ReadFromBuffer(BankSide::Destination, buffer, NoFile));
    EXPECT_TRUE(organizer.Destination().Dirty());
    EXPECT_EQ(organizer.Destination().PatchCount(), 6);
    // Dirty: the question comes first, and No keeps the bank.
    buffer.Replace(NamedBank(2));
    dialogs.answers = {false};
    EXPECT_FALSE(organizer.ReadFromBuffer(BankSide::Destination, buffer, "b.syx"));
    // One question after two reads: the first read, into a clean destination, asked nothing.
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{kAskContinue});
    EXPECT_EQ(dialogs.captions, std::vector<std::string>{"Patch Organizer"});
    EXPECT_EQ(organizer.Destination().PatchCount(), 6);
    dialogs.answers = {true};
    ASSERT_TRUE(organizer.ReadFromBuffer(BankSide::Destination, buffer, "b.syx"));
    EXPECT_FALSE(organizer.Destination().Dirty());
    EXPECT_EQ(organizer.Destination().FileName(), "b.syx");
    EXPECT_EQ(organizer.Destination().PatchCount(), 2);
    // The source is read without a question.
    ASSERT_TRUE(organizer.ReadFromBuffer(BankSide::Source, buffer, "b.syx"));
    // Both questions come from the two reads into the dirty destination; reading into the source
    // added none.
    EXPECT_EQ(dialogs.questions.size(), 2u);

    // A single patch counts as patches but not as a bank, while the six above counted as both.
    buffer.Replace(NamedPatch("ONE"));
    EXPECT_TRUE(Organizer::BufferHoldsPatches(buffer));
    EXPECT_FALSE(Organizer::BufferHoldsPatchBank(buffer));
    buffer.Replace(testing::MakeRhythm());
    EXPECT_FALSE(Organizer::BufferHoldsPatches(buffer));
}

TEST_F(OrganizerTest, RowQuestionsAreAskedOnlyForRowsThatHoldAPatch) {
    LoadDestination(3);
    struct Case {
        const char* what;
        bool (*run)(Organizer&);
        bool answer; // to a question, if one comes; and what the command returns
        std::vector<std::string> questions;
        int patchesAfter;
    };
    // The cases share one bank and depend on their order, since each starts from what the one
    // before left. Rows 1 to 3 are filled at first; after the two deletions only row 1 is, and the
    // drop on row 5 brings the count back to 2.
    const Case cases[] = {
        {"clear patch 2, No",
         [](Organizer& o) { return o.ClearPatch(1); },
         false,
         {"Clear patch 2?"},
         3},
        {"clear patch 2, Yes",
         [](Organizer& o) { return o.ClearPatch(1); },
         true,
         {"Clear patch 2?"},
         2},
        {"delete row 1, No",
         [](Organizer& o) { return o.DeleteRow(0); },
         false,
         {"Remove patch 1?"},
         2},
        {"delete row 3, Yes",
         [](Organizer& o) { return o.DeleteRow(2); },
         true,
         {"Remove patch 3?"},
         1},
        {"delete empty row 2", [](Organizer& o) { return o.DeleteRow(1); }, true, {}, 1},
        {"clear empty row 9", [](Organizer& o) { return o.ClearPatch(8); }, true, {}, 1},
        {"drop on empty row 5",
         [](Organizer& o) { return o.DropPatch(4, NamedPatch("NEW", ModelJV1080)); },
         true,
         {},
         2},
        {"drop on row 5, No",
         [](Organizer& o) { return o.DropPatch(4, NamedPatch("  LEAD  ")); },
         false,
         {"Replace patch 5\nwith LEAD?"},
         2},
        {"drop on row 5, Yes",
         [](Organizer& o) { return o.DropPatch(4, NamedPatch("LEAD")); },
         true,
         {"Replace patch 5\nwith LEAD?"},
         2},
        {"clear rows 1 and 5, No",
         [](Organizer& o) {
             // Row 4 is listed twice but counted once, so the question speaks of 2 patches, not 3.
             return o.ClearPatches(std::vector{0, 4, 4});
         },
         false,
         {"Clear 2 patches?"},
         2},
        {"drop a performance on row 1",
         [](Organizer& o) { return o.DropPatch(0, testing::MakePerformance(ModelJV2080)); },
         false,
         {},
         2},
        {"drop two on rows 4-5, Yes",
         [](Organizer& o) {
             // Row 4 is empty and row 5 is filled; one filled row is enough for the "Replace"
             // wording. One patch is replaced and one added, so the count goes from 2 to 3.
             return o.DropPatches(3, std::vector{NamedPatch("X"), NamedPatch("Y")});
         },
         true,
         {"Replace patches 4 to 5?"},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.questions.clear();
        // Set anew for each case, because a case without a question leaves its answer unused and
        // the next would take it. The dropped performance is refused without asking, so its false
        // is the command's own result.
        dialogs.answers = {c.answer};
        const bool done = c.run(organizer);
        EXPECT_EQ(done, c.answer);
        EXPECT_EQ(dialogs.questions, c.questions);
        EXPECT_EQ(organizer.Destination().PatchCount(), c.patchesAfter);
    }
    EXPECT_EQ(organizer.Destination().TrimmedName(3), "X");
    EXPECT_EQ(organizer.Destination().TrimmedName(4), "Y");
}

TEST_F(OrganizerTest, SaveAsWritesTheReaddressedBankAndReloadsAsIs) {
    // An empty bank is refused before the file dialog opens, which is why no title is recorded.
    EXPECT_FALSE(organizer.SaveAs());
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"No data to save!"});
    EXPECT_TRUE(dialogs.fileTitles.empty());

    // Slots 0, 1 and 4 are filled from three different models, with a gap at 2 and 3.
    ASSERT_TRUE(organizer.DropPatch(0, NamedPatch("ONE", ModelJV1080)));
    ASSERT_TRUE(organizer.DropPatch(1, NamedPatch("TWO")));
    ASSERT_TRUE(organizer.DropPatch(4, NamedPatch("FIVE", ModelXP50)));
    dialogs.files = {dir.File("out.syx")};
    ASSERT_TRUE(organizer.SaveAs());
    EXPECT_EQ(dialogs.fileTitles.back(), "Save Bank");
    EXPECT_FALSE(organizer.Destination().Dirty());
    EXPECT_EQ(organizer.Destination().FileName(), dir.File("out.syx"));
    const Bytes file = testing::ReadFile(dir.File("out.syx"));
    // Stops the test on a short file, before the loop reads past its end.
    ASSERT_EQ(file.size(), 3u * kPatchLength);
    // Byte 6 of each saved patch holds the slot it came from, counted from 0. The patches lie back
    // to back in the file, so the third one carries 4 although it is stored third.
    const std::uint8_t a2[] = {0x00, 0x01, 0x04};
    for (std::size_t p = 0; p < 3; ++p) {
        EXPECT_EQ(file[p * kPatchLength + 5], 0x11);
        EXPECT_EQ(file[p * kPatchLength + 6], a2[p]);
    }
    // Loaded again the file fills slots 1-3: the gaps are not kept in the file.
    ASSERT_TRUE(organizer.OpenFile(BankSide::Source, dir.File("out.syx")));
    // Loading goes by the order in the file, not by the slot in the address: FIVE was saved from
    // slot 4 and comes back in slot 2.
    EXPECT_EQ(organizer.Source().TrimmedName(2), "FIVE");
}

TEST_F(OrganizerTest, FailedSaveKeepsNameFlagAndOldFile) {
    LoadDestination(2);
    organizer.Destination().ClearSlot(1);
    // A directory under the chosen name makes the write fail for root as well, which taking away
    // permissions would not.
    std::filesystem::create_directory(dir.File("folder.syx"));
    dialogs.files = {dir.File("folder.syx")};
    EXPECT_FALSE(organizer.SaveAs());
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(organizer.Destination().Dirty());
    EXPECT_EQ(organizer.Destination().FileName(), dir.File("dst.syx"));
    // The file still holds both patches although slot 1 is already cleared in memory.
    EXPECT_EQ(testing::ReadFile(dir.File("dst.syx")), NamedBank(2));
}

TEST_F(OrganizerTest, WriteToBuffer) {
    SysExBuffer buffer;
    // Three bytes that are no patch, there to show that a refused write leaves the buffer and the
    // name as they were.
    buffer.Replace(Bytes{0xF0, 0x01, 0xF7});
    std::string name = "unchanged";
    EXPECT_FALSE(organizer.WriteToBuffer(buffer, name));
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"No data to write!"});
    EXPECT_EQ(buffer.Size(), 3);
    EXPECT_EQ(name, "unchanged");

    LoadDestination(3);
    // The first patch moves to row 9 and so becomes the last of the three in the buffer, where its
    // address byte reads 0x09. The move also makes the bank dirty.
    organizer.Destination().MoveRow(0, 9);
    ASSERT_TRUE(organizer.WriteToBuffer(buffer, name));
    EXPECT_EQ(name, NoFile); // the bank is not saved
    ASSERT_EQ(buffer.Size(), 3 * kPatchLength);
    EXPECT_EQ(buffer.Data()[2 * kPatchLength + 6], 0x09);
    // Writing to the buffer does not count as saving.
    EXPECT_TRUE(organizer.Destination().Dirty());

    // Loading the file again makes the bank clean, and only then is the file's name handed out
    // with the data.
    LoadDestination(3);
    ASSERT_TRUE(organizer.WriteToBuffer(buffer, name));
    EXPECT_EQ(name, dir.File("dst.syx"));
}

TEST_F(OrganizerTest, ClearBankAndClosingAskWhenDirty) {
    LoadDestination(4);
    EXPECT_TRUE(organizer.MayClose());
    ASSERT_TRUE(organizer.ClearBank());
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_EQ(organizer.Destination().FileName(), NoFile);

    LoadDestination(4);
    organizer.Destination().ClearSlot(0);
    // Used in order by the three calls below: No to clearing, No to closing, Yes to closing.
    dialogs.answers = {false, false, true};
    EXPECT_FALSE(organizer.ClearBank());
    EXPECT_FALSE(organizer.MayClose());
    EXPECT_TRUE(organizer.MayClose());
    EXPECT_EQ(dialogs.questions, (std::vector<std::string>{"Bank not saved. Clear anyway?",
                                                           "Bank not saved. Quit anyway?",
                                                           "Bank not saved. Quit anyway?"}));
    // Four patches less the cleared one: neither the refusals nor the Yes to closing touched the
    // bank.
    EXPECT_EQ(organizer.Destination().PatchCount(), 3);
    dialogs.answers = {true};
    ASSERT_TRUE(organizer.ClearBank());
    EXPECT_EQ(organizer.Destination().PatchCount(), 0);
    // Clearing the whole bank leaves it clean, unlike clearing a single patch, so closing
    // afterwards has nothing to ask about.
    EXPECT_FALSE(organizer.Destination().Dirty());
}

} // namespace
} // namespace orvex
