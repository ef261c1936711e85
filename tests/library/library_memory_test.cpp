// What the library remembers: patches received, opened and saved with each sighting, the recent
// ones, the history of a sound and of a name; similar sounds; and a library of the first version
// and of the second brought to the new one with their sound vectors.
#include "engine/editing/patch_model.h"
#include "engine/library/fingerprint.h"
#include "engine/library/library_schema.h"
#include "engine/library/patch_library.h"
#include "engine/library/sound_distance.h"
#include "engine/params/param_tables.h"
#include "engine/params/sheet.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"
#include "open_library.h"
#include "support/named_patches.h"
#include "support/temp_dir.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace orvex {
namespace {

using testing::PatchPlan;
using testing::PlannedBank;
using testing::PlannedPatch;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

using testing::OpenOrDie;

std::int64_t QueryInt(const std::string& db, const char* sql) {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(raw, sql, -1, &s, nullptr), SQLITE_OK) << sql;
    std::int64_t v = -1;
    if (sqlite3_step(s) == SQLITE_ROW) {
        v = sqlite3_column_int64(s, 0);
    }
    sqlite3_finalize(s);
    sqlite3_close(raw);
    return v;
}

void Exec(const std::string& db, const char* sql) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(raw);
}

std::vector<std::string> NamesOf(const std::vector<LibrarySighting>& list) {
    std::vector<std::string> out;
    for (const LibrarySighting& s : list) {
        out.push_back(s.name + " " + SightingKindText(s.how) + " " + std::to_string(s.time));
    }
    return out;
}

Bytes Bank(const std::vector<std::string>& names) {
    std::vector<PatchPlan> plans;
    for (std::size_t k = 0; k < names.size(); ++k) {
        plans.push_back({names[k], 1, int(k * 17 + 3), 1, int(k * 5)});
    }
    return PlannedBank(plans);
}

TEST(LibraryMigration, AFirstVersionLibraryGetsTheVectorsOfItsSounds) {
    TempDir dir;
    const std::string db = dir.File("library.db");
    const std::string bank = dir.File("bank.syx");
    WriteFile(bank, Bank({"ONE", "TWO", "THREE", "FOUR"}));
    {
        auto lib = OpenOrDie(db);
        ASSERT_TRUE(lib->Import({bank}).committed);
    }
    // What the first version left: its tables alone, at version 1.
    Exec(db, "DROP TABLE sightings; DROP TABLE sounds; PRAGMA user_version=1");
    ASSERT_EQ(QueryInt(db, "SELECT count(*) FROM sqlite_schema WHERE name = 'sounds'"), 0);

    auto lib = OpenOrDie(db);
    ASSERT_NE(lib, nullptr);
    lib.reset();
    EXPECT_EQ(QueryInt(db, "PRAGMA user_version"), kLibrarySchemaVersion);
    EXPECT_EQ(QueryInt(db, "SELECT count(*) FROM sounds"), 4);
    EXPECT_EQ(QueryInt(db, "SELECT count(*) FROM patches WHERE id NOT IN"
                           " (SELECT patch_id FROM sounds)"),
              0);
    lib = OpenOrDie(db);
    for (std::int64_t id = 1; id <= 4; ++id) {
        const auto patch = lib->Patch(id);
        ASSERT_TRUE(patch);
        const auto similar = lib->Similar(patch->image, 4);
        ASSERT_EQ(similar.size(), 4u) << lib->LastError();
        EXPECT_EQ(similar[0].row.id, id);
        EXPECT_EQ(similar[0].distance, 0.0);
        EXPECT_GT(similar[1].distance, 0.0);
    }
}

// Patch `k` of the fixture with its first `tones` tones switched on.
Bytes WithTones(int k, int tones) {
    Bytes image = PlannedPatch({"SOUND " + std::to_string(k), 1, k * 13 + 1, 1 + k % 2, k * 7});
    for (int t = 1; t <= kPatchTones; ++t) {
        WriteImageValue(image, PatchParamPos({GridTones, kToneSwitchRow, t}),
                        PatchParamSize({GridTones, kToneSwitchRow, t}), t <= tones ? 1 : 0);
    }
    EXPECT_TRUE(FramePatchImage(image));
    return image;
}

