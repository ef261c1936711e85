// The patch library: import of every kind of file with duplicates merged, names, search,
// tags and favourites, export, and a library that survives kills, read-only folders and
// versions it does not know.
#include "convert/fixtures.h"
#include "engine/convert/old_patches.h"
#include "engine/convert/svd.h"
#include "engine/library/fingerprint.h"
#include "engine/library/patch_library.h"
#include "engine/params/internal_waves.h"
#include "engine/sysex/models.h"
#include "library/library_test_util.h"
#include "open_library.h"
#include "support/dumps.h"
#include "support/named_patches.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using testing::PatchPlan;
using testing::PlannedBank;
using testing::PlannedPatch;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

using testing::OpenOrDie;

// Row order is kept, so an expectation on the names checks the order of a result as well as its
// contents.
std::vector<std::string> Names(const std::vector<LibraryRow>& rows) {
    std::vector<std::string> out;
    for (const LibraryRow& r : rows) {
        out.push_back(r.name);
    }
    return out;
}

// The limit of 1000 is far above the number of matches in the tests that call this, so they
// compare whole results, not a first page.
std::vector<std::string> Search(PatchLibrary& lib, const LibraryQuery& q) {
    return Names(lib.Search(q, 1000));
}

// The other conditions stay at their defaults, so the name is the only thing that narrows the
// search.
LibraryQuery Text(const std::string& text) {
    LibraryQuery q;
    q.text = text;
    return q;
}

// An XP-50 disk file whose patch block holds `count` patches drawn from `seed`.
Bytes SvdFile(int count, std::uint32_t seed) {
    // A patch is five records in a row, one common record and four tone records. The seed moves on
    // by one per record: for seed 77 the first patch draws from 77 to 81 and the second from 82 to
    // 86, so no two patches of a file share a seed.
    Bytes block;
    for (int i = 0; i < count; ++i) {
        for (int r = 0; r < 5; ++r) {
            const std::string_view layout = r == 0 ? kPatchCommonLayout : kPatchToneLayout;
            const Bytes packed = testing::PackRecord(
                layout, testing::RandomRecord(layout, seed + std::uint32_t(i * 5 + r)));
            block.insert(block.end(), packed.begin(), packed.end());
        }
    }
    return testing::MakeSvdFile({{"PATaXP50", block}});
}

// Cuts a run of equally long patches into copies. A remainder shorter than `length` is dropped,
// and `length` must not be zero, or `at` would never advance.
std::vector<Bytes> Patches(ByteView run, std::size_t length) {
    std::vector<Bytes> out;
    for (std::size_t at = 0; at + length <= run.size(); at += length) {
        out.emplace_back(run.begin() + std::ptrdiff_t(at),
                         run.begin() + std::ptrdiff_t(at + length));
    }
    return out;
}

// The entries of `names` and `categories` belong together by index. Tests count on these values:
// category 1 is shared by exactly two patches, and the seeds 0, 10 to 90 leave room for other
// plans that must be new sounds.
std::vector<PatchPlan> TenPlans() {
    std::vector<PatchPlan> plans;
    const char* names[] = {"Warm Pad",  "Grand Piano", "Piano Bright", "Synth Bass", "Strings 1",
                           "Sine Lead", "Brass Hit",   "Organ Jazz",   "Bell Pad",   "Choir Aah"};
    const int categories[] = {29, 1, 1, 13, 14, 23, 19, 6, 4, 30};
    for (int i = 0; i < 10; ++i) {
        // The seed is what makes the sounds differ. Patch 5, "Sine Lead", gets wave 45 of group 2,
        // and the others get the wave of group 1 numbered like their index, so a search for that
        // one wave can find only this patch.
        plans.push_back({names[i], categories[i], 10 * i, i == 5 ? 2 : 1, i == 5 ? 45 : i});
    }
    return plans;
}

// Imports a tree in which the same sounds occur in several formats, then checks the report, the
// stored places, the progress calls and a second import against each other.
TEST(LibraryImport, FolderOfEveryKindGivesEachSoundOnce) {
    TempDir dir;
    const fs::path in = dir.Path() / "patches";
    fs::create_directories(in / "disk" / "deeper");
    const Bytes bank = PlannedBank(TenPlans());
    WriteFile((in / "bank.syx").string(), bank);
    // The MIDI file carries the very messages of bank.syx, so its ten patches must add ten places
    // but no sound.
    WriteFile((in / "song.mid").string(), testing::MakeMidiFile(testing::SplitMessages(bank)));
    const Bytes svd = SvdFile(3, 77);
    WriteFile((in / "disk" / "XP50DISK.SVD").string(), svd);
    // Two of the disk's patches also as a SysEx file of the XP-50: the same sounds again.
    Bytes unpacked;
    // The count is asserted, not just expected, because xp[0] and xp[2] below are read without a
    // check of their own.
    ASSERT_EQ(UnpackSvd(SvdPatches, svd, unpacked), 3);
    // A patch unpacked from the disk is a run of 644 bytes, one byte shorter than the 645 of the
    // images the library hands out.
    const auto xp = Patches(unpacked, 644);
    Bytes two = xp[0];
    two.insert(two.end(), xp[2].begin(), xp[2].end());
    WriteFile((in / "disk" / "deeper" / "two.syx").string(), two);
    WriteFile((in / "old.syx").string(), testing::MakeOldPatches(1, 4));
    WriteFile((in / "notes.txt").string(),
              Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '\n'});

    // The library lies beside the imported folder and not inside it, so the walk over the folder
    // does not meet the database itself.
    auto lib = OpenOrDie(dir.File("library.db"));
    std::vector<ImportProgress> seen;
    ImportOptions options;
    options.progress = [&seen](const ImportProgress& p) { seen.push_back(p); };
    const ImportReport r = lib->Import({in.string()}, options);

    ASSERT_TRUE(r.committed) << r.error;
    EXPECT_EQ(r.filesFound, 6);
    EXPECT_EQ(r.filesUsed, 5);
    // Found counts each occurrence: bank, MIDI file, disk, two.syx and old.syx give 29. New counts
    // sounds: the MIDI file and two.syx repeat earlier ones, which leaves 17. notes.txt is found
    // but not used, hence 6 files against 5.
    EXPECT_EQ(r.patchesFound, 10 + 10 + 3 + 2 + 4);
    EXPECT_EQ(r.patchesNew, 10 + 3 + 4);
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(r.problems[0].path, (in / "notes.txt").string());
    EXPECT_EQ(r.problems[0].reason, "not a SysEx, MIDI, XP-50 disk or model-46h file");

    const LibraryStats s = lib->Stats();
    EXPECT_EQ(s.patches, 17);
    EXPECT_EQ(s.names, 17);
    EXPECT_EQ(s.files, 5);
    EXPECT_EQ(s.places, 29);

    // Every place is kept: the bank's piano is also the MIDI file's second patch.
    const auto rows = lib->Search(Text("grand piano"), 10);
    ASSERT_EQ(rows.size(), 1u);
    const auto piano = lib->Patch(rows[0].id);
    ASSERT_TRUE(piano);
    ASSERT_EQ(piano->places.size(), 2u);
    EXPECT_EQ(piano->places[0].file, fs::canonical(in / "bank.syx").string());
    // Positions count from 1: "Grand Piano" is at index 1 of TenPlans and so is patch 2 of its
    // file.
    EXPECT_EQ(piano->places[0].position, 2);
    EXPECT_EQ(piano->places[0].model, SourceJV2080);
    EXPECT_EQ(piano->places[1].file, fs::canonical(in / "song.mid").string());
    EXPECT_EQ(piano->category, 1);
    EXPECT_EQ(piano->image.size(), 645u);
    // An image is five messages, a common one of 85 bytes and four tones of 140 bytes each: 85 + 4
    // * 140 = 645. Only the common message is checked here.
    EXPECT_TRUE(testing::IsValidRolandMessage(ByteView(piano->image).first(85)));

    // The disk's first patch, found on the disk and in the XP-50 file.
    LibraryQuery disk;
    // A source condition matches part of the file's name: "XP50DISK" finds the patches of
    // XP50DISK.SVD.
    disk.source = "XP50DISK";
    const auto fromDisk = lib->Search(disk, 10);
    ASSERT_EQ(fromDisk.size(), 3u);
    std::size_t withTwoPlaces = 0;
    for (const LibraryRow& row : fromDisk) {
        const auto p = lib->Patch(row.id);
        EXPECT_EQ(p->places[0].model, SourceXP50);
        withTwoPlaces += p->places.size() == 2 ? 1 : 0;
    }
    // two.syx repeats the first and third patch of the disk, so just the second has a single
    // place.
    EXPECT_EQ(withTwoPlaces, 2u);

    LibraryQuery old;
    old.source = "old.syx";
    const auto fromOld = lib->Search(old, 10);
    ASSERT_EQ(fromOld.size(), 4u);
    EXPECT_EQ(fromOld[0].firstModel, SourceOld80);

    // Progress before each file and once at the end; the files in name order.
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen.front().filesTotal, 6);
    EXPECT_EQ(seen.front().path, (in / "bank.syx").string());
    EXPECT_EQ(seen.back().filesDone, 6);
    EXPECT_EQ(seen.back().patchesFound, 29);

    // Importing again changes no count: the places of a file are found anew.
    const ImportReport again = lib->Import({in.string()});
    ASSERT_TRUE(again.committed);
    EXPECT_EQ(again.patchesNew, 0);
    EXPECT_EQ(again.namesNew, 0);
    const LibraryStats s2 = lib->Stats();
    EXPECT_EQ(s2.patches, 17);
    EXPECT_EQ(s2.places, 29);
    EXPECT_EQ(s2.files, 5);
}

