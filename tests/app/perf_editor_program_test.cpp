// The performance editor in the whole program against the in-process virtual JV-2080: a
// performance with its parts received and opened with Viewer, a performance alone opened and
// linked with the part names answered by the instrument through the program's MIDI link, and a
// part's level edited linked and read back from the instrument's temporary performance.
#include "app/editors/perf_view.h"
#include "app/main/shell.h"
#include "app_fixture.h"
#include "editing/perf_fixtures.h"
#include "support/bytes_text.h"
#include "support/temp_dir.h"

#include "engine/sysex/models.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace orvex::testing {
namespace {

const Bytes kTempPerfRequest =
    BuildRq1(kDefaultSysExHeader, {0x01, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x20, 0x00});
const Bytes kPartPatchesRequest =
    BuildRq1(kDefaultSysExHeader, {0x02, 0x00, 0x00, 0x00}, {0x00, 0x10, 0x00, 0x00});

class PerfEditorProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string text =
            "[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n"
            "SendDelay=10\n[Dump Request Macros]\nTemp perf=" +
            HexText(kTempPerfRequest) + "\n[Virtual JV-2080]\nPacing=unthrottled\n";
        WriteFile(ini, Bytes(text.begin(), text.end()));
        ShellOptions options;
        options.configOption = ini;
        shell.Start(options);
        window = &shell.Window();
        // What the instrument holds: a performance with named patches on its parts.
        PerformanceModel source;
        ScriptedDialogs quiet;
        (void)source.Load(AreaPerfParts, PerformanceWithParts("Jazz Kit"), quiet);
        shell.VirtualInstrument()->WithInstrument(
            [&](VirtualJv2080& jv, SimTime now) { jv.Receive(source.SendBytes(), now); });
    }
    void Receive(const char* macro) {
        const int index = Find<QComboBox>(window, "lstCmd")->findText(QString::fromLatin1(macro));
        ASSERT_GE(index, 0);
        Choose(window, "lstCmd", index);
        Click(window, "cmdExec");
        ASSERT_TRUE(WaitFor([&] { return shell.SharedSession().Idle(); }, 10000));
    }
    PerfView* Editor() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* v = qobject_cast<PerfView*>(w);
            if (v != nullptr && v->isVisible()) {
                return v;
            }
        }
        return nullptr;
    }
    int TempPerfByte(int part, int offset) {
        int value = -1;
        shell.VirtualInstrument()->WithInstrument([&](VirtualJv2080& jv, SimTime) {
            const auto b = jv.ReadByte({0x01, 0x00, static_cast<std::uint8_t>(0x10 + part),
                                        static_cast<std::uint8_t>(offset)});
            value = b ? *b : -1;
        });
        return value;
    }
    QString Cell(PerfView* v, int part, int column) {
        return v->Grid(PerfGrid::Parts)->model()->index(part, column).data().toString();
    }

    TempDir dir;
    std::string ini = dir.File("Tessaly.INI");
    ScriptedWindowDialogs dialogs;
    Shell shell{dialogs};
    MainWindow* window = nullptr;
};

TEST_F(PerfEditorProgramTest, ViewerOpensAReceivedPerformanceWithItsParts) {
    // A manual dump: the main window listens while the instrument sends the performance and
    // the patches of its parts, as a dump started on its panel.
    Choose(window, "lstCmd", 0);
    Click(window, "cmdExec");
    shell.VirtualInstrument()->WithInstrument([&](VirtualJv2080& jv, SimTime now) {
        jv.Receive(Concat({kTempPerfRequest, kPartPatchesRequest}), now);
    });
    ASSERT_TRUE(WaitFor(
        [&] {
            return shell.SharedSession().Buffer().Size() ==
                   std::size_t(kPerformanceLength + 15 * kPatchLength + kRhythmLength);
        },
        10000));
    Click(window, "cmdExec"); // Stop
    ASSERT_EQ(shell.SharedSession().Buffer().Size(),
              std::size_t(kPerformanceLength + 15 * kPatchLength + kRhythmLength));
    EXPECT_NE(Text(window, "lblBufCont").find("perf.+ parts"), std::string::npos);
    ASSERT_TRUE(Enabled(window, "cmdViewer"));
    Click(window, "cmdViewer");
    PerfView* v = Editor();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Performance #1: With Parts"));
    EXPECT_EQ(v->Model().Mode(), AreaPerfParts);
    EXPECT_EQ(Cell(v, 0, 1), "Patch 1");
    EXPECT_EQ(Cell(v, 9, 1), "Jazz Kit");
    EXPECT_TRUE(dialogs.messages.empty());
    // The main window's sound mode follows the active editor.
    v->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v));
    EXPECT_EQ(shell.SharedSession().CurrentEditMode(), EditMode::Performance);
    dialogs.answers = {true};
    v->close();
}

TEST_F(PerfEditorProgramTest, LinkedAsksTheInstrumentForThePartNamesAndEditsArrive) {
    Receive("Temp perf");
    EXPECT_NE(Text(window, "lblBufCont").find("performance"), std::string::npos);
    Click(window, "cmdViewer");
    PerfView* v = Editor();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Cell(v, 0, 1), "USER : 001");

    Find<QCheckBox>(v, "chkLinked")->click();
    EXPECT_TRUE(WaitFor([&] { return Cell(v, 15, 1) == "Patch 16"; }, 10000))
        << "the names the instrument holds on its parts: " << Cell(v, 15, 1).toStdString();
    EXPECT_EQ(Cell(v, 0, 1), "Patch 1");
    EXPECT_EQ(Cell(v, 9, 1), "Jazz Kit");
    EXPECT_TRUE(shell.SharedSession().Idle());

    // Part 3's level, one step down with the scroll bar, arrives in the temporary performance.
    ParamGrid* grid = v->Grid(PerfGrid::Parts);
    const QModelIndex level = grid->model()->index(2, 3);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(level).center());
    Find<QScrollBar>(v, "hscParm")->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_TRUE(WaitFor([&] { return TempPerfByte(2, 0x06) == 99; }, 5000));
    EXPECT_EQ(Cell(v, 2, 3), "99");
    v->UndoStack()->undo();
    EXPECT_TRUE(WaitFor([&] { return TempPerfByte(2, 0x06) == 100; }, 5000));

    dialogs.answers = {true};
    v->close();
}

TEST_F(PerfEditorProgramTest, ViewerOpensABankOfPerformances) {
    Bytes bank;
    for (int n = 1; n <= kPerfBankMax; ++n) { // the user performances, as the instrument dumps them
        const Bytes p = CleanPerformance("Set " + std::to_string(n), n);
        bank.insert(bank.end(), p.begin(), p.end());
    }
    WriteFile(dir.File("bank.syx"), bank);
    window->LoadFile(dir.File("bank.syx"), false);
    ASSERT_TRUE(Enabled(window, "cmdViewer"));
    Click(window, "cmdViewer");
    PerfView* v = Editor();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Model().Mode(), AreaPerfBank);
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Performance #1: Set 1"));
    EXPECT_TRUE(Find(v, "cmdBank")->isVisible());
    EXPECT_EQ(v->Model().BankCount(), kPerfBankMax);
    v->close();
}

} // namespace
} // namespace orvex::testing
