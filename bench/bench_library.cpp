// Speed and size of the patch library: importing 10,000 patches from 80 bank files (target
// under 3 s, database under 15 MB) and a search keystroke over 100,000 patches (target under
// 20 ms to the first results), with the count, filters, and the opening of a large library.
#include "engine/library/patch_library.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"
#include "library_patches.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A folder of `banks` bank files of 125 patches each, all different.
fs::path BankFolder(int banks) {
    const fs::path dir =
        fs::temp_directory_path() /
        ("orvex-bench-library-" + std::to_string(::getpid()) + "-" + std::to_string(banks));
    if (!orvex::bench::WriteBenchBanks(dir, banks)) {
        std::fprintf(stderr, "bench: cannot write the bank files in %s\n", dir.c_str());
        std::exit(1);
    }
    return dir;
}

std::uintmax_t LibrarySize(const std::string& db) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(db, ec);
    const std::uintmax_t wal = fs::file_size(db + "-wal", ec);
    return size + (ec ? 0 : wal);
}

void BM_Import10000From80Banks(benchmark::State& state) {
    const fs::path banks = BankFolder(80);
    const std::string db = (banks.parent_path() / (banks.filename().string() + ".db")).string();
    std::uintmax_t size = 0;
    int patches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::remove(db + suffix);
        }
        std::string error;
        auto lib = orvex::PatchLibrary::Open(db, error);
        state.ResumeTiming();
        const orvex::ImportReport r = lib->Import({banks.string()});
        state.PauseTiming();
        if (!r.committed || r.patchesNew != 10000) {
            state.SkipWithError("the import did not store 10,000 patches");
        }
        patches = r.patchesNew;
        lib.reset(); // closing checkpoints the log into the database file
        size = LibrarySize(db);
        state.ResumeTiming();
    }
    state.counters["patches"] = patches;
    state.counters["db_MB"] = double(size) / 1e6;
    fs::remove_all(banks);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::remove(db + suffix);
    }
}
BENCHMARK(BM_Import10000From80Banks)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// 100,000 patches, imported once for all the search benchmarks.
orvex::PatchLibrary& BigLibrary() {
    static const fs::path banks = BankFolder(800);
    static const std::string db = (banks.string() + ".db");
    static std::unique_ptr<orvex::PatchLibrary> lib = [] {
        std::string error;
        auto l = orvex::PatchLibrary::Open(db, error);
        (void)l->Import({banks.string()});
        fs::remove_all(banks);
        return l;
    }();
    static const struct Cleanup {
        ~Cleanup() {
            lib.reset();
            for (const char* suffix : {"", "-wal", "-shm"}) {
                std::error_code ec;
                fs::remove(db + suffix, ec);
            }
        }
    } cleanup;
    return *lib;
}

const std::array<const char*, 8> kKeystrokes{"p",     "pa",     "pad",   "pad ",
                                             "pad 1", "pad 12", "glass", "qqq"};

