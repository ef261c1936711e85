// The SysEx Manager as a user sees it with files: loading, saving, dropping, the command line,
// the file dialogs' filters and closing with an unsaved buffer.
#include "app/common/null_midi_link.h"
#include "app/common/widgets.h"
#include "app/dialogs/qt_dialogs.h"
#include "app_fixture.h"
#include "support/dumps.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

#include "engine/files/midi_file.h"
#include "engine/library/patch_bank.h"
#include "engine/sysex/models.h"

#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <functional>

#include <gtest/gtest.h>

#include <filesystem>

namespace orvex::testing {
namespace {

// Shared fixture: every test gets a fresh temp folder, session, dialog script and window. The
// tests queue answers in `dialogs`, drive the window by button name or direct calls, then check
// labels, session state and the questions or messages recorded.
class FilesTest : public ::testing::Test {
protected:
    // Settings go into the session before Startup, so the window starts with the temp folder as
    // its patch folder. The tests call this themselves rather than in SetUp, since one passes a
    // command line file and another has to register a tool opener first.
    void Start(const std::string& file = "") {
        Config s;
        s.patchDir = dir.Path().string();
        session.SetConfiguration(s);
        window.Startup(file);
    }
    // Returns the full path of the written file, so a test can compare it directly with the
    // session's buffer file name.
    std::string Put(const std::string& name, const Bytes& bytes) {
        std::string path = dir.File(name);
        WriteFile(path, bytes);
        return path;
    }
    // Drops `paths` as a file manager does, offering `actions` with the move proposed when it
    // is offered (a plain drag in most file managers); returns the action the drop ended with.
    Qt::DropAction Drop(const QStringList& paths,
                        Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
        // The events only point at the mime data and do not own it, so it has to outlive both of
        // them and is deleted here at the end.
        auto* mime = new QMimeData;
        QList<QUrl> urls;
        for (const QString& p : paths) {
            urls << QUrl::fromLocalFile(p);
        }
        mime->setUrls(urls);
        Qt::DropAction result = Qt::IgnoreAction;
        // Qt sends a drop only to a widget that accepted the drag entering it. The helper keeps
        // that order, so a refused enter skips the drop and leaves the result at IgnoreAction,
        // just as a refused drop does.
        QDragEnterEvent enter(QPoint(10, 10), actions, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        if (enter.isAccepted()) {
            QDropEvent drop(QPointF(10, 10), actions, mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&window, &drop);
            if (drop.isAccepted()) {
                result = drop.dropAction();
            }
        }
        delete mime;
        return result;
    }

    TempDir dir;
    Session session;
    ScriptedWindowDialogs dialogs;
    NullMidiLink midi;
    // Declared last because it is built from references to the session, dialogs and MIDI link.
    // Members are destroyed in reverse order, so the window goes while those three still exist.
    MainWindow window{session, dialogs, midi};
};

TEST_F(FilesTest, StartsIdleWithAnEmptyBuffer) {
    Start();
    EXPECT_EQ(window.windowTitle().toStdString(), "SysEx Manager");
    EXPECT_EQ(Text(&window, "lblBuffer"), " [empty]");
    EXPECT_EQ(Text(&window, "lblBufCont"), "SysEx Buffer");
    EXPECT_EQ(Text(&window, "lblEditMode"), "JV2080 MODE");
    // Send, Save and Viewer all need data, so an empty buffer turns them off. Execute starts a
    // reception and is available from the start.
    EXPECT_FALSE(Enabled(&window, "cmdSend"));
    EXPECT_FALSE(Enabled(&window, "cmdSave"));
    EXPECT_FALSE(Enabled(&window, "cmdViewer"));
    EXPECT_TRUE(Enabled(&window, "cmdExec"));
    auto* modes = Find<QComboBox>(&window, "lstEditMode");
    // An assertion that stops the test, because the next line reads the third entry and makes
    // sense only if the list has it.
    ASSERT_EQ(modes->count(), 3);
    EXPECT_EQ(modes->itemText(2).toStdString(), "GM - General Midi");
    EXPECT_EQ(Find<QComboBox>(&window, "lstCmd")->itemText(0).toStdString(), "[Manual dump]");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FilesTest, LoadingAPatchNamesItAndEnablesSendSaveAndViewer) {
    Start();
    // Until an editor plugs in, Viewer has nothing to open.
    const std::string path = Put("one.syx", MakePatch(ModelJV2080));
    // Each queued path answers one file dialog. A dialog that opens when the queue is empty counts
    // as cancelled, which several tests below rely on.
    dialogs.files.push_back(path);
    Click(&window, "cmdOpen");
    EXPECT_EQ(dialogs.fileTitles.back(), "Load SysEx data");
    EXPECT_EQ(Text(&window, "lblBuffer"), " 645 bytes");
    EXPECT_EQ(Text(&window, "lblBufCont"), "SysEx Buffer: JV2080 patch");
    EXPECT_TRUE(Enabled(&window, "cmdSend"));
    EXPECT_TRUE(Enabled(&window, "cmdSave"));
    EXPECT_FALSE(Enabled(&window, "cmdViewer"));
    EXPECT_EQ(session.BufferFileName(), path);
    EXPECT_EQ(Find<QLabel>(&window, "lblFileName")->text().toStdString(), path);

    QWidget* opened = nullptr;
    // Registering a factory must update the Viewer button at once: the patch is already loaded and
    // nothing reloads it before the check below.
    window.SetEditorFactory(PatchEditor, [&](EditorHost& host, int) {
        // The factory itself claims the editor instance from its host. That claim is what the
        // window counts when it decides whether another patch editor may open.
        host.TakeEditorInstance(PatchEditor);
        opened = new QWidget;
        // The widget deletes itself once closed, so `opened` must not be used after the close at
        // the end of the test.
        opened->setAttribute(Qt::WA_DeleteOnClose);
        return opened;
    });
    ASSERT_TRUE(Enabled(&window, "cmdViewer"));
    Click(&window, "cmdViewer");
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    // Viewer hands the buffer over through the session's record: where it came from, what kind it
    // is, the patch channel and the complete dump. An editor can therefore start without asking
    // the window for anything.
    const TransferRecord& r = session.Record();
    EXPECT_EQ(r.origin, RecordOrigin::MainWindow);
    EXPECT_EQ(r.kind, AreaPatch);
    EXPECT_EQ(r.channel, session.Channel().patch);
    EXPECT_EQ(r.data, MakePatch(ModelJV2080));
    opened->close();
}

// With both patch editors open, Viewer says why no editor takes the buffer.
// The status line shows a long file name whole wherever the window has room for it, and cuts
// it in its middle only where it has not; the tooltip holds it whole.
TEST_F(FilesTest, TheStatusLineCutsTheFileNameOnlyWhereThereIsNoRoom) {
    Start();
    const std::string name = "a_long_patch_bank_name_from_years_ago_with_strings_and_pads.syx";
    window.show();
    window.LoadFile(Put(name, MakePatch(ModelJV2080)), false);
    auto* status = Find<StatusLabel>(&window, "lblStatus");
    // The message carries the bare file name although LoadFile was given the full path. Its
    // leading space belongs to the status text, while the tooltip is expected without it.
    const QString whole = QStringLiteral(" Loaded %1.").arg(QString::fromStdString(name));
    EXPECT_EQ(window.StatusText(), whole);
    EXPECT_EQ(status->toolTip(), whole.trimmed());
    // One window width and whether the file name has to be cut there.
    struct Case {
        int width;
        bool cut;
    };
    // The wide case runs first, so the second pass also shows that a name displayed whole is cut
    // again when the same window shrinks.
    for (const Case& c : {Case{1000, false}, Case{window.minimumWidth(), true}}) {
        window.resize(c.width, window.height());
        // The label gets its width from the layout, which may run after resize() returns. Reading
        // the shown text before that would test the previous width.
        ASSERT_TRUE(WaitFor([&] { return status->width() < c.width && status->width() > 0; }));
        EXPECT_EQ(status->Elided(), c.cut) << c.width;
        const QString shown = status->ShownText();
        if (c.cut) {
            // U+2026 is the single ellipsis character. With the start and end checks below it
            // proves the cut is in the middle, so both the beginning of the name and its extension
            // stay readable.
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(shown.startsWith(QStringLiteral(" Loaded a_long"))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(QStringLiteral("pads.syx."))) << shown.toStdString();
            // Measured in the label's own font: the shortened text has to fit the area inside the
            // margins, not just be shorter than the original.
            EXPECT_LE(status->fontMetrics().horizontalAdvance(shown),
                      status->contentsRect().width());
        } else {
            EXPECT_EQ(shown, whole);
        }
        EXPECT_EQ(window.StatusText(), whole); // the text itself stays whole
    }
}

TEST_F(FilesTest, ViewerWithBothPatchEditorsOpenSaysWhy) {
    Start();
    std::vector<QWidget*> opened;
    // Each call claims one patch editor instance and keeps its widget open. Two clicks use up both
    // instances, and the third must be refused before the factory runs, so `opened` stays at two.
    window.SetEditorFactory(PatchEditor, [&](EditorHost& host, int) {
        host.TakeEditorInstance(PatchEditor);
        opened.push_back(new QWidget);
        opened.back()->setAttribute(Qt::WA_DeleteOnClose);
        return opened.back();
    });
    window.LoadFile(Put("one.syx", MakePatch(ModelJV2080)), false);
    Click(&window, "cmdViewer");
    Click(&window, "cmdViewer");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(dialogs.messages.empty());
    Click(&window, "cmdViewer");
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(dialogs.messages,
              std::vector<std::string>{
                  "Both patch editors are open: close one of them to open another."});
    // Closing also deletes these widgets, which leaves the pointers in the vector dangling.
    // Nothing may read them after this loop.
    for (QWidget* w : opened) {
        w->close();
    }
}

TEST_F(FilesTest, BytesOfNoKnownSizeShowNoKind) {
    Start();
    // A thousand bytes of 0x41 match no known dump. The size is still shown, with a thousands
    // separator, and Send stays on because it needs data, not a recognised kind.
    window.LoadFile(Put("odd.syx", Bytes(1000, 0x41)), false);
    EXPECT_EQ(Text(&window, "lblBuffer"), " 1,000 bytes");
    EXPECT_EQ(Text(&window, "lblBufCont"), "SysEx Buffer");
    EXPECT_FALSE(Enabled(&window, "cmdViewer"));
    EXPECT_TRUE(Enabled(&window, "cmdSend"));
}

TEST_F(FilesTest, EmptyFileAndCancelledDialogLeaveTheBufferAlone) {
    Start();
    window.LoadFile(Put("bank.syx", MakePatchBank(ModelJV2080, 128)), false);
    EXPECT_EQ(Text(&window, "lblBufCont"), "SysEx Buffer: JV2080 patch bank");
    // A single patch dump is 645 bytes, as the loading test shows, so a bank of 128 is 128 x 645 =
    // 82,560 bytes.
    EXPECT_EQ(Text(&window, "lblBuffer"), " 82,560 bytes");

    // An empty file is reported and must not clear the bank loaded above; the size is checked
    // again at the end to prove it.
    dialogs.files.push_back(Put("empty.syx", {}));
    Click(&window, "cmdOpen");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "File is empty!");
    Click(&window, "cmdOpen"); // cancelled
    // The count is still one, so cancelling the dialog adds no message of its own.
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(Text(&window, "lblBuffer"), " 82,560 bytes");
}

TEST_F(FilesTest, CommandLineFileIsLoadedAndAMissingOneIsIgnored) {
    const std::string path = Put("perf.syx", MakePerformance(ModelJV2080));
    // The spaces around the path have to be trimmed, or the file would not be found and the label
    // would stay without a kind.
    Start("  " + path + "  ");
    EXPECT_EQ(Text(&window, "lblBufCont"), "SysEx Buffer: JV2080 performance");

    // A second window with its own session and dialog script, so the performance loaded above
    // cannot hide a wrong result. It shares only the MIDI link.
    Session otherSession;
    ScriptedWindowDialogs quiet;
    MainWindow other(otherSession, quiet, midi);
    other.Startup(dir.File("nothing-here.syx"));
    EXPECT_EQ(Text(&other, "lblBuffer"), " [empty]");
    EXPECT_TRUE(quiet.messages.empty());
    other.hide();
}

TEST_F(FilesTest, SaveWritesTheBufferAndRefusesAnEmptyOne) {
    Start();
    Click(&window, "cmdSave"); // disabled: nothing happens
    // SaveBuffer is called directly because the disabled button cannot reach it. Exactly one
    // message after both attempts shows that the click did nothing and that the refusal comes from
    // SaveBuffer itself.
    EXPECT_TRUE(window.SaveBuffer() == false);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "Buffer contains no data.");

