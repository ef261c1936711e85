// The library's memory in the whole program against the virtual JV-2080: a received bank under
// "Recently seen", each saved version of an edited patch in the history of its name, similar
// sounds with their distance, and "Keep every patch" off keeping nothing.
#include "app/editors/param_grid.h"
#include "app/library/library_results.h"
#include "app/library/library_window.h"
#include "engine/library/patch_library.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/text.h"
#include "library_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

namespace orvex::testing {
namespace {

// Each test that feeds patches in calls WaitIdle on the shell's memory before it reads results.
// The helpers read the results model's extra column, which changes its meaning with the view: time
// seen, time first seen, or distance.
class LibraryMemoryTest : public LibraryTest {
protected:
    // The window is looked up among the main window's children after the click, so the result is
    // null when none was made; callers assert on it before use.
    LibraryWindow* OpenLibrary() {
        Click(window, "cmdLibrary");
        return window->findChild<LibraryWindow*>();
    }
    // Columns counts the fixed columns, so used as an index it names the one after the last: with
    // columns 0 to Columns - 1 taken, the extra one is at Columns.
    static QString Extra(LibraryWindow* lib, int row) {
        return lib->Results()
            ->data(lib->Results()->index(row, LibraryResults::Columns), Qt::DisplayRole)
            .toString();
    }
    static QString Header(LibraryWindow* lib) {
        return lib->Results()
            ->headerData(LibraryResults::Columns, Qt::Horizontal, Qt::DisplayRole)
            .toString();
    }
    // Searches the application's top-level widgets, not the main window's children. The visibility
    // test passes over an editor that was closed but still exists. Null when none is open.
    PatchView* Editor() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* v = qobject_cast<PatchView*>(w); v != nullptr && v->isVisible()) {
                return v;
            }
        }
        return nullptr;
    }
};

TEST_F(LibraryMemoryTest, AReceivedBankIsRecentlySeenAsReceivedAndAgainOnlyAddsSightings) {
    ReceiveUserBank();
    shell.Memory()->WaitIdle();
    LibraryWindow* lib = OpenLibrary();
    ASSERT_NE(lib, nullptr);
    EXPECT_TRUE(Find<QCheckBox>(lib, "chkKeepEvery")->isChecked());
    Click(lib, "cmdRecent");
    ASSERT_EQ(lib->Results()->rowCount(), 128);
    EXPECT_EQ(Header(lib), "Seen");
    EXPECT_TRUE(Extra(lib, 0).endsWith(" received")) << Extra(lib, 0).toStdString();
    // Newest first: the last patch of the dump was seen last.
    EXPECT_EQ(lib->Results()->Row(0)->name, TrimSpaces(UserPatchName(127)));
    EXPECT_EQ(lib->HistoryTexts().size(), 1);

    dialogs.answers.push_back(true); // throw the received bank away
    ReceiveUserBank();
    shell.Memory()->WaitIdle();
    Click(lib, "cmdRecent");
    EXPECT_EQ(lib->Results()->rowCount(), 128);
    EXPECT_EQ(lib->Library().Stats().patches, 128);
    // The same 128 sounds add no patches; what grows is the history of the current one, from one
    // sighting to two.
    ASSERT_EQ(lib->HistoryTexts().size(), 2);
    EXPECT_TRUE(lib->HistoryTexts()[1].contains(" received"))
        << lib->HistoryTexts()[1].toStdString();

    // Find similar: the sound itself first, at 0, with the distance column.
    QMenu menu;
    lib->AddMemoryEntries(menu, 5);
    // Read before the trigger, which replaces the rows: row 5 is then another sound.
    const std::string fifth = lib->Results()->Row(5)->name;
    QAction* similar = menu.findChild<QAction*>("mnuFindSimilar");
    ASSERT_NE(similar, nullptr);
    similar->trigger();
    EXPECT_EQ(Header(lib), "Distance");
    EXPECT_EQ(lib->Results()->Row(0)->name, fifth);
    EXPECT_EQ(Extra(lib, 0), "0.000");
    EXPECT_GT(Extra(lib, 1).toDouble(), 0.0);
    EXPECT_EQ(lib->Results()->columnCount(), LibraryResults::Columns + 1);
    // Typing searches again, without the column.
    lib->Search();
    EXPECT_EQ(lib->Results()->columnCount(), LibraryResults::Columns);
    lib->close();
}

