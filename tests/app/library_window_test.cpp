// The Patch Library window in the whole program against the in-process virtual JV-2080: search
// as the user types and by every filter, audition with the arrow keys, Enter into the patch
// editor, drags into the organizer and an editor, tags, favourites, bank export and imports on
// the worker thread with their report.
#include "app/common/transfer_drag.h"
#include "app/editors/patch_view.h"
#include "app/library/bank_grid.h"
#include "app/library/library_results.h"
#include "app/library/library_window.h"
#include "app/library/patch_organizer.h"
#include "app/main/shell.h"
#include "app_fixture.h"
#include "support/dumps.h"
#include "support/named_patches.h"
#include "support/temp_dir.h"

#include "engine/library/patch_library.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QUrl>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>

namespace orvex::testing {
namespace {

namespace fs = std::filesystem;

// One drag the library window wanted to start. The hook set in LibraryWindowTest::Open stores it
// here in place of running it; a test checks it and then plays the drop itself with DragOver.
struct Drag {
    QWidget* source = nullptr;
    DumpArea kind = AreaEmpty;
};

// The order here is the position in the bank file, while the list is sorted by name. So Warm Pad
// is "bank.syx:1" but row 5, and Bell Pad is "bank.syx:6" but row 0. The tests use these rows by
// number: 0 Bell Pad, 1 Grand Piano, 2 Piano Bright, 3 Sine Lead, 4 Synth Bass, 5 Warm Pad.
std::vector<PatchPlan> SixPlans() {
    // Category 29 "Soft Pad", 1 "Ac. Piano", 13 "Fingered Bs"...; "Sine Lead" plays wave 2/45.
    return {{"Warm Pad", 29, 10, 1, 0},    {"Grand Piano", 1, 20, 1, 1},
            {"Piano Bright", 1, 30, 1, 2}, {"Synth Bass", 13, 40, 1, 3},
            {"Sine Lead", 23, 50, 2, 45},  {"Bell Pad", 4, 60, 1, 5}};
}

// Starts the whole program on a temporary folder whose library already holds the six planned
// patches. Tests drive the window through its named widgets and check the outcome in the results
// model, the session's record, the library itself or the memory of the virtual instrument. File
// choices and questions are answered from lists in `dialogs`, which have to be filled before the
// action that asks.
class LibraryWindowTest : public ::testing::Test {
protected:
    // The settings file and the library must both exist before Start, which gets their paths. A
    // missing library at a given path would lead to a question when the window is opened.
    void SetUp() override {
        const std::string text =
            "[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n"
            "SendDelay=10\nPatchDir=" +
            dir.Path().string() + "\n";
        WriteFile(ini, Bytes(text.begin(), text.end()));
        fs::create_directories(dir.Path() / "in");
        bankFile = (dir.Path() / "in" / "bank.syx").string();
        WriteFile(bankFile, PlannedBank(SixPlans()));
        {
            std::string error;
            auto lib = PatchLibrary::Open(libraryPath, error);
            ASSERT_TRUE(lib) << error;
            ASSERT_TRUE(lib->Import({bankFile}).committed);
        }
        ShellOptions options;
        options.configOption = ini;
        options.libraryPath = libraryPath;
        shell.Start(options);
        window = &shell.Window();
        // A streamed operand is evaluated only when the assertion fails, so front() is not called
        // on an empty list.
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
    }

    Session& session() { return shell.SharedSession(); }

    // Returns null when the click made no window. The hook replaces the real drag, which would run
    // an event loop of its own until the drop and hold the test up. A second call finds the same
    // window and sets the same hook again.
    LibraryWindow* Open() {
        Click(window, "cmdLibrary");
        auto* lib = window->findChild<LibraryWindow*>();
        if (lib != nullptr) {
            lib->startDrag = [this](QWidget* source, DumpArea kind) {
                drags.push_back({source, kind});
            };
        }
        return lib;
    }

    // Names in the order of the rows, so comparing the result checks both what was found and how
    // it is sorted.
    static std::vector<std::string> Names(LibraryWindow* lib) {
        std::vector<std::string> out;
        for (int r = 0; r < lib->Results()->rowCount(); ++r) {
            out.push_back(lib->Results()->Row(r)->name);
        }
        return out;
    }
    // Types into a box as a user does and waits for the search that follows.
    static void Type(LibraryWindow* lib, const char* box, const QString& text) {
        auto* edit = Find<QLineEdit>(lib, box);
        edit->setFocus();
        // Select all and one Backspace empty the box in a single edit. With an empty `text`
        // nothing is typed after it, so the Backspace alone is the change that starts the search.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        // Typing starts a timer and the search runs when it ends, so results read earlier would be
        // those of the old text. A failed ASSERT leaves only this helper; the calling test goes
        // on.
        ASSERT_TRUE(WaitFor([&] { return !Find<QTimer>(lib, "tmrSearch")->isActive(); }));
    }

    // Reads the twelve name bytes at 03 00 00 00 to 03 00 00 0B out of the virtual instrument, so
    // it tells what really arrived there and not what the window believes it sent. A byte that
    // can't be read becomes '?'. The padding goes, so "Sine Lead   " compares equal to "Sine
    // Lead".
    std::string TemporaryPatchName() {
        std::string name;
        shell.VirtualInstrument()->WithInstrument([&](VirtualJv2080& jv, SimTime) {
            for (std::uint8_t i = 0; i < 12; ++i) {
                const auto b = jv.ReadByte({0x03, 0x00, 0x00, i});
                name += static_cast<char>(b ? *b : '?');
            }
        });
        while (!name.empty() && name.back() == ' ') {
            name.pop_back();
        }
        return name;
    }

    // The name bytes are returned as the editor's model has them, without conversion; the trailing
    // spaces alone are cut off, so the result compares with plain literals as TemporaryPatchName's
    // does.
    static std::string FromLatin1Name(PatchView* editor) {
        std::string name = editor->Model().NameBytes();
        while (!name.empty() && name.back() == ' ') {
            name.pop_back();
        }
        return name;
    }