    const Bytes patch = MakePatch(ModelJV2080, 5);
    window.LoadFile(Put("in.syx", patch), false);
    const std::string target = dir.File("out.syx");
    dialogs.files.push_back(target);
    Click(&window, "cmdSave");
    EXPECT_EQ(dialogs.fileTitles.back(), "Save SysEx Data");
    // One suggestion in total: the name is read from the patch data, not from in.syx, and the
    // refused save above suggested nothing.
    EXPECT_EQ(dialogs.suggestions, std::vector<std::string>{PatchName(patch)});
    EXPECT_EQ(ReadFile(target), patch);
    // Saving makes the target the buffer's file in place of in.syx.
    EXPECT_EQ(session.BufferFileName(), target);
}

TEST_F(FilesTest, DroppingLoadsTheFirstFileOnly) {
    Start();
    const std::string a = Put("a.syx", MakePatch(ModelJV2080));
    const std::string b = Put("b.syx", MakeRhythm());
    // The two files hold different kinds of data, so the label below also shows that the second
    // did not replace the first.
    Drop({QString::fromStdString(a), QString::fromStdString(b)});
    EXPECT_EQ(session.BufferFileName(), a);
    EXPECT_EQ(Text(&window, "lblBufCont"), "SysEx Buffer: JV2080 patch");
}

// The old drop accepted the proposed action: a move, after which a file manager deletes the file.
TEST_F(FilesTest, ADropIsTakenAsACopyNeverAsAMove) {
    Start();
    const std::string a = Put("a.syx", MakePatch(ModelJV2080));
    // Drop offers both copy and move here, with move proposed. The window has to choose copy
    // itself instead of accepting what is proposed.
    EXPECT_EQ(Drop({QString::fromStdString(a)}), Qt::CopyAction);
    EXPECT_EQ(session.BufferFileName(), a);
    // A drag that offers only a move is refused rather than taken as one.
    const std::string b = Put("b.syx", MakeRhythm());
    // With copy not on offer the result has to be IgnoreAction, and the buffer keeps the file from
    // the first drop.
    EXPECT_EQ(Drop({QString::fromStdString(b)}, Qt::MoveAction), Qt::IgnoreAction);
    EXPECT_EQ(session.BufferFileName(), a);
}

// The old Open, drop and command line replaced a received buffer without a word.
TEST_F(FilesTest, OpenAndDropAskBeforeReplacingAnUnsavedBuffer) {
    Start();
    const Bytes received = MakePatchBank(ModelJV2080, 2);
    // Stands for received data: bytes in the buffer with no file behind them. Replace gets a copy
    // so that `received` remains to compare with. The window is not told of the change, hence the
    // refresh that follows.
    session.Buffer().Replace(Bytes(received));
    window.RefreshBufferInfo();
    const std::string file = Put("p.syx", MakePatch(ModelJV2080));

    dialogs.files.push_back(file);
    // False means No, do not throw the buffer away. The load must then stop with data and file
    // name unchanged.
    dialogs.answers.push_back(false);
    Click(&window, "cmdOpen");
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0], "Throw SysEx Buffer?");
    EXPECT_EQ(dialogs.captions[0], "SysEx Manager");
    EXPECT_EQ(session.Buffer().Data(), received);

    dialogs.answers.push_back(false);
    Drop({QString::fromStdString(file)});
    // The question count runs on through the test: one for Open, two for this refused drop, three
    // for the accepted one. It must still be three after the last load, which replaces data that
    // has a file.
    EXPECT_EQ(dialogs.questions.size(), 2u);
    EXPECT_EQ(session.Buffer().Data(), received);
    EXPECT_EQ(session.BufferFileName(), NoFile);

    dialogs.answers.push_back(true);
    Drop({QString::fromStdString(file)});
    EXPECT_EQ(session.Buffer().Data(), MakePatch(ModelJV2080));
    EXPECT_EQ(session.BufferFileName(), file);
    EXPECT_EQ(window.StatusText(), " Loaded p.syx.");

    // A buffer that has its file is replaced without a question.
    window.LoadFile(Put("q.syx", MakeRhythm()), false);
    EXPECT_EQ(dialogs.questions.size(), 3u);
    EXPECT_EQ(session.Buffer().Data(), MakeRhythm());
}

