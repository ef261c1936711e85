// What a screen reader finds in each window, read through Qt's own accessibility interfaces in
// this process: every interactive control named, every drawn control with a role and a name,
// every grid cell with its header and its value; and the drawn controls working through them.
#include "app/common/accessibility.h"
#include "app/common/lamp.h"
#include "app/convert/converter_window.h"
#include "app/editors/param_grid.h"
#include "app/editors/patch_view.h"
#include "app/editors/perf_view.h"
#include "app/editors/rhythm_view.h"
#include "app/library/bank_viewer_window.h"
#include "app/library/library_window.h"
#include "app/library/patch_organizer.h"
#include "app/main/channel_slider.h"
#include "app/main/shell.h"
#include "app/pad/midi_pad.h"
#include "app_fixture.h"
#include "editor_fixture.h"
#include "support/bytes_text.h"
#include "support/dumps.h"
#include "support/temp_dir.h"

#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace orvex::testing {
namespace {

// Roles a user operates: each needs a name a screen reader can say.
bool Interactive(QAccessible::Role role) {
    // Walk demands a sayable name of each role listed here, so adding a role widens the test for
    // all windows at once. Roles that fall to the default, such as plain text, are not held to it.
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ScrollBar:
    case QAccessible::Dial:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::PageTabList:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

// Roles of a picture or a light: a name must say what it shows.
bool Shown(QAccessible::Role role) {
    // StatusBar belongs here because the program's lamps report that role, as the lamp test below
    // checks. The fixture's template of the same name is something else: it looks up open windows.
    return role == QAccessible::Graphic || role == QAccessible::Canvas ||
           role == QAccessible::Indicator || role == QAccessible::StatusBar ||
           role == QAccessible::Chart || role == QAccessible::Animation;
}

// A name a screen reader can say: a letter or a digit in it (not "▾" or "&").
bool Sayable(const QString& name) {
    // One letter or digit is enough, and an empty name fails because the loop has nothing to find.
    for (QChar c : name) {
        if (c.isLetterOrNumber()) {
            return true;
        }
    }
    return false;
}

// Builds the path from the outermost parent down to the object, so a fault can be found in the
// window's layout. A nameless object gives its class instead: cmdExec inside an unnamed frame ends
// in "QFrame/cmdExec". An interface without an object gives an empty path.
QString Where(QAccessibleInterface* iface) {
    QStringList path;
    for (QObject* o = iface->object(); o != nullptr; o = o->parent()) {
        const QString n = o->objectName();
        path.prepend(n.isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : n);
    }
    return path.join(QLatin1Char('/'));
}

// Trimmed, so that padding in a cell does not decide whether its value is found in the spoken
// text.
QString ViewText(const QModelIndex& index, int role = Qt::DisplayRole) {
    return index.data(role).toString().trimmed();
}

// Every fault of one window's tree, one line each.
class TreeWalk {
public:
    // Faults are gathered instead of asserted one by one, so a single run lists all that the walk
    // meets in a window.
    std::vector<std::string> faults;
    int controls = 0; // interactive controls seen
    int drawn = 0;    // our own widgets seen with a role
    int cells = 0;    // grid cells read

    // Goes down the accessible tree depth first, judging each node before its children. A null or
    // invalid interface ends that branch without a fault, and the depth limit ends the walk should
    // an interface lead back to itself.
    void Walk(QAccessibleInterface* iface, int depth = 0) {
        if (iface == nullptr || !iface->isValid() || depth > 40) {
            return;
        }
        const QAccessible::Role role = iface->role();
        const QString name = iface->text(QAccessible::Name);
        QObject* object = iface->object();
        // The meta object's class name includes the namespace, so it tells the program's widgets
        // from Qt's. A subclass without Q_OBJECT would report its nearest base that has it.
        const bool ours = object != nullptr &&
                          QByteArray(object->metaObject()->className()).startsWith("orvex::");
        // Owned parts are neither counted nor asked for a name; their owner is judged in its own
        // turn.
        if (Interactive(role) && !IsOwnedPart(iface)) {
            ++controls;
            if (!Sayable(name)) {
                Fault(iface, "an interactive control without a name");
            }
        }
        // The static_cast is valid because isWidgetType is checked first. Interfaces without a
        // widget leave null here and skip the widget tests below.
        QWidget* widget =
            object != nullptr && object->isWidgetType() ? static_cast<QWidget*>(object) : nullptr;
        // A widget Qt knows nothing of reads as a bare client area: a drawn control with no
        // interface of its own.
        if (role == QAccessible::Client && widget != nullptr && !widget->isWindow() &&
            (ours || (iface->childCount() == 0 && widget->isVisible()))) {
            // The program's own widgets are reported even when hidden or with children. Other
            // widgets are reported only when visible and childless, since a bare client area with
            // children is an ordinary container. Top-level windows are exempt.
            Fault(iface, "a drawn control without a role");
        }
        // A widget with the Client role was already reported above, so it does not count as drawn.
        if (ours && widget != nullptr && role != QAccessible::Client && !widget->isWindow()) {
            ++drawn;
        }
        if (Shown(role) && !Sayable(name)) {
            Fault(iface, "a picture or light without a name");
        }
        // Cells visits the grid by row and column. Returning here keeps the walk from going
        // through the same cells again as children.
        if (role == QAccessible::Table && iface->tableInterface() != nullptr) {
            Cells(iface);
            return;
        }
        if (role == QAccessible::List || role == QAccessible::Tree) {
            return; // items are named by their own text
        }
        for (int i = 0; i < iface->childCount(); ++i) {
            Walk(iface->child(i), depth + 1);
        }
    }

private:
    void Fault(QAccessibleInterface* iface, const char* what) {
        // The role is written as its number in the QAccessible::Role enumeration.
        faults.push_back(std::string(what) + ": " + Where(iface).toStdString() + " (role " +
                         std::to_string(int(iface->role())) + ")");
    }

    // Qt numbers the columns of a model that names none: no header. (Rows may well be
    // numbered: a bank's slots are.)
    static QString HeaderText(QAccessibleInterface* header, bool column) {
        const QString text = header->text(QAccessible::Name).trimmed();
        bool number = false;
        (void)text.toInt(&number);
        // A column header that reads "3" comes back empty and so counts as missing, while a row
        // header "3" is kept.
        return number && column ? QString() : text;
    }

    // A view's own scroll bars and a combo box's own list go with their owner's name.
    static bool IsOwnedPart(QAccessibleInterface* iface) {
        // A part without an object cannot be traced to an owner, so it is judged as a control in
        // its own right.
        QObject* o = iface->object();
        if (o == nullptr) {
            return false;
        }
        QObject* container = o->parent();
        // Qt puts the bars of a scroll area into containers whose object names start this way. A
        // free-standing scroll bar has another parent and still needs its own name.
        if (iface->role() == QAccessible::ScrollBar) {
            return container != nullptr &&
                   container->objectName().startsWith(QLatin1String("qt_scrollarea_"));
        }
        // The container is a private class of Qt with no public header to cast to, so its class
        // name is compared as text.
        return iface->role() == QAccessible::List && container != nullptr &&
               QByteArray(container->metaObject()->className()) == "QComboBoxPrivateContainer";
    }

    // Compares two views of the same grid: what the accessible interface says for a cell and what
    // the model holds for it. A table that is not a QTableView, or has no model, is passed over
    // and adds nothing to `cells`.
    void Cells(QAccessibleInterface* table) {
        auto* view = qobject_cast<QTableView*>(table->object());
        if (view == nullptr || view->model() == nullptr) {
            return;
        }
        QAbstractItemModel* model = view->model();
        QAccessibleTableInterface* t = table->tableInterface();
        // isHidden tells whether the header itself was hidden, whatever the state of the window
        // around it.
        const bool headerShown = !view->horizontalHeader()->isHidden();
        // Enough rows to meet every kind of row a grid holds.
        const int rows = std::min(t->rowCount(), 160);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < t->columnCount(); ++c) {
                // Hidden columns are skipped but keep their number, so `c` means the same column
                // in the accessible table and in the model.
                if (view->isColumnHidden(c)) {
                    continue;
                }
                QAccessibleInterface* cell = t->cellAt(r, c);
                if (cell == nullptr) {
                    continue;
                }
                ++cells;
                const QString said = cell->text(QAccessible::Name);
                const QString value = ViewText(model->index(r, c));
                QString columnHeader, rowHeader;
                // A cell may have no header cells at all; the strings then stay empty, and the
                // header test below decides. Where there are several, the first one counts.
                if (QAccessibleTableCellInterface* ci = cell->tableCellInterface()) {
                    const auto columns = ci->columnHeaderCells();
                    const auto rows = ci->rowHeaderCells();
                    columnHeader =
                        columns.isEmpty() ? QString() : HeaderText(columns.front(), true);
                    rowHeader = rows.isEmpty() ? QString() : HeaderText(rows.front(), false);
                }
                const std::string at = Where(table).toStdString() + " cell " + std::to_string(r) +
                                       "," + std::to_string(c) + " \"" + said.toStdString() + "\"";
                // An empty cell has no value to say. The test is for containment, not equality,
                // because a cell may also say its row and tone, as in "TVA ENV time T2, tone 2: "
                // followed by the value.
                if (!value.isEmpty() && !said.contains(value)) {
                    faults.push_back("a grid cell without its value: " + at);
                }
                // A header on the screen is read with the cell; a hidden one must be in its words.
                const bool hasHeader =
                    headerShown ? !columnHeader.isEmpty()
                                : (!columnHeader.isEmpty() || !rowHeader.isEmpty()) &&
                                      said.contains(columnHeader) && said.contains(rowHeader);
                // QString::contains is true for an empty string. With the column header hidden, a
                // cell that has just a row header therefore passes when its words contain that
                // one; a cell with neither header fails.
                if (!hasHeader) {
                    faults.push_back("a grid cell without its header: " + at);
                }
            }
        }
    }
};

