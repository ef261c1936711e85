// orvex-tool library: import, search, export and stats, run as a user runs them.
#include "engine/files/midi_file.h"
#include "engine/library/patch_library.h"
#include "engine/sysex/roland.h"
#include "support/dumps.h"
#include "support/lines.h"
#include "support/named_patches.h"
#include "support/run_tool.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

#include <sqlite3.h>

#include <filesystem>
#include <gtest/gtest.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::PatchPlan;
using testing::ReadFile;
using testing::RunTool;
using testing::TempDir;
using testing::WriteFile;

// Two model-46h patches (old model 1: tones of 115 data bytes).
Bytes OldPatches() {
    Bytes out;
    for (std::uint8_t n = 0; n < 2; ++n) {
        Bytes common(34);
        for (std::size_t k = 0; k < common.size(); ++k) {
            // `n * 7` makes the two patches differ, so they count as two sounds with two names.
            // The first character is 'A' (65) for one and 'H' (72) for the other, and the mask
            // keeps each byte a valid 7-bit data byte.
            common[k] = static_cast<std::uint8_t>((n * 7 + k * 5 + 'A') & 0x7F);
        }
        const Bytes c = testing::MakeOldModelMessage(0x20, common);
        out.insert(out.end(), c.begin(), c.end());
        for (std::uint8_t t = 0; t < 4; ++t) {
            Bytes tone(115);
            // Starts at 1 so that byte 0, the wave source, stays 0. The tones then refer to no PCM
            // card or expansion board, and the import has no question to ask about them.
            for (std::size_t k = 1; k < tone.size(); ++k) {
                tone[k] = static_cast<std::uint8_t>((n * 11 + t + k * 3) & 0x7F);
            }
            const Bytes m = testing::MakeOldModelMessage(static_cast<std::uint8_t>(0x28 + t), tone);
            out.insert(out.end(), m.begin(), m.end());
        }
    }
    return out;
}

// Splits a line at its tabs and keeps empty fields: n tabs give n + 1 fields, and an empty line
// gives one empty field, so index 0 can be read in any case.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', at);
        // When no tab is left, `tab - at` is a huge count, which substr cuts down to the rest of
        // the line.
        out.push_back(line.substr(at, tab - at));
        if (tab == std::string::npos) {
            return out;
        }
        at = tab + 1;
    }
}

class ToolLibrary : public ::testing::Test {
protected:
    // Lays out four files: a bank of five patches, the same bank as MIDI in a subfolder, two old
    // patches and a text file. The tests' counts depend on this mix.
    void SetUp() override {
        in_ = dir_.Path() / "in";
        fs::create_directories(in_ / "midi");
        // The second value is the category: the tests see 1 as "Ac. Piano" and find 29 under "Soft
        // Pad". The order counts too, since a search result gives the patch's position in its
        // file.
        bank_ = testing::PlannedBank({{"Warm Pad", 29, 0},
                                      {"Grand Piano", 1, 10},
                                      {"Piano Bright", 1, 20},
                                      {"O'Neil \"Q\"", 0, 30},
                                      {"Bell Pad", 4, 40}});
        WriteFile((in_ / "bank.syx").string(), bank_);
        testing::ScriptedDialogs dialogs;
        WriteFile((in_ / "midi" / "song.mid").string(),
                  BuildMidiFileFromSysEx("song", bank_, dialogs));
        WriteFile((in_ / "old.syx").string(), OldPatches());
        WriteFile((in_ / "notes.txt").string(), Bytes(40, 'n'));
        // Only the path is set here; the library itself comes into being when a test first uses
        // it.
        db_ = dir_.File("library.db");
    }

    testing::ToolResult Library(std::vector<std::string> args) {
        // Puts the command and the library path in front of the test's own arguments, so {"stats"}
        // runs as: library --library <path> stats. `args` is taken by value because it is changed
        // here.
        args.insert(args.begin(), {"library", "--library", db_});
        return RunTool(args);
    }

