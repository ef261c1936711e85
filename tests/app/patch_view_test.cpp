// The patch editor window offscreen against the virtual JV-2080: opening, every way of changing
// a value with the instrument following, save and export, drag and drop of tones and patches,
// undo while linked, Compare and closing.
#include "app/common/transfer_drag.h"
#include "app/editors/patch_view.h"
#include "app/editors/value_controls.h"
#include "editor_fixture.h"
#include "engine/files/midi_file.h"
#include "engine/params/display_rules.h"
#include "engine/params/param_tables.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QUndoStack>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace orvex {
namespace {

using testing::CleanPatch;
using testing::TestHost;

using testing::WaitFor;

// Drives one editor window built on a fake host and reads the outcome in three places: the
// window's own widgets, the patch being edited, and the bytes and notes the host's link has taken
// in. A test opens a patch, ticks the linked box if the instrument is to follow, then edits by
// mouse, key or a direct commit. Linking sends the whole patch once, and later edits then go out
// as single values. Scripted dialog answers and file names have to be set before the action that
// asks for them. Widgets are found by object name, so renaming a control breaks these tests.
template <typename T = QWidget>
T* Child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A missing or
    // differently typed child is therefore reported by name, and the caller still gets null.
    EXPECT_NE(c, nullptr) << name;
    return c;
}

class PatchViewTest : public ::testing::Test {
protected:
    // Declared before the view, so it is destroyed after it: the editor is built on this host and
    // must not outlive it.
    TestHost host;
    std::unique_ptr<PatchView> view;
    // What the program's own linked setting is said to be. It is separate from the editor's check
    // box, and has to be set before Open for the new window to start with it.
    bool linked = false;
    int padOpened = 0;

    // The first callback counts requests for the pad instead of opening one, and the second is
    // left empty. The third reads the flag at the moment it is called, not when the links are
    // made.
    EditorLinks Links() {
        return EditorLinks{[this] { ++padOpened; }, {}, [this] { return linked; }};
    }

    // The patch is offered before the window is built, because the constructor takes it from the
    // host. The defaults open an ordinary patch; origin 4 with part 2, for example, makes a
    // performance part of it.
    PatchView& Open(const Bytes& patch, int origin = 1, int part = 0, int channel = 0) {
        host.OfferPatch(patch, origin, part, channel);
        // The old window goes before the new one is built, so its viewer number is free again. A
        // second Open in the same test is therefore titled #1, not #2.
        view.reset();
        auto* w = new PatchView(host, Links());
        // The unique_ptr owns the window. If closing also deleted it, the pointer would dangle and
        // the window would be deleted twice.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        view.reset(w);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }

    // A user's click on a value cell of the shown grid.
    void ClickCell(int row, int column, Qt::MouseButton button = Qt::LeftButton) {
        ParamGrid* grid = view->Grid(view->Section());
        const QModelIndex index = grid->model()->index(row, column);
        // Scrolling comes before the rectangle is taken: a row out of sight has its rectangle
        // outside the viewport, and the click would miss it.
        grid->scrollTo(index);
        QTest::mouseClick(grid->viewport(), button, {}, grid->visualRect(index).center());
    }
    // Goes through the check box, so its toggle handling runs as for a user. With an output open
    // this sends the whole patch; ticking an already ticked box does nothing.
    void Link() { Child<QCheckBox>(view.get(), "chkLinked")->setChecked(true); }
    QString CellText(int row, int column) {
        ParamGrid* grid = view->Grid(view->Section());
        return grid->model()->index(row, column).data().toString();
    }
    // Looks among the top-level windows, since a popup menu is one, and asks for a visible one
    // because a closed menu may exist until events are processed. Null means that no such menu is
    // open.
    QMenu* OpenMenu(const char* name) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String(name) && w->isVisible()) {
                return qobject_cast<QMenu*>(w);
            }
        }
        return nullptr;
    }
    // What lblParmName shows for a selected parameter.
    QString Named(int grid, int row, int tone = 0) {
        const QString name = QString::fromStdString(view->Model().RowName(grid, row));
        // Tone 0 means a section without tones, whose label is the bare name. Row 127 of tone 3
        // gives "Reverb send level  (tone 3)", with two blanks before the bracket.
        return tone > 0 ? name + QStringLiteral("  (tone %1)").arg(tone) : name;
    }
    QString ShownName() { return Child<QLabel>(view.get(), "lblParmName")->text(); }
    // The scroll bar's state is read for the whole group of value controls.
    bool ValueControlsOn() { return Child(view.get(), "hscParm")->isEnabled(); }
    // The angle is in Qt's eighths of a degree, so 120 is one notch of a common wheel and 60 half
    // a notch. The event goes straight to the given widget, wherever the real pointer is.
    void Wheel(QWidget* over, int angle) {
        const QPointF at(over->width() / 2.0, over->height() / 2.0);
        QWheelEvent e(at, over->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(over, &e);
    }
};

