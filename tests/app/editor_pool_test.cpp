// The editor pool's two slots per editor, window placement beside the main window, and an
// editor's paced send with its progress bar.
#include "app/common/progress_send.h"
#include "app/main/editor_pool.h"
#include "app_fixture.h"
#include "fake_midi.h"

#include "engine/config/config.h"
#include "engine/sysex/models.h"

#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace orvex::testing {
namespace {

// An editor as the real ones behave: it takes its slot when built, gives it back when closed.
class StubEditor : public QWidget {
public:
    // The slot is taken first, then the pool's current record is copied, following the order in
    // which the members are declared. Because data_ is a copy, later changes to the shared record
    // don't show in a stub already built, and this lets the tests tell a reused window from a new
    // one.
    StubEditor(EditorPool& pool, EditorKind kind)
        : pool_(pool), kind_(kind), slot_(pool.TakeEditorInstance(kind)),
          data_(pool.Record().data) {
        // With this attribute close() only posts the deletion, so the destructor, and with it the
        // slot's release, waits until deferred deletes are processed.
        setAttribute(Qt::WA_DeleteOnClose);
    }
    // Calls back into the pool, so the pool must still be able to take the slot back whenever a
    // stub dies.
    ~StubEditor() override { pool_.ReleaseEditorInstance(kind_, slot_); }
    int Slot() const { return slot_; }
    const Bytes& Data() const { return data_; }

private:
    EditorPool& pool_;
    EditorKind kind_;
    int slot_;
    Bytes data_;
};

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the patch editor gets a factory. The stub asks the pool for its slot itself, so the
        // lambda's argument goes unused.
        pool.SetFactory(PatchEditor, [this](int) {
            ++built;
            return new StubEditor(pool, PatchEditor);
        });
    }
    // Opens a patch whose single data byte marks which call it came from, and returns the window
    // in the pool's current slot, whether newly built or shown again. The cast holds because the
    // factory above makes nothing but StubEditors.
    StubEditor* Open(std::uint8_t tag) {
        pool.Record().kind = AreaPatch;
        pool.Record().data = Bytes{tag};
        EXPECT_TRUE(pool.OpenEditorFor());
        return static_cast<StubEditor*>(pool.Window(PatchEditor, pool.CurrentSlot(PatchEditor)));
    }

    // The pool is given main and record, so both are declared before it and are destroyed after
    // it.
    QWidget main;
    TransferRecord record;
    EditorPool pool{&main, record};
    int built = 0;
};

TEST(EditorKinds, EachDumpKindFindsItsEditor) {
    EXPECT_EQ(EditorKindFor(AreaPatch), PatchEditor);
    for (DumpArea k : {AreaPerformance, AreaPerfParts, AreaPerfBank}) {
        EXPECT_EQ(EditorKindFor(k), PerformanceEditor) << k;
    }
    for (DumpArea k : {AreaRhythm, AreaRhythmBank}) {
        EXPECT_EQ(EditorKindFor(k), RhythmEditor) << k;
    }
    for (DumpArea k : {AreaPatchBank, AreaSystem, AreaFullDump, AreaPatchTone, AreaEmpty}) {
        EXPECT_EQ(EditorKindFor(k), NoEditor) << k;
    }
}

TEST_F(PoolTest, AThirdPatchGoesToTheEditorAfterTheOneUsedLast) {
    StubEditor* first = Open(1);
    StubEditor* second = Open(2);
    EXPECT_EQ(first->Slot(), 0);
    EXPECT_EQ(second->Slot(), 1);
    // One bit per slot: slot 0 adds 1 and slot 1 adds 2, so both open give 3.
    EXPECT_EQ(pool.OpenMask(PatchEditor), 3);

    StubEditor* third = Open(3); // both open: slot 0 again, shown unchanged
    EXPECT_EQ(third, first);
    EXPECT_EQ(third->Data(), Bytes{1});
    EXPECT_EQ(built, 2);

    second->close(); // frees slot 1
    // Runs the posted deletion now. Without it slot 1 would still count as taken and the next Open
    // would reuse a window instead of building one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    StubEditor* fourth = Open(4);
    EXPECT_EQ(fourth->Slot(), 1);
    EXPECT_EQ(fourth->Data(), Bytes{4});
    first->close();
    fourth->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pool.OpenMask(PatchEditor), 0);
    StubEditor* again = Open(5); // lowest free slot
    EXPECT_EQ(again->Slot(), 0);
    again->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PoolTest, EditorsStillOpenCloseWithThePool) {
    // A pool of its own on the heap, so the test can delete it while its editor is still open.
    auto* pool2 = new EditorPool(&main, record);
    pool2->SetFactory(PatchEditor, [pool2](int) { return new StubEditor(*pool2, PatchEditor); });
    pool2->Record().kind = AreaPatch;
    pool2->Record().data = Bytes{1};
    ASSERT_TRUE(pool2->OpenEditorFor());
    // QPointer turns null when the widget is destroyed, so it can be checked after the pool has
    // gone.
    QPointer<QWidget> editor = pool2->Window(PatchEditor, 0);
    delete pool2;
    EXPECT_TRUE(editor.isNull());
}

