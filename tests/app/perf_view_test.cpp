// The performance editor window offscreen against the virtual JV-2080: a performance with its
// parts received from the instrument and opened, linked with the part names asked for, a part's
// level edited and read back from the instrument, drops of patches and part settings, save and
// MIDI export read back, double clicks, the bank list, closing, and the mixer layout.
#include "app/common/transfer_drag.h"
#include "app/editors/patch_view.h"
#include "app/editors/perf_view.h"
#include "app/editors/rhythm_view.h"
#include "app/editors/value_controls.h"
#include "editing/patch_fixture.h"
#include "editing/perf_fixtures.h"
#include "editing/rhythm_fixture.h"
#include "editor_fixture.h"
#include "engine/files/midi_file.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace orvex {
namespace {

using testing::CleanPerformance;
using testing::NamedPatch;
using testing::PerformanceWithParts;

// Runs the performance editor against a simulated instrument that also answers requests, so edits
// and drops going out are tested along with part names and dumps coming back. Offer fills the
// session's record, Open builds the editor from it, and the tests compare grid cells, the model
// and bytes read from the instrument. Rows, parts and channels count from zero in the code and
// from one in captions and questions, so row 9 is part 10, the rhythm part. Many steps depend on
// whether the step before left the linked box on. Open destroys the previous editor, which ends
// any reference to it.
template <typename T = QWidget>
T* Child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// The test host's link, answering requests as the instrument does: the request goes to the
// virtual JV-2080 and everything it sends back is the answer.
class AnsweringLink : public testing::InstrumentLink {
public:
    // When set, the request still reaches the instrument and is counted, but the caller gets an
    // empty answer.
    bool timeOut = false;
    int requests = 0;
    TransferMode modeSeen = TransferMode::Idle;
    // Not owned. PerfHost points it at its own session, and this has to happen before the first
    // request, because RequestAnswer dereferences it.
    Session* session = nullptr;
    bool RequestAnswer(ByteView request, std::size_t expected, bool, Bytes& answer) override {
        ++requests;
        // Noted during the call, because the session is idle again by the time a test can look.
        modeSeen = session->Mode();
        // Output left from earlier traffic is thrown away first, so the answer holds only what
        // this request brings. SendLong then logs the request in sent and passes it to the virtual
        // instrument.
        jv.ClearOutput();
        (void)SendLong(request);
        answer = jv.TakeAllBytes();
        if (timeOut) {
            answer.clear();
        }
        // Success is judged by length alone: an answer that is too short or too long counts as a
        // failure, though its bytes are still handed back.
        return answer.size() == expected;
    }
};

class PerfHost : public testing::TestHost {
public:
    // Midi returns this link, so the tests read sent, notes and jv here and not in the link
    // inherited from the base host. It is destroyed before the session, which belongs to the base
    // class.
    AnsweringLink answering;
    bool linkedSetting = false;
    int padOpened = 0;
    PerfHost() {
        answering.session = &session;
        // The paced sends run at once here; their pacing is the session's tests' business.
        session.EditConfiguration().sendDelay = 0;
    }
    MidiLink& Midi() override { return answering; }
    // Unlike the links of the patch editor's fixture, these include a setter, so the editor can
    // write the program's linked setting as well as read it.
    EditorLinks Links() {
        return {[this] { ++padOpened; },
                {},
                [this] { return linkedSetting; },
                [this](bool on) { linkedSetting = on; }};
    }

    void Offer(DumpArea kind, const Bytes& data) {
        // The record is emptied before it is filled, so no field survives from an earlier offer or
        // drag. The kind is taken as given and not worked out from the data, which lets a test
        // pair the two wrongly on purpose.
        TransferRecord& record = session.Record();
        record = TransferRecord{};
        record.origin = RecordOrigin::MainWindow;
        record.kind = kind;
        record.data = data;
    }
};

// What the instrument sends back for a request of `size` bytes at `address`.
Bytes Ask(VirtualJv2080& jv, const Address& address, const Address& size) {
    // Clearing older output makes the returned bytes the reply to this request alone. The call
    // goes straight to the instrument and not through the link, so sent and requests keep their
    // values.
    jv.ClearOutput();
    jv.Receive(BuildRq1(kDefaultSysExHeader, address, size), SimTime{0});
    return jv.TakeAllBytes();
}

// Each part has its own block, whose third address byte is 0x10 plus the part counted from zero:
// part 3 is index 2 and lies at 01 00 12. An address that cannot be read gives -1, which no data
// byte can equal.
int TempPerfByte(const VirtualJv2080& jv, int part, int offset) {
    const auto b = jv.ReadByte(Address{0x01, 0x00, static_cast<std::uint8_t>(0x10 + part),
                                       static_cast<std::uint8_t>(offset)});
    return b ? *b : -1;
}

class PerfViewTest : public ::testing::Test {
protected:
    PerfHost host;
    std::unique_ptr<PerfView> view;