// The old Open put the MIDI file's own bytes into the buffer, and Send sent them as they were.
TEST_F(FilesTest, OpenOfAMidiFileLoadsTheSysExItCarries) {
    Start();
    const Bytes bank = MakePatchBank(ModelJV2080, 128);
    // The MIDI file builder takes a dialogs object too. Giving it its own keeps anything it
    // reports out of the window's messages checked below.
    ScriptedDialogs quiet;
    const std::string mid = Put("bank.mid", BuildMidiFileFromSysEx("bank", bank, quiet));
    dialogs.files.push_back(mid);
    Click(&window, "cmdOpen");
    EXPECT_EQ(session.Buffer().Data(), bank);
    EXPECT_EQ(Text(&window, "lblBufCont"), "SysEx Buffer: JV2080 patch bank");
    // The count is of SysEx messages, not patches: 640 for 128 patches, which makes five messages
    // per patch.
    EXPECT_EQ(window.StatusText(),
              " 640 SysEx message(s) taken from the Standard MIDI File bank.mid.");
    // The buffer is not the MIDI file: a save asks for a SysEx file of its own. But its data
    // is in that file: replacing it asks nothing.
    EXPECT_EQ(session.BufferFileName(), NoFile);

    // A MIDI file without SysEx leaves the buffer as it was and says so.
    const std::string song = Put("song.mid", BuildMidiFileFromSysEx("song", Bytes{}, quiet));
    window.LoadFile(song, false);
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_EQ(dialogs.messages.back(), "Sorry, no SysEx data found.");
    EXPECT_EQ(session.Buffer().Data(), bank);
    // Execute replaces it without "Throw SysEx Buffer?"; what it receives is new and unsaved.
    Choose(&window, "lstCmd", 0);
    Click(&window, "cmdExec");
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_FALSE(session.Idle());
    // A second click on the same button ends the reception, so the test does not finish with a
    // transfer running.
    Click(&window, "cmdExec");
}