    // Editors are windows of their own, so they are looked for among the top-level widgets. The
    // first visible one is returned, which is clear as long as a test closes one editor before it
    // opens the next.
    PatchView* OpenPatchEditor() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* v = qobject_cast<PatchView*>(w); v != nullptr && v->isVisible()) {
                return v;
            }
        }
        return nullptr;
    }

    // The centre of the name cell, in viewport coordinates. The name column is used because a
    // click on the star column would change the favourite mark. The scroll comes first, as a row
    // out of view has no usable rectangle.
    static QPoint RowPoint(QTableView* view, int row) {
        const QModelIndex index = view->model()->index(row, LibraryResults::ColName);
        view->scrollTo(index);
        return view->visualRect(index).center();
    }

    // Sends enter, move and drop straight to the target. A refused enter ends it with false, as a
    // real drag would never drop there; otherwise the result is whether the drop was accepted. The
    // mime data is made from the kind alone and the patches are in the session's record, so a drag
    // must have been started from the list first. `mime` has to outlive the three events, which
    // hold plain pointers to it.
    static bool DragOver(QWidget* target, const QPoint& pos, DumpArea kind) {
        std::unique_ptr<QMimeData> mime(MakeTransferMimeData(kind));
        QDragEnterEvent enter(pos, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) {
            return false;
        }
        QDragMoveEvent move(pos, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent drop(QPointF(pos), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    // The order of these members matters. The paths are built from `dir`, and the shell is built
    // with `dialogs`. Destruction runs the other way: the shell ends before the dialogs it was
    // given and before the folder with its files is removed.
    TempDir dir;
    std::string ini = dir.File("Tessaly.INI");
    std::string libraryPath = dir.File("library.db");
    std::string bankFile;
    ScriptedWindowDialogs dialogs;
    Shell shell{dialogs};
    MainWindow* window = nullptr;
    std::vector<Drag> drags;
};

TEST_F(LibraryWindowTest, OpensFromTheMainWindowWithEveryPatchAndItsCount) {
    ASSERT_TRUE(Enabled(window, "cmdLibrary"));
    EXPECT_EQ(Text(window, "cmdLibrary"), "&Library");
    LibraryWindow* lib = Open();
    ASSERT_NE(lib, nullptr);
    EXPECT_TRUE(lib->isVisible());
    EXPECT_EQ(lib->windowTitle().toStdString(), "Patch Library");
    EXPECT_EQ(Text(lib, "lblCount"), "6 patches");
    EXPECT_EQ(Names(lib), (std::vector<std::string>{"Bell Pad", "Grand Piano", "Piano Bright",
                                                    "Sine Lead", "Synth Bass", "Warm Pad"}));
    // The columns: name, category, waves and where it was found.
    const QAbstractItemModel* m = lib->Results();
    // Row 3 is Sine Lead, the fifth plan: category 23, wave 45 of group 2 shown by its name, and
    // position 5 in the file.
    EXPECT_EQ(m->data(m->index(3, LibraryResults::ColCategory)).toString().toStdString(),
              CategoryText(23));
    EXPECT_EQ(m->data(m->index(3, LibraryResults::ColWaves)).toString().toStdString(), "Sine");
    EXPECT_EQ(m->data(m->index(3, LibraryResults::ColFoundIn)).toString().toStdString(),
              "bank.syx:5");
    // A find result of 0 means that the tool tip begins with the full path, while the cell has the
    // file's name alone.
    EXPECT_EQ(m->data(m->index(3, LibraryResults::ColFoundIn), Qt::ToolTipRole)
                  .toString()
                  .toStdString()
                  .find(bankFile),
              0u);
    // A second click brings the same window to the front.
    EXPECT_EQ(Open(), lib);
    EXPECT_EQ(window->findChildren<LibraryWindow*>().size(), 1);
}

// A library of more than a page, with equal names and favourites: its first page is shown from
// the names' index at once, the whole order taken when the library has read it on its worker,
// and the list stays the one the library's order gives (the model reset only when the library
// changed meanwhile).
TEST(LibraryResultsOpening, TheFirstPageAtOnceAndThenTheWholeOrderUnchanged) {
    TempDir dir;
    std::vector<PatchPlan> plans;
    // Names repeat after 150, so "Pad 0" to "Pad 99" come three times and "Pad 100" to "Pad 149"
    // twice. k / 128 and k % 128 together differ for each k, so no two plans are the same sound
    // and all 400 stay separate patches.
    for (int k = 0; k < 400; ++k) {
        plans.push_back({"Pad " + std::to_string(k % 150), k / 128, k % 128, 1 + k % 2, k % 50});
    }
    // Four files of 100 patches, named 0, 100, 200 and 300. The loop below builds the same names
    // again for the import.
    for (std::size_t at = 0; at < plans.size(); at += 100) {
        WriteFile(dir.File(std::to_string(at) + ".syx"),
                  PlannedBank({plans.begin() + std::ptrdiff_t(at),
                               plans.begin() + std::ptrdiff_t(at + 100)}));
    }
    std::string error;
    auto lib = PatchLibrary::Open(dir.File("library.db"), error);
    ASSERT_TRUE(lib) << error;
    std::vector<std::string> files;
    for (std::size_t at = 0; at < plans.size(); at += 100) {
        files.push_back(dir.File(std::to_string(at) + ".syx"));
    }
    ASSERT_TRUE(lib->Import(files).committed);
    // Favourites are listed ahead of the names, so the quick first page must put these two on top
    // as well and can't simply be the start of the names.
    for (const std::int64_t id : {7, 300}) {
        ASSERT_TRUE(lib->SetFavourite(id, true));
    }
    // Reads each row, which asks for all the pages. A row without data gives an empty key, so it
    // shows up as a difference in the comparison.
    const auto shownKeys = [](const LibraryResults& results) {
        std::vector<LibraryKey> keys;
        for (int r = 0; r < results.rowCount(); ++r) {
            const auto row = results.Row(r);
            keys.push_back(row ? LibraryKey{row->id, row->nameId} : LibraryKey{});
        }
        return keys;
    };
    // Opens the file a second time and takes the order of an empty query from there. The expected
    // order thus doesn't come from the object under test, and it includes what another program has
    // changed since.
    const auto fresh = [&dir] {
        std::string e;
        auto other = PatchLibrary::Open(dir.File("library.db"), e);
        return other->Order({}, {});
    };

    // The first pass expects the full order to slip in under the rows shown, without a reset. The
    // second changes the library in between, so the rows must be replaced.
    for (const bool changedMeanwhile : {false, true}) {
        // Opened anew in each pass: an object that had already read its order would skip the state
        // that is tested here.
        auto shown = PatchLibrary::Open(dir.File("library.db"), error);
        ASSERT_TRUE(shown) << error;
        LibraryResults results(*shown, nullptr);
        int resets = 0;
        int replaced = 0;
        QObject::connect(&results, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
        QObject::connect(&results, &LibraryResults::resultsReplaced, [&replaced] { ++replaced; });
        // Run resets the model once, which is why the counts checked at the end start from one
        // reset.
        ASSERT_TRUE(results.Run({}));
        // Shown before the library has read every name.
        EXPECT_FALSE(shown->OrderReady());
        EXPECT_EQ(results.rowCount(), 400);
        const auto before = fresh();
        ASSERT_TRUE(before);
        std::vector<LibraryKey> firstPage;
        // No row beyond the first page may be read here. It would make the model wait for the full
        // order and so end the early state before it was checked.
        for (int r = 0; r < LibraryResults::kPageRows; ++r) {
            const auto row = results.Row(r);
            firstPage.push_back(row ? LibraryKey{row->id, row->nameId} : LibraryKey{});
        }
        EXPECT_EQ(firstPage, std::vector<LibraryKey>(before->begin(),
                                                     before->begin() + LibraryResults::kPageRows));
        if (changedMeanwhile) {
            // Another program takes two patches out, one of them on the page shown.
            auto other = PatchLibrary::Open(dir.File("library.db"), error);
            // The first patch of the order is on the page shown, so the rows on screen are out of
            // date too. Two fewer of 400 leaves the 398 expected below.
            ASSERT_TRUE(other->Remove({before->front().patch, 399}));
        }
        // In the unchanged pass `replaced` is 0 from the start, so this waits for the order alone.
        // Events still queued are then run, so that a late replacement would be counted and not
        // missed.
        ASSERT_TRUE(WaitFor(
            [&] { return shown->OrderReady() && replaced == (changedMeanwhile ? 1 : 0); }, 60000));
        QCoreApplication::processEvents(); // nothing else was on its way
        EXPECT_EQ(shownKeys(results), *fresh()) << changedMeanwhile;
        EXPECT_EQ(results.rowCount(), changedMeanwhile ? 398 : 400);
        // One reset comes from Run, the second only from a library that changed.
        EXPECT_EQ(resets, changedMeanwhile ? 2 : 1);
        EXPECT_EQ(replaced, changedMeanwhile ? 1 : 0);
    }

    // A page past the first asked for before the library is ready waits for its order.
    auto shown = PatchLibrary::Open(dir.File("library.db"), error);
    LibraryResults results(*shown, nullptr);
    ASSERT_TRUE(results.Run({}));
    // Straight after Run the keys of all 398 rows are asked for, far beyond the first page. They
    // must still be right, and the order must be ready once they have been read.
    EXPECT_EQ(shownKeys(results), *fresh());
    EXPECT_TRUE(shown->OrderReady());
}

TEST_F(LibraryWindowTest, SearchesAsTheUserTypesAndByEveryFilter) {
    LibraryWindow* lib = Open();
    ASSERT_NE(lib, nullptr);
    // One step of a running session: which box, what is typed into it, and the names listed
    // afterwards, in order.
    struct Case {
        const char* box;
        QString text;
        std::vector<std::string> names;
    };
    // The steps share one window and each box keeps its text, so the filters add up. A box is
    // therefore emptied before the next one is tried. The last text, "in/bank", stays in its box;
    // it matches the path of the one file, so it takes nothing away from the searches below. The
    // "n" step shows that a match may lie inside a word.
    const std::vector<Case> cases{
        {"txtSearch", QStringLiteral("pad"), {"Bell Pad", "Warm Pad"}},
        {"txtSearch", QStringLiteral("PIANO"), {"Grand Piano", "Piano Bright"}},
        {"txtSearch",
         QStringLiteral("n"),
         {"Grand Piano", "Piano Bright", "Sine Lead", "Synth Bass"}},
        // Quotes and SQL are text like any other.
        {"txtSearch", QStringLiteral("' OR 1=1 --"), {}},
        {"txtSearch",
         QString(),
         {"Bell Pad", "Grand Piano", "Piano Bright", "Sine Lead", "Synth Bass", "Warm Pad"}},
        {"txtWave", QStringLiteral("sine"), {"Sine Lead"}},
        {"txtWave", QStringLiteral("no such wave"), {}},
        {"txtWave",
         QString(),
         {"Bell Pad", "Grand Piano", "Piano Bright", "Sine Lead", "Synth Bass", "Warm Pad"}},
        {"txtSource", QStringLiteral("elsewhere.syx"), {}},
        {"txtSource",
         QStringLiteral("in/bank"),
         {"Bell Pad", "Grand Piano", "Piano Bright", "Sine Lead", "Synth Bass", "Warm Pad"}},
    };
    for (const Case& c : cases) {
        Type(lib, c.box, c.text);
        EXPECT_EQ(Names(lib), c.names) << c.box << " " << c.text.toStdString();
    }
    EXPECT_EQ(Text(lib, "lblCount"), "6 patches");
    Type(lib, "txtSearch", QStringLiteral("' OR 1=1 --"));
    EXPECT_EQ(Text(lib, "lblCount"), "No patch found");
    Type(lib, "txtSearch", QStringLiteral("sine"));
    EXPECT_EQ(Text(lib, "lblCount"), "1 patch");
    Type(lib, "txtSearch", QString());

    // The category list, then the name with it.
    auto* category = Find<QComboBox>(lib, "lstCategory");
    // Looked up by the category number stored with the entry, not by its place. Entry 0 stands for
    // no category and -1 would mean not found, so a real one is above 0.
    const int piano = category->findData(1);
    ASSERT_GT(piano, 0);
    EXPECT_EQ(category->itemText(piano).toStdString(), CategoryText(1));
    Choose(lib, "lstCategory", piano);
    EXPECT_EQ(Names(lib), (std::vector<std::string>{"Grand Piano", "Piano Bright"}));
    Type(lib, "txtSearch", QStringLiteral("bri"));
    EXPECT_EQ(Names(lib), (std::vector<std::string>{"Piano Bright"}));
    // Taking the category away leaves the typed "bri" in force, so the list stays at one patch.
    Choose(lib, "lstCategory", 0);
    EXPECT_EQ(Names(lib), (std::vector<std::string>{"Piano Bright"}));
}

TEST_F(LibraryWindowTest, TagsAndFavouritesAreSetFilteredAndSortedFirst) {
    LibraryWindow* lib = Open();
    ASSERT_NE(lib, nullptr);
    // "Synth Bass" and "Warm Pad" chosen together get a tag; the tag list offers it.
    lib->SelectRow(4);
    // Select without Clear adds row 5 to the choice made by SelectRow(4), which also remains the
    // current row.
    lib->ResultView()->selectionModel()->select(
        lib->Results()->index(5, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    auto* tags = Find<QLineEdit>(lib, "txtTags");
    ASSERT_TRUE(tags->isEnabled());
    tags->setFocus();
    QTest::keyClicks(tags, "Live set, fat ");
    QTest::keyClick(tags, Qt::Key_Return);
    // Commas divide the tags, the space inside "Live set" is kept and the one after "fat" is
    // dropped. They come back sorted without regard to case: by plain byte value the capital L
    // would come before the f.
    EXPECT_EQ(lib->Library().Tags(lib->Results()->Row(4)->id),
              (std::vector<std::string>{"fat", "Live set"}));
    auto* tagList = Find<QComboBox>(lib, "lstTag");
    const int live = tagList->findText(QStringLiteral("Live set"));
    ASSERT_GT(live, 0);
    Choose(lib, "lstTag", live);
    EXPECT_EQ(Names(lib), (std::vector<std::string>{"Synth Bass", "Warm Pad"}));
    // Removing a tag from the box removes it from the current patch.
    lib->SelectRow(1);
    // The list is still filtered by the tag, so row 1 is Warm Pad here and not Grand Piano.
    EXPECT_EQ(Find<QLineEdit>(lib, "txtTags")->text().toStdString(), "fat, Live set");
    // The text given is the whole set of tags: "Live set" is missing from it and is therefore
    // taken off Warm Pad, while "fat" stays. Synth Bass is not chosen and keeps both.
    lib->ApplyTags(QStringLiteral("fat"));
    Choose(lib, "lstTag", Find<QComboBox>(lib, "lstTag")->findText(QStringLiteral("Live set")));
    EXPECT_EQ(Names(lib), (std::vector<std::string>{"Synth Bass"}));
    Choose(lib, "lstTag", 0);

    // A favourite is listed first, and stays the current patch.
    lib->SelectRow(4); // Synth Bass
    auto* favourite = Find<QCheckBox>(lib, "chkFavourite");
    QTest::mouseClick(favourite, Qt::LeftButton);
    EXPECT_EQ(Names(lib).front(), "Synth Bass");
    // Marking moved Synth Bass from row 4 to row 0, and the current row went with it. Without that
    // the box beside the list would now show another patch.
    EXPECT_EQ(lib->CurrentRow(), 0);
    EXPECT_TRUE(Find<QCheckBox>(lib, "chkFavourite")->isChecked());
    EXPECT_EQ(lib->Results()->data(lib->Results()->index(0, 0), Qt::DisplayRole).toString(),
              QStringLiteral("\u2605"));
    // Not the box used above: chkFavourite marks the chosen patches, chkFavourites limits the list
    // to those marked.
    QTest::mouseClick(Find<QCheckBox>(lib, "chkFavourites"), Qt::LeftButton);
    EXPECT_EQ(Names(lib), (std::vector<std::string>{"Synth Bass"}));
    QTest::mouseClick(Find<QCheckBox>(lib, "chkFavourites"), Qt::LeftButton);
    EXPECT_EQ(Names(lib).size(), 6u);

    // A click on the star column marks a patch ("Warm Pad", last), a second one unmarks it.
    QTableView* view = lib->ResultView();
    // Synth Bass is on top as a favourite, and Warm Pad is still last at row 5. Once marked it
    // joins the favourites, sorted by name among them, at row 1.
    const QModelIndex star = lib->Results()->index(5, LibraryResults::ColFavourite);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(star).center());
    ASSERT_TRUE(WaitFor([&] { return Names(lib)[1] == "Warm Pad"; }));
    EXPECT_EQ(lib->CurrentRow(), 1);
    // A new index is needed, as the patch has moved: the old one still points to row 5, where
    // another patch is now.
    const QModelIndex again = lib->Results()->index(1, LibraryResults::ColFavourite);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(again).center());
    ASSERT_TRUE(WaitFor([&] { return Names(lib).back() == "Warm Pad"; }));
    EXPECT_FALSE(lib->Results()->Row(5)->favourite);
}

TEST_F(LibraryWindowTest, ArrowKeysAuditionEachPatchOnTheTemporaryPatch) {
    LibraryWindow* lib = Open();
    ASSERT_NE(lib, nullptr);
    QTableView* view = lib->ResultView();
    const std::string before = TemporaryPatchName();
    // Opening and searching send nothing.
    QTest::qWait(150);
    EXPECT_EQ(TemporaryPatchName(), before);

    view->setFocus();
    // The first row is current when the window opens, so the first Down goes to row 1 and Grand
    // Piano is the first patch sent.
    QTest::keyClick(view, Qt::Key_Down);
    ASSERT_TRUE(WaitFor([&] { return TemporaryPatchName() == "Grand Piano"; }))
        << TemporaryPatchName();
    QTest::keyClick(view, Qt::Key_Down);
    ASSERT_TRUE(WaitFor([&] { return TemporaryPatchName() == "Piano Bright"; }));
    // Held down, the keys send the patch the list stops on.
    QTest::keyClick(view, Qt::Key_Down);
    // Two presses with no wait between them lead from row 2 to row 4; the name waited for is that
    // of the last one.
    QTest::keyClick(view, Qt::Key_Down);
    ASSERT_TRUE(WaitFor([&] { return TemporaryPatchName() == "Synth Bass"; }));
    // The whole patch went out: the instrument's temporary patch is the library's image.
    const std::optional<LibraryRow> row = lib->Results()->Row(4);
    ASSERT_TRUE(row);
    // The image is asked for with the row's own name bytes, since a sound can have several names
    // and the one shown in the list is the one that was sent.
    const Bytes image = lib->Library().ImageWithName(row->id, row->rawName);
    Bytes tone1;
    shell.VirtualInstrument()->WithInstrument([&](VirtualJv2080& jv, SimTime) {
        for (std::uint8_t i = 0; i < 20; ++i) {
            // 0xFF can't be a data byte, which has seven bits, so a byte that the instrument could
            // not give never equals one of the image.
            tone1.push_back(jv.ReadByte({0x03, 0x00, 0x10, i}).value_or(0xFF));
        }
    });
    const std::size_t tone1At = kPatchCommonLength + 9; // past its DT1 header
    // Each block of the image begins with nine bytes: five of header and four of address. Tone 1
    // follows the common block, so its values start at kPatchCommonLength + 9 and are compared
    // with the instrument's from 03 00 10 00 on.
    EXPECT_EQ(tone1, Bytes(image.begin() + tone1At, image.begin() + tone1At + 20));

    // While another transfer holds the line nothing is sent.
    {
        // The lock is held until the end of this scope. The call to Audition after it can succeed
        // only because the lock is gone by then.
        TransferLock busy = session().TryLock(TransferMode::Sending);
        ASSERT_TRUE(busy);
        QTest::keyClick(view, Qt::Key_Up);
        // There is no event to wait for when nothing is to happen, so a fixed time is given in
        // which a wrongly sent patch would have arrived.
        QTest::qWait(200);
        EXPECT_EQ(TemporaryPatchName(), "Synth Bass");
        // The Up key did move the current row to 3, though nothing was sent; Audition asked for
        // directly refuses as well.
        EXPECT_FALSE(lib->Audition(lib->CurrentRow()));
    }
    EXPECT_TRUE(lib->Audition(lib->CurrentRow()));
    // No wait here: a direct call to Audition returns after the patch has gone out. Row 3, reached
    // by the key while the line was busy, is the one sent.
    EXPECT_EQ(TemporaryPatchName(), "Sine Lead");
}

TEST_F(LibraryWindowTest, EnterOpensThePatchInTheEditorThroughTheRecord) {
    LibraryWindow* lib = Open();
    ASSERT_NE(lib, nullptr);
    Type(lib, "txtSearch", QStringLiteral("bright"));
    // Enter in the search box opens the first result; in the list, the current one.
    QTest::keyClick(Find<QLineEdit>(lib, "txtSearch"), Qt::Key_Return);
    PatchView* editor = OpenPatchEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(FromLatin1Name(editor), "Piano Bright");
    // The editor is given its patch through the session's record, as in any other transfer, so the
    // record must name the kind, the window it came from and exactly one patch of data.
    const TransferRecord& record = session().Record();
    EXPECT_EQ(record.kind, AreaPatch);
    EXPECT_EQ(record.originWindow, lib);
    EXPECT_EQ(record.data.size(), static_cast<std::size_t>(kPatchLength));
    // The test patches carry values out of range: corrected, they differ from what was loaded.
    dialogs.answers.push_back(true);
    EXPECT_TRUE(editor->close());

    Type(lib, "txtSearch", QString());
    lib->ResultView()->setFocus();
    // The emptied search box brings all six rows back, which makes row 5 Warm Pad again.
    lib->SelectRow(5);
    QTest::keyClick(lib->ResultView(), Qt::Key_Return);
    editor = OpenPatchEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(FromLatin1Name(editor), "Warm Pad");
    dialogs.answers.push_back(true);
    EXPECT_TRUE(editor->close());
}

TEST_F(LibraryWindowTest, DraggedResultLandsInTheOrganizerAndInAPatchEditor) {
    LibraryWindow* lib = Open();
    ASSERT_NE(lib, nullptr);
    QTableView* view = lib->ResultView();
    // Press on "Sine Lead" and move on: a drag of our kind starts with its patch in the record.
    const QPoint p = RowPoint(view, 3);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, p);
    // The move has to exceed the platform's start distance, or it would count as an unsteady
    // click. Four pixels more put it clearly beyond.
    QTest::mouseMove(view->viewport(), p + QPoint(QApplication::startDragDistance() + 4, 0));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {},
                        p + QPoint(QApplication::startDragDistance() + 4, 0));
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0].source, view);
    EXPECT_EQ(drags[0].kind, AreaPatch);
    EXPECT_EQ(session().Record().kind, AreaPatch);
    const Bytes& data = session().Record().data;
    ASSERT_EQ(data.size(), static_cast<std::size_t>(kPatchLength));
    // The name is the twelve bytes after the nine of header and address, so 9 to 20, filled up
    // with spaces.
    EXPECT_EQ(std::string(data.begin() + 9, data.begin() + 21), "Sine Lead   ");

    // Dropped on row 3 of the organizer's destination.
    Click(window, "cmdOrganizer");
    auto* org = window->findChild<PatchOrganizer*>();
    ASSERT_NE(org, nullptr);
    BankGrid* dst = Find<BankGrid>(org, "grdDst");
    ASSERT_NE(dst, nullptr);
    // The grid's rows count from 0, as do the slots of the destination bank: a drop on row 3 fills
    // Name(3).
    dst->scrollTo(dst->model()->index(3, 1));
    const QPoint at = dst->visualRect(dst->model()->index(3, 1)).center();
    ASSERT_TRUE(DragOver(dst->viewport(), at, AreaPatch));
    EXPECT_EQ(org->Engine().Destination().Name(3), "Sine Lead   ");
    // The drop has changed the bank. Clearing the mark lets the organizer close without a question
    // about unsaved patches.
    org->Engine().Destination().SetDirty(false);
    org->close();

    // And on an open patch editor, which loads it.
    lib->SelectRow(0);
    ASSERT_TRUE(lib->OpenInEditor(0));
    PatchView* editor = OpenPatchEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(FromLatin1Name(editor), "Bell Pad");
    const QPoint q = RowPoint(view, 5);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, q);
    // A move downward starts a drag too and doesn't draw a selection over further rows.
    QTest::mouseMove(view->viewport(), q + QPoint(0, QApplication::startDragDistance() + 4));
    ASSERT_EQ(drags.size(), 2u);
    ASSERT_TRUE(DragOver(editor, QPoint(10, 10), AreaPatch));
    // The editor may load the patch after the drop has returned, so its name is waited for.
    EXPECT_TRUE(WaitFor([&] { return FromLatin1Name(editor) == "Warm Pad"; }))
        << FromLatin1Name(editor);
    editor->close();
}

