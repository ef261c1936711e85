// The converter's hand-over with the main window's SysEx buffer ("Get from buffer", "Send to
// buffer") and the external-wave panel that answers the import's question.
#include "app/main/shell.h"
#include "converter_window_fixture.h"

#include "engine/sysex/models.h"

namespace orvex::testing {
namespace {

// Drives the converter through its menus and buttons and checks what reaches the session's buffer,
// the main window's labels and the written files. The first tests move data through the "Buffer"
// menu in both directions, including when the entries are disabled. The later ones click cmdGo on
// old-model patches, which blocks while the wave panel waits, so a timer started beforehand has to
// answer the panel from within that click. The last test repeats such a run through a complete
// Shell.
TEST_F(ConverterTest, EachFileFieldOffersItsOwnBufferEntry) {
    Open();
    const MenuSeen source = RightClick("lblSrc");
    ASSERT_TRUE(source.opened);
    EXPECT_EQ(source.entries, std::vector<std::string>{"Get from buffer"});
    const MenuSeen target = RightClick("imgDst");
    ASSERT_TRUE(target.opened);
    EXPECT_EQ(target.entries, std::vector<std::string>{"Send to buffer"});
    EXPECT_EQ(Find<QMenu>(w, "mnuBuff")->title().toStdString(), "Buffer");
}

TEST_F(ConverterTest, GetFromBufferTakesTheMainWindowsFile) {
    Open();
    EXPECT_FALSE(RightClick("lblSrc").enabled["Get from buffer"]); // the buffer is empty

    const std::string bank = Put("bank.syx", MakePatchBank(ModelJV2080, 4));
    LoadIntoMain(bank);
    // The lock stands for a running transfer; it has to be released before the next right click,
    // or the entry would stay disabled.
    TransferLock busy = session.TryLock(TransferMode::Receiving);
    EXPECT_FALSE(RightClick("lblSrc").enabled["Get from buffer"]); // only while idle
    busy.Release();

    const MenuSeen seen = RightClick("imgSrc", "Get from buffer");
    // at() throws if the menu did not list the entry, so a menu that never opened cannot pass.
    EXPECT_TRUE(seen.enabled.at("Get from buffer"));
    // A buffer that has a file hands over that file's own path; a copy is made only when there is
    // none, as in the next test.
    EXPECT_EQ(w->InputPath(), bank);
    EXPECT_EQ(w->Kind(), InputSysEx6A);
    EXPECT_EQ(Picture("imgSrc"), "imgR6A_4");
    EXPECT_EQ(Text(w, "lblAct"), " convert to Midi");
    EXPECT_TRUE(dialogs.fileTitles.size() == 1); // no dialog of the converter's own
}

// The old "Get from buffer" took the buffer's file name: a received buffer has none, and the
// input became invalid.
TEST_F(ConverterTest, GetFromBufferTakesAReceivedBufferWithoutAFile) {
    const Bytes bank = MakePatchBank(ModelJV1080, 3);
    // The buffer is filled directly, without the main window taking part, so the test asks for the
    // refresh itself. Bytes(bank) passes a copy and leaves `bank` intact for the comparisons
    // below.
    session.Buffer().Replace(Bytes(bank));
    main.RefreshBufferInfo();
    ASSERT_EQ(session.BufferFileName(), NoFile);
    Open();
    EXPECT_EQ(w->Kind(), InputInvalid);
    const MenuSeen seen = RightClick("lblSrc", "Get from buffer");
    ASSERT_TRUE(seen.enabled.at("Get from buffer"));
    const std::string copy = w->InputPath();
    ASSERT_NE(copy, NoFile);
    EXPECT_EQ(ReadFile(copy), bank);
    // The mask keeps just the group and other bits, so the copy of the user's buffer may be
    // accessible to its owner alone.
    EXPECT_EQ(std::filesystem::status(copy).permissions() &
                  (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    EXPECT_EQ(w->Kind(), InputSysEx6A);
    EXPECT_EQ(Text(w, "lblSrc"), " [SysEx Buffer]");

    PickAction("extract patches");
    const std::string out = dir.File("patches.syx");
    ChooseOutput(out);
    Click(w, "cmdGo");
    EXPECT_EQ(dialogs.messages.back(), "Patches found: 3");
    // The input already consists of three patches, so extracting them gives the same bytes back.
    EXPECT_EQ(ReadFile(out), bank);

    // The copy is the converter's own: it goes when another input is chosen or the window closes.
    ChooseInput(Put("other.syx", MakePatch(ModelJV1080)));
    EXPECT_FALSE(Exists(copy));
    // A second copy is needed because closing the window is a separate way of removing it from
    // choosing another input.
    RightClick("lblSrc", "Get from buffer");
    const std::string second = w->InputPath();
    EXPECT_TRUE(Exists(second));
    w->close();
    EXPECT_FALSE(Exists(second));
}

// The old "Send to buffer" replaced a received, unsaved buffer without asking.
TEST_F(ConverterTest, SendToBufferAsksBeforeReplacingAnUnsavedBuffer) {
    const Bytes received = MakePatch(ModelJV2080);
    session.Buffer().Replace(Bytes(received));
    main.RefreshBufferInfo();
    Open();
    // Model and patch count both differ from the received patch, so a kept buffer and a replaced
    // one cannot be confused.
    const Bytes bank = MakePatchBank(ModelJV1080, 2);
    ChooseInput(Put("bank.syx", bank));
    PickAction("extract patches");
    const std::string out = dir.File("patches.syx");
    ChooseOutput(out);
    Click(w, "cmdGo");
    // Answers are queued before the right click, because the question comes up while the chosen
    // entry runs.
    dialogs.answers.push_back(false);
    RightClick("lblDst", "Send to buffer");
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0], "Throw SysEx Buffer?");
    EXPECT_EQ(dialogs.captions[0], "The Veviru");
    EXPECT_EQ(session.Buffer().Data(), received);
    dialogs.answers.push_back(true);
    RightClick("lblDst", "Send to buffer");
    EXPECT_EQ(session.Buffer().Data(), bank);
    EXPECT_EQ(session.BufferFileName(), out);
}

TEST_F(ConverterTest, SendToBufferLoadsTheOutputIntoTheMainWindow) {
    const Bytes bank = MakePatchBank(ModelJV1080, 2);
    Open();
    ChooseInput(Put("bank.syx", bank));
    PickAction("extract patches");
    // The output file exists beforehand with no bytes in it, so the entry must be disabled even
    // though the path names a real file.
    const std::string out = Put("patches.syx", {});
    ChooseOutput(out);
    // Nothing written yet: nothing to send.
    EXPECT_FALSE(RightClick("lblDst").enabled["Send to buffer"]);
    Click(w, "cmdGo");
    ASSERT_EQ(dialogs.messages.back(), "Patches found: 2");

    TransferLock busy = session.TryLock(TransferMode::Sending);
    EXPECT_FALSE(RightClick("lblDst").enabled["Send to buffer"]);
    busy.Release();

    const MenuSeen seen = RightClick("lblDst", "Send to buffer");
    EXPECT_TRUE(seen.enabled.at("Send to buffer"));
    // The two patches of 643 bytes each make the 1,286 bytes that the main window's label shows.
    EXPECT_EQ(session.Buffer().Data(), bank);
    EXPECT_EQ(session.BufferFileName(), out);
    // The main window's labels follow through its buffer-changed signal.
    EXPECT_EQ(Text(&main, "lblBuffer"), " 1,286 bytes");
    EXPECT_EQ(Text(&main, "lblBufCont"), "SysEx Buffer: JV1080 patch bank");
    EXPECT_EQ(Text(&main, "lblFileName"), out);
    EXPECT_TRUE(Enabled(&main, "cmdSend"));
}

TEST_F(ConverterTest, AMidiFileIsNotSentToTheBuffer) {
    Open();
    ChooseInput(Put("patch.syx", MakePatch(ModelJV1080)));
    const std::string song = dir.File("patch.mid");
    ChooseOutput(song);
    Click(w, "cmdGo");
    // With the file known to exist, the disabled entry cannot be put down to a missing output.
    ASSERT_TRUE(Exists(song));
    EXPECT_FALSE(RightClick("lblDst", "Send to buffer").enabled["Send to buffer"]);
    EXPECT_EQ(session.Buffer().Size(), 0);
}

// Watches for the external-wave panel during a run and answers it as a user would.
struct WavePanelUser {
    // Not owned. The test sets it before starting the timer, as Poll uses it unchecked.
    ConverterWindow* w = nullptr;
    std::string pick; // the row to choose, by its first characters
    // Counts panels, not timer ticks: `answered` keeps later ticks on the same panel from adding
    // to it.
    int appearances = 0;
    bool closeRefused = false;
    bool mainCloseRefused = false;
    bool controlsDisabled = false;
    bool firstRowSelected = false;
    std::string info;
    std::vector<std::string> rows;
    // Cleared once the panel is gone, so that another question in the same run would count as a
    // new appearance.
    bool answered = false;

