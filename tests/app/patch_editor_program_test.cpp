// The patch editor in the whole program against the in-process virtual JV-2080: a patch received
// from the instrument, opened with Viewer, edited linked in every way while the instrument's
// temporary patch follows, a tone dragged between two editors, an undo the instrument follows,
// and the MIDI pad from a right click on Test.
#include "app/common/transfer_drag.h"
#include "app/editors/patch_view.h"
#include "app/main/shell.h"
#include "app_fixture.h"
#include "support/bytes_text.h"
#include "support/temp_dir.h"

#include "engine/sysex/models.h"

#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace orvex::testing {
namespace {

// In the instrument's seven-bit address bytes the size 00 01 00 00 is 1 * 128 * 128 = 16384
// addresses, so one request from 03 00 00 00 covers the common block and the tone blocks from 03
// 00 10 00 up that TempByte reads.
const Bytes kTempPatchRequest =
    BuildRq1(kDefaultSysExHeader, {0x03, 0x00, 0x00, 0x00}, {0x00, 0x01, 0x00, 0x00});

// Runs a real Shell against the virtual instrument: edits go in through the widgets of the window
// and the editors, and results are read back from the instrument's own memory, so a passing check
// covers the whole sending path.
class PatchEditorProgramTest : public ::testing::Test {
protected:
    // The INI has to be on disk before Start is given its path. It names the virtual instrument
    // for both directions and defines the "Temp patch" macro that ReceiveTempPatch looks up by
    // that text.
    void SetUp() override {
        const std::string text =
            "[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n"
            "SendDelay=5\n[Dump Request Macros]\nTemp patch=" +
            HexText(kTempPatchRequest) + "\n";
        WriteFile(ini, Bytes(text.begin(), text.end()));
        ShellOptions options;
        options.configOption = ini;
        shell.Start(options);
        window = &shell.Window();
    }
    void ReceiveTempPatch() {
        const int index = Find<QComboBox>(window, "lstCmd")->findText("Temp patch");
        ASSERT_GE(index, 0);
        Choose(window, "lstCmd", index);
        Click(window, "cmdExec");
        // The reply comes in asynchronously, so the buffer is measured once the session is idle; a
        // size other than kPatchLength means the dump is incomplete or mixed with other data.
        ASSERT_TRUE(WaitFor([&] { return shell.SharedSession().Idle(); }, 10000));
        ASSERT_EQ(shell.SharedSession().Buffer().Size(), kPatchLength);
    }
    // Slots count from 0 while viewer numbers count from 1, so Editor(0) finds Patch Viewer #1.
    // Hidden editors are passed over, and the result is null when no visible one has that number.
    PatchView* Editor(int slot) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* v = qobject_cast<PatchView*>(w);
            if (v != nullptr && v->isVisible() && v->ViewerNumber() == slot + 1) {
                return v;
            }
        }
        return nullptr;
    }
    // A byte of the instrument's temporary patch: tone 1..4 (0 the common) at a block offset.
    int TempByte(int tone, int offset) {
        // -1 can never equal a data byte, so an address the instrument does not hold fails the
        // comparison in Arrives instead of passing as 0.
        int value = -1;
        shell.VirtualInstrument()->WithInstrument([&](VirtualJv2080& jv, SimTime) {
            // Tone blocks lie two apart in the third address byte, since a tone runs past 128
            // bytes. Tone 3 at offset 0x80 gives 0x10 + 4 + 1 = 0x15 with low byte 0; tone 1 at
            // 0x51 gives 0x10 with low byte 0x51.
            const auto a3 =
                static_cast<std::uint8_t>(tone == 0 ? 0 : 0x10 + 2 * (tone - 1) + offset / 128);
            const auto b = jv.ReadByte({0x03, 0x00, a3, static_cast<std::uint8_t>(offset % 128)});
            value = b ? *b : -1;
        });
        return value;
    }
    // Waits until the instrument holds `value` (sending runs at wire pace).
    bool Arrives(int tone, int offset, int value) {
        return WaitFor([&] { return TempByte(tone, offset) == value; }, 5000);
    }
    // Acts on the grid of the section now shown. The cell is scrolled into view first because
    // visualRect is in viewport coordinates, and a click at the centre of an off-screen cell would
    // miss the viewport.
    void ClickCell(PatchView* v, int row, int column, Qt::MouseButton button = Qt::LeftButton) {
        ParamGrid* grid = v->Grid(v->Section());
        const QModelIndex index = grid->model()->index(row, column);
        grid->scrollTo(index);
        QTest::mouseClick(grid->viewport(), button, {}, grid->visualRect(index).center());
    }

    // The order of these members matters: ini is built from dir and shell from dialogs, and
    // destruction runs backwards, so the shell is gone before the dialogs and the folder are.
    TempDir dir;
    std::string ini = dir.File("Tessaly.INI");
    ScriptedWindowDialogs dialogs;
    Shell shell{dialogs};
    MainWindow* window = nullptr;
};