TEST_F(FilesTest, NothingIsDroppedWhileReceiving) {
    Start();
    Click(&window, "cmdExec");
    ASSERT_EQ(session.Mode(), TransferMode::Receiving);
    // The file is a valid patch that would load when idle, so only the running reception can be
    // the reason it is refused.
    Drop({QString::fromStdString(Put("a.syx", MakePatch(ModelJV2080)))});
    EXPECT_EQ(session.BufferFileName(), NoFile);
    EXPECT_EQ(session.Buffer().Size(), 0);
    Click(&window, "cmdExec");
}

TEST_F(FilesTest, AboutNamesTheProgramAndItsModel) {
    Start();
    std::string text;
    std::string title;
    // The click below blocks until the About box closes. The timer fires inside the box's own
    // event loop, reads it and closes it. If no box appears, both strings stay empty and the
    // checks fail.
    QTimer::singleShot(100, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text().toStdString();
            title = box->windowTitle().toStdString();
            box->accept();
        }
    });
    Click(&window, "cmdAbout");
    EXPECT_EQ(title, "Tessaly");
    // rfind with position 0 can match only at the start, so this is a prefix test. The prefix is
    // 49 characters long, which means the length check below needs at least 12 more after it.
    EXPECT_EQ(text.rfind("Ciao! You are using:\nOrvex for JV2080 Rev. 1.52\n\n", 0), 0u) << text;
    EXPECT_GT(text.size(), 60u); // and a credits block
}