// Several chosen results dragged together: every one, in the list's order, from the drop row
// on after one question; an editor takes the first.
TEST_F(LibraryWindowTest, SeveralChosenResultsLandTogetherFromTheDropRow) {
    LibraryWindow* lib = Open();
    ASSERT_NE(lib, nullptr);
    QTableView* view = lib->ResultView();
    // A click and a Shift click choose rows 1 to 4, Grand Piano to Synth Bass.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, RowPoint(view, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, RowPoint(view, 4));
    ASSERT_EQ(view->selectionModel()->selectedRows().size(), 4);
    // The press on one of them keeps all four chosen, and the drag takes them.
    const QPoint p = RowPoint(view, 3);
    // At the press it isn't known yet whether a drag or a click follows, so the choice must
    // survive it. A click with no drag reduces it to one row afterwards, as the end of this test
    // checks.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, p);
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 4);
    QTest::mouseMove(view->viewport(), p + QPoint(QApplication::startDragDistance() + 4, 0));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {},
                        p + QPoint(QApplication::startDragDistance() + 4, 0));
    ASSERT_EQ(drags.size(), 1u);
    const TransferRecord& record = session().Record();
    ASSERT_EQ(record.patches.size(), 4u);
    // `patches` carries all four and `data` repeats the first, so a target that takes a single
    // patch finds it in the usual place.
    EXPECT_EQ(record.data, record.patches.front());

    Click(window, "cmdOrganizer");
    auto* org = window->findChild<PatchOrganizer*>();
    ASSERT_NE(org, nullptr);
    PatchBank& dst = org->Engine().Destination();
    // Slot 11 lies inside the four that the drop will fill, 9 to 12. One patch in the way is
    // enough for the question, which then covers the whole range.
    ASSERT_TRUE(dst.CopyIn(11, NamedPatch("IN THE WAY")));
    BankGrid* grid = Find<BankGrid>(org, "grdDst");
    grid->scrollTo(grid->model()->index(9, 1));
    // Emptied so that the comparison below proves that exactly one question was asked for all four
    // patches.
    dialogs.questions.clear();
    dialogs.answers = {true};
    // The events of a real drop, with the library's drag data.
    ASSERT_TRUE(DragOver(grid->viewport(), grid->visualRect(grid->model()->index(9, 1)).center(),
                         AreaPatch));
    // Rows count from 0 and the question from 1: four patches dropped on row 9 fill slots 9 to 12,
    // which are called 10 to 13.
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{"Replace patches 10 to 13?"});
    EXPECT_EQ((std::vector<std::string>{dst.TrimmedName(9), dst.TrimmedName(10),
                                        dst.TrimmedName(11), dst.TrimmedName(12)}),
              (std::vector<std::string>{"Grand Piano", "Piano Bright", "Sine Lead", "Synth Bass"}));
    // The neighbours on both sides are still empty, so the block neither started a row early nor
    // ran a row over.
    EXPECT_FALSE(dst.HasPatch(8));
    EXPECT_FALSE(dst.HasPatch(13));
    EXPECT_EQ(grid->SelectedRows(), (std::vector<int>{9, 10, 11, 12}));
    dst.SetDirty(false);
    org->close();

    // A patch editor takes the first of them.
    ASSERT_TRUE(lib->OpenInEditor(0));
    PatchView* editor = OpenPatchEditor();
    ASSERT_NE(editor, nullptr);
    // Opening row 0 in the editor must not have changed the choice, because the next press relies
    // on all four still being chosen.
    ASSERT_EQ(view->selectionModel()->selectedRows().size(), 4);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseMove(view->viewport(), p + QPoint(QApplication::startDragDistance() + 4, 0));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {},
                        p + QPoint(QApplication::startDragDistance() + 4, 0));
    ASSERT_EQ(session().Record().patches.size(), 4u);
    ASSERT_TRUE(DragOver(editor, QPoint(10, 10), AreaPatch));
    // The press was on Sine Lead, but the first of the chosen rows counts, and that is Grand
    // Piano.
    EXPECT_TRUE(WaitFor([&] { return FromLatin1Name(editor) == "Grand Piano"; }))
        << FromLatin1Name(editor);
    editor->close();

    // A press on one of them without a drag chooses that one alone.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, RowPoint(view, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, RowPoint(view, 4));
    // Press and release at the same point, so no drag begins and the choice is reduced to this
    // row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, RowPoint(view, 2));
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(lib->CurrentRow(), 2);
}