TEST_F(PatchEditorProgramTest, ViewerOpensTheReceivedPatchAndEveryLinkedEditArrives) {
    ReceiveTempPatch();
    ASSERT_TRUE(Enabled(window, "cmdViewer"));
    Click(window, "cmdViewer");
    PatchView* v = Editor(0);
    ASSERT_NE(v, nullptr);
    std::string name(shell.SharedSession().Buffer().Data().begin() + 9,
                     shell.SharedSession().Buffer().Data().begin() + 21);
    name.erase(name.find_last_not_of(' ') + 1); // the title drops the blanks that pad it
    EXPECT_EQ(v->windowTitle().toStdString(), "Patch Viewer #1: " + name);
    EXPECT_EQ(v->Model().Image(), shell.SharedSession().Buffer().Data());

    Find<QCheckBox>(v, "chkLinked")->setChecked(true);
    // The scroll bar: tone 3's reverb send, one step up.
    ClickCell(v, 127, 3);
    const int start = v->Model().GetParamValue({GridTones, 127, 3});
    const int up = start < 127 ? start + 1 : start - 1;
    Find<QScrollBar>(v, "hscParm")
        ->triggerAction(start < 127 ? QAbstractSlider::SliderSingleStepAdd
                                    : QAbstractSlider::SliderSingleStepSub);
    EXPECT_TRUE(Arrives(3, 0x80, up));
    // "+".
    ClickCell(v, 46, 2); // LFO 1 rate of tone 2
    const int rate = v->Model().GetParamValue({GridTones, 46, 2});
    QTest::keyClick(v->Grid(GridTones), rate < 127 ? Qt::Key_Plus : Qt::Key_Minus);
    EXPECT_TRUE(Arrives(2, 0x2F, rate < 127 ? rate + 1 : rate - 1));
    // The value list.
    ClickCell(v, 80, 1);
    QTest::mouseClick(Find(v, "cmdList"), Qt::LeftButton);
    auto* list = Find<QListWidget>(v, "lstParms");
    ASSERT_TRUE(list->isVisible());
    list->scrollToItem(list->item(17));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(17)).center());
    EXPECT_TRUE(Arrives(1, 0x51, 17));
    // The SET menu: "Mid" of a 0-127 row.
    ClickCell(v, 100, 4, Qt::RightButton);
    QMenu* menu = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("mnuSET") && w->isVisible()) {
            menu = qobject_cast<QMenu*>(w);
        }
    }
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>("mnusSET2")->trigger();
    menu->close();
    EXPECT_TRUE(Arrives(4, 0x65, 64));
    // A vertical drag of two rows on tone 1's resonance.
    ClickCell(v, 82, 1);
    ParamGrid* grid = v->Grid(GridTones);
    const int resonance = v->Model().GetParamValue({GridTones, 82, 1});
    const QPoint at = grid->visualRect(grid->model()->index(82, 1)).center();
    const int dy = resonance <= 125 ? 2 * grid->RowHeight() + 1 : -2 * grid->RowHeight() - 1;
    auto mouse = [&](QEvent::Type type, QPoint pos, Qt::MouseButtons held) {
        QMouseEvent e(type, pos, grid->viewport()->mapToGlobal(pos), Qt::LeftButton, held, {});
        QApplication::sendEvent(grid->viewport(), &e);
    };
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(QEvent::MouseMove, at + QPoint(0, dy / 2), Qt::LeftButton);
    mouse(QEvent::MouseMove, at + QPoint(0, dy), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at + QPoint(0, dy), Qt::NoButton);
    EXPECT_TRUE(Arrives(1, 0x53, resonance + (dy > 0 ? 2 : -2)));

    // Undo the drag (one step): the instrument follows.
    v->UndoStack()->undo();
    EXPECT_TRUE(Arrives(1, 0x53, resonance));
    v->UndoStack()->redo();
    EXPECT_TRUE(Arrives(1, 0x53, resonance + (dy > 0 ? 2 : -2)));
}