// A patch in the old format says only which kind of board a wave is on, so the import asks the
// caller for the group. The test follows the answer into the stored wave reference.
TEST(LibraryImport, AModel46hWaveOfABoardGetsTheGroupTheUserNames) {
    TempDir dir;
    std::vector<Bytes> tones;
    for (int t = 0; t < 4; ++t) {
        tones.push_back(testing::OldToneData(1, static_cast<std::uint8_t>(t)));
    }
    tones[0][0] = 1; // tone 1 plays a wave of an expansion board
    // The wave number is split into two nibbles, high one first: 0x02 and 0x05 make 0x25, the
    // number the search below looks for.
    tones[0][1] = 0x02;
    tones[0][2] = 0x05;
    Bytes file = testing::MakeOldPatch(1, testing::OldCommonData(1), tones);
    // The second patch keeps the same number bytes but no longer points to a board, so it must
    // neither cause a question nor match the board query.
    tones[0][0] = 0;
    const Bytes plain = testing::MakeOldPatch(1, testing::OldCommonData(2), tones);
    file.insert(file.end(), plain.begin(), plain.end());
    WriteFile(dir.File("old.syx"), file);

    auto lib = OpenOrDie(dir.File("library.db"));
    std::vector<int> asked;
    ImportOptions options;
    options.askExternalWave = [&asked](int kind) {
        asked.push_back(kind);
        return 9;
    };
    const ImportReport r = lib->Import({dir.File("old.syx")}, options);
    ASSERT_TRUE(r.committed) << r.error;
    EXPECT_EQ(r.patchesNew, 2);
    // One question for kind 2, although the byte in the tone is 1: the callback is handed the
    // source value that WaveRef uses.
    EXPECT_EQ(asked, (std::vector<int>{2}));
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(r.problems[0].reason, "references to external waves found");
    // The problem is a notice about a file that was imported all the same, so `used` is set even
    // though the file appears among the problems.
    EXPECT_TRUE(r.problems[0].used);
    LibraryQuery board;
    // Source 2 is the kind that was asked about, 9 the group the callback answered, and 0x25 the
    // number from the tone. A match shows that the answer was stored with the patch.
    board.waves = std::vector<WaveRef>{{2, 9, 0x25}};
    const auto rows = lib->Search(board, 10);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].firstPosition, 1);
    EXPECT_EQ(SourceModelName(rows[0].firstModel), "JV-80");
}

TEST(LibraryImport, RenamedPatchIsOneSoundWithTwoNames) {
    TempDir dir;
    PatchPlan plan{"Warm Pad", 29, 3};
    // Name and category stay out of each other's way here: a.syx and b.syx share category and
    // seed, and differ in the name and in the second argument. They must count as one sound.
    WriteFile(dir.File("a.syx"), PlannedPatch(plan, 5));
    plan.name = "Pad Renamed";
    WriteFile(dir.File("b.syx"), PlannedPatch(plan, 9));
    // A JV-1080 patch of otherwise the same data is another sound: its category is gone.
    WriteFile(dir.File("c.syx"), testing::PlannedPatch1080(plan, 1));

    auto lib = OpenOrDie(dir.File("library.db"));
    const ImportReport r = lib->Import({dir.File("a.syx"), dir.File("b.syx"), dir.File("c.syx")});
    ASSERT_TRUE(r.committed) << r.error;
    EXPECT_EQ(r.patchesNew, 2);
    // Names are counted per sound: "Warm Pad" and "Pad Renamed" for the first, and "Pad Renamed"
    // once more for the JV-1080 sound, makes three.
    EXPECT_EQ(r.namesNew, 3);

    const auto warm = lib->Search(Text("warm"), 10);
    const auto renamed = lib->Search(Text("renamed"), 10);
    ASSERT_EQ(warm.size(), 1u);
    ASSERT_EQ(renamed.size(), 2u);
    EXPECT_EQ(warm[0].name, "Warm Pad");
    // Two sounds are called "Pad Renamed", so the row of the first one is picked by its id and not
    // by its place in the result.
    const auto same = std::find_if(renamed.begin(), renamed.end(),
                                   [&](const LibraryRow& x) { return x.id == warm[0].id; });
    ASSERT_NE(same, renamed.end());
    EXPECT_EQ(same->name, "Pad Renamed");
    EXPECT_EQ(same->fingerprint, warm[0].fingerprint);
    EXPECT_EQ(same->fingerprint.size(), 32u);

    const auto p = lib->Patch(warm[0].id);
    EXPECT_EQ(p->names, (std::vector<std::string>{"Warm Pad", "Pad Renamed"}));
    ASSERT_EQ(p->places.size(), 2u);
    EXPECT_EQ(p->places[0].name, "Warm Pad");
    EXPECT_EQ(p->places[1].name, "Pad Renamed");
    // "pad" finds the sound once, under the name that sorts first.
    const auto pads = lib->Search(Text("pad"), 10);
    // Both names of the first sound contain "pad" and "Pad Renamed" sorts before "Warm Pad", so it
    // is shown under that name. The other row is the JV-1080 sound, which has no other name.
    EXPECT_EQ(Names(pads), (std::vector<std::string>{"Pad Renamed", "Pad Renamed"}));
    EXPECT_EQ(lib->Count(Text("pad")), 2);
    const auto image = lib->ImageWithName(warm[0].id, renamed[0].rawName);
    EXPECT_EQ(image.size(), 645u);

    // A result names the file that calls it by the name it is shown under.
    for (const auto& [text, file] : {std::pair{"warm", "a.syx"}, std::pair{"renamed", "b.syx"}}) {
        const auto keys = lib->Order(Text(text), {});
        ASSERT_TRUE(keys);
        const auto rows = lib->Rows(*keys);
        const auto it = std::find_if(rows.begin(), rows.end(),
                                     [&](const LibraryRow& x) { return x.id == warm[0].id; });
        ASSERT_NE(it, rows.end()) << text;
        EXPECT_EQ(fs::path(it->firstFile).filename(), file) << text;
    }
}

// A library holding the ten patches of TenPlans.
class LibrarySearch : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir_.File("bank.syx"), PlannedBank(TenPlans()));
        lib_ = OpenOrDie(dir_.File("library.db"));
        ASSERT_TRUE(lib_->Import({dir_.File("bank.syx")}).committed);
    }
    // Looks the id up by a search for part of a name and takes the first hit, so the name passed
    // must not occur inside that of another patch that sorts ahead of it. Favourites sort ahead of
    // the rest. Without a hit it returns 0.
    std::int64_t IdOf(const std::string& name) {
        const auto rows = lib_->Search(Text(name), 1);
        return rows.empty() ? 0 : rows[0].id;
    }
    TempDir dir_;
    std::unique_ptr<PatchLibrary> lib_;
};