TEST_F(LibraryMemoryTest, EachSavedVersionOfAnEditedPatchIsInTheHistoryOfItsName) {
    SetBuffer(NamedPatch("EDIT ME"));
    Click(window, "cmdViewer");
    PatchView* editor = Editor();
    ASSERT_NE(editor, nullptr);
    int cutoffRow = -1;
    // The index into PatchToneParams is also the row in the tone grid and in PatchParamPos below,
    // so finding it by name keeps all three in step. It stays -1 when no name matches.
    for (int r = 0; r < kPatchToneRows; ++r) {
        if (PatchToneParams[std::size_t(r)].name == "TVF Cutoff freq") {
            cutoffRow = r;
        }
    }
    ASSERT_GE(cutoffRow, 0);
    const std::string file = dir.File("edit.syx");
    // Both passes save under one patch name and one file name with different cutoffs, so the two
    // versions can be told apart by their sound alone.
    for (const int cutoff : {40, 90}) {
        // As a user edits: the tone grid's cell of tone 1, then its value.
        editor->ShowSection(GridTones);
        ParamGrid* grid = editor->Grid(GridTones);
        const QModelIndex cell = grid->model()->index(cutoffRow, 1);
        // A row outside the visible part has no place in the viewport to click, so the scroll must
        // come before visualRect.
        grid->scrollTo(cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        editor->CommitValue(cutoff);
        dialogs.files = {file};
        Click(editor, "cmdSave");
        ASSERT_TRUE(std::filesystem::exists(file));
    }
    shell.Memory()->WaitIdle();
    LibraryWindow* lib = OpenLibrary();
    ASSERT_NE(lib, nullptr);
    Click(lib, "cmdRecent");
    // Two rows with one name: the changed cutoff makes the second save a patch of its own, not
    // another sighting of the first.
    ASSERT_EQ(lib->Results()->rowCount(), 2);
    QMenu menu;
    lib->AddMemoryEntries(menu, 0);
    QAction* history = menu.findChild<QAction*>("mnuNameHistory");
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->text(), "History of EDIT ME");
    history->trigger();
    ASSERT_EQ(lib->Results()->rowCount(), 2);
    EXPECT_EQ(Header(lib), "First seen");
    for (int r = 0; r < 2; ++r) {
        EXPECT_TRUE(Extra(lib, r).endsWith(" saved edit.syx:1")) << Extra(lib, r).toStdString();
    }
    // Oldest first: the first version, with its cutoff of 40.
    const auto first = lib->Library().Patch(lib->Results()->Row(0)->id);
    ASSERT_TRUE(first);
    EXPECT_EQ(ReadImageValue(first->image, PatchParamPos({GridTones, cutoffRow, 1}), 1), 40);
    editor->close();
    lib->close();
}

TEST_F(LibraryMemoryTest, FindSimilarInThePatchEditorListsTheSoundsNearestThePatchAsItStands) {
    ReceiveUserBank();
    shell.Memory()->WaitIdle();
    // User patch 6 alone in the buffer, in the patch editor.
    const Bytes bank = session().Buffer().Data();
    // The buffer holds the bank as blocks of kPatchLength, so patch 6, index 5, is the bytes from
    // 5 to 6 times that length.
    const Bytes patch(bank.begin() + 5 * kPatchLength, bank.begin() + 6 * kPatchLength);
    const std::string name = TrimSpaces(UserPatchName(5));
    SetBuffer(patch);
    Click(window, "cmdViewer");
    PatchView* editor = Editor();
    ASSERT_NE(editor, nullptr);
    auto* similar = Find<QPushButton>(editor, "cmdSimilar");
    ASSERT_NE(similar, nullptr);
    EXPECT_TRUE(similar->isVisible());
    QTest::mouseClick(similar, Qt::LeftButton);

    // No click on the main window's library button came before this; the editor's own button made
    // the window.
    LibraryWindow* lib = window->findChild<LibraryWindow*>();
    ASSERT_NE(lib, nullptr);
    EXPECT_TRUE(lib->isVisible()) << "the library window opens on its first use";
    EXPECT_EQ(Header(lib), "Distance");
    ASSERT_GT(lib->Results()->rowCount(), 1);
    EXPECT_EQ(lib->Results()->Row(0)->name, name);
    EXPECT_EQ(Extra(lib, 0), "0.000");
    EXPECT_TRUE(Find<QLabel>(lib, "lblStatus")
                    ->text()
                    .startsWith(QString::fromStdString("Sounds like " + name + ",")))
        << Find<QLabel>(lib, "lblStatus")->text().toStdString();

    // After an edit the patch as it stands is asked for, not the one loaded.
    editor->ShowSection(GridTones);
    ParamGrid* grid = editor->Grid(GridTones);
    // Reading the level first makes sure that the edit changes it: 100 becomes 0, while 60 or less
    // becomes 127, a step of at least 61 either way.
    const int level = editor->Model().GetParamValue({GridTones, 100, 1});
    const QModelIndex cell = grid->model()->index(100, 1);
    grid->scrollTo(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    editor->CommitValue(level > 60 ? 0 : 127);
    QTest::mouseClick(similar, Qt::LeftButton);
    EXPECT_EQ(window->findChildren<LibraryWindow*>().size(), 1) << "the same window again";
    EXPECT_GT(Extra(lib, 0).toDouble(), 0.0) << "no sound of the library is the edited one";
    editor->close();
    lib->close();

    // An editor with no library to ask has no such button.
    SetBuffer(patch);
    PatchView alone(*window, EditorLinks{});
    // isHidden and not isVisible: this editor is never shown, so isVisible would be false for its
    // other buttons too. isHidden tells that the button itself was hidden.
    EXPECT_TRUE(Find<QPushButton>(&alone, "cmdSimilar")->isHidden());
}

TEST_F(LibraryMemoryTest, KeepEveryPatchOffKeepsNothingAndIsRemembered) {
    LibraryWindow* lib = OpenLibrary();
    ASSERT_NE(lib, nullptr);
    auto* keep = Find<QCheckBox>(lib, "chkKeepEvery");
    ASSERT_TRUE(keep->isChecked());
    keep->click();
    EXPECT_FALSE(shell.Memory()->Enabled());
    ReceiveUserBank();
    shell.Memory()->WaitIdle();
    Click(lib, "cmdRecent");
    EXPECT_EQ(lib->Results()->rowCount(), 0);
    // The empty list covers the recent view; the count covers the whole library, so nothing was
    // stored out of sight either.
    EXPECT_EQ(lib->Library().Stats().patches, 0);
    // Read while the window is still open, so the choice must reach the settings file when it is
    // made and not at the end of the program.
    const Bytes config = ReadFile(ini);
    EXPECT_NE(std::string(config.begin(), config.end()).find("KeepEveryPatch=0"),
              std::string::npos);
    lib->close();
}

} // namespace
} // namespace orvex::testing
