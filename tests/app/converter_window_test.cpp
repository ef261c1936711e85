// The converter window as a user sees it: opening from the main window, choosing the input and
// the actions its kind offers, choosing the output, Go! with its result, and the help line.
#include "converter_window_fixture.h"

#include "engine/sysex/models.h"

#include "app/dialogs/qt_dialogs.h"

#include <QCursor>
#include <QEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace orvex::testing {
namespace {

const std::vector<std::string> kExtractions = {"extract patches", "extract performances",
                                               "extract rhythms", "extract perf.+ parts"};

std::vector<std::string> With(std::vector<std::string> first,
                              const std::vector<std::string>& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

TEST_F(ConverterTest, OpensFromTheVeviruButtonWithTheBufferFileAsInput) {
    const std::string patch = Put("tone.syx", MakePatch(ModelJV2080));
    LoadIntoMain(patch);
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle().toStdString(), "The Veviru");
    EXPECT_EQ(Text(w, "lblInpFile"), "Input file:");
    EXPECT_EQ(Text(w, "Label2"), "Output file:");
    EXPECT_EQ(Text(w, "Label3"), "Action:");
    EXPECT_EQ(Text(w, "cmdGo"), "Go!");
    EXPECT_EQ(Text(w, "cmdClose"), "Close");
    // No dialog: the main window's file is taken as it is.
    EXPECT_TRUE(dialogs.fileTitles.size() == 1 && dialogs.fileTitles[0] == "Load SysEx data");
    EXPECT_EQ(w->InputPath(), patch);
    EXPECT_NE(Text(w, "lblSrc").find("tone.syx"), std::string::npos);
    EXPECT_EQ(Text(w, "lblDst"), NoFile);
    EXPECT_EQ(Picture("imgSrc"), "imgR6A_4");
    EXPECT_EQ(Picture("imgDst"), "imgMidi");
    EXPECT_EQ(Text(w, "lblAct"), " convert to Midi");
    EXPECT_EQ(Actions(), With({"convert to Midi"}, kExtractions));
    EXPECT_FALSE(Find(w, "lstAct")->isVisible());
    EXPECT_FALSE(Find(w, "picSelExtWave")->isVisible());
    EXPECT_FALSE(Enabled(w, "cmdGo"));
    EXPECT_EQ(Text(w, "lblHelp"), "");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ConverterTest, WithoutABufferFileTheInputIsNone) {
    Open();
    EXPECT_EQ(w->InputPath(), NoFile);
    EXPECT_EQ(Text(w, "lblSrc"), NoFile);
    EXPECT_EQ(Actions(), std::vector<std::string>{"[none]"});
    EXPECT_EQ(Text(w, "lblAct"), " [none]");
    EXPECT_EQ(Picture("imgSrc"), "");
    EXPECT_EQ(Picture("imgDst"), "imgSysEx");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ConverterTest, ReopeningAfterCloseStartsAfreshButAnOpenWindowKeepsItsState) {
    const std::string first = Put("first.syx", MakePatch(ModelJV1080));
    LoadIntoMain(first);
    Open();
    ChooseOutput(dir.File("out.syx"));
    ASSERT_TRUE(Enabled(w, "cmdGo"));
    Click(&main, "cmdConvert"); // already open: only brought to the front
    EXPECT_EQ(w->OutputPath(), dir.File("out.syx"));
    EXPECT_TRUE(Enabled(w, "cmdGo"));

    Click(w, "cmdClose");
    EXPECT_FALSE(w->isVisible());
    const std::string second = Put("second.syx", MakePatch(ModelJV2080));
    LoadIntoMain(second);
    ConverterWindow* again = Open();
    EXPECT_EQ(again, w); // the same window, opened anew
    EXPECT_EQ(w->InputPath(), second);
    EXPECT_EQ(w->OutputPath(), NoFile);
    EXPECT_FALSE(Enabled(w, "cmdGo"));
}

struct KindCase {
    const char* name;
    Bytes bytes;
    std::vector<std::string> actions;
    std::string source; // picture of the input
    std::string target; // picture of the output when the list is built
};

TEST_F(ConverterTest, EachInputKindOffersItsActionsAndPictures) {
    Bytes unknownModel = MakePatch(ModelJV1080);
    const Bytes stray = MakeDt1({0x01, 0x00, 0x00, 0x00}, 20);
    unknownModel.insert(unknownModel.end(), stray.begin(), stray.end());
    Bytes old = OldPatch(1);
    const Bytes old2 = OldPatch(2);
    old.insert(old.end(), old2.begin(), old2.end());
    const Bytes text{'J', 'u', 's', 't', ' ', 's', 'o', 'm', 'e', ' ', 'n', 'o', 't', 'e', 's'};

    const KindCase cases[] = {
        {"any.txt", text, kExtractions, "imgAny", "imgSysEx"},
        {"song.mid", EmptyMidiFile(), With({"extract SysEx"}, kExtractions), "imgMidi", "imgSysEx"},
        {"jv1080.syx", MakePatchBank(ModelJV1080, 3), With({"convert to Midi"}, kExtractions),
         "imgR6A_1", "imgMidi"},
        {"xp50.syx", MakePatch(ModelXP50), With({"convert to Midi"}, kExtractions), "imgR6A_2",
         "imgMidi"},
        {"jv2080.syx", MakePerformance(ModelJV2080), With({"convert to Midi"}, kExtractions),
         "imgR6A_4", "imgMidi"},
        {"odd.syx", unknownModel, With({"convert to Midi"}, kExtractions), "imgSysEx", "imgMidi"},
        {"disk.svd",
         EmptySvdFile(),
         {"unpack patches", "unpack performances", "unpack rhythms"},
         "imgSVD",
         "imgSysEx"},
        {"old.syx", old, {"import patches", "convert to Midi"}, "imgR46", "imgR6A_4"},
    };
    Open();
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Put(c.name, c.bytes);
        ChooseInput(path);
        EXPECT_EQ(dialogs.fileTitles.back(), "Set Input File");
        EXPECT_EQ(w->InputPath(), path);
        EXPECT_EQ(Actions(), c.actions);
        EXPECT_EQ(Text(w, "lblAct"), " " + c.actions.front());
        EXPECT_EQ(Picture("imgSrc"), c.source);
        EXPECT_EQ(Picture("imgDst"), c.target);
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ConverterTest, AShortFileIsInvalidAndACancelledChoiceChangesNothing) {
    Open();
    const std::string good = Put("good.syx", MakePatch(ModelJV1080));
    ChooseInput(good);
    ChooseOutput(dir.File("out.syx"));

    Click(w, "lblSrc"); // cancelled
    EXPECT_EQ(w->InputPath(), good);
    EXPECT_EQ(w->OutputPath(), dir.File("out.syx"));
    EXPECT_TRUE(Enabled(w, "cmdGo"));

    const std::string tiny = Put("tiny.syx", Bytes{0xF0, 0x41, 0x10, 0x6A, 0xF7});
    dialogs.SetOwner(&main);
    QWidget* const ownerBefore = &main;
    ChooseInput(tiny);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "Invalid input file.");
    // The converter's messages open over the converter; afterwards over the window before.
    EXPECT_EQ(dialogs.owners.at(0), w);
    EXPECT_EQ(dialogs.Owner(), ownerBefore);
    EXPECT_EQ(Actions(), std::vector<std::string>{"[none]"});
    EXPECT_EQ(Picture("imgSrc"), "");
    // A new input forgets the output.
    EXPECT_EQ(w->OutputPath(), NoFile);
    EXPECT_EQ(Text(w, "lblDst"), NoFile);
    EXPECT_FALSE(Enabled(w, "cmdGo"));