// Each case is run through both Search and Count, so the two cannot come to disagree about what
// matches.
TEST_F(LibrarySearch, ByAnyPartOfTheNameInAnyCase) {
    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases{
        {"piano", {"Grand Piano", "Piano Bright"}}, // the index: three letters and more
        {"PIANO", {"Grand Piano", "Piano Bright"}},
        {"pAd", {"Bell Pad", "Warm Pad"}},
        {"ss", {"Brass Hit", "Synth Bass"}}, // shorter texts are scanned
        {"z", {"Organ Jazz"}},
        {"d P", {"Grand Piano"}},
        {"Pad 1", {}},
        {"",
         {"Bell Pad", "Brass Hit", "Choir Aah", "Grand Piano", "Organ Jazz", "Piano Bright",
          "Sine Lead", "Strings 1", "Synth Bass", "Warm Pad"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Search(*lib_, Text(c.text)), c.names) << c.text;
        EXPECT_EQ(lib_->Count(Text(c.text)), static_cast<std::int64_t>(c.names.size())) << c.text;
    }
    // Pages of a result.
    const auto page = lib_->Search(Text(""), 3, 4);
    // A page is given as a limit and then an offset: offset 4 in the ten names above skips "Bell
    // Pad" to "Grand Piano", and the next three are handed over.
    EXPECT_EQ(Names(page), (std::vector<std::string>{"Organ Jazz", "Piano Bright", "Sine Lead"}));
}

// Goes through Order for the keys and Rows for their contents, as opposed to the Search helper
// above. A failed Order is reported with the library's error and gives an empty list, so that the
// test can carry on.
std::vector<std::string> Ordered(PatchLibrary& lib, const LibraryQuery& q, LibrarySort by,
                                 bool descending = false, bool favouritesFirst = false) {
    const auto keys = lib.Order(q, {by, descending, favouritesFirst});
    EXPECT_TRUE(keys.has_value()) << lib.LastError();
    return keys ? Names(lib.Rows(*keys)) : std::vector<std::string>{};
}

TEST_F(LibrarySearch, OrderedByEveryColumnEitherWay) {
    using V = std::vector<std::string>;
    const V byName = Search(*lib_, {});
    EXPECT_EQ(Ordered(*lib_, {}, LibrarySort::Name), byName);
    // Plain reversal is the right expectation only because the ten names are all different; equal
    // names would need a rule for ties.
    EXPECT_EQ(Ordered(*lib_, {}, LibrarySort::Name, true), V(byName.rbegin(), byName.rend()));
    // Equal categories go by name, whichever way the column goes.
    EXPECT_EQ(Ordered(*lib_, {}, LibrarySort::Category),
              (V{"Grand Piano", "Piano Bright", "Bell Pad", "Organ Jazz", "Synth Bass", "Strings 1",
                 "Brass Hit", "Sine Lead", "Warm Pad", "Choir Aah"}));
    // The categories run from 30 down to 1, but the two pianos of category 1 keep "Grand Piano"
    // before "Piano Bright". This is why the list is not the ascending one reversed.
    EXPECT_EQ(Ordered(*lib_, {}, LibrarySort::Category, true),
              (V{"Choir Aah", "Warm Pad", "Sine Lead", "Brass Hit", "Strings 1", "Synth Bass",
                 "Organ Jazz", "Bell Pad", "Grand Piano", "Piano Bright"}));
    // All from one file: by their position in it.
    EXPECT_EQ(Ordered(*lib_, {}, LibrarySort::FoundIn),
              (V{"Warm Pad", "Grand Piano", "Piano Bright", "Synth Bass", "Strings 1", "Sine Lead",
                 "Brass Hit", "Organ Jazz", "Bell Pad", "Choir Aah"}));
    // Patches without tags come last either way.
    ASSERT_TRUE(lib_->SetTag(IdOf("Warm Pad"), "b-side", true));
    ASSERT_TRUE(lib_->SetTag(IdOf("Synth Bass"), "a-side", true));
    const V untagged{"Bell Pad",   "Brass Hit",    "Choir Aah", "Grand Piano",
                     "Organ Jazz", "Piano Bright", "Sine Lead", "Strings 1"};
    V tagged{"Synth Bass", "Warm Pad"};
    tagged.insert(tagged.end(), untagged.begin(), untagged.end());
    EXPECT_EQ(Ordered(*lib_, {}, LibrarySort::Tags), tagged);
    // Only the two tagged patches trade places for the descending order; the untagged tail must
    // stay as it is.
    std::swap(tagged[0], tagged[1]);
    EXPECT_EQ(Ordered(*lib_, {}, LibrarySort::Tags, true), tagged);
    // Favourites first is a choice for every column; the favourite column puts them first.
    ASSERT_TRUE(lib_->SetFavourite(IdOf("Sine Lead"), true));
    EXPECT_EQ(Ordered(*lib_, {}, LibrarySort::Category, false, true).front(), "Sine Lead");
    // "Sine Lead" has category 23, and seven patches have a lower one, so without favourites first
    // it stands at index 7.
    EXPECT_EQ(Ordered(*lib_, {}, LibrarySort::Category, false, false)[7], "Sine Lead");
    EXPECT_EQ(Ordered(*lib_, {}, LibrarySort::Favourite).front(), "Sine Lead");
    // Descending turns the favourite column round, so the only favourite is now last. This differs
    // from the tags column, where rows without a value are last both ways.
    EXPECT_EQ(Ordered(*lib_, {}, LibrarySort::Favourite, true).back(), "Sine Lead");
    // The waves column goes by the text it shows.
    const auto keys = lib_->Order({}, {LibrarySort::Waves, false, false});
    ASSERT_TRUE(keys);
    const auto rows = lib_->Rows(*keys);
    ASSERT_EQ(rows.size(), 10u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // Neighbours may be equal, hence no strict comparison. Names are folded before comparing
        // because the order ignores case, and `at(0)` throws if a row came back without a wave.
        EXPECT_LE(FoldForSearch(WaveRefName(rows[i - 1].waves.at(0), nullptr)),
                  FoldForSearch(WaveRefName(rows[i].waves.at(0), nullptr)));
    }
    // The conditions of a search hold in every order; a page anywhere is read by its keys.
    EXPECT_EQ(Ordered(*lib_, Text("pad"), LibrarySort::Category, true),
              (V{"Warm Pad", "Bell Pad"}));
    LibraryQuery pianos;
    pianos.category = 1;
    EXPECT_EQ(Ordered(*lib_, pianos, LibrarySort::Name, true), (V{"Piano Bright", "Grand Piano"}));
    const auto all = lib_->Order({}, {});
    ASSERT_TRUE(all);
    // Rows is given the last key alone, without those before it, and must still find its row.
    // "Warm Pad" is last whether or not the favourite "Sine Lead" is moved to the front.
    EXPECT_EQ(Names(lib_->Rows({all->back()})), V{byName.back()});
}

// Every order a result list can take, as the keys of its rows.
std::vector<std::vector<LibraryKey>> EveryOrder(PatchLibrary& lib, const LibraryQuery& q) {
    std::vector<std::vector<LibraryKey>> out;
    // Runs through the columns by number, from 0 to `Tags`, so it covers a column only if its
    // value lies in that range. A column added after `Tags` needs a new upper bound here.
    for (int by = 0; by <= static_cast<int>(LibrarySort::Tags); ++by) {
        for (const bool descending : {false, true}) {
            for (const bool favouritesFirst : {false, true}) {
                const auto keys =
                    lib.Order(q, {static_cast<LibrarySort>(by), descending, favouritesFirst});
                EXPECT_TRUE(keys.has_value()) << lib.LastError();
                // A failed order still adds an empty list, which keeps the lists of two libraries
                // lined up index by index when they are compared.
                out.push_back(keys.value_or(std::vector<LibraryKey>{}));
            }
        }
    }
    return out;
}

// The orders kept between calls follow every change, whether this library made it (marks and
// tags are followed where they are kept, the rest read anew) or another program did: each is
// the order a library opened afresh finds, and so is the count.
TEST_F(LibrarySearch, OrdersFollowEveryChange) {
    const std::string path = dir_.File("library.db");
    // A second connection to the same file, opened before any change and kept open, plays the
    // other program.
    auto other = OpenOrDie(path);
    WriteFile(dir_.File("more.syx"), PlannedBank({{"Warm Pad 2", 29, 200}, {"Zither", 7, 201}}));
    // The order of the changes matters: "Zither" exists only after the import elsewhere, and the
    // marks cleared later must have been set earlier. Each lambda looks its id up when it runs, so
    // it sees the library as the previous changes left it.
    const std::vector<std::pair<std::string, std::function<bool()>>> changes{
        {"a favourite", [&] { return lib_->SetFavourite(IdOf("Synth Bass"), true); }},
        {"another", [&] { return lib_->SetFavourite(IdOf("Bell Pad"), true); }},
        {"one cleared", [&] { return lib_->SetFavourite(IdOf("Synth Bass"), false); }},
        {"a tag", [&] { return lib_->SetTag(IdOf("Choir Aah"), "vox", true); }},
        {"another tag", [&] { return lib_->SetTag(IdOf("Brass Hit"), "loud", true); }},
        {"a tag off", [&] { return lib_->SetTag(IdOf("Choir Aah"), "vox", false); }},
        {"a favourite elsewhere", [&] { return other->SetFavourite(IdOf("Sine Lead"), true); }},
        {"a tag elsewhere", [&] { return other->SetTag(IdOf("Sine Lead"), "aaa", true); }},
        {"an import elsewhere", [&] { return other->Import({dir_.File("more.syx")}).committed; }},
        {"a removal", [&] { return lib_->Remove({IdOf("Organ Jazz")}); }},
        {"a favourite after", [&] { return lib_->SetFavourite(IdOf("Zither"), true); }},
    };
    // Without this first pass the orders would be read only after the first change, and nothing
    // kept from before it would be put to the test. "pad" is left out here, so its orders are
    // first asked for after a change.
    for (const LibraryQuery& q : {LibraryQuery{}, Text("a")}) {
        (void)EveryOrder(*lib_, q); // the orders are kept from here on
    }
    for (const auto& [what, change] : changes) {
        ASSERT_TRUE(change()) << what << ": " << lib_->LastError() << other->LastError();
        // Opened anew after every change, this library has nothing kept from earlier calls and so
        // serves as the reference.
        auto fresh = OpenOrDie(path);
        for (const LibraryQuery& q : {LibraryQuery{}, Text("a"), Text("pad")}) {
            EXPECT_EQ(EveryOrder(*lib_, q), EveryOrder(*fresh, q))
                << what << ", \"" << q.text << "\"";
            EXPECT_EQ(lib_->Count(q), fresh->Count(q)) << what << ", \"" << q.text << "\"";
        }
        // Count and Order work separately, so the number shown for a search is also checked
        // against the length of its list.
        EXPECT_EQ(lib_->Count(Text("a")), std::int64_t(lib_->Order(Text("a"), {})->size()));
    }
}

// A result shown under a name that no file calls it by takes its place in the Found In order
// from the first file of its sound, among the same files as every other result.
TEST(LibrarySearchOrder, FoundInGoesByTheFileShownWhereverItComesFrom) {
    TempDir dir;
    const PatchPlan one{"One", 0, 1};
    const PatchPlan two{"Two", 0, 2};
    WriteFile(dir.File("b.syx"), PlannedBank({one}));
    WriteFile(dir.File("c.syx"), PlannedBank({two}));
    WriteFile(dir.File("a.syx"), PlannedBank({{"Uno", 0, 1}})); // the first sound, renamed
    auto lib = OpenOrDie(dir.File("library.db"));
    // Imported one by one so that b.syx and not a.syx is the first file of the first sound. a.syx
    // sorts first by name but calls the sound "Uno", which is not the name shown.
    for (const char* file : {"b.syx", "c.syx", "a.syx"}) {
        ASSERT_TRUE(lib->Import({dir.File(file)}).committed) << file;
    }
    // The second sound received under a name of its own: no file calls it so.
    ASSERT_TRUE(
        lib->Capture(PlannedBank({{"Dos", 0, 2}}), SightingKind::Received, "", 1).committed);
    for (const bool descending : {false, true}) {
        const auto keys = lib->Order(Text("o"), {LibrarySort::FoundIn, descending, false});
        ASSERT_TRUE(keys);
        const auto rows = lib->Rows(*keys);
        std::vector<std::string> shown;
        for (const LibraryRow& r : rows) {
            shown.push_back(r.name + " " + fs::path(r.firstFile).filename().string());
        }
        using V = std::vector<std::string>;
        // Were the missing file of "Dos" sorted as empty text, it would come before b.syx when
        // ascending, and these two lists would be swapped.
        const V expected = descending ? V{"Dos c.syx", "One b.syx"} : V{"One b.syx", "Dos c.syx"};
        EXPECT_EQ(shown, expected);
    }
}

TEST_F(LibrarySearch, ByCategoryWaveSourceAndTheirCombination) {
    LibraryQuery q;
    q.category = 1;
    EXPECT_EQ(Search(*lib_, q), (std::vector<std::string>{"Grand Piano", "Piano Bright"}));
    // The category is still set, so the text narrows it further: conditions in one query must all
    // hold.
    q.text = "bright";
    EXPECT_EQ(Search(*lib_, q), (std::vector<std::string>{"Piano Bright"}));
    EXPECT_EQ(lib_->Count(q), 1);
    // A category can be given by name in any case or by number; what is neither gives no value,
    // not a default category.
    EXPECT_EQ(ParseCategory("ac. piano"), 1);
    EXPECT_EQ(ParseCategory("29"), 29);
    EXPECT_EQ(ParseCategory("Kazoo"), std::nullopt);
    EXPECT_EQ(CategoryText(29), "Soft Pad");

    // Checks the assumption behind TenPlans first: if wave 45 of group 2 had another name, the
    // searches below would fail for a misleading reason.
    ASSERT_EQ(InternalWaves(2, 45), "Sine");
    LibraryQuery wave;
    wave.waves = FindWaves("sine", nullptr);
    EXPECT_NE(std::find(wave.waves->begin(), wave.waves->end(), WaveRef{0, 2, 45}),
              wave.waves->end());
    // FindWaves may return several waves whose name contains "sine"; a patch matches if it plays
    // one of them.
    EXPECT_EQ(Search(*lib_, wave), (std::vector<std::string>{"Sine Lead"}));
    const auto row = lib_->Search(wave, 1);
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].waves, (std::vector<WaveRef>{{0, 2, 45}})); // tones 2-4 are off
    EXPECT_EQ(WaveRefName(row[0].waves[0], nullptr), "Sine");
    // The list is set but has no entries, which must find nothing. A query whose wave list is not
    // set at all has no wave condition and finds everything.
    wave.waves = FindWaves("no such wave", nullptr);
    EXPECT_TRUE(Search(*lib_, wave).empty());
    EXPECT_EQ(lib_->Count(wave), 0);

    LibraryQuery source;
    source.source = "bank.syx";
    EXPECT_EQ(lib_->Count(source), 10);
    source.source = "other.syx";
    EXPECT_EQ(lib_->Count(source), 0);
}