// The user bank request, a library file, and the whole program on the built-in instrument.
class AccessibilityTest : public ::testing::Test {
public: // the table of windows opens them through the fixture
    // A failed ASSERT here ends SetUp, and GoogleTest then skips the test's body, so the tests can
    // rely on `window` being set.
    void SetUp() override {
        // The range of the user patch bank is looked up rather than written out; it becomes the
        // request in the macro below.
        Address start{}, size{};
        ASSERT_TRUE(DumpAreaRange(AreaPatchBank, start, size));
        // Input and output name the same built-in instrument, so a request sent out is answered
        // without hardware. The macro's name, "User patches", is the text the lamp test looks up
        // in lstCmd: the two must stay the same.
        const std::string text =
            "[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n"
            "SendDelay=10\nPatchDir=" +
            dir.Path().string() + "\n\n[Dump Request Macros]\nUser patches=" +
            HexText(BuildRq1(kDefaultSysExHeader, start, size)) +
            "\n[Virtual JV-2080]\nPacing=unthrottled\n";
        WriteFile(ini, Bytes(text.begin(), text.end()));
        // A library there already: the window would first ask to make one at a path given.
        std::string error;
        // The result is not kept: the call is there to leave a library file on disk before the
        // shell starts with that path.
        ASSERT_TRUE(PatchLibrary::Open(dir.File("library.db"), error)) << error;
        ShellOptions options;
        options.configOption = ini;
        options.libraryPath = dir.File("library.db");
        shell.Start(options);
        window = &shell.Window();
        // A message raised during the start would mean the program did not come up as configured.
        // Its text is read only when the check fails, so an empty list is not touched.
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
    }
    // Puts the bytes into the session as if they had just arrived without a file. BufferChanged
    // comes last, once both the contents and the file name are in place.
    void SetBuffer(const Bytes& bytes) {
        Session& s = shell.SharedSession();
        s.Buffer().Replace(Bytes(bytes));
        s.SetBufferFileName(NoFile);
        s.BufferChanged();
    }
    // Finds an open window by its type. Qt can still list windows that have been closed, hence the
    // visibility check. Null means none is open, so callers have to test the result before using
    // it.
    template <typename W>
    W* Shown() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<W*>(w); found != nullptr && found->isVisible()) {
                return found;
            }
        }
        return nullptr;
    }
    // The same button opens different windows depending on what the buffer holds; W states which
    // one is expected. If another kind opens, the result is null.
    template <typename W>
    W* Viewer(const Bytes& buffer) {
        SetBuffer(buffer);
        Click(window, "cmdViewer");
        return Shown<W>();
    }

    // The order of these members matters. `ini` is built from `dir`, and `shell` takes a reference
    // to `dialogs`, so each must follow what it uses. Destruction runs backwards, so the shell is
    // gone before the dialogs and the directory.
    TempDir dir;
    std::string ini = dir.File("Tessaly.INI");
    ScriptedWindowDialogs dialogs;
    Shell shell{dialogs};
    // Points into `shell`, which owns the window; set at the end of SetUp.
    MainWindow* window = nullptr;
};