// Tags typed for several chosen results reach all of them and leave them chosen, whether the
// box is left with Enter or by a click elsewhere; the favourite box then marks them all.
TEST_F(LibraryWindowTest, TagsKeepTheSelectionAndAreAppliedWhenTheBoxIsLeft) {
    LibraryWindow* lib = Open();
    ASSERT_NE(lib, nullptr);
    // Focus moves only within the active window.
    lib->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(lib));
    QTableView* view = lib->ResultView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, RowPoint(view, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, RowPoint(view, 2));
    auto* tags = Find<QLineEdit>(lib, "txtTags");
    // The choice is compared by patch and not by row, since marking favourites moves rows. Sorting
    // the ids makes the result independent of the order in which the selection gives its rows.
    const auto ids = [lib] {
        std::vector<std::int64_t> out;
        for (const QModelIndex& i : lib->ResultView()->selectionModel()->selectedRows()) {
            out.push_back(lib->Results()->Row(i.row())->id);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::int64_t> chosen = ids();
    ASSERT_EQ(chosen.size(), 3u);
    // `leave` is the way the tag box loses the focus, the one thing that differs between the two
    // passes.
    struct Case {
        const char* what;
        const char* tag;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"Enter", "strings", [&] { QTest::keyClick(tags, Qt::Key_Return); }},
        {"a click in the search box", "live",
         [&] {
             QTest::mouseClick(Find<QLineEdit>(lib, "txtSearch"), Qt::LeftButton);
             // The focus is also moved by hand after the click, so that the tag box is certain to
             // lose it and its text is taken over.
             Find<QLineEdit>(lib, "txtSearch")->setFocus(Qt::MouseFocusReason);
         }},
    };
    for (const Case& c : cases) {
        tags->setFocus();
        // Puts the cursor at the end without selecting. If the old tags were selected, typing
        // would replace them; the second pass is meant to add "live" behind "strings".
        tags->end(false);
        QTest::keyClicks(tags, QStringLiteral(", ") + c.tag);
        c.leave();
        // Read from the library for each patch, because the box shows the tags of the current one
        // alone.
        for (const std::int64_t id : chosen) {
            const auto t = lib->Library().Tags(id);
            EXPECT_NE(std::find(t.begin(), t.end(), c.tag), t.end()) << c.what << " " << id;
        }
        EXPECT_EQ(ids(), chosen) << c.what;
    }
    QTest::mouseClick(Find<QCheckBox>(lib, "chkFavourite"), Qt::LeftButton);
    for (const std::int64_t id : chosen) {
        // One click on the box has to mark all three, and the move of the marked rows to the top
        // must not lose the choice.
        EXPECT_TRUE(lib->Library().Patch(id)->favourite) << id;
    }
    EXPECT_EQ(ids(), chosen);
}

