// Every file a window opens goes into the library's memory, and so does the converter's output:
// the main window's Open, the organizer's Open, the converter's input and what it wrote, each
// under "Recently seen" with how it came; with "Keep every patch" off, none of them.
#include "app/convert/converter_window.h"
#include "app/library/library_results.h"
#include "app/library/library_window.h"
#include "engine/library/patch_library.h"
#include "library_fixture.h"

#include <QCheckBox>
#include <QListWidget>

namespace orvex::testing {
namespace {

class LibraryCaptureTest : public LibraryTest {
protected:
    // The file `name` in the test's folder holding `bytes`.
    std::string Put(const std::string& name, const Bytes& bytes) {
        const std::string path = dir.File(name);
        WriteFile(path, bytes);
        return path;
    }
    LibraryWindow* Library() {
        if (LibraryWindow* lib = window->findChild<LibraryWindow*>()) {
            return lib;
        }
        Click(window, "cmdLibrary");
        return window->findChild<LibraryWindow*>();
    }
    // "Recently seen" as the library window lists it: each sound's name and its last sighting
    // ("... opened bank.syx:2").
    std::vector<std::string> RecentlySeen() {
        shell.Memory()->WaitIdle();
        LibraryWindow* lib = Library();
        EXPECT_NE(lib, nullptr);
        std::vector<std::string> out;
        if (lib == nullptr) {
            return out;
        }
        Click(lib, "cmdRecent");
        LibraryResults* results = lib->Results();
        for (int r = 0; r < results->rowCount(); ++r) {
            const QString seen =
                results->data(results->index(r, LibraryResults::Columns), Qt::DisplayRole)
                    .toString();
            // The time first, then how and where.
            out.push_back(results->Row(r)->name + " " +
                          seen.section(QLatin1Char(' '), 2).toStdString());
        }
        return out;
    }
    ConverterWindow* Converter() {
        Click(window, "cmdConvert");
        return window->findChild<ConverterWindow*>(QStringLiteral("frmMuffle"));
    }
};

TEST_F(LibraryCaptureTest, EveryFileOpenedInAWindowIsRecentlySeenAsOpened) {
    dialogs.files.push_back(Put("main.syx", NamedPatch("MAIN OPEN", ModelJV2080, 1, 1)));
    Click(window, "cmdOpen");
    EXPECT_EQ(RecentlySeen(), (std::vector<std::string>{"MAIN OPEN opened main.syx:1"}));

    Bytes bank = NamedPatch("BANK ONE", ModelJV2080, 1, 2);
    Append(bank, NamedPatch("BANK TWO", ModelJV2080, 2, 3));
    const std::string bankFile = Put("bank.syx", bank);
    PatchOrganizer* org = OpenOrganizer();
    ASSERT_NE(org, nullptr);
    org->OpenBankMenu(BankSide::Source);
    dialogs.files.push_back(bankFile);
    org->BankAction(PatchOrganizer::BankOpen)->trigger();
    ASSERT_EQ(org->Engine().Source().FileName(), bankFile);
    EXPECT_EQ(RecentlySeen(),
              (std::vector<std::string>{"BANK TWO opened bank.syx:2", "BANK ONE opened bank.syx:1",
                                        "MAIN OPEN opened main.syx:1"}));

    ConverterWindow* converter = Converter();
    ASSERT_NE(converter, nullptr);
    dialogs.files.push_back(Put("input.syx", NamedPatch("CONV INPUT", ModelJV2080, 1, 4)));
    Click(converter, "lblSrc");
    EXPECT_EQ(RecentlySeen().front(), "CONV INPUT opened input.syx:1");
    converter->close();

    // Off: a file opened in the organizer is not kept.
    auto* keep = Find<QCheckBox>(Library(), "chkKeepEvery");
    ASSERT_TRUE(keep->isChecked());
    keep->click();
    ASSERT_FALSE(shell.Memory()->Enabled());
    org->OpenBankMenu(BankSide::Destination);
    dialogs.files.push_back(Put("later.syx", NamedPatch("NOT KEPT", ModelJV2080, 1, 5)));
    org->BankAction(PatchOrganizer::BankOpen)->trigger();
    ASSERT_EQ(org->Engine().Destination().Name(0), "NOT KEPT    ");
    EXPECT_EQ(RecentlySeen().size(), 4u);
    EXPECT_EQ(RecentlySeen().front(), "CONV INPUT opened input.syx:1");
    org->close();
}

TEST_F(LibraryCaptureTest, TheConvertersOutputIsKeptAsSaved) {
    ConverterWindow* converter = Converter();
    ASSERT_NE(converter, nullptr);
    dialogs.files.push_back(Put("sound.syx", NamedPatch("TO MIDI", ModelJV2080, 1, 6)));
    Click(converter, "lblSrc");
    const std::string output = dir.File("sound.mid");
    dialogs.files.push_back(output);
    Click(converter, "lblDst");
    ASSERT_EQ(Find<QListWidget>(converter, "lstAct")->currentItem()->text(), "convert to Midi");
    Click(converter, "cmdGo");
    ASSERT_TRUE(std::filesystem::exists(output));
    EXPECT_EQ(RecentlySeen(), (std::vector<std::string>{"TO MIDI saved sound.mid:1"}));
    LibraryWindow* lib = Library();
    lib->SelectRow(0);
    const QStringList history = lib->HistoryTexts();
    ASSERT_EQ(history.size(), 2) << history.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(history[0].contains(QStringLiteral("opened"))) << history[0].toStdString();
    EXPECT_TRUE(history[1].contains(QStringLiteral("saved"))) << history[1].toStdString();
    converter->close();
}

} // namespace
} // namespace orvex::testing