TEST_F(AccessibilityTest, EveryWindowNamesItsControlsAndReadsItsGridsCellByCell) {
    struct Case {
        const char* window;
        // Takes the fixture as an argument, so the lambdas need no captures.
        std::function<QWidget*(AccessibilityTest&)> open;
        // True where at least one cell must be read, so that a grid which quietly gives no cells
        // fails. Grids met in the other windows are still checked, just not required.
        bool hasGrid;
    };
    const std::vector<Case> cases = {
        {"main window", [](AccessibilityTest& t) -> QWidget* { return t.window; }, false},
        {"patch editor",
         [](AccessibilityTest& t) -> QWidget* {
             return t.Viewer<PatchView>(MakePatch(ModelJV2080));
         },
         true},
        {"performance editor",
         [](AccessibilityTest& t) -> QWidget* {
             return t.Viewer<PerfView>(MakePerformance(ModelJV2080));
         },
         true},
        {"rhythm editor",
         [](AccessibilityTest& t) -> QWidget* { return t.Viewer<RhythmView>(MakeRhythm()); }, true},
        {"MIDI pad",
         [](AccessibilityTest& t) -> QWidget* {
             // The pad is on the right button of cmdTest, so the Click helper is not used here.
             QTest::mouseClick(Find(t.window, "cmdTest"), Qt::RightButton);
             return t.Shown<MidiPad>();
         },
         false},
        {"bank viewer",
         [](AccessibilityTest& t) -> QWidget* {
             // The same call as for the patch editor, but a buffer of 128 patches brings up the
             // bank viewer.
             return t.Viewer<BankViewerWindow>(MakePatchBank(ModelJV2080, 128));
         },
         false},
        {"organizer",
         [](AccessibilityTest& t) -> QWidget* {
             // The organizer is opened by its own button, so the bank has to be in the buffer
             // before the click.
             t.SetBuffer(MakePatchBank(ModelJV2080, 128));
             Click(t.window, "cmdOrganizer");
             return t.Shown<PatchOrganizer>();
         },
         true},
        {"library",
         [](AccessibilityTest& t) -> QWidget* {
             Click(t.window, "cmdLibrary");
             return t.Shown<LibraryWindow>();
         },
         false},
        {"converter",
         [](AccessibilityTest& t) -> QWidget* {
             Click(t.window, "cmdConvert");
             return t.Shown<ConverterWindow>();
         },
         false},
    };
    // The cases share one running program, so the buffer left by one is there when the next
    // begins. Those that depend on the contents set it themselves.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        QWidget* w = c.open(*this);
        // A fatal check ends the whole test, not just this case; the trace above says which window
        // it was.
        ASSERT_NE(w, nullptr);
        // Walk asks whether widgets are visible, so the window has to be on the screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // A new walk for each window starts with empty faults and zero counts.
        TreeWalk walk;
        walk.Walk(QAccessible::queryAccessibleInterface(w));
        std::string all;
        for (const std::string& f : walk.faults) {
            all += "\n  " + f;
        }
        EXPECT_TRUE(walk.faults.empty()) << walk.faults.size() << " faults:" << all;
        // A walk that got a null interface would return at once and report no faults. Requiring at
        // least one control keeps such a run from passing.
        EXPECT_GT(walk.controls, 0);
        if (c.hasGrid) {
            EXPECT_GT(walk.cells, 0);
        }
        // The main window stays open, because the other windows are opened from it.
        if (w != window) {
            w->close();
        }
    }
}

