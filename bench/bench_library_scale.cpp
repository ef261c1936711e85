// The patch library at 10,000 and 100,000 patches (1,000,000 by hand: ORVEX_BENCH_SIZES), each
// figure beside its reference measured in the same run, one after the other: the import against
// inserting the same rows into one plain SQLite table (the files read and scanned the same way),
// the database's size per patch against that table's, and a one-letter search to its last
// result, its count, and the window's first page of it (after the window's own opening page)
// against a plain LIKE over the same rows.
//
// ORVEX_BENCH_SIZES (comma-separated patch counts, multiples of 125) replaces the sizes.
// ORVEX_BENCH_DIR keeps the databases in DIR/SIZE and, when a run has left them there whole,
// measures the queries on them again without importing (a library of a million takes minutes).
#include "engine/library/fingerprint.h"
#include "engine/library/patch_finder.h"
#include "engine/library/patch_library.h"
#include "engine/library/sqlite_db.h"
#include "engine/params/sheet.h"
#include "library_patches.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void RemoveDb(const std::string& db) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::remove(db + suffix, ec);
    }
}

std::uintmax_t DbSize(const std::string& db) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(db, ec);
    const std::uintmax_t wal = fs::file_size(db + "-wal", ec);
    return size + (ec ? 0 : wal);
}

