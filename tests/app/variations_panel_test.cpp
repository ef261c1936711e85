// The patch editor's Variations panel offscreen against the virtual JV-2080: Mutate and Keep as
// one undo step each, a candidate heard on the instrument, the generations with their parents,
// the live morph read back from the instrument, Save to library, and B dropped from the library.
#include "app/editors/patch_view.h"
#include "app/editors/variations_panel.h"
#include "app/library/library_window.h"
#include "editor_fixture.h"
#include "library_fixture.h"
#include "support/named_patches.h"
#include "support/temp_dir.h"

#include "engine/library/patch_library.h"
#include "engine/variation/variation.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

namespace orvex {
namespace {

using testing::CleanPatch;
using testing::InstrumentLink;
using testing::TestHost;
using testing::WaitFor;

// The data bytes (no framing) of a patch image, message by message.
Bytes DataOf(const Bytes& image) {
    Bytes out;
    for (std::size_t b = 0; b < kPatchMessageStarts.size(); ++b) {
        const std::size_t start = kPatchMessageStarts[b];
        const std::size_t end =
            b + 1 < kPatchMessageStarts.size() ? kPatchMessageStarts[b + 1] : image.size();
        out.insert(out.end(), image.begin() + std::ptrdiff_t(start + kDt1DataOffset),
                   image.begin() + std::ptrdiff_t(end - 2));
    }
    return out;
}

// The instrument's temporary patch, read back byte by byte in DataOf's order.
Bytes TemporaryPatch(const InstrumentLink& link) {
    Bytes out;
    for (int block = 0; block < 5; ++block) {
        const int length =
            int(block == 0 ? kPatchCommonLength : kPatchToneLength) - int(kDt1Overhead);
        for (int offset = 0; offset < length; ++offset) {
            out.push_back(static_cast<std::uint8_t>(link.TempPatchByte(block, offset)));
        }
    }
    return out;
}

std::string NameOf(const Bytes& image) {
    return std::string(image.begin() + kDt1DataOffset, image.begin() + kDt1DataOffset + 12);
}

// A second patch far from the first: every value of an unlocked mutation at the full amount.
Bytes FarPatch(const Bytes& from, std::uint64_t seed) {
    VariationRandom random(seed);
    std::string error;
    return MutatePatch(from, 1.0, *ParseVariationLocks("none", &error), random);
}

class VariationsPanelTest : public ::testing::Test {
protected:
    TestHost host;
    std::unique_ptr<PatchView> view;
    bool linked = true;
    testing::TempDir dir;

    void SetUp() override {
        host.OfferPatch(CleanPatch("Start Pad"));
        EditorLinks links{{}, {}, [this] { return linked; }};
        links.libraryPath = dir.File("library.db");
        view = std::make_unique<PatchView>(host, links);
        view->setAttribute(Qt::WA_DeleteOnClose, false);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_TRUE(view->Linked());
        ASSERT_TRUE(WaitFor([&] { return TemporaryPatch(host.link) == DataOf(Image()); }));
    }

    const Bytes& Image() const { return view->Model().Image(); }
    int Steps() const { return view->UndoStack()->count(); }

