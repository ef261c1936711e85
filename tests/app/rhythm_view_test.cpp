// The rhythm-set editor window, offscreen, in the whole program against the in-process virtual
// JV-2080: receiving a set and opening it from the Viewer, playing notes by click and by arrow
// key, linked edits read back from the instrument, copy and paste of notes between editors, the
// value controls, banks and their set selectors, drops, undo, Save and closing.
#include "app/common/transfer_drag.h"
#include "app/editors/guide_pictures.h"
#include "app/editors/rhythm_view.h"
#include "app/editors/value_controls.h"
#include "app/main/shell.h"
#include "app_fixture.h"
#include "editing/rhythm_fixture.h"
#include "engine/files/sysex_file.h"
#include "engine/instrument/memory_map.h"
#include "engine/sysex/models.h"
#include "support/area_request.h"
#include "support/bytes_text.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>

namespace orvex::testing {
namespace {

// A bank of two valid kits, as user rhythm sets 1 and 2.
Bytes KitBank(const std::string& first, const std::string& second) {
    Bytes bank = ValidKit(first, 0);
    // The first kit goes in as ValidKit delivers it; the second is rebuilt with set number 2, so
    // that the two dumps lie end to end at different places. The numbers 0 and 3 give the kits
    // different contents.
    const Bytes two = BuildRhythmDump(kDefaultSysExHeader, 2, ValidKit(second, 3));
    bank.insert(bank.end(), two.begin(), two.end());
    return bank;
}

// Each test gets a program of its own: SetUp writes a configuration into a temporary directory and
// starts the shell with it. The tests then work the main window and the editors through real mouse
// and key events, and check three places against one another: the widgets, the editor's model and
// the memory of the virtual instrument. Helpers that assert fatally return void, as googletest
// requires, and such an assertion ends the helper, not the test that called it.
class RhythmViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The two port names select the virtual instrument as both input and output. The macro's
        // bytes come from AreaRequest, so the request that ReceiveTempRhythm runs is not a second,
        // hand-written copy of the address and size.
        const std::string text =
            "[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n"
            "SendDelay=1\nPatchDir=" +
            dir.Path().string() +
            "\n\n[Dump Request Macros]\nRhythm set of part 10=" + HexText(AreaRequest(AreaRhythm)) +
            "\n";
        WriteFile(ini, Bytes(text.begin(), text.end()));
        ShellOptions options;
        options.configOption = ini;
        shell.Start(options);
        window = &shell.Window();
    }
    // A test may leave an editor open with unsaved changes, and closing that one asks a question.
    // One yes is queued per visible editor so that each close goes through. This runs while the
    // shell and the session still exist; the members are destroyed after it.
    void TearDown() override {
        for (RhythmView* v : Views()) {
            v->setAttribute(Qt::WA_DeleteOnClose, true);
            dialogs.answers.push_back(true);
            v->close();
        }
        QApplication::processEvents();
        session().Buffer().Clear();
    }

    Session& session() { return shell.SharedSession(); }
    // Callers pass lambdas that fill their own local variables by reference and read them on the
    // next line, so they rely on the action having run by the time this returns.
    void Instrument(const std::function<void(VirtualJv2080&, SimTime)>& action) {
        shell.VirtualInstrument()->WithInstrument(action);
    }
    // The instrument's byte at an address, read in its own thread.
    int InstrumentByte(const Address& a) {
        // An address the instrument has no byte for gives -1, which no byte value equals. A
        // polling test therefore keeps waiting instead of passing by accident.
        int value = -1;
        Instrument([&](VirtualJv2080& jv, SimTime) {
            const auto b = jv.ReadByte(a);
            value = b ? *b : -1;
        });
        return value;
    }
    // The note-ons and note-offs the instrument has heard since the last call.
    std::vector<std::string> HeardNotes() {
        std::vector<std::string> out;
        Instrument([&](VirtualJv2080& jv, SimTime) {
            for (const ChannelEvent& e : jv.ChannelEvents()) {
                // The mask takes off the channel, the low four bits: 99 and 90 hex both count as
                // note-on. Other channel messages are left out of the result.
                if ((e.status & 0xF0) == 0x90 || (e.status & 0xF0) == 0x80) {
                    out.push_back(HexText(Bytes{e.status, e.data1, e.data2}));
                }
            }
            // Reading empties the log, so every event is reported once. A test calls this before
            // an action to drop older notes, and while polling it must add up the partial results
            // itself.
            jv.ClearChannelEvents();
        });
        return out;
    }
    bool Idle() { return session().Idle(); }