    // A chosen file that is gone by the time it is read says so too.
    ChooseInput(good);
    ChooseInput(dir.File("vanished.syx"));
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1], "Invalid input file.");
    EXPECT_EQ(w->InputPath(), NoFile);
    EXPECT_EQ(Actions(), std::vector<std::string>{"[none]"});
}

TEST_F(ConverterTest, PickingAnActionChangesTheOutputPicture) {
    Open();
    ChooseInput(Put("bank.syx", MakePatchBank(ModelJV1080, 2)));
    PickAction("extract patches");
    EXPECT_EQ(w->Action(), ActionExtractPatches);
    EXPECT_EQ(Text(w, "lblAct"), " extract patches");
    EXPECT_EQ(Picture("imgDst"), "imgR6A_1");
    PickAction("convert to Midi");
    EXPECT_EQ(Picture("imgDst"), "imgMidi");

    // A click on the picture or the text opens the list too; a second click closes it.
    auto* list = Find<QListWidget>(w, "lstAct");
    Click(w, "imgAct");
    EXPECT_TRUE(list->isVisible());
    Click(w, "lblAct");
    EXPECT_FALSE(list->isVisible());

    // From the keyboard: the button opens the list, arrows and Return pick.
    auto* button = Find(w, "cmdAct");
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    ASSERT_TRUE(list->isVisible());
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(w->Action(), ActionExtractPatches);
    EXPECT_EQ(Picture("imgDst"), "imgR6A_1");
}

