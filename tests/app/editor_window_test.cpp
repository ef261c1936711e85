// What every editor window does the same way, run over the patch, performance and rhythm-set
// editors: closing while a transfer runs, the question after undo past a save, the undo limit,
// "linked" at opening, a failed save, Escape during a value drag, a drop that is not taken, and
// events of every kind on the drag handle and the size grip.
#include "app/common/lamp.h"
#include "app/editors/patch_view.h"
#include "app/editors/perf_view.h"
#include "app/editors/rhythm_view.h"
#include "editing/patch_fixture.h"
#include "editing/perf_fixtures.h"
#include "editing/rhythm_fixture.h"
#include "editor_fixture.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace orvex {
namespace {

using testing::TestHost;

// The host of these tests: paced sends at once, and a hook on every message that goes out.
class SuiteLink : public testing::InstrumentLink {
public:
    std::function<void()> onSend;
    int SendLong(ByteView bytes) override {
        const int r = InstrumentLink::SendLong(bytes);
        if (onSend) {
            onSend();
        }
        return r;
    }
};

class SuiteHost : public TestHost {
public:
    SuiteLink suiteLink;
    bool linkedSetting = false;
    SuiteHost() { session.EditConfiguration().sendDelay = 0; }
    MidiLink& Midi() override { return suiteLink; }
    EditorLinks Links() {
        return {{}, {}, [this] { return linkedSetting; }, [this](bool on) { linkedSetting = on; }};
    }
};

// One editor as the suite drives it.
struct EditorCase {
    const char* name;
    DumpArea kind;
    std::function<Bytes()> data;
    std::function<EditorWindow*(SuiteHost&)> open;
    // The value cell every case edits: grid, row, column; and its value in the model.
    std::function<ParamGrid*(EditorWindow*)> grid;
    int row;
    int column;
    std::function<int(EditorWindow*)> value;
    // A drop the window does not take: its own drag back onto itself.
    std::function<void(EditorWindow*)> dropOwnRecord;
    // Bytes that go out when it opens with the program-wide linked setting on (0: it starts
    // unlinked, as the performance editor, whose box sets that setting, does).
    std::size_t linkedOpeningBytes;
    // Its whole image goes out paced, under the progress box.
    bool paced;
};

// A failing case names its editor, not its bytes.
void PrintTo(const EditorCase& c, std::ostream* os) {
    *os << c.name;
}

template <typename V>
V* As(EditorWindow* w) {
    return static_cast<V*>(w);
}

const EditorCase kCases[] = {
    {"Patch", AreaPatch, [] { return testing::CleanPatch("Suite Patch"); },
     [](SuiteHost& h) -> EditorWindow* { return new PatchView(h, h.Links()); },
     [](EditorWindow* w) { return As<PatchView>(w)->Grid(GridTones); }, 127, 3,
     [](EditorWindow* w) {
         return As<PatchView>(w)->Model().GetParamValue({GridTones, 127, 3});
     },
     [](EditorWindow* w) { As<PatchView>(w)->DropRecord(As<PatchView>(w)->PatchRecord(), 0); },
     kPatchLength, false},
    {"Performance", AreaPerfParts, [] { return testing::PerformanceWithParts(); },
     [](SuiteHost& h) -> EditorWindow* { return new PerfView(h, h.Links()); },
     [](EditorWindow* w) { return As<PerfView>(w)->Grid(PerfGrid::Parts); }, 2, 3,
     [](EditorWindow* w) {
         return As<PerfView>(w)->Model().Value({PerfGrid::Parts, 1, 2});
     },
     [](EditorWindow* w) {
         auto* v = As<PerfView>(w);
         v->DropRecord(v->RecordOf(v->Model().DragPerformance()), true, 0);
     },
     0, true},
    {"Rhythm", AreaRhythm, [] { return testing::ValidKit("Suite Kit"); },
     [](SuiteHost& h) -> EditorWindow* { return new RhythmView(h, h.Links()); },
     [](EditorWindow* w) { return As<RhythmView>(w)->Grid(); }, 40, 1,
     [](EditorWindow* w) { return As<RhythmView>(w)->Model().Value(40); },
     [](EditorWindow* w) {
         TransferRecord own = As<RhythmView>(w)->Model().DragRecord();
         own.originWindow = w;
         As<RhythmView>(w)->DropRecord(own);
     },
     kRhythmLength, true},
};

class EditorWindowSuite : public ::testing::TestWithParam<EditorCase> {
protected:
    SuiteHost host;
    QPointer<EditorWindow> window;

    void TearDown() override {
        host.suiteLink.onSend = nullptr;
        if (window) {
            host.dialogs.answers.push_back(true);
            delete window.data();
        }
    }