// Gives null when no widget has that name. The interface belongs to Qt's accessibility cache, so
// callers do not delete it.
QAccessibleInterface* Of(QWidget* root, const char* name) {
    QWidget* w = Find(root, name);
    return w != nullptr ? QAccessible::queryAccessibleInterface(w) : nullptr;
}

TEST_F(AccessibilityTest, TheChannelSliderIsASliderOfSixteenChannelsThatAScreenReaderMoves) {
    QAccessibleInterface* slider = Of(window, "picChannel");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->role(), QAccessible::Slider);
    EXPECT_EQ(slider->text(QAccessible::Name), QStringLiteral("Transmit channel"));
    EXPECT_EQ(slider->childCount(), 0); // the knob and the ticks are its drawing
    QAccessibleValueInterface* value = slider->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), 1);
    EXPECT_EQ(value->maximumValue().toInt(), 16);
    // The session counts channels from 0 and the slider from 1: tx 0 reads as 1 and tx 15 as 16.
    EXPECT_EQ(value->currentValue().toInt(), shell.SharedSession().Channel().tx + 1);

    // Setting the value through the interface must reach the session, the label and the spoken
    // text alike, so all three are checked: 3 gives tx 2, "Ch.3" and "Channel 3".
    value->setCurrentValue(3);
    EXPECT_EQ(shell.SharedSession().Channel().tx, 2);
    EXPECT_EQ(Text(window, "lblChn"), "Ch.3");
    EXPECT_EQ(slider->text(QAccessible::Value), QStringLiteral("Channel 3"));

    QAccessibleActionInterface* actions = slider->actionInterface();
    ASSERT_NE(actions, nullptr);
    // One step up from channel 3 is channel 4, which is tx 3.
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(shell.SharedSession().Channel().tx, 3);
    value->setCurrentValue(40); // beyond the scale: the last channel
    EXPECT_EQ(shell.SharedSession().Channel().tx, 15);
    // A step up at the top of the scale stays at 16 and does not wrap round to 1.
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(value->currentValue().toInt(), 16);
    // The keys move it as they always did, and it says so.
    QTest::keyClick(Find(window, "picChannel"), Qt::Key_Home);
    EXPECT_EQ(value->currentValue().toInt(), 1);
    EXPECT_EQ(Text(window, "lblChn"), "Ch.1");
}