TEST_F(ConverterTest, ChoosingTheOutput) {
    Open();
    Click(w, "lblDst");
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Please set input file first."});
    EXPECT_TRUE(dialogs.fileTitles.empty());

    const std::string input = Put("bank.syx", MakePatchBank(ModelJV1080, 2));
    ChooseInput(input);
    const std::string first = dir.File("first.syx");
    ChooseOutput(first);
    EXPECT_EQ(dialogs.fileTitles.back(), "Set Output File");
    EXPECT_EQ(w->OutputPath(), first);
    EXPECT_NE(Text(w, "lblDst").find("first.syx"), std::string::npos);
    EXPECT_TRUE(Enabled(w, "cmdGo"));
    EXPECT_EQ(w->focusWidget(), Find(w, "cmdGo"));

    // A name chosen is no file yet; a cancel keeps the old path but Go! waits for a new choice.
    EXPECT_FALSE(Exists(first));
    Click(w, "imgDst");
    EXPECT_FALSE(Exists(first));
    EXPECT_EQ(w->OutputPath(), first);
    EXPECT_FALSE(Enabled(w, "cmdGo"));

    ChooseOutput(input); // the input itself
    EXPECT_EQ(dialogs.messages.back(), "The output file must not be the input file.");
    EXPECT_EQ(w->OutputPath(), first);
    EXPECT_FALSE(Enabled(w, "cmdGo"));
    EXPECT_EQ(ReadFile(input), MakePatchBank(ModelJV1080, 2));

    // An empty file of the user's, chosen and then replaced by another choice, stays.
    const std::string mine = Put("mine.syx", {});
    ChooseOutput(mine);
    ChooseOutput(dir.File("other.syx"));
    EXPECT_TRUE(Exists(mine));
}

TEST_F(ConverterTest, GoExtractsThePatchesAndSaysHowMany) {
    const Bytes bank = MakePatchBank(ModelJV1080, 3);
    Open();
    ChooseInput(Put("bank.syx", bank));
    PickAction("extract patches");
    const std::string out = dir.File("patches.syx");
    ChooseOutput(out);
    Click(w, "cmdGo");
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Patches found: 3"});
    EXPECT_EQ(dialogs.informations, dialogs.messages); // a success, shown as information
    EXPECT_EQ(ReadFile(out), bank);
    EXPECT_EQ(Text(w, "lblHelp"), "done.");
    EXPECT_FALSE(Enabled(w, "cmdGo")); // until an output is chosen again
    // The window keeps its input, action and output.
    EXPECT_EQ(w->Action(), ActionExtractPatches);
    EXPECT_EQ(w->OutputPath(), out);
}

TEST_F(ConverterTest, ConvertToMidiAndExtractTheSysExBack) {
    const Bytes patch = MakePatch(ModelJV1080);
    Open();
    ChooseInput(Put("patch.syx", patch));
    const std::string song = dir.File("patch.mid");
    ChooseOutput(song);
    Click(w, "cmdGo");
    EXPECT_EQ(dialogs.messages.back(), "Conversion done.");

    ChooseInput(song);
    EXPECT_EQ(Picture("imgSrc"), "imgMidi");
    EXPECT_EQ(Text(w, "lblAct"), " extract SysEx");
    const std::string back = dir.File("back.syx");
    ChooseOutput(back);
    Click(w, "cmdGo");
    EXPECT_EQ(dialogs.messages.back(), "SysEx length: 643 bytes");
    EXPECT_EQ(ReadFile(back), patch);
    // Both reports of success are shown as information.
    EXPECT_EQ(dialogs.informations,
              (std::vector<std::string>{"Conversion done.", "SysEx length: 643 bytes"}));
}