    // Called from a timer while the click on cmdGo is still running. It records the panel's state
    // first, then tries what must be refused, and answers last, since the answer lets the run go
    // on.
    void Poll(QWidget* main) {
        auto* panel = Find(w, "picSelExtWave");
        if (!w->WaitingForWave() || !panel->isVisible()) {
            answered = false;
            return;
        }
        if (answered) {
            return;
        }
        ++appearances;
        info = Text(w, "lblInfo");
        auto* list = Find<QListWidget>(w, "lstWaves");
        rows.clear();
        for (int i = 0; i < list->count(); ++i) {
            rows.push_back(list->item(i)->text().toStdString());
        }
        // Read before the loop below moves the selection, or it would report the test's own
        // choice.
        firstRowSelected = list->currentRow() == 0;
        controlsDisabled = !Enabled(w, "cmdClose") && !Enabled(w, "lblSrc");
        // A refusal needs both signs: close() returns false and the window is still visible.
        closeRefused = !w->close() && w->isVisible();
        mainCloseRefused = !main->close() && main->isVisible();
        for (int i = 0; i < list->count(); ++i) {
            // Rows start with a three-digit number, so "005" finds card 5 whatever its name. If no
            // row matches, the current row stays selected.
            if (list->item(i)->text().startsWith(QString::fromStdString(pick))) {
                list->setCurrentRow(i);
            }
        }
        // Set before the click, so that a tick arriving during it does not count and answer the
        // same panel again.
        answered = true;
        Click(w, "cmdOk");
    }
};

TEST_F(ConverterTest, TheWavePanelAsksOnceAndItsAnswerNamesTheCard) {
    ASSERT_TRUE(cards.pcm.AddCard(5, "SO-PCM1-05 Guitar"));
    ASSERT_TRUE(cards.pcm.AddCard(9, "SO-PCM1-09 Drums"));
    // This card must not show up among the rows, because the question is about a PCM card.
    ASSERT_TRUE(cards.expansion.AddCard(2, "SR-JV80-02 Orchestral"));
    // Two patches whose first tones play a PCM card's wave, with an internal one between.
    Bytes old = OldPatch(1, 2);
    for (const Bytes& more : {OldPatch(2, 0), OldPatch(3, 2)}) {
        old.insert(old.end(), more.begin(), more.end());
    }
    Open();
    ChooseInput(Put("old.syx", old));
    const std::string out = dir.File("new.syx");
    ChooseOutput(out);

    WavePanelUser user;
    user.w = w;
    user.pick = "005";
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { user.Poll(&main); });
    // The timer has to run before cmdGo is clicked: the click returns only after the run, and
    // nothing else would answer the panel.
    poll.start(10);
    Click(w, "cmdGo");
    poll.stop();

