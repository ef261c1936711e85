// orvex-tool library: import, search, export, stats and similar, run as a user runs them.
#include "engine/editing/patch_model.h"
#include "engine/files/midi_file.h"
#include "engine/library/patch_library.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/roland.h"
#include "support/dumps.h"
#include "support/lines.h"
#include "support/named_patches.h"
#include "support/run_tool.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

#include <sqlite3.h>

#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <latch>
#include <set>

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
    // The two patches must differ in content, because the import test counts them as two new
    // sounds: n shifts the values by 7 in the common block and by 11 in the tones.
    for (std::uint8_t n = 0; n < 2; ++n) {
        Bytes common(34);
        for (std::size_t k = 0; k < common.size(); ++k) {
            // The mask keeps each value within 0 to 127, as SysEx data bytes must have the top bit
            // clear. With k = 0, patch 0 gets 65 ('A') and patch 1 gets 72 ('H'); the next byte of
            // patch 0 is 70 ('F').
            common[k] = static_cast<std::uint8_t>((n * 7 + k * 5 + 'A') & 0x7F);
        }
        const Bytes c = testing::MakeOldModelMessage(0x20, common);
        out.insert(out.end(), c.begin(), c.end());
        for (std::uint8_t t = 0; t < 4; ++t) {
            Bytes tone(115);
            // The loop starts at 1, so the first byte of a tone stays 0. The last byte of the last
            // tone (n = 1, t = 3, k = 114) is 11 + 3 + 342 = 356, which the mask brings down to
            // 100.
            for (std::size_t k = 1; k < tone.size(); ++k) {
                tone[k] = static_cast<std::uint8_t>((n * 11 + t + k * 3) & 0x7F);
            }
            // The four tones go to 0x28, 0x29, 0x2A and 0x2B, straight after their common block at
            // 0x20, so one patch is five messages in a row.
            const Bytes m = testing::MakeOldModelMessage(static_cast<std::uint8_t>(0x28 + t), tone);
            out.insert(out.end(), m.begin(), m.end());
        }
    }
    return out;
}

// Splits at tabs and keeps empty fields, so even an empty line gives one empty field and index 0
// can be read without a check. Newlines are not split: given a whole output of several lines, only
// the fields before the first newline are clean values.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', at);
        // For the last field tab is npos, and npos - at is still longer than the rest of the line,
        // so substr stops at the end. "a\tb" gives "a" from 0 to 1, then "b" from 2 on.
        out.push_back(line.substr(at, tab - at));
        if (tab == std::string::npos) {
            return out;
        }
        at = tab + 1;
    }
}

// Each test gets a fresh temporary folder with an input tree of four files and a path for a
// library that does not exist yet. Tests that need a filled library have to import into it first.
class ToolLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        in_ = dir_.Path() / "in";
        fs::create_directories(in_ / "midi");
        // The order matters, since results name a patch by its place in the file, counted from 1:
        // Grand Piano is bank.syx:2. The first number is the category (29 is listed as Soft Pad, 1
        // as Ac. Piano), the second the seed its values are made from.
        bank_ = testing::PlannedBank({{"Warm Pad", 29, 0},
                                      {"Grand Piano", 1, 10},
                                      {"Piano Bright", 1, 20},
                                      {"O'Neil \"Q\"", 0, 30},
                                      {"Bell Pad", 4, 40}});
        WriteFile((in_ / "bank.syx").string(), bank_);
        testing::ScriptedDialogs dialogs;
        // The song holds the same five patches as bank.syx, so importing the whole folder meets
        // every one of these sounds twice.
        WriteFile((in_ / "midi" / "song.mid").string(),
                  BuildMidiFileFromSysEx("song", bank_, dialogs));
        WriteFile((in_ / "old.syx").string(), OldPatches());
        // Forty letters that form none of the formats the import knows, to get a file that is
        // counted and reported but gives no patches.
        WriteFile((in_ / "notes.txt").string(), Bytes(40, 'n'));
        // Only the path is set here. The first import makes the file, and reading commands run
        // before that must find no library.
        db_ = dir_.File("library.db");
    }

    testing::ToolResult Library(std::vector<std::string> args) {
        // The arguments go in front of the caller's, so a test passes just the command and its own
        // options. Tests of the default library, or of another path, call RunTool directly.
        args.insert(args.begin(), {"library", "--library", db_});
        return RunTool(args);
    }

    TempDir dir_;
    fs::path in_;
    Bytes bank_;
    std::string db_;
};