// A library of the second version (a vector of every tone, switched on or not, and a name index
// that keeps the names' sizes) gets vectors of the switched-on tones and the smaller name index;
// its searches and its similar sounds are what they were.
TEST(LibraryMigration, ASecondVersionLibraryGetsCompactVectorsAndKeepsItsAnswers) {
    TempDir dir;
    const std::string db = dir.File("library.db");
    const std::string bank = dir.File("bank.syx");
    Bytes all;
    std::vector<Bytes> images;
    for (int k = 0; k < 12; ++k) {
        images.push_back(WithTones(k, 1 + k % 4));
        all.insert(all.end(), images.back().begin(), images.back().end());
    }
    WriteFile(bank, all);
    {
        auto lib = OpenOrDie(db);
        ASSERT_TRUE(lib->Import({bank}).committed);
    }
    // What the second version left: vectors of its own layout (every tone, 445 bytes), the name
    // index with its sizes, version 2.
    Exec(db, "UPDATE sounds SET vector = X'01' || zeroblob(444);"
             " DROP TABLE names_search;"
             " CREATE VIRTUAL TABLE names_search USING fts5(fold, content='names',"
             " content_rowid='id', tokenize='trigram case_sensitive 1');"
             " INSERT INTO names_search(names_search) VALUES ('rebuild');"
             " PRAGMA user_version=2");

    auto lib = OpenOrDie(db);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(QueryInt(db, "PRAGMA user_version"), kLibrarySchemaVersion);
    EXPECT_EQ(QueryInt(db, "SELECT count(*) FROM sounds WHERE substr(vector, 1, 1) = X'02'"), 12);
    EXPECT_EQ(QueryInt(db, "SELECT count(*) FROM sqlite_schema WHERE name = 'names_search' AND"
                           " sql LIKE '%columnsize=0%'"),
              1);
    EXPECT_EQ(
        QueryInt(db, "SELECT count(*) FROM sqlite_schema WHERE name = 'names_search_docsize'"), 0);
    // The vectors hold the switched-on tones alone.
    for (int tones = 1; tones <= 4; ++tones) {
        EXPECT_EQ(QueryInt(db, ("SELECT count(*) FROM sounds WHERE length(vector) = " +
                                std::to_string(SoundVectorLength(tones)))
                                   .c_str()),
                  3)
            << tones << " tones";
    }
    // Searches find what they found: a part of a name, through the rebuilt index.
    LibraryQuery q;
    q.text = "und 1";
    std::vector<std::string> found;
    for (const LibraryRow& r : lib->Search(q, 100)) {
        found.push_back(r.name);
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"SOUND 1", "SOUND 10", "SOUND 11"}));
    // The nearest sounds are those the distance of the images ranks first, at those distances.
    for (std::size_t k = 0; k < images.size(); ++k) {
        const Bytes image = NormalizePatch(images[k]);
        std::vector<std::pair<double, std::string>> expected;
        for (const Bytes& other : images) {
            expected.emplace_back(PatchDistance(image, NormalizePatch(other)),
                                  ImageName(NormalizePatch(other), true));
        }
        std::sort(expected.begin(), expected.end());
        const auto similar = lib->Similar(image, 5);
        ASSERT_EQ(similar.size(), 5u) << lib->LastError();
        for (std::size_t n = 0; n < similar.size(); ++n) {
            EXPECT_DOUBLE_EQ(similar[n].distance, expected[n].first) << k << " " << n;
        }
        EXPECT_EQ(similar[0].row.name, "SOUND " + std::to_string(k));
        EXPECT_EQ(similar[0].distance, 0.0);
    }
}