    // Patches 1 and 3 both refer to a PCM card, so a single appearance shows that the first answer
    // is reused.
    EXPECT_EQ(user.appearances, 1);
    EXPECT_EQ(user.info, "A reference to an external waveform (belonging to a PCM card) has been "
                         "detected. Please select its source from the list.");
    EXPECT_EQ(user.rows, (std::vector<std::string>{"000. [no selection]", "005. SO-PCM1-05 Guitar",
                                                   "009. SO-PCM1-09 Drums"}));
    EXPECT_TRUE(user.firstRowSelected);
    EXPECT_TRUE(user.closeRefused);
    EXPECT_TRUE(user.mainCloseRefused);
    EXPECT_TRUE(user.controlsDisabled);

    EXPECT_FALSE(Find(w, "picSelExtWave")->isVisible());
    EXPECT_FALSE(w->WaitingForWave());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(Enabled(w, "cmdClose"));
    EXPECT_EQ(dialogs.messages.back(), "Patches converted: 3\nReferences to external waves found.");
    const Bytes made = ReadFile(out);
    ASSERT_EQ(made.size(), 3u * 645u);
    // Tone 1 of patches 1 and 3: wave source 1 (PCM card), group id 5 from the one answer.
    for (std::size_t patch : {0u, 2u}) {
        // The first tone's message starts 85 bytes into a patch and has 9 bytes before its data.
        // For patch index 2 that is 1290 + 85 = 1375, which puts the wave source at 1385 and the
        // group id at 1386.
        const std::size_t tone = patch * 645 + 85;
        EXPECT_EQ(made[tone + 9 + 0x01], 1) << patch;
        EXPECT_EQ(made[tone + 9 + 0x02], 5) << patch;
    }
    EXPECT_NE(made[645 + 85 + 9 + 0x01], 1); // patch 2 plays an internal wave
    // Closing works again once the run is over.
    Click(w, "cmdClose");
    EXPECT_FALSE(w->isVisible());
}

TEST_F(ConverterTest, NoSelectionGivesGroupZeroAndAnExpansionBoardIsNamedSo) {
    Open();
    ChooseInput(Put("old.syx", OldPatch(4, 1)));
    const std::string out = dir.File("new.syx");
    ChooseOutput(out);

    WavePanelUser user;
    user.w = w;
    user.pick = "000";
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { user.Poll(&main); });
    poll.start(10);
    Click(w, "cmdGo");
    poll.stop();