TEST_F(LibrarySearch, TagsAndFavouritesSetAndCleared) {
    const std::int64_t bass = IdOf("Synth Bass");
    const std::int64_t warm = IdOf("Warm Pad");
    // The first spelling of a tag is the one kept: "Live Set" is stored, and adding "live set" to
    // another patch joins the same tag. Tags and AllTags therefore show a single entry in the
    // first form.
    ASSERT_TRUE(lib_->SetTag(bass, "Live Set", true));
    ASSERT_TRUE(lib_->SetTag(warm, "live set", true)); // the same tag in another case
    ASSERT_TRUE(lib_->SetTag(warm, "Ambient", true));
    ASSERT_TRUE(lib_->SetTag(warm, "Ambient", true)); // twice is once
    // A tag of blanks only is refused, so a false result here is the expected outcome and nothing
    // is stored.
    EXPECT_FALSE(lib_->SetTag(warm, "  ", true));
    EXPECT_EQ(lib_->Tags(warm), (std::vector<std::string>{"Ambient", "Live Set"}));
    EXPECT_EQ(lib_->AllTags(), (std::vector<std::string>{"Ambient", "Live Set"}));

    LibraryQuery tagged;
    tagged.tag = "LIVE SET";
    EXPECT_EQ(Search(*lib_, tagged), (std::vector<std::string>{"Synth Bass", "Warm Pad"}));
    // Clearing ignores case too, and takes the tag from this patch alone; "Warm Pad" still carries
    // it.
    ASSERT_TRUE(lib_->SetTag(bass, "live set", false));
    EXPECT_EQ(Search(*lib_, tagged), (std::vector<std::string>{"Warm Pad"}));

    // Favourites first, each group in name order.
    ASSERT_TRUE(lib_->SetFavourite(IdOf("Warm Pad"), true));
    ASSERT_TRUE(lib_->SetFavourite(IdOf("Organ Jazz"), true));
    // "Strings 1" is the only patch without an "a". The two favourites lead in name order, and the
    // other seven follow in name order.
    EXPECT_EQ(
        Search(*lib_, Text("a")),
        (std::vector<std::string>{"Organ Jazz", "Warm Pad", "Bell Pad", "Brass Hit", "Choir Aah",
                                  "Grand Piano", "Piano Bright", "Sine Lead", "Synth Bass"}));
    LibraryQuery favourites;
    favourites.favouritesOnly = true;
    EXPECT_EQ(Search(*lib_, favourites), (std::vector<std::string>{"Organ Jazz", "Warm Pad"}));
    EXPECT_EQ(lib_->Count(favourites), 2);
    // With a limit of one the favourite must still come first, so favourites have to be sorted
    // ahead before the limit is applied.
    const auto first = lib_->Search(Text(""), 1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].favourite);
    ASSERT_TRUE(lib_->SetFavourite(IdOf("Organ Jazz"), false));
    EXPECT_EQ(Search(*lib_, favourites), (std::vector<std::string>{"Warm Pad"}));
    // No patch has this id, and setting a mark on it must fail instead of quietly doing nothing.
    EXPECT_FALSE(lib_->SetFavourite(999999, true));
}

// One sound under twenty names, beside another: pages count sounds, not names, both when the
// matches are walked in name order and when they are fetched and sorted.
TEST(LibrarySearchText, ASoundOfManyNamesShowsOnce) {
    TempDir dir;
    std::vector<PatchPlan> plans;
    for (int i = 1; i <= 20; ++i) {
        // The leading zero makes the order of the text the order of the numbers, and the shared
        // seed 5 makes all twenty plans one sound.
        plans.push_back({"Pad " + std::string(i < 10 ? "0" : "") + std::to_string(i), 0, 5});
    }
    plans.push_back({"Pad 99", 0, 6});
    for (int i = 0; i < 60; ++i) {
        plans.push_back({"Other " + std::to_string(i), 0, 7 + i}); // "pad" is rare now
    }
    WriteFile(dir.File("many.syx"), PlannedBank(plans));
    auto lib = OpenOrDie(dir.File("library.db"));
    ASSERT_TRUE(lib->Import({dir.File("many.syx")}).committed);
    EXPECT_EQ(lib->Stats().patches, 62);
    // Three letters can use the index while two are scanned, so "pad" and "pa" take different
    // paths to the same result.
    for (const std::string text : {"pad", "pa", "PAD"}) {
        const auto all = Search(*lib, Text(text));
        const auto second = Names(lib->Search(Text(text), 1, 1));
        EXPECT_EQ(all, (std::vector<std::string>{"Pad 01", "Pad 99"})) << text;
        EXPECT_EQ(second, (std::vector<std::string>{"Pad 99"})) << text;
        EXPECT_EQ(lib->Count(Text(text)), 2) << text;
    }
    // "o" matches most names: they are walked in order.
    EXPECT_EQ(Names(lib->Search(Text("other"), 2, 59)), (std::vector<std::string>{"Other 9"}));
}

// Everything a result row holds, as one line.
std::string RowText(const LibraryRow& r) {
    std::string out = std::to_string(r.id) + " " + std::to_string(r.nameId) + " " +
                      std::string(r.rawName.begin(), r.rawName.end()) + "|" + r.name + "|" +
                      std::to_string(r.category) + " " + r.fingerprint + " " +
                      (r.favourite ? "*" : "-");
    for (const WaveRef& w : r.waves) {
        out += " " + std::to_string(w.source) + "." + std::to_string(w.group) + "." +
               std::to_string(w.number);
    }
    out += " " + r.firstFile + ":" + std::to_string(r.firstPosition) + ":" +
           std::to_string(r.firstModel);
    for (const std::string& t : r.tags) {
        out += " #" + t;
    }
    return out;
}

