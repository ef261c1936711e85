// Hardware knobs on the editors' parameters, offscreen, with the test's own controller messages
// handed to the knob desk as the main window hands them: learning from the SET menu (by mouse or
// the menu key), turning (the value, the grid, the instrument), one gesture one undo step,
// forgetting, a part parameter of the performance editor, a note's parameter of the rhythm-set
// editor, the main window's two inputs reaching the knobs, and the mapping dialog.
#include "app/dialogs/controller_map_dialog.h"
#include "app/editors/patch_view.h"
#include "app/editors/perf_view.h"
#include "app/editors/rhythm_view.h"
#include "app/main/main_window.h"
#include "editing/perf_fixtures.h"
#include "editing/rhythm_fixture.h"
#include "editor_fixture.h"
#include "engine/config/config.h"
#include "fake_midi.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace orvex {
namespace {

using testing::TestHost;
using testing::WaitFor;

constexpr std::uint32_t Cc(int channel, int controller, int value) {
    return static_cast<std::uint32_t>(0xB0 | channel) |
           (static_cast<std::uint32_t>(controller) << 8) |
           (static_cast<std::uint32_t>(value) << 16);
}

class KnobTest : public ::testing::Test {
protected:
    KnobTest() {
        host.session.EditConfiguration().iniPath = dir.File("Tessaly.INI");
        // The paced sends run at once here.
        host.session.EditConfiguration().sendDelay = 0;
    }