    // The record has to be filled before the constructor runs, and the old editor is destroyed
    // first so that its instance number is free. Delete-on-close is off because view owns the
    // window; a test can therefore still ask a closed editor whether it is visible.
    PerfView& Open(DumpArea kind, const Bytes& data) {
        host.Offer(kind, data);
        view.reset();
        auto* w = new PerfView(host, host.Links());
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        view.reset(w);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }
    ParamGrid* Parts() { return view->Grid(PerfGrid::Parts); }
    QString Cell(int part, int column) {
        return Parts()->model()->index(part, column).data().toString();
    }
    void ClickCell(ParamGrid* grid, int row, int column) {
        const QModelIndex index = grid->model()->index(row, column);
        grid->scrollTo(index);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    }
    // The single click moves the cursor to the cell first, as a user's would. There is no
    // scrolling because all 16 parts fit in the grid, so both clicks can use one point worked out
    // beforehand.
    void DoubleClickCell(ParamGrid* grid, int row, int column) {
        const QPoint at = grid->visualRect(grid->model()->index(row, column)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    }
    QCheckBox* Linked() { return Child<QCheckBox>(view.get(), "chkLinked"); }
    int litWhileOver = -1; // the row the last DragOverPart lit while over the grid
    // A drag of `record` moved over part `row` of the parts grid, then dropped there when
    // `drop`; returns whether the grid accepted it.
    bool DragOverPart(const TransferRecord& record, int row, bool drop) {
        // As every drag of ours: the record in the session, its kind in the MIME data.
        host.session.Record() = record;
        // The MIME data carries only the number of the record's kind. The bytes stay in the
        // session, so the record has to be stored there before the first event.
        auto mime = std::make_unique<QMimeData>();
        mime->setData(QString::fromLatin1(kTransferMimeType), QByteArray::number(int{record.kind}));
        QWidget* port = Parts()->viewport();
        const QPoint at = Parts()->visualRect(Parts()->model()->index(row, 3)).center();
        // The enter event comes first, as in a real drag. The answer for the row is then read from
        // the move event, since acceptance depends on the part under the pointer.
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(port, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(port, &move);
        const bool accepted = move.isAccepted();
        // Read while the drag is still over the grid, because a drop puts the highlight out.
        litWhileOver = view->HighlightedRow();
        if (drop) {
            QDropEvent dropped(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
            QApplication::sendEvent(port, &dropped);
            QApplication::processEvents(); // the drop's question runs after the drag
        } else {
            QDragLeaveEvent leave;
            QApplication::sendEvent(port, &leave);
        }
        return accepted;
    }
};

TEST_F(PerfViewTest, ReceivedPerformanceWithPartsOpensAsAMixer) {
    // The instrument holds a performance with its parts; the editor gets what it sends back.
    PerformanceModel source;
    testing::ScriptedDialogs quiet;
    (void)source.Load(AreaPerfParts, PerformanceWithParts("Kit Nine"), quiet);
    VirtualJv2080& jv = host.answering.jv;
    jv.Receive(source.SendBytes(), SimTime{0});
    Bytes dump = Ask(jv, {0x01, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x20, 0x00});
    const Bytes patches = Ask(jv, {0x02, 0x00, 0x00, 0x00}, {0x00, 0x10, 0x00, 0x00});
    dump.insert(dump.end(), patches.begin(), patches.end());
    int model = 0;
    ASSERT_EQ(IdentifyDumpArea(std::int64_t(dump.size()), model), AreaPerfParts);

    PerfView& v = Open(AreaPerfParts, dump);
    EXPECT_TRUE(host.dialogs.messages.empty());
    EXPECT_EQ(v.windowTitle(), QStringLiteral("Performance #1: With Parts"));
    EXPECT_EQ(v.Model().Mode(), AreaPerfParts);
    const char* headers[5] = {"#", "Part Name", "Chn", "Vol", "Pan"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Child<QLabel>(&v, QStringLiteral("lbl1%1").arg(i).toLatin1())->text(),
                  QString::fromLatin1(headers[i]));
    }
    EXPECT_EQ(Child<QLabel>(&v, "lblPara0")->text(), "Out Send");
    EXPECT_EQ(Child<QLabel>(&v, "lblPara1")->text(), "Cho.Send");
    EXPECT_EQ(Child<QLabel>(&v, "lblPara2")->text(), "Rev.Send");
    EXPECT_EQ(Cell(0, 0), "1");
    EXPECT_EQ(Cell(0, 1), "Patch 1");
    EXPECT_EQ(Cell(9, 1), "Kit Nine") << "part 10 shows its rhythm set";
    EXPECT_EQ(Cell(15, 1), "Patch 16");
    EXPECT_EQ(Cell(2, 2), "3");
    EXPECT_EQ(Cell(2, 3), "100");
    EXPECT_EQ(Child<QLabel>(&v, "lblMode")->text(), " Part 1 / Ch.1");

    // The current part follows the cursor and is told to the main window with its channel.
    ClickCell(Parts(), 2, 3);
    EXPECT_EQ(Child<QLabel>(&v, "lblMode")->text(), " Part 3 / Ch.3");
    EXPECT_EQ(host.channels.back(), 2);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    host.editModes.clear();
    host.channels.clear();
    v.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
    ASSERT_FALSE(host.editModes.empty());
    EXPECT_EQ(host.editModes.back(), EditMode::Performance);
    ASSERT_FALSE(host.channels.empty());
    EXPECT_EQ(host.channels.back(), 2) << "activation in the parts view tells the channel again";

    // Mixer at a glance: every column and all 16 parts show without scrolling.
    ParamGrid* g = Parts();
    int columns = 0;
    for (int c = 0; c < g->model()->columnCount(); ++c) {
        columns += g->columnWidth(c);
    }
    EXPECT_LE(columns, g->viewport()->width());
    EXPECT_EQ(g->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(g->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(g->model()->rowCount(), kPerfParts);
    EXPECT_EQ(g->rowAt(g->viewport()->height() - 2), 15);
    for (int part = 0; part < kPerfParts; ++part) {
        for (int c = 0; c < g->model()->columnCount(); ++c) {
            EXPECT_LE(g->fontMetrics().horizontalAdvance(Cell(part, c)) + 4, g->columnWidth(c))
                << "part " << part + 1 << " column " << c
                << " is cut: " << Cell(part, c).toStdString();
        }
    }
}

TEST_F(PerfViewTest, LinkedSendsThePerformanceAndShowsTheInstrumentsPartNames) {
    VirtualJv2080& jv = host.answering.jv;
    for (int k = 0; k < kPerfParts; ++k) {
        const std::string name = "On Part " + std::to_string(k + 1);
        // A negative number picks the temporary patch of a part: index 0 is -1 and index 3 is -4.
        // Part 10 holds a rhythm set, so it needs the other kind of dump.
        jv.Receive(k == kRhythmPart
                       ? BuildRhythmDump(kDefaultSysExHeader, 0, testing::NamedRhythm(name))
                       : BuildPatchDump(kDefaultSysExHeader, -(k + 1), NamedPatch(name)),
                   SimTime{0});
    }
    // Opened without its parts, the performance brings no patch names, so the editor can only
    // learn them by asking.
    Open(AreaPerformance, CleanPerformance("Live Set"));
    EXPECT_EQ(Cell(0, 1), "USER : 001") << "the patch-source label while not linked";

    Linked()->click();
    EXPECT_TRUE(host.linkedSetting) << "the program-wide setting";
    const auto name = jv.ReadByte(Address{0x01, 0x00, 0x00, 0x00});
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, 'L') << "the whole performance went to the temporary performance";
    EXPECT_EQ(host.answering.requests, 1);
    // The mode seen during the request is waiting, and the session must be idle again afterwards.
    // One request call covers all 16 names.
    EXPECT_EQ(host.answering.modeSeen, TransferMode::WaitingForAnswer);
    EXPECT_TRUE(host.session.Idle());
    ASSERT_GE(host.answering.sent.size(), 1u);
    EXPECT_EQ(host.answering.sent.back(), PartNameRequests(kDefaultSysExHeader));
    // An RQ1 has five header bytes, four for the address, four for the size, a checksum and an end
    // byte. That makes 15, so the whole block is 240 bytes.
    EXPECT_EQ(host.answering.sent.back().size(), 16u * 15u) << "16 RQ1s of 12 bytes each";
    for (int k = 0; k < kPerfParts; ++k) {
        EXPECT_EQ(Cell(k, 1), QStringLiteral("On Part %1").arg(k + 1));
    }

    // A time-out keeps the names shown.
    Linked()->click();
    EXPECT_EQ(Cell(3, 1), "USER : 001") << "unlinked: the labels again";
    EXPECT_FALSE(host.linkedSetting);
    Linked()->click();
    EXPECT_EQ(Cell(3, 1), "On Part 4");
    host.answering.timeOut = true;
    // The name changes on the instrument before the answer is held back, so reading Changed in the
    // cell would show that the editor had used it. Linking twice made requests 1 and 2, and the
    // drop makes 3. Moving part 12 to place 5 leaves part 4 where it was, so its cell can still be
    // compared.
    jv.Receive(BuildPatchDump(kDefaultSysExHeader, -4, NamedPatch("Changed")), SimTime{0});
    // A part moved while linked asks again; the instrument does not answer this time.
    view->DropRecord(view->RecordOf(view->Model().DragPartSettings(11)), true, 4);
    EXPECT_EQ(host.answering.requests, 3);
    EXPECT_EQ(Cell(3, 1), "On Part 4") << "the old names stay";

    // Closing clears the linked setting.
    view->UndoStack()->setClean();
    host.dialogs.answers = {true};
    view->close();
    EXPECT_FALSE(host.linkedSetting);
}

TEST_F(PerfViewTest, PartLevelEditedLinkedReachesTheInstrumentAndUndoes) {
    PerfView& v = Open(AreaPerformance, CleanPerformance("Levels"));
    Linked()->click();
    ClickCell(Parts(), 2, 3);
    auto* bar = Child<QScrollBar>(&v, "hscParm");
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(Child<QLabel>(&v, "lblParmName")->text(), "Part Volume  (part 3)");
    host.answering.sent.clear();
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    ASSERT_EQ(host.answering.sent.size(), 1u);
    EXPECT_EQ(TempPerfByte(host.answering.jv, 2, 0x06), 99);
    QTest::keyClick(Parts(), Qt::Key_Plus);
    EXPECT_EQ(host.answering.sent.back(),
              (Bytes{0xF0, 0x41, 0x10, 0x6A, 0x12, 0x01, 0x00, 0x12, 0x06, 0x64, 0x03, 0xF7}));
    EXPECT_EQ(Cell(2, 3), "100");

    // What the instrument's temporary performance holds now, read back.
    const Bytes back = Ask(host.answering.jv, {0x01, 0x00, 0x12, 0x00}, {0x00, 0x00, 0x00, 0x1A});
    ASSERT_EQ(back.size(), std::size_t(kPerfPartLength));
    EXPECT_EQ(back[9 + 0x06], 100);

    // Undo while linked sends the value it restores.
    v.UndoStack()->undo();
    EXPECT_EQ(Cell(2, 3), "99");
    EXPECT_EQ(TempPerfByte(host.answering.jv, 2, 0x06), 99);
    v.UndoStack()->undo();
    EXPECT_EQ(TempPerfByte(host.answering.jv, 2, 0x06), 100);
    EXPECT_FALSE(v.Model().IsChanged());
    v.UndoStack()->redo();
    EXPECT_EQ(Cell(2, 3), "99");
    // The value it already has: sent again while linked, but no step to undo.
    const int steps = v.UndoStack()->count();
    const std::size_t sends = host.answering.sent.size();
    v.CommitValue(99);
    EXPECT_EQ(v.UndoStack()->count(), steps);
    EXPECT_EQ(host.answering.sent.size(), sends + 1);

    // Voice Reserve stops at the voices left, with lblVoices telling how many.
    v.ChooseColumn(0, kVoiceReserveRow);
    EXPECT_EQ(Child<QLabel>(&v, "lblPara0")->text(),
              QString::fromLatin1(PerfPartParams[kVoiceReserveRow].shortName.data(),
                                  qsizetype(PerfPartParams[kVoiceReserveRow].shortName.size())));
    for (int part = 1; part < kPerfParts; ++part) {
        ClickCell(Parts(), part, 5);
        v.CommitValue(4);
    }
    ClickCell(Parts(), 0, 5);
    EXPECT_TRUE(Child<QLabel>(&v, "lblVoices")->isVisible());
    v.CommitValue(20);
    EXPECT_EQ(Cell(0, 5), "4");
    EXPECT_EQ(Child<QLabel>(&v, "lblVoices")->text(), " Voices left:0");
    ClickCell(Parts(), 0, 3);
    EXPECT_FALSE(Child<QLabel>(&v, "lblVoices")->isVisible());
}

TEST_F(PerfViewTest, PatchFromAPatchEditorDropsOnPart3AndPartSettingsMove) {
    PerfView& v = Open(AreaPerfParts, PerformanceWithParts());
    host.OfferPatch(NamedPatch("Dropped In"));
    PatchView patchEditor(host);
    const TransferRecord patch = patchEditor.PatchRecord();

    // Over part 10 a patch is refused; over part 3 the row lights up.
    EXPECT_FALSE(DragOverPart(patch, 9, false));
    EXPECT_EQ(v.HighlightedRow(), -1);
    Linked()->click();
    host.answering.sent.clear();
    host.dialogs.answers = {true};
    EXPECT_TRUE(DragOverPart(patch, 2, true));
    EXPECT_EQ(litWhileOver, 2);
    EXPECT_EQ(host.dialogs.questions.back(), "Replace part 3\nwith Dropped In?");
    EXPECT_EQ(Cell(2, 1), "Dropped In");
    EXPECT_EQ(v.HighlightedRow(), -1) << "every drop ends with the highlight off";
    EXPECT_TRUE(v.Model().IsChanged());
    ASSERT_FALSE(host.answering.sent.empty());
    EXPECT_EQ(host.answering.sent.front()[5], 0x02) << "sent to the temporary patch of part 3";
    EXPECT_EQ(host.answering.sent.front()[6], 0x02);
    v.UndoStack()->undo();
    EXPECT_EQ(Cell(2, 1), "Patch 3");

    // A rhythm set from another window always goes to part 10, which lights up.
    TransferRecord rhythm;
    rhythm.origin = RecordOrigin::RhythmEditor;
    rhythm.kind = AreaRhythm;
    rhythm.data = testing::NamedRhythm("Brush Kit");
    host.dialogs.answers = {true};
    EXPECT_TRUE(DragOverPart(rhythm, 3, true));
    EXPECT_EQ(litWhileOver, 9);
    EXPECT_EQ(host.dialogs.questions.back(), "Replace part 10\nwith Brush Kit?");
    EXPECT_EQ(Cell(9, 1), "Brush Kit");
    v.UndoStack()->undo();
    EXPECT_EQ(Cell(9, 1), "Drum Kit");

    // No to the question changes nothing.
    host.dialogs.answers = {false};
    EXPECT_TRUE(DragOverPart(patch, 4, true));
    EXPECT_EQ(Cell(4, 1), "Patch 5");

    // Part 12's settings onto part 5 of the same window move it; part 10 stays in place.
    Linked()->click();
    const TransferRecord settings = v.RecordOf(v.Model().DragPartSettings(11));
    EXPECT_EQ(settings.kind, AreaPerfPart);
    EXPECT_EQ(settings.part, 11);
    EXPECT_FALSE(DragOverPart(settings, 9, false)) << "onto part 10: refused";
    EXPECT_TRUE(DragOverPart(settings, 4, true));
    const char* order[12] = {"Patch 1", "Patch 2", "Patch 3", "Patch 4",  "Patch 12", "Patch 5",
                             "Patch 6", "Patch 7", "Patch 8", "Drum Kit", "Patch 9",  "Patch 11"};
    for (int place = 0; place < 12; ++place) {
        EXPECT_EQ(Cell(place, 1), QString::fromLatin1(order[place])) << "place " << place + 1;
    }
    v.UndoStack()->undo();
    EXPECT_EQ(Cell(4, 1), "Patch 5");
    v.UndoStack()->redo();
    EXPECT_EQ(Cell(4, 1), "Patch 12");

    // From another window: asked, and No leaves the performance and "linked" as they were.
    host.Offer(AreaPerfParts, PerformanceWithParts("Other Kit"));
    PerfView other(host, host.Links());
    const TransferRecord foreign = other.RecordOf(other.Model().DragPartSettings(0));
    Linked()->click();
    const Bytes before = v.Model().Image();
    // Whether the whole performance went out since the last look: linked put back sends it.
    const auto sentWholePerformance = [&] {
        const bool sent =
            std::any_of(host.answering.sent.begin(), host.answering.sent.end(), [](const Bytes& m) {
                return m.size() > 9 && m[4] == 0x12 && m[5] == 0x01 && m[6] == 0x00 &&
                       m[7] == 0x00 && m[8] == 0x00;
            });
        host.answering.sent.clear();
        return sent;
    };
    host.answering.sent.clear();
    host.dialogs.answers = {false};
    EXPECT_TRUE(DragOverPart(foreign, 6, true));
    EXPECT_EQ(host.dialogs.questions.back(), "Replace settings of part 7?");
    EXPECT_EQ(v.Model().Image(), before);
    EXPECT_TRUE(Linked()->isChecked());
    EXPECT_TRUE(sentWholePerformance()) << "after No, linked is put back as after Yes";
    host.dialogs.answers = {true};
    EXPECT_TRUE(DragOverPart(foreign, 6, true));
    EXPECT_EQ(Cell(6, 1), "Patch 1");
    EXPECT_TRUE(Linked()->isChecked()) << "restored after the drop";
    EXPECT_TRUE(sentWholePerformance());
    Linked()->click();
    host.dialogs.answers = {false};
    EXPECT_TRUE(DragOverPart(foreign, 6, true));
    EXPECT_TRUE(host.answering.sent.empty()) << "unlinked, nothing goes out";

    // A whole performance from another window replaces this one, unlinked.
    const TransferRecord perf = other.RecordOf(other.Model().DragPerformance());
    EXPECT_TRUE(DragOverPart(perf, 0, true));
    EXPECT_EQ(Cell(9, 1), "Other Kit");
    EXPECT_FALSE(Linked()->isChecked());
    EXPECT_FALSE(v.Model().IsChanged());
    EXPECT_EQ(v.UndoStack()->count(), 0);
}

// Regression: a new "Part channel" of the current part reached the part display but not the
// main window, so the transmit channel stayed on the old one.
TEST_F(PerfViewTest, EditingTheCurrentPartsChannelTellsTheMainWindow) {
    PerfView& v = Open(AreaPerfParts, PerformanceWithParts());
    ClickCell(Parts(), 2, 2); // part 3, "Chn"
    ASSERT_EQ(host.channels.back(), 2);
    host.channels.clear();
    v.CommitValue(5);
    EXPECT_EQ(Child<QLabel>(&v, "lblMode")->text(), " Part 3 / Ch.6");
    EXPECT_EQ(host.channels, (std::vector<int>{5}));
    v.UndoStack()->undo();
    EXPECT_EQ(host.channels, (std::vector<int>{5, 2})) << "undo puts the channel back there too";
    ClickCell(Parts(), 2, 3);
    v.CommitValue(90); // the level: the channel stays, nothing more to tell
    EXPECT_EQ(host.channels, (std::vector<int>{5, 2}));
}

// Regression: values and a dropped tone changed in a Part Viewer reached the instrument but not
// the performance, so Save wrote the old part patch and the file gave another sound.
TEST_F(PerfViewTest, WhatAPartViewerEditsIsThePerformancesPartPatch) {
    testing::TempDir dir;
    PerfView& v = Open(AreaPerfParts, PerformanceWithParts());
    std::unique_ptr<PatchView> viewer;
    host.openEditor = [&] {
        viewer = std::make_unique<PatchView>(host, host.Links());
        viewer->setAttribute(Qt::WA_DeleteOnClose, false);
        viewer->show();
        return true;
    };
    // A tone parameter of part `part`'s patch as the performance holds it.
    const auto partValue = [&](const PerformanceModel& m, int part, int row, int tone) {
        PatchModel patch(kDefaultSysExHeader, host.session.ParameterTables().cards);
        EXPECT_TRUE(patch.Load(m.PartPatch(part), RecordOrigin::PerformanceEditor, part, 0).ok());
        return patch.GetParamValue({GridTones, row, tone});
    };
    DoubleClickCell(Parts(), 3, 1);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Part Viewer #1: Patch 4"));
    ASSERT_FALSE(v.Model().IsChanged());

    // A value, then a tone dropped from another tone of the same patch.
    viewer->Grid(GridTones)->SetCurrentCell(100, 1); // TVA level of tone 1
    viewer->CommitValue(77);
    EXPECT_EQ(partValue(v.Model(), 3, 100, 1), 77);
    EXPECT_TRUE(v.Model().IsChanged()) << "the performance shows itself changed";
    host.dialogs.answers = {true};
    viewer->DropRecord(viewer->ToneRecord(1), 2);
    EXPECT_EQ(partValue(v.Model(), 3, 100, 2), 77);

    // Undo in the viewer: the performance follows. Undo here leaves the viewer's patch alone.
    viewer->UndoStack()->undo();
    EXPECT_NE(partValue(v.Model(), 3, 100, 2), 77);
    ClickCell(Parts(), 0, 3);
    v.CommitValue(90);
    v.UndoStack()->undo();
    EXPECT_EQ(partValue(v.Model(), 3, 100, 1), 77) << "still what the viewer shows";
    EXPECT_EQ(viewer->Model().GetParamValue({GridTones, 100, 1}), 77);

    // Save writes the edited part patch; re-opened, the file gives the edited sound.
    host.dialogs.files = {dir.File("perf.syx")};
    QTest::mouseClick(Child(&v, "cmdSave"), Qt::LeftButton);
    host.Offer(AreaPerfParts, testing::ReadFile(dir.File("perf.syx")));
    PerfView reread(host, host.Links());
    EXPECT_EQ(partValue(reread.Model(), 3, 100, 1), 77);
    EXPECT_FALSE(v.Model().IsChanged());

    // Another patch dropped on the part here ends the link: the viewer's edits stay its own.
    host.OfferPatch(NamedPatch("Dropped In"));
    PatchView source(host);
    host.dialogs.answers = {true};
    EXPECT_TRUE(DragOverPart(source.PatchRecord(), 3, true));
    EXPECT_EQ(Cell(3, 1), "Dropped In");
    viewer->CommitValue(11);
    EXPECT_EQ(Cell(3, 1), "Dropped In");
    EXPECT_NE(partValue(v.Model(), 3, 100, 1), 11);
}

// A performance with its parts whose every value is in range, so that an editor opened on a
// part holds the part's sound byte for byte.
Bytes PerformanceWithValidParts() {
    Bytes out = CleanPerformance("Valid Parts");
    for (int k = 0; k < kPerfParts; ++k) {
        const Bytes p = k == kRhythmPart ? testing::ValidKit("Valid Kit")
                                         : testing::CleanPatch("Part " + std::to_string(k + 1));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// The data bytes of every message: a sound wherever it is addressed.
Bytes DataOf(ByteView sysex) {
    Bytes out;
    for (std::size_t pos = 0; pos < sysex.size();) {
        const std::size_t n = NextMessageLength(sysex, pos);
        if (n <= kDt1Overhead) {
            break;
        }
        out.insert(out.end(), sysex.begin() + pos + kDt1DataOffset, sysex.begin() + pos + n - 2);
        pos += n;
    }
    return out;
}

// Regressions: part 10's rhythm set edited in the rhythm-set editor opened from the performance
// did not reach the performance; a Part Viewer asked "Patch changed. Quit anyway?" although the
// performance held its edit; and a viewer that undid its edit left the performance changed.
// Patch and rhythm set take the same way to the performance.
TEST_F(PerfViewTest, APartsEditorsEditIsThePerformancesAndClosesWithoutAsking) {
    testing::TempDir dir;
    struct Case {
        int part;
        const char* question; // what its editor asks when the edit would be lost
    };
    for (const Case& c :
         {Case{3, "Patch changed. Quit anyway?"}, Case{kRhythmPart, kRhythmAskQuit}}) {
        SCOPED_TRACE(c.part);
        PerfView& v = Open(AreaPerfParts, PerformanceWithValidParts());
        std::unique_ptr<EditorWindow> editor;
        host.openEditor = [&] {
            if (host.session.Record().kind == AreaRhythm) {
                editor = std::make_unique<RhythmView>(host, host.Links());
            } else {
                editor = std::make_unique<PatchView>(host, host.Links());
            }
            editor->setAttribute(Qt::WA_DeleteOnClose, false);
            editor->show();
            return true;
        };
        // One value, as a user sets it: the cell, then the value.
        const auto editOnce = [&] {
            if (auto* rhythm = dynamic_cast<RhythmView*>(editor.get())) {
                ClickCell(rhythm->Grid(), kRhythmWaveGroupRow, 1);
                rhythm->CommitValue(rhythm->Model().Value(kRhythmWaveGroupRow) == 1 ? 2 : 1);
            } else {
                auto* patch = static_cast<PatchView*>(editor.get());
                patch->Grid(GridTones)->SetCurrentCell(100, 1);
                patch->CommitValue(patch->Model().GetParamValue({GridTones, 100, 1}) == 77 ? 76
                                                                                           : 77);
            }
        };
        const auto sound = [&] {
            const ByteView now = v.Model().PartPatch(c.part);
            return Bytes(now.begin(), now.end());
        };
        const Bytes original = sound();
        DoubleClickCell(Parts(), c.part, 1);
        ASSERT_NE(editor, nullptr);
        editOnce();
        const ByteView edited = editor->PartSound();
        ASSERT_NE(Bytes(edited.begin(), edited.end()), original);
        EXPECT_EQ(sound(), Bytes(edited.begin(), edited.end()));
        EXPECT_TRUE(v.Model().IsChanged());

        // Undone in the editor: the performance is as it was loaded. Redone: changed again.
        editor->UndoStack()->undo();
        EXPECT_EQ(sound(), original);
        EXPECT_FALSE(v.Model().IsChanged()) << "the performance holds its loaded sound again";
        editor->UndoStack()->redo();
        EXPECT_TRUE(v.Model().IsChanged());

        // The performance holds the edit: closing the editor loses nothing and asks nothing.
        const std::size_t asked = host.dialogs.questions.size();
        EXPECT_TRUE(editor->close());
        EXPECT_EQ(host.dialogs.questions.size(), asked);
        EXPECT_NE(sound(), original);
        // Saved and read again, the file has the edited sound.
        host.dialogs.files = {dir.File("perf.syx")};
        QTest::mouseClick(Child(&v, "cmdSave"), Qt::LeftButton);
        host.Offer(AreaPerfParts, testing::ReadFile(dir.File("perf.syx")));
        {
            PerfView reread(host, host.Links());
            EXPECT_EQ(DataOf(reread.Model().PartPatch(c.part)), DataOf(sound()));
        }

        // Once the performance is gone the edit is the editor's alone again: it asks.
        editor.reset();
        Open(AreaPerfParts, PerformanceWithValidParts());
        DoubleClickCell(Parts(), c.part, 1);
        ASSERT_NE(editor, nullptr);
        editOnce();
        view.reset();
        host.dialogs.answers = {false};
        EXPECT_FALSE(editor->close());
        ASSERT_FALSE(host.dialogs.questions.empty());
        EXPECT_EQ(host.dialogs.questions.back(), c.question);
        editor.reset();
        host.openEditor = nullptr;
    }
}

TEST_F(PerfViewTest, TheKeysSelectWhatTheyReachInTheMixerAndTheCommonView) {
    PerfView& v = Open(AreaPerfParts, PerformanceWithParts());
    const auto shown = [&] { return Child<QLabel>(&v, "lblParmName")->text(); };
    const auto on = [&] { return Child(&v, "hscParm")->isEnabled(); };
    EXPECT_TRUE(on()) << "opening: part 1's channel";
    QTest::keyClick(Parts(), Qt::Key_Down);
    QTest::keyClick(Parts(), Qt::Key_Right);
    EXPECT_EQ(v.CurrentPart(), 1);
    EXPECT_EQ(shown(), QString::fromStdString(v.Model().RowName(PerfGrid::Parts, 1)) +
                           QStringLiteral("  (part 2)"));
    EXPECT_TRUE(on());
    QTest::keyClick(Parts(), Qt::Key_Left);
    QTest::keyClick(Parts(), Qt::Key_Left); // the part's name: no value
    EXPECT_FALSE(on());
    QTest::mouseClick(Child(&v, "cmdCommon"), Qt::LeftButton);
    EXPECT_EQ(shown(), QString::fromStdString(v.Model().RowName(PerfGrid::Efx, 0)));
    EXPECT_TRUE(on());
}

TEST_F(PerfViewTest, SavesSysExAndMidiAndReadsThemBack) {
    testing::TempDir dir;
    PerfView& v = Open(AreaPerfParts, PerformanceWithParts());
    ClickCell(Parts(), 0, 3);
    v.CommitValue(90);
    host.dialogs.files = {dir.File("perf.syx")};
    QTest::mouseClick(Child(&v, "cmdSave"), Qt::LeftButton);
    EXPECT_EQ(host.dialogs.fileTitles.back(), "Save Performance");
    const Bytes syx = testing::ReadFile(dir.File("perf.syx"));
    EXPECT_EQ(syx, v.Model().SendBytes());
    EXPECT_FALSE(v.Model().IsChanged());
    EXPECT_TRUE(v.UndoStack()->isClean());
    host.Offer(AreaPerfParts, syx);
    PerfView reread(host, host.Links());
    EXPECT_EQ(reread.Grid(PerfGrid::Parts)->model()->index(0, 3).data().toString(), "90");

    host.dialogs.files = {dir.File("perf.MID")};
    host.dialogs.answers = {true};
    QTest::mouseClick(Child(&v, "cmdSave"), Qt::LeftButton);
    EXPECT_EQ(host.dialogs.questions.back(), "Export Performance as MIDI Format 1?");
    const Bytes mid = testing::ReadFile(dir.File("perf.MID"));
    ASSERT_GE(mid.size(), 14u);
    EXPECT_EQ((Bytes{mid.begin(), mid.begin() + 14}),
              (Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 0x11, 0, 0x60}));
    const std::string text(mid.begin(), mid.end());
    EXPECT_NE(text.find("JV2080 Temporary Performance / With Parts"), std::string::npos);
    EXPECT_EQ(ExtractSysExFromMidiData(mid), syx) << "the SysEx of the MIDI file is Send's";

    // Without its parts a performance is not exported.
    Open(AreaPerformance, CleanPerformance("No Parts"));
    host.dialogs.files = {dir.File("none.mid")};
    QTest::mouseClick(Child(view.get(), "cmdSave"), Qt::LeftButton);
    EXPECT_EQ(host.dialogs.messages.back(), "Parts not loaded. Can't export as Midi.");
    EXPECT_EQ(host.dialogs.owners.back(), view.get()) << "the message opens over the editor";
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.mid")));

    // Saving sends nothing, so it works whatever the main window is doing.
    {
        TransferLock busy = host.session.TryLock(TransferMode::Receiving);
        host.dialogs.files = {dir.File("busy.syx")};
        QTest::mouseClick(Child(view.get(), "cmdSave"), Qt::LeftButton);
        EXPECT_TRUE(std::filesystem::exists(dir.File("busy.syx")));
        EXPECT_FALSE(view->Model().IsChanged());
    }
}

TEST_F(PerfViewTest, DoubleClicksToggleReceiveMidiAndOpenThePartsPatch) {
    Open(AreaPerfParts, PerformanceWithParts());
    Linked()->click();
    host.answering.sent.clear();
    DoubleClickCell(Parts(), 3, 0);
    EXPECT_EQ(Cell(3, 0), "---");
    ASSERT_FALSE(host.answering.sent.empty());
    const Bytes& off = host.answering.sent.back();
    EXPECT_EQ((Bytes{off.begin(), off.begin() + 10}),
              (Bytes{0xF0, 0x41, 0x10, 0x6A, 0x12, 0x01, 0x00, 0x13, 0x00, 0x00}));
    DoubleClickCell(Parts(), 3, 0);
    EXPECT_EQ(Cell(3, 0), "4");
    EXPECT_EQ(host.answering.sent.back()[9], 0x01);

    DoubleClickCell(Parts(), 4, 1);
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0].kind, AreaPatch);
    EXPECT_EQ(host.opened[0].origin, RecordOrigin::PerformanceEditor);
    EXPECT_EQ(host.opened[0].part, 4);
    EXPECT_EQ(host.opened[0].channel, 4);
    EXPECT_EQ(host.opened[0].data.size(), std::size_t(kPatchLength));
    // The patch editor opens in part mode with that record.
    host.session.Record() = host.opened[0];
    PatchView part(host);
    EXPECT_EQ(part.windowTitle(), QStringLiteral("Part Viewer #1: Patch 5"));
    DoubleClickCell(Parts(), 9, 1);
    ASSERT_EQ(host.opened.size(), 2u);
    EXPECT_EQ(host.opened[1].kind, AreaRhythm) << "part 10: the rhythm-set editor's kind";

    // Test plays on the current part's channel with its row lit; the right button opens the pad.
    ClickCell(Parts(), 6, 3);
    QWidget* test = Child(view.get(), "cmdTest");
    QTest::mousePress(test, Qt::LeftButton);
    EXPECT_EQ(view->HighlightedRow(), 6);
    QTest::mouseRelease(test, Qt::LeftButton);
    EXPECT_EQ(view->HighlightedRow(), -1);
    EXPECT_EQ(host.answering.notes, (std::vector<int>{0x96, -0x96}));
    QTest::mousePress(test, Qt::RightButton);
    EXPECT_EQ(host.padOpened, 1);

    // Without its parts column 1 opens nothing.
    Open(AreaPerformance, CleanPerformance());
    DoubleClickCell(Parts(), 4, 1);
    EXPECT_EQ(host.opened.size(), 2u);
}

// Regression: only the mouse reached the pad from Test. The menu key opens it too, and plays
// no note.
TEST_F(PerfViewTest, TheMenuKeyOnTestOpensThePad) {
    Open(AreaPerfParts, PerformanceWithParts());
    QWidget* test = Child(view.get(), "cmdTest");
    test->setFocus();
    QTest::keyPress(test, Qt::Key_Menu);
    // The event is marked as coming from the keyboard and sent between press and release, so the
    // button sees the same sequence as from a real menu key.
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, test->rect().center(),
                           test->mapToGlobal(test->rect().center()));
    QApplication::sendEvent(test, &menu);
    QTest::keyRelease(test, Qt::Key_Menu);
    EXPECT_EQ(host.padOpened, 1);
    EXPECT_TRUE(host.answering.notes.empty());
    EXPECT_EQ(view->HighlightedRow(), -1);
}

TEST_F(PerfViewTest, BankListNameAndClosing) {
    Bytes bank;
    for (int n = 1; n <= 3; ++n) {
        const Bytes p = CleanPerformance("Bank Perf " + std::to_string(n), n);
        bank.insert(bank.end(), p.begin(), p.end());
    }
    PerfView& v = Open(AreaPerfBank, bank);
    auto* cmdBank = Child<QPushButton>(&v, "cmdBank");
    EXPECT_TRUE(cmdBank->isVisible());
    EXPECT_EQ(cmdBank->text(), "1");
    QTest::mouseClick(cmdBank, Qt::LeftButton);
    auto* list = Child<QListWidget>(&v, "lstBank");
    EXPECT_TRUE(list->isVisible());
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(1)->text(), "02. Bank Perf 2 ");
    ClickCell(Parts(), 0, 3);
    v.CommitValue(10);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(cmdBank->text(), "2");
    EXPECT_EQ(v.windowTitle(), QStringLiteral("Performance #1: Bank Perf 2"));
    EXPECT_EQ(v.UndoStack()->count(), 0) << "another performance: a new history";