// Results read a page at a time are the results read at once, page boundaries falling between
// equal names (three sounds under each "Pad N"; "PAD 7", "pad 7" and "Pad 7" fold alike), in a
// sound of several names and among favourites; in every search mode (everything, a scan of
// the folded names, the trigram index walked in order since "pad" is in most names, and few
// matches fetched and sorted).
TEST(LibrarySearchPages, PagedResultsAreTheWholeResultsInOrder) {
    TempDir dir;
    std::vector<PatchPlan> plans;
    // Number k becomes a pair of category and seed, k / 128 and k % 128, so each k gives its own
    // sound although seeds repeat after 128. For example, k = 300 is category 2 with seed 44.
    const auto sound = [](int k, const std::string& name) {
        return PatchPlan{name, k / 128, k % 128, 1 + k % 2, k % 50};
    };
    int sounds = 0;
    for (int i = 0; i < 2100; ++i) {
        plans.push_back(sound(sounds++, "Pad " + std::to_string(i % 700)));
    }
    for (const char* name : {"PAD 7", "pad 7", "Pad 7", "Zed", "zed"}) {
        plans.push_back(sound(sounds++, name));
    }
    // One sound under three names, the first of them sorting late.
    for (const char* name : {"Zzz", "Pad 3", "Echo"}) {
        // `sounds` is not advanced inside this loop, so the three names share one k and fall on
        // one sound; it is counted once afterwards.
        plans.push_back(sound(sounds, name));
    }
    ++sounds;
    // Banks of 100, in file name order as the import reads them.
    fs::create_directories(dir.Path() / "banks");
    for (std::size_t at = 0; at < plans.size(); at += 100) {
        const std::vector<PatchPlan> bank(plans.begin() + std::ptrdiff_t(at),
                                          plans.begin() +
                                              std::ptrdiff_t(std::min(plans.size(), at + 100)));
        char name[32];
        // Three digits keep the 22 files in numeric order when they are sorted by name. The ids
        // assumed below depend on the plans being imported in exactly this sequence.
        std::snprintf(name, sizeof name, "%03zu.syx", at / 100);
        WriteFile((dir.Path() / "banks" / name).string(), PlannedBank(bank));
    }
    auto lib = OpenOrDie(dir.File("library.db"));
    ASSERT_TRUE(lib->Import({(dir.Path() / "banks").string()}).committed);
    // Must hold before going on: the expected ids are computed from the plans, and a merged or
    // lost sound would shift all that follow.
    ASSERT_EQ(lib->Stats().patches, sounds);
    // Sounds and names are numbered as first found: patch k + 1 is sound k, name i + 1 plan i.
    const std::set<std::int64_t> favourites{5, 705, 2101};
    for (const std::int64_t id : favourites) {
        ASSERT_TRUE(lib->SetFavourite(id, true));
    }

    for (const std::string text : {"", "a", "pad", "pad 7", "ze", "echo"}) {
        // The order worked out from the plans: favourites, then by folded name, by the name's
        // bytes, by the order names were found; each sound under its first matching name.
        struct Expected {
            bool favourite;
            std::string fold, name;
            std::int64_t nameId, patch;
        };
        std::vector<Expected> names;
        std::map<int, std::int64_t> patchOfSound;
        for (std::size_t i = 0; i < plans.size(); ++i) {
            const PatchPlan& plan = plans[i];
            // Reverses `sound`: seed plus 128 times category gives k back, and patch ids start at
            // 1.
            const int k = plan.seed + 128 * plan.category;
            const std::int64_t patch = std::int64_t(k) + 1;
            const std::string fold = FoldForSearch(plan.name);
            if (fold.find(FoldForSearch(text)) != std::string::npos) {
                std::string padded = plan.name;
                // The bytes compared are those of the twelve-character name field, which is filled
                // up with spaces. The folded text is taken from the name without them.
                padded.resize(12, ' ');
                names.push_back(
                    {favourites.count(patch) > 0, fold, padded, std::int64_t(i) + 1, patch});
            }
        }
        std::sort(names.begin(), names.end(), [](const Expected& a, const Expected& b) {
            // `favourite` is swapped between the two sides so that true sorts first, while the
            // rest ascends. Among names that fold to "pad 7", bytes decide: "PAD 7", then "Pad 7",
            // then "pad 7"; equal bytes go by name id.
            return std::tie(b.favourite, a.fold, a.name, a.nameId) <
                   std::tie(a.favourite, b.fold, b.name, b.nameId);
        });
        std::vector<LibraryKey> expected;
        std::set<std::int64_t> shown;
        for (const Expected& e : names) {
            // The insertion succeeds only for the first matching name of a sound, so later names
            // of it are skipped. In a search that matches all names, the sound called "Zzz", "Pad
            // 3" and "Echo" appears under "Echo".
            if (shown.insert(e.patch).second) {
                expected.push_back({e.patch, e.nameId});
            }
        }
        // Two empty lists would agree with each other, so a text that matches nothing would test
        // nothing.
        ASSERT_FALSE(expected.empty()) << text;

        // Every row whole: in one page, each comes from one query; in small pages, past the
        // first few thousand the rest is read from passes over the tables. Both give the same.
        std::vector<std::string> whole;
        // 5000 comes first because it exceeds the 2106 sounds: the whole result fits one page, and
        // its rows become the reference for the smaller pages. Odd sizes such as 3 and 7 move the
        // page boundaries into groups of equal names.
        for (const int pageSize : {5000, 1, 2, 3, 7, 700}) {
            std::vector<LibraryKey> got;
            std::vector<std::string> rows;
            ASSERT_TRUE(lib->SearchEach(
                Text(text),
                [&](const LibraryRow& r) {
                    got.push_back({r.id, r.nameId});
                    rows.push_back(RowText(r));
                    return true;
                },
                pageSize))
                << lib->LastError();
            EXPECT_EQ(got, expected) << "\"" << text << "\", pages of " << pageSize;
            if (whole.empty()) {
                whole = rows;
            } else {
                EXPECT_EQ(rows, whole) << "\"" << text << "\", pages of " << pageSize;
            }
        }
        // Search's own pages, by offset, put together.
        std::vector<LibraryKey> byOffset;
        // A page shorter than 250 ends the loop. For 2106 rows that is the ninth, with 106; a
        // total that is a multiple of 250 would need one more, empty page.
        for (int offset = 0;; offset += 250) {
            const auto rows = lib->Search(Text(text), 250, offset);
            for (const LibraryRow& r : rows) {
                byOffset.push_back({r.id, r.nameId});
            }
            if (rows.size() < 250) {
                break;
            }
        }
        EXPECT_EQ(byOffset, expected) << "\"" << text << "\"";
        EXPECT_EQ(lib->Count(Text(text)), std::int64_t(expected.size())) << "\"" << text << "\"";
    }

    // Stopping early hands over no more rows.
    int handed = 0;
    // The fifth call returns false, in the middle of the third page of two, and no sixth row may
    // follow. Stopping like this is not an error, so SearchEach still returns true.
    ASSERT_TRUE(lib->SearchEach(
        Text("pad"), [&handed](const LibraryRow&) { return ++handed < 5; }, 2));
    EXPECT_EQ(handed, 5);
}

// A library of more than a page of results with equal folded names ("PAD 7", "pad 7" and
// "Pad 7"; three sounds under each "Pad N"), a sound of several names whose first sorts late,
// and favourites, one of them among the equal names.
class LibraryFirstPage : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<PatchPlan> plans;
        const auto sound = [](int k, const std::string& name) {
            return PatchPlan{name, k / 128, k % 128, 1 + k % 2, k % 50};
        };
        int sounds = 0;
        for (int i = 0; i < 300; ++i) {
            plans.push_back(sound(sounds++, "Pad " + std::to_string(i % 100)));
        }
        for (const char* name : {"PAD 7", "pad 7", "Pad 7"}) {
            plans.push_back(sound(sounds++, name));
        }
        for (const char* name : {"Zzz", "Pad 3", "Echo"}) {
            // `sounds` stays the same here, so these three names belong to the last sound, patch
            // 304.
            plans.push_back(sound(sounds, name));
        }
        fs::create_directories(dir_.Path() / "banks");
        for (std::size_t at = 0; at < plans.size(); at += 100) {
            const std::vector<PatchPlan> bank(plans.begin() + std::ptrdiff_t(at),
                                              plans.begin() +
                                                  std::ptrdiff_t(std::min(plans.size(), at + 100)));
            // Plain numbers sort correctly as file names only while there are at most ten banks;
            // here there are four. More plans would need padded numbers, or the ids below would no
            // longer fit.
            WriteFile((dir_.Path() / "banks" / (std::to_string(at / 100) + ".syx")).string(),
                      PlannedBank(bank));
        }
        lib_ = OpenOrDie(Db());
        ASSERT_TRUE(lib_->Import({(dir_.Path() / "banks").string()}).committed);
        // Patches 5 and 105 are both "Pad 4", 302 is "pad 7" among its equals, and 304 is the
        // sound of three names, which is shown under "Echo".
        for (const std::int64_t id : {5, 105, 302, 304}) {
            ASSERT_TRUE(lib_->SetFavourite(id, true));
        }
    }
    std::string Db() const { return dir_.File("library.db"); }
    TempDir dir_;
    std::unique_ptr<PatchLibrary> lib_;
};

// The first page read from the names' index is the first page of the whole order, and the
// count its length, favourites first or not, for every patch or the favourites alone; any
// other list is left to Order.
TEST_F(LibraryFirstPage, IsTheStartOfTheWholeOrder) {
    LibraryQuery favourites;
    favourites.favouritesOnly = true;
    for (const LibraryQuery& q : {LibraryQuery{}, favourites}) {
        for (const bool favouritesFirst : {true, false}) {
            const LibraryOrder order{LibrarySort::Name, false, favouritesFirst};
            auto fresh = OpenOrDie(Db());
            // The reference comes from its own connection, because asking `lib` for the whole
            // order would load what FirstPage is meant to do without.
            const auto whole = fresh->Order(q, order);
            ASSERT_TRUE(whole) << fresh->LastError();
            for (const int rows : {1, 2, 3, 150, 256, 400}) {
                auto lib = OpenOrDie(Db()); // nothing read yet, as a window opening
                const auto first = lib->FirstPage(q, order, rows);
                ASSERT_TRUE(first) << lib->LastError();
                const std::vector<LibraryKey> expected(
                    whole->begin(),
                    whole->begin() + std::min<std::ptrdiff_t>(rows, std::ssize(*whole)));
                EXPECT_EQ(first->keys, expected) << rows << " rows, " << favouritesFirst;
                EXPECT_EQ(first->count, std::ssize(*whole)) << rows << " rows";
                // FirstPage must not have loaded the whole order to get its answer, or a window
                // opening would wait for it after all.
                EXPECT_FALSE(lib->OrderReady());
            }
        }
    }
    LibraryQuery category;
    category.category = 1;
    const std::vector<std::pair<LibraryQuery, LibraryOrder>> others{
        {Text("pad"), {}},
        {category, {}},
        {{}, {LibrarySort::Name, true, true}},
        {{}, {LibrarySort::Category, false, true}},
        {{}, {LibrarySort::Favourite, false, false}},
    };
    for (const auto& [q, order] : others) {
        // No value means that this shortcut does not serve the list, not that the list is empty;
        // the caller then has to go through Order.
        EXPECT_FALSE(lib_->FirstPage(q, order, 256)) << q.text;
    }
}