TEST_F(PatchEditorProgramTest, ATonesDraggedFromOneEditorToAnother) {
    ReceiveTempPatch();
    Click(window, "cmdViewer");
    PatchView* first = Editor(0);
    ASSERT_NE(first, nullptr);
    // Viewer again: the second editor, with the same patch.
    Click(window, "cmdViewer");
    PatchView* second = Editor(1);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->windowTitle().startsWith(QStringLiteral("Patch Viewer #2: ")));
    // A third time opens no third editor.
    Click(window, "cmdViewer");
    // Hidden editors are left out of the count, so this checks what the user sees: still two after
    // the third click.
    int editors = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        editors += qobject_cast<PatchView*>(w) != nullptr && w->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(editors, 2);

    first->Grid(GridTones)->SetCurrentCell(80, 2);
    // CommitValue is given a value but no cell, so row 80 of tone 2 is chosen first.
    emit first->Grid(GridTones)->cellChosen(80, 2);
    first->CommitValue(5);
    // The drag as the tone label starts it: the record in the session, our MIME type.
    shell.SharedSession().Record() = first->ToneRecord(2);
    QMimeData mime;
    // The MIME data carries just the area number as decimal text; the tone itself travels in the
    // session's record, which therefore has to be filled before the drop.
    mime.setData(QString::fromLatin1(kTransferMimeType), QByteArray::number(int{AreaPatchTone}));
    QWidget* label = Find(second, "lblTones3");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(label, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The answer is queued before the drop is sent, because the replace question may be asked
    // while sendEvent is still running.
    dialogs.answers.push_back(true);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(label, &drop);
    ASSERT_TRUE(WaitFor([&] { return second->Model().GetParamValue({GridTones, 80, 3}) == 5; }));
    ASSERT_FALSE(dialogs.questions.empty());
    EXPECT_EQ(dialogs.questions.back(), "Replace TONE 3 of " + second->Model().NameBytes() +
                                            "\nwith TONE 2 of " + first->Model().NameBytes() + "?");

    // A rhythm set is not taken by a patch editor.
    shell.SharedSession().Record().kind = AreaRhythm;
    QMimeData rhythm;
    rhythm.setData(QString::fromLatin1(kTransferMimeType), QByteArray::number(int{AreaRhythm}));
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &rhythm, Qt::LeftButton, {});
    QApplication::sendEvent(second, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(PatchEditorProgramTest, RightClickOnTestOpensThePad) {
    // Only a press is sent, with no release, so the pad has to open on the press itself.
    QTest::mousePress(Find(window, "cmdTest"), Qt::RightButton);
    QWidget* pad = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("frmMidiPad") && w->isVisible()) {
                pad = w;
            }
        }
        return pad != nullptr;
    }));
    EXPECT_EQ(pad->windowTitle(), QStringLiteral("The Midi Pad"));
    // The first pad is closed so that the search for a visible frmMidiPad below cannot find it and
    // pass without the editor's own Test button having worked.
    pad->close();

    ReceiveTempPatch();
    Click(window, "cmdViewer");
    PatchView* v = Editor(0);
    ASSERT_NE(v, nullptr);
    QTest::mousePress(Find(v, "cmdTest"), Qt::RightButton);
    EXPECT_TRUE(WaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("frmMidiPad") && w->isVisible()) {
                return true;
            }
        }
        return false;
    }));
}

// Regression: the editor was placed while all three grids were still laid out, at a height it
// never opens with, so on a small screen its top went off the screen.
TEST_F(PatchEditorProgramTest, TheEditorOpensWhollyOnTheScreen) {
    ReceiveTempPatch();
    Click(window, "cmdViewer");
    PatchView* v = Editor(0);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    const QRect screen = v->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(v->frameGeometry()))
        << "screen " << screen.width() << "x" << screen.height() << ", editor at "
        << v->frameGeometry().top() << " to " << v->frameGeometry().bottom();
}

// Regression: the pad opened only with the mouse. The menu key on Test opens it too, in the main
// window (where it played a test note instead) and in the patch editor.
TEST_F(PatchEditorProgramTest, TheMenuKeyOnTestOpensThePad) {
    auto padShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("frmMidiPad") && w->isVisible()) {
                return true;
            }
        }
        return false;
    };
    // The key, then the context menu event the window system makes of it.
    auto menuKeyOn = [](QWidget* editor) {
        QWidget* test = Find(editor, "cmdTest");
        test->setFocus();
        QTest::keyPress(test, Qt::Key_Menu);
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, test->rect().center(),
                               test->mapToGlobal(test->rect().center()));
        QApplication::sendEvent(test, &menu);
        QTest::keyRelease(test, Qt::Key_Menu);
    };
    shell.VirtualInstrument()->WithInstrument(
        [](VirtualJv2080& jv, SimTime) { jv.ClearChannelEvents(); });
    menuKeyOn(window);
    ASSERT_TRUE(WaitFor(padShown));
    int notes = 0;
    shell.VirtualInstrument()->WithInstrument([&](VirtualJv2080& jv, SimTime) {
        for (const ChannelEvent& e : jv.ChannelEvents()) {
            notes += (e.status & 0xF0) == 0x90 ? 1 : 0;
        }
    });
    EXPECT_EQ(notes, 0); // no test note
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("frmMidiPad")) {
            w->close();
        }
    }
    ASSERT_FALSE(padShown());

    ReceiveTempPatch();
    Click(window, "cmdViewer");
    PatchView* v = Editor(0);
    ASSERT_NE(v, nullptr);
    menuKeyOn(v);
    EXPECT_TRUE(WaitFor(padShown));
}

} // namespace
} // namespace orvex::testing