// A click on a column header sorts by it, a second one the other way; the order stays through
// searches; favourites first is a choice.
TEST_F(LibraryWindowTest, HeaderClicksSortAndTheOrderOutlastsSearches) {
    LibraryWindow* lib = Open();
    ASSERT_NE(lib, nullptr);
    QHeaderView* header = lib->ResultView()->horizontalHeader();
    // Clicks the middle of the section: near an edge the header would take the press as the start
    // of a resize. The section's position within the viewport already allows for sideways
    // scrolling.
    const auto clickHeader = [header](int column) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                   header->height() / 2));
    };
    using V = std::vector<std::string>;
    // Categories 29, 1, 1, 13, 23, 4.
    clickHeader(LibraryResults::ColCategory);
    EXPECT_EQ(Names(lib), (V{"Grand Piano", "Piano Bright", "Bell Pad", "Synth Bass", "Sine Lead",
                             "Warm Pad"}));
    EXPECT_EQ(header->sortIndicatorSection(), LibraryResults::ColCategory);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    clickHeader(LibraryResults::ColCategory);
    // Turned round by category, but Grand Piano still stands before Piano Bright: patches of equal
    // category stay in ascending name order in both directions.
    EXPECT_EQ(Names(lib), (V{"Warm Pad", "Sine Lead", "Synth Bass", "Bell Pad", "Grand Piano",
                             "Piano Bright"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    Type(lib, "txtSearch", QStringLiteral("pad"));
    // Still descending by category, 29 before 4. By name Bell Pad would be first.
    EXPECT_EQ(Names(lib), (V{"Warm Pad", "Bell Pad"}));
    Type(lib, "txtSearch", QString());
    // Found in: their positions in the one file.
    clickHeader(LibraryResults::ColFoundIn);
    // The plans' own order, as their positions run from 1 to 6. It leaves Bell Pad in row 5, which
    // the next step relies on.
    EXPECT_EQ(Names(lib), (V{"Warm Pad", "Grand Piano", "Piano Bright", "Synth Bass", "Sine Lead",
                             "Bell Pad"}));
    // Favourites first, or in the order like any other patch.
    ASSERT_TRUE(lib->Library().SetFavourite(lib->Results()->Row(5)->id, true)); // Bell Pad
    clickHeader(LibraryResults::ColName);
    EXPECT_EQ(Names(lib).front(), "Bell Pad");
    ASSERT_TRUE(lib->Library().SetFavourite(lib->Results()->Row(5)->id, true)); // Warm Pad
    // The mark was set in the library directly, so the list shows it only after another search.
    lib->Search();
    // Both favourites come first, by name between themselves, and then the other four by name.
    EXPECT_EQ(Names(lib), (V{"Bell Pad", "Warm Pad", "Grand Piano", "Piano Bright", "Sine Lead",
                             "Synth Bass"}));
    QTest::mouseClick(Find<QCheckBox>(lib, "chkFavouritesFirst"), Qt::LeftButton);
    // With the box off the marks remain but no longer count for the order, so Warm Pad goes back
    // to the end.
    EXPECT_EQ(Names(lib), (V{"Bell Pad", "Grand Piano", "Piano Bright", "Sine Lead", "Synth Bass",
                             "Warm Pad"}));
    // The tags column shows them.
    ASSERT_TRUE(lib->Library().SetTag(lib->Results()->Row(3)->id, "lead", true));
    lib->Search();
    const QAbstractItemModel* m = lib->Results();
    EXPECT_EQ(m->data(m->index(3, LibraryResults::ColTags)).toString().toStdString(), "lead");
    EXPECT_EQ(m->headerData(LibraryResults::ColTags, Qt::Horizontal).toString().toStdString(),
              "Tags");
}

// The details beside the list name every name and place of the current sound, once each; the
// context menu reaches every command on the chosen results.
TEST_F(LibraryWindowTest, DetailsAndTheContextMenuOfTheResults) {
    // "Warm Pad" once more, renamed, in a second file, and again in the first one's copy.
    PatchPlan renamed = SixPlans()[0];
    // A new name on the same values. The library tells sounds apart without their names, so this
    // becomes a second name of Warm Pad and no seventh patch.
    renamed.name = "My Warm Pad";
    const std::string second = (dir.Path() / "in" / "mine.syx").string();
    WriteFile(second, PlannedPatch(renamed, 7));
    {
        std::string error;
        auto l = PatchLibrary::Open(libraryPath, error);
        ASSERT_TRUE(l && l->Import({second}).committed);
    }
    LibraryWindow* lib = Open();
    ASSERT_NE(lib, nullptr);
    // Found by either name, the sound is listed once, under the name that comes first, with the
    // file that calls it so; found by the other name alone, with that one's file.
    const QAbstractItemModel* m = lib->Results();
    // What is typed, then the name and the file expected in the first row. For "warm" both names
    // match and "My Warm Pad" sorts first, so its file is shown although the sound is in bank.syx
    // as well. For "pad" Bell Pad comes before either.
    const struct {
        const char* text;
        const char* name;
        const char* file;
    } finds[] = {{"warm", "My Warm Pad", "mine.syx:1"},
                 {"my warm", "My Warm Pad", "mine.syx:1"},
                 {"warm pad", "My Warm Pad", "mine.syx:1"},
                 {"pad", "Bell Pad", "bank.syx:6"}};
    for (const auto& f : finds) {
        Type(lib, "txtSearch", QString::fromLatin1(f.text));
        ASSERT_GE(m->rowCount(), 1) << f.text;
        EXPECT_EQ(Names(lib).front(), f.name) << f.text;
        EXPECT_EQ(m->data(m->index(0, LibraryResults::ColFoundIn)).toString().toStdString(), f.file)
            << f.text;
    }
    Type(lib, "txtSearch", QStringLiteral("my warm"));
    const std::string details = Text(lib, "lblDetails");
    // The details are not narrowed by the search: "my warm" matches one name, yet both names and
    // both files are listed, each file with the name it uses.
    EXPECT_EQ(details, "Names:\n  Warm Pad\n  My Warm Pad\n\nFound in:\n  " + bankFile +
                           ", patch 1, JV2080 as \"Warm Pad\"\n  " + second +
                           ", patch 1, JV2080 as \"My Warm Pad\"");
    Type(lib, "txtSearch", QString());

    QMenu* menu = lib->ResultMenu();
    std::vector<std::string> shown;
    for (QAction* a : menu->actions()) {
        // Separators become "-" and the mnemonic marks are taken out, so the list compares the
        // order and wording that a user sees.
        shown.push_back(a->isSeparator() ? "-" : a->text().remove(QLatin1Char('&')).toStdString());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Open in editor", "Audition", "Add to organizer",
                                               "-", "Favourite", "Tags...", "Export selection...",
                                               "-", "Show file location", "Remove from library"}));
    // A right click on a row not chosen chooses it; on one of the chosen keeps them.
    QTableView* view = lib->ResultView();
    // With the new name the rows have shifted: Grand Piano is still row 1, but My Warm Pad is now
    // row 2 and Piano Bright row 3.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, RowPoint(view, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, RowPoint(view, 2));
    lib->OpenResultMenu(2);
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 2);
    // Add to organizer: after the organizer's last patch.
    lib->MenuAction(LibraryWindow::MenuAddToOrganizer)->trigger();
    auto* org = window->findChild<PatchOrganizer*>();
    ASSERT_NE(org, nullptr);
    EXPECT_EQ(org->Engine().Destination().TrimmedName(0), "Grand Piano");
    EXPECT_EQ(org->Engine().Destination().TrimmedName(1), "My Warm Pad"); // the name it has here
    // The same two again fill slots 2 and 3: adding goes behind the last patch and doesn't look
    // for ones already there.
    lib->MenuAction(LibraryWindow::MenuAddToOrganizer)->trigger();
    EXPECT_EQ(org->Engine().Destination().TrimmedName(2), "Grand Piano");
    EXPECT_EQ(org->Engine().Destination().TrimmedName(3), "My Warm Pad");
    org->Engine().Destination().SetDirty(false);
    org->close();
    // Favourite marks both.
    lib->OpenResultMenu(2);
    lib->MenuAction(LibraryWindow::MenuFavourite)->trigger();
    // As favourites the two have moved up to rows 0 and 1, and Bell Pad is now row 2.
    EXPECT_TRUE(lib->Results()->Row(0)->favourite);
    EXPECT_TRUE(lib->Results()->Row(1)->favourite);
    // Show file location names the file the current result was found in.
    std::vector<std::string> shownFiles;
    // Stands in for the call that would show the file on the desktop and records the path. Row 0
    // is Grand Piano, which is in the bank file alone.
    lib->showFile = [&shownFiles](const std::string& path) { shownFiles.push_back(path); };
    lib->OpenResultMenu(0);
    lib->MenuAction(LibraryWindow::MenuShowFile)->trigger();
    EXPECT_EQ(shownFiles, std::vector<std::string>{bankFile});
    // Remove from library: asked first; the entries go, the file stays as it was.
    const Bytes file = ReadFile(bankFile);
    lib->SelectRow(0);
    lib->OpenResultMenu(0);
    dialogs.answers = {false};
    lib->MenuAction(LibraryWindow::MenuRemove)->trigger();
    // Answered No, so all rows are still there.
    EXPECT_EQ(lib->Results()->rowCount(), 6);
    dialogs.questions.clear();
    dialogs.answers = {true};
    // Kept before the removal, since row 0 is another patch afterwards and the question has to be
    // compared with the old name.
    const std::string name = lib->Results()->Row(0)->name;
    lib->MenuAction(LibraryWindow::MenuRemove)->trigger();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0],
              "Remove \"" + name +
                  "\" from the library?\nThe files it was found in are not changed.");
    EXPECT_EQ(lib->Results()->rowCount(), 5);
    // The list and the library are checked separately: the row must be gone from the database and
    // not merely from the view.
    EXPECT_EQ(lib->Library().Count({}), 5);
    EXPECT_EQ(ReadFile(bankFile), file);
    EXPECT_EQ(Text(lib, "lblStatus"), "1 patch removed from the library");
}