    // The request of the configuration, and its answer in the buffer.
    void ReceiveTempRhythm() {
        // An empty buffer: nothing to throw away, and what is there afterwards is the answer.
        session().Buffer().Clear();
        session().BufferChanged();
        const int index = Find<QComboBox>(window, "lstCmd")->findText("Rhythm set of part 10");
        // findText gives -1 when the list has no such entry, which would mean that the macro
        // written in SetUp was not taken up.
        ASSERT_GE(index, 0);
        Choose(window, "lstCmd", index);
        Click(window, "cmdExec");
        // Both conditions are needed. The session may still be idle just after the click, before
        // the exchange begins, and the buffer may hold data while the exchange is still running.
        // The size proves something only because the buffer was emptied above.
        ASSERT_TRUE(WaitFor([&] { return Idle() && session().Buffer().Size() > 0; }, 10000));
    }
    // Puts data into the buffer as if it had been received, without a transfer, and then announces
    // the change so that the main window can judge the new contents before View presses its
    // button.
    void Offer(const Bytes& data) {
        session().Buffer().Replace(Bytes(data));
        session().BufferChanged();
    }
    // Hidden editors are left out, so a closed one that has not been deleted yet does not count.
    // Qt promises no order for its top-level widgets; sorting by instance number makes views[0] a
    // dependable choice.
    std::vector<RhythmView*> Views() {
        std::vector<RhythmView*> out;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* v = qobject_cast<RhythmView*>(w); v != nullptr && v->isVisible()) {
                out.push_back(v);
            }
        }
        std::sort(out.begin(), out.end(), [](RhythmView* a, RhythmView* b) {
            return a->InstanceNumber() < b->InstanceNumber();
        });
        return out;
    }
    // Viewer, as the user presses it; the editor it opened or brought forward.
    RhythmView* View() {
        EXPECT_TRUE(Enabled(window, "cmdViewer"));
        // The editors present before the click are remembered, because a new one is recognised by
        // not being among them. If the click opens none, an existing editor was brought forward
        // and is then the active window.
        const std::vector<RhythmView*> before = Views();
        Click(window, "cmdViewer");
        RhythmView* v = nullptr;
        for (RhythmView* w : Views()) {
            if (std::find(before.begin(), before.end(), w) == before.end()) {
                v = w; // a window newly opened
            }
        }
        if (v == nullptr) {
            v = qobject_cast<RhythmView*>(QApplication::activeWindow());
        }
        // EXPECT is used because a fatal assertion cannot stand in a function that returns a
        // value. On failure the result is null, which is why the tests check it with ASSERT_NE
        // before using it.
        EXPECT_NE(v, nullptr);
        if (v != nullptr) {
            // The clicks that follow are aimed at cell rectangles, so the window has to be on the
            // screen and laid out first.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(v));
        }
        return v;
    }
    RhythmView* Open(const Bytes& data) {
        Offer(data);
        return View();
    }

    static QString Cell(QAbstractItemView* grid, int row, int column) {
        return grid->model()->index(row, column).data().toString();
    }
    // The note counts from 0 and equals the row: note 4 is what the window calls "Note 5". The
    // list is scrolled first because visualRect is relative to the viewport, and the centre of a
    // row scrolled out of sight, such as row 63, would lie outside it.
    static void ClickNote(RhythmView* v, int note, Qt::MouseButton button = Qt::LeftButton) {
        NoteDirectory* dir = v->Directory();
        const QModelIndex at = dir->model()->index(note, 1);
        dir->scrollTo(at);
        QTest::mouseClick(dir->viewport(), button, {}, dir->visualRect(at).center());
    }
    // The same for the parameter grid: the row is a parameter number of the current note, and
    // column 1 is its value. Scrolling has to come before the rectangle is asked for.
    static void ClickValue(RhythmView* v, int row, Qt::MouseButton button = Qt::LeftButton) {
        ParamGrid* grid = v->Grid();
        const QModelIndex at = grid->model()->index(row, 1);
        grid->scrollTo(at);
        QTest::mouseClick(grid->viewport(), button, {}, grid->visualRect(at).center());
    }
    // An open popup menu is a top-level window of its own, so it is looked for among those and not
    // among the editor's children. The result is null if no visible menu bears the name; two open
    // at once could not be told apart.
    static QMenu* OpenMenu(const char* name) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String(name) && w->isVisible()) {
                return qobject_cast<QMenu*>(w);
            }
        }
        return nullptr;
    }
    static QStringList MenuTexts(QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions()) {
            out << a->text();
        }
        return out;
    }
    static void Trigger(QMenu* menu, int item) {
        // The action is fetched before the menu closes and triggered afterwards, so its handler
        // runs with the popup gone. The item number counts the menu's actions from 0, separators
        // included.
        QAction* a = menu->actions().at(item);
        menu->close();
        a->trigger();
    }
    static void Link(RhythmView* v) {
        auto* box = Find<QCheckBox>(v, "chkLinked");
        // An already ticked box is left alone, so calling this never unlinks an editor. The click
        // lands 6 pixels from the left, on the box itself, because a check box reacts to its
        // indicator and label but not to empty space beside them.
        if (!box->isChecked()) {
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        }
    }
    // The drag of a record of ours, dropped on `target` as Qt delivers it.
    void DropOn(QWidget* target, const TransferRecord& record) {
        // The record has to be in place before the events are sent: the mime data carries just the
        // kind, as decimal text, while the dump, the channel and the origin travel in the
        // session's record.
        session().Record() = record;
        QMimeData mime;
        mime.setData(QString::fromLatin1(kTransferMimeType), QByteArray::number(int{record.kind}));
        const QPoint at(target->width() / 2, target->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        // Qt delivers a drop only to a widget that accepted the drag before it, so a refused enter
        // event ends the helper here rather than sending a drop that could not happen in use.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
        QApplication::processEvents();
    }

    // The order of these members matters. The path in ini is made from dir, and shell is built
    // with a reference to dialogs, so both must come first. Destruction runs the other way round:
    // the shell goes before the dialogs it refers to and before the directory with its files.
    TempDir dir;
    std::string ini = dir.File("Tessaly.INI");
    ScriptedWindowDialogs dialogs;
    Shell shell{dialogs};
    // Borrowed from the shell, which owns it; null until SetUp has started the program.
    MainWindow* window = nullptr;
};

TEST_F(RhythmViewTest, AReceivedSetOpensFromTheViewerAndAClickedNotePlays) {
    ReceiveTempRhythm();
    EXPECT_EQ(Text(window, "lblBufCont"), "SysEx Buffer: JV2080 rhythm");
    const Bytes received = session().Buffer().Data();
    RhythmView* v = View();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(dialogs.messages.empty());

    // The twelve characters of the set's name follow the first nine bytes of the dump, at offsets
    // 9 to 20; 21 is the exclusive end.
    const std::string name(received.begin() + 9, received.begin() + 21);
    // The name is stored padded with blanks but shown without them. For "Second Kit  " the last
    // non-blank is at index 9, so ten characters remain. For a name of blanks alone npos + 1 wraps
    // to 0 and the result is empty.
    EXPECT_EQ(v->windowTitle().toStdString(),
              "Rhythm #1: " + name.substr(0, name.find_last_not_of(' ') + 1));
    // Both numbers are shown counting from 1: this is note 0 on channel 9.
    EXPECT_EQ(Text(v, "lblMode"), "Note 1 / Ch.10");
    EXPECT_EQ(Text(v, "lblDir0"), "#");
    EXPECT_EQ(Text(v, "lblDir1"), "Wave");
    EXPECT_EQ(Text(v, "lblNote0"), "PARAMETER");
    // This tests the beginning only. The header gains " (note off)" when the note's switch is off,
    // and the received set decides which of the two it is.
    EXPECT_EQ(Text(v, "lblNote1").rfind("VALUE", 0), 0u);
    // The 64 rows stand for keys 35 to 98, hence B1 for the first and D7 for the last.
    EXPECT_EQ(Cell(v->Directory(), 0, 0), "B1");
    EXPECT_EQ(Cell(v->Directory(), 63, 0), "D7");
    EXPECT_EQ(Cell(v->Directory(), 4, 1).toStdString(), v->Model().WaveText(4));
    EXPECT_EQ(v->Directory()->model()->rowCount(), 64);
    EXPECT_EQ(v->Grid()->model()->rowCount(), kRhythmNoteRows);
    EXPECT_FALSE(Find<QWidget>(v, "lblSwitch0")->isVisible());
    EXPECT_FALSE(Find<QWidget>(v, "picWait")->isVisible());
    for (const char* widget : {"grdDir", "grdParms0", "picEnvelope", "txtRhythm", "imgSize",
                               "imgDrag", "cmdSend", "cmdTest", "cmdSave", "cmdClose", "chkLinked",
                               "hscParm", "cmdList", "lstParms", "shpLed"}) {
        EXPECT_NE(Find<QWidget>(v, widget), nullptr) << widget;
    }

    // A note clicked: note-on and note-off on the rhythm channel, key 35 + note.
    ClickNote(v, 4);
    EXPECT_EQ(Text(v, "lblMode"), "Note 5 / Ch.10");
    EXPECT_EQ(v->Model().CurrentNote(), 4);
    // Row 3 of the grid is the wave's name, so the grid and the note's row in the directory must
    // show the same text after the click.
    EXPECT_EQ(Cell(v->Grid(), 3, 1).toStdString(), v->Model().WaveText(4));
    EXPECT_TRUE(v->Directory()->hasFocus()) << "the arrow keys go on from the clicked note";
}

TEST_F(RhythmViewTest, ClickingANotePlaysItsNoteOnAndOff) {
    ReceiveTempRhythm();
    RhythmView* v = View();
    ASSERT_NE(v, nullptr);
    HeardNotes();
    ClickNote(v, 4);
    // The two messages may arrive in different polls, and each HeardNotes call empties the
    // instrument's log, so the pieces are joined here until there are two.
    std::vector<std::string> heard;
    ASSERT_TRUE(WaitFor([&] {
        const auto more = HeardNotes();
        heard.insert(heard.end(), more.begin(), more.end());
        return heard.size() >= 2;
    }));
    // 99 is a note-on for the tenth channel and 27 hex is key 39, which is 35 + 4. The release is
    // sent as a note-on with velocity 0, which MIDI defines as a note-off, so no 89 is expected.
    EXPECT_EQ(heard, (std::vector<std::string>{"99 27 7F", "99 27 00"}));
    ClickNote(v, 63);
    // Clearing after the click loses nothing: this is the test's own list, while new notes wait in
    // the instrument's log until the next poll.
    heard.clear();
    ASSERT_TRUE(WaitFor([&] {
        const auto more = HeardNotes();
        heard.insert(heard.end(), more.begin(), more.end());
        return heard.size() >= 2;
    }));
    // The last note is key 35 + 63 = 98, or 62 hex.
    EXPECT_EQ(heard, (std::vector<std::string>{"99 62 7F", "99 62 00"}));
}