TEST_F(PoolTest, KindsWithoutAnEditorOpenNothing) {
    // Two different reasons to open nothing: a performance has an editor kind but no factory here,
    // while the system area maps to NoEditor.
    pool.Record().kind = AreaPerformance;
    EXPECT_FALSE(pool.OpenEditorFor());
    pool.Record().kind = AreaSystem;
    EXPECT_FALSE(pool.OpenEditorFor());
    EXPECT_EQ(built, 0);
}

TEST_F(PoolTest, PlaceWindowKeepsTheWindowOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Leaves about 50 pixels between main's lower right corner and the screen's edges, too little
    // for a 300 by 200 window, which must therefore be pulled back until it touches both edges.
    main.setGeometry(screen.right() - 250, screen.bottom() - 150, 200, 100);
    main.show();
    QWidget other;
    other.resize(300, 200);
    pool.PlaceWindow(Placement::LowerRight, &other);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    EXPECT_EQ(other.frameGeometry().bottom(), screen.bottom());
    EXPECT_EQ(other.frameGeometry().right(), screen.right());

    main.move(screen.left() + 10, screen.top() + 10);
    pool.PlaceWindow(Placement::Below, &other);
    // QRect::bottom() is the last row inside the frame, so one more is the first row below it.
    EXPECT_EQ(other.pos(), QPoint(main.frameGeometry().left(), main.frameGeometry().bottom() + 1));
    pool.PlaceWindow(Placement::Right, &other);
    EXPECT_EQ(other.pos(), QPoint(main.frameGeometry().right() + 1, main.frameGeometry().top()));
}

// Regression: an editor placed before it was first shown was kept on the screen by Qt's default
// size for unshown windows, so one taller than that opened with its bottom off the screen.
TEST_F(PoolTest, AWindowNotYetShownIsKeptOnTheScreenAtTheSizeItOpensWith) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    main.setGeometry(screen.left(), screen.top(), 200, screen.height() / 2);
    main.show();
    QWidget editor;
    auto* layout = new QVBoxLayout(&editor);
    auto* content = new QWidget(&editor);
    // Main fills the upper half and this needs nine tenths of the height, so placed directly below
    // it would end at about 140 percent of the screen. Only the vertical position has to give, as
    // half the width fits.
    content->setMinimumSize(screen.width() / 2, screen.height() * 9 / 10);
    layout->addWidget(content);
    pool.PlaceWindow(Placement::Below, &editor);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    EXPECT_LE(editor.frameGeometry().bottom(), screen.bottom());
    EXPECT_GE(editor.frameGeometry().top(), screen.top());
    EXPECT_EQ(editor.frameGeometry().left(), main.frameGeometry().left());
}

TEST(SendWithProgress, SendsWholeMessagesPacedAndOnlyWhenIdle) {
    Session session;
    ScriptedWindowDialogs dialogs;
    FakeMidi midi;
    MainWindow window(session, dialogs, midi);
    Config c;
    c.sendDelay = 15;
    session.SetConfiguration(c);
    window.Startup("");
    QWidget editor;
    QProgressBar bar(&editor);
    QWidget box(&editor);
    box.hide();

    // Read on the pacer's own millisecond clock: a gap it let pass is over SendDelay there,
    // however a second clock would round the same moments.
    std::vector<std::int64_t> times;
    // Called from inside each long send, so these checks see the session and the editor in the
    // middle of the transfer.
    midi.onSend = [&](const Bytes&) {
        times.push_back(MillisecondClock());
        EXPECT_EQ(session.Mode(), TransferMode::EditorSending);
        EXPECT_FALSE(editor.isEnabled());
        // A child of a window that isn't shown never reports itself visible, so the box is held to
        // this only when the editor is on screen.
        EXPECT_TRUE(box.isVisible() || !editor.isVisible());
    };
    const Bytes a{0xF0, 0x01, 0xF7};
    const Bytes b{0xF0, 0x02, 0x03, 0xF7};
    Bytes messages = a;
    messages.insert(messages.end(), b.begin(), b.end());
    messages.insert(messages.end(), {0xF0, 0x04}); // no end: never sent
    const std::int64_t start = MillisecondClock();
    EXPECT_FALSE(SendWithProgress(window, messages, &box, &bar).refused);
    ASSERT_EQ(midi.longMessages.size(), 2u);
    EXPECT_EQ(midi.longMessages[0], a);
    EXPECT_EQ(midi.longMessages[1], b);
    EXPECT_GT(times[0] - start, 15); // the pause comes before the first message too
    EXPECT_GT(times[1] - times[0], 15);
    EXPECT_LT(bar.value(), bar.maximum());
    EXPECT_TRUE(editor.isEnabled());
    EXPECT_EQ(session.Mode(), TransferMode::Idle);

    // While another transfer runs nothing is sent.
    Click(&window, "cmdExec");
    // The session was idle a moment ago, so the refusal comes from the transfer the click started,
    // and the count stays at the two messages sent earlier.
    EXPECT_TRUE(SendWithProgress(window, messages, &box, &bar).refused);
    EXPECT_EQ(midi.longMessages.size(), 2u);
    Click(&window, "cmdExec");
}

} // namespace
} // namespace orvex::testing