    // A single performance from another window replaces the entry being edited, if you say so.
    {
        host.Offer(AreaPerformance, CleanPerformance("Dropped"));
        PerfView other(host, host.Links());
        host.dialogs.answers = {false};
        v.DropRecord(other.RecordOf(other.Model().DragPerformance()), true, 0);
        EXPECT_EQ(host.dialogs.questions.back(), "Replace performance 2\nwith Dropped?");
        EXPECT_EQ(v.Model().TrimmedName(), "Bank Perf 2");
        host.dialogs.answers = {true};
        v.DropRecord(other.RecordOf(other.Model().DragPerformance()), true, 0);
        EXPECT_EQ(v.Model().TrimmedName(), "Dropped");
        EXPECT_EQ(v.Model().BankCount(), 3);
        EXPECT_EQ(cmdBank->text(), "2");
        host.dialogs.questions.clear();
    }

    // The name box: Enter stores and tells the caption, Escape shows the stored name again.
    auto* name = Child<QLineEdit>(&v, "txtPerf");
    name->setFocus();
    name->setText("Renamed");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(v.windowTitle(), QStringLiteral("Performance #1: Renamed"));
    name->setFocus();
    name->setText("Not kept");
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_EQ(name->text(), "Renamed     ");
    // Focus that only passes through the box leaves nothing selected in it.
    name->setFocus();
    ASSERT_TRUE(name->hasFocus());
    v.Grid(PerfGrid::Parts)->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(name->selectedText().isEmpty());