TEST_F(RhythmViewTest, ArrowKeysInTheDirectorySelectAndPlayEachNote) {
    RhythmView* v = Open(ValidKit("Arrow Kit"));
    ASSERT_NE(v, nullptr);
    v->Directory()->setFocus();
    // Whatever was heard up to here is dropped, so the list below holds just what the three key
    // presses play.
    HeardNotes();
    for (int k = 0; k < 3; ++k) {
        QTest::keyClick(v->Directory(), Qt::Key_Down);
    }
    EXPECT_EQ(v->Model().CurrentNote(), 3);
    EXPECT_EQ(Text(v, "lblMode"), "Note 4 / Ch.10");
    EXPECT_TRUE(v->Directory()->hasFocus());
    std::vector<std::string> heard;
    ASSERT_TRUE(WaitFor([&] {
        const auto more = HeardNotes();
        heard.insert(heard.end(), more.begin(), more.end());
        return heard.size() >= 6;
    }));
    // Three steps down from note 0 play notes 1, 2 and 3, which are keys 36 to 38 or 24 to 26 hex.
    // Every note ends before the next begins, and note 0, where the steps start, is not played.
    EXPECT_EQ(heard, (std::vector<std::string>{"99 24 7F", "99 24 00", "99 25 7F", "99 25 00",
                                               "99 26 7F", "99 26 00"}));
    QTest::keyClick(v->Directory(), Qt::Key_Up);
    EXPECT_EQ(v->Model().CurrentNote(), 2);
    // The first note stops the way up; the key does nothing more.
    QTest::keyClick(v->Directory(), Qt::Key_Home);
    // Home goes straight from note 2 to the first one, and the grid has to follow as it does for
    // single steps.
    EXPECT_EQ(v->Model().CurrentNote(), 0);
    EXPECT_EQ(Cell(v->Grid(), 3, 1).toStdString(), v->Model().WaveText(0));
}

// Regression: the note list and the parameter grid drew their current cells alike, so the place
// of the keys could not be told, and a click on a note sent the keys away from the list.
TEST_F(RhythmViewTest, TheTableWithTheKeysIsDrawnApartAndAClickedNoteKeepsThem) {
    RhythmView* v = Open(ValidKit("Focus Kit"));
    ASSERT_NE(v, nullptr);
    // A widget has the focus in Qt's sense only while its window is active, so the hasFocus checks
    // below would fail in an inactive window whatever the editor did.
    QApplication::setActiveWindow(v);
    ASSERT_TRUE(QTest::qWaitForWindowActive(v));
    ClickValue(v, 40); // the level
    ASSERT_TRUE(v->Grid()->hasFocus());
    ClickNote(v, 3);
    EXPECT_TRUE(v->Directory()->hasFocus()) << "the click leaves the keys in the note list";
    // Choosing another note changes whose values the grid shows, not which row is selected. The
    // step down with the key below must keep row 40 in the same way.
    EXPECT_EQ(v->SelectedRow(), std::optional<int>(40)) << "the same parameter, of note 4";
    EXPECT_EQ(Text(v, "lblParmName"), RhythmModel::ParamName(40));
    QTest::keyClick(v->Directory(), Qt::Key_Down);
    EXPECT_EQ(v->Model().CurrentNote(), 4);
    EXPECT_EQ(v->SelectedRow(), std::optional<int>(40));

    // A cell's shade beside its text.
    const auto shade = [](QAbstractItemView* table, int row) {
        // The sample is taken 5 pixels from the cell's right edge at half its height, beside the
        // text, so it gives the background. grab() paints the table afresh, so the colour is that
        // of the focus at the moment of the call.
        const QRect r = table->visualRect(table->model()->index(row, 1));
        return table->viewport()->grab().toImage().pixelColor(r.right() - 5, r.center().y());
    };
    // The two shades must be taken before the focus moves: the list has the keys now, and the next
    // pair is read after the grid has received them.
    const QColor listWithKeys = shade(v->Directory(), 4);
    const QColor gridWithout = shade(v->Grid(), 40);
    v->Grid()->setFocus();
    const QColor listWithout = shade(v->Directory(), 4);
    const QColor gridWithKeys = shade(v->Grid(), 40);
    // Two colours count as alike when their red, green and blue differences add up to less than
    // 12. A grey of 100 and one of 103 differ by 9 and are alike; 100 and 104 differ by 12 and are
    // not.
    const auto alike = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue()) <
               12;
    };
    EXPECT_FALSE(alike(listWithKeys, listWithout)) << listWithKeys.name().toStdString();
    EXPECT_FALSE(alike(gridWithKeys, gridWithout)) << gridWithKeys.name().toStdString();
    EXPECT_TRUE(alike(listWithKeys, gridWithKeys)) << "the keys' place looks the same in both";
    EXPECT_TRUE(alike(listWithout, gridWithout)) << listWithout.name().toStdString();
}

TEST_F(RhythmViewTest, ALinkedLevelEditIsWhatTheInstrumentSendsBack) {
    ReceiveTempRhythm();
    RhythmView* v = View();
    ASSERT_NE(v, nullptr);
    Link(v);
    // Waiting for an idle session keeps anything that ticking the box may have set going out of
    // the way of the edits below.
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
    ClickNote(v, 0);
    const int levelRow = 40; // TVA Note level
    // The row is a bare number in this test. Checking its name first makes a shifted parameter
    // table fail here, and not as a puzzling wrong value later.
    ASSERT_EQ(RhythmModel::ParamName(levelRow), "TVA Note level");
    ClickValue(v, levelRow, Qt::RightButton);
    QMenu* set = OpenMenu("mnuSET");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(testing::SetMenuTexts(set), (QStringList{"min", "lo/mid", "Mid", "mid/hi", "MAX"}));
    Trigger(set, 2); // Mid: 0 + 128 \ 2
    EXPECT_EQ(v->Model().Value(levelRow), 64);
    EXPECT_EQ(Cell(v->Grid(), levelRow, 1), "64");
    // The third address byte is 23 hex for the first note and rises by one with each note. The
    // level is byte 29 hex of that block, one more than its row 40, or 28 hex, so grid rows must
    // not be used as address offsets. The edit arrives some time after the click, hence the
    // polling.
    ASSERT_TRUE(WaitFor([&] { return InstrumentByte({0x02, 0x09, 0x23, 0x29}) == 64; }));

    // "+" on the cell, then the whole set read back from the instrument.
    v->Grid()->setFocus();
    QTest::keyClick(v->Grid(), Qt::Key_Plus);
    EXPECT_EQ(v->Model().Value(levelRow), 65);
    ASSERT_TRUE(WaitFor([&] { return InstrumentByte({0x02, 0x09, 0x23, 0x29}) == 65; }));
    ReceiveTempRhythm();
    // Comparing the whole dump also shows that the linked edits disturbed no other byte in the
    // instrument. As hex text, a difference can be read in the failure message.
    EXPECT_EQ(HexText(session().Buffer().Data()), HexText(v->Model().SendData()));
}