// The order read on a worker is the one Order reads itself; a change made after the worker read
// the library, by another connection or by this one, is never hidden by it.
TEST_F(LibraryFirstPage, TheOrderReadMeanwhileIsTakenOnlyWhileItHoldsTheLibrary) {
    auto lib = OpenOrDie(Db());
    auto other = OpenOrDie(Db());
    // Starts the reading and blocks until its callback has run, so the next step always comes
    // after the worker has read the library. The flag covers a callback that runs before the wait
    // begins, and wake-ups without cause.
    const auto prepared = [&lib] {
        std::mutex m;
        std::condition_variable cv;
        bool ready = false;
        lib->PrepareOrder([&] {
            const std::lock_guard lock(m);
            ready = true;
            // Notified with the lock still held: the waiting thread cannot return, and so destroy
            // `cv`, until the callback has let go of `m`.
            cv.notify_all();
        });
        std::unique_lock lock(m);
        cv.wait(lock, [&ready] { return ready; });
    };
    // Compares with a library opened just now. Calling Order is also what takes over the worker's
    // result, which is why OrderReady is expected to be true only after it.
    const auto same = [&](const std::string& what) {
        auto fresh = OpenOrDie(Db());
        for (const bool favouritesFirst : {true, false}) {
            const LibraryOrder order{LibrarySort::Name, false, favouritesFirst};
            EXPECT_EQ(lib->Order({}, order), fresh->Order({}, order)) << what;
        }
        EXPECT_EQ(lib->Order({}, {LibrarySort::Tags, true, true}),
                  fresh->Order({}, {LibrarySort::Tags, true, true}))
            << what;
        EXPECT_TRUE(lib->OrderReady()) << what;
    };
    prepared();
    // The worker is done, but its result is not in use until Order has checked that it still
    // describes the library.
    EXPECT_FALSE(lib->OrderReady());
    same("nothing changed");
    lib->PrepareOrder({}); // kept already: nothing to read
    const std::vector<std::pair<std::string, std::function<bool()>>> changes{
        {"a favourite elsewhere", [&] { return other->SetFavourite(1, true); }},
        {"a removal elsewhere",
         [&] {
             return other->Remove({2, 3});
         }},
        {"a favourite here", [&] { return lib->SetFavourite(7, true); }},
        {"a removal here", [&] { return lib->Remove({8}); }},
    };
    for (const auto& [what, change] : changes) {
        // Another connection's change makes the kept order stale, so a new one is read.
        ASSERT_TRUE(other->SetTag(9, what, true));
        prepared();
        // The change falls between the worker's reading and the next Order. This is the moment at
        // which an outdated order could be taken for a current one.
        ASSERT_TRUE(change()) << what;
        same(what);
    }
}

// Names and search texts that look like SQL or search syntax are only ever text.
TEST(LibrarySearchText, QuotesAndSqlAreFoundLiterally) {
    TempDir dir;
    const std::vector<std::string> names{"O'Brien", "a\"b",      "x'; DROP --", "50% off",
                                         "A_B",     "NEAR(x y)", "pad*",        "Plain"};
    std::vector<PatchPlan> plans;
    for (std::size_t i = 0; i < names.size(); ++i) {
        plans.push_back({names[i], 0, int(i) * 3});
    }
    WriteFile(dir.File("odd.syx"), PlannedBank(plans));
    auto lib = OpenOrDie(dir.File("library.db"));
    ASSERT_TRUE(lib->Import({dir.File("odd.syx")}).committed);
    const struct {
        std::string text;
        std::vector<std::string> found;
    } cases[] = {
        {"'", {"O'Brien", "x'; DROP --"}},
        {"o'b", {"O'Brien"}},
        {"\"", {"a\"b"}},
        {"a\"b", {"a\"b"}},
        {"'; DROP", {"x'; DROP --"}},
        {"' OR 1=1 --", {}},
        {"%", {"50% off"}},
        {"_", {"A_B"}},
        {"% o", {"50% off"}},
        {"near(", {"NEAR(x y)"}},
        {"d*", {"pad*"}},
        {"*", {"pad*"}},
        {"x y)", {"NEAR(x y)"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Search(*lib, Text(c.text)), c.found) << c.text;
    }
    LibraryQuery tag;
    tag.tag = "' OR ''='";
    EXPECT_TRUE(Search(*lib, tag).empty());
    LibraryQuery source;
    source.source = "%";
    // No imported path contains a percent sign, so a match here could only come from treating it
    // as a wildcard.
    EXPECT_TRUE(Search(*lib, source).empty());
    // All eight sounds are still there after the texts with DROP in them were searched for.
    EXPECT_EQ(lib->Stats().patches, 8);
}

// Checks the addresses in an exported bank: whatever place a patch was imported from, the n-th one
// written is addressed to the n-th user patch.
TEST_F(LibrarySearch, ExportIsABankToUserPatchesOneToN) {
    testing::ScriptedDialogs dialogs;
    const std::string out = dir_.File("pads.syx");
    ASSERT_EQ(lib_->ExportBank(Text("pad"), out, dialogs), 2);
    const Bytes bank = ReadFile(out);
    ASSERT_EQ(bank.size(), 2u * 645);
    const std::vector<std::string> expected{"Bell Pad", "Warm Pad"};
    for (int n = 0; n < 2; ++n) {
        const ByteView patch = ByteView(bank).subspan(std::size_t(n) * 645, 645);
        // The address starts at byte 5 of a message: 0x11 selects the user patches and the next
        // byte is the patch number counted from 0. After the four address bytes the name begins,
        // at byte 9.
        EXPECT_EQ(patch[5], 0x11);
        EXPECT_EQ(patch[6], n);
        EXPECT_EQ(std::string(patch.begin() + 9, patch.begin() + 17), expected[std::size_t(n)]);
        for (std::size_t t = 0; t < 4; ++t) {
            const ByteView tone = patch.subspan(85 + t * 140, 140);
            EXPECT_EQ(tone[6], n);
            // The third address byte tells the tones apart: 0x10, 0x12, 0x14 and 0x16 for the four
            // tones of a patch.
            EXPECT_EQ(tone[7], 0x10 + 2 * t);
            // New addresses change the checksum of each message, so all five messages of a patch
            // are checked and not only the common one.
            EXPECT_TRUE(testing::IsValidRolandMessage(tone));
        }
        EXPECT_TRUE(testing::IsValidRolandMessage(patch.first(85)));
    }
    // A selection goes out in its own order.
    auto chosen = lib_->Search(Text("piano"), 10);
    ASSERT_EQ(chosen.size(), 2u);
    // Swapped out of name order, so that an export which sorted the rows again would be noticed.
    std::swap(chosen[0], chosen[1]);
    ASSERT_EQ(lib_->ExportBank(chosen, dir_.File("chosen.syx"), dialogs), 2);
    const Bytes two = ReadFile(dir_.File("chosen.syx"));
    ASSERT_EQ(two.size(), 2u * 645);
    EXPECT_EQ(std::string(two.begin() + 9, two.begin() + 21), "Piano Bright");
    EXPECT_EQ(std::string(two.begin() + 645 + 9, two.begin() + 645 + 20), "Grand Piano");
    EXPECT_EQ(two[645 + 6], 1);
    // Nothing found: nothing written, and the library's own file is never a destination.
    EXPECT_EQ(lib_->ExportBank(Text("zzz"), dir_.File("none.syx"), dialogs), 0);
    EXPECT_FALSE(fs::exists(dir_.File("none.syx")));
    const Bytes before = ReadFile(dir_.File("library.db"));
    EXPECT_EQ(lib_->ExportBank(Text(""), dir_.File("library.db"), dialogs), -1);
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_NE(dialogs.messages.back().find("library itself"), std::string::npos);
    // Compared byte by byte, since a refusal that came after the file had been opened for writing
    // would already have damaged it.
    EXPECT_EQ(ReadFile(dir_.File("library.db")), before);
}

// With 130 matches only the first 128 in name order fit a user bank. Numbers from 1000 on keep all
// names the same length, so name order is number order.
TEST(LibraryExport, AtMostOneBankOf128) {
    TempDir dir;
    std::vector<PatchPlan> plans;
    for (int i = 0; i < 130; ++i) {
        // Seeds repeat after 128; the category keeps the last two sounds apart.
        plans.push_back({"Pad " + std::to_string(1000 + i), i < 128 ? 0 : 5, i});
    }
    WriteFile(dir.File("first.syx"), PlannedBank({plans.begin(), plans.begin() + 128}));
    WriteFile(dir.File("rest.syx"), PlannedBank({plans.begin() + 128, plans.end()}));
    auto lib = OpenOrDie(dir.File("library.db"));
    ASSERT_TRUE(lib->Import({dir.File("first.syx"), dir.File("rest.syx")}).committed);
    EXPECT_EQ(lib->Count(Text("pad")), 130);
    testing::ScriptedDialogs dialogs;
    ASSERT_EQ(lib->ExportBank(Text("pad"), dir.File("bank.syx"), dialogs), 128);
    const Bytes bank = ReadFile(dir.File("bank.syx"));
    // The file ends exactly after patch 128, and the number in its address is 127.
    // IdentifyDumpArea then has to recognise a patch bank from this size alone.
    ASSERT_EQ(bank.size(), 128u * 645);
    EXPECT_EQ(bank[127 * 645 + 6], 127); // user patch 128
    int model = 0;
    EXPECT_EQ(IdentifyDumpArea(std::int64_t(bank.size()), model), AreaPatchBank);
}

// What a library holds, to compare before and after an import that must change nothing.
std::vector<std::string> Content(const std::string& path) {
    auto lib = OpenOrDie(path);
    std::vector<std::string> out;
    if (!lib) {
        return out;
    }
    const LibraryStats s = lib->Stats();
    out.push_back(std::to_string(s.patches) + "/" + std::to_string(s.names) + "/" +
                  std::to_string(s.files) + "/" + std::to_string(s.places));
    for (const LibraryRow& r : lib->Search(Text(""), 100000)) {
        out.push_back(r.name + " " + r.fingerprint + " " + r.firstFile);
    }
    return out;
}

// Three files of ten patches each, all new to a library that holds TenPlans.
fs::path ThreeBanks(const TempDir& dir) {
    fs::path more = dir.Path() / "more";
    fs::create_directories(more);
    for (int f = 0; f < 3; ++f) {
        std::vector<PatchPlan> plans;
        for (int i = 0; i < 10; ++i) {
            // Seeds 100 to 129 are clear of those in TenPlans. The last two come round to 0 and 1,
            // but seed 0 has category 29 there and 0 here, and seed 1 is not used there, so all
            // thirty are new sounds.
            plans.push_back(
                {"New " + std::to_string(f) + "-" + std::to_string(i), 0, 100 + 10 * f + i});
        }
        WriteFile((more / ("bank" + std::to_string(f) + ".syx")).string(), PlannedBank(plans));
    }
    return more;
}

TEST(LibraryFaults, AKilledImportLeavesTheLibraryAsBefore) {
    TempDir dir;
    const std::string db = dir.File("library.db");
    WriteFile(dir.File("bank.syx"), PlannedBank(TenPlans()));
    // The library is a temporary and is closed at the end of this statement, before its content is
    // noted.
    ASSERT_TRUE(OpenOrDie(db)->Import({dir.File("bank.syx")}).committed);
    const auto before = Content(db);
    const fs::path more = ThreeBanks(dir);

    // The child has stored two of the three files inside its transaction when it is killed.
    const bool killed = testing::RunAndKillWhenSignalled([&](const std::function<void()>& signal) {
        std::string error;
        // The child opens the library itself: a SQLite connection must not be carried from one
        // process into another.
        auto lib = PatchLibrary::Open(db, error);
        if (!lib) {
            return;
        }
        ImportOptions options;
        options.progress = [&signal](const ImportProgress& p) {
            // Progress is reported before each file, so at 2 the third file has not been started
            // and the import cannot have committed yet.
            if (p.filesDone == 2) {
                signal();
            }
        };
        (void)lib->Import({more.string()}, options);
    });
    // Makes sure that the process really was killed. Had it ended by itself, the import might have
    // finished, and the rest would prove nothing.
    ASSERT_TRUE(killed);
    EXPECT_TRUE(fs::exists(db + "-wal")); // the kill left the log behind, as a crash does

    // Opening the library here is also what recovers it from the log that was left behind.
    EXPECT_EQ(Content(db), before);
    sqlite3* raw = nullptr;
    // Looks at the file through SQLite directly, so that damage shows up even where the library's
    // own queries would not touch it.
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(raw);
    // And the same import, not killed, goes in whole.
    auto lib = OpenOrDie(db);
    const ImportReport r = lib->Import({more.string()});
    ASSERT_TRUE(r.committed) << r.error;
    // Ten sounds from before and thirty from the three banks: the killed attempt left nothing that
    // would make them count as known.
    EXPECT_EQ(lib->Stats().patches, 40);
}

TEST(LibraryFaults, ACancelledImportLeavesTheLibraryAsBefore) {
    TempDir dir;
    const std::string db = dir.File("library.db");
    WriteFile(dir.File("bank.syx"), PlannedBank(TenPlans()));
    ASSERT_TRUE(OpenOrDie(db)->Import({dir.File("bank.syx")}).committed);
    const auto before = Content(db);
    const fs::path more = ThreeBanks(dir);
    auto lib = OpenOrDie(db);
    std::atomic<bool> cancel{false};
    ImportOptions options;
    options.cancel = &cancel;
    options.progress = [&cancel](const ImportProgress& p) {
        // The flag is raised from inside the import itself, which makes the moment exact: two
        // files are stored and the third is still to come.
        if (p.filesDone == 2) {
            cancel = true;
        }
    };
    const ImportReport r = lib->Import({more.string()}, options);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.committed);
    // Two files had already been stored in the transaction, but the report must give what remains
    // after undoing them, which is nothing.
    EXPECT_EQ(r.patchesNew, 0);
    // Closed before the comparison, so that the content is read from the file as the cancelled
    // import left it.
    lib.reset();
    EXPECT_EQ(Content(db), before);
}