TEST_F(ConverterTest, RunsThatFindNothingSaySorryAndLeaveNoFile) {
    struct Case {
        const char* input;
        Bytes bytes;
        const char* action;
        const char* text;
    };
    const Case cases[] = {
        {"disk.svd", EmptySvdFile(), "unpack patches", "Sorry, no patches found."},
        {"song.mid", EmptyMidiFile(), "extract SysEx", "Sorry, no SysEx data found."},
        {"bank.syx", MakePatchBank(ModelJV1080, 2), "extract rhythms", "Sorry, no rhythms found."},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ChooseInput(Put(c.input, c.bytes));
        PickAction(c.action);
        const std::string out = Put("nothing.syx", {});
        ChooseOutput(out);
        Click(w, "cmdGo");
        EXPECT_EQ(dialogs.messages.back(), c.text);
        EXPECT_TRUE(dialogs.informations.empty()); // nothing done is no success
        EXPECT_FALSE(Exists(out));
        // The old help line said "done." for a run that wrote nothing.
        EXPECT_EQ(Text(w, "lblHelp"), "nothing written.");
    }
}

// The old window enabled Go! for "[none]" and then said "done." for a run of nothing.
TEST_F(ConverterTest, GoStaysOffForNone) {
    Open();
    ChooseInput(Put("short.syx", Bytes{0xF0, 0xF7}));
    ASSERT_EQ(dialogs.messages.back(), "Invalid input file.");
    EXPECT_EQ(Text(w, "lblAct"), " [none]");
    const std::string out = dir.File("out.syx");
    ChooseOutput(out);
    EXPECT_EQ(w->OutputPath(), out);
    EXPECT_FALSE(Enabled(w, "cmdGo"));
    w->Go();
    EXPECT_NE(Text(w, "lblHelp"), "done.");
    EXPECT_FALSE(Exists(out));
}

// The old window kept a .mid output when the action changed to an extraction, and Go! wrote
// SysEx into a file named .mid (or a MIDI file into a .syx one).
TEST_F(ConverterTest, AnOutputThatNoLongerFitsTheActionIsCleared) {
    Open();
    ChooseInput(Put("bank.syx", MakePatchBank(ModelJV1080, 2)));
    ASSERT_EQ(Text(w, "lblAct"), " convert to Midi");
    ChooseOutput(dir.File("bank.mid"));
    EXPECT_TRUE(Enabled(w, "cmdGo"));
    PickAction("extract patches");
    EXPECT_EQ(w->OutputPath(), NoFile);
    EXPECT_FALSE(Enabled(w, "cmdGo"));
    // A .syx output fits every extraction and stays through a change between them.
    ChooseOutput(dir.File("patches.syx"));
    PickAction("extract performances");
    EXPECT_EQ(w->OutputPath(), dir.File("patches.syx"));
    EXPECT_TRUE(Enabled(w, "cmdGo"));
    PickAction("convert to Midi");
    EXPECT_EQ(w->OutputPath(), NoFile);
}

TEST_F(ConverterTest, EnterRunsGoAndGoShowsItsFocus) {
    Open();
    ChooseInput(Put("patch.syx", MakePatch(ModelJV1080)));
    ChooseOutput(dir.File("patch.mid"));
    auto* go = Find(w, "cmdGo");
    EXPECT_EQ(w->focusWidget(), go);
    // Focus given as by the keyboard, so the style draws the button's focus frame.
    EXPECT_TRUE(w->testAttribute(Qt::WA_KeyboardFocusChange));
    QTest::keyClick(go, Qt::Key_Return);
    EXPECT_EQ(dialogs.messages.back(), "Conversion done.");
    EXPECT_EQ(Text(w, "lblHelp"), "done.");
    // With Go! off, Enter does nothing.
    const std::size_t shown = dialogs.messages.size();
    QTest::keyClick(w, Qt::Key_Enter);
    EXPECT_EQ(dialogs.messages.size(), shown);
}

// A field's dialog swallows the mouse's leave: the old help line kept saying "Click to set
// input file" after the dialog had gone.
TEST_F(ConverterTest, TheHelpLineClearsAfterAFieldsDialog) {
    Open();
    QCursor::setPos(w->mapToGlobal(QPoint(w->width() + 200, w->height() + 200)));
    QWidget* source = Find(w, "lblSrc");
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), source->mapToGlobal(QPointF(3, 3)));
    QApplication::sendEvent(source, &enter);
    ASSERT_EQ(Text(w, "lblHelp"), "Click to set input file");
    w->SetInputFile(); // the dialog is cancelled; the mouse is elsewhere now
    EXPECT_EQ(Text(w, "lblHelp"), "");
}