TEST_F(RhythmViewTest, ANoteCopiedInOneEditorIsPastedInAnother) {
    RhythmView* a = Open(ValidKit("Kit A", 0));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->windowTitle(), "Rhythm #1: Kit A");

    // The captions of Copy and Paste are built from this text, so it is taken from the model and
    // not written out, as the wave depends on the kit's contents.
    const QString wave = QString::fromStdString(a->Model().WaveText(4));
    ClickNote(a, 4, Qt::RightButton);
    QMenu* menu = OpenMenu("mnuNote");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().at(0)->text(), "Copy " + wave + " [note 5]");
    Trigger(menu, 0);
    EXPECT_EQ(session().Record().kind, AreaRhythmNote);
    EXPECT_EQ(session().Record().label, ("Paste " + wave + " [note 5 of Kit A]").toStdString());

    // The second editor opens through the record after the copy: the note stays on offer.
    RhythmView* b = Open(ValidKit("Kit B", 7));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, b);
    EXPECT_EQ(b->windowTitle(), "Rhythm #2: Kit B");
    // Opening the second editor has overwritten the session's record with a whole set. The paste
    // below therefore succeeds only if the copied note is kept somewhere else.
    EXPECT_EQ(session().Record().kind, AreaRhythm) << "the record carried the opened set";

    // In the same window and set the caption is cut before " of ".
    ClickNote(a, 6, Qt::RightButton);
    menu = OpenMenu("mnuNote");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().at(1)->text(), "Paste " + wave + " [note 5]");
    EXPECT_TRUE(menu->actions().at(1)->isEnabled());
    // This menu must be gone before the other editor opens its own: both bear the name "mnuNote",
    // and OpenMenu returns the first visible one.
    menu->close();

    // In the other editor, linked: the pasted note goes to note 7's block address.
    Link(b);
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
    // Taken as copies before the paste: one list is what note 7 of the second kit must become, the
    // other what undo must bring back.
    const std::vector<std::string> noteA = a->Model().NoteTexts(4);
    const std::vector<std::string> before = b->Model().NoteTexts(6);
    ClickNote(b, 6, Qt::RightButton);
    menu = OpenMenu("mnuNote");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().at(1)->text(), "Paste " + wave + " [note 5 of Kit A]");
    Trigger(menu, 1);
    EXPECT_EQ(b->Model().NoteTexts(6), noteA);
    EXPECT_EQ(Cell(b->Directory(), 6, 1), wave);
    EXPECT_EQ(Cell(b->Grid(), 3, 1), wave);
    const Bytes message(RhythmModel::NoteMessage(a->Model().CurrentImage(), 4).begin(),
                        RhythmModel::NoteMessage(a->Model().CurrentImage(), 4).end());
    ASSERT_TRUE(WaitFor([&] {
        for (int k = 0; k < 58; ++k) {
            // Note 7 is index 6, so its block lies at 23 + 6 = 29 hex in the third address byte.
            // The offsets 0 to 57 cover the whole block.
            if (InstrumentByte({0x02, 0x09, 0x29, static_cast<std::uint8_t>(k)}) !=
                message[std::size_t(9 + k)]) {
                // One byte that has not arrived yet ends this attempt; WaitFor then reads the
                // block again from its start.
                return false;
            }
        }
        return true;
    }));

    // Undo puts note 7 back, redo pastes again.
    b->UndoStack()->undo();
    EXPECT_EQ(b->Model().NoteTexts(6), before);
    b->UndoStack()->redo();
    EXPECT_EQ(b->Model().NoteTexts(6), noteA);
}

TEST_F(RhythmViewTest, TheValueListNumbersWaveGroupsAndWavesAndTheEnvelopeFollowsItsRows) {
    RhythmView* v = Open(ValidKit("List Kit"));
    ASSERT_NE(v, nullptr);
    auto* list = Find<QListWidget>(v, "lstParms");
    // These three rows cover the three ways in which entries are captioned: numbered by value,
    // numbered from 1, and not numbered.
    for (const int row : {kRhythmWaveGroupRow, kRhythmWaveNameRow, 40}) {
        ClickValue(v, row);
        ASSERT_EQ(v->SelectedRow(), row);
        Click(v, "cmdList");
        ASSERT_TRUE(list->isVisible()) << row;
        const std::vector<std::string> entries = v->Model().ValueList(row);
        ASSERT_EQ(list->count(), static_cast<int>(entries.size()));
        const ValueRange range = RhythmModel::Range(row);
        const QString first = list->item(0)->text();
        // The expected text is asked for the current note, as the name of a wave depends on the
        // settings of the note it belongs to.
        const QString text =
            QString::fromStdString(v->Model().ValueText(v->Model().CurrentNote(), row, range.min));
        if (row == kRhythmWaveGroupRow) {
            // A wave group is numbered with its own value, so the first number is the lowest value
            // of the range.
            EXPECT_EQ(first, QStringLiteral(" %1. ").arg(range.min) + text);
        } else if (row == kRhythmWaveNameRow) {
            // Waves are numbered from 1 while their values begin one lower, so the last entry
            // bears range.max + 1.
            EXPECT_EQ(first, QStringLiteral(" 1. ") + text);
            EXPECT_TRUE(list->item(list->count() - 1)
                            ->text()
                            .startsWith(QStringLiteral(" %1. ").arg(range.max + 1)));
        } else {
            EXPECT_EQ(first, " " + text);
        }
        // The same button closes the list again, so that the press in the next round opens it
        // afresh with the next row's entries.
        Click(v, "cmdList");
    }

    // Picking an entry of the level row stores it.
    ClickValue(v, 40);
    Click(v, "cmdList");
    // The level's values begin at 0, so entry 100 is the value 100.
    QListWidgetItem* entry = list->item(100);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(entry).center());
    EXPECT_EQ(v->Model().Value(40), 100);

    // The picture shares its place with another page of a stacked layout. Which page is current
    // tells whether the envelope is on show, and the cast relies on the parent having a layout of
    // that kind.
    auto* stack =
        static_cast<QStackedLayout*>(Find<QWidget>(v, "picEnvelope")->parentWidget()->layout());
    auto* picture = Find<EnvelopeView>(v, "picEnvelope");
    EXPECT_NE(stack->currentWidget(), picture);
    // One row from each of the three envelopes, so that both the page and the kind of picture have
    // to change from round to round.
    for (const auto& [row, kind] :
         {std::pair{17, RhythmEnvelopeKind::Pitch}, std::pair{39, RhythmEnvelopeKind::Tvf},
          std::pair{49, RhythmEnvelopeKind::Tva}}) {
        ClickValue(v, row);
        EXPECT_EQ(stack->currentWidget(), picture) << row;
        // The note index is 0 because a newly opened editor shows the first note and this test
        // clicks no other.
        const EnvelopeShape shape = ToEnvelopeShape(v->Model().Envelope(0, kind));
        EXPECT_EQ(picture->Kind(), ToEnvelopeKind(kind));
        EXPECT_EQ(picture->Line(4).p2(), QPointF(shape.x[4], shape.y[4])) << row;
        // A change of the envelope redraws it.
        QTest::keyClick(v->Grid(), Qt::Key_Minus);
        // The expected shape is worked out anew after the key press, so the comparison also holds
        // if the value was already at its lowest and did not move.
        const EnvelopeShape after = ToEnvelopeShape(v->Model().Envelope(0, kind));
        EXPECT_EQ(picture->Line(4).p2(), QPointF(after.x[4], after.y[4])) << row;
    }
    ClickValue(v, 10);
    EXPECT_NE(stack->currentWidget(), picture);
    // The row the keys reach is the selected one: the picture follows it in and out.
    ClickValue(v, 16);
    // Row 16 is the last one before the pitch envelope's rows, and one step down reaches the first
    // of them.
    EXPECT_NE(stack->currentWidget(), picture);
    QTest::keyClick(v->Grid(), Qt::Key_Down);
    EXPECT_EQ(v->SelectedRow(), std::optional<int>(17));
    EXPECT_EQ(stack->currentWidget(), picture);
    ClickValue(v, 24);
    QTest::keyClick(v->Grid(), Qt::Key_Down);
    // Row 25 is the first one past the pitch envelope, so here the picture has to give way again.
    EXPECT_EQ(v->SelectedRow(), std::optional<int>(25));
    EXPECT_NE(stack->currentWidget(), picture);
}