// A right click on a result opens the menu for it; Audition, Open in editor, Tags... and Export
// selection... act on it.
TEST_F(LibraryWindowTest, TheResultMenuOpensOnARightClickAndItsEntriesActOnTheRow) {
    LibraryWindow* lib = Open();
    ASSERT_NE(lib, nullptr);
    lib->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(lib));
    QTableView* view = lib->ResultView();
    const QPoint at = RowPoint(view, 3); // Sine Lead
    // The event carries the point twice, in viewport coordinates to find the row and in screen
    // coordinates to place the menu.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &click);
    QMenu* menu = lib->ResultMenu();
    ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
    EXPECT_EQ(lib->CurrentRow(), 3);
    // An open popup would keep mouse and keyboard to itself. The actions are triggered directly
    // from here on and don't need it.
    menu->hide();

    // trigger() does nothing on a disabled action, so without this check a disabled entry would
    // show up only as a wait that runs out.
    ASSERT_TRUE(lib->MenuAction(LibraryWindow::MenuAudition)->isEnabled());
    lib->MenuAction(LibraryWindow::MenuAudition)->trigger();
    EXPECT_TRUE(WaitFor([&] { return TemporaryPatchName() == "Sine Lead"; }))
        << TemporaryPatchName();

    lib->MenuAction(LibraryWindow::MenuOpen)->trigger();
    PatchView* editor = OpenPatchEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(FromLatin1Name(editor), "Sine Lead");
    dialogs.answers.push_back(true);
    EXPECT_TRUE(editor->close());

    lib->activateWindow();
    // The editor was the active window. A widget has the focus only within the active one, so the
    // library must be active again before the tag box is tested.
    ASSERT_TRUE(QTest::qWaitForWindowActive(lib));
    lib->MenuAction(LibraryWindow::MenuTags)->trigger();
    auto* tags = Find<QLineEdit>(lib, "txtTags");
    EXPECT_TRUE(WaitFor([&] { return tags->hasFocus(); }));

    const std::string out = dir.File("one.syx");
    dialogs.files.push_back(out);
    lib->MenuAction(LibraryWindow::MenuExport)->trigger();
    // A single patch suggests its own name for the file; a choice of several gets a general one.
    EXPECT_EQ(dialogs.suggestions, std::vector<std::string>{"Sine Lead"});
    const Bytes bank = ReadFile(out);
    ASSERT_EQ(bank.size(), static_cast<std::size_t>(kPatchLength));
    EXPECT_EQ(std::string(bank.begin() + 9, bank.begin() + 21), "Sine Lead   ");
}