TEST(LibraryFaults, AReadOnlyFolderChangesNothing) {
    TempDir dir;
    const fs::path folder = dir.Path() / "ro";
    fs::create_directories(folder);
    const std::string db = (folder / "library.db").string();
    WriteFile(dir.File("bank.syx"), PlannedBank(TenPlans()));
    ASSERT_TRUE(OpenOrDie(db)->Import({dir.File("bank.syx")}).committed);
    const auto before = Content(db);
    const fs::path more = ThreeBanks(dir);
    const fs::path empty = dir.Path() / "ro-empty";
    fs::create_directories(empty);
    // Without write permission on the folder SQLite cannot create its log beside the library.
    // Everything that needs writing, even the three banks, is therefore prepared before this
    // point.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(empty, fs::perms::owner_read | fs::perms::owner_exec);

    // 0: refused at opening with a message naming the library; 1: opened; 2: no message.
    const int existing = testing::RunWithoutOverride([&]() {
        std::string error;
        auto lib = PatchLibrary::Open(db, error);
        if (lib) {
            const ImportReport r = lib->Import({more.string()});
            return r.committed ? 3 : 1;
        }
        return error.find(db) != std::string::npos && error.find("writable") != std::string::npos
                   ? 0
                   : 2;
    });
    const std::string fresh = (empty / "library.db").string();
    const int created = testing::RunWithoutOverride([&]() {
        std::string error;
        return PatchLibrary::Open(fresh, error) == nullptr && !error.empty() ? 0 : 1;
    });
    // The permissions are restored before anything is checked, because Content has to open the
    // library again and the folders must be removable afterwards.
    fs::permissions(folder, fs::perms::owner_all);
    fs::permissions(empty, fs::perms::owner_all);
    EXPECT_EQ(existing, 0);
    EXPECT_EQ(created, 0);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(Content(db), before);
}

TEST(LibraryFaults, AFullDiskLeavesTheLibraryAsBefore) {
    TempDir dir;
    const std::string db = dir.File("library.db");
    WriteFile(dir.File("bank.syx"), PlannedBank(TenPlans()));
    ASSERT_TRUE(OpenOrDie(db)->Import({dir.File("bank.syx")}).committed);
    const auto before = Content(db);
    const fs::path more = ThreeBanks(dir);
    // A database that may not grow behaves as one on a full disk.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* pages = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA page_count", -1, &pages, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(pages), SQLITE_ROW);
    const int count = sqlite3_column_int(pages, 0);
    sqlite3_finalize(pages);
    sqlite3_close(raw);
    // The limit is the present size, taking SQLite's default page of 4096 bytes, so the first page
    // that the import needs beyond it must fail.
    const std::int64_t limit = std::int64_t(count) * 4096;
    {
        // The block closes the library before Content opens it again.
        std::string error;
        auto lib = PatchLibrary::Open(db, error);
        ASSERT_NE(lib, nullptr) << error;
        ASSERT_TRUE(lib->SetSizeLimit(limit));
        const ImportReport r = lib->Import({more.string()});
        EXPECT_FALSE(r.committed);
        EXPECT_NE(r.error.find("full"), std::string::npos) << r.error;
    }
    EXPECT_EQ(Content(db), before);
}

// The version is kept in SQLite's user_version field, so raising it by one imitates a library of a
// later program without changing its tables.
TEST(LibraryOpen, ANewerLibraryIsRefusedAndLeftAlone) {
    TempDir dir;
    const std::string db = dir.File("library.db");
    ASSERT_TRUE(OpenOrDie(db));
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    const std::string newer = std::to_string(kLibrarySchemaVersion + 1);
    ASSERT_EQ(
        sqlite3_exec(raw, ("PRAGMA user_version=" + newer).c_str(), nullptr, nullptr, nullptr),
        SQLITE_OK);
    // Closing the last connection moves the log into the database file, so the bytes read next
    // already contain the raised version.
    sqlite3_close(raw);
    const Bytes before = ReadFile(db);
    std::string error;
    EXPECT_EQ(PatchLibrary::Open(db, error), nullptr);
    EXPECT_EQ(error, "The library " + db +
                         " was written by a newer version of Orvex (library version " + newer +
                         "; this version reads up to version " +
                         std::to_string(kLibrarySchemaVersion) + "). It has not been changed.");
    EXPECT_EQ(ReadFile(db), before);
}