    // GoogleTest builds a new fixture for each test, so each one starts with its own folder and
    // without a library.
    TempDir dir_;
    fs::path in_;
    Bytes bank_;
    std::string db_;
};

TEST_F(ToolLibrary, ImportSearchExportAndStats) {
    const auto imported = Library({"import", in_.string()});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    // 5 + 5 + 2 = 12 patches are read, but the MIDI file repeats the bank, so only 5 + 2 = 7 are
    // new. The text file is reported and counts only among the 4 files.
    EXPECT_EQ(imported.out, (in_ / "notes.txt").string() +
                                ": not a SysEx, MIDI, XP-50 disk or model-46h file\n"
                                "Imported 12 patches from 3 of 4 files: 7 new sounds, 7 new "
                                "names.\n");

    const auto stats = RunTool({"--library", db_, "library", "stats"}); // the option goes anywhere
    ASSERT_EQ(stats.exitCode, 0) << stats.err;
    EXPECT_EQ(stats.out, "patches: 7\nnames: 7\nfiles: 3\n");

    const auto piano = Library({"search", "PIANO"});
    ASSERT_EQ(piano.exitCode, 0) << piano.err;
    const auto lines = testing::Lines(piano.out);
    // Has to stop the test on failure, since both lines are read by index below. The upper-case
    // search must find names in mixed case.
    ASSERT_EQ(lines.size(), 2u);
    const auto grand = Fields(lines[0]);
    // The fields are name, category, identifier and source. The identifier is 32 lower-case hex
    // digits.
    ASSERT_EQ(grand.size(), 4u);
    EXPECT_EQ(grand[0], "Grand Piano");
    EXPECT_EQ(grand[1], "Ac. Piano");
    EXPECT_EQ(grand[2].size(), 32u);
    EXPECT_EQ(grand[2].find_first_not_of("0123456789abcdef"), std::string::npos);
    // The library stores the resolved path, so the expected one is resolved as well in case the
    // temporary folder lies behind a link. Positions count from 1, and Grand Piano is second in
    // the bank.
    EXPECT_EQ(grand[3], fs::canonical(in_ / "bank.syx").string() + ":2");
    EXPECT_EQ(Fields(lines[1])[0], "Piano Bright");

    // An empty text matches each name, so the category alone selects here. Bell Pad is left out
    // because its category is another one.
    const auto soft = Library({"search", "", "--category", "Soft Pad"});
    EXPECT_EQ(soft.exitCode, 0);
    EXPECT_EQ(Fields(soft.out)[0], "Warm Pad");

    {
        // The inner block closes the library again before the tool opens the same file in the next
        // run.
        std::string error;
        auto lib = PatchLibrary::Open(db_, error);
        ASSERT_NE(lib, nullptr) << error;
        LibraryQuery q;
        q.text = "bell";
        const auto rows = lib->Search(q, 1);
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_TRUE(lib->SetTag(rows[0].id, "Keep", true));
    }
    // Two names contain "pad", and the tag narrows them to one. It was set as "Keep", so tags are
    // compared without regard to case.
    const auto kept = Library({"search", "pad", "--tag", "keep"});
    EXPECT_EQ(kept.exitCode, 0);
    EXPECT_EQ(testing::Lines(kept.out).size(), 1u);
    EXPECT_EQ(Fields(kept.out)[0], "Bell Pad");

    const std::string out = dir_.File("pads.syx");
    const auto exported = Library({"export", "pad", out});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    // Only the two pads are exported, numbered from 1. Bell Pad comes first although Warm Pad
    // stands first in the bank, so the order is not that of the import.
    EXPECT_EQ(exported.out, "Exported 2 patches to " + out + " (user patches 1..2).\n");
    const Bytes bank = ReadFile(out);
    ASSERT_EQ(bank.size(), 2u * 645);
    // The patch name opens the common message's data, right after the 9 header bytes.
    EXPECT_EQ(std::string(bank.begin() + 9, bank.begin() + 17), "Bell Pad");
    // Index 6 of a message is its second address byte, which counts user patches from 0.
    EXPECT_EQ(bank[645 + 6], 1); // user patch 2
    EXPECT_TRUE(testing::IsValidRolandMessage(ByteView(bank).subspan(645, 85)));

    const auto none = Library({"export", "zzz", dir_.File("none.syx")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_FALSE(fs::exists(dir_.File("none.syx")));
    EXPECT_EQ(Library({"search", "zzz"}).exitCode, 1);
}

TEST_F(ToolLibrary, SearchTextIsTakenLiterally) {
    ASSERT_EQ(Library({"import", (in_ / "bank.syx").string()}).exitCode, 0);
    // The text takes in a quote and a lower-case q from the middle of the name, so quotes must
    // match as they are and case must not matter.
    const auto quote = Library({"search", "l \"q"});
    EXPECT_EQ(quote.exitCode, 0);
    EXPECT_EQ(Fields(quote.out)[0], "O'Neil \"Q\"");
    // None of the names holds one of these texts. If % or _ worked as an SQL pattern, or a quote
    // ended the string early, rows or an error would come back instead of exit code 1.
    for (const std::string text : {"'; DROP TABLE patches; --", "' OR '1'='1", "%", "_", "*"}) {
        const auto r = Library({"search", text});
        EXPECT_EQ(r.exitCode, 1) << text << ": " << r.out << r.err;
        EXPECT_TRUE(r.out.empty()) << text;
    }
    // The table and its five patches must still be there after the search text that contains DROP
    // TABLE.
    EXPECT_EQ(Library({"stats"}).out, "patches: 5\nnames: 5\nfiles: 1\n");
}

TEST_F(ToolLibrary, FailuresAreReported) {
    // A file that cannot be used is a line of the report, not a failure of the import.
    const auto missing = Library({"import", dir_.File("absent.syx")});
    EXPECT_EQ(missing.exitCode, 0);
    EXPECT_EQ(testing::Lines(missing.out)[0],
              dir_.File("absent.syx") + ": does not exist (or is a broken symbolic link)");

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db_.c_str(), &raw), SQLITE_OK);
    // user_version is a number SQLite keeps in the file header for the application's own use. 7 is
    // beyond what the tool knows, so it must refuse the library and not write to it.
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA user_version=7", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    const auto newer = Library({"import", in_.string()});
    EXPECT_EQ(newer.exitCode, 2);
    EXPECT_NE(newer.err.find("was written by a newer version of Orvex"), std::string::npos)
        << newer.err;

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Runs the tool directly and not through Library(), because one case needs --library as the
    // last word, with no path after it.
    const std::vector<Case> cases{
        {{"library", "search", "x", "--category", "Kazoo"}, "unknown category 'Kazoo'"},
        {{"library", "frobnicate"}, "unknown library command 'frobnicate'"},
        {{"library", "stats", "--library"}, "--library needs the path of a library file"},
        {{"library", "import"}, "Usage: orvex-tool library"},
        {{"library", "export", "x"}, "Usage: orvex-tool library"},
    };
    for (const Case& c : cases) {
        const auto r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST_F(ToolLibrary, TheDefaultLibraryIsInTheUsersDataFolder) {
    const auto r = RunTool({"library", "import", (in_ / "bank.syx").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const char* data = std::getenv("XDG_DATA_HOME");
    // Stops the test here, because a path must not be built from a null pointer.
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(fs::exists(fs::path(data) / "orvex" / "library.db"));
    // The counts are right only if the default library was empty before this test, so the data
    // folder must not be shared with earlier imports.
    EXPECT_EQ(RunTool({"library", "stats"}).out, "patches: 5\nnames: 5\nfiles: 1\n");
}

} // namespace
} // namespace orvex