TEST_F(AccessibilityTest, TheLampsSayTheirStateThroughAReceiveAndTheStatusLineIsAnnounced) {
    // The numbers in the lamps' object names do not follow the order IN, OUT, THRU: IN is 2 and
    // OUT is 1.
    QAccessibleInterface* in = Of(window, "shpLED_2");
    QAccessibleInterface* out = Of(window, "shpLED_1");
    QAccessibleInterface* thru = Of(window, "shpLED_3");
    ASSERT_TRUE(in != nullptr && out != nullptr && thru != nullptr);
    for (QAccessibleInterface* lamp : {in, out, thru}) {
        EXPECT_EQ(lamp->role(), QAccessible::StatusBar);
    }
    EXPECT_EQ(in->text(QAccessible::Name), QStringLiteral("IN: idle"));
    EXPECT_EQ(out->text(QAccessible::Name), QStringLiteral("OUT: idle"));
    EXPECT_EQ(thru->text(QAccessible::Name), QStringLiteral("THRU: idle"));

    auto* list = Find<QComboBox>(window, "lstCmd");
    // The request is chosen by its text, so its place in the list does not matter.
    Choose(window, "lstCmd", list->findText(QStringLiteral("User patches")));
    Click(window, "cmdExec");
    // What IN says while the receive runs, looked at between the events that bring the data:
    // it holds "receiving" through the lamp's blinking.
    std::set<QString> said;
    // The condition does two jobs: it ends the wait when the session goes idle, and until then
    // notes what IN says. It returns before noting anything once the session is idle, so the
    // lamp's name after the receive does not get into the set.
    ASSERT_TRUE(WaitFor(
        [&] {
            if (shell.SharedSession().Idle()) {
                return true;
            }
            said.insert(in->text(QAccessible::Name));
            return false;
        },
        20000));
    // A full bank must have come in. The status text checked below speaks of 82,560 bytes, which
    // is 128 times 645.
    ASSERT_EQ(shell.SharedSession().Buffer().Size(), 128u * kPatchLength);
    EXPECT_TRUE(said.count(QStringLiteral("IN: receiving")) == 1);
    EXPECT_TRUE(said.count(QStringLiteral("IN: idle")) == 0);
    // "Waiting for data" is allowed because the lamp may be sampled before the first bytes arrive.
    // Any other text would mean that it changed its words during the receive.
    for (const QString& s : said) {
        EXPECT_TRUE(s == QStringLiteral("IN: receiving") ||
                    s == QStringLiteral("IN: waiting for data"))
            << s.toStdString();
    }
    EXPECT_EQ(in->text(QAccessible::Name), QStringLiteral("IN: idle"));
    // The outcome is the status line's name, said when it changes.
    EXPECT_TRUE(Of(window, "lblStatus")
                    ->text(QAccessible::Name)
                    .startsWith(QStringLiteral("Status: Received 82,560 bytes in ")))
        << Of(window, "lblStatus")->text(QAccessible::Name).toStdString();
}