// Covers a file that is no database, a database of another program and a folder; none of them may
// be changed by the attempt to open it.
TEST(LibraryOpen, WhatIsNoLibraryIsRefused) {
    TempDir dir;
    struct Case {
        std::string name;
        std::function<void(const std::string&)> make;
        std::string message;
    };
    const std::vector<Case> cases{
        {"text.db", [](const std::string& p) { WriteFile(p, Bytes(5000, 'x')); },
         "is not an Orvex library"},
        {"other.db",
         [](const std::string& p) {
             sqlite3* raw = nullptr;
             sqlite3_open(p.c_str(), &raw);
             // This database has a user_version of 0, just as a new one does, so only its tables
             // show that it belongs to something else.
             sqlite3_exec(raw, "CREATE TABLE accounts(x)", nullptr, nullptr, nullptr);
             sqlite3_close(raw);
         },
         "is not an Orvex library (it is some other SQLite database)"},
        {"folder.db", [](const std::string& p) { fs::create_directories(p); },
         "is not an Orvex library"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(c.name);
        c.make(path);
        // A folder has no bytes to compare, so for it only the refusal and the message are
        // checked.
        const Bytes before = fs::is_regular_file(path) ? ReadFile(path) : Bytes{};
        std::string error;
        EXPECT_EQ(PatchLibrary::Open(path, error), nullptr) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(ReadFile(path), before) << c.name;
        }
    }
}

TEST(LibraryOpen, AnEmptyFileAndTheDefaultPlaceBecomeLibraries) {
    TempDir dir;
    // A file of no length is a valid empty database to SQLite, so it is set up as a library and
    // not refused like the cases above.
    WriteFile(dir.File("empty.db"), Bytes{});
    EXPECT_TRUE(OpenOrDie(dir.File("empty.db")));
    const char* data = std::getenv("XDG_DATA_HOME");
    // The environment has to name a data folder for the test; without one the test stops here,
    // before the default library is opened.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(DefaultLibraryPath(), std::string(data) + "/orvex/library.db");
    auto lib = OpenOrDie("");
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->Path(), DefaultLibraryPath());
    EXPECT_TRUE(fs::exists(DefaultLibraryPath()));
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(DefaultLibraryPath().c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* mode = nullptr;
    // The journal mode is stored in the database file, so a connection that never set it still
    // reports "wal".
    ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &mode, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
    sqlite3_finalize(mode);
    sqlite3_close(raw);
}

// Each entry in the folder is wrong in its own way, and each must be reported with its reason
// while the sound patches around it are still imported.
TEST(LibraryImport, BadFilesAreReportedAndNeverStopTheImport) {
    TempDir dir;
    const fs::path in = dir.Path() / "in";
    fs::create_directories(in / "sub");
    WriteFile((in / "good.syx").string(), PlannedBank(TenPlans()));
    Bytes damaged = PlannedBank({{"Hurt 1", 0, 200}, {"Whole 2", 0, 210}, {"Hurt 3", 0, 220}});
    // Byte 100 lies in the first tone, which starts at byte 85. Flipping the lowest bit keeps it a
    // valid data byte, so the checksum is the only thing that gives the damage away.
    damaged[100] ^= 0x01;         // a tone's data byte: the checksum is wrong now
    // The name takes bytes 9 to 20 of a patch, so this is its last character. A value of 0x80 or
    // more may not occur inside a message.
    damaged[2 * 645 + 20] = 0x80; // a status byte inside the third patch's name
    WriteFile((in / "damaged.syx").string(), damaged);
    Bytes cut = PlannedPatch({"Cut", 0, 230});
    // 400 of 645 bytes leave the common message and two whole tones, so there is a good beginning
    // but not one whole patch.
    cut.resize(400);
    WriteFile((in / "cut.syx").string(), cut);
    WriteFile((in / "perf.syx").string(), testing::MakePerformance(ModelJV2080));
    WriteFile((in / "tiny.syx").string(), Bytes{0xF0, 0xF7});
    // The target is relative to the folder of the link: from in/sub, ".." is the imported folder
    // itself, so following it would never end.
    fs::create_symlink("..", in / "sub" / "up");
    fs::create_symlink("self", in / "self");
    // A link without a target must give the same reason as absent.syx, which is named directly in
    // the import and does not exist either.
    fs::create_symlink("missing.syx", in / "dangling");
    fs::create_symlink("/proc/self/status", in / "growing"); // its length is not what is read
    // Opening a pipe for reading blocks until somebody writes to it, so the import has to look at
    // the kind of file before it opens it.
    ASSERT_EQ(::mkfifo((in / "pipe").c_str(), 0600), 0);

    auto lib = OpenOrDie(dir.File("library.db"));
    const ImportReport r = lib->Import({in.string(), dir.File("absent.syx")});
    ASSERT_TRUE(r.committed) << r.error;
    // Ten patches from good.syx and "Whole 2" from damaged.syx, whose two neighbours are left out
    // one by one and not with the whole file.
    EXPECT_EQ(r.patchesNew, 11);
    std::map<std::string, std::string> problems;
    for (const ImportProblem& p : r.problems) {
        // Keyed by file name, which is different for each entry, so the order of the reports does
        // not matter here. The suffix shows whether patches were taken from the file in spite of
        // the problem.
        problems[fs::path(p.path).filename().string()] = p.reason + (p.used ? " (used)" : "");
    }
    const std::map<std::string, std::string> expected{
        {"absent.syx", "does not exist (or is a broken symbolic link)"},
        {"cut.syx", "no patches found (cut off after 0 whole patches, patch 1 left out)"},
        {"damaged.syx", "2 damaged patches left out: 1 (wrong checksum), 3 (a status byte inside "
                        "a message) (used)"},
        {"dangling", "does not exist (or is a broken symbolic link)"},
        {"growing", "changed while it was read"},
        {"perf.syx", "no patches found"},
        {"pipe", "not a regular file"},
        {"self", "symbolic-link loop"},
        {"tiny.syx", "not a SysEx, MIDI, XP-50 disk or model-46h file"},
        {"up", "symbolic-link loop"},
    };
    EXPECT_EQ(problems, expected);
    EXPECT_EQ(Search(*lib, Text("whole")), (std::vector<std::string>{"Whole 2"}));
    // A damaged patch may not get in even under its name: the third one has a name that is itself
    // broken, the first a good name with a bad tone.
    EXPECT_TRUE(Search(*lib, Text("hurt")).empty());
}

TEST(LibraryImport, UnreadableFilesAndFoldersAreReported) {
    TempDir dir;
    const fs::path in = dir.Path() / "in";
    fs::create_directories(in / "closed");
    WriteFile((in / "good.syx").string(), PlannedBank(TenPlans()));
    WriteFile((in / "secret.syx").string(), PlannedPatch({"Secret", 0, 240}));
    // This patch must not appear as a problem of its own: the closed folder is reported once,
    // since what is in it cannot be listed.
    WriteFile((in / "closed" / "inner.syx").string(), PlannedPatch({"Inner", 0, 250}));
    fs::permissions(in / "secret.syx", fs::perms::none);
    fs::permissions(in / "closed", fs::perms::none);
    const std::string db = dir.File("library.db");
    ASSERT_TRUE(OpenOrDie(db)); // created here, so the child can write it
    // The number returned tells which step failed: 1 opening the library, 2 the counts, 3 the
    // paths or reasons. Checks inside the other process would not reach this test, so only the
    // number is expected here.
    const int result = testing::RunWithoutOverride([&]() {
        std::string error;
        auto lib = PatchLibrary::Open(db, error);
        if (!lib) {
            return 1;
        }
        const ImportReport r = lib->Import({in.string()});
        if (!r.committed || r.patchesNew != 10 || r.problems.size() != 2) {
            return 2;
        }
        // The folder is compared by how its reason starts and the file by its full reason. The
        // positions rely on problems being reported in name order, "closed" before "secret.syx".
        const bool closed = r.problems[0].path == (in / "closed").string() &&
                            r.problems[0].reason.find("cannot be read") == 0;
        const bool secret = r.problems[1].path == (in / "secret.syx").string() &&
                            r.problems[1].reason == "cannot be read: Permission denied";
        return closed && secret ? 0 : 3;
    });
    // Access is given back before the check, so the temporary folder can be removed whatever the
    // result.
    fs::permissions(in / "secret.syx", fs::perms::owner_all);
    fs::permissions(in / "closed", fs::perms::owner_all);
    EXPECT_EQ(result, 0);
}

TEST(LibraryFingerprint, HashOfTheSoundWithoutNameOrFraming) {
    // SHA-256 of "abc" and of 64 bytes (a second block for the length).
    const Bytes abc{'a', 'b', 'c'};
    EXPECT_EQ(HexText(Sha256(abc)),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The text itself takes 56 bytes. With one byte of padding and eight for the length that makes
    // 65, one more than a block of 64, so the hash has to run over a second block.
    const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(HexText(Sha256(Bytes(text.begin(), text.end()))),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // `a` and `b` differ in the name and in the second argument, and must have the same
    // fingerprint. `c` has the name of `a` but another category, which is part of the sound and
    // must change it.
    const Bytes a = PlannedPatch({"One", 3, 7}, 1);
    const Bytes b = PlannedPatch({"Other name", 3, 7}, 77);
    const Bytes c = PlannedPatch({"One", 4, 7}, 1);
    EXPECT_EQ(PatchFingerprint(a), PatchFingerprint(b));
    EXPECT_NE(PatchFingerprint(a), PatchFingerprint(c));
}

} // namespace
} // namespace orvex
