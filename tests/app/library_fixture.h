// The whole program against the in-process virtual JV-2080 for the organizer's and the bank
// viewer's tests: a configuration with the user-bank request, finding the windows, dragging
// rows and dropping records the way Qt delivers them.
#pragma once

#include "app/common/transfer_drag.h"
#include "app/editors/patch_view.h"
#include "app/library/bank_grid.h"
#include "app/library/bank_viewer_window.h"
#include "app/library/patch_organizer.h"
#include "app/main/shell.h"
#include "app_fixture.h"
#include "support/bytes_text.h"
#include "support/dumps.h"
#include "support/named_patches.h"
#include "support/temp_dir.h"

#include "engine/instrument/memory_map.h"
#include "engine/library/patch_library.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"

#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace orvex::testing {

// The scripted dialogs with a look at the windows while a question is up.
class LibraryDialogs : public ScriptedWindowDialogs {
public:
    bool AskYesNo(const std::string& question, const std::string& ownerCaption) override {
        if (onAsk) {
            onAsk();
        }
        return ScriptedWindowDialogs::AskYesNo(question, ownerCaption);
    }
    std::function<void()> onAsk;
};

// A drag some window started: the kind it offered (the record says the rest).
struct StartedDrag {
    QWidget* source = nullptr;
    DumpArea kind = AreaEmpty;
};

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Address start{}, size{};
        ASSERT_TRUE(DumpAreaRange(AreaPatchBank, start, size));
        const std::string text =
            "[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n"
            "SendDelay=10\nPatchDir=" +
            dir.Path().string() + "\n\n[Dump Request Macros]\nUser patches=" +
            HexText(BuildRq1(kDefaultSysExHeader, start, size)) + "\n";
        WriteFile(ini, Bytes(text.begin(), text.end()));
        ShellOptions options;
        options.configOption = ini;
        // A library of the test's own: the program's default one is shared by every test of
        // the process. It exists already, so the program asks nothing about making it.
        std::string error;
        ASSERT_TRUE(PatchLibrary::Open(dir.File("library.db"), error)) << error;
        options.libraryPath = dir.File("library.db");
        shell.Start(options);
        window = &shell.Window();
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
    }

    Session& session() { return shell.SharedSession(); }
    void Instrument(const std::function<void(VirtualJv2080&, SimTime)>& action) {
        shell.VirtualInstrument()->WithInstrument(action);
    }
    // A byte of the instrument's memory; -1 when the address holds none.
    int MemoryByte(const Address& a) {
        int value = -1;
        Instrument([&](VirtualJv2080& jv, SimTime) {
            const auto b = jv.ReadByte(a);
            value = b ? *b : -1;
        });
        return value;
    }
    // The 12-character name of user patch `slot` (0-based) as the instrument holds it.
    std::string UserPatchName(int slot) {
        std::string name;
        for (std::uint8_t i = 0; i < 12; ++i) {
            name += static_cast<char>(MemoryByte({0x11, static_cast<std::uint8_t>(slot), 0, i}));
        }
        return name;
    }

    // Execute with "User patches": the instrument's user bank arrives in the buffer.
    void ReceiveUserBank() {
        auto* list = Find<QComboBox>(window, "lstCmd");
        const int index = list->findText(QStringLiteral("User patches"));
        ASSERT_GE(index, 0);
        Choose(window, "lstCmd", index);
        Click(window, "cmdExec");
        ASSERT_TRUE(WaitFor([&] { return session().Idle(); }, 20000));
        ASSERT_EQ(session().Buffer().Size(), 128u * kPatchLength);
    }

    // The buffer loaded with `bytes` and no file, as after a receive.
    void SetBuffer(const Bytes& bytes) {
        session().Buffer().Replace(Bytes(bytes));
        session().SetBufferFileName(NoFile);
        session().BufferChanged();
    }

    PatchOrganizer* OrganizerWindow() { return window->findChild<PatchOrganizer*>(); }
    BankViewerWindow* Viewer() { return window->findChild<BankViewerWindow*>(); }

    // cmdOrganizer, as a user clicks it; the drags of the window are caught.
    PatchOrganizer* OpenOrganizer() {
        Click(window, "cmdOrganizer");
        PatchOrganizer* org = OrganizerWindow();
        if (org != nullptr) {
            ownDrag = org->startDrag;
            org->startDrag = [this](QWidget* source, DumpArea kind) {
                drags.push_back({source, kind});
            };
        }
        return org;
    }
    BankViewerWindow* OpenViewer() {
        Click(window, "cmdViewer");
        BankViewerWindow* v = Viewer();
        if (v != nullptr) {
            ownDrag = v->startDrag;
            v->startDrag = [this](QWidget* source, DumpArea kind) {
                drags.push_back({source, kind});
            };
        }
        return v;
    }

    static QPoint RowPoint(BankGrid* grid, int row) {
        grid->scrollTo(grid->model()->index(row, 1));
        return grid->visualRect(grid->model()->index(row, 1)).center();
    }
    // Press on a row, move on, release: what a user does to drag it.
    void DragRow(BankGrid* grid, int row, Qt::KeyboardModifiers modifiers = {}) {
        const QPoint p = RowPoint(grid, row);
        QTest::mousePress(grid->viewport(), Qt::LeftButton, modifiers, p);
        QTest::mouseMove(grid->viewport(), p + QPoint(QApplication::startDragDistance() + 4, 0));
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, modifiers,
                            p + QPoint(QApplication::startDragDistance() + 4, 0));
    }
    static void ClickRow(BankGrid* grid, int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, RowPoint(grid, row));
    }

    // Our drag of `kind` entering a widget, moving to `pos` and dropped there (unless `drop`
    // is false): the events Qt sends a drop target. Returns whether the target took it.
    static bool DragOver(QWidget* target, const QPoint& pos, DumpArea kind, bool drop = true) {
        std::unique_ptr<QMimeData> data(MakeTransferMimeData(kind));
        QMimeData& mime = *data;
        QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) {
            return false;
        }
        QDragMoveEvent move(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        if (!drop) {
            return move.isAccepted();
        }
        QDropEvent dropEvent(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropEvent);
        return dropEvent.isAccepted();
    }
    static bool DropOnRow(BankGrid* grid, int row, DumpArea kind = AreaPatch) {
        return DragOver(grid->viewport(), RowPoint(grid, row), kind);
    }

    // The actions of a menu that a user sees.
    static std::vector<std::string> Shown(QMenu* menu) {
        std::vector<std::string> out;
        for (QAction* a : menu->actions()) {
            if (a->isVisible()) {
                out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
            }
        }
        return out;
    }
    static std::string Name(const PatchBank& bank, int row) { return bank.Name(row); }
    // A file label shows the path, shortened to its width, and holds it whole in its tooltip.
    static void ExpectFileLabel(QWidget* root, const char* name, const std::string& path) {
        auto* label = Find<QLabel>(root, name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->toolTip().toStdString(), path);
        const std::string base = std::filesystem::path(path).filename().string();
        EXPECT_NE(label->text().toStdString().find(base), std::string::npos)
            << label->text().toStdString();
    }

    TempDir dir;
    std::string ini = dir.File("Tessaly.INI");
    LibraryDialogs dialogs;
    Shell shell{dialogs};
    MainWindow* window = nullptr;
    std::vector<StartedDrag> drags;
    // The drag the window last opened would have started itself, before the test caught it.
    std::function<void(QWidget*, DumpArea)> ownDrag;
    // Whether that is the drag with the editors' pictures.
    bool OwnDragShowsTheEditorsPictures() const {
        using Start = void (*)(QWidget*, DumpArea);
        const Start* start = ownDrag.target<Start>();
        return start != nullptr && *start == &StartRecordDrag;
    }
};

} // namespace orvex::testing