    // Right click on a value cell (or, `byKey`, the menu key on it), then the knob entry of its
    // menu.
    void MenuEntry(ParamGrid* grid, int row, int column, const char* entry, bool byKey = false) {
        const QModelIndex index = grid->model()->index(row, column);
        grid->scrollTo(index);
        if (byKey) {
            grid->setFocus();
            grid->SetCurrentCell(row, column);
            QTest::keyClick(grid, Qt::Key_Menu);
        } else {
            QTest::mouseClick(grid->viewport(), Qt::RightButton, {},
                              grid->visualRect(index).center());
        }
        QMenu* menu = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("mnuSET") && w->isVisible()) {
                menu = qobject_cast<QMenu*>(w);
            }
        }
        ASSERT_NE(menu, nullptr);
        auto* action = menu->findChild<QAction*>(QString::fromLatin1(entry));
        ASSERT_NE(action, nullptr) << entry;
        ASSERT_TRUE(action->isEnabled()) << entry;
        menu->close();
        action->trigger();
        QApplication::processEvents(); // the closed menu goes
    }
    // Messages of one knob as they arrive, then what the window does with them.
    void Turn(int channel, int controller, std::initializer_list<int> values) {
        for (int v : values) {
            EXPECT_TRUE(host.knobs.Take(Cc(channel, controller, v))) << v;
        }
        QApplication::processEvents();
    }
    void Rest(int channel, int controller) {
        ASSERT_TRUE(WaitFor([&] { return host.knobs.Resting(controller, channel); }));
    }
    std::string IniText() {
        std::ifstream in(host.session.Configuration().iniPath, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    testing::TempDir dir;
    TestHost host;
};

TEST_F(KnobTest, AKnobLearnedInThePatchEditorSetsItsParameterAndTheInstrumentFollows) {
    host.OfferPatch(testing::CleanPatch());
    PatchView view(host, EditorLinks{{}, {}, [] { return true; }});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(WaitFor([&] { return !host.link.sent.empty(); })); // linked: the whole patch
    ParamGrid* tones = view.Grid(GridTones);
    const int cutoff = 80; // "TVF Cutoff freq"

    MenuEntry(tones, cutoff, 2, "mnuLearnController");
    auto* name = view.findChild<QLabel*>("lblParmName");
    EXPECT_TRUE(name->text().startsWith("Move a knob for")) << name->text().toStdString();
    // Regression: the window brought to the front (it is activated as the menu closes, say) gave
    // up its learning without a word.
    host.knobs.Raise(&view);
    EXPECT_EQ(host.knobs.Learner(), &view);
    EXPECT_FALSE(host.knobs.Take(0x00403C90)) << "a note is no knob";
    EXPECT_FALSE(host.knobs.Take(Cc(0, 123, 0))) << "all notes off is no knob";
    EXPECT_TRUE(host.knobs.Take(Cc(3, 74, 10))); // the next controller message is learned
    ASSERT_EQ(host.knobs.Map().All().size(), 1u);
    const ControllerMapping m = host.knobs.Map().All()[0];
    EXPECT_EQ(m.controller, 74);
    EXPECT_EQ(m.channel, 3);
    EXPECT_EQ(m.editor, MapEditor::Patch);
    EXPECT_EQ(m.param, (MappedParam{GridTones, cutoff, 2}));
    EXPECT_NE(IniText().find("[Controller Mappings]\nCC74 Ch4 Patch=0,80,2,"), std::string::npos)
        << IniText();
    EXPECT_TRUE(name->text().endsWith("= CC 74, Ch.4")) << name->text().toStdString();
    EXPECT_EQ(view.UndoStack()->count(), 0) << "learning changes nothing";

    // Elsewhere in the editor first: the knob brings its parameter back into view.
    view.ShowSection(GridCommon);
    host.link.sent.clear();
    Turn(3, 74, {0, 20, 64, 127, 100});
    EXPECT_EQ(view.Section(), GridTones);
    EXPECT_EQ(tones->CurrentRow(), cutoff);
    EXPECT_EQ(tones->CurrentColumn(), 2);
    EXPECT_EQ(view.Model().GetParamValue({GridTones, cutoff, 2}), 100) << "the latest value wins";
    EXPECT_EQ(view.findChild<QScrollBar*>("hscParm")->value(), 100);
    EXPECT_EQ(tones->model()->index(cutoff, 2).data().toString(), "100");
    EXPECT_EQ(host.link.TempPatchByte(2, 0x51), 100);
    // What arrived in one pass went out as one DT1: the wire carries only the latest.
    ASSERT_EQ(host.link.sent.size(), 1u);
    EXPECT_EQ(host.link.sent[0].size(), 12u);
    // When the input pass says it has ended, its latest position goes out then, not a turn of
    // the event loop later behind whatever the window has queued.
    host.link.sent.clear();
    EXPECT_TRUE(host.knobs.Take(Cc(3, 74, 50)));
    EXPECT_TRUE(host.knobs.Take(Cc(3, 74, 60)));
    EXPECT_TRUE(host.link.sent.empty());
    host.knobs.InputPassEnded();
    ASSERT_EQ(host.link.sent.size(), 1u);
    EXPECT_EQ(host.link.TempPatchByte(2, 0x51), 60);
    QApplication::processEvents();
    EXPECT_EQ(host.link.sent.size(), 1u) << "nothing left for the next turn";

    // One gesture, one undo step; after a rest the next turn is a step of its own.
    Turn(3, 74, {90});
    Rest(3, 74);
    EXPECT_EQ(view.UndoStack()->count(), 1);
    Turn(3, 74, {30});
    Rest(3, 74);
    EXPECT_EQ(view.UndoStack()->count(), 2);
    view.UndoStack()->undo();
    EXPECT_EQ(host.link.TempPatchByte(2, 0x51), 90);
    view.UndoStack()->undo();
    const int before = testing::CleanPatch()[PatchParamPos({GridTones, cutoff, 2}) - 1];
    EXPECT_EQ(view.Model().GetParamValue({GridTones, cutoff, 2}), before);
    EXPECT_EQ(host.link.TempPatchByte(2, 0x51), before);

    // Another channel or controller is not this knob.
    EXPECT_FALSE(host.knobs.Take(Cc(0, 74, 5)));
    EXPECT_FALSE(host.knobs.Take(Cc(3, 75, 5)));

    // Forgotten: the knob is a controller like any other again, here and in the file.
    MenuEntry(tones, cutoff, 2, "mnuForgetController");
    EXPECT_TRUE(host.knobs.Map().All().empty());
    EXPECT_FALSE(host.knobs.Take(Cc(3, 74, 5)));
    EXPECT_EQ(IniText().find("CC74"), std::string::npos) << IniText();
    EXPECT_TRUE(host.dialogs.messages.empty());
}

TEST_F(KnobTest, AChoiceStepsThroughItsValuesAndAClosedEditorTakesNothing) {
    host.OfferPatch(testing::CleanPatch());
    auto view = std::make_unique<PatchView>(host, EditorLinks{});
    view->setAttribute(Qt::WA_DeleteOnClose, false);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->ShowSection(GridCommon);
    const int keyAssign = 6; // POLY, SOLO
    MenuEntry(view->Grid(GridCommon), keyAssign, 1, "mnuLearnController");
    ASSERT_TRUE(host.knobs.Take(Cc(0, 20, 0)));
    for (const auto& [position, value] : {std::pair{0, 0}, {63, 0}, {64, 1}, {127, 1}, {10, 0}}) {
        Turn(0, 20, {position});
        EXPECT_EQ(view->Model().GetParamValue({GridCommon, keyAssign, 0}), value) << position;
    }
    view->close();
    view.reset();
    // The mapping stays for the next patch editor; meanwhile the knob is still a knob.
    EXPECT_TRUE(host.knobs.Take(Cc(0, 20, 64)));
    QApplication::processEvents();
    EXPECT_EQ(host.knobs.Map().All().size(), 1u);
}

TEST_F(KnobTest, APartParameterOfThePerformanceEditorAnswersToItsKnob) {
    TransferRecord& record = host.session.Record();
    record = TransferRecord{};
    record.origin = RecordOrigin::MainWindow;
    record.kind = AreaPerformance;
    record.data = testing::CleanPerformance("Knobs");
    PerfView view(host, EditorLinks{});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ParamGrid* parts = view.Grid(PerfGrid::Parts);
    MenuEntry(parts, 4, 3, "mnuLearnController"); // part 5's volume
    ASSERT_TRUE(host.knobs.Take(Cc(0, 7, 0)));
    ASSERT_EQ(host.knobs.Map().All().size(), 1u);
    EXPECT_EQ(host.knobs.Map().All()[0].editor, MapEditor::Performance);
    EXPECT_EQ(host.knobs.Map().All()[0].name, "Part Volume  (part 5)");
    const PerfParam volume{PerfGrid::Parts, host.knobs.Map().All()[0].param.row, 4};

    view.ShowCommon();
    Turn(0, 7, {12, 40});
    EXPECT_TRUE(view.PartsView());
    EXPECT_EQ(view.Model().Value(volume), 40);
    EXPECT_EQ(parts->model()->index(4, 3).data().toString(), "40");
    Turn(0, 7, {41});
    Rest(0, 7);
    EXPECT_EQ(view.UndoStack()->count(), 1);
    view.UndoStack()->undo();
    EXPECT_EQ(view.Model().Value(volume), 100);

    // A part parameter no column shows is put in the last column of choice.
    MenuEntry(parts, 4, 3, "mnuForgetController");
    host.knobs.Take(Cc(0, 7, 0)); // not taken: nothing mapped
    const int chorus = 19;        // not among the columns an editor opens with
    host.session.EditConfiguration().controllerMap.Set(
        {9, 0, MapEditor::Performance, {0, chorus, 6}, "Chorus"});
    Turn(0, 9, {127});
    EXPECT_EQ(view.Model().Columns()[kFirstChoosableColumn + kChoosableColumns - 1], chorus);
    const PerfParam p{PerfGrid::Parts, chorus, 6};
    EXPECT_EQ(view.Model().Value(p), view.Model().Range(p).max) << "the knob at its top";
    EXPECT_EQ(parts->CurrentColumn(), kFirstChoosableColumn + kChoosableColumns - 1);
    EXPECT_EQ(parts->CurrentRow(), 6);
}

TEST_F(KnobTest, TheRhythmEditorsKnobSetsItsParameterOfTheNoteItWasLearnedOn) {
    TransferRecord& record = host.session.Record();
    record = TransferRecord{};
    record.origin = RecordOrigin::MainWindow;
    record.kind = AreaRhythm;
    record.data = testing::ValidKit("Knob Kit");
    RhythmView view(host, EditorLinks{{}, {}, [] { return true; }});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const int pan = 50; // "Note Pan", 0..127
    const int learnedOn = 12;
    view.ChooseNote(learnedOn, false);
    // Learned from the keyboard alone: the menu key on the value opens the SET menu.
    MenuEntry(view.Grid(), pan, 1, "mnuLearnController", true);
    ASSERT_TRUE(host.knobs.Take(Cc(1, 10, 0)));
    ASSERT_EQ(host.knobs.Map().All().size(), 1u);
    const ControllerMapping m = host.knobs.Map().All()[0];
    EXPECT_EQ(m.editor, MapEditor::Rhythm);
    EXPECT_EQ(m.param, (MappedParam{0, pan, learnedOn}));
    EXPECT_NE(m.name.find("(note " + RhythmModel::NoteLabel(learnedOn) + ")"), std::string::npos)
        << m.name;

    // On another note the knob brings its own note back and leaves the other alone.
    const int other = 30;
    view.ChooseNote(other, false);
    const int otherPan = view.Model().Value(other, pan);
    const int learnedPan = view.Model().Value(learnedOn, pan);
    host.link.sent.clear();
    Turn(1, 10, {5, 90});
    EXPECT_EQ(view.Model().CurrentNote(), learnedOn);
    EXPECT_EQ(view.SelectedRow(), pan);
    EXPECT_EQ(view.Model().Value(learnedOn, pan), 90);
    EXPECT_EQ(view.Model().Value(other, pan), otherPan);
    EXPECT_EQ(view.Grid()->model()->index(pan, 1).data().toString(),
              QString::fromStdString(view.Model().ValueText(learnedOn, pan)));
    EXPECT_FALSE(host.link.sent.empty()) << "linked: the instrument follows";
    Rest(1, 10);
    EXPECT_EQ(view.UndoStack()->count(), 1) << "one gesture, one step";
    view.UndoStack()->undo();
    EXPECT_EQ(view.Model().Value(learnedOn, pan), learnedPan);
    EXPECT_TRUE(host.dialogs.messages.empty());
}

// The main window hands the editors' knobs what its inputs bring: learned and turned from the
// instrument's own input (its thru left alone for a knob, on for the rest), and from the
// controller keyboard's.
TEST(KnobInputTest, TheMainWindowsInputsLearnAndTurnTheKnobs) {
    testing::TempDir dir;
    Session session;
    testing::ScriptedWindowDialogs dialogs;
    testing::FakeMidi midi;
    Config config;
    config.iniPath = dir.File("Tessaly.INI");
    session.SetConfiguration(config);
    MainWindow window(session, dialogs, midi);
    window.Startup("");
    testing::Find<QCheckBox>(&window, "chkThru")->click();
    ASSERT_TRUE(window.ThruEnabled());

    TransferRecord& record = session.Record();
    record = TransferRecord{};
    record.origin = RecordOrigin::MainWindow;
    record.kind = AreaPatch;
    record.data = testing::CleanPatch();
    PatchView view(window, EditorLinks{{}, {}, [] { return true; }});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ParamGrid* tones = view.Grid(GridTones);
    const int cutoff = 80;
    tones->SetCurrentCell(cutoff, 3);
    emit tones->cellChosen(cutoff, 3);
    view.LearnController();

    int handled = 0;
    auto deliver = [&](bool fromController, std::uint32_t message) {
        midi.sent.clear();
        if (fromController) {
            midi.DeliverController(message);
        } else {
            midi.DeliverShort(message);
        }
        ASSERT_TRUE(WaitFor([&] { return midi.shortHandled > handled; }));
        handled = midi.shortHandled;
        QApplication::processEvents(); // the knob's position reaches the editor
    };
    const Bytes knobOnTheWire{0xB2, 74, 64};
    auto passedThrough = [&](const Bytes& m) {
        return std::find(midi.sent.begin(), midi.sent.end(), m) != midi.sent.end();
    };
    // Learned from the instrument's input, and not passed through by thru.
    deliver(false, Cc(2, 74, 64));
    ASSERT_EQ(window.Knobs().Map().All().size(), 1u);
    EXPECT_EQ(window.Knobs().Map().All()[0].param, (MappedParam{GridTones, cutoff, 3}));
    EXPECT_EQ(window.Knobs().Map().All()[0].channel, 2);
    EXPECT_FALSE(passedThrough(knobOnTheWire));

    deliver(false, Cc(2, 74, 100));
    EXPECT_EQ(view.Model().GetParamValue({GridTones, cutoff, 3}), 100);
    EXPECT_FALSE(passedThrough(Bytes{0xB2, 74, 100})) << "a knob is no thru";
    EXPECT_FALSE(midi.longMessages.empty()) << "linked: the DT1 went out";
    // Another controller from the instrument's input is thru's as before.
    deliver(false, Cc(2, 7, 50));
    EXPECT_TRUE(passedThrough(Bytes{0xB2, 7, 50}));
    EXPECT_EQ(view.Model().GetParamValue({GridTones, cutoff, 3}), 100);

    // The same knob on the controller keyboard's input turns it too.
    deliver(true, Cc(2, 74, 20));
    EXPECT_EQ(view.Model().GetParamValue({GridTones, cutoff, 3}), 20);
    EXPECT_FALSE(passedThrough(Bytes{0xB0, 74, 20}));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(KnobTest, TheMappingDialogListsEveryMappingAndRemovesThem) {
    ControllerMap& map = host.session.EditConfiguration().controllerMap;
    map.Set({74, 0, MapEditor::Patch, {0, 80, 1}, "TVF Cutoff freq  (tone 1)"});
    map.Set({7, 15, MapEditor::Performance, {0, 2, 4}, "Part Volume  (part 5)"});
    ASSERT_TRUE(StoreControllerMapping(host.session.EditConfiguration(),
                                       {10, 9, MapEditor::Rhythm, {0, 3, 2}, "Pan"}, host.dialogs));
    ControllerMapDialog dialog(host.knobs);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget* table = dialog.Table();
    ASSERT_EQ(table->rowCount(), 3);
    const QStringList row1{"7", "16", "Performance", "Part Volume  (part 5)"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(table->item(1, c)->text(), row1[c]);
    }
    auto* remove = dialog.findChild<QPushButton*>("cmdRemove");
    EXPECT_FALSE(remove->isEnabled()) << "nothing chosen";
    table->selectRow(2);
    EXPECT_TRUE(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(map.All().size(), 2u);
    EXPECT_EQ(IniText().find("CC10"), std::string::npos) << IniText();
    table->setFocus();
    table->selectRow(0);
    QTest::keyClick(table, Qt::Key_Delete);
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), "7");
}

} // namespace
} // namespace orvex