// Typing "pad 12" and more: each keystroke is one search for the first 50 results.
void BM_SearchKeystroke100k(benchmark::State& state) {
    orvex::PatchLibrary& lib = BigLibrary();
    orvex::LibraryQuery q;
    q.text = kKeystrokes[std::size_t(state.range(0))];
    std::size_t found = 0;
    for (auto _ : state) {
        const auto rows = lib.Search(q, 50);
        found = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetLabel("\"" + q.text + "\"");
    state.counters["first_rows"] = double(found);
}
BENCHMARK(BM_SearchKeystroke100k)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

// The count shown beside the results, for the same keystrokes.
void BM_SearchCount100k(benchmark::State& state) {
    orvex::PatchLibrary& lib = BigLibrary();
    orvex::LibraryQuery q;
    q.text = kKeystrokes[std::size_t(state.range(0))];
    std::int64_t count = 0;
    for (auto _ : state) {
        count = lib.Count(q);
        benchmark::DoNotOptimize(count);
    }
    state.SetLabel("\"" + q.text + "\"");
    state.counters["count"] = double(count);
}
BENCHMARK(BM_SearchCount100k)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

// What a window shows when it opens: every patch, first page and count; and filters.
void BM_SearchFilters100k(benchmark::State& state) {
    orvex::PatchLibrary& lib = BigLibrary();
    orvex::LibraryQuery q;
    switch (state.range(0)) {
    case 0:
        state.SetLabel("everything");
        break;
    case 1:
        q.category = 1;
        state.SetLabel("category");
        break;
    case 2:
        q.waves = orvex::FindWaves("saw", nullptr);
        state.SetLabel("waves \"saw\"");
        break;
    default:
        q.text = "pad";
        q.category = 1;
        state.SetLabel("\"pad\" + category");
        break;
    }
    std::int64_t count = 0;
    for (auto _ : state) {
        const auto rows = lib.Search(q, 50);
        count = lib.Count(q);
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["count"] = double(count);
}
BENCHMARK(BM_SearchFilters100k)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// What a library window does when it opens on 100,000 patches: open the file (checking its
// version), the first page of every patch and their count.
void BM_OpenFirstPage100k(benchmark::State& state) {
    const std::string path = BigLibrary().Path();
    std::int64_t count = 0;
    for (auto _ : state) {
        std::string error;
        auto lib = orvex::PatchLibrary::Open(path, error);
        const auto rows = lib->Search({}, 100);
        count = lib->Count({});
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["count"] = double(count);
}
BENCHMARK(BM_OpenFirstPage100k)->Unit(benchmark::kMillisecond);

const std::array<const char*, 6> kSortNames{"favourite", "name",     "category",
                                            "waves",     "found in", "tags"};

// The ordered results of a query and their first page of 256 rows, as a result list shows them;
// the number of results.
std::size_t FirstPage(orvex::PatchLibrary& lib, const orvex::LibraryQuery& q,
                      const orvex::LibraryOrder& order) {
    const auto keys = lib.Order(q, order);
    if (!keys) {
        return 0;
    }
    const std::vector<orvex::LibraryKey> first(
        keys->begin(), keys->begin() + std::min<std::ptrdiff_t>(256, std::ssize(*keys)));
    const auto rows = lib.Rows(first);
    benchmark::DoNotOptimize(rows.data());
    return keys->size();
}

// A click on a column header over every patch: the order of all 100,000 results by that column
// and the first page of 256 rows.
void BM_SortFirstPage100k(benchmark::State& state) {
    orvex::PatchLibrary& lib = BigLibrary();
    orvex::LibraryOrder order;
    order.by = static_cast<orvex::LibrarySort>(state.range(0));
    order.descending = state.range(1) != 0;
    std::size_t count = 0;
    for (auto _ : state) {
        count = FirstPage(lib, {}, order);
    }
    state.SetLabel(std::string(kSortNames[std::size_t(state.range(0))]) +
                   (order.descending ? " descending" : ""));
    state.counters["count"] = double(count);
}
BENCHMARK(BM_SortFirstPage100k)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The same on a library just opened: the names and marks of every patch read first (what the
// window's first search pays once, and again after a change another program made); with a
// second argument of 1, in a window just opened (its opening page ordered every patch by name,
// untimed), so that only the column's texts are read.
void BM_SortFirstPageCold100k(benchmark::State& state) {
    const std::string path = BigLibrary().Path();
    orvex::LibraryOrder order;
    order.by = static_cast<orvex::LibrarySort>(state.range(0));
    const bool opened = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string error;
        auto lib = orvex::PatchLibrary::Open(path, error);
        if (opened) {
            (void)FirstPage(*lib, {}, {});
        }
        state.ResumeTiming();
        (void)FirstPage(*lib, {}, order);
    }
    state.SetLabel(std::string(kSortNames[std::size_t(state.range(0))]) +
                   (opened ? ", window opened" : ""));
}
BENCHMARK(BM_SortFirstPageCold100k)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The same after a change of the library (a favourite marked, then cleared, between sorts): what
// the window pays for its next sort after each click on a star.
void BM_SortFirstPageAfterChange100k(benchmark::State& state) {
    orvex::PatchLibrary& lib = BigLibrary();
    orvex::LibraryOrder order;
    order.by = static_cast<orvex::LibrarySort>(state.range(0));
    const auto some = lib.Search({}, 1, 5000);
    bool favourite = false;
    for (auto _ : state) {
        state.PauseTiming();
        favourite = !favourite;
        if (some.empty() || !lib.SetFavourite(some[0].id, favourite)) {
            state.SkipWithError("cannot mark a favourite");
            break;
        }
        state.ResumeTiming();
        (void)FirstPage(lib, {}, order);
    }
    if (favourite && !some.empty()) {
        (void)lib.SetFavourite(some[0].id, false);
    }
    state.SetLabel(kSortNames[std::size_t(state.range(0))]);
}
BENCHMARK(BM_SortFirstPageAfterChange100k)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// A keystroke in the window: the ordered results of the text and their first page.
void BM_OrderKeystroke100k(benchmark::State& state) {
    orvex::PatchLibrary& lib = BigLibrary();
    orvex::LibraryQuery q;
    q.text = kKeystrokes[std::size_t(state.range(0))];
    std::size_t count = 0;
    for (auto _ : state) {
        count = FirstPage(lib, q, {});
    }
    state.SetLabel("\"" + q.text + "\"");
    state.counters["count"] = double(count);
}
BENCHMARK(BM_OrderKeystroke100k)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

// The scroll bar dragged to the end of 100,000 sorted results: the last page, by its keys.
void BM_JumpToLastPage100k(benchmark::State& state) {
    orvex::PatchLibrary& lib = BigLibrary();
    orvex::LibraryOrder order;
    order.by = static_cast<orvex::LibrarySort>(state.range(0));
    const auto keys = lib.Order({}, order);
    const std::size_t start = keys->size() - std::min<std::size_t>(keys->size(), 256);
    const std::vector<orvex::LibraryKey> last(keys->begin() + std::ptrdiff_t(start), keys->end());
    for (auto _ : state) {
        const auto rows = lib.Rows(last);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetLabel(kSortNames[std::size_t(state.range(0))]);
}
BENCHMARK(BM_JumpToLastPage100k)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