TEST_F(AccessibilityTest, AParameterCellSaysItsRowItsToneAndItsValueAndThePictureWhatItShows) {
    auto* view = Viewer<PatchView>(MakePatch(ModelJV2080, 1, 7));
    ASSERT_NE(view, nullptr);
    // The tone grid has to be the section on show, since a cell in it is clicked further down.
    view->ShowSection(GridTones);
    ParamGrid* grid = view->Grid(GridTones);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->text(QAccessible::Name), QStringLiteral("Tone parameters"));
    const int row = 110; // TVA ENV time T2
    // The expected value is taken from the grid's own model, so the test does not depend on what
    // the generated patch holds. Column 2 is tone 2, because column 0 holds the parameter names.
    const QString shown = grid->model()->index(row, 2).data().toString().trimmed();
    EXPECT_EQ(table->tableInterface()->cellAt(row, 2)->text(QAccessible::Name),
              QStringLiteral("TVA ENV time T2, tone 2: ") + shown);
    // The name column has no tone and no value of its own, so its cell says the parameter alone.
    EXPECT_EQ(table->tableInterface()->cellAt(row, 0)->text(QAccessible::Name),
              QStringLiteral("TVA ENV time T2"));

    // Choosing the cell shows the tone's TVA envelope, which a screen reader reads in numbers.
    const QModelIndex index = grid->model()->index(row, 2);
    // A cell outside the visible part has a rectangle outside the viewport, and the click would
    // miss it; row 110 is far enough down for that.
    grid->scrollTo(index);
    // The click goes to the viewport because visualRect gives its coordinates there and item views
    // take mouse events there.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    QAccessibleInterface* picture = Of(view, "picEnvelope");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->role(), QAccessible::Graphic);
    EXPECT_EQ(picture->text(QAccessible::Name), QStringLiteral("TVA envelope of tone 2"));
    const PatchModel& m = view->Model();
    QStringList stages;
    for (int i = 0; i < 4; ++i) {
        // The times T1 to T4 are at rows 109 to 112 and the levels L1 to L3 at rows 113 to 115.
        // With i = 1 the time comes from row 110, the T2 row clicked above, and the level from row
        // 114. The order is T1, L1, T2, L2, T3, L3, T4.
        stages << QStringLiteral("T%1 %2").arg(i + 1).arg(m.GetParamValue({GridTones, 109 + i, 2}));
        if (i < 3) { // the TVA's fourth stage always ends at level 0
            stages << QStringLiteral("L%1 %2").arg(i + 1).arg(
                m.GetParamValue({GridTones, 113 + i, 2}));
        }
    }
    EXPECT_EQ(picture->text(QAccessible::Description),
              QStringLiteral("TVA envelope of tone 2: ") + stages.join(QStringLiteral(", ")));
    // The value control is named after the parameter it holds.
    EXPECT_EQ(Of(view, "hscParm")->text(QAccessible::Name),
              QStringLiteral("Value of ") + Text(view, "lblParmName").c_str());
    QAccessibleInterface* led = Of(view, "shpLed");
    EXPECT_EQ(led->role(), QAccessible::StatusBar);
    // Just the beginning is compared, so the test holds whatever state the light is in.
    EXPECT_TRUE(led->text(QAccessible::Name).startsWith(QStringLiteral("Send light: ")));
    view->close();
}