// Remove forgets where the chosen sounds were found: one only the files held goes; one the
// program received stays listed with its history, found in no file. The questions say which.
TEST_F(LibraryWindowTest, RemoveKeepsWhatCameThroughTheProgramWithItsHistory) {
    {
        std::string error;
        auto l = PatchLibrary::Open(libraryPath, error);
        ASSERT_TRUE(l);
        // Warm Pad is in the library from the bank file already. The capture adds a sighting to it
        // and no new patch, which is why the list still has six names.
        ASSERT_TRUE(
            l->Capture(PlannedPatch(SixPlans()[0]), SightingKind::Received, "", 1000).committed);
    }
    LibraryWindow* lib = Open();
    ASSERT_NE(lib, nullptr);
    const Bytes file = ReadFile(bankFile);
    const std::vector<std::string> all{"Bell Pad",  "Grand Piano", "Piano Bright",
                                       "Sine Lead", "Synth Bass",  "Warm Pad"};
    ASSERT_EQ(Names(lib), all);
    const QAbstractItemModel* m = lib->Results();
    EXPECT_EQ(m->data(m->index(5, LibraryResults::ColFoundIn)).toString().toStdString(),
              "bank.syx:1");

    // Warm Pad alone, answered No: nothing changes.
    lib->SelectRow(5);
    lib->OpenResultMenu(5);
    dialogs.answers = {false};
    lib->MenuAction(LibraryWindow::MenuRemove)->trigger();
    // The questions are never cleared in this test, so their count shows at each step whether one
    // was asked.
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0],
              "Remove \"Warm Pad\" from the library?\nOrvex received, opened or saved it, so it "
              "stays listed with that history; only the places it was found in are forgotten.\n"
              "The files it was found in are not changed.");
    EXPECT_EQ(Names(lib), all);

    // Sine Lead and Warm Pad, answered Yes.
    lib->SelectRow(3);
    lib->ResultView()->selectionModel()->select(
        lib->Results()->index(5, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    lib->OpenResultMenu(5);
    dialogs.answers = {true};
    lib->MenuAction(LibraryWindow::MenuRemove)->trigger();
    ASSERT_EQ(dialogs.questions.size(), 2u);
    // One of the two came through the program, so the question counts it apart. The wording for a
    // single patch, above, names it.
    EXPECT_EQ(dialogs.questions[1],
              "Remove 2 patches from the library?\n1 of them Orvex received, opened or saved: it "
              "stays listed with that history; only the places it was found in are forgotten.\n"
              "The files they were found in are not changed.");
    // Sine Lead was known from the file alone and is gone; Warm Pad moves up from row 5 to row 4.
    EXPECT_EQ(Names(lib), (std::vector<std::string>{"Bell Pad", "Grand Piano", "Piano Bright",
                                                    "Synth Bass", "Warm Pad"}));
    EXPECT_EQ(m->data(m->index(4, LibraryResults::ColFoundIn)).toString().toStdString(), "");
    EXPECT_EQ(Text(lib, "lblStatus"), "1 patch removed from the library; 1 patch kept with its "
                                      "history, found in no file now");
    EXPECT_EQ(ReadFile(bankFile), file);
    lib->SelectRow(4);
    // The sighting made by the capture is still there; only the places in files were forgotten.
    EXPECT_EQ(lib->HistoryTexts().size(), 1);
    EXPECT_EQ(Text(lib, "lblDetails"),
              "Names:\n  Warm Pad\n\nFound in:\n  no file; see its history below");

    // Nothing is left to take from Warm Pad: no question, the status line says why.
    lib->OpenResultMenu(4);
    lib->MenuAction(LibraryWindow::MenuRemove)->trigger();
    // No answer was prepared for this removal, and the count of two shows that none was needed.
    EXPECT_EQ(dialogs.questions.size(), 2u);
    EXPECT_EQ(Text(lib, "lblStatus"), "Nothing to remove: \"Warm Pad\" is in no file; Orvex "
                                      "keeps it for its history (received, opened or saved)");
    EXPECT_EQ(lib->Results()->rowCount(), 5);
}

TEST_F(LibraryWindowTest, ExportSelectionWritesABankOfUserPatches) {
    LibraryWindow* lib = Open();
    ASSERT_NE(lib, nullptr);
    EXPECT_TRUE(Enabled(lib, "cmdExport"));
    lib->SelectRow(5); // Warm Pad
    // Chosen from the bottom up, row 5 and then row 1, while the file is expected in the order of
    // the list.
    lib->ResultView()->selectionModel()->select(
        lib->Results()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const std::string out = dir.File("chosen.syx");
    dialogs.files.push_back(out);
    Click(lib, "cmdExport");
    ASSERT_EQ(dialogs.fileTitles.size(), 1u);
    // With two patches chosen and no search text there is nothing to name the file after, so a
    // general name is suggested.
    EXPECT_EQ(dialogs.suggestions, std::vector<std::string>{"Library selection"}); // no search
    const Bytes bank = ReadFile(out);
    ASSERT_EQ(bank.size(), 2u * kPatchLength);
    // In list order: Grand Piano as user patch 1, Warm Pad as 2.
    EXPECT_EQ(bank[5], 0x11);
    // The four address bytes follow the five of the header. Byte 6 is the patch number counted
    // from 0: 0x00 for user patch 1, and 0x01 at the same place of the second block for patch 2.
    EXPECT_EQ(bank[6], 0x00);
    EXPECT_EQ(std::string(bank.begin() + 9, bank.begin() + 21), "Grand Piano ");
    EXPECT_EQ(bank[kPatchLength + 6], 0x01);
    EXPECT_EQ(std::string(bank.begin() + kPatchLength + 9, bank.begin() + kPatchLength + 21),
              "Warm Pad    ");
    EXPECT_NE(Text(lib, "lblStatus").find("chosen.syx"), std::string::npos);
    EXPECT_TRUE(dialogs.messages.empty());

    // A cancelled file choice writes nothing.
    Click(lib, "cmdExport");
    EXPECT_EQ(dialogs.fileTitles.size(), 2u);
}

TEST_F(LibraryWindowTest, ImportRunsOnAWorkerThreadAndReportsUnusableFiles) {
    LibraryWindow* lib = Open();
    ASSERT_NE(lib, nullptr);
    const fs::path more = dir.Path() / "more";
    fs::create_directories(more / "deeper");
    // Lies two levels down, so the import has to go into subfolders. Its Warm Pad has the values
    // and name of the one already there, which leaves one new patch, and 6 + 1 = 7.
    WriteFile((more / "deeper" / "two.syx").string(),
              PlannedBank({{"Fresh Strings", 14, 70, 1, 7}, {"Warm Pad", 29, 10, 1, 0}}));
    // A message that starts properly but stops after six bytes without its end byte. Together with
    // the text file it gives two different reasons for a file to be refused.
    WriteFile((more / "broken.syx").string(), Bytes{0xF0, 0x41, 0x10, 0x6A, 0x12, 0x01});
    WriteFile((more / "notes.txt").string(), Bytes{'h', 'e', 'l', 'l', 'o'});
    // Takes the place of the system's file dialog. The argument tells a choice of folder from one
    // of files.
    lib->choosePaths = [&](bool folder) {
        EXPECT_TRUE(folder);
        return std::vector<std::string>{more.string()};
    };
    Click(lib, "cmdImportFolder");
    // Right after the click the import must already count as running, with its button off so that
    // a second one can't be started.
    EXPECT_TRUE(lib->Importing());
    EXPECT_FALSE(Enabled(lib, "cmdImportFolder"));
    ASSERT_TRUE(WaitFor([&] { return !lib->Importing(); }, 20000));
    ASSERT_TRUE(lib->LastReport());
    const ImportReport& report = *lib->LastReport();
    EXPECT_TRUE(report.committed);
    EXPECT_EQ(report.patchesNew, 1);
    EXPECT_TRUE(Enabled(lib, "cmdImportFolder"));
    EXPECT_FALSE(Find(lib, "prgImport")->isVisible());
    EXPECT_EQ(Text(lib, "lblCount"), "7 patches");
    EXPECT_NE(Text(lib, "lblStatus").find("1 new"), std::string::npos) << Text(lib, "lblStatus");
    // The files it could not use are listed, each with its reason.
    EXPECT_TRUE(Find(lib, "picReport")->isVisible());
    auto* list = Find<QListWidget>(lib, "lstReport");
    // One line for each problem in the report, so none is left out of the list.
    ASSERT_EQ(list->count(), static_cast<int>(report.problems.size()));
    ASSERT_GE(list->count(), 2);
    std::string all;
    for (int i = 0; i < list->count(); ++i) {
        all += list->item(i)->text().toStdString() + "\n";
    }
    EXPECT_NE(all.find("broken.syx: "), std::string::npos) << all;
    EXPECT_NE(all.find("notes.txt: "), std::string::npos) << all;
    Click(lib, "cmdHideReport");
    EXPECT_FALSE(Find(lib, "picReport")->isVisible());

    // A file dropped from the desktop is imported too.
    const std::string dropped = dir.File("dropped.syx");
    WriteFile(dropped, PlannedBank({{"Dropped Bell", 4, 90, 1, 9}}));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped))});
    // `mime` is on the stack and both events point to it, so it has to live until the drop has
    // been sent.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lib, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lib, &drop);
    ASSERT_TRUE(WaitFor([&] { return !lib->Importing(); }, 20000));
    // The 7 patches from before and the one in the dropped file.
    EXPECT_EQ(Text(lib, "lblCount"), "8 patches");
}

TEST(LibraryImportLine, NamesTheFileOnlyWhenThereIsOne) {
    ImportProgress p;
    p.filesDone = 3;
    p.filesTotal = 10;
    p.patchesFound = 1234;
    EXPECT_EQ(ImportProgressText(p).toStdString(), "1,234 patches in 3 of 10 files");
    // The path is given in full and the line shows the file's name alone. While it is empty, as
    // above, the line ends after the count without a colon.
    p.path = "/banks/old/bank.syx";
    EXPECT_EQ(ImportProgressText(p).toStdString(), "1,234 patches in 3 of 10 files: bank.syx");
}

TEST_F(LibraryWindowTest, ACancelledImportLeavesTheLibraryAsItWas) {
    LibraryWindow* lib = Open();
    ASSERT_NE(lib, nullptr);
    const fs::path many = dir.Path() / "many";
    fs::create_directories(many);
    // 60 files of 20 patches. Since f * 20 + k is different each time, all 1,200 names and values
    // differ and the import has real work left when Cancel is clicked right after the start.
    for (int f = 0; f < 60; ++f) {
        std::vector<PatchPlan> plans;
        for (int k = 0; k < 20; ++k) {
            plans.push_back({"Many " + std::to_string(f * 20 + k), 1, f * 20 + k + 100, 1, k});
        }
        WriteFile((many / ("bank" + std::to_string(f) + ".syx")).string(), PlannedBank(plans));
    }
    ASSERT_TRUE(lib->StartImport({many.string()}));
    EXPECT_TRUE(Find(lib, "cmdCancel")->isVisible());
    Click(lib, "cmdCancel");
    ASSERT_TRUE(WaitFor([&] { return !lib->Importing(); }, 20000));
    ASSERT_TRUE(lib->LastReport());
    EXPECT_TRUE(lib->LastReport()->cancelled);
    // An import is kept as a whole or not at all, so a cancelled one reports nothing committed and
    // the counts below are still six.
    EXPECT_FALSE(lib->LastReport()->committed);
    EXPECT_EQ(Text(lib, "lblCount"), "6 patches");
    EXPECT_EQ(lib->Library().Stats().patches, 6);
    EXPECT_NE(Text(lib, "lblStatus").find("stopped"), std::string::npos);

    // Closing while an import runs asks; No keeps the window and the import.
    ASSERT_TRUE(lib->StartImport({many.string()}));
    dialogs.answers.push_back(false);
    // close() gives false when the window refuses. The answer has to be queued first, as the
    // question comes from inside this call.
    EXPECT_FALSE(lib->close());
    EXPECT_TRUE(lib->isVisible());
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.captions.back(), "Patch Library");
    // Yes stops it, rolled back, and closes.
    dialogs.answers.push_back(true);
    EXPECT_TRUE(lib->close());
    // Checked without waiting: close() returns only after the running import has ended.
    EXPECT_FALSE(lib->Importing());
    EXPECT_TRUE(lib->LastReport()->cancelled);
    EXPECT_EQ(lib->Library().Stats().patches, 6);
}

