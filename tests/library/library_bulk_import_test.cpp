// A large import (many files at once) stores and finds exactly what the same files imported one
// at a time do, and a cancelled one leaves the library, its name index and the index's upkeep as
// they were.
#include "engine/library/patch_library.h"
#include "open_library.h"
#include "support/named_patches.h"
#include "support/temp_dir.h"

#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::PatchPlan;
using testing::PlannedBank;
using testing::PlannedPatch;
using testing::TempDir;
using testing::WriteFile;

using testing::OpenOrDie;

// 20 bank files of 8 patches: some sounds come again under other names in later files, and
// some names come again on other sounds.
fs::path Banks(const TempDir& dir) {
    const fs::path banks = dir.Path() / "banks";
    fs::create_directories(banks);
    for (int f = 0; f < 20; ++f) {
        std::vector<PatchPlan> plans;
        for (int i = 0; i < 8; ++i) {
            const int sound = f % 3 == 2 && i < 3 ? (f - 1) * 8 + i : f * 8 + i;
            const std::string name =
                i == 7 ? "Warm Pad" : "Pad " + std::to_string(f) + "-" + std::to_string(i);
            plans.push_back({name, i % 5, 10 + sound, 1, sound % 50});
        }
        WriteFile((banks / ("bank" + std::to_string(100 + f) + ".syx")).string(),
                  PlannedBank(plans));
    }
    return banks;
}

// Every answer of the searches a user makes, with where each result was found.
std::vector<std::string> Answers(PatchLibrary& lib) {
    std::vector<std::string> out;
    const LibraryStats s = lib.Stats();
    out.push_back(std::to_string(s.patches) + "/" + std::to_string(s.names) + "/" +
                  std::to_string(s.files) + "/" + std::to_string(s.places));
    for (const char* text : {"", "pad", "1-", "warm", "D 1", "nothing"}) {
        LibraryQuery q;
        q.text = text;
        out.push_back(std::string(text) + ": " + std::to_string(lib.Count(q)));
        for (const LibraryRow& r : lib.Search(q, 100000)) {
            out.push_back(r.name + " " + r.fingerprint + " " + r.firstFile + ":" +
                          std::to_string(r.firstPosition));
        }
    }
    return out;
}

// The name index agrees with the names, and its upkeep is in place.
void ExpectNameIndexWhole(const std::string& db) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, "INSERT INTO names_search(names_search) VALUES ('integrity-check')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(raw);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw,
                                 "SELECT count(*) FROM sqlite_schema WHERE name IN"
                                 " ('names_search_add', 'names_search_remove', 'names_order')",
                                 -1, &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 3);
    sqlite3_finalize(s);
    sqlite3_close(raw);
}

TEST(LibraryBulkImport, ManyFilesAtOnceStoreAndFindWhatOneAtATimeDo) {
    TempDir dir;
    const fs::path banks = Banks(dir);
    const std::string once = dir.File("once.db");
    const std::string each = dir.File("each.db");
    auto all = OpenOrDie(once);
    const ImportReport r = all->Import({banks.string()});
    ASSERT_TRUE(r.committed) << r.error;
    EXPECT_EQ(r.filesUsed, 20);
    auto single = OpenOrDie(each);
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(banks)) {
        files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    int patchesNew = 0;
    int namesNew = 0;
    for (const std::string& f : files) {
        const ImportReport one = single->Import({f});
        ASSERT_TRUE(one.committed) << one.error;
        patchesNew += one.patchesNew;
        namesNew += one.namesNew;
    }
    EXPECT_EQ(r.patchesNew, patchesNew);
    EXPECT_EQ(r.namesNew, namesNew);
    EXPECT_EQ(Answers(*all), Answers(*single));
    ExpectNameIndexWhole(once);

    // Imported again, nothing changes.
    const auto before = Answers(*all);
    ASSERT_TRUE(all->Import({banks.string()}).committed);
    EXPECT_EQ(Answers(*all), before);
    ExpectNameIndexWhole(once);

    // The index is kept up again afterwards: a name seen later is found, a sound removed is not.
    const CaptureReport c =
        all->Capture(PlannedPatch({"Glassy Lead", 3, 999, 1, 9}), SightingKind::Received, "", 1);
    ASSERT_TRUE(c.committed) << c.error;
    LibraryQuery q;
    q.text = "lassy";
    EXPECT_EQ(all->Search(q, 10).size(), 1u);
    q.text = "pad 6-2";
    const auto found = all->Search(q, 10);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(all->Remove({found[0].id}));
    EXPECT_TRUE(all->Search(q, 10).empty());
    ExpectNameIndexWhole(once);
}

TEST(LibraryBulkImport, ACancelledLargeImportLeavesTheLibraryAndItsIndexAsBefore) {
    TempDir dir;
    const fs::path banks = Banks(dir);
    const std::string db = dir.File("library.db");
    auto lib = OpenOrDie(db);
    WriteFile(dir.File("first.syx"), PlannedPatch({"First Sound", 1, 5000, 1, 3}));
    ASSERT_TRUE(lib->Import({dir.File("first.syx")}).committed);
    const auto before = Answers(*lib);
    std::atomic<bool> cancel{false};
    ImportOptions options;
    options.cancel = &cancel;
    int reports = 0;
    options.progress = [&](const ImportProgress& p) {
        ++reports;
        if (p.filesDone == 12) {
            cancel = true;
        }
    };
    const ImportReport r = lib->Import({banks.string()}, options);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.committed);
    EXPECT_GE(reports, 12);
    EXPECT_EQ(Answers(*lib), before);
    ExpectNameIndexWhole(db);
    ASSERT_TRUE(
        lib->Capture(PlannedPatch({"Later Sound", 1, 6000, 1, 4}), SightingKind::Opened, "", 1)
            .committed);
    LibraryQuery q;
    q.text = "ater s";
    EXPECT_EQ(lib->Search(q, 10).size(), 1u);
}

} // namespace
} // namespace orvex