// Regression: moving with the arrow keys, opening the editor or a GOTO jump made a cell current
// while the value controls said "Controller section" and stayed off, and the picture went.
TEST_F(PatchViewTest, TheCurrentCellIsTheSelectedParameterHoweverItWasReached) {
    Open(CleanPatch());
    ParamGrid* tones = view->Grid(GridTones);
    EXPECT_EQ(ShownName(), Named(GridTones, 0, 1)) << "opening";
    // From row 0 of tone 1, one key down and one right lead to row 1 of tone 2. No click is
    // involved, so the label can follow only from the change of current cell.
    QTest::keyClick(tones, Qt::Key_Down);
    QTest::keyClick(tones, Qt::Key_Right);
    EXPECT_EQ(ShownName(), Named(GridTones, 1, 2)) << "the arrow keys";
    EXPECT_TRUE(ValueControlsOn());
    EXPECT_EQ(Child<QLineEdit>(view.get(), "lblNum")->text().toInt(),
              view->Model().GetParamValue({GridTones, 1, 2}));

    view->GotoToneSection(4); // Pitch
    EXPECT_EQ(ShownName(), Named(GridTones, 60, 2)) << "GOTO keeps the tone";
    // Guards the steps below: they prove something about the picture only while row 69 has an
    // envelope. Nine keys down from row 60, where the jump landed, reach it.
    ASSERT_NE(EnvelopeOfRow(69), EnvelopeKind::None);
    for (int k = 0; k < 9; ++k) {
        QTest::keyClick(tones, Qt::Key_Down);
    }
    EXPECT_EQ(ShownName(), Named(GridTones, 69, 2));
    EXPECT_TRUE(Child(view.get(), "picEnvelope")->isVisible()) << "the picture follows the keys";

    // The name column holds no value: nothing is selected there.
    QTest::keyClick(tones, Qt::Key_Left);
    QTest::keyClick(tones, Qt::Key_Left);
    EXPECT_EQ(ShownName(), QStringLiteral("Controller section"));
    EXPECT_FALSE(ValueControlsOn());
    EXPECT_FALSE(Child(view.get(), "picEnvelope")->isVisible());

    // Another section: its current cell, the first one at first.
    QTest::mouseClick(Child(view.get(), "cmdCommon"), Qt::LeftButton);
    EXPECT_EQ(ShownName(), Named(GridCommon, 0));
    EXPECT_TRUE(ValueControlsOn());
    QTest::keyClick(view->Grid(GridCommon), Qt::Key_PageDown);
    // How far a page goes depends on the grid's height, so the row is read back instead of being
    // written as a number. It is also what the return to this section is compared with.
    const int row = view->Grid(GridCommon)->CurrentRow();
    EXPECT_GT(row, 0);
    EXPECT_EQ(ShownName(), Named(GridCommon, row));
    QTest::mouseClick(Child(view.get(), "cmdTones"), Qt::LeftButton);
    QTest::mouseClick(Child(view.get(), "cmdCommon"), Qt::LeftButton);
    EXPECT_EQ(ShownName(), Named(GridCommon, row)) << "back where it was";
}

TEST_F(PatchViewTest, TheMenuKeyAndShiftF10OpenTheSetMenuOfTheCurrentCell) {
    Open(CleanPatch());
    Link();
    ParamGrid* tones = view->Grid(GridTones);
    // Items count from 0 in the order min, lo/mid, Mid, mid/hi, MAX, so item 2 of a 0-127 row
    // gives 64 and item 4 gives 127.
    const struct {
        int tone;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int item, value;
    } cases[] = {{1, Qt::Key_Menu, Qt::NoModifier, 2, 64},
                 {3, Qt::Key_F10, Qt::ShiftModifier, 4, 127}};
    for (const auto& c : cases) {
        tones->SetCurrentCell(126, c.tone); // chorus send level, 0-127
        QTest::keyClick(tones, c.key, c.modifiers);
        QMenu* menu = OpenMenu("mnuSET");
        ASSERT_NE(menu, nullptr) << "tone " << c.tone;
        EXPECT_EQ(testing::SetMenuValues(menu).size(), 5);
        // The action is fetched while the menu is open and triggered after it closes, so the
        // choice must still work once the menu is hidden. It must not be kept past the next event
        // processing, when closed menus go.
        QAction* item = testing::SetMenuValues(menu).at(c.item);
        menu->close();
        item->trigger();
        // Row 126 is kept at offset 0x7F (127) of the tone's block. The later rows used here are
        // shifted by one in this way: row 80 is at 0x51 and row 127 at 0x80.
        EXPECT_EQ(host.link.TempPatchByte(c.tone, 0x7F), c.value) << "tone " << c.tone;
    }
    // Without this a closed menu could linger into the two checks that no menu opens.
    QApplication::processEvents(); // the closed menus go
    QTest::keyClick(tones, Qt::Key_F10);
    EXPECT_EQ(OpenMenu("mnuSET"), nullptr) << "F10 alone is not the menu";
    tones->SetCurrentCell(126, 0);
    QTest::keyClick(tones, Qt::Key_Menu);
    EXPECT_EQ(OpenMenu("mnuSET"), nullptr) << "a name cell has no values to offer";
}