TEST_F(FilesTest, OtherWindowsReportBufferChangesAndChannels) {
    Start();
    const std::string path = Put("r.syx", MakeRhythm());
    // Acts as another window would: it changes the shared buffer first and then announces the file
    // through the session. The main window must update its labels and pass the path on in its own
    // signal, with no refresh call here.
    session.Buffer().Replace(Bytes(MakeRhythm()));
    QString announced = QStringLiteral("<none>");
    QObject::connect(&window, &MainWindow::bufferChanged, [&](const QString& p) { announced = p; });
    session.BufferChanged(path);
    EXPECT_EQ(session.BufferFileName(), path);
    EXPECT_EQ(announced.toStdString(), path);
    EXPECT_EQ(Text(&window, "lblBufCont"), "SysEx Buffer: JV2080 rhythm");
    EXPECT_EQ(Text(&window, "lblFileName"), path);

    // The reported channel is kept even when it is not used for sending. Here 6 goes to `editor`
    // and `tx` stays 0; the switch to performance mode then copies 6 to `tx`, and from there a
    // report of 2 takes effect at once.
    window.ReportChannel(6); // patch mode: not adopted
    EXPECT_EQ(session.Channel().tx, 0);
    EXPECT_EQ(session.Channel().editor, 6);
    Choose(&window, "lstEditMode", 1); // performance mode takes the editor's channel
    EXPECT_EQ(session.Channel().tx, 6);
    window.ReportChannel(2);
    EXPECT_EQ(session.Channel().tx, 2);
}

TEST_F(FilesTest, ClosingWithAnUnsavedBufferAsksFirst) {
    Start();
    session.Buffer().Replace(MakePatch(ModelJV2080));
    window.RefreshBufferInfo();

    dialogs.answers.push_back(false); // No: save it; then the save dialog is cancelled
    // No file is queued, so the save that follows the No is cancelled and the close is refused. If
    // it went through, the data would be lost although the user had asked to keep it.
    EXPECT_FALSE(window.close());
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0], "Throw SysEx Buffer?");
    EXPECT_EQ(dialogs.captions[0], "SysEx Manager");
    EXPECT_TRUE(window.isVisible());

    dialogs.answers.push_back(false); // No again, and this time it is saved
    dialogs.files.push_back(dir.File("kept.syx"));
    // The same answer now finds a path for the save dialog, so the buffer is written before the
    // window is allowed to close.
    EXPECT_TRUE(window.close());
    EXPECT_EQ(ReadFile(dir.File("kept.syx")), MakePatch(ModelJV2080));
}