    // Closing: not while a transfer runs; changed asks, and No keeps the window.
    {
        TransferLock busy = host.session.TryLock(TransferMode::Sending);
        QTest::mouseClick(Child(&v, "cmdClose"), Qt::LeftButton);
        EXPECT_TRUE(v.isVisible());
        EXPECT_TRUE(host.dialogs.questions.empty());
    }
    host.dialogs.answers = {false};
    QTest::mouseClick(Child(&v, "cmdClose"), Qt::LeftButton);
    EXPECT_EQ(host.dialogs.questions.back(), "Performance changed. Quit anyway?");
    EXPECT_TRUE(v.isVisible());
    EXPECT_GE(host.closeRefused, 1) << "a shutdown stops at the refused close";
    EXPECT_EQ(host.openMask[1], 1);
    host.dialogs.answers = {true};
    QTest::mouseClick(Child(&v, "cmdClose"), Qt::LeftButton);
    EXPECT_FALSE(v.isVisible());
    EXPECT_EQ(host.openMask[1], 0) << "the instance number is given back";
}

TEST_F(PerfViewTest, ChoosableColumnsSetMenuAndTheSecondInstance) {
    PerfView& v = Open(AreaPerformance, CleanPerformance("Columns"));
    // A click on a column's header lists the part parameters with the column's own selected.
    QTest::mouseClick(Child(&v, "lblPara1"), Qt::LeftButton);
    auto* list = Child<QListWidget>(&v, "lstPara");
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->count(), kPerfPartRows - kFirstChoosableRow);
    EXPECT_EQ(list->currentItem()->text(), "Chorus Send Level");
    QTest::mouseClick(Child(&v, "cmdPara1"), Qt::LeftButton);
    EXPECT_FALSE(list->isVisible()) << "the same column's button hides it again";
    QTest::mouseClick(Child(&v, "cmdPara2"), Qt::LeftButton);
    const auto found = list->findItems("Key Range Upper", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    list->scrollToItem(found[0]);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found[0]).center());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(Child<QLabel>(&v, "lblPara2")->text(),
              QString::fromLatin1(PerfPartParams[kKeyRangeUpperRow].shortName.data(),
                                  qsizetype(PerfPartParams[kKeyRangeUpperRow].shortName.size())));
    EXPECT_EQ(Cell(0, 7),
              QString::fromUtf8(v.Model().Text({PerfGrid::Parts, kKeyRangeUpperRow, 0})));

    // The SET menu of a 0-127 level, and its choice as an undo step.
    const QModelIndex level = Parts()->model()->index(4, 3);
    QTest::mouseClick(Parts()->viewport(), Qt::RightButton, {},
                      Parts()->visualRect(level).center());
    QMenu* menu = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("mnuSET") && w->isVisible()) {
            menu = qobject_cast<QMenu*>(w);
        }
    }
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(testing::SetMenuTexts(menu), (QStringList{"min", "lo/mid", "Mid", "mid/hi", "MAX"}));
    menu->findChild<QAction*>("mnusSET4")->trigger();
    menu->close();
    EXPECT_EQ(Cell(4, 3), "127");
    EXPECT_EQ(v.UndoStack()->count(), 1);

    // A second editor opens a caption bar lower and to the right, as "Performance #2".
    host.Offer(AreaPerformance, CleanPerformance("Second"));
    PerfView second(host, host.Links());
    second.show();
    EXPECT_EQ(second.windowTitle(), QStringLiteral("Performance #2: Second"));
    EXPECT_GT(second.pos().x(), v.pos().x());
    EXPECT_GT(second.pos().y(), v.pos().y());
}