TEST_F(RhythmViewTest, TheNoteSwitchShowsInTheValueHeader) {
    RhythmView* v = Open(ValidKit("Switch Kit"));
    ASSERT_NE(v, nullptr);
    ClickValue(v, kRhythmSwitchRow);
    // The kit decides how the switch stands. The key is chosen to suit, minus from on and plus
    // from off, since the wrong one would meet the end of the range and change nothing.
    const int on = v->Model().Value(kRhythmSwitchRow);
    QTest::keyClick(v->Grid(), on ? Qt::Key_Minus : Qt::Key_Plus);
    EXPECT_NE(v->Model().Value(kRhythmSwitchRow), on);
    const std::string header = Text(v, "lblNote1");
    EXPECT_EQ(header, on ? "VALUE (note off)" : "VALUE");
    v->UndoStack()->undo();
    EXPECT_EQ(Text(v, "lblNote1"), on ? "VALUE" : "VALUE (note off)");
}

TEST_F(RhythmViewTest, ABankShowsItsSetSelectorsAndSwitchingSendsTheOtherSetWhenLinked) {
    RhythmView* v = Open(KitBank("First Kit", "Second Kit"));
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->Model().IsBank());
    auto* one = Find<QLabel>(v, "lblSwitch0");
    auto* two = Find<QLabel>(v, "lblSwitch1");
    ASSERT_TRUE(one->isVisible());
    ASSERT_TRUE(two->isVisible());
    EXPECT_EQ(one->text(), "1");
    EXPECT_EQ(two->text(), "2");
    // The selector of the set on show is drawn with the window's two colours exchanged, so the
    // expected colours come from the editor's own palette and not from fixed ones.
    const QPalette normal = v->palette();
    EXPECT_EQ(one->palette().color(QPalette::Window), normal.color(QPalette::WindowText));
    EXPECT_EQ(one->palette().color(QPalette::WindowText), normal.color(QPalette::Window));
    EXPECT_EQ(two->palette().color(QPalette::Window), normal.color(QPalette::Window));
    EXPECT_EQ(v->windowTitle(), "Rhythm #1: First Kit");

    Link(v);
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
    // Send's progress box says what it sends; the window waits meanwhile.
    EXPECT_EQ(Text(v, "lblWait"), "Sending Temp Rhythm ...");
    QTest::mouseClick(two, Qt::LeftButton);
    EXPECT_EQ(v->Model().CurrentSet(), 1);
    EXPECT_EQ(v->windowTitle(), "Rhythm #1: Second Kit");
    EXPECT_EQ(Find<QLineEdit>(v, "txtRhythm")->text(), "Second Kit");
    EXPECT_EQ(two->palette().color(QPalette::Window), normal.color(QPalette::WindowText));
    EXPECT_EQ(one->palette().color(QPalette::Window), normal.color(QPalette::Window));
    // There is no waiting between the click and these two checks: when the click returns, the
    // progress box is hidden and the window can be used again.
    EXPECT_FALSE(Find<QWidget>(v, "picWait")->isVisible());
    EXPECT_TRUE(v->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
    // The name lies in the first twelve bytes of the set's common block. "Second Kit" has ten
    // characters, so two blanks follow it.
    std::string name;
    for (std::uint8_t k = 0; k < 12; ++k) {
        name.push_back(static_cast<char>(InstrumentByte({0x02, 0x09, 0x00, k})));
    }
    EXPECT_EQ(name, "Second Kit  ");
}

TEST_F(RhythmViewTest, SendTestAndThePad) {
    RhythmView* v = Open(ValidKit("Send Kit"));
    ASSERT_NE(v, nullptr);
    Click(v, "cmdSend");
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
    // The first byte of the set's name is enough to see that the set arrived. The editor is not
    // linked, so Send is what brought it there.
    ASSERT_TRUE(WaitFor([&] { return InstrumentByte({0x02, 0x09, 0x00, 0x00}) == 'S'; }));

    HeardNotes();
    ClickNote(v, 9);
    HeardNotes();
    auto* test = Find<QWidget>(v, "cmdTest");
    QTest::mousePress(test, Qt::LeftButton);
    std::vector<std::string> heard;
    ASSERT_TRUE(WaitFor([&] {
        const auto more = HeardNotes();
        heard.insert(heard.end(), more.begin(), more.end());
        return !heard.empty();
    }));
    // Note 9 is key 35 + 9 = 44, or 2C hex. While the button is held only the note-on may have
    // been sent; the note-off belongs to the release.
    EXPECT_EQ(heard, std::vector<std::string>{"99 2C 7F"});
    QTest::mouseRelease(test, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] {
        const auto more = HeardNotes();
        heard.insert(heard.end(), more.begin(), more.end());
        return heard.size() >= 2;
    }));
    EXPECT_EQ(heard.back(), "99 2C 00");

    // The right button opens the MIDI pad.
    QTest::mousePress(test, Qt::RightButton);
    QWidget* pad = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("frmMidiPad") && w->isVisible()) {
                pad = w;
            }
        }
        return pad != nullptr;
    }));
    // The pad is a window of its own, so it is closed here and does not stay open for the rest of
    // the test.
    pad->close();
}

// Regression: only the mouse reached the pad from Test. The menu key opens it too, and plays
// no note.
TEST_F(RhythmViewTest, TheMenuKeyOnTestOpensThePad) {
    RhythmView* v = Open(ValidKit("Menu Kit"));
    ASSERT_NE(v, nullptr);
    HeardNotes();
    auto* test = Find<QWidget>(v, "cmdTest");
    test->setFocus();
    QTest::keyPress(test, Qt::Key_Menu);
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, test->rect().center(),
                           test->mapToGlobal(test->rect().center()));
    // The menu event is built by hand with the keyboard as its reason and sent between press and
    // release of the key, so Test meets all three in the order of a real key stroke.
    QApplication::sendEvent(test, &menu);
    QTest::keyRelease(test, Qt::Key_Menu);
    QWidget* pad = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("frmMidiPad") && w->isVisible()) {
                pad = w;
            }
        }
        return pad != nullptr;
    }));
    pad->close();
    // Test plays for as long as it is pressed. An empty log shows that the menu key was not taken
    // for such a press.
    EXPECT_TRUE(HeardNotes().empty());
}