// Peak resident memory since the last reset, in kB (VmHWM), and the reset itself.
long PeakKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The reference: every patch of the same files as one row of one table, no index, one
// transaction, one prepared statement.
std::int64_t PlainInsert(const fs::path& banks, const std::string& db) {
    orvex::SqliteDb sql;
    if (!sql.Open(db, true) || sql.QueryText("PRAGMA journal_mode=WAL") != "wal" ||
        !sql.Exec("CREATE TABLE plain(id INTEGER PRIMARY KEY, name TEXT, category INTEGER,"
                  " fingerprint BLOB, image BLOB, file TEXT, position INTEGER, model INTEGER)") ||
        !sql.Exec("BEGIN")) {
        return -1;
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(banks)) {
        files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    orvex::SqliteStatement add(sql, "INSERT INTO plain(name, category, fingerprint, image, file,"
                                    " position, model) VALUES (?, ?, ?, ?, ?, ?, ?)");
    std::int64_t rows = 0;
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        const orvex::Bytes content((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        const orvex::FilePatches found = orvex::FindFilePatches(content, {});
        for (const orvex::FoundPatch& p : found.patches) {
            add.Reset();
            add.Bind(1, orvex::ImageName(p.image, true))
                .Bind(2, std::int64_t{p.image[orvex::kDt1DataOffset + 0x49]})
                .BindBlob(3, orvex::PatchFingerprint(p.image))
                .BindBlob(4, p.image)
                .Bind(5, fs::absolute(f).string())
                .Bind(6, p.position)
                .Bind(7, p.model);
            if (!add.Run()) {
                return -1;
            }
            ++rows;
        }
    }
    add.Reset();
    return sql.Exec("COMMIT") && sql.Exec("PRAGMA wal_checkpoint(TRUNCATE)") ? rows : -1;
}

// Every result of `text` as the command line prints it, written nowhere.
std::int64_t LibraryStream(orvex::PatchLibrary& lib, const std::string& text) {
    orvex::LibraryQuery q;
    q.text = text;
    std::int64_t rows = 0;
    std::size_t bytes = 0;
    const bool ok = lib.SearchEach(q, [&](const orvex::LibraryRow& r) {
        bytes += r.name.size() + r.firstFile.size() + r.fingerprint.size();
        ++rows;
        return true;
    });
    benchmark::DoNotOptimize(bytes);
    return ok ? rows : -1;
}

std::int64_t PlainLike(orvex::SqliteDb& sql, const std::string& text, int limit) {
    orvex::SqliteStatement s(sql, "SELECT name, category, fingerprint, file, position FROM plain"
                                  " WHERE name LIKE ? LIMIT ?");
    s.Bind(1, "%" + text + "%").Bind(2, std::int64_t{limit});
    std::int64_t rows = 0;
    std::size_t bytes = 0;
    while (s.Step()) {
        bytes += s.Text(0).size() + s.Text(3).size() + s.Blob(2).size();
        ++rows;
    }
    benchmark::DoNotOptimize(bytes);
    return rows;
}

void BM_LibraryAgainstPlain(benchmark::State& state) {
    const int patches = static_cast<int>(state.range(0));
    const char* keep = std::getenv("ORVEX_BENCH_DIR");
    const fs::path dir = keep != nullptr ? fs::path(keep) / std::to_string(patches)
                                         : fs::temp_directory_path() /
                                               ("orvex-bench-scale-" + std::to_string(::getpid()) +
                                                "-" + std::to_string(patches));
    const fs::path banks = dir / "banks";
    const fs::path whole = dir / "whole"; // written once both databases are complete
    const std::string libDb = (dir / "library.db").string();
    const std::string plainDb = (dir / "plain.db").string();
    std::error_code ec;
    const bool reuse = keep != nullptr && fs::exists(whole, ec);
    if (!reuse && !orvex::bench::WriteBenchBanks(banks, patches / orvex::bench::kPatchesPerBank)) {
        state.SkipWithError("cannot write the bank files");
        return;
    }
    for (auto _ : state) {
        std::string error;
        std::unique_ptr<orvex::PatchLibrary> lib;
        Clock::time_point t;
        if (!reuse) {
            RemoveDb(libDb);
            RemoveDb(plainDb);
            // Import: the reference first, then the library, on the same files.
            t = Clock::now();
            const std::int64_t plainRows = PlainInsert(banks, plainDb);
            const double plainInsert = Seconds(t);
            lib = orvex::PatchLibrary::Open(libDb, error);
            t = Clock::now();
            const orvex::ImportReport report = lib->Import({banks.string()});
            const double import = Seconds(t);
            lib.reset(); // closing writes the log back into the database
            if (plainRows != patches || !report.committed || report.patchesNew != patches) {
                std::fprintf(stderr, "plain %lld, imported %d, %s\n", (long long)plainRows,
                             report.patchesNew, report.error.c_str());
                state.SkipWithError("the import or the plain insert did not store every patch");
                break;
            }
            state.counters["import_s"] = import;
            state.counters["plain_insert_s"] = plainInsert;
            state.counters["import_x"] = import / plainInsert;
            state.counters["db_B_per_patch"] = double(DbSize(libDb)) / patches;
            state.counters["plain_B_per_patch"] = double(DbSize(plainDb)) / patches;
            state.counters["db_size_x"] = double(DbSize(libDb)) / double(DbSize(plainDb));
            if (keep != nullptr) {
                std::ofstream(whole) << patches << '\n';
            }
        }

        lib = orvex::PatchLibrary::Open(libDb, error);
        orvex::SqliteDb plain;
        if (!plain.Open(plainDb, false)) {
            state.SkipWithError("cannot open the plain table");
            break;
        }
        // Search "a" to its last result: the reference, then the library (memory measured on
        // the library's run alone).
        t = Clock::now();
        const std::int64_t likeRows = PlainLike(plain, "a", -1);
        const double like = Seconds(t);
        const long before = ResidentKb();
        ResetPeak();
        t = Clock::now();
        const std::int64_t found = LibraryStream(*lib, "a");
        const double search = Seconds(t);
        const long peak = PeakKb();
        state.counters["search_a_s"] = search;
        state.counters["like_a_s"] = like;
        state.counters["search_a_x"] = search / like;
        state.counters["search_a_rows"] = double(found);
        state.counters["like_a_rows"] = double(likeRows);
        state.counters["search_a_extra_MB"] = double(peak - before) / 1024.0;

        // The count, as the command line's export asks it (nothing kept from before).
        orvex::LibraryQuery q;
        q.text = "a";
        orvex::SqliteStatement likeCount(plain, "SELECT count(*) FROM plain WHERE name LIKE ?");
        likeCount.Bind(1, "%a%");
        t = Clock::now();
        (void)likeCount.Step();
        const double plainCount = Seconds(t);
        t = Clock::now();
        const std::int64_t count = lib->Count(q);
        const double libCount = Seconds(t);
        benchmark::DoNotOptimize(count);
        state.counters["count_a_ms"] = libCount * 1e3;
        state.counters["like_count_ms"] = plainCount * 1e3;

        // The window: opening it shows the first 256 rows by name, and orders every patch (the
        // names and marks of every patch read once); then "a" typed into its search box, to its
        // ordered keys and first page, and its count.
        t = Clock::now();
        (void)PlainLike(plain, "a", 256);
        const double likePage = Seconds(t);
        const auto firstPage = [&lib](const orvex::LibraryQuery& query) {
            const auto keys = lib->Order(query, {});
            const std::vector<orvex::LibraryKey> first(
                keys->begin(), keys->begin() + std::min<std::ptrdiff_t>(256, std::ssize(*keys)));
            const auto page = lib->Rows(first);
            benchmark::DoNotOptimize(page.data());
        };
        // Opening, as the window does: the first page straight from the names' index while
        // the names and marks of every patch are read on a worker, then the whole order.
        t = Clock::now();
        const auto opening = lib->FirstPage({}, {}, 256);
        benchmark::DoNotOptimize(
            lib->Rows(opening ? opening->keys : std::vector<orvex::LibraryKey>{}).data());
        state.counters["open_page_ms"] = Seconds(t) * 1e3;
        t = Clock::now();
        lib->PrepareOrder({});
        firstPage({});
        state.counters["open_whole_ms"] = Seconds(t) * 1e3;
        t = Clock::now();
        firstPage(q);
        state.counters["first_page_ms"] = Seconds(t) * 1e3;
        state.counters["like_page_ms"] = likePage * 1e3;
        t = Clock::now();
        benchmark::DoNotOptimize(lib->Count(q));
        state.counters["count_a_window_ms"] = Seconds(t) * 1e3;
    }
    if (keep == nullptr) {
        fs::remove_all(dir, ec);
    } else {
        fs::remove_all(banks, ec);
        std::fprintf(stderr, "kept %s\n", dir.c_str());
    }
}

std::vector<std::int64_t> Sizes() {
    std::vector<std::int64_t> sizes;
    if (const char* env = std::getenv("ORVEX_BENCH_SIZES")) {
        std::string s = env;
        for (std::size_t at = 0; at < s.size();) {
            const std::size_t comma = std::min(s.find(',', at), s.size());
            sizes.push_back(std::atoll(s.substr(at, comma - at).c_str()));
            at = comma + 1;
        }
    }
    if (sizes.empty()) {
        sizes = {10000, 100000};
    }
    return sizes;
}

const bool kRegistered = [] {
    auto* b = benchmark::RegisterBenchmark("BM_LibraryAgainstPlain", BM_LibraryAgainstPlain);
    for (const std::int64_t n : Sizes()) {
        b->Arg(n);
    }
    b->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
    return true;
}();

} // namespace

BENCHMARK_MAIN();