TEST_F(PerfViewTest, BadDataAndTheCommonView) {
    // The kind says patch and the data are 100 equal bytes. The editor still opens, as a single
    // performance without parts, and reports the trouble in its messages.
    PerfView& v = Open(AreaPatch, Bytes(100, 0x11));
    ASSERT_GE(host.dialogs.messages.size(), 1u);
    EXPECT_EQ(host.dialogs.messages.front(), "Attempting to load invalid data.");
    EXPECT_EQ(host.dialogs.messages.back(), "Warning, performance had some errors.");
    EXPECT_EQ(v.Model().Mode(), AreaPerformance);

    Open(AreaPerformance, CleanPerformance("Common"));
    QTest::mouseClick(Child(view.get(), "cmdCommon"), Qt::LeftButton);
    EXPECT_FALSE(view->PartsView());
    ParamGrid* efx = view->Grid(PerfGrid::Efx);
    EXPECT_TRUE(efx->isVisible());
    EXPECT_TRUE(view->Grid(PerfGrid::Common)->isVisible());
    EXPECT_EQ(Child<QLabel>(view.get(), "lblCtrl")->text(), "PARAMETER");
    EXPECT_EQ(Child<QLabel>(view.get(), "lblEFX")->text(), "VALUE");
    // The EFX type brings its slots' labels.
    const QString slot1 = efx->model()->index(1, 0).data().toString();
    ClickCell(efx, 0, 1);
    view->CommitValue(7);
    EXPECT_NE(efx->model()->index(1, 0).data().toString(), slot1);
    view->UndoStack()->undo();
    EXPECT_EQ(efx->model()->index(1, 0).data().toString(), slot1);
    QTest::mouseClick(Child(view.get(), "cmdParts"), Qt::LeftButton);
    EXPECT_TRUE(view->PartsView());
}

} // namespace
} // namespace orvex