TEST_F(RhythmViewTest, ADroppedSetOrBankReplacesWhatIsShownUnlinkedAndUndoBringsItBack) {
    RhythmView* v = Open(ValidKit("Old Kit"));
    ASSERT_NE(v, nullptr);
    Link(v);
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
    // A note other than the first is chosen so that the checks can tell whether the drop keeps the
    // current note: it must still read "Note 3" afterwards.
    ClickNote(v, 2);
    const std::vector<std::string> oldTexts = v->Model().NoteTexts(2);

    TransferRecord set;
    set.origin = RecordOrigin::MainWindow;
    set.originWindow = window;
    // Counted from 0, so the editor must change from Ch.10 to Ch.4 and take over the channel of
    // the dropped record.
    set.channel = 3;
    set.kind = AreaRhythm;
    set.data = ValidKit("New Kit", 5);
    std::size_t sentBefore = 0;
    // The count of messages received is read before and after the drop. It has to stay the same
    // although the editor was linked: a drop unlinks the editor and does not overwrite the
    // instrument.
    Instrument([&](VirtualJv2080& jv, SimTime) { sentBefore = jv.Stats().sysExIn; });
    DropOn(v->Directory()->viewport(), set);
    ASSERT_TRUE(WaitFor([&] { return v->windowTitle() == "Rhythm #1: New Kit"; }));
    EXPECT_FALSE(Find<QCheckBox>(v, "chkLinked")->isChecked());
    EXPECT_EQ(Text(v, "lblMode"), "Note 3 / Ch.4");
    EXPECT_NE(v->Model().NoteTexts(2), oldTexts);
    EXPECT_EQ(Cell(v->Grid(), 3, 1).toStdString(), v->Model().WaveText(2));
    EXPECT_FALSE(v->Model().IsChanged()); // the dropped set is the saved copy now
    std::size_t sentAfter = 0;
    Instrument([&](VirtualJv2080& jv, SimTime) { sentAfter = jv.Stats().sysExIn; });
    EXPECT_EQ(sentAfter, sentBefore);

    v->UndoStack()->undo();
    EXPECT_EQ(v->windowTitle(), "Rhythm #1: Old Kit");
    EXPECT_EQ(v->Model().NoteTexts(2), oldTexts);
    v->UndoStack()->redo();
    EXPECT_EQ(v->windowTitle(), "Rhythm #1: New Kit");

    // A bank shows the set selectors; the window's own set is not taken back.
    TransferRecord bank = set;
    // The copied record keeps its origin and channel; kind and data have to be changed together,
    // since the kind says how the data is to be read.
    bank.kind = AreaRhythmBank;
    bank.data = KitBank("Bank One", "Bank Two");
    DropOn(v, bank);
    ASSERT_TRUE(WaitFor([&] { return v->windowTitle() == "Rhythm #1: Bank One"; }));
    EXPECT_TRUE(Find<QWidget>(v, "lblSwitch1")->isVisible());
    session().Record() = v->Model().DragRecord();
    EXPECT_EQ(session().Record().originWindow, v);
    // The record names this editor as its origin, so a drag that ends where it began is refused.
    // The patch below comes from the main window and is refused for its kind.
    EXPECT_FALSE(v->Accepts(session().Record()));
    TransferRecord patch = set;
    patch.kind = AreaPatch;
    EXPECT_FALSE(v->Accepts(patch));
}

TEST_F(RhythmViewTest, SaveAsksForTheBankAndWritesSysExOrMidi) {
    RhythmView* v = Open(KitBank("Save One", "Save Two"));
    ASSERT_NE(v, nullptr);
    ClickValue(v, 40);
    QTest::keyClick(v->Grid(), Qt::Key_Plus);
    // Save is to clear the changed state, which proves something only if there was a change
    // before.
    ASSERT_TRUE(v->Model().IsChanged());

    const std::string syx = dir.File("bank.syx");
    // The answers are used up in the order of the questions. The single yes is for the bank
    // question; the file name serves the dialog after it.
    dialogs.answers = {true};
    dialogs.files = {syx};
    Click(v, "cmdSave");
    ASSERT_GE(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions.back(), "Save the whole bank?");
    EXPECT_EQ(dialogs.fileTitles.back(), "Save Rhythm Bank");
    EXPECT_EQ(ReadFile(syx), v->Model().SaveData(true));
    EXPECT_FALSE(v->Model().IsChanged());

    const std::string mid = dir.File("set.MID");
    // No to the bank, then yes to the MIDI format. The second question comes up because of the
    // file's ending, which is in capitals here to show that case does not matter.
    dialogs.answers = {false, true};
    dialogs.files = {mid};
    Click(v, "cmdSave");
    EXPECT_EQ(dialogs.fileTitles.back(), "Save Rhythm Set");
    EXPECT_EQ(dialogs.questions.back(), "Export as MIDI Format 0?");
    const Bytes file = ReadFile(mid);
    // A MIDI file begins with a header chunk of 14 bytes: four of type, four of length and six of
    // data. Anything longer has a track as well, and the check also makes the reads below valid.
    ASSERT_GT(file.size(), 14u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "MThd");
    // The track's name is made up of the kind, the part and the name of the set on show. It is
    // searched for as plain bytes because its place in the file does not matter here.
    const std::string track = "JV2080 Rhythm Set / Part 10 / Save One";
    EXPECT_NE(std::search(file.begin(), file.end(), track.begin(), track.end()), file.end());
}

TEST_F(RhythmViewTest, ClosingAChangedSetAsksAndGivesTheInstanceBack) {
    RhythmView* v = Open(ValidKit("Close Kit"));
    ASSERT_NE(v, nullptr);
    auto* name = Find<QLineEdit>(v, "txtRhythm");
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "Closer");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(v->windowTitle(), "Rhythm #1: Closer");
    EXPECT_EQ(Find<QLineEdit>(v, "txtRhythm")->text(), "Closer");

    dialogs.answers = {false};
    // close() returns false when the window declines, so a no to the question must leave the
    // editor open and untouched.
    EXPECT_FALSE(v->close());
    EXPECT_EQ(dialogs.questions.back(), "Rhythm set changed. Quit anyway?");
    EXPECT_EQ(dialogs.captions.back(), "Rhythm #1: Closer");
    EXPECT_TRUE(v->isVisible());
    // Enter hands the keys from the name box to the grid. When no window is active there is no
    // focus widget at all, which is accepted too.
    EXPECT_TRUE(v->Grid()->hasFocus() || QApplication::focusWidget() == nullptr);

    // Undo back to the loaded name: nothing is changed, closing asks nothing.
    v->UndoStack()->undo();
    EXPECT_EQ(v->windowTitle(), "Rhythm #1: Close Kit");
    // Comparing the number of questions before and after shows that this close asked none.
    const std::size_t asked = dialogs.questions.size();
    // The pointer turns null by itself when the editor is deleted. Deletion may come later than
    // the close, so a hidden editor that still exists is accepted as well.
    QPointer<RhythmView> alive(v);
    EXPECT_TRUE(v->close());
    EXPECT_EQ(dialogs.questions.size(), asked);
    QApplication::processEvents();
    EXPECT_TRUE(alive.isNull() || !alive->isVisible());
    // The instance is free again: the next set opens as #1.
    RhythmView* again = Open(ValidKit("Again"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->windowTitle(), "Rhythm #1: Again");
}

TEST_F(RhythmViewTest, PlacedBesideTheMainWindowAndActivationSelectsPerformanceMode) {
    window->move(0, 0);
    RhythmView* one = Open(ValidKit("Place One"));
    RhythmView* two = Open(ValidKit("Place Two"));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    // Placed while not yet shown: kept on the screen with a frame like the main window's.
    const QRect main = window->frameGeometry();
    // The width and height that the window frame adds. The editor is placed before it has a frame
    // of its own, so the main window's serves as the measure.
    const QSize frame = main.size() - window->geometry().size();
    const QRect screen = window->screen()->availableGeometry();
    // QRect::right() is the last column inside, hence the + 1. With a main window 800 wide at 0, a
    // screen of 1024 and an editor of 500 without a frame, the place beside it would be 800, but
    // 1024 - 500 = 524 is smaller and keeps the editor on the screen.
    EXPECT_EQ(one->x(),
              std::min(main.right() + 1, screen.right() + 1 - one->width() - frame.width()));
    EXPECT_EQ(one->y(), std::min(main.top(), screen.bottom() + 1 - one->height() - frame.height()));
    // The second editor goes below the main window, again moved up as far as needed to fit on the
    // screen.
    EXPECT_EQ(two->y(),
              std::min(main.bottom() + 1, screen.bottom() + 1 - two->height() - frame.height()));

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Mode and channel are first set to other values while the main window is active, so the
    // change seen below can come only from activating the editor.
    Choose(window, "lstEditMode", 0);
    session().Channel().editor = 0;
    one->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(one));
    EXPECT_EQ(Find<QComboBox>(window, "lstEditMode")->currentIndex(), 1);
    EXPECT_EQ(session().Channel().editor, 9);
}