// The folder holds 5 patches in bank.syx, the same 5 in song.mid and 2 in old.syx: 12 read, but
// only 7 different sounds. notes.txt makes the fourth file. The later steps build on this import,
// so its result is asserted before anything else runs.
TEST_F(ToolLibrary, ImportSearchExportAndStats) {
    const auto imported = Library({"import", in_.string()});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.out, (in_ / "notes.txt").string() +
                                ": not a SysEx, MIDI, XP-50 disk or model-46h file\n"
                                "Imported 12 patches from 3 of 4 files: 7 new sounds, 7 new "
                                "names.\n");

    const auto stats = RunTool({"--library", db_, "library", "stats"}); // the option goes anywhere
    ASSERT_EQ(stats.exitCode, 0) << stats.err;
    // A file counts even if it brought no new sound: song.mid and bank.syx hold the same patches,
    // yet both are among the 3.
    EXPECT_EQ(stats.out, "patches: 7\nnames: 7\nfiles: 3\n");

    const auto piano = Library({"search", "PIANO"});
    ASSERT_EQ(piano.exitCode, 0) << piano.err;
    const auto lines = testing::Lines(piano.out);
    // Upper case in the query finds mixed case in the names, and the two hits come in name order.
    ASSERT_EQ(lines.size(), 2u);
    const auto grand = Fields(lines[0]);
    ASSERT_EQ(grand.size(), 4u);
    EXPECT_EQ(grand[0], "Grand Piano");
    EXPECT_EQ(grand[1], "Ac. Piano");
    // The third field is the sound's fingerprint, 32 lower-case hex digits; the similar command
    // accepts a prefix of it in place of a file.
    EXPECT_EQ(grand[2].size(), 32u);
    EXPECT_EQ(grand[2].find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(grand[3], fs::canonical(in_ / "bank.syx").string() + ":2");
    EXPECT_EQ(Fields(lines[1])[0], "Piano Bright");

    const auto soft = Library({"search", "", "--category", "Soft Pad"});
    EXPECT_EQ(soft.exitCode, 0);
    EXPECT_EQ(Fields(soft.out)[0], "Warm Pad");

    {
        // The tag is set through the engine, and the block closes this connection before the tool
        // is started again. The tag is stored as "Keep" and searched for as "keep", so the filter
        // must ignore case.
        std::string error;
        auto lib = PatchLibrary::Open(db_, error);
        ASSERT_NE(lib, nullptr) << error;
        LibraryQuery q;
        q.text = "bell";
        const auto rows = lib->Search(q, 1);
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_TRUE(lib->SetTag(rows[0].id, "Keep", true));
    }
    const auto kept = Library({"search", "pad", "--tag", "keep"});
    EXPECT_EQ(kept.exitCode, 0);
    // "pad" alone matches Warm Pad and Bell Pad; the tag leaves one of them.
    EXPECT_EQ(testing::Lines(kept.out).size(), 1u);
    EXPECT_EQ(Fields(kept.out)[0], "Bell Pad");

    const std::string out = dir_.File("pads.syx");
    const auto exported = Library({"export", "pad", out});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.out, "Exported 2 patches to " + out + " (user patches 1..2).\n");
    const Bytes bank = ReadFile(out);
    // A patch takes 645 bytes, the first 85 of them its first message. Data starts at offset 9,
    // after five header bytes and four address bytes, so the name is read from there. Bell Pad
    // comes first although Warm Pad is earlier in the source file, because matches are exported in
    // name order.
    ASSERT_EQ(bank.size(), 2u * 645);
    EXPECT_EQ(std::string(bank.begin() + 9, bank.begin() + 17), "Bell Pad");
    // Offset 6 is the second address byte, the number of the user patch counted from 0, so 1 means
    // user patch 2.
    EXPECT_EQ(bank[645 + 6], 1); // user patch 2
    EXPECT_TRUE(testing::IsValidRolandMessage(ByteView(bank).subspan(645, 85)));

    // No match is exit code 1, apart from the 2 used for errors, and no empty file may be left
    // behind.
    const auto none = Library({"export", "zzz", dir_.File("none.syx")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_FALSE(fs::exists(dir_.File("none.syx")));
    EXPECT_EQ(Library({"search", "zzz"}).exitCode, 1);
}

// Quotes, SQL text and wildcard characters in a search must be compared as plain characters. The
// first query runs across a space and a double quote within O'Neil "Q".
TEST_F(ToolLibrary, SearchTextIsTakenLiterally) {
    ASSERT_EQ(Library({"import", (in_ / "bank.syx").string()}).exitCode, 0);
    const auto quote = Library({"search", "l \"q"});
    EXPECT_EQ(quote.exitCode, 0);
    EXPECT_EQ(Fields(quote.out)[0], "O'Neil \"Q\"");
    // None of these strings occurs in a name, so each must find nothing. If % or _ were passed on
    // as LIKE wildcards, they would match every patch. The stats afterwards show that the tables
    // still hold all five.
    for (const std::string text : {"'; DROP TABLE patches; --", "' OR '1'='1", "%", "_", "*"}) {
        const auto r = Library({"search", text});
        EXPECT_EQ(r.exitCode, 1) << text << ": " << r.out << r.err;
        EXPECT_TRUE(r.out.empty()) << text;
    }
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
    // SQLite leaves user_version to the application, and the tool reads it as the version of the
    // library's layout. A number above the one it knows must stop the import with exit code 2
    // before it writes to the file.
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA user_version=7", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    const auto newer = Library({"import", in_.string()});
    EXPECT_EQ(newer.exitCode, 2);
    EXPECT_NE(newer.err.find("was written by a newer version of Orvex"), std::string::npos)
        << newer.err;

    // Wrong arguments give exit code 2 and a message on the error output. These lines go through
    // RunTool without the test's library, as the complaint is about the command line itself.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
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

// With no --library the tool uses orvex/library.db under XDG_DATA_HOME. The exact counts at the
// end hold only if nothing was imported into that default library before this test.
TEST_F(ToolLibrary, TheDefaultLibraryIsInTheUsersDataFolder) {
    const auto r = RunTool({"library", "import", (in_ / "bank.syx").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(fs::exists(fs::path(data) / "orvex" / "library.db"));
    EXPECT_EQ(RunTool({"library", "stats"}).out, "patches: 5\nnames: 5\nfiles: 1\n");
}

// Runs every command line at the same moment, each on a thread of its own.
std::vector<testing::ToolResult> RunTogether(const std::vector<std::vector<std::string>>& lines) {
    // The count must equal the number of threads: with fewer arrivals every thread would wait for
    // ever. The latch is declared before the futures, which are therefore destroyed first and wait
    // for their threads while it still exists.
    std::latch start(static_cast<std::ptrdiff_t>(lines.size()));
    std::vector<std::future<testing::ToolResult>> running;
    for (const auto& line : lines) {
        // The async policy is required. A deferred task would run only inside get(), and the first
        // one would then block on the latch with nobody left to release it.
        running.push_back(std::async(std::launch::async, [&start, line] {
            start.arrive_and_wait();
            return RunTool(line);
        }));
    }
    std::vector<testing::ToolResult> out;
    for (auto& r : running) {
        // Results are collected in the order of the command lines, not of finishing, so the caller
        // can pair results[i] with lines[i].
        out.push_back(r.get());
    }
    return out;
}

TEST_F(ToolLibrary, ProgramsStartingTogetherOnANewLibraryAllSucceed) {
    const std::string bank = (in_ / "bank.syx").string();
    // Nothing there yet, or a file that is no library yet (an empty one): every import
    // succeeds; a search or stats either finds the library or, when it came before any import
    // made it, says there is none; none sees a library half made.
    for (const bool emptyFile : {false, true}) {
        // The second path lies in folders that do not exist, so the four imports also race to
        // create the folders.
        const std::string db = dir_.File(emptyFile ? "empty.db" : "new/folder/library.db");
        if (emptyFile) {
            WriteFile(db, Bytes{});
        }
        std::vector<std::vector<std::string>> lines;
        for (int i = 0; i < 4; ++i) {
            lines.push_back({"library", "--library", db, "import", bank});
        }
        for (int i = 0; i < 2; ++i) {
            lines.push_back({"library", "--library", db, "search", ""});
            lines.push_back({"library", "--library", db, "stats"});
        }
        const auto results = RunTogether(lines);
        for (std::size_t i = 0; i < results.size(); ++i) {
            const auto& r = results[i];
            // Each line starts with "library", "--library" and the path, so index 3 is the command
            // word.
            const std::string what = (emptyFile ? "empty file, " : "nothing there, ") + lines[i][3];
            if (lines[i][3] == "import") {
                EXPECT_EQ(r.exitCode, 0) << what << ": " << r.err;
                // Only the patches read are checked. How many of them were new depends on which
                // import came first, so that part of the message is left open.
                EXPECT_NE(r.out.find("Imported 5 patches from 1 of 1 files"), std::string::npos)
                    << what << ": " << r.out;
                continue;
            }
            // This is the one error allowed, and only where no file was there at the start: a
            // reader that comes before every import. The empty file exists from the beginning, so
            // "no library" would be wrong for it.
            if (!emptyFile && r.exitCode == 2 &&
                r.err == "orvex-tool: There is no library at " + db + "\n") {
                continue;
            }
            // A search before the first import commits finds nothing (1); stats counts.
            EXPECT_TRUE(r.exitCode == 0 || (r.exitCode == 1 && lines[i][3] == "search"))
                << what << ": " << r.exitCode << " " << r.err;
            EXPECT_EQ(r.err, "") << what;
        }
        // Four imports of the same file must leave each sound and the file once, whichever import
        // won.
        EXPECT_EQ(RunTool({"library", "--library", db, "stats"}).out,
                  "patches: 5\nnames: 5\nfiles: 1\n");
    }
}

TEST_F(ToolLibrary, AnImportWaitingForAnotherOneSaysSo) {
    // The library has to exist before the lock is taken, so that the second import fails on the
    // lock alone and the final stats have something to compare with.
    ASSERT_EQ(Library({"import", (in_ / "bank.syx").string()}).exitCode, 0);
    // Another import holds the library's write lock past the busy timeout.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db_.c_str(), &raw), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once without writing anything. The tool then
    // waits out its whole busy timeout, so this test lasts at least that long.
    ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto second = Library({"import", (in_ / "old.syx").string()});
    // The lock is released before the checks, so a failing check cannot leave it held. The stats
    // then show that nothing of old.syx was stored.
    sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_EQ(second.err, "orvex-tool: Can't write to the library " + db_ +
                              ": another import into this library is running; try again when it "
                              "is done (the library was left as it was)\n");
    EXPECT_EQ(Library({"stats"}).out, "patches: 5\nnames: 5\nfiles: 1\n");
}

// Only an import may create a library. Reading commands given a wrong path must fail and leave
// neither the file nor its folder, or the next read would find an empty library in place of an
// error.
TEST_F(ToolLibrary, ReadingAMistypedLibraryMakesNone) {
    const std::string typo = dir_.File("typo/libary.db");
    const std::vector<std::vector<std::string>> reads{{"stats"},
                                                      {"search", ""},
                                                      {"search", "pad", "--category", "1"},
                                                      {"export", "", dir_.File("out.syx")}};
    for (const auto& args : reads) {
        std::vector<std::string> line{"library", "--library", typo};
        line.insert(line.end(), args.begin(), args.end());
        const auto r = RunTool(line);
        EXPECT_EQ(r.exitCode, 2) << args[0];
        EXPECT_EQ(r.err, "orvex-tool: There is no library at " + typo + "\n") << args[0];
        EXPECT_TRUE(r.out.empty()) << args[0];
    }
    EXPECT_FALSE(fs::exists(dir_.File("typo")));
    EXPECT_FALSE(fs::exists(dir_.File("out.syx")));
    // An import is what makes a library, folder and all.
    const auto made =
        RunTool({"library", "--library", typo, "import", (in_ / "bank.syx").string()});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(RunTool({"library", "--library", typo, "stats"}).out,
              "patches: 5\nnames: 5\nfiles: 1\n");
}

TEST_F(ToolLibrary, TheLibrarysOwnFilesAreNamedAsSkipped) {
    ASSERT_EQ(Library({"import", (in_ / "bank.syx").string()}).exitCode, 0);
    std::string error;
    auto open = PatchLibrary::Open(db_, error); // keeps the log files in place
    ASSERT_NE(open, nullptr) << error;
    // SQLite removes the -wal and -shm files when the last connection closes, so the connection
    // above must stay open until the import has run; without it there would be no such files to
    // name.
    ASSERT_TRUE(fs::exists(db_ + "-wal") && fs::exists(db_ + "-shm"));
    // Skipped files are left out of the totals, hence "0 of 0 files", while notes.txt, which is
    // merely unreadable, does count as a file in the first test.
    const auto r = Library({"import", db_, db_ + "-wal", db_ + "-shm"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, db_ + ": a file of the library itself, skipped\n" + db_ +
                         "-wal: a file of the library itself, skipped\n" + db_ +
                         "-shm: a file of the library itself, skipped\n"
                         "Imported 0 patches from 0 of 0 files: 0 new sounds, 0 new names.\n");
}

TEST_F(ToolLibrary, SearchHasTheFiltersOfTheWindow) {
    // Written into the input folder before the import, so the two extra patches come in together
    // with the other files. Thump Keys is made a favourite below, which later puts it ahead of
    // Rhodes Keys.
    WriteFile((in_ / "waves.syx").string(),
              testing::PlannedBank({{"Thump Keys", 2, 50, 1, 9}, {"Rhodes Keys", 2, 60, 1, 14}}));
    ASSERT_EQ(Library({"import", in_.string()}).exitCode, 0);
    {
        std::string error;
        auto lib = PatchLibrary::Open(db_, error);
        ASSERT_NE(lib, nullptr) << error;
        LibraryQuery q;
        q.text = "bell";
        ASSERT_TRUE(lib->SetFavourite(lib->Search(q, 1).at(0).id, true));
        q.text = "thump";
        ASSERT_TRUE(lib->SetFavourite(lib->Search(q, 1).at(0).id, true));
    }
    struct Case {
        std::vector<std::string> filters;
        std::vector<std::string> names; // as search lists them
    };
    // Filters given together must all hold. Category numbers may have leading zeros: "0001" finds
    // the two pianos of category 1. The song.mid case shows that a sound is found by a file it was
    // seen in, even when search lists it under another file.
    const std::vector<Case> cases{
        {{"--favourites"}, {"Bell Pad", "Thump Keys"}},
        {{"--wave", "THUMP"}, {"Thump Keys"}},
        {{"--wave", "no such wave"}, {}},
        {{"--source", "waves.syx"}, {"Thump Keys", "Rhodes Keys"}}, // favourites first
        {{"--category", "2", "--favourites"}, {"Thump Keys"}},
        {{"--category", "0038"}, {}},
        {{"--category", "0001", "--source", "song.mid"}, {"Grand Piano", "Piano Bright"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"search", ""};
        args.insert(args.end(), c.filters.begin(), c.filters.end());
        const auto r = Library(args);
        std::vector<std::string> names;
        for (const std::string& line : testing::Lines(r.out)) {
            names.push_back(Fields(line)[0]);
        }
        EXPECT_EQ(names, c.names) << c.filters[0] << " " << r.err;
        // An empty result is exit code 1 here too, so the expected code follows from the expected
        // names.
        EXPECT_EQ(r.exitCode, c.names.empty() ? 1 : 0) << c.filters[0] << " " << r.err;
    }
    const auto twice = Library({"search", "", "--wave", "a", "--wave", "b"});
    EXPECT_EQ(twice.exitCode, 2);
    EXPECT_EQ(twice.err, "orvex-tool: --wave is given twice\n");
}

// One patch more than a bank holds would do; here there are two. The export must write the first
// 128 and give both the number left out and the total, 130 - 128 = 2.
TEST_F(ToolLibrary, AnExportSaysHowManyMatchesWereLeftOut) {
    std::vector<PatchPlan> plans;
    for (int i = 0; i < 130; ++i) {
        // Seeds repeat after 128; the category keeps the last two sounds apart.
        plans.push_back({"Pad " + std::to_string(1000 + i), i < 128 ? 0 : 5, i});
    }
    WriteFile(dir_.File("first.syx"), testing::PlannedBank({plans.begin(), plans.begin() + 128}));
    WriteFile(dir_.File("rest.syx"), testing::PlannedBank({plans.begin() + 128, plans.end()}));
    ASSERT_EQ(Library({"import", dir_.File("first.syx"), dir_.File("rest.syx")}).exitCode, 0);
    const std::string out = dir_.File("bank.syx");
    const auto all = Library({"export", "", out});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(all.out, "Exported 128 patches to " + out +
                           " (user patches 1..128); 2 more of the 130 matching patches were "
                           "left out: a bank holds 128.\n");
    EXPECT_EQ(ReadFile(out).size(), 128u * 645);
    // This writes to the same path again, and the category filter picks just the two patches
    // above, so nothing is left out and the message is the short one.
    const auto few = Library({"export", "", out, "--category", "5"});
    EXPECT_EQ(few.out, "Exported 2 patches to " + out + " (user patches 1..2).\n");
}

TEST_F(ToolLibrary, AFullDiskIsNamedAndANewLibraryLeavesNothing) {
    // A small file system of the test's own: a tmpfs mounted in a mount namespace of its own,
    // which needs no privileges where user namespaces are allowed.
    const std::string unshare = "/usr/bin/unshare";
    if (!fs::exists(unshare)) {
        GTEST_SKIP() << "no unshare(1) here";
    }
    const std::string disk = dir_.File("disk");
    fs::create_directories(disk);
    // The script runs inside the new namespace, so the mount disappears with it. Exit code 77
    // means the mount failed and 3 that the first import failed. dd fills the rest of the 256 KB
    // until no space is left, then the commands run; the final listing shows that the failed
    // import left no "new" folder.
    const std::string script = R"sh(
T=$1; D=$2; B=$3
mount -t tmpfs -o size=256k tmpfs "$D" || exit 77
"$T" library --library "$D/lib/library.db" import "$B" >/dev/null || exit 3
dd if=/dev/zero of="$D/fill" bs=4k 2>/dev/null
"$T" library --library "$D/lib/library.db" stats 2>&1; echo "rc=$?"
"$T" library --library "$D/lib/library.db" search pad 2>&1; echo "rc=$?"
"$T" library --library "$D/new/library.db" import "$B" 2>&1; echo "rc=$?"
ls -A "$D"
)sh";
    // -r maps the user to root inside the namespace, which mount needs, and -m gives it mounts of
    // its own. The second "sh" becomes $0, so the tool, the disk and the bank arrive as $1, $2 and
    // $3.
    const auto r = testing::RunProgram(unshare, {"-rm", "sh", "-c", script, "sh",
                                                 testing::ProgramPath("orvex-tool"), disk,
                                                 (in_ / "bank.syx").string()});
    // If unshare is refused, the script never starts and nothing is printed, so an empty output
    // with an error code is taken as a reason to skip, as is 77.
    if (r.exitCode == 77 || (r.exitCode != 0 && r.out.empty())) {
        GTEST_SKIP() << "no tmpfs can be mounted here: " << r.err;
    }
    const std::string full =
        "orvex-tool: Can't open the library " + disk + "/lib/library.db: the disk is full\nrc=2\n";
    EXPECT_EQ(r.out, full + full + "orvex-tool: Can't create the library " + disk +
                         "/new/library.db: the disk is full\nrc=2\nfill\nlib\n")
        << r.err;
}

} // namespace
} // namespace orvex

namespace orvex {
namespace {

// A patch whose one tone row `rowName` of tone 1 holds `value`, checksums mended.
Bytes WithToneValue(Bytes patch, std::string_view rowName, int value) {
    // A name that matches no row changes nothing and gives no error. The test would then notice
    // it, because the opened sound would be no further from the base than the copy.
    for (int r = 0; r < kPatchToneRows; ++r) {
        if (PatchToneParams[std::size_t(r)].name == rowName) {
            WriteImageValue(patch, PatchParamPos({GridTones, r, 1}), 1, value);
        }
    }
    // The new value no longer fits the checksum of its message, so the messages are framed again
    // before the patch is used.
    testing::Reframe(patch);
    return patch;
}

// Distance is measured on the sound alone: the copy has another name and another category (9, Ac.
// Guitar) but the same seed and wave, and must come out at 0.000. The last argument of
// PlannedPatch follows the order in the file, so BASE is :1 and OPENED is :3.
TEST_F(ToolLibrary, SimilarRanksTheSoundItselfAndItsCopiesFirst) {
    // A sound, a renamed copy, the same sound with its filter a little further open, and
    // sounds on other waves made of other values.
    const Bytes base = testing::PlannedPatch({"BASE", 5, 50, 1, 12}, 1);
    Bytes copy = testing::PlannedPatch({"COPY OF BASE", 9, 50, 1, 12}, 2);
    const Bytes opened =
        WithToneValue(testing::PlannedPatch({"OPENED", 5, 50, 1, 12}, 3), "TVF Cutoff freq", 100);
    Bytes fixture = base;
    for (const Bytes& more : {copy, opened, testing::PlannedPatch({"OTHER A", 5, 7, 2, 100}, 4),
                              testing::PlannedPatch({"OTHER B", 5, 90, 2, 30}, 5)}) {
        fixture.insert(fixture.end(), more.begin(), more.end());
    }
    const std::string file = (in_ / "fixture.syx").string();
    WriteFile(file, fixture);
    ASSERT_EQ(Library({"import", file}).exitCode, 0);

    const auto r = Library({"similar", file + ":1", "--limit", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = testing::Lines(r.out);
    // The library holds five sounds, so the limit of 4 really cuts the list and one of the two
    // OTHER sounds drops out.
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "0.000\tBASE\tMallet\t" + file + ":1");
    EXPECT_EQ(lines[1], "0.000\tCOPY OF BASE\tAc. Guitar\t" + file + ":2");
    const auto third = Fields(lines[2]);
    EXPECT_EQ(third[1], "OPENED");
    EXPECT_GT(std::stod(third[0]), 0.0);
    // Which OTHER sound is nearer is not fixed, so only the shared start of the name is compared.
    EXPECT_EQ(Fields(lines[3])[1].substr(0, 5), "OTHER");
    EXPECT_LT(std::stod(third[0]), std::stod(Fields(lines[3])[0]));

    // By fingerprint (a prefix as search prints it), and the default of 10.
    const auto search = Library({"search", "OPENED"});
    const std::string fingerprint = Fields(testing::Lines(search.out).at(0))[2];
    // Ten of the 32 digits are enough to name the sound. Without --limit up to 10 rows are
    // printed, but the library holds only 5.
    const auto byPrint = Library({"similar", fingerprint.substr(0, 10)});
    ASSERT_EQ(byPrint.exitCode, 0) << byPrint.err;
    const auto printLines = testing::Lines(byPrint.out);
    EXPECT_EQ(printLines.size(), 5u);
    EXPECT_EQ(printLines.at(0), "0.000\tOPENED\tMallet\t" + file + ":3");
}

TEST_F(ToolLibrary, SimilarRefusesWhatNamesNoSound) {
    ASSERT_EQ(Library({"import", (in_ / "bank.syx").string()}).exitCode, 0);
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::string bank = (in_ / "bank.syx").string();
    // Each request fails with exit code 2 for its own reason: a place past the end of the file, a
    // limit that is zero, no number or given twice, an unknown fingerprint, and a file without
    // patches. The message is searched for as a part, since the tool puts more text around it.
    const std::vector<Case> cases{
        {{"similar", bank + ":9"}, "holds 5 patches, so there is no patch 9"},
        {{"similar", bank, "--limit", "0"}, "--limit needs a number"},
        {{"similar", bank, "--limit", "x"}, "--limit needs a number"},
        {{"similar", bank, "--limit", "2", "--limit", "3"}, "--limit is given twice"},
        {{"similar", "abcdef0123"}, "No sound in the library has the fingerprint abcdef0123"},
        {{"similar", (in_ / "notes.txt").string()}, "Not a valid patch group!"},
    };
    for (const Case& c : cases) {
        const auto r = Library(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args[1];
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
    const std::string none = dir_.File("none.db");
    const auto missing = RunTool({"library", "--library", none, "similar", bank});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_FALSE(fs::exists(none));
}

// A request of the temporary patch, which the virtual instrument answers.
const char* const kTempPatchRequest = "F0 41 10 6A 11 03 00 00 00 00 01 00 00 7C F7";

// The sightings of the library at `path` whose file is `file`, newest first (each sound once);
// none when there is no library.
std::vector<LibrarySighting> SeenIn(const std::string& path, const std::string& file) {
    std::string error;
    // Opening with Never keeps this helper from creating the library whose absence a test wants to
    // show; a null result simply gives an empty list.
    auto lib = PatchLibrary::Open(path, error, nullptr, LibraryCreate::Never);
    std::vector<LibrarySighting> out;
    if (lib) {
        // The limit is far above what these tests store, so in effect all sightings are looked at
        // before they are filtered by file.
        for (const LibrarySighting& s : lib->Recent(100000)) {
            if (s.file == file) {
                out.push_back(s);
            }
        }
    }
    return out;
}

// Every patch a command receives or writes is kept in the library named with --library, with
// how it came; without --library nothing is stored anywhere, and a library that is not there is
// named and not made, while the command's own work stands.
TEST_F(ToolLibrary, CommandsKeepWhatTheyReceiveAndWriteInTheNamedLibrary) {
    const std::string bank = (in_ / "bank.syx").string();
    ASSERT_EQ(Library({"import", bank}).exitCode, 0);
    const std::string edited = dir_.File("edited.syx");
    // The set command changes its file in place, so it works on a copy and bank.syx stays as
    // imported.
    fs::copy_file(bank, edited);
    struct Case {
        std::vector<std::string> args;
        std::string file; // where the patches went
        SightingKind how;
        std::string name; // of the newest sighting there
    };
    // The bank is built from patch 5 and then patch 2, so its newest sighting is Grand Piano.
    // Where the name is empty, neither the name nor the number of sightings is checked.
    const std::vector<Case> cases{
        {{"receive", dir_.File("got.syx"), "--request", kTempPatchRequest},
         dir_.File("got.syx"),
         SightingKind::Received,
         ""},
        {{"bank", dir_.File("made.syx"), bank + ":5", bank + ":2"},
         dir_.File("made.syx"),
         SightingKind::Saved,
         "Grand Piano"},
        {{"set", edited, "Common", "Patch level", "1", "--index", "3"},
         edited,
         SightingKind::Saved,
         ""},
        {{"convert", (in_ / "old.syx").string(), dir_.File("converted.syx")},
         dir_.File("converted.syx"),
         SightingKind::Saved,
         ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"--library", db_});
        const auto r = RunTool(args);
        ASSERT_EQ(r.exitCode, 0) << c.args[0] << ": " << r.err;
        // A command whose patches could not be stored still exits with 0 and only adds a "not
        // kept" note, so the exit code alone would not show the loss.
        EXPECT_EQ(r.err.find("not kept"), std::string::npos) << r.err;
        const auto seen = SeenIn(db_, c.file);
        ASSERT_FALSE(seen.empty()) << c.args[0] << " kept nothing";
        for (const LibrarySighting& s : seen) {
            EXPECT_EQ(s.how, c.how) << c.args[0];
        }
        if (!c.name.empty()) {
            EXPECT_EQ(seen.size(), 2u) << c.args[0];
            EXPECT_EQ(seen.front().name, c.name) << "the bank's last patch, seen last";
        }
    }
    // The patch set changed is a new sound, first seen when saved; the others gain a sighting.
    std::string error;
    auto lib = PatchLibrary::Open(db_, error, nullptr, LibraryCreate::Never);
    ASSERT_NE(lib, nullptr) << error;
    const auto edit = SeenIn(db_, edited);
    ASSERT_EQ(edit.size(), 5u) << "every patch of the file written";
    // Patches 2 and 5 went into the bank made above; 3 is another sound now.
    const std::size_t times[5] = {1, 2, 1, 1, 2};
    for (const LibrarySighting& s : edit) {
        // Positions count from 1, so position - 1 is the index into times; a 0 would read before
        // the array.
        ASSERT_GE(s.position, 1);
        EXPECT_EQ(lib->History(s.patchId).size(), times[s.position - 1]) << "patch " << s.position;
    }

    // Without --library: stored nowhere, neither in the named library nor the default one.
    const fs::path fallback = fs::path(std::getenv("XDG_DATA_HOME")) / "orvex" / "library.db";
    // The default library may already exist because of another test, so its existence is compared
    // before and after, and its content is searched for the new file as well.
    const bool hadDefault = fs::exists(fallback);
    const std::size_t before = lib->Recent(100000).size();
    const std::string quiet = dir_.File("quiet.syx");
    ASSERT_EQ(RunTool({"bank", quiet, bank + ":1"}).exitCode, 0);
    ASSERT_EQ(
        RunTool({"receive", dir_.File("quiet2.syx"), "--request", kTempPatchRequest}).exitCode, 0);
    // The connection opened above stays open while the tool runs as another process; asking again
    // reads the current state, so an unwanted sighting would raise the count.
    EXPECT_EQ(lib->Recent(100000).size(), before);
    EXPECT_EQ(fs::exists(fallback), hadDefault);
    EXPECT_TRUE(SeenIn(fallback.string(), quiet).empty());

    // A library that is not there: the bank is written, the library is named and not made.
    const std::string none = dir_.File("none.db");
    const auto missing = RunTool({"--library", none, "bank", dir_.File("alone.syx"), bank + ":1"});
    EXPECT_EQ(missing.exitCode, 0) << missing.err;
    EXPECT_TRUE(fs::exists(dir_.File("alone.syx")));
    EXPECT_NE(missing.err.find("not kept in the library: There is no library at " + none),
              std::string::npos)
        << missing.err;
    EXPECT_FALSE(fs::exists(none));
}

// The commands that stream a file out (a MIDI file made from SysEx, SysEx taken out of a MIDI
// file) keep its patches as saved, at the file as written; without --library they keep nothing.
TEST_F(ToolLibrary, StreamedFilesWrittenByCommandsAreKeptAsSaved) {
    const std::string bank = (in_ / "bank.syx").string();
    const std::string song = (in_ / "midi" / "song.mid").string();
    // These commands do not create a library, so one is made first. It is filled from old.syx,
    // which keeps the patches of bank.syx out of it until the commands store them.
    ASSERT_EQ(Library({"import", (in_ / "old.syx").string()}).exitCode, 0);
    struct Case {
        std::vector<std::string> args;
        std::string file;
    };
    const std::vector<Case> cases{
        {{"to-midi", bank, dir_.File("made.mid")}, dir_.File("made.mid")},
        {{"convert", bank, dir_.File("converted.mid")}, dir_.File("converted.mid")},
        {{"extract-sysex", song, dir_.File("taken.syx")}, dir_.File("taken.syx")},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"--library", db_});
        const auto r = RunTool(args);
        ASSERT_EQ(r.exitCode, 0) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.err.find("not kept"), std::string::npos) << r.err;
        const auto seen = SeenIn(db_, c.file);
        ASSERT_EQ(seen.size(), 5u) << c.args[0] << ": every patch of the file";
        std::set<int> positions;
        for (const LibrarySighting& s : seen) {
            EXPECT_EQ(s.how, SightingKind::Saved) << c.args[0];
            positions.insert(s.position);
        }
        // Five sightings with the positions 1 to 5 in a set mean each place in the file was kept
        // exactly once; a repeated position would leave the set smaller.
        EXPECT_EQ(positions, (std::set<int>{1, 2, 3, 4, 5})) << c.args[0];
    }
    std::string error;
    auto lib = PatchLibrary::Open(db_, error, nullptr, LibraryCreate::Never);
    ASSERT_NE(lib, nullptr) << error;
    // Taken after all the cases have run, so any growth could come only from the command without
    // --library that follows.
    const std::size_t before = lib->Recent(100000).size();
    ASSERT_EQ(RunTool({"to-midi", bank, dir_.File("quiet.mid")}).exitCode, 0);
    EXPECT_TRUE(fs::exists(dir_.File("quiet.mid")));
    EXPECT_EQ(lib->Recent(100000).size(), before);
    EXPECT_TRUE(SeenIn(db_, dir_.File("quiet.mid")).empty());
}

} // namespace
} // namespace orvex