// A model-46h patch whose first tone plays a wave of a card or board (`source`), and one that
// plays internal waves only.
Bytes OldPatches() {
    Bytes out;
    // The first patch has wave source 2 in its first tone and the second has 0 throughout, so just
    // one of them needs an answer about a card.
    for (std::uint8_t source : {std::uint8_t{2}, std::uint8_t{0}}) {
        Bytes common(34);
        for (std::size_t k = 0; k < common.size(); ++k) {
            // The first twelve bytes are the name. The others come from a formula cut to seven
            // bits, as data bytes must be: for source 2 and k = 12 it gives 14 + 60 = 74. Because
            // `source` is in it, the two patches differ in sound under one name.
            common[k] =
                static_cast<std::uint8_t>(k < 12 ? "Old Strings "[k] : (source * 7 + k * 5) & 0x7F);
        }
        Append(out, MakeOldModelMessage(0x20, common));
        for (int t = 0; t < 4; ++t) {
            Bytes tone(115);
            for (std::size_t k = 0; k < tone.size(); ++k) {
                // Adding t makes the four tones differ: source 2, t = 1 and k = 2 give 22 + 1 + 6
                // = 29.
                tone[k] = static_cast<std::uint8_t>((source * 11 + t + k * 3) & 0x7F);
            }
            // Set after the fill, which would otherwise leave some other value in the byte that
            // tells where the wave comes from. Only the first tone gets the patch's source.
            tone[0] = t == 0 ? source : 0;
            Append(out, MakeOldModelMessage(static_cast<std::uint8_t>(0x28 + t), tone));
        }
    }
    return out;
}

TEST_F(LibraryWindowTest, TheImportAsksForTheCardOfAnOldPatchsWaveInTheWindow) {
    LibraryWindow* lib = Open();
    ASSERT_NE(lib, nullptr);
    const std::string old = dir.File("old.syx");
    WriteFile(old, OldPatches());
    // Queued before the start, since the question comes while the import is running.
    dialogs.waveAnswers.push_back(3);
    ASSERT_TRUE(lib->StartImport({old}));
    ASSERT_TRUE(WaitFor([&] { return !lib->Importing(); }, 20000));
    ASSERT_TRUE(lib->LastReport());
    const ImportReport& report = *lib->LastReport();
    EXPECT_TRUE(report.committed) << report.error;
    // Both carry the name "Old Strings" but count as two new patches, because their values differ.
    EXPECT_EQ(report.patchesNew, 2);
    // Asked once, on the window's thread, with the converter's question and rows.
    ASSERT_EQ(dialogs.waveKinds.size(), 1u);
    EXPECT_EQ(dialogs.waveInfos[0], ExternalWaveInfo(dialogs.waveKinds[0]));
    ASSERT_FALSE(dialogs.waveChoices[0].empty());
    EXPECT_EQ(dialogs.waveChoices[0][0].groupId, 0);
    // The answer is the group of the wave the patch now plays.
    LibraryQuery card;
    card.text = "Old Strings";
    bool found = false;
    // The name finds both patches. It is enough that one wave in them has the source that was
    // asked about together with the group given as the answer, 3.
    for (const LibraryRow& row : lib->Library().Search(card, 10)) {
        for (const WaveRef& w : row.waves) {
            found = found || (w.source == dialogs.waveKinds[0] && w.group == 3);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(Text(lib, "lblCount"), "8 patches");
}

TEST(LibraryWindowOpen, AMissingLibraryAtAGivenPathIsMadeOnlyWhenTheUserSaysSo) {
    for (const bool yes : {true, false}) {
        TempDir dir;
        const std::string text =
            "[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n";
        WriteFile(dir.File("Tessaly.INI"), Bytes(text.begin(), text.end()));
        // The folder is missing as well as the file, so a Yes must make both and a No neither.
        const std::string path = (dir.Path() / "new folder" / "library.db").string();
        ScriptedWindowDialogs dialogs;
        dialogs.answers.push_back(yes);
        Shell shell(dialogs);
        ShellOptions options;
        options.configOption = dir.File("Tessaly.INI");
        options.libraryPath = path;
        shell.Start(options);
        Click(&shell.Window(), "cmdLibrary");
        // Starting the program asked nothing, as the list holds this one question after the click.
        EXPECT_EQ(dialogs.questions,
                  std::vector<std::string>{"There is no library at " + path +
                                           ".\nMake a new, empty library there?"});
        EXPECT_TRUE(dialogs.messages.empty());
        auto* lib = shell.Window().findChild<LibraryWindow*>();
        if (!yes) {
            EXPECT_EQ(lib, nullptr);
            EXPECT_FALSE(fs::exists(dir.Path() / "new folder"));
            continue;
        }
        ASSERT_NE(lib, nullptr);
        EXPECT_TRUE(fs::exists(path));
        EXPECT_EQ(Text(lib, "lblCount"), "No patch found");
        EXPECT_NE(Text(lib, "lblStatus").find("empty"), std::string::npos);
        EXPECT_FALSE(Enabled(lib, "cmdExport"));
        EXPECT_FALSE(Enabled(lib, "txtTags"));
        // Keys on the empty list do nothing.
        lib->ResultView()->setFocus();
        QTest::keyClick(lib->ResultView(), Qt::Key_Down);
        QTest::keyClick(lib->ResultView(), Qt::Key_Return);
        // Called directly there is no row 0 either, and both report that with false.
        EXPECT_FALSE(lib->OpenInEditor(0));
        EXPECT_FALSE(lib->Audition(0));
        lib->close();
    }
}

TEST_F(LibraryWindowTest, ADamagedLibraryShowsItsErrorAndOffersNothingThatWrites) {
    // The pages of the names and their index are overwritten: the patches can be counted, but
    // no result can be read.
    int pageSize = 0;
    std::vector<int> roots;
    {
        sqlite3* raw = nullptr;
        // Opens the database with plain SQLite to learn where the table of names and its index
        // start. Each root page number comes with the page size, which is the same in both rows.
        ASSERT_EQ(sqlite3_open(libraryPath.c_str(), &raw), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw,
                                     "SELECT rootpage, (SELECT page_size FROM pragma_page_size)"
                                     " FROM sqlite_schema WHERE name IN ('names', 'names_order')",
                                     -1, &s, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(s) == SQLITE_ROW) {
            roots.push_back(sqlite3_column_int(s, 0));
            pageSize = sqlite3_column_int(s, 1);
        }
        sqlite3_finalize(s);
        // Closed before the file is read and rewritten as plain bytes, so that no connection of
        // this test still has it open.
        sqlite3_close(raw);
    }
    ASSERT_EQ(roots.size(), 2u);
    Bytes file = ReadFile(libraryPath);
    // SQLite counts pages from 1, so page n begins at (n - 1) * pageSize: with pages of 4096
    // bytes, page 3 begins at 8192. The first byte written, 0x5A, is not a valid kind of tree
    // page, so reading the page fails at once.
    for (const int root : roots) {
        for (int k = 0; k < pageSize; ++k) {
            file[std::size_t(root - 1) * std::size_t(pageSize) + std::size_t(k)] =
                static_cast<std::uint8_t>(0x5A + k);
        }
    }
    WriteFile(libraryPath, file);

    LibraryWindow* lib = Open();
    ASSERT_NE(lib, nullptr);
    // The failure may be reported some time after the window has opened, so the status line is
    // waited for.
    ASSERT_TRUE(WaitFor([&] { return !Text(lib, "lblStatus").empty(); }));
    EXPECT_EQ(Text(lib, "lblStatus"), "Can't search the library: the library is damaged "
                                      "(database disk image is malformed). Nothing will be "
                                      "written to it.");
    EXPECT_EQ(Text(lib, "lblCount"), "Damaged library");
    EXPECT_EQ(lib->Results()->rowCount(), 0); // no rows that look like nameless patches
    for (const char* writes : {"cmdImportFiles", "cmdImportFolder", "chkFavourite", "txtTags"}) {
        EXPECT_FALSE(Enabled(lib, writes)) << writes;
    }
    // A direct call is refused as well, not just the buttons.
    EXPECT_FALSE(lib->StartImport({bankFile}));
    // A search typed afterwards says so again, and the file is left as it was.
    Type(lib, "txtSearch", "pad");
    EXPECT_NE(Text(lib, "lblStatus").find("damaged"), std::string::npos);
    EXPECT_EQ(Text(lib, "lblCount"), "Damaged library");
    lib->close();
    // Compared with the damaged bytes, and after the window has closed, so a write at closing
    // would be found too.
    EXPECT_EQ(ReadFile(libraryPath), file);
}

TEST(LibraryWindowOpen, ALibraryThatCannotBeOpenedIsNamedAndNoWindowOpens) {
    TempDir dir;
    const std::string text =
        "[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n";
    WriteFile(dir.File("Tessaly.INI"), Bytes(text.begin(), text.end()));
    const std::string bad = dir.File("library.db");
    // 4096 bytes of 'x' lack the header that a SQLite file starts with, so opening fails here,
    // while the damaged library above still opens.
    const std::string junk(4096, 'x');
    WriteFile(bad, Bytes(junk.begin(), junk.end()));
    ScriptedWindowDialogs dialogs;
    Shell shell(dialogs);
    ShellOptions options;
    options.configOption = dir.File("Tessaly.INI");
    options.libraryPath = bad;
    shell.Start(options);
    Click(&shell.Window(), "cmdLibrary");
    EXPECT_EQ(shell.Window().findChild<LibraryWindow*>(), nullptr);
    // One message and no window: the error is shown once and names the file it is about.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].find(bad), std::string::npos) << dialogs.messages[0];
    // The file is left alone.
    EXPECT_EQ(ReadFile(bad), Bytes(junk.begin(), junk.end()));
}

} // namespace
} // namespace orvex::testing