    EditorWindow* Open() {
        const EditorCase& c = GetParam();
        TransferRecord& record = host.session.Record();
        record = TransferRecord{};
        record.origin = RecordOrigin::MainWindow;
        record.kind = c.kind;
        record.channel = 9;
        record.data = c.data();
        window = c.open(host);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.data()));
        return window.data();
    }
    ParamGrid* Grid() { return GetParam().grid(window.data()); }
    int Value() { return GetParam().value(window.data()); }
    // The cell chosen, as a click on it does.
    void Select() {
        ParamGrid* grid = Grid();
        grid->SetCurrentCell(GetParam().row, GetParam().column);
        emit grid->cellChosen(GetParam().row, GetParam().column);
    }
    // An edit of the chosen cell to another value.
    void Edit() {
        Select();
        window->CommitValue(Value() == 0 ? 1 : 0, 0);
    }
    QCheckBox* LinkedBox() { return window->findChild<QCheckBox*>("chkLinked"); }
    // Closes as the window manager does; whether the window let itself be closed.
    bool CloseFromWindowManager() {
        QCloseEvent close;
        QApplication::sendEvent(window.data(), &close);
        return close.isAccepted();
    }
};

TEST_P(EditorWindowSuite, NothingClosesWhileATransferRuns) {
    Open();
    Edit();
    const int refusedBefore = host.closeRefused;
    {
        TransferLock busy = host.session.TryLock(TransferMode::Receiving);
        ASSERT_TRUE(busy);
        EXPECT_FALSE(window->close()) << "Close";
        EXPECT_FALSE(CloseFromWindowManager()) << "the window manager";
        EXPECT_TRUE(host.dialogs.questions.empty()) << "not even asked: the transfer needs it";
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(host.closeRefused, refusedBefore + 2) << "a shutdown stops too";
    }
    // Idle again: the usual question, and Yes closes.
    host.dialogs.answers.push_back(true);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_TRUE(window->close());
    ASSERT_EQ(host.dialogs.questions.size(), 1u);
    EXPECT_NE(host.dialogs.questions[0].find("changed. Quit anyway?"), std::string::npos);
}

// The editors whose whole image goes out paced, letting events run between its messages (the
// patch editor's goes out as one message, before anything else can run).
class PacedEditorSuite : public EditorWindowSuite {};

TEST_P(PacedEditorSuite, ClosingDuringItsOwnSendIsRefusedAndNothingBreaks) {
    ASSERT_TRUE(GetParam().paced);
    Open();
    // Send runs paced; at its second message the user closes, by Close and from the window
    // manager. The window (deleted on close) must outlive its own send.
    int messages = 0;
    int refusedBoth = 0;
    host.suiteLink.onSend = [&] {
        if (++messages == 2 && window) {
            const bool closed = window->close();
            const bool closedByManager = window && CloseFromWindowManager();
            refusedBoth = (!closed && !closedByManager) ? 1 : 0;
        }
    };
    QTest::mouseClick(window->findChild<QPushButton*>("cmdSend"), Qt::LeftButton);
    host.suiteLink.onSend = nullptr;
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window) << "the window was deleted under its send";
    EXPECT_EQ(refusedBoth, 1);
    EXPECT_GT(messages, 2) << "the send ran to its end";
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(host.session.Idle());

    // Linked: ticking the box sends the whole image the same way.
    messages = 0;
    refusedBoth = 0;
    host.suiteLink.onSend = [&] {
        if (++messages == 2 && window) {
            refusedBoth = (!window->close() && !CloseFromWindowManager()) ? 1 : 0;
        }
    };
    LinkedBox()->setChecked(true);
    host.suiteLink.onSend = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window);
    EXPECT_EQ(refusedBoth, 1);
}

TEST_P(EditorWindowSuite, UndoPastASaveAsksOnCloseAndRedoBackIsClean) {
    testing::TempDir dir;
    Open();
    Edit();
    host.dialogs.files = {dir.File("saved.syx")};
    QTest::keyClick(window.data(), Qt::Key_S, Qt::ControlModifier); // Ctrl+S saves
    ASSERT_EQ(host.dialogs.fileTitles.size(), 1u);
    EXPECT_FALSE(window->IsChanged());
    EXPECT_TRUE(window->UndoStack()->isClean());

    window->UndoStack()->undo();
    EXPECT_TRUE(window->IsChanged()) << "the file holds the edit, the window does not";
    EXPECT_FALSE(window->UndoStack()->isClean());
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    host.dialogs.answers.push_back(false);
    EXPECT_FALSE(window->close());
    ASSERT_EQ(host.dialogs.questions.size(), 1u);

    window->UndoStack()->redo();
    EXPECT_FALSE(window->IsChanged());
    EXPECT_TRUE(window->UndoStack()->isClean());
    EXPECT_TRUE(window->close()) << "back at the saved state: nothing to ask";
    EXPECT_EQ(host.dialogs.questions.size(), 1u);
}