TEST(LibraryCapture, AReceivedDumpOfKnownSoundsAddsOnlyItsSightings) {
    TempDir dir;
    auto lib = OpenOrDie(dir.File("library.db"));
    const Bytes dump = Bank({"ALPHA", "BETA", "GAMMA"});
    const CaptureReport first = lib->Capture(dump, SightingKind::Received, "", 1000);
    ASSERT_TRUE(first.committed) << first.error;
    EXPECT_EQ(first.patches, 3);
    EXPECT_EQ(first.patchesNew, 3);
    EXPECT_EQ(first.namesNew, 3);
    const CaptureReport again = lib->Capture(dump, SightingKind::Received, "", 2000);
    ASSERT_TRUE(again.committed) << again.error;
    EXPECT_EQ(again.patches, 3);
    EXPECT_EQ(again.patchesNew, 0);
    EXPECT_EQ(again.namesNew, 0);
    const LibraryStats stats = lib->Stats();
    EXPECT_EQ(stats.patches, 3);
    EXPECT_EQ(stats.names, 3);

    // Each sound once, at its newest sighting; the last of the dump first.
    EXPECT_EQ(NamesOf(lib->Recent(10)),
              (std::vector<std::string>{"GAMMA received 2000", "BETA received 2000",
                                        "ALPHA received 2000"}));
    EXPECT_EQ(NamesOf(lib->Recent(1, 1)), (std::vector<std::string>{"BETA received 2000"}));
    const auto history = lib->History(lib->Recent(1)[0].patchId);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].time, 1000);
    EXPECT_EQ(history[1].time, 2000);
    EXPECT_EQ(history[0].position, 3);
    EXPECT_EQ(history[0].file, "");

    // What holds no patch stores nothing.
    const CaptureReport none = lib->Capture(Bytes{0xF0, 0x41, 0xF7}, SightingKind::Received, "", 3);
    EXPECT_TRUE(none.committed);
    EXPECT_EQ(none.patches, 0);
    EXPECT_EQ(lib->Recent(10).size(), 3u);
}

TEST(LibraryCapture, EverySavedVersionIsASoundInTheHistoryOfItsName) {
    TempDir dir;
    const std::string bank = dir.File("old.syx");
    WriteFile(bank, PlannedPatch({"MY PAD", 1, 90, 1, 7}));
    auto lib = OpenOrDie(dir.File("library.db"));
    ASSERT_TRUE(lib->Import({bank}).committed);
    const std::string file = dir.File("pad.syx");
    // Later than the import, whose time is the clock's.
    const std::int64_t t = std::int64_t(std::time(nullptr)) * 1000 + 60000;
    for (int version = 1; version <= 3; ++version) {
        const Bytes patch = PlannedPatch({"my pad", 1, version, 1, 7});
        ASSERT_TRUE(lib->Capture(patch, SightingKind::Saved, file, t + version).committed);
    }
    // The same version opened again later: no new sound.
    ASSERT_TRUE(
        lib->Capture(PlannedPatch({"MY PAD 2", 1, 2, 1, 7}), SightingKind::Opened, file, t + 9000)
            .committed);
    const auto names = lib->NameHistory("  My Pad ");
    ASSERT_EQ(names.size(), 4u) << lib->LastError();
    EXPECT_EQ(names[0].how, SightingKind::Imported);
    EXPECT_EQ(names[0].name, "MY PAD");
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(names[std::size_t(k)].how, SightingKind::Saved);
        EXPECT_EQ(names[std::size_t(k)].time, t + k);
        EXPECT_EQ(names[std::size_t(k)].file, file);
        EXPECT_EQ(names[std::size_t(k)].name, "my pad");
    }
    EXPECT_EQ(lib->Stats().patches, 4);
    const auto second = lib->History(names[2].patchId);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1].how, SightingKind::Opened);
    EXPECT_EQ(second[1].name, "MY PAD 2");
    // A sound seen only in a file the program saved is found in that file.
    const auto row = lib->Row(names[1].patchId);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->firstFile, file);
    EXPECT_TRUE(lib->NameHistory("nobody").empty());
}