TEST_F(RhythmViewTest, ThePerformanceEditorsPartTenOpensItWithThePartsChannel) {
    TransferRecord& r = session().Record();
    // The reference is to the session's own record. Resetting it first clears fields left over
    // from earlier use before the ones that matter here are filled in.
    r = TransferRecord{};
    r.origin = RecordOrigin::PerformanceEditor;
    r.part = 9;
    r.channel = 11;
    r.kind = AreaRhythm;
    r.data = BuildRhythmDump(kDefaultSysExHeader, 0, ValidKit("Part Ten"));
    // The editor opens straight from the record, with no buffer or Viewer button involved. The
    // channel 11 in the record must show as Ch.12, though the part is the tenth.
    ASSERT_TRUE(window->OpenEditorFor());
    const auto views = Views();
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0]->windowTitle(), "Rhythm #1: Part Ten");
    EXPECT_EQ(Text(views[0], "lblMode"), "Note 1 / Ch.12");
}

TEST_F(RhythmViewTest, TheSizeHandleChangesTheRowsOfBothGrids) {
    RhythmView* v = Open(ValidKit("Size Kit"));
    ASSERT_NE(v, nullptr);
    v->move(0, 0);
    const int height = v->height();
    auto* handle = Find<QWidget>(v, "imgSize");
    const int rowHeight = v->Grid()->RowHeight();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(8, 8));
    // A move made by hand, with no button changing but the left one held, as in a real drag. It
    // goes three row heights and 2 pixels down.
    QMouseEvent move(QEvent::MouseMove, QPointF(8, 8 + 3 * rowHeight + 2),
                     handle->mapToGlobal(QPointF(8, 8 + 3 * rowHeight + 2)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    // The frame follows the mouse while the handle is dragged.
    QWidget* frame = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("shpSizeFrame") && w->isVisible()) {
            frame = w;
        }
    }
    ASSERT_NE(frame, nullptr);
    // The frame moves in whole rows: the 2 extra pixels are dropped.
    EXPECT_EQ(frame->height(), v->frameGeometry().height() + 3 * rowHeight);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(8, 8 + 3 * rowHeight + 2));
    // Three rows more than the twelve the editor opens with.
    EXPECT_EQ(v->VisibleRows(), 15);
    EXPECT_EQ(v->Grid()->height(), v->Grid()->HeightForRows(15));
    EXPECT_EQ(v->Directory()->height(), v->Directory()->HeightForRows(15));
    QApplication::processEvents();
    EXPECT_EQ(v->height(), height + 3 * rowHeight);
    // Dragged up past the opening size, the rows follow: the handle has no floor there.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(8, 8));
    // Eleven rows up from fifteen leave four, well below the opening size. The 2 extra pixels do
    // not make a twelfth row in this direction either.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(8, 8 - 11 * rowHeight - 2));
    EXPECT_EQ(v->VisibleRows(), 4);
    EXPECT_EQ(v->Grid()->height(), v->Grid()->HeightForRows(4));
    v->SetVisibleRows(0);
    EXPECT_EQ(v->VisibleRows(), 1) << "one row at least";
}

TEST_F(RhythmViewTest, OutOfRangeValuesAreWarnedOnceAndShownCorrected) {
    Bytes kit = ValidKit("Bad Kit");
    Poke(kit, 0, 40, 0x7F + 1); // a level byte past 127
    // This makes sure that the next bad value still fits in seven bits. The kit then holds two
    // kinds of error: a byte that is no MIDI data byte at all, and a valid data byte beyond its
    // parameter's range.
    ASSERT_LT(RhythmModel::Range(kRhythmWaveSourceRow).max, 127);
    Poke(kit, 5, kRhythmWaveSourceRow, RhythmModel::Range(kRhythmWaveSourceRow).max + 1);
    RhythmView* v = Open(kit);
    ASSERT_NE(v, nullptr);
    // Two wrong values in different notes still give a single message.
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Warning, rhythm set had some errors."});
    // A wrong value becomes the lowest of its range and not the nearest one: the level of 128
    // turns into the minimum, not into 127.
    EXPECT_EQ(v->Model().Value(0, 40), RhythmModel::Range(40).min);
    EXPECT_EQ(Cell(v->Grid(), 40, 1).toStdString(), v->Model().ValueText(0, 40));
    EXPECT_EQ(v->Model().Value(5, kRhythmWaveSourceRow),
              RhythmModel::Range(kRhythmWaveSourceRow).min);
    EXPECT_EQ(Cell(v->Directory(), 5, 1).toStdString(), v->Model().WaveText(5));
}

TEST_F(RhythmViewTest, TheNameIsStoredWithEnterSentWhenLinkedAndEscapeKeepsTheOldOne) {
    // The program-wide setting, as the performance editor's box leaves it.
    window->SetEditorFactory(RhythmEditor, [](EditorHost& host, int) -> QWidget* {
        // The third link is the one that answers whether editors start linked. The factory has to
        // be replaced before Open, as it is used when the editor is created.
        return new RhythmView(host, EditorLinks{{}, {}, [] { return true; }});
    });
    RhythmView* v = Open(ValidKit("Name Kit"));
    ASSERT_NE(v, nullptr);
    // The program-wide setting ticks the box; nothing is sent just for opening.
    EXPECT_TRUE(Find<QCheckBox>(v, "chkLinked")->isChecked());
    auto* name = Find<QLineEdit>(v, "txtRhythm");
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "Brushes");
    // Escape gives up the typed text, hands the keys to the grid and puts back the stored name, so
    // the title must not have changed either.
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_TRUE(v->Grid()->hasFocus());
    EXPECT_EQ(name->text(), "Name Kit");
    EXPECT_EQ(v->windowTitle(), "Rhythm #1: Name Kit");
    // Focus that only passes through the box leaves nothing selected in it.
    name->setFocus();
    ASSERT_TRUE(name->hasFocus());
    v->Grid()->setFocus();
    // The events are allowed to run before the selection is looked at, so that anything the focus
    // change put off has been done.
    QCoreApplication::processEvents();
    EXPECT_TRUE(name->selectedText().isEmpty());

    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "Brushes");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(v->windowTitle(), "Rhythm #1: Brushes");
    std::string stored;
    ASSERT_TRUE(WaitFor([&] {
        // Every attempt reads the name afresh, as the instrument may still hold part of the old
        // one. "Brushes" has seven characters and five blanks fill it up to twelve. After a
        // timeout the last reading is printed.
        stored.clear();
        for (std::uint8_t k = 0; k < 12; ++k) {
            stored.push_back(static_cast<char>(InstrumentByte({0x02, 0x09, 0x00, k})));
        }
        return stored == "Brushes     ";
    })) << stored;
}

TEST_F(RhythmViewTest, ADropRefillsUnderLoading) {
    RhythmView* v = Open(ValidKit("Before"));
    ASSERT_NE(v, nullptr);
    QStringList titles;
    QObject::connect(v, &QWidget::windowTitleChanged, v,
                     [&](const QString& title) { titles << title; });
    TransferRecord set;
    set.origin = RecordOrigin::MainWindow;
    set.originWindow = window;
    set.channel = 9;
    set.kind = AreaRhythm;
    set.data = ValidKit("After", 2);
    DropOn(v->Grid()->viewport(), set);
    ASSERT_TRUE(WaitFor([&] { return v->windowTitle() == "Rhythm #1: After"; }));
    // The exact list shows that the refill passes through the loading title once and that no
    // half-loaded name appears in between.
    EXPECT_EQ(titles, (QStringList{"Loading ...", "Rhythm #1: After"}));
}