TEST_P(EditorWindowSuite, TheHistoryKeepsTheNewestStepsUpToTheLimit) {
    Open();
    Select();
    const int first = Value();
    for (std::size_t k = 0; k < kUndoLimit + 5; ++k) {
        window->CommitValue(k % 2 == 0 ? (first == 0 ? 1 : 0) : first, 0);
    }
    EXPECT_EQ(window->UndoStack()->count(), static_cast<int>(kUndoLimit));
    for (std::size_t k = 0; k < kUndoLimit; ++k) {
        window->UndoStack()->undo();
    }
    EXPECT_FALSE(window->UndoStack()->canUndo());
    EXPECT_TRUE(window->IsChanged()) << "the oldest steps are forgotten, not undone";
}

TEST_P(EditorWindowSuite, OpeningWithTheProgramWideLinkedSettingSendsTheWholeImage) {
    host.linkedSetting = true;
    Open();
    const std::size_t expected = GetParam().linkedOpeningBytes;
    auto sentBytes = [&] {
        std::size_t n = 0;
        for (const Bytes& m : host.suiteLink.sent) {
            n += m.size();
        }
        return n;
    };
    if (expected == 0) {
        QApplication::processEvents();
        EXPECT_FALSE(LinkedBox()->isChecked());
        EXPECT_EQ(sentBytes(), 0u);
        return;
    }
    EXPECT_TRUE(LinkedBox()->isChecked());
    EXPECT_TRUE(QTest::qWaitFor([&] { return sentBytes() >= expected; }));
    EXPECT_EQ(sentBytes(), expected) << "the whole image, once";
}

TEST_P(EditorWindowSuite, AFailedSaveKeepsTheEdit) {
    testing::TempDir dir;
    Open();
    Edit();
    const int edited = Value();
    host.dialogs.files = {dir.Path().string()}; // a folder: nothing can be written there
    QTest::mouseClick(window->findChild<QPushButton*>("cmdSave"), Qt::LeftButton);
    EXPECT_FALSE(host.dialogs.messages.empty()) << "the failure is said";
    EXPECT_TRUE(window->IsChanged());
    EXPECT_EQ(Value(), edited);
    EXPECT_FALSE(window->UndoStack()->isClean());
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_FALSE(window->close()) << "Close still asks";
}

TEST_P(EditorWindowSuite, EscapeDuringAValueDragPutsTheValueBackAndSendsIt) {
    Open();
    LinkedBox()->setChecked(true);
    ParamGrid* grid = Grid();
    const QModelIndex cell = grid->model()->index(GetParam().row, GetParam().column);
    grid->scrollTo(cell);
    const QPoint at = grid->visualRect(cell).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at); // select, then drag
    const int before = Value();
    const int steps = window->UndoStack()->count();
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, at);
    const int dy = (before > 100 ? -3 : 3) * grid->RowHeight() + (before > 100 ? -2 : 2);
    QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(0, dy)),
                     grid->viewport()->mapToGlobal(QPointF(at + QPoint(0, dy))), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(grid->viewport(), &move);
    ASSERT_NE(Value(), before) << "the drag moved the value";
    host.suiteLink.sent.clear();
    QTest::keyClick(grid, Qt::Key_Escape);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at + QPoint(0, dy));
    EXPECT_EQ(Value(), before);
    EXPECT_EQ(window->UndoStack()->count(), steps) << "the drag left no step";
    EXPECT_FALSE(window->IsChanged());
    ASSERT_FALSE(host.suiteLink.sent.empty()) << "linked: the old value goes out again";
    const Bytes& last = host.suiteLink.sent.back();
    ASSERT_GE(last.size(), 11u);
    EXPECT_EQ(last[last.size() - 3], before);
}

TEST_P(EditorWindowSuite, ADropThatIsNotTakenChangesNothing) {
    Open();
    LinkedBox()->setChecked(true);
    const int steps = window->UndoStack()->count();
    host.suiteLink.sent.clear();
    GetParam().dropOwnRecord(window.data());
    QApplication::processEvents();
    EXPECT_EQ(window->UndoStack()->count(), steps);
    EXPECT_FALSE(window->IsChanged());
    EXPECT_TRUE(LinkedBox()->isChecked()) << "linked stays as it was";
    EXPECT_TRUE(host.suiteLink.sent.empty());
    EXPECT_TRUE(host.dialogs.questions.empty());
}