TEST_F(FilesTest, ClosingWithAFileBackedBufferDoesNotAsk) {
    Start();
    window.LoadFile(Put("p.syx", MakePatch(ModelJV2080)), false);
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(dialogs.questions.empty());
}

TEST_F(FilesTest, ShortcutsReachTheirButtons) {
    int configured = 0;
    // Registered before Start, and it only counts its calls, so Alt+N can be checked without
    // opening a real dialog.
    window.SetToolOpener(Tool::DeviceDialog, [&] { ++configured; });
    Start();
    // Qt delivers shortcuts only to the active window, so the key presses below would have no
    // effect before activation is complete.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A shortcut clicks its button after a short press animation: wait for the click's effect.
    auto press = [&](Qt::Key key, const std::function<bool()>& clicked) {
        QTest::keyClick(&window, key, Qt::AltModifier);
        EXPECT_TRUE(WaitFor(clicked)) << QKeySequence(key).toString().toStdString();
    };
    press(Qt::Key_O, [&] { return !dialogs.fileTitles.empty(); });
    ASSERT_EQ(dialogs.fileTitles.size(), 1u);
    EXPECT_EQ(dialogs.fileTitles[0], "Load SysEx data");
    // Save is disabled while the buffer is empty, and a disabled button ignores its shortcut. The
    // data is put in before Alt+S for that reason.
    session.Buffer().Replace(MakePatch(ModelJV2080));
    window.RefreshBufferInfo();
    // This save dialog is cancelled as no path is queued. The patch stays unsaved, which is why
    // Alt+X and the later load each need an answer.
    press(Qt::Key_S, [&] { return dialogs.fileTitles.size() == 2; });
    ASSERT_EQ(dialogs.fileTitles.size(), 2u);
    EXPECT_EQ(dialogs.fileTitles[1], "Save SysEx Data");
    press(Qt::Key_N, [&] { return configured == 1; });
    EXPECT_EQ(configured, 1);
    dialogs.answers.push_back(true); // "Throw SysEx Buffer?": the patch was never saved
    press(Qt::Key_X, [&] { return session.Mode() == TransferMode::Receiving; });
    press(Qt::Key_P, [&] { return session.Idle(); });
    dialogs.answers.push_back(true); // nothing arrived, so the unsaved patch is still there
    // Loading a file gives the buffer a name, so Alt+C can close the window without a further
    // question.
    window.LoadFile(Put("p.syx", MakePatch(ModelJV2080)), false);
    press(Qt::Key_C, [&] { return !window.isVisible(); });
    EXPECT_FALSE(window.isVisible());
}

// A current file, the kinds a dialog offers and the expected position in the filter list that
// FileFilters builds for those kinds.
struct FilterCase {
    const char* file;
    FileKindSet kinds;
    int expected;
};

TEST(FileDialogs, FiltersAndPreselection) {
    EXPECT_EQ(FileFilters(FileKindSet::SysEx),
              QStringList({"Sysex files (*.SYX)", "All files (*.*)"}));
    EXPECT_EQ(FileFilters(FileKindSet::SysExMidiSvd),
              QStringList({"Sysex files (*.SYX)", "Midi files (*.MID)", "SVD files (*.SVD)",
                           "All files (*.*)"}));
    // The position follows the extension, whatever its case, and no file at all gives the first
    // entry. An unknown extension gives the last one, "All files", whose position depends on the
    // kinds: a.txt gives 2 for SysEx and MIDI but 3 once SVD is added.
    const FilterCase cases[] = {
        {NoFile, FileKindSet::SysEx, 0},
        {"/x/a.syx", FileKindSet::SysEx, 0},
        {"/x/a.MID", FileKindSet::SysEx, 1}, // past the list: "All files (*.*)"
        {"/x/a.mid", FileKindSet::SysExMidiSvd, 1},
        {"/x/a.svd", FileKindSet::SysExMidiSvd, 2},
        {"/x/a.txt", FileKindSet::SysExMidi, 2},
        {"/x/a.txt", FileKindSet::SysExMidiSvd, 3},
    };
    for (const FilterCase& c : cases) {
        EXPECT_EQ(PreselectedFilter(c.file, c.kinds), c.expected) << c.file;
    }
}