TEST(PadAccessibility, ThePadsSlidersAndNoteKeysPlayFromTheKeyboardAndAScreenReader) {
    // This test has no Shell, so it makes the call itself. It comes before the first query because
    // Qt caches the interface it finds for an object.
    InstallAccessibleInterfaces();
    TestHost host;
    MidiPad pad{host};
    pad.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pad));
    // Drops whatever was sent while the pad opened, so the checks below see the messages of this
    // test's own actions.
    host.link.sent.clear();
    // The channel counts from 0, as MIDI writes it in the low four bits of a status byte, so it
    // can be joined to 0xB0, 0xE0 or 0x90 directly.
    const int ch = host.session.Channel().tx;

    QAccessibleInterface* mod =
        QAccessible::queryAccessibleInterface(Find(&pad, "picSliderTrack1"));
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(mod->role(), QAccessible::Slider);
    EXPECT_EQ(mod->text(QAccessible::Name), QStringLiteral("Modulation"));
    EXPECT_EQ(mod->valueInterface()->currentValue().toInt(), 64); // the knob starts mid-way
    mod->valueInterface()->setCurrentValue(100);
    EXPECT_EQ(mod->valueInterface()->currentValue().toInt(), 100);
    ASSERT_FALSE(host.link.sent.empty());
    // A control change on the transmit channel: controller 1 is modulation, followed by the value
    // set.
    EXPECT_EQ(host.link.sent.back(), (Bytes{std::uint8_t(0xB0 | ch), 1, 100}));
    QTest::keyClick(Find(&pad, "picSliderTrack1"), Qt::Key_PageDown);
    // Page Down takes 8 off: 100 becomes 92.
    EXPECT_EQ(host.link.sent.back(), (Bytes{std::uint8_t(0xB0 | ch), 1, 92}));

    // The bend is held while its key is down and springs back when it is let go.
    QWidget* bend = Find(&pad, "picSliderTrack0");
    QAccessibleInterface* bendIface = QAccessible::queryAccessibleInterface(bend);
    EXPECT_EQ(bendIface->text(QAccessible::Name), QStringLiteral("Pitch bend"));
    // Press and release are sent apart, since a whole key click would already have sprung back
    // before the bend could be read.
    QTest::keyPress(bend, Qt::Key_PageUp);
    // A pitch bend carries its low seven bits first and its high seven bits second. The centre is
    // 0, 64, so 72 is 8 above it, which the interface says as "+8".
    EXPECT_EQ(host.link.sent.back(), (Bytes{std::uint8_t(0xE0 | ch), 0, 72}));
    EXPECT_EQ(bendIface->text(QAccessible::Value), QStringLiteral("+8"));
    QTest::keyRelease(bend, Qt::Key_PageUp);
    EXPECT_EQ(host.link.sent.back(), (Bytes{std::uint8_t(0xE0 | ch), 0, 64}));

    // The note keys: the pad says which note Space plays, and Space plays it while held.
    QWidget* area = Find(&pad, "picSound");
    QAccessibleInterface* keys = QAccessible::queryAccessibleInterface(area);
    EXPECT_EQ(keys->role(), QAccessible::PushButton);
    QTest::keyClick(area, Qt::Key_Right);
    QTest::keyClick(area, Qt::Key_Right);
    QTest::keyClick(area, Qt::Key_Up);
    // Note and velocity both depend on where the pad starts: two steps right must land on D4 and
    // one step up on velocity 108.
    EXPECT_EQ(keys->text(QAccessible::Name), QStringLiteral("Note pad: D4, velocity 108"));
    host.link.sent.clear();
    QTest::keyPress(area, Qt::Key_Space);
    // The whole list is compared, so exactly one message may go out on the press: note on for 62,
    // which is D4, at velocity 108.
    EXPECT_EQ(host.link.sent, (std::vector<Bytes>{{std::uint8_t(0x90 | ch), 62, 108}}));
    QTest::keyRelease(area, Qt::Key_Space);
    ASSERT_EQ(host.link.sent.size(), 2u);
    EXPECT_EQ(host.link.sent[1][1], 62); // the same note off
    // MIDI has two ways to end a note: a note off, or a note on with velocity 0. Either is
    // accepted.
    EXPECT_TRUE(host.link.sent[1][0] == (0x80 | ch) ||
                (host.link.sent[1][0] == (0x90 | ch) && host.link.sent[1][2] == 0));
    EXPECT_EQ(Text(&pad, "lblPitch"), "D4");
}