TEST_P(EditorWindowSuite, WithoutAnOutputNothingIsSentAndNoEditIsLost) {
    Open();
    host.suiteLink.output = -1; // no output device chosen
    LinkedBox()->setChecked(true);
    QTest::mouseClick(window->findChild<QPushButton*>("cmdSend"), Qt::LeftButton);
    Edit();
    const int edited = Value();
    QApplication::processEvents();
    EXPECT_TRUE(host.suiteLink.sent.empty());
    EXPECT_TRUE(host.session.Idle()) << "no send was started";
    EXPECT_EQ(Value(), edited);
    EXPECT_TRUE(window->IsChanged());
}

TEST_P(EditorWindowSuite, LinkedEditsWhileTheOutputIsGoneAreKeptAndGoOutWhenItIsBack) {
    Open();
    LinkedBox()->setChecked(true);
    auto* led = window->findChild<Lamp*>("shpLed");
    ASSERT_NE(led, nullptr);
    EXPECT_FALSE(window->OutOfStep());
    // The cable is pulled: the port is no longer listed and its sends fail unsaid.
    auto pull = [&] {
        host.suiteLink.gone = true;
        host.suiteLink.output = -1;
    };
    auto plugIn = [&] {
        host.suiteLink.gone = false;
        host.suiteLink.output = 0;
    };
    auto sentBytes = [&] {
        Bytes all;
        for (const Bytes& m : host.suiteLink.sent) {
            all.insert(all.end(), m.begin(), m.end());
        }
        return all;
    };
    pull();
    Edit();
    const int edited = Value();
    EXPECT_TRUE(window->OutOfStep()) << "the instrument lacks the edit";
    EXPECT_TRUE(led->Gone());
    EXPECT_EQ(led->StateText(), "not on the instrument");
    EXPECT_NE(led->toolTip().indexOf("Not on the instrument"), -1);
    EXPECT_EQ(Value(), edited) << "the edit is kept";
    EXPECT_TRUE(host.dialogs.messages.empty()) << "the main window has said it";

    // Another port coming back changes nothing; the output coming back sends the whole image.
    host.suiteLink.sent.clear();
    host.suiteLink.TellPortWatchers({{PortRole::Input, PortChange::Back, "JV In"}});
    EXPECT_TRUE(host.suiteLink.sent.empty());
    plugIn();
    host.suiteLink.TellPortWatchers({{PortRole::Output, PortChange::Back, "JV Out"}});
    ASSERT_TRUE(testing::WaitFor([&] { return !window->OutOfStep(); }));
    EXPECT_FALSE(led->Gone());
    const Bytes resent = sentBytes();
    host.suiteLink.sent.clear();
    QTest::mouseClick(window->findChild<QPushButton*>("cmdSend"), Qt::LeftButton);
    ASSERT_FALSE(resent.empty());
    EXPECT_EQ(resent, sentBytes()) << "the image as Send sends it, edit and all";

    // In step again: an edit sends only its own message.
    host.suiteLink.sent.clear();
    Edit();
    EXPECT_FALSE(host.suiteLink.sent.empty());
    EXPECT_LT(sentBytes().size(), resent.size());

    // Gone again, and back without a word to the editor (another output chosen in Configure):
    // the next linked edit carries the whole image, with the edits it lacks.
    pull();
    Edit();
    Edit();
    EXPECT_TRUE(window->OutOfStep());
    plugIn();
    host.suiteLink.sent.clear();
    Edit();
    ASSERT_TRUE(testing::WaitFor([&] { return !window->OutOfStep(); }));
    const Bytes caughtUp = sentBytes();
    host.suiteLink.sent.clear();
    QTest::mouseClick(window->findChild<QPushButton*>("cmdSend"), Qt::LeftButton);
    EXPECT_EQ(caughtUp, sentBytes());
}

TEST_P(EditorWindowSuite, TheHandleAndTheGripTakeEventsOfEveryKind) {
    Open();
    for (const char* name : {"imgDrag", "imgSize"}) {
        QWidget* w = window->findChild<QWidget*>(name);
        if (w == nullptr) {
            continue; // the performance editor has no size grip
        }
        // Events that are not the mouse's reach the widget as they are.
        QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(w, &tip);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        QApplication::sendEvent(w, &key);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(w, &enter);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
        EXPECT_TRUE(w->isVisible()) << name;
    }
    EXPECT_EQ(window->VisibleRows(), kEditorOpeningRows);
}

std::string CaseName(const ::testing::TestParamInfo<EditorCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Editors, EditorWindowSuite, ::testing::ValuesIn(kCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Editors, PacedEditorSuite, ::testing::Values(kCases[1], kCases[2]),
                         CaseName);

} // namespace
} // namespace orvex