    EXPECT_EQ(user.appearances, 1);
    EXPECT_NE(user.info.find("(belonging to an expansion board)"), std::string::npos);
    // No wave lists are loaded: only "[no selection]".
    EXPECT_EQ(user.rows, std::vector<std::string>{"000. [no selection]"});
    const Bytes made = ReadFile(out);
    ASSERT_EQ(made.size(), 645u);
    // The two formats number the sources differently: an expansion board is 1 in the old tone and
    // 2 here, while a PCM card goes from 2 to 1.
    EXPECT_EQ(made[85 + 9 + 0x01], 2);
    // Row "000" still completes the conversion; the reference merely gets group 0.
    EXPECT_EQ(made[85 + 9 + 0x02], 0);
    EXPECT_EQ(dialogs.messages.back(), "Patches converted: 1\nReferences to external waves found.");
}

// The program itself: the "&Veviru" button opens the converter, whose panel names the cards of
// the wave list found beside the configuration.
TEST(ConverterInTheProgram, VeviruOpensItWithTheWaveListsOfTheConfiguration) {
    TempDir dir;
    const std::string ini = dir.File("Tessaly.INI");
    const std::string config =
        "[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n";
    WriteFile(ini, Bytes(config.begin(), config.end()));
    // The number before the colon becomes the row's three-digit prefix, so [5:Test Card Five] is
    // listed as "005. Test Card Five".
    const std::string waves = "[PCM CARDS]\n[5:Test Card Five]\nFirst wave\n";
    // No option names this file; only its place in the folder of the configuration leads to it.
    WriteFile(dir.File("WavesPcm.ini"), Bytes(waves.begin(), waves.end()));
    const std::string old = dir.File("old.syx");
    WriteFile(old, OldPatch(1, 2));

    // Declared before the shell, which is given a reference to it, so it is destroyed after the
    // shell.
    ScriptedWindowDialogs dialogs;
    Shell shell(dialogs);
    ShellOptions options;
    options.configOption = ini;
    shell.Start(options);
    MainWindow& main = shell.Window();
    ASSERT_TRUE(Enabled(&main, "cmdConvert"));
    Click(&main, "cmdConvert");
    auto* w = main.findChild<ConverterWindow*>(QStringLiteral("frmMuffle"));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());

    // The paths are used up in order: the click on lblSrc takes the old file and the one on lblDst
    // the new.
    dialogs.files = {old, dir.File("new.syx")};
    Click(w, "lblSrc");
    Click(w, "lblDst");
    WavePanelUser user;
    user.w = w;
    user.pick = "005";
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { user.Poll(&main); });
    poll.start(10);
    Click(w, "cmdGo");
    poll.stop();
    EXPECT_EQ(user.rows, (std::vector<std::string>{"000. [no selection]", "005. Test Card Five"}));
    const Bytes made = ReadFile(dir.File("new.syx"));
    ASSERT_EQ(made.size(), 645u);
    // Offset 96 is the first tone's group id, so the 5 has come from the list file through the
    // panel into the output.
    EXPECT_EQ(made[85 + 9 + 0x02], 5);
    w->close();
}

} // namespace
} // namespace orvex::testing