TEST_F(ConverterTest, ImportsOldPatchesAsUserPatches) {
    Bytes old = OldPatch(1);
    const Bytes second = OldPatch(2);
    old.insert(old.end(), second.begin(), second.end());
    Open();
    ChooseInput(Put("old.syx", old));
    EXPECT_EQ(Text(w, "lblAct"), " import patches");
    const std::string out = dir.File("new.syx");
    ChooseOutput(out);
    Click(w, "cmdGo");
    EXPECT_EQ(dialogs.messages.back(), "Patches converted: 2");
    const Bytes made = ReadFile(out);
    ASSERT_EQ(made.size(), 2u * 645u);
    int model = 0;
    EXPECT_EQ(IdentifyDumpArea(static_cast<std::int64_t>(made.size()), model), AreaPatchBank);
    EXPECT_TRUE(Find(w, "picSelExtWave")->isHidden()); // internal waves need no question
}

TEST_F(ConverterTest, TheHelpLineFollowsTheMouse) {
    Open();
    const auto enter = [](QWidget* target) {
        QEnterEvent event(QPointF(3, 3), QPointF(3, 3), target->mapToGlobal(QPointF(3, 3)));
        QApplication::sendEvent(target, &event);
    };
    const auto leave = [](QWidget* target) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(target, &event);
    };
    const struct {
        const char* control;
        const char* help;
    } cases[] = {{"lblSrc", "Click to set input file"},
                 {"imgSrc", "Click to set input file"},
                 {"lblDst", "Click to set output file"},
                 {"imgDst", "Click to set output file"},
                 {"cmdGo", "Click to start conversion"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        enter(Find(w, c.control));
        EXPECT_EQ(Text(w, "lblHelp"), c.help);
        leave(Find(w, c.control));
        EXPECT_EQ(Text(w, "lblHelp"), "");
    }
}

TEST_F(ConverterTest, TheFileFieldsWorkFromTheKeyboard) {
    Open();
    const std::string input = Put("bank.syx", MakePatchBank(ModelJV1080, 2));
    dialogs.files.push_back(input);
    auto* source = Find(w, "lblSrc");
    EXPECT_EQ(source->focusPolicy(), Qt::StrongFocus);
    source->setFocus();
    QTest::keyClick(source, Qt::Key_Return);
    EXPECT_EQ(dialogs.fileTitles.back(), "Set Input File");
    EXPECT_EQ(w->InputPath(), input);
    dialogs.files.push_back(dir.File("out.syx"));
    QTest::keyClick(Find(w, "lblDst"), Qt::Key_Space);
    EXPECT_EQ(w->OutputPath(), dir.File("out.syx"));
    QTest::keyClick(Find(w, "cmdGo"), Qt::Key_Space);
    EXPECT_EQ(dialogs.messages.back(), "Conversion done.");
    // Escape closes the window.
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
}

// The output dialog's suggestion ("<input folder>/*.mid") opens that folder with the MIDI
// filter; it is not put in the name box, where pressing Save would make a file named "*.mid".
TEST(ConverterOutputDialog, TheSuggestionPicksFolderAndFilterNotAName) {
    TempDir dir;
    const std::string input = dir.File("bank.syx");
    WriteFile(input, MakePatch(ModelJV1080));
    QtDialogs dialogs;
    struct Seen {
        bool shown = false;
        QString name, folder, filter;
    };
    auto seen = std::make_shared<Seen>();
    QTimer::singleShot(100, [seen] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (d == nullptr) {
            return;
        }
        seen->shown = true;
        seen->name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        seen->folder = QFileInfo(d->directory().absolutePath()).canonicalFilePath();
        seen->filter = d->selectedNameFilter();
        d->reject();
    });
    EXPECT_EQ(dialogs.SelectFile("Set Output File", SuggestedOutput(input, ActionConvertToMidi),
                                 DialogMode::Save, FileKindSet::SysExMidi),
              NoFile);
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->name.toStdString(), "");
    EXPECT_EQ(seen->folder,
              QFileInfo(QString::fromStdString(dir.Path().string())).canonicalFilePath());
    EXPECT_EQ(seen->filter.toStdString(), "Midi files (*.MID)");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1); // only the input
}

} // namespace
} // namespace orvex::testing