TEST_F(AccessibilityTest, TheSearchBoxesClearButtonsAreNamedAndPressable) {
    Click(window, "cmdLibrary");
    auto* lib = Shown<LibraryWindow>();
    ASSERT_NE(lib, nullptr);
    auto* box = Find<QLineEdit>(lib, "txtSearch");
    ASSERT_NE(box, nullptr);
    // Qt shows the clear button only while the box has text, so some is put in before looking for
    // it.
    box->setText(QStringLiteral("piano"));
    QAccessibleInterface* clear = nullptr;
    QAccessibleInterface* boxIface = QAccessible::queryAccessibleInterface(box);
    // The button is found by its role among the box's accessible children, which avoids relying on
    // an object name inside Qt's line edit.
    for (int i = 0; i < boxIface->childCount(); ++i) {
        if (boxIface->child(i)->role() == QAccessible::PushButton) {
            clear = boxIface->child(i);
        }
    }
    ASSERT_NE(clear, nullptr);
    // The expected name is built from the box's own, so renaming the box does not break the test
    // as long as the button follows.
    EXPECT_EQ(clear->text(QAccessible::Name),
              QStringLiteral("Clear ") + boxIface->text(QAccessible::Name));
    // Pressed through the accessible action, as a screen reader would do it, and judged by its
    // effect: the text is gone.
    clear->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(box->text().isEmpty());
    lib->close();
}

} // namespace
} // namespace orvex::testing