TEST_F(RhythmViewTest, WaveSourceAndGroupRefreshTheWaveNameAndTheDirectory) {
    RhythmView* v = Open(ValidKit("Wave Kit"));
    ASSERT_NE(v, nullptr);
    ClickNote(v, 8);
    for (const int row : {kRhythmWaveSourceRow, kRhythmWaveGroupRow}) {
        ClickValue(v, row);
        const QString before = Cell(v->Directory(), 8, 1);
        const ValueRange range = RhythmModel::Range(row);
        const int now = v->Model().Value(row);
        // Every other value until the wave's text changes, as a user tries them.
        for (int value = range.min; value <= range.max; ++value) {
            if (value == now) {
                continue;
            }
            // CommitValue applies to the selected row, which is why the row was clicked at the
            // start of the round.
            v->CommitValue(value);
            if (v->Model().WaveText(8) != before.toStdString()) {
                break;
            }
        }
        // The directory, the name row and the edited row must all agree with the model, whichever
        // value the loop stopped at. If no value had changed the wave's text, the checks would
        // apply to the last one tried.
        EXPECT_EQ(Cell(v->Directory(), 8, 1).toStdString(), v->Model().WaveText(8)) << row;
        EXPECT_EQ(Cell(v->Grid(), kRhythmWaveNameRow, 1).toStdString(), v->Model().WaveText(8))
            << row;
        EXPECT_EQ(Cell(v->Grid(), row, 1).toStdString(), v->Model().ValueText(8, row)) << row;
    }
}

TEST_F(RhythmViewTest, AValueDraggedIsOneUndoStep) {
    RhythmView* v = Open(ValidKit("Drag Kit"));
    ASSERT_NE(v, nullptr);
    ClickValue(v, 40);
    const int before = v->Model().Value(40);
    // Opening and clicking may already have left steps on the stack, so the drag is measured
    // against the count before it.
    const int steps = v->UndoStack()->count();
    ParamGrid* grid = v->Grid();
    const QPoint at = grid->visualRect(grid->model()->index(40, 1)).center();
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, at);
    // Ten moves of 6 pixels upwards while the button stays down. They may change the value many
    // times over, yet one undo must take back the whole drag.
    for (int dy = 6; dy <= 60; dy += 6) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at.x(), at.y() - dy),
                         grid->viewport()->mapToGlobal(QPointF(at.x(), at.y() - dy)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(grid->viewport(), &move);
    }
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, QPoint(at.x(), at.y() - 60));
    EXPECT_NE(v->Model().Value(40), before);
    EXPECT_EQ(v->UndoStack()->count(), steps + 1);
    v->UndoStack()->undo();
    EXPECT_EQ(v->Model().Value(40), before);
    // Undo keeps the parameter where it was, still selected, its value shown.
    EXPECT_EQ(v->Grid()->CurrentRow(), 40);
    EXPECT_EQ(v->SelectedRow(), 40);
    // The slider beside the grid has to follow the undo as well, or the next use of it would start
    // from the dragged value.
    EXPECT_EQ(Find<QScrollBar>(v, "hscParm")->value(), before);
}

TEST_F(RhythmViewTest, SendWaitsForIdleAndTheSetKeysChooseTheSet) {
    RhythmView* v = Open(KitBank("Key One", "Key Two"));
    ASSERT_NE(v, nullptr);
    std::uint64_t before = 0;
    Instrument([&](VirtualJv2080& jv, SimTime) { before = jv.Stats().sysExIn; });
    {
        // The lock makes the session busy for the length of this block, as if a reception were
        // running, and is given back at the closing brace. Send is pressed inside it and must not
        // reach the instrument.
        const TransferLock busy = session().TryLock(TransferMode::Receiving);
        ASSERT_TRUE(busy);
        Click(v, "cmdSend");
        QTest::qWait(50);
        std::uint64_t after = 0;
        Instrument([&](VirtualJv2080& jv, SimTime) { after = jv.Stats().sysExIn; });
        EXPECT_EQ(after, before);
    }
    v->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v));
    // The digit counts from 1 as the selectors do: Alt+2 shows the set with index 1.
    QTest::keyClick(v, Qt::Key_2, Qt::AltModifier);
    EXPECT_EQ(v->Model().CurrentSet(), 1);
    EXPECT_EQ(v->windowTitle(), "Rhythm #1: Key Two");
    QTest::keyClick(v, Qt::Key_1, Qt::AltModifier);
    EXPECT_EQ(v->windowTitle(), "Rhythm #1: Key One");
}

TEST_F(RhythmViewTest, DraggingTheHandleHandsTheSetOver) {
    RhythmView* v = Open(KitBank("Hand One", "Hand Two"));
    ASSERT_NE(v, nullptr);
    QTest::mouseClick(Find<QWidget>(v, "lblSwitch1"), Qt::LeftButton);
    auto* handle = Find<QWidget>(v, "imgDrag");
    // The record is emptied first, so everything checked below must have been put there by the
    // drag.
    session().Record() = TransferRecord{};
    // Escape ends the drag should the platform run one until the button is let go.
    QTimer::singleShot(100, v, [v] { QTest::keyClick(v, Qt::Key_Escape); });
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(4, 4));
    // From (4, 4) to (40, 40) is 72 pixels counted along both axes, well over the distance at
    // which Qt takes a movement for a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), handle->mapToGlobal(QPointF(40, 40)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    const TransferRecord& r = session().Record();
    EXPECT_EQ(r.origin, RecordOrigin::RhythmEditor);
    EXPECT_EQ(r.originWindow, v);
    EXPECT_EQ(r.kind, AreaRhythm);
    EXPECT_EQ(r.part, 0);
    EXPECT_EQ(r.channel, 9);
    // The set shown (the second of the bank), addressed as Send addresses it.
    EXPECT_EQ(r.data, v->Model().SendData());
    // The second kit's name, padded with four blanks to twelve characters, shows that the set
    // chosen above was handed over and not the first of the bank.
    EXPECT_EQ(std::string(r.data.begin() + 9, r.data.begin() + 21), "Hand Two    ");
}

TEST_F(RhythmViewTest, UndoingAnEditOfAnotherNoteShowsThatNote) {
    RhythmView* v = Open(ValidKit("Undo Kit"));
    ASSERT_NE(v, nullptr);
    ClickNote(v, 3);
    ClickValue(v, 40);
    const int before = v->Model().Value(40);
    QTest::keyClick(v->Grid(), Qt::Key_Plus);
    // Another note is on show when the edit is undone, so the editor has to go back to note 4 by
    // itself for the user to see what changed.
    ClickNote(v, 10);
    EXPECT_EQ(Text(v, "lblMode"), "Note 11 / Ch.10");
    v->UndoStack()->undo();
    EXPECT_EQ(v->Model().CurrentNote(), 3);
    EXPECT_EQ(Text(v, "lblMode"), "Note 4 / Ch.10");
    EXPECT_EQ(v->Model().Value(40), before);
    EXPECT_EQ(Cell(v->Grid(), 40, 1).toStdString(), v->Model().ValueText(3, 40));
    v->UndoStack()->redo();
    // The plus key raised the level by one, so redo must end one above the old value, which
    // requires the kit's level to be below its maximum.
    EXPECT_EQ(v->Model().Value(40), before + 1);
}

} // namespace
} // namespace orvex::testing