// Errors and questions look like warnings and questions, success like information; each box
// keeps its caption.
TEST(FileDialogs, MessageBoxesShowWhatKindOfMessageTheyAre) {
    QtDialogs dialogs;
    // `what` names the case in a failure, `show` opens the box, and the other two fields are the
    // icon and caption expected on it.
    struct Case {
        const char* what;
        std::function<void()> show;
        QMessageBox::Icon icon;
        const char* caption;
    };
    const Case cases[] = {
        {"an error", [&] { dialogs.ShowMessage("File is empty!"); }, QMessageBox::Warning, AppName},
        {"a success", [&] { dialogs.ShowInformation("Conversion done."); },
         QMessageBox::Information, AppName},
        {"a question", [&] { (void)dialogs.AskYesNo("Throw SysEx Buffer?", "SysEx Manager"); },
         QMessageBox::Question, "SysEx Manager"},
    };
    for (const Case& c : cases) {
        // Reset for each case, so a box that never appears fails instead of passing with the
        // values of the previous one.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString caption;
        // Has to be set before show(), which does not return until the box is closed. The reject()
        // in the timer is what closes it.
        QTimer::singleShot(50, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                icon = box->icon();
                caption = box->windowTitle();
                box->reject();
            }
        });
        c.show();
        EXPECT_EQ(icon, c.icon) << c.what;
        EXPECT_EQ(caption.toStdString(), c.caption) << c.what;
    }
}

// A save dialog suggests the name it was given, in the folder last chosen for that kind of
// file, and a name typed without an extension gets the chosen filter's, in small letters.
TEST(FileDialogs, SaveDialogsSuggestANameInTheLastFolderOfTheirKind) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "banks");
    QtDialogs dialogs;
    dialogs.SetPatchDir(dir.Path().string());
    // Runs one save dialog from start to end. SelectFile blocks, so `act` is called from a timer
    // while the dialog is open, and it must accept or reject the dialog or the call does not
    // return.
    const auto save = [&](FileKindSet kinds, const std::function<void(QFileDialog*)>& act) {
        QTimer::singleShot(50, [&] {
            if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                act(d);
            }
        });
        return dialogs.SelectFile("Save Bank", NoFile, DialogMode::Save, kinds);
    };
    QString folder, name;
    // The slash cannot be part of a file name and is dropped, the space at the end is trimmed and
    // the extension is added. The two spaces that stood around the slash remain, hence "Warm
    // Pad.syx".
    dialogs.SuggestFileName("Warm / Pad ");
    const std::string first = save(FileKindSet::SysEx, [&](QFileDialog* d) {
        folder = d->directory().absolutePath();
        name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        d->setDirectory(QString::fromStdString((dir.Path() / "banks").string()));
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("mine");
        // Queued, so the accept runs only after this function has returned to the dialog's event
        // loop with the new folder and name in place.
        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
    });
    EXPECT_EQ(folder.toStdString(), dir.Path().string());
    EXPECT_EQ(name.toStdString(), "Warm  Pad.syx");
    EXPECT_EQ(first, (dir.Path() / "banks" / "mine.syx").string());
    // The next SysEx dialog opens where the last one chose; a MIDI filter gives ".mid".
    const std::string second = save(FileKindSet::SysExMidi, [&](QFileDialog* d) {
        d->selectNameFilter(QStringLiteral("Midi files (*.MID)"));
        // selectNameFilter() called from code does not send filterSelected, which Qt sends when a
        // user picks a filter. It is sent by hand so that the default extension follows the
        // choice.
        emit d->filterSelected(QStringLiteral("Midi files (*.MID)"));
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("song");
        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
    });
    // The file lands in the patch folder and not in "banks": that folder was chosen in a SysEx
    // dialog and is remembered for SysEx alone. The next SysEx dialog does open in "banks".
    EXPECT_EQ(second, dir.File("song.mid"));
    save(FileKindSet::SysEx, [&](QFileDialog* d) {
        folder = d->directory().absolutePath();
        name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        d->reject();
    });
    EXPECT_EQ(folder.toStdString(), (dir.Path() / "banks").string());
    EXPECT_EQ(name.toStdString(), ""); // a suggestion is used once

    // Opening a bank lists SysEx and MIDI files together first.
    QString filter;
    QTimer::singleShot(50, [&] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            filter = d->selectedNameFilter();
            d->reject();
        }
    });
    (void)dialogs.SelectFile("Open Bank", NoFile, DialogMode::Open, FileKindSet::SysExMidi);
    EXPECT_EQ(filter.toStdString(), "Sysex and Midi files (*.SYX *.MID)");
}