// Remove forgets where sounds were found. A sound only the files held goes with everything; one
// the program received, opened or saved stays with its names, marks and history, in no file.
TEST(LibraryRemove, ThePlacesGoAndWhatWasReceivedOrSavedStaysWithItsHistory) {
    TempDir dir;
    const std::string bank = dir.File("bank.syx");
    const Bytes bytes = Bank({"ALPHA", "BETA", "GAMMA"});
    WriteFile(bank, bytes);
    auto lib = OpenOrDie(dir.File("library.db"));
    ASSERT_TRUE(lib->Import({bank}).committed);
    const auto idOf = [&lib](const std::string& name) {
        LibraryQuery q;
        q.text = name;
        const auto rows = lib->Search(q, 10);
        return rows.size() == 1 ? rows[0].id : std::int64_t{-1};
    };
    const std::int64_t alpha = idOf("ALPHA"), beta = idOf("BETA"), gamma = idOf("GAMMA");
    ASSERT_GT(alpha, 0);
    // BETA was received too, under another name, and both carry a tag.
    Bytes received = PlannedPatch({"MY BETA", 1, 1 * 17 + 3, 1, 5});
    ASSERT_TRUE(lib->Capture(received, SightingKind::Received, "", 5000).committed);
    ASSERT_EQ(lib->Stats().patches, 3);
    ASSERT_TRUE(lib->SetTag(alpha, "gone", true));
    ASSERT_TRUE(lib->SetTag(beta, "kept", true));
    const Bytes alphaImage = lib->Patch(alpha)->image;

    const std::optional<LibraryRemoval> plan = lib->PlanRemoval({alpha, beta});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->places, 2);
    EXPECT_EQ(plan->patchesGone, 1);
    EXPECT_EQ(plan->patchesKept, 1);
    ASSERT_TRUE(lib->Remove({alpha, beta})) << lib->LastError();

    EXPECT_FALSE(lib->Patch(alpha));
    EXPECT_EQ(idOf("ALPHA"), -1);
    EXPECT_GT(lib->Similar(alphaImage, 1).at(0).distance, 0.0); // its sound went too
    const auto kept = lib->Patch(beta);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->places.empty());
    EXPECT_EQ(kept->names, (std::vector<std::string>{"BETA", "MY BETA"}));
    EXPECT_EQ(kept->tags, std::vector<std::string>{"kept"});
    EXPECT_EQ(lib->History(beta).size(), 1u);
    EXPECT_EQ(lib->Row(beta)->firstFile, "");
    EXPECT_EQ(lib->Patch(gamma)->places.size(), 1u);
    EXPECT_EQ(lib->AllTags(), std::vector<std::string>{"kept"});
    const LibraryStats stats = lib->Stats();
    EXPECT_EQ(stats.patches, 2);
    EXPECT_EQ(stats.places, 1);

    // Nothing is left to take from BETA; the file is as it was, and importing it again brings
    // back what was in it.
    const auto nothing = lib->PlanRemoval({beta});
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->places, 0);
    EXPECT_EQ(nothing->patchesGone, 0);
    ASSERT_TRUE(lib->Remove({beta}));
    EXPECT_TRUE(lib->Patch(beta));
    EXPECT_EQ(ReadFile(bank), bytes);
    ASSERT_TRUE(lib->Import({bank}).committed);
    EXPECT_EQ(lib->Stats().patches, 3);
    EXPECT_EQ(lib->Patch(beta)->places.size(), 1u);
    EXPECT_GT(idOf("ALPHA"), 0);
}

TEST(LibraryCapture, AFailedCaptureStoresNothingAndSaysWhy) {
    TempDir dir;
    auto lib = OpenOrDie(dir.File("library.db"));
    ASSERT_TRUE(lib->SetSizeLimit(1));
    std::vector<std::string> names;
    for (int k = 0; k < 128; ++k) {
        names.push_back("SOUND " + std::to_string(k));
    }
    const CaptureReport r = lib->Capture(Bank(names), SightingKind::Received, "", 1);
    EXPECT_FALSE(r.committed);
    EXPECT_NE(r.error.find("full"), std::string::npos) << r.error;
    ASSERT_TRUE(lib->SetSizeLimit(0));
    EXPECT_EQ(lib->Stats().patches, 0);
    EXPECT_TRUE(lib->Recent(10).empty());
}

TEST(LibraryFingerprint, AWholeFingerprintOrAPrefixOfOneSoundFindsIt) {
    TempDir dir;
    auto lib = OpenOrDie(dir.File("library.db"));
    ASSERT_TRUE(lib->Capture(Bank({"A", "B"}), SightingKind::Received, "", 1).committed);
    const auto row = lib->Row(1);
    ASSERT_TRUE(row);
    EXPECT_EQ(lib->FindFingerprint(row->fingerprint), 1);
    std::string upper = row->fingerprint.substr(0, 8);
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(lib->FindFingerprint(upper), 1);
    struct Case {
        std::string text;
        std::string error;
    };
    for (const Case& c :
         std::vector<Case>{{"abc", "no fingerprint"},
                           {"xyzxyzxyz", "no fingerprint"},
                           {"'; DROP TABLE patches; --", "no fingerprint"},
                           {std::string(32, '0'), "No sound in the library has the fingerprint"}}) {
        EXPECT_FALSE(lib->FindFingerprint(c.text)) << c.text;
        EXPECT_NE(lib->LastError().find(c.error), std::string::npos) << lib->LastError();
    }
    EXPECT_EQ(lib->Stats().patches, 2);
}

} // namespace
} // namespace orvex