    // Ctrl+Shift+V in the editor, as a user opens the panel.
    VariationsPanel* OpenPanel() {
        QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        auto* panel = view->findChild<VariationsPanel*>();
        EXPECT_NE(panel, nullptr);
        if (panel != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(panel));
        }
        return panel;
    }
    static const Bytes& CandidateImage(VariationsPanel* panel, int k) {
        return panel->Climb().Current().candidates[static_cast<std::size_t>(k)];
    }
    // Whether the messages sent from `first` on never ran ahead of the MIDI wire: by any time,
    // no more bytes than the wire carried since the first of them, plus one whole tone message
    // given to an idle wire and 20 ms (the sender's short window, with room to spare).
    ::testing::AssertionResult WithinWirePace(std::size_t first) const {
        const auto& link = host.link;
        const std::size_t skew = link.sentAt.size() - link.sent.size();
        if (first >= link.sent.size()) {
            return ::testing::AssertionSuccess();
        }
        const auto start = link.sentAt[first + skew];
        double bytes = 0;
        for (std::size_t k = first; k < link.sent.size(); ++k) {
            bytes += double(link.sent[k].size());
            const double ms =
                std::chrono::duration<double, std::milli>(link.sentAt[k + skew] - start).count();
            const double carried =
                (ms + 20.0) * kMidiWireBytesPerSecond / 1000.0 + kPatchToneLength;
            if (bytes > carried) {
                return ::testing::AssertionFailure()
                       << bytes << " bytes handed out " << ms << " ms after the first message";
            }
        }
        return ::testing::AssertionSuccess();
    }
    static void RightClick(VariationsPanel* panel, int k) {
        CandidateButton* b = panel->Candidate(k);
        QContextMenuEvent e(QContextMenuEvent::Mouse, b->rect().center(),
                            b->mapToGlobal(b->rect().center()));
        QApplication::sendEvent(b, &e);
    }
};

TEST_F(VariationsPanelTest, OpensFromTheEditorWithItsTitleAndAFirstGrid) {
    VariationsPanel* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Variations #1: Start Pad"));
    // The same panel again, not a second one.
    view->OpenVariations();
    EXPECT_EQ(view->findChildren<VariationsPanel*>().size(), 1);
    const Generation& first = panel->Climb().Current();
    ASSERT_EQ(first.candidates.size(), static_cast<std::size_t>(kGenerationSize));
    EXPECT_EQ(first.parents.front(), Image());
    int differing = 0;
    for (const Bytes& c : first.candidates) {
        differing += c != Image() ? 1 : 0;
        EXPECT_EQ(NameOf(c), NameOf(Image()));
    }
    EXPECT_GT(differing, kGenerationSize / 2);
    // The locks start as the defaults: waves and tone switches.
    EXPECT_EQ(panel->Locks(), DefaultVariationLocks());
    QTest::keyClick(panel->findChild<QCheckBox*>("chkLock_filter"), Qt::Key_Space);
    EXPECT_TRUE(panel->Locks().Group(VariationGroup::Filter));
    // Renaming the patch renames the panel.
    view->findChild<QLineEdit*>("txtPatch")->setText("Other");
    QTest::keyClick(view->findChild<QLineEdit*>("txtPatch"), Qt::Key_Return);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Variations #1: Other"));
    // Escape closes it, and closing the editor closes it too.
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    view->OpenVariations();
    EXPECT_TRUE(panel->isVisible());
    view->hide();
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(VariationsPanelTest, MutateIsOneUndoStepAndUndoRestoresThePatchByteForByte) {
    VariationsPanel* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    panel->SetAmount(0.6);
    const Bytes before = Image();
    const int steps = Steps();
    QTest::mouseClick(panel->findChild<QPushButton*>("cmdMutate"), Qt::LeftButton);
    const Bytes mutated = Image();
    ASSERT_NE(mutated, before);
    EXPECT_EQ(NameOf(mutated), NameOf(before));
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(TemporaryPatch(host.link), DataOf(mutated)) << "linked: the instrument follows";
    // Waves and switches are locked by default: every tone keeps its wave and switch.
    for (int t = 1; t <= kPatchTones; ++t) {
        for (int row : {kToneSwitchRow, kWaveSourceRow, kWaveGroupRow, kWaveNameRow}) {
            const int pos = PatchParamPos({GridTones, row, t}) - 1;
            EXPECT_EQ(mutated[std::size_t(pos)], before[std::size_t(pos)]) << t << " " << row;
        }
    }

    view->UndoStack()->undo();
    EXPECT_EQ(Image(), before);
    EXPECT_EQ(TemporaryPatch(host.link), DataOf(before));
    view->UndoStack()->redo();
    EXPECT_EQ(Image(), mutated);

    // Amount 0 changes nothing and makes no step.
    panel->SetAmount(0.0);
    QTest::keyClick(panel, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(Image(), mutated);
    EXPECT_EQ(Steps(), steps + 1);
}

TEST_F(VariationsPanelTest, ACandidatePlaysOnTheInstrumentAndKeepPutsExactlyItInTheEditor) {
    VariationsPanel* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    const Bytes start = Image();
    const int steps = Steps();
    // A click on candidate 6: the instrument holds it and the test note plays while held.
    host.link.notes.clear();
    QTest::mouseClick(panel->Candidate(5), Qt::LeftButton);
    EXPECT_EQ(TemporaryPatch(host.link), DataOf(CandidateImage(panel, 5)));
    EXPECT_EQ(host.link.notes, (std::vector<int>{0x90, -0x90}));
    EXPECT_EQ(Image(), start) << "hearing a candidate does not edit";
    EXPECT_EQ(Steps(), steps);

    // From the keyboard: the arrow keys move through the grid, Space plays.
    panel->Candidate(5)->setFocus();
    QTest::keyClick(panel->Candidate(5), Qt::Key_Down);
    ASSERT_EQ(panel->focusWidget(), panel->Candidate(9));
    QTest::keyClick(panel->Candidate(9), Qt::Key_Right);
    ASSERT_EQ(panel->focusWidget(), panel->Candidate(10));
    QTest::keyClick(panel->Candidate(10), Qt::Key_Space);
    EXPECT_EQ(panel->CurrentCandidate(), 10);
    EXPECT_EQ(TemporaryPatch(host.link), DataOf(CandidateImage(panel, 10)));

    QTest::mouseClick(panel->findChild<QPushButton*>("cmdKeep"), Qt::LeftButton);
    EXPECT_EQ(DataOf(Image()), DataOf(CandidateImage(panel, 10)));
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(TemporaryPatch(host.link), DataOf(Image()));
    view->UndoStack()->undo();
    EXPECT_EQ(Image(), start);
    EXPECT_EQ(TemporaryPatch(host.link), DataOf(start)) << "undo while linked";

    // A candidate heard and not kept: closing the panel gives the instrument the editor's patch.
    QTest::mouseClick(panel->Candidate(2), Qt::LeftButton);
    ASSERT_EQ(TemporaryPatch(host.link), DataOf(CandidateImage(panel, 2)));
    panel->close();
    EXPECT_EQ(TemporaryPatch(host.link), DataOf(start));
}

TEST_F(VariationsPanelTest, NextGenerationBreedsTheChosenParentsAndBackKeepsTheChoices) {
    VariationsPanel* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    auto* next = panel->findChild<QPushButton*>("cmdNextGeneration");
    auto* back = panel->findChild<QPushButton*>("cmdBack");
    EXPECT_FALSE(next->isEnabled()) << "no parent yet";
    EXPECT_FALSE(back->isEnabled());
    const std::vector<Bytes> first = panel->Climb().Current().candidates;

    RightClick(panel, 2);
    panel->Candidate(6)->setFocus();
    QTest::keyClick(panel->Candidate(6), Qt::Key_Menu);
    RightClick(panel, 9);
    RightClick(panel, 9); // a second right click takes it out again
    EXPECT_EQ(panel->Climb().Current().chosen, (std::vector<int>{2, 6}));
    EXPECT_TRUE(panel->Candidate(2)->IsParent());
    EXPECT_FALSE(panel->Candidate(9)->IsParent());
    ASSERT_TRUE(next->isEnabled());

    QTest::mouseClick(next, Qt::LeftButton);
    const Generation& second = panel->Climb().Current();
    EXPECT_EQ(panel->Climb().Depth(), 2);
    EXPECT_EQ(second.parents, (std::vector<Bytes>{first[2], first[6]}));
    EXPECT_TRUE(second.chosen.empty());
    EXPECT_NE(second.candidates, first);
    for (int k = 0; k < kGenerationSize; ++k) {
        EXPECT_FALSE(panel->Candidate(k)->IsParent()) << k;
    }
    ASSERT_TRUE(back->isEnabled());

    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(panel->Climb().Depth(), 1);
    EXPECT_EQ(panel->Climb().Current().candidates, first);
    EXPECT_EQ(panel->Climb().Current().chosen, (std::vector<int>{2, 6}));
    EXPECT_TRUE(panel->Candidate(2)->IsParent());
    EXPECT_TRUE(panel->Candidate(6)->IsParent());
    EXPECT_FALSE(back->isEnabled());
}

// A sweep from 0 to a release position, as a mouse drags the handle: the editor shows the blend,
// the instrument ends holding it, and the gesture is one undo step.
TEST_F(VariationsPanelTest, AMorphSweepEndsWithTheInstrumentHoldingTheBlendShown) {
    VariationsPanel* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    TransferRecord record;
    record.kind = AreaPatch;
    record.data = FarPatch(CleanPatch("Far Away"), 7);
    ASSERT_TRUE(panel->TakePatchB(record));
    const Bytes b = panel->PatchB();
    ASSERT_NE(DataOf(b), DataOf(Image()));

    QSlider* slider = panel->MorphSlider();
    // Each sweep starts from the editor's patch as the one before left it.
    for (const int release : {370, VariationsPanel::kMorphSteps, 0}) {
        SCOPED_TRACE(release);
        const Bytes a = Image();
        const int steps = Steps();
        const std::size_t sentBefore = host.link.sent.size();
        slider->setSliderDown(true);
        for (int v = 0; v <= release; v += 25) {
            slider->setValue(v);
        }
        slider->setValue(release);
        slider->setSliderDown(false);
        const Bytes blend = BlendPatches(a, b, double(release) / VariationsPanel::kMorphSteps);
        EXPECT_EQ(Image(), blend) << "the editor shows the blend";
        ASSERT_TRUE(WaitFor([&] { return panel->MorphSent(); }));
        EXPECT_EQ(TemporaryPatch(host.link), DataOf(blend));
        if (release == VariationsPanel::kMorphSteps) {
            EXPECT_EQ(NameOf(Image()), NameOf(a));
            Bytes named = b;
            std::copy_n(a.begin() + kDt1DataOffset, 12, named.begin() + kDt1DataOffset);
            EXPECT_EQ(DataOf(Image()), DataOf(named)) << "B's data with A's name";
        }
        EXPECT_TRUE(WithinWirePace(sentBefore));
        if (release == 0) {
            EXPECT_EQ(Steps(), steps) << "back where it started: nothing to undo";
            continue;
        }
        ASSERT_EQ(Steps(), steps + 1) << "one undo step for the gesture";
        view->UndoStack()->undo();
        EXPECT_EQ(Image(), a);
        EXPECT_EQ(TemporaryPatch(host.link), DataOf(a));
        EXPECT_EQ(slider->value(), 0);
        view->UndoStack()->redo();
        EXPECT_EQ(Image(), blend);
        EXPECT_EQ(TemporaryPatch(host.link), DataOf(blend));
    }

    // Back to the start; then a key on the slider is a gesture of its own, and a nudge moves by
    // the amount, each one undo step.
    view->UndoStack()->undo();
    view->UndoStack()->undo();
    const Bytes a = Image();
    ASSERT_EQ(NameOf(a), "Start Pad   ");
    QTest::keyClick(slider, Qt::Key_PageUp);
    const Bytes keyed = Image();
    EXPECT_EQ(keyed, BlendPatches(a, b, 0.1));
    ASSERT_TRUE(WaitFor([&] { return panel->MorphSent(); }));
    EXPECT_EQ(TemporaryPatch(host.link), DataOf(keyed));
    panel->SetAmount(0.5);
    QTest::mouseClick(panel->findChild<QPushButton*>("cmdTowardB"), Qt::LeftButton);
    EXPECT_EQ(Image(), NudgePatch(keyed, b, 0.5, true));
    EXPECT_NE(Image(), keyed);
    EXPECT_EQ(TemporaryPatch(host.link), DataOf(Image()));
    view->UndoStack()->undo();
    EXPECT_EQ(Image(), keyed);
    view->UndoStack()->undo();
    EXPECT_EQ(Image(), a);
    EXPECT_EQ(TemporaryPatch(host.link), DataOf(a));
}

// B differs from A in tone 2 alone: a sweep sends tone 2's messages and nothing of the common
// part or the other tones, at the wire's pace, and the instrument ends on the blend.
TEST_F(VariationsPanelTest, AMorphSendsOnlyTheMessagesOfWhatDiffers) {
    VariationsPanel* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    const Bytes a = Image();
    std::string error;
    const auto locks = ParseVariationLocks("common,efx,tone1,tone3,tone4", &error);
    ASSERT_TRUE(locks) << error;
    VariationRandom random(11);
    TransferRecord record;
    record.kind = AreaPatch;
    record.data = MutatePatch(a, 1.0, *locks, random);
    ASSERT_TRUE(panel->TakePatchB(record));
    const std::vector<PatchParam> changed = ChangedParams(a, panel->PatchB());
    ASSERT_GT(changed.size(), 20u) << "enough of tone 2 differs for whole messages to pay";
    for (const PatchParam& p : changed) {
        ASSERT_TRUE(p.grid == GridTones && p.tone == 2);
    }

    const std::size_t sentBefore = host.link.sent.size();
    QSlider* slider = panel->MorphSlider();
    slider->setSliderDown(true);
    for (int v = 0; v <= VariationsPanel::kMorphSteps; v += 20) {
        slider->setValue(v);
        QTest::qWait(1); // a hand's pace: the sender is served between the steps
    }
    slider->setSliderDown(false);
    ASSERT_TRUE(WaitFor([&] { return panel->MorphSent(); }));
    EXPECT_EQ(TemporaryPatch(host.link), DataOf(Image()));
    ASSERT_GT(host.link.sent.size(), sentBefore);
    // Tone 2 of the temporary patch is at 03 00 12 00 and 03 00 13 00, nothing else was sent.
    for (std::size_t k = sentBefore; k < host.link.sent.size(); ++k) {
        const Bytes& m = host.link.sent[k];
        ASSERT_GT(m.size(), kDt1DataOffset);
        EXPECT_EQ((Bytes{m[5], m[6]}), (Bytes{0x03, 0x00})) << k;
        EXPECT_TRUE(m[7] == 0x12 || m[7] == 0x13) << k << ": " << int(m[7]);
    }
    EXPECT_TRUE(WithinWirePace(sentBefore));
}

// The morph slider on a hardware knob, learned from the slider's menu as a value is: the knob
// moves the slider, the editor and the instrument follow, one gesture is one undo step.
TEST_F(VariationsPanelTest, AKnobLearnedOnTheMorphSliderMorphsAsTheSliderDoes) {
    host.session.EditConfiguration().iniPath = dir.File("Tessaly.INI");
    VariationsPanel* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    TransferRecord record;
    record.kind = AreaPatch;
    record.data = FarPatch(CleanPatch("Far Away"), 7);
    ASSERT_TRUE(panel->TakePatchB(record));
    const Bytes a = Image();
    const Bytes b = panel->PatchB();
    QSlider* slider = panel->MorphSlider();
    auto menuEntry = [&](const char* entry) {
        QContextMenuEvent e(QContextMenuEvent::Keyboard, slider->rect().center(),
                            slider->mapToGlobal(slider->rect().center()));
        QApplication::sendEvent(slider, &e); // the menu key
        auto* menu = panel->findChild<QMenu*>("mnuMorph");
        ASSERT_NE(menu, nullptr);
        auto* action = menu->findChild<QAction*>(QString::fromLatin1(entry));
        ASSERT_NE(action, nullptr) << entry;
        ASSERT_TRUE(action->isEnabled()) << entry;
        action->trigger();
        menu->close();
        QApplication::processEvents();
    };
    const auto cc = [](int value) { return 0xB0u | (21u << 8) | (std::uint32_t(value) << 16); };

    menuEntry("mnuLearnController");
    EXPECT_EQ(host.knobs.Learner(), panel);
    EXPECT_TRUE(host.knobs.Take(cc(0)));
    ASSERT_EQ(host.knobs.Map().All().size(), 1u);
    const ControllerMapping m = host.knobs.Map().All()[0];
    EXPECT_EQ(m.editor, MapEditor::Variations);
    EXPECT_EQ(m.param, kMorphParam);
    EXPECT_EQ(m.controller, 21);
    EXPECT_EQ(Steps(), 0) << "learning changes nothing";
    // The patch editor in front has no such parameter: the panel takes its knob.
    view->activateWindow();
    QApplication::processEvents();

    for (int v : {10, 40, 64}) {
        EXPECT_TRUE(host.knobs.Take(cc(v)));
        QApplication::processEvents();
    }
    const int position = KnobValue(64, 0, VariationsPanel::kMorphSteps);
    EXPECT_EQ(slider->value(), position);
    const Bytes blend = BlendPatches(a, b, double(position) / VariationsPanel::kMorphSteps);
    EXPECT_EQ(Image(), blend) << "the editor shows the blend";
    ASSERT_TRUE(WaitFor([&] { return host.knobs.Resting(21, 0); }));
    ASSERT_TRUE(WaitFor([&] { return panel->MorphSent(); }));
    EXPECT_EQ(TemporaryPatch(host.link), DataOf(blend));
    EXPECT_EQ(Steps(), 1) << "one knob gesture, one undo step";
    view->UndoStack()->undo();
    EXPECT_EQ(Image(), a);
    EXPECT_EQ(TemporaryPatch(host.link), DataOf(a));

    // Forgotten from the same menu: the controller is no knob any more.
    menuEntry("mnuForgetController");
    EXPECT_TRUE(host.knobs.Map().All().empty());
    EXPECT_FALSE(host.knobs.Take(cc(100)));
    EXPECT_TRUE(host.dialogs.messages.empty());
}

TEST_F(VariationsPanelTest, SaveToLibraryStoresTheCandidateLastPlayed) {
    VariationsPanel* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    auto* save = panel->findChild<QPushButton*>("cmdSaveToLibrary");
    EXPECT_FALSE(save->isEnabled()) << "nothing played yet";
    QTest::mouseClick(panel->Candidate(4), Qt::LeftButton);
    ASSERT_TRUE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(host.dialogs.messages.empty()) << host.dialogs.messages.front();

    std::string error;
    auto lib = PatchLibrary::Open(dir.File("library.db"), error, nullptr, LibraryCreate::Never);
    ASSERT_TRUE(lib) << error;
    const std::vector<LibraryRow> rows = lib->Search({}, 10);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Start Pad");
    const auto stored = lib->Patch(rows[0].id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(DataOf(stored->image), DataOf(CandidateImage(panel, 4)));
    ASSERT_EQ(stored->places.size(), 1u);
    EXPECT_EQ(std::filesystem::path(stored->places[0].file).parent_path(),
              std::filesystem::path(dir.File("variations")));

    // A library that cannot be opened is named, and nothing is claimed.
    const std::string blocked = dir.File("blocked");
    testing::WriteFile(blocked, Bytes{1});
    panel->close();
    EditorLinks links{{}, {}, [this] { return linked; }};
    links.libraryPath = blocked + "/library.db";
    host.OfferPatch(CleanPatch("Second"));
    PatchView second(host, links);
    VariationsPanel* other = second.OpenVariations();
    other->Audition(0);
    EXPECT_FALSE(other->SaveToLibrary());
    ASSERT_EQ(host.dialogs.messages.size(), 1u);
    EXPECT_NE(host.dialogs.messages[0].find("Can't create the folder"), std::string::npos)
        << host.dialogs.messages[0];
    second.close();
}

// B from the library window: a result dragged onto the panel.
using VariationsPanelLibraryTest = testing::LibraryTest;

TEST_F(VariationsPanelLibraryTest, APatchDraggedFromTheLibraryBecomesB) {
    const std::string bank = dir.File("bank.syx");
    testing::WriteFile(
        bank, testing::PlannedBank({{"Warm Pad", 29, 10, 1, 0}, {"Sine Lead", 23, 50, 2, 45}}));
    std::string error;
    auto library = PatchLibrary::Open(dir.File("library.db"), error);
    ASSERT_TRUE(library) << error;
    ASSERT_TRUE(library->Import({bank}).committed);
    LibraryWindow lib(*window, std::move(library), nullptr);
    lib.startDrag = [this](QWidget* source, DumpArea kind) { drags.push_back({source, kind}); };
    lib.show();

    session().Record() = TransferRecord{};
    session().Record().kind = AreaPatch;
    session().Record().data = CleanPatch("Editor");
    ASSERT_TRUE(window->OpenEditorFor());
    PatchView* editor = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* v = qobject_cast<PatchView*>(w); v != nullptr && v->isVisible()) {
            editor = v;
        }
    }
    ASSERT_NE(editor, nullptr);
    VariationsPanel* panel = editor->OpenVariations();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->MorphSlider()->isEnabled()) << "no B yet";

    // "Sine Lead" sorts first.
    QTableView* view = lib.ResultView();
    const QModelIndex index = view->model()->index(0, 0);
    const QPoint p = view->visualRect(index).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseMove(view->viewport(), p + QPoint(QApplication::startDragDistance() + 4, 0));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {},
                        p + QPoint(QApplication::startDragDistance() + 4, 0));
    ASSERT_EQ(drags.size(), 1u);
    const Bytes dragged = session().Record().data;
    ASSERT_TRUE(DragOver(panel, QPoint(20, 20), AreaPatch));
    EXPECT_EQ(NameOf(panel->PatchB()), "Sine Lead   ");
    // Its values checked as the editor checks a dropped patch.
    PatchModel checked(editor->Model().Header(), session().ParameterTables().cards);
    ASSERT_TRUE(checked.Load(dragged, RecordOrigin::Organizer, 0, 0).ok());
    EXPECT_EQ(panel->PatchB(), checked.Image());
    EXPECT_TRUE(panel->MorphSlider()->isEnabled());
    // Another kind of payload is refused.
    EXPECT_FALSE(DragOver(panel, QPoint(20, 20), AreaPerformance));
    editor->close();
}

} // namespace
} // namespace orvex