TEST(FileDialogs, ANameTypedWithoutExtensionTakesTheCurrentFilesOne) {
    TempDir dir;
    QtDialogs dialogs;
    // The current file and kinds given to the dialog, then the extension and filter it should
    // start with.
    struct Case {
        std::string file;
        FileKindSet kinds;
        const char* suffix;
        const char* filter;
    };
    const Case cases[] = {
        // The extension added is always lower case, as the program writes its own names.
        {NoFile, FileKindSet::SysEx, "syx", "Sysex files (*.SYX)"},
        {dir.File("*.mid"), FileKindSet::SysExMidi, "mid", "Midi files (*.MID)"},
        {dir.File("SONG.MID"), FileKindSet::SysExMidi, "mid", "Midi files (*.MID)"},
        {dir.File("bank.syx"), FileKindSet::SysExMidi, "syx", "Sysex files (*.SYX)"},
        {dir.File("notes"), FileKindSet::SysEx, "", "All files (*.*)"},
    };
    for (const Case& c : cases) {
        // A marker that matches no expected value, so a dialog that never opened is easy to tell
        // from one with an empty extension.
        QString suffix = QStringLiteral("<no dialog>");
        QString filter;
        QTimer::singleShot(50, [&] {
            if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                suffix = d->defaultSuffix();
                filter = d->selectedNameFilter();
                d->reject();
            }
        });
        // A rejected dialog returns NoFile even when a current file was passed in, so callers must
        // not take the result as unchanged input.
        EXPECT_EQ(dialogs.SelectFile("Set Output File", c.file, DialogMode::Save, c.kinds), NoFile);
        EXPECT_EQ(suffix.toStdString(), c.suffix) << c.file;
        EXPECT_EQ(filter.toStdString(), c.filter) << c.file;
    }
}

// The old save dialog created the chosen file at once: a save that then failed, or a converter
// closed without Go!, left an empty file behind. It also opened too small to read its columns.
TEST(FileDialogs, ASaveChoiceCreatesNoFileAndTheDialogIsReadable) {
    TempDir dir;
    QtDialogs dialogs;
    QSize size;
    bool detail = false;
    int fitted = 0; // size, type and date columns as wide as their contents
    QTimer::singleShot(50, [&] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            size = d->size();
            detail = d->viewMode() == QFileDialog::Detail;
            if (auto* files = d->findChild<QTreeView*>(QStringLiteral("treeView"))) {
                // Column 0 holds the names and is left out. Each of the other three adds one when
                // it is sized to its contents, so 3 means all of them are.
                for (int column = 1; column <= 3; ++column) {
                    fitted +=
                        files->header()->sectionResizeMode(column) == QHeaderView::ResizeToContents;
                }
            }
            d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("new.syx");
            QMetaObject::invokeMethod(d, "accept");
        }
    });
    // Opened with old.syx and accepted as new.syx. The returned path must be the typed one, and
    // nothing may exist there until the caller writes it.
    const std::string chosen = dialogs.SelectFile("Save SysEx Data", dir.File("old.syx"),
                                                  DialogMode::Save, FileKindSet::SysEx);
    EXPECT_EQ(chosen, dir.File("new.syx"));
    EXPECT_FALSE(std::filesystem::exists(chosen));
    // The dialog should be at least 760 x 480 but is not asked to exceed nine tenths of the
    // screen. With 800 x 600 available the limit is 720 x 540, so 720 x 480 is required.
    const QSize wanted = QSize(760, 480).boundedTo(
        QApplication::primaryScreen()->availableGeometry().size() * 9 / 10);
    EXPECT_GE(size.width(), wanted.width());
    EXPECT_GE(size.height(), wanted.height());
    EXPECT_TRUE(detail); // names with size, type and date
    EXPECT_EQ(fitted, 3);
}

TEST(FileDialogs, UpperCasePatternListsLowerCaseNames) {
    TempDir dir;
    WriteFile(dir.File("bank.syx"), Bytes{0xF0, 0xF7});
    WriteFile(dir.File("notes.txt"), Bytes{0x20});
    QFileDialog dialog(nullptr, "Load SysEx data", QString::fromStdString(dir.Path().string()));
    // Qt's own dialog is needed here: a native one has no "listView" child to read the names from.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilters(FileFilters(FileKindSet::SysEx));
    dialog.selectNameFilter("Sysex files (*.SYX)");
    dialog.show();
    auto* list = dialog.findChild<QListView*>("listView");
    ASSERT_NE(list, nullptr);
    // Reads the rows below the folder on show through the view's model, so it returns what the
    // user sees after filtering and not what is on disk.
    auto names = [&] {
        QStringList out;
        const QModelIndex root = list->rootIndex();
        for (int i = 0; i < list->model()->rowCount(root); ++i) {
            out << list->model()->index(i, 0, root).data().toString();
        }
        return out;
    };
    // The folder is read in the background, so the list starts empty. Waiting for bank.syx first
    // gives the next check its meaning, since an empty list would also lack notes.txt.
    EXPECT_TRUE(WaitFor([&] { return names().contains("bank.syx"); }));
    EXPECT_FALSE(names().contains("notes.txt"));
    dialog.hide();
}

} // namespace
} // namespace orvex::testing