TEST_F(PatchViewTest, ANumberTypedInTheValueBoxAndTheWheelOverTheControlsSetTheValue) {
    Open(CleanPatch());
    Link();
    ClickCell(126, 2); // tone 2 chorus send level, 0-127, at 0
    auto* box = Child<QLineEdit>(view.get(), "lblNum");
    const struct {
        const char* typed;
        int value;
    } typed[] = {{"77", 77}, {"500", 127}, {"-3", 0}, {"", 0}, {"12", 12}};
    // Each text is checked in the patch, in the instrument and in the box itself. 500 is held to
    // the row's maximum and shown as 127, -3 is raised to 0, and the box is rewritten with the
    // value really stored.
    for (const auto& t : typed) {
        box->setFocus();
        box->setText(QString::fromLatin1(t.typed));
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(view->Model().GetParamValue({GridTones, 126, 2}), t.value) << t.typed;
        EXPECT_EQ(host.link.TempPatchByte(2, 0x7F), t.value) << t.typed;
        EXPECT_EQ(box->text(), QString::number(t.value)) << t.typed;
    }
    // Escape, or leaving the box, keeps the value.
    box->setText(QStringLiteral("99"));
    // The 99 was put in the box but never entered, so Escape brings back the 12 stored by the last
    // case.
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(box->text(), QStringLiteral("12"));
    EXPECT_EQ(view->Model().GetParamValue({GridTones, 126, 2}), 12);
    // Typed key by key, only a minus first and up to five digits get in; Enter leaves the box
    // selected, so the next number replaces it.
    box->setFocus();
    box->clear();
    // Key by key the box's input check applies, which setText passes by. The x is dropped and so
    // is the second minus, which is not in front, leaving -4; Enter then raises that to 0.
    QTest::keyClicks(box, "-x4-");
    EXPECT_EQ(box->text(), QStringLiteral("-4"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(view->Model().GetParamValue({GridTones, 126, 2}), 0);
    // Typed over the selected text left by Enter. The letter is dropped and the digits stop at
    // five, giving 12345, which is above the range and is stored as 127.
    QTest::keyClicks(box, "1a2345678");
    EXPECT_EQ(box->text(), QStringLiteral("12345"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(view->Model().GetParamValue({GridTones, 126, 2}), 127);
    QTest::keyClicks(box, "12");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(host.link.TempPatchByte(2, 0x7F), 12);

    // One wheel notch is one step, over any of the value controls; a fine wheel adds up.
    const int undoSteps = view->UndoStack()->count();
    Wheel(Child(view.get(), "hscParm"), 120);
    EXPECT_EQ(host.link.TempPatchByte(2, 0x7F), 13);
    // Two notches in one event: the value goes from 13 to 11 at once, and that makes one undo
    // step, not two.
    Wheel(Child(view.get(), "lblParm"), -240);
    EXPECT_EQ(host.link.TempPatchByte(2, 0x7F), 11);
    Wheel(box, 60);
    EXPECT_EQ(host.link.TempPatchByte(2, 0x7F), 11) << "half a notch";
    // The second half completes the notch begun by the first, so the value moves from 11 to 12.
    // The remainder has to be kept between events for this to work.
    Wheel(box, 60);
    EXPECT_EQ(host.link.TempPatchByte(2, 0x7F), 12);
    // Three steps for four events: one up, two down and one up. The first half notch changed
    // nothing and must leave no empty step in the history.
    EXPECT_EQ(view->UndoStack()->count(), undoSteps + 3);
    view->UndoStack()->undo();
    EXPECT_EQ(view->Model().GetParamValue({GridTones, 126, 2}), 11);

    // Nothing selected: the wheel and the box do nothing.
    ClickCell(126, 0);
    ASSERT_FALSE(ValueControlsOn());
    EXPECT_FALSE(box->isEnabled());
    Wheel(Child(view.get(), "hscParm"), 120);
    EXPECT_EQ(view->Model().GetParamValue({GridTones, 126, 2}), 11);
}

TEST_F(PatchViewTest, OpensWithCaptionGridsAndLinkedSetting) {
    PatchView& v = Open(CleanPatch("Soft Pad"));
    EXPECT_TRUE(v.Loaded());
    EXPECT_EQ(v.windowTitle(), QStringLiteral("Patch Viewer #1: Soft Pad"));
    EXPECT_EQ(v.Section(), GridTones);
    EXPECT_EQ(v.Grid(GridTones)->model()->rowCount(), 128);
    // One column for the names and one for each of the four tones, so the column number of a value
    // is also its tone number.
    EXPECT_EQ(v.Grid(GridTones)->model()->columnCount(), 5);
    EXPECT_EQ(v.Grid(GridCommon)->model()->rowCount(), 29);
    EXPECT_EQ(v.Grid(GridEfx)->model()->rowCount(), 32);
    EXPECT_TRUE(v.Grid(GridTones)->isVisible());
    EXPECT_FALSE(v.Grid(GridCommon)->isVisible());
    EXPECT_EQ(Child<QLabel>(&v, "lblTones3")->text(), QStringLiteral("TONE 3"));
    // The grid opens on its first cell, and that is the selected parameter.
    EXPECT_EQ(Child<QLabel>(&v, "lblParmName")->text(), Named(GridTones, 0, 1));
    EXPECT_TRUE(Child(&v, "hscParm")->isEnabled());
    EXPECT_TRUE(Child(&v, "cmdList")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(&v, "chkLinked")->isChecked());
    EXPECT_TRUE(host.dialogs.messages.empty());
    // One bit for each open viewer: viewer 1 sets bit 0, giving 1, and viewer 2 adds bit 1, giving
    // 3.
    EXPECT_EQ(host.openMask[0], 1);

    // A second editor takes viewer number 2.
    host.OfferPatch(CleanPatch("Second"));
    PatchView second(host, Links());
    EXPECT_EQ(second.windowTitle(), QStringLiteral("Patch Viewer #2: Second"));
    EXPECT_EQ(host.openMask[0], 3);
}

// Regression: the tone grid's value columns were narrower than its longer texts, so "Pitch LFO 1
// depth" and "Pitch LFO 2 depth" both read "Pitch LFO ..." and long wave names were cut.
TEST_F(PatchViewTest, EveryToneValueTextFitsItsColumn) {
    PatchView& v = Open(CleanPatch("Widths"));
    ParamGrid* grid = v.Grid(GridTones);
    // The room an item view leaves for a cell's text.
    const int margins =
        2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
    const QFontMetrics fm = grid->fontMetrics();
    const WaveCards& cards = host.session.ParameterTables().cards;
    for (int row = 0; row < kPatchToneRows; ++row) {
        const ParamDef& def = PatchToneParams[static_cast<std::size_t>(row)];
        // Goes through every value of every row, since the longest text need not belong to the
        // highest value.
        for (int value = def.min; value <= def.max; ++value) {
            const QString text = QString::fromStdString(PatchToneText(row, value, 0, 1, cards));
            // ASSERT stops at the first text that is too wide, which keeps one narrow column from
            // filling the log with failures.
            ASSERT_LE(fm.horizontalAdvance(text) + margins, grid->columnWidth(1))
                << def.name << ": " << text.toStdString();
        }
    }
    // The labels above the grid have to line up with its columns, so a wider column needs an
    // equally wide label.
    EXPECT_EQ(Child<QLabel>(&v, "lblTones1")->width(), grid->columnWidth(1));
}

TEST_F(PatchViewTest, BadPatchesWarnOrAreRefused) {
    Bytes patch = CleanPatch("Broken");
    // Puts 45 in the EFX type, which the editor does not take: it warns, sets the type to 0 and
    // opens the patch all the same.
    WriteImageValue(patch, PatchEfxParams[0].pos, 1, 45);
    Open(patch);
    EXPECT_EQ(host.dialogs.messages, (std::vector<std::string>{"Warning, patch had some errors."}));
    EXPECT_EQ(view->Model().EfxType(), 0);
    // The corrected patch is not what was loaded: closing it asks.
    host.dialogs.answers = {false};
    EXPECT_FALSE(view->close());
    EXPECT_EQ(host.dialogs.questions, (std::vector<std::string>{"Patch changed. Quit anyway?"}));

    host.dialogs.messages.clear();
    // 300 bytes of 0xF0 cannot be corrected into a patch. Unlike the damaged one above, this
    // leaves the window not loaded, so a caller has to ask Loaded() before using it.
    host.OfferPatch(Bytes(300, 0xF0));
    PatchView refused(host, Links());
    EXPECT_FALSE(refused.Loaded());
    ASSERT_EQ(host.dialogs.messages.size(), 1u);
    EXPECT_NE(host.dialogs.messages[0].find("not a patch"), std::string::npos);
}

TEST_F(PatchViewTest, PartModeFromAPerformancePart) {
    // Origin 4 with part index 2 and channel 2 makes this a part of a performance, which changes
    // the caption from Patch to Part.
    Open(CleanPatch("Bass"), 4, 2, 2);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Part Viewer #1: Bass"));
    // Activation tells the main window the part's channel and performance mode.
    QApplication::setActiveWindow(view.get());
    // Activation reaches the window through the event loop, so the host has to be waited for
    // rather than read at once.
    ASSERT_TRUE(WaitFor([&] { return !host.editModes.empty(); }));
    EXPECT_EQ(host.editModes.back(), EditMode::Performance);
    EXPECT_EQ(host.channels, (std::vector<int>{2}));
    linked = true;
    // Parts count from 0, so index 9 is part 10. It comes from the same origin as the part above
    // but is treated as a patch.
    Open(CleanPatch("Drums"), 4, 9, 9);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Patch Viewer #1: Drums"))
        << "part 10 keeps patch mode";
    EXPECT_TRUE(Child<QCheckBox>(view.get(), "chkLinked")->isChecked())
        << "patch mode takes the program's linked setting";
}

TEST_F(PatchViewTest, EveryValueControlReachesTheInstrumentWhenLinked) {
    Open(CleanPatch());
    Link();
    // The last message is read before any edit, so these 645 bytes can come only from ticking the
    // box.
    EXPECT_EQ(host.link.sent.back().size(), 645u) << "linking sends the whole patch";
    EXPECT_EQ(host.link.TempPatchByte(3, 0x80), 0);

    // Tone 3, "Reverb send level" (row 127): the scroll bar.
    ClickCell(127, 3);
    auto* bar = Child<QScrollBar>(view.get(), "hscParm");
    ASSERT_TRUE(bar->isEnabled());
    EXPECT_EQ(Child<QLabel>(view.get(), "lblParmName")->text(),
              QStringLiteral("Reverb send level  (tone 3)"));
    // Uses the slider action a click on the arrow triggers, so the signals of a user's step are
    // sent.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(host.link.TempPatchByte(3, 0x80), 1);
    // The address is 03 00 15 00: tone 3's block starts at 0x14, and offset 0x80 carries one into
    // that byte. The data byte is 01. Address and data add up to 0x19, and the checksum 0x67
    // brings that to 0x80, whose low seven bits are zero.
    EXPECT_EQ(host.link.sent.back(),
              (Bytes{0xF0, 0x41, 0x10, 0x6A, 0x12, 0x03, 0x00, 0x15, 0x00, 0x01, 0x67, 0xF7}));
    EXPECT_EQ(Child<QLineEdit>(view.get(), "lblNum")->text(), QStringLiteral("1"));
    EXPECT_EQ(CellText(127, 3), QStringLiteral("1"));

    // "+" and "-" in the grid.
    QTest::keyClick(view->Grid(GridTones), Qt::Key_Plus);
    QTest::keyClick(view->Grid(GridTones), Qt::Key_Plus);
    QTest::keyClick(view->Grid(GridTones), Qt::Key_Minus);
    // From 1, two pluses give 3 and one minus gives 2.
    EXPECT_EQ(host.link.TempPatchByte(3, 0x80), 2);

    // The value list: entry 100 is the value 100.
    QTest::mouseClick(Child<QPushButton>(view.get(), "cmdList"), Qt::LeftButton);
    auto* list = Child<QListWidget>(view.get(), "lstParms");
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->count(), 128);
    // At most sixteen rows and the frame: the 128 entries must scroll instead of making a list
    // taller than the screen.
    EXPECT_LE(list->height(), 16 * list->sizeHintForRow(0) + 2 * list->frameWidth());
    QListWidgetItem* item = list->item(100);
    // As in the grid, an item has to be in view before its rectangle can be clicked. The click
    // also has to close the list.
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(host.link.TempPatchByte(3, 0x80), 100);

    // The SET menu of a 0-127 row: min, lo/mid, Mid, mid/hi, MAX.
    ClickCell(126, 2, Qt::RightButton); // tone 2 chorus send
    QMenu* menu = OpenMenu("mnuSET");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(testing::SetMenuTexts(menu), (QStringList{"min", "lo/mid", "Mid", "mid/hi", "MAX"}));
    // Items count from 0, so number 3 is mid/hi, which is 96 in a 0-127 row.
    menu->findChild<QAction*>("mnusSET3")->trigger();
    menu->close();
    EXPECT_EQ(host.link.TempPatchByte(2, 0x7F), 96);

    // A vertical drag of three rows and a bit on tone 1's "TVF Cutoff freq" (row 80).
    ClickCell(80, 1);
    ParamGrid* grid = view->Grid(GridTones);
    // Taken once, before the drag. Every position below is measured from this point, so the
    // distance is counted from the press and not from the previous move.
    const QPoint at = grid->visualRect(grid->model()->index(80, 1)).center();
    const int h = grid->RowHeight();
    // The events are built by hand so that each move carries the held button, which is what makes
    // it a drag; the release carries none.
    auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, grid->viewport()->mapToGlobal(pos), Qt::LeftButton, buttons, {});
        QApplication::sendEvent(grid->viewport(), &e);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    EXPECT_EQ(grid->cursor().shape(), Qt::SizeVerCursor);
    for (int k = 1; k <= 3; ++k) {
        // Each move ends two pixels past a whole row, clear of the boundary. The value goes up by
        // one for each row moved down, so it runs from 0 through 1 and 2 to 3.
        send(QEvent::MouseMove, at + QPoint(0, k * h + 2), Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, at + QPoint(0, 3 * h + 2), Qt::NoButton);
    EXPECT_EQ(host.link.TempPatchByte(1, 0x51), 3);
    EXPECT_EQ(grid->CurrentRow(), 80) << "the drag moves the value, not the cell";
}

TEST_F(PatchViewTest, SetMenuListsShortRangesAndCurvesAreClickable) {
    Open(CleanPatch());
    view->ShowSection(GridCommon);
    ClickCell(6, 1, Qt::RightButton); // Key Assign Mode
    QMenu* menu = OpenMenu("mnuSET");
    ASSERT_NE(menu, nullptr);
    // A range this short is listed value by value under the names of its values, instead of the
    // five marks of a 0-127 row.
    ASSERT_EQ(testing::SetMenuValues(menu).size(), 2);
    EXPECT_EQ(testing::SetMenuValues(menu)[0]->text(), QStringLiteral("POLY"));
    EXPECT_EQ(testing::SetMenuValues(menu)[1]->text(), QStringLiteral("SOLO"));
    testing::SetMenuValues(menu)[1]->trigger();
    menu->close();
    // The value sits in column 1 of the grid but is addressed with 0, because the common section
    // has no tones.
    EXPECT_EQ(view->Model().GetParamValue({GridCommon, 6, 0}), 1);

    // Structure type rows show their diagram.
    ClickCell(23, 1);
    QTest::keyClick(view->Grid(GridCommon), Qt::Key_Plus);
    EXPECT_TRUE(Child(view.get(), "picWav1")->isVisible());

    view->ShowSection(GridTones);
    ClickCell(85, 2); // TVF ENV velo.curve
    EXPECT_TRUE(Child(view.get(), "picCurves")->isVisible());
    // Clicking a curve's picture label chooses it: label 4 stores 4, as if the value had been
    // typed.
    QTest::mouseClick(Child(view.get(), "lblCurve4"), Qt::LeftButton);
    EXPECT_EQ(view->Model().GetParamValue({GridTones, 85, 2}), 4);
    ClickCell(110, 2); // TVA ENV time T2
    EXPECT_TRUE(Child(view.get(), "picEnvelope")->isVisible());
    ClickCell(110, 0); // the name column: deselected, no picture
    EXPECT_FALSE(Child(view.get(), "picEnvelope")->isVisible());
    EXPECT_EQ(Child<QLabel>(view.get(), "lblParmName")->text(),
              QStringLiteral("Controller section"));
}

TEST_F(PatchViewTest, UndoWhileLinkedSendsTheRestoredValueAndADragIsOneStep) {
    Open(CleanPatch());
    Link();
    ClickCell(127, 3);
    view->CommitValue(100);
    EXPECT_EQ(host.link.TempPatchByte(3, 0x80), 100);
    EXPECT_TRUE(view->Model().IsChanged());
    view->UndoStack()->undo();
    EXPECT_EQ(host.link.TempPatchByte(3, 0x80), 0) << "the instrument follows the undo";
    // The patch counts as changed by comparison with its clean copy, so undoing the sole edit
    // makes it unchanged again.
    EXPECT_FALSE(view->Model().IsChanged()) << "back at the clean copy";
    EXPECT_EQ(CellText(127, 3), QStringLiteral("0"));
    QTest::keyClick(view.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(host.link.TempPatchByte(3, 0x80), 100);

    // One drag: many values, one step.
    const int before = view->UndoStack()->count();
    for (int v = 10; v <= 40; ++v) {
        // The 31 values from 10 to 40 share the same second argument, and that joins them into one
        // step. Commits without it stay apart. Undo therefore goes back to 100, the value before
        // the drag, and not to 39.
        view->CommitValue(v, 77);
    }
    EXPECT_EQ(view->UndoStack()->count(), before + 1);
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(host.link.TempPatchByte(3, 0x80), 100);

    // The EFX type switch is one step; undo brings type and slots back.
    view->ShowSection(GridEfx);
    ClickCell(0, 1);
    view->CommitValue(13);
    // The names of the EFX rows depend on the type, so one commit renames the rows below it. Undo
    // has to bring back the type, the values and the names together.
    EXPECT_EQ(view->Model().RowName(GridEfx, 1), "EFX:Filter Type");
    EXPECT_EQ(CellText(1, 0), QStringLiteral("EFX:Filter Type"));
    view->UndoStack()->undo();
    // Offset 0x0C of the common block comes right after the twelve name bytes, 0 to 11, and holds
    // the EFX type.
    EXPECT_EQ(host.link.TempPatchByte(0, 0x0C), 0);
    EXPECT_EQ(CellText(1, 0), QStringLiteral("EFX:Lo Freq [Hz]"));
}

TEST_F(PatchViewTest, NameBoxStoresOnEnterAndRestoresOnEscape) {
    Open(CleanPatch("Old"));
    Link();
    auto* name = Child<QLineEdit>(view.get(), "txtPatch");
    EXPECT_EQ(name->maxLength(), 12);
    name->setFocus();
    name->setText(QStringLiteral("Warm Brass"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Patch Viewer #1: Warm Brass"));
    EXPECT_EQ(host.link.TempPatchByte(0, 0), 'W');
    // "Warm Brass" has ten letters, so the last two of the twelve name bytes are blanks. A shorter
    // name has to overwrite the whole field, or letters of the old one would remain.
    EXPECT_EQ(host.link.TempPatchByte(0, 11), ' ');
    name->setText(QStringLiteral("Discarded"));
    QTest::keyClick(name, Qt::Key_Escape);
    // Escape puts back the stored name with its padding, twelve characters, while the caption
    // shows it trimmed.
    EXPECT_EQ(name->text(), QStringLiteral("Warm Brass  "));
    EXPECT_TRUE(view->Grid(GridTones)->hasFocus());
    view->UndoStack()->undo();
    EXPECT_EQ(view->Model().TrimmedName(), "Old");
}

TEST_F(PatchViewTest, SavesSysExAndMidiAndCleansTheChangedState) {
    testing::TempDir dir;
    Open(CleanPatch("Saved"));
    ClickCell(127, 1);
    view->CommitValue(50);
    host.dialogs.files = {dir.File("patch.syx")};
    QTest::mouseClick(Child(view.get(), "cmdSave"), Qt::LeftButton);
    const Bytes syx = testing::ReadFile(dir.File("patch.syx"));
    EXPECT_EQ(syx, view->Model().PatchDump());
    // Five bytes, F0 41 10 6A 12, come before the address, so index 5 is its first byte.
    EXPECT_EQ(syx[5], 0x03) << "addressed to the temporary patch";
    // A successful save makes the saved state the new clean copy; closing now would not ask.
    EXPECT_FALSE(view->Model().IsChanged());
    EXPECT_EQ(host.dialogs.fileTitles.back(), "Save Patch");
    EXPECT_EQ(host.dialogs.suggestions, std::vector<std::string>{"Saved"}); // its name

    // The ending decides the format, in capitals or small letters, and a MIDI export is confirmed
    // by a question first.
    host.dialogs.files = {dir.File("patch.MID")};
    host.dialogs.answers = {true};
    QTest::mouseClick(Child(view.get(), "cmdSave"), Qt::LeftButton);
    EXPECT_EQ(host.dialogs.questions.back(), "Export Patch as MIDI Format 0?");
    const Bytes mid = testing::ReadFile(dir.File("patch.MID"));
    const std::string text(mid.begin(), mid.end());
    EXPECT_EQ(text.substr(0, 4), "MThd");
    EXPECT_NE(text.find("JV2080 Patch /Temp:Patch / Ch.1 / Saved"), std::string::npos);
    testing::ScriptedDialogs quiet;
    // The way back: taking the SysEx out of the MIDI file must give the same bytes as the direct
    // save, so the wrapping loses nothing.
    ASSERT_TRUE(ExtractSysExFromMidiFile(dir.File("patch.MID"), dir.File("back.syx"), quiet).ok);
    EXPECT_EQ(testing::ReadFile(dir.File("back.syx")), syx);

    // No to the question writes nothing.
    host.dialogs.files = {dir.File("other.mid")};
    host.dialogs.answers = {false};
    QTest::mouseClick(Child(view.get(), "cmdSave"), Qt::LeftButton);
    EXPECT_FALSE(std::filesystem::exists(dir.File("other.mid")));
}

TEST_F(PatchViewTest, ToneDropAsksAndCopiesAndAPatchDropReplacesTheImage) {
    Open(CleanPatch("Target"));
    host.OfferPatch(CleanPatch("Source"));
    PatchView source(host, Links());
    source.Grid(GridTones)->SetCurrentCell(80, 2);
    // This window is never shown and cannot be clicked, so the signal a click would send is raised
    // by hand to select the cell.
    source.Grid(GridTones)->cellChosen(80, 2);
    source.CommitValue(99);

    // A tone's record: the 140-byte message, the tone number and its patch's name.
    const TransferRecord tone = source.ToneRecord(2);
    EXPECT_EQ(tone.kind, AreaPatchTone);
    EXPECT_EQ(tone.part, 2);
    // Eleven bytes frame the data: start, four header bytes, four address bytes, checksum and end.
    // That leaves 129, which are the offsets 0 to 0x80 of one tone.
    EXPECT_EQ(tone.data.size(), 140u);
    EXPECT_EQ(tone.label, "Source      ");
    EXPECT_EQ(tone.originWindow, &source);

    EXPECT_FALSE(source.Accepts(tone, 2)) << "the same tone of the same window";
    EXPECT_TRUE(source.Accepts(tone, 3));
    EXPECT_FALSE(view->Accepts(tone, 0)) << "a tone is taken on a tone label only";
    EXPECT_TRUE(view->Accepts(source.PatchRecord(), 0)) << "a patch from another window";
    EXPECT_FALSE(source.Accepts(source.PatchRecord(), 0)) << "its own patch";

    Link();
    host.dialogs.answers = {true};
    // The second argument is the label dropped on, so tone 2 of the source goes to tone 4 here.
    // The names in the question keep their padding to twelve characters.
    view->DropRecord(tone, 4);
    EXPECT_EQ(host.dialogs.questions.back(),
              "Replace TONE 4 of Target      \nwith TONE 2 of Source      ?");
    EXPECT_EQ(view->Model().GetParamValue({GridTones, 80, 4}), 99);
    EXPECT_EQ(host.link.sent.back().size(), 645u) << "sends the whole patch when linked";
    EXPECT_EQ(host.link.TempPatchByte(4, 0x51), 99);

    host.dialogs.answers = {true};
    view->DropRecord(view->ToneRecord(4), 1);
    // Within one window the patch names would be the same, so the question gives just the tone
    // numbers.
    EXPECT_EQ(host.dialogs.questions.back(), "Replace TONE 1 with TONE 4?");

    // A patch from another window replaces the image, switches linked off and is one undo step.
    view->DropRecord(source.PatchRecord(), 0);
    EXPECT_EQ(view->Model().TrimmedName(), "Source");
    EXPECT_FALSE(Child<QCheckBox>(view.get(), "chkLinked")->isChecked());
    // The dropped patch becomes the clean copy, so closing straight after the drop would not ask.
    EXPECT_FALSE(view->Model().IsChanged());
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Patch Viewer #1: Source"));
    view->UndoStack()->undo();
    EXPECT_EQ(view->Model().TrimmedName(), "Target");

    // A payload that is not a patch changes nothing.
    TransferRecord junk = source.PatchRecord();
    // Keeps the record's kind and origin but cuts its data to 100 bytes, so it can be refused for
    // nothing but its contents.
    junk.data.resize(100);
    view->DropRecord(junk, 0);
    EXPECT_EQ(view->Model().TrimmedName(), "Target");
    EXPECT_NE(host.dialogs.messages.back().find("not a patch"), std::string::npos);
}

TEST_F(PatchViewTest, CompareSendsTheCleanCopyWhileHeld) {
    Open(CleanPatch());
    Link();
    ClickCell(100, 1); // TVA tone level
    view->CommitValue(90);
    auto* compare = Child<QPushButton>(view.get(), "cmdCompare");
    // Earlier notes are cleared so that the list holds just what holding the button causes.
    host.link.notes.clear();
    QTest::mousePress(compare, Qt::LeftButton);
    // The clean patch has this level at 0. Holding the button changes what the instrument has but
    // not the edit in the editor, which is why 90 can be sent again on release.
    EXPECT_EQ(host.link.TempPatchByte(1, 0x65), 0) << "the original";
    EXPECT_EQ(host.link.notes, (std::vector<int>{0x90})) << "the test note sounds while held";
    QTest::mouseRelease(compare, Qt::LeftButton);
    EXPECT_EQ(host.link.TempPatchByte(1, 0x65), 90) << "the edit again";
    // A release is recorded as the negative of the note-on status, so a matching pair shows that
    // the note does not hang.
    EXPECT_EQ(host.link.notes, (std::vector<int>{0x90, -0x90}));
    {
        // Keeps the session busy until the end of this block, as a running transfer would. Both
        // press and release must then do nothing; a note alone would sound with the wrong patch
        // loaded.
        TransferLock busy = host.session.TryLock(TransferMode::Sending);
        const std::size_t sent = host.link.sent.size();
        QTest::mousePress(compare, Qt::LeftButton);
        QTest::mouseRelease(compare, Qt::LeftButton);
        EXPECT_EQ(host.link.sent.size(), sent) << "only while idle";
        EXPECT_EQ(host.link.notes.size(), 2u) << "and no note alone";
    }
}

TEST_F(PatchViewTest, AFailedSaveOrSendLosesNothing) {
    testing::TempDir dir;
    Open(CleanPatch("Kept"));
    ClickCell(127, 2);
    view->CommitValue(7);
    host.dialogs.files = {dir.Path().string()}; // a folder cannot be written as a file
    QTest::mouseClick(Child(view.get(), "cmdSave"), Qt::LeftButton);
    EXPECT_FALSE(host.dialogs.messages.empty()) << "the writer said why";
    // The clean copy may move on only after the file is really written, or closing would drop the
    // edit without asking.
    EXPECT_TRUE(view->Model().IsChanged()) << "still unsaved";
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path()));

    // Linking sends the patch with the 7 in it, which is why 7 is what the instrument keeps while
    // sends fail.
    Link();
    host.link.failSends = true;
    view->CommitValue(9);
    QTest::mouseClick(Child(view.get(), "cmdSend"), Qt::LeftButton);
    EXPECT_EQ(view->Model().GetParamValue({GridTones, 127, 2}), 9);
    EXPECT_EQ(host.link.TempPatchByte(2, 0x80), 7) << "nothing arrived";
    host.link.failSends = false;
    view->CommitValue(11);
    EXPECT_EQ(host.link.TempPatchByte(2, 0x80), 11);
    view->UndoStack()->undo();
    // The 9 never arrived when it was made, yet it stands in the history: undoing 11 sends it now.
    EXPECT_EQ(host.link.TempPatchByte(2, 0x80), 9) << "the edit made while sending failed is kept";
}

TEST_F(PatchViewTest, ClosedOutputSendsNothingAndLosesNoEdit) {
    Open(CleanPatch());
    // -1 means that no output is open. It is set before linking, because ticking the box would
    // otherwise send the whole patch and the list would not be empty.
    host.link.output = -1;
    Link();
    ClickCell(127, 3);
    view->CommitValue(64);
    QTest::mouseClick(Child(view.get(), "cmdSend"), Qt::LeftButton);
    EXPECT_TRUE(host.link.sent.empty());
    EXPECT_EQ(view->Model().GetParamValue({GridTones, 127, 3}), 64);
}

TEST_F(PatchViewTest, TestNoteSectionsGotoAndClosing) {
    Open(CleanPatch(), 1, 0, 5);
    auto* test = Child(view.get(), "cmdTest");
    QTest::mousePress(test, Qt::LeftButton);
    QTest::mouseRelease(test, Qt::LeftButton);
    // Channels count from 0: channel 5 gives the note-on status 0x90 + 5 = 0x95.
    EXPECT_EQ(host.link.notes, (std::vector<int>{0x95, -0x95}));
    QTest::mousePress(test, Qt::RightButton);
    EXPECT_EQ(padOpened, 1);

    QTest::mousePress(Child(view.get(), "cmdTones"), Qt::RightButton);
    QMenu* gotoMenu = OpenMenu("mnuGOTO");
    ASSERT_NE(gotoMenu, nullptr);
    EXPECT_EQ(gotoMenu->actions().size(), 7);
    gotoMenu->findChild<QAction*>("mnusGOTO5")->trigger(); // TVF
    gotoMenu->close();
    // The jump puts the first TVF row at the top of the grid instead of merely bringing it into
    // view.
    EXPECT_EQ(view->Grid(GridTones)->TopRow(), 79);
    QTest::mouseClick(Child(view.get(), "cmdEFX"), Qt::LeftButton);
    EXPECT_EQ(view->Section(), GridEfx);
    EXPECT_TRUE(Child(view.get(), "lblValue")->isVisible());
    EXPECT_FALSE(Child(view.get(), "lblTones1")->isVisible());

    view->SetVisibleRows(20);
    EXPECT_EQ(view->VisibleRows(), 20);
    view->SetVisibleRows(3);
    EXPECT_EQ(view->VisibleRows(), 12) << "never shorter than at opening";

    ClickCell(16, 1);
    view->CommitValue(5);
    host.dialogs.answers = {false};
    // close() returns false when the answer is no: the window stays, its edit is kept and the host
    // is told of the refusal.
    EXPECT_FALSE(view->close());
    EXPECT_EQ(host.dialogs.questions.back(), "Patch changed. Quit anyway?");
    EXPECT_EQ(host.closeRefused, 1);
    host.dialogs.answers = {true};
    EXPECT_TRUE(view->close());
    EXPECT_EQ(host.openMask[0], 0) << "the viewer number is given back";
}

// Regression: the GOTO menu and a tone's switch needed the mouse.
TEST_F(PatchViewTest, TheGotoMenuAndATonesSwitchWithoutTheMouse) {
    Open(CleanPatch());
    Link();
    QWidget* tones = Child(view.get(), "cmdTones");
    // Both usual ways to ask for a context menu from the keyboard. Each menu is closed before the
    // next key, so the second cannot pass because of the first.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers{}},
          std::pair{Qt::Key_F10, Qt::KeyboardModifiers{Qt::ShiftModifier}}}) {
        QTest::keyClick(tones, key, modifiers);
        QMenu* gotoMenu = OpenMenu("mnuGOTO");
        ASSERT_NE(gotoMenu, nullptr) << key;
        gotoMenu->close();
    }
    // The tone labels are Tab stops; Space switches the tone, as a double click does.
    auto* label = Child<QLabel>(view.get(), "lblTones3");
    EXPECT_EQ(label->focusPolicy(), Qt::TabFocus);
    ASSERT_FALSE(view->Model().ToneOn(3));
    QTest::keyClick(label, Qt::Key_Space);
    EXPECT_TRUE(view->Model().ToneOn(3));
    EXPECT_EQ(host.link.TempPatchByte(3, 0x00), 1);
    // Return works like Space and switches the same tone off again. Each switch is an undo step of
    // its own, which makes the two counted below.
    QTest::keyClick(label, Qt::Key_Return);
    EXPECT_FALSE(view->Model().ToneOn(3));
    EXPECT_EQ(view->UndoStack()->count(), 2);
}

TEST_F(PatchViewTest, ToneLabelDoubleClickAndTheSizeGrip) {
    Open(CleanPatch());
    Link();
    auto* label = Child<QLabel>(view.get(), "lblTones2");
    EXPECT_TRUE(view->Model().ToneOn(2) == false); // the clean patch has every tone off
    QTest::mouseDClick(label, Qt::LeftButton);
    EXPECT_TRUE(view->Model().ToneOn(2));
    EXPECT_EQ(host.link.TempPatchByte(2, 0x00), 1);
    EXPECT_EQ(CellText(0, 2), QStringLiteral("ON"));
    view->UndoStack()->undo();
    EXPECT_EQ(host.link.TempPatchByte(2, 0x00), 0);

    // Three rows and a bit lower: three more rows; shorter than at opening: no change.
    QWidget* grip = Child(view.get(), "imgSize");
    const int rowHeight = view->Grid(GridTones)->RowHeight();
    const int before = view->height();
    QTest::mousePress(grip, Qt::LeftButton, {}, QPoint(4, 4));
    // Three and a half rows down gives three: the part row is dropped and the height grows by
    // whole rows, from 12 rows to 15.
    QTest::mouseRelease(grip, Qt::LeftButton, {}, QPoint(4, 4 + 3 * rowHeight + rowHeight / 2));
    EXPECT_EQ(view->VisibleRows(), 15);
    EXPECT_EQ(view->height(), before + 3 * rowHeight);
    QTest::mousePress(grip, Qt::LeftButton, {}, QPoint(4, 4));
    // Ten rows up from 15 would leave 5, so the size stops at the 12 rows the window opened with.
    QTest::mouseRelease(grip, Qt::LeftButton, {}, QPoint(4, 4 - 10 * rowHeight));
    EXPECT_EQ(view->VisibleRows(), 12);
}

TEST_F(PatchViewTest, EveryControlIsReachedWithTab) {
    Open(CleanPatch());
    // Qt has no focus widget while no window of the program is active, and the walk below reads it
    // at every step.
    QApplication::setActiveWindow(view.get());
    ClickCell(3, 1);
    // Two commits and one undo leave one step on each side. Otherwise one of the two buttons would
    // be disabled, and Tab passes over disabled controls.
    view->CommitValue(1);
    view->CommitValue(2);
    view->UndoStack()->undo(); // both undo and redo have something to do now
    auto* name = Child<QLineEdit>(view.get(), "txtPatch");
    name->setFocus();
    QStringList reached;
    // 24 steps are more than the 15 names looked for, which leaves room for other stops on the
    // way. The order is not checked, only that each control is met.
    for (int k = 0; k < 24; ++k) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        reached << w->objectName();
        QTest::keyClick(w, Qt::Key_Tab);
    }
    for (const char* control : {"txtPatch", "chkLinked", "cmdUndo", "cmdRedo", "cmdSend", "cmdTest",
                                "cmdCompare", "cmdSave", "cmdClose", "cmdTones", "cmdCommon",
                                "cmdEFX", "lblTones1", "lblTones4", "grdParms0"}) {
        EXPECT_TRUE(reached.contains(QString::fromLatin1(control))) << control;
    }
    // The arrows move between cells.
    ParamGrid* grid = view->Grid(GridTones);
    grid->setFocus();
    grid->SetCurrentCell(5, 1);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(grid->CurrentRow(), 6);
    EXPECT_EQ(grid->CurrentColumn(), 2);
}

} // namespace
} // namespace orvex
