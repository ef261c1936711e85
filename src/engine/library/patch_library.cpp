// The patch library's database: opening and migrating it, searching, tags and favourites,
// statistics and bank export. The import is in library_import.cpp.
#include "engine/library/patch_library.h"

#include "engine/files/atomic_file.h"
#include "engine/files/sysex_file.h"
#include "engine/library/fingerprint.h"
#include "engine/library/library_schema.h"
#include "engine/library/patch_store.h"
#include "engine/params/display_rules.h"
#include "engine/params/internal_waves.h"
#include "engine/params/value_texts.h"
#include "engine/params/wave_cards.h"
#include "engine/sysex/models.h"
#include "engine/sysex/text.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace orvex {

namespace fs = std::filesystem;

std::string DefaultLibraryPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    fs::path base;
    if (data != nullptr && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home != nullptr ? home : ".") / ".local" / "share";
    }
    return (base / "orvex" / "library.db").string();
}

std::string CategoryText(int category) {
    if (const auto text = ListText(CommonTexts, common_list::PatchCategories, category)) {
        return std::string(*text);
    }
    return std::to_string(category);
}

std::optional<int> ParseCategory(const std::string& text) {
    const std::string t = TrimSpaces(text);
    if (t.empty()) {
        return std::nullopt;
    }
    if (t.find_first_not_of("0123456789") == std::string::npos) {
        // "0038" is 38, as "38" is; a number of any length is read without overflowing.
        const std::string digits = t.substr(std::min(t.find_first_not_of('0'), t.size() - 1));
        if (digits.size() <= 2 && std::stoi(digits) < common_list::PatchCategories.count) {
            return std::stoi(digits);
        }
        return std::nullopt;
    }
    for (int v = 0; v < common_list::PatchCategories.count; ++v) {
        if (EqualNoCase(CategoryText(v), t)) {
            return v;
        }
    }
    return std::nullopt;
}

std::string FoldForSearch(const std::string& text) {
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            // U+00C0..U+00DE, the Latin-1 capitals (but U+00D7, the multiplication sign).
            const auto d = static_cast<unsigned char>(out[i + 1]);
            if (d >= 0x80 && d <= 0x9E && d != 0x97) {
                out[i + 1] = static_cast<char>(d + 0x20);
            }
            ++i;
        }
    }
    return out;
}

namespace {

const WaveCards& NoCards() {
    static const WaveCards none;
    return none;
}

} // namespace

std::string WaveRefName(const WaveRef& wave, const WaveCards* cards) {
    return WaveName(cards != nullptr ? *cards : NoCards(), wave.source, wave.group, wave.number);
}

std::vector<WaveRef> FindWaves(const std::string& text, const WaveCards* cards) {
    const std::string folded = FoldForSearch(text);
    const auto matches = [&folded](std::string_view name) {
        const std::string n = TrimSpaces(name);
        return !n.empty() && FoldForSearch(n).find(folded) != std::string::npos;
    };
    std::vector<WaveRef> out;
    for (int group = kInternalGroupFirst; group <= kInternalGroupLast; ++group) {
        const auto names = InternalWaveGroup(group);
        for (std::size_t n = 0; n < names.size(); ++n) {
            if (matches(names[n])) {
                out.push_back({0, group, static_cast<int>(n)});
            }
        }
    }
    if (cards != nullptr) {
        const std::pair<int, const CardWaves*> kinds[] = {{1, &cards->pcm}, {2, &cards->expansion}};
        for (const auto& [source, card] : kinds) {
            for (int group = 0; group < kWaveGroupIds; ++group) {
                const int slot = card->SlotOfGroup(group);
                if (slot == 0) {
                    continue;
                }
                for (int n = 0; n < kCardWaveSlots; ++n) {
                    if (matches(card->Name(slot, n))) {
                        out.push_back({source, group, n});
                    }
                }
            }
        }
    }
    return out;
}

namespace {

constexpr std::int64_t kApplicationId = 0x4F52564C; // "ORVL"
constexpr int kBusyTimeoutMs = 5000;
// Up to this many names matching a search text are fetched through the index and sorted.
constexpr std::int64_t kFewMatches = 2000;
// Rows a search page fetches at most in one query.
constexpr int kSearchPage = 1000;
// Ids in the library are small and dense: values kept by id in plain arrays and bit sets.
constexpr std::int64_t kMaxCachedId = std::int64_t{1} << 31;

// The waves of "12,345" (the wave keys of the switched-on tones, tone order).
std::vector<WaveRef> WavesOfList(const std::string& list) {
    std::vector<WaveRef> out;
    std::int64_t value = 0;
    bool digits = false;
    for (const char c : list) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            digits = true;
        } else {
            if (digits) {
                out.push_back(WaveOfKey(value));
            }
            value = 0;
            digits = false;
        }
    }
    if (digits) {
        out.push_back(WaveOfKey(value));
    }
    return out;
}

std::string OpenFailure(const std::string& path, const SqliteDb& db) {
    std::string text = "Can't open the library " + path + ": " + db.Error();
    const int primary = db.ErrorCode() & 0xFF;
    if (primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY || primary == SQLITE_PERM) {
        text += " (the library and its folder must be writable)";
    } else if (primary == SQLITE_NOTADB) {
        text = path + " is not an Orvex library: " + db.Error();
    }
    return text;
}

// The SQL condition on names `n` for a search text, with the text to bind; none for "".
struct TextCondition {
    std::string sql;
    std::string bound;
};

std::size_t CodePoints(const std::string& s) {
    std::size_t n = 0;
    for (const char c : s) {
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

// `alias` is the names table the condition is on.
std::optional<TextCondition> NameCondition(const std::string& text, const std::string& alias) {
    if (text.empty()) {
        return std::nullopt;
    }
    const std::string folded = FoldForSearch(text);
    // The trigram index answers texts of three characters or more; shorter ones match so many
    // names that a scan of the short folded names is as quick.
    if (CodePoints(folded) >= 3) {
        std::string phrase = "\"";
        for (const char c : folded) {
            phrase += c;
            if (c == '"') {
                phrase += '"';
            }
        }
        phrase += '"';
        return TextCondition{alias + ".id IN (SELECT rowid FROM names_search WHERE names_search"
                                     " MATCH ?)",
                             phrase};
    }
    return TextCondition{"instr(" + alias + ".fold, ?) > 0", folded};
}

// The query's conditions on patches `p`, in SQL with their values bound in order.
struct Filters {
    std::string sql;
    std::vector<std::int64_t> ints;
    std::vector<std::string> texts;
    std::vector<char> order; // 'i' or 't' per parameter, in SQL order
    bool nothing = false;    // a wave condition no wave meets
};

Filters BuildFilters(const LibraryQuery& q) {
    Filters f;
    if (q.category) {
        f.sql += " AND p.category = ?";
        f.ints.push_back(*q.category);
        f.order.push_back('i');
    }
    if (!q.tag.empty()) {
        f.sql += " AND p.id IN (SELECT pt.patch_id FROM patch_tags pt JOIN tags t ON"
                 " t.id = pt.tag_id WHERE t.name = ?)";
        f.texts.push_back(TrimSpaces(q.tag));
        f.order.push_back('t');
    }
    if (q.waves) {
        if (q.waves->empty()) {
            f.nothing = true;
        } else {
            f.sql += " AND p.id IN (SELECT w.patch_id FROM waves w WHERE w.wave IN (";
            for (std::size_t i = 0; i < q.waves->size(); ++i) {
                f.sql += i == 0 ? "?" : ", ?";
                f.ints.push_back(WaveKey((*q.waves)[i]));
                f.order.push_back('i');
            }
            f.sql += "))";
        }
    }
    if (!q.source.empty()) {
        f.sql += " AND p.id IN (SELECT pl.patch_id FROM places pl JOIN files fi ON"
                 " fi.id = pl.file_id WHERE instr(fi.path, ?) > 0)";
        f.texts.push_back(q.source);
        f.order.push_back('t');
    }
    return f;
}

int BindFilters(SqliteStatement& s, const Filters& f, int index) {
    std::size_t i = 0, t = 0;
    for (const char kind : f.order) {
        if (kind == 'i') {
            s.Bind(index++, f.ints[i++]);
        } else {
            s.Bind(index++, f.texts[t++]);
        }
    }
    return index;
}

} // namespace

std::unique_ptr<PatchLibrary> PatchLibrary::Open(const std::string& path, std::string& error,
                                                 const WaveCards* cards, LibraryCreate create) {
    std::unique_ptr<PatchLibrary> lib(new PatchLibrary());
    lib->path_ = path.empty() ? DefaultLibraryPath() : path;
    lib->cards_ = cards;
    struct stat st {};
    if (::stat(lib->path_.c_str(), &st) != 0) {
        const int e = errno;
        if (e != ENOENT && e != ENOTDIR) {
            error = "Can't open the library " + lib->path_ + ": " + std::strerror(e);
            return nullptr;
        }
        if (create == LibraryCreate::Never) {
            error = "There is no library at " + lib->path_;
            return nullptr;
        }
        if (!lib->Create(error)) {
            return nullptr;
        }
    } else if (!S_ISREG(st.st_mode)) {
        error = lib->path_ + " is not an Orvex library: it is not a file";
        return nullptr;
    }
    if (!lib->db_.Open(lib->path_, false)) {
        error = OpenFailure(lib->path_, lib->db_);
        return nullptr;
    }
    sqlite3_busy_timeout(lib->db_.Handle(), kBusyTimeoutMs);
    if (!lib->Migrate(error)) {
        return nullptr;
    }
    return lib;
}

PatchLibrary::~PatchLibrary() = default;

bool PatchLibrary::Create(std::string& error) {
    const fs::path file(path_);
    // Folders made here go again when the library cannot be made.
    std::vector<fs::path> made;
    std::error_code ec;
    for (fs::path f = file.parent_path(); !f.empty() && !fs::exists(f, ec); f = f.parent_path()) {
        made.push_back(f);
        if (f == f.parent_path()) {
            break;
        }
    }
    const auto removeMade = [&made] {
        std::error_code ignored;
        for (const fs::path& f : made) {
            fs::remove(f, ignored); // only empty ones: another program may have used them
        }
    };
    if (!made.empty() && !fs::create_directories(file.parent_path(), ec) && ec) {
        error = "Can't create the folder " + file.parent_path().string() + ": " + ec.message();
        removeMade();
        return false;
    }
    AtomicFile fresh(path_);
    if (!fresh.Open()) {
        error = "Can't create the library " + path_ + ": " + fresh.Reason() +
                " (the library's folder must be writable)";
        removeMade();
        return false;
    }
    const std::string temp = fresh.TempPath();
    const auto dropTemp = [&temp] {
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            (void)::unlink((temp + suffix).c_str());
        }
    };
    std::string ignored;
    bool built =
        db_.Open(temp, false) && Migrate(ignored) && db_.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    if (!built) {
        error = "Can't create the library " + path_ + ": " + db_.Error();
    }
    db_.Close();
    // The whole library is in its file once the log is gone; a log left behind holds part of it.
    if (built && fs::exists(temp + "-wal", ec)) {
        built = false;
        error = "Can't create the library " + path_ + ": its log could not be written back";
    }
    if (!built) {
        fresh.Discard();
        dropTemp();
        removeMade();
        return false;
    }
    error.clear();
    if (!fresh.CommitNew() && fresh.error() != EEXIST) {
        error = "Can't create the library " + path_ + ": " + fresh.Reason();
        dropTemp();
        removeMade();
        return false;
    }
    // EEXIST: another program made the library first; that one is opened.
    dropTemp();
    return true;
}

bool PatchLibrary::CheckVersion(std::int64_t& current, std::string& error) {
    // One statement, so one snapshot: read one by one, the three could straddle another
    // program's migration and make a new library look like some other database.
    SqliteStatement version(db_, "SELECT (SELECT user_version FROM pragma_user_version),"
                                 " (SELECT application_id FROM pragma_application_id),"
                                 " (SELECT count(*) FROM sqlite_schema)");
    if (!version.Step()) {
        error = OpenFailure(path_, db_);
        return false;
    }
    current = version.Int(0);
    const std::int64_t app = version.Int(1);
    const std::int64_t objects = version.Int(2);
    version = SqliteStatement();
    if (current > kLibrarySchemaVersion) {
        error = "The library " + path_ +
                " was written by a newer version of Orvex (library version " +
                std::to_string(current) + "; this version reads up to version " +
                std::to_string(kLibrarySchemaVersion) + "). It has not been changed.";
        return false;
    }
    if (app != kApplicationId && (current != 0 || objects != 0)) {
        error = path_ + " is not an Orvex library (it is some other SQLite database). It has not "
                        "been changed.";
        return false;
    }
    return true;
}

bool PatchLibrary::Migrate(std::string& error) {
    std::int64_t current = 0;
    // Switching a file that is no library yet to write-ahead logging takes it for a moment;
    // SQLite answers "busy" at once then, without waiting, to programs opening it meanwhile.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        db_.ClearError();
        error.clear();
        if (CheckVersion(current, error)) {
            if (db_.QueryText("PRAGMA journal_mode=WAL") == "wal") {
                break;
            }
            error = OpenFailure(path_, db_);
        }
        if ((db_.ErrorCode() & 0xFF) != SQLITE_BUSY ||
            std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A cache that holds the names and patches of a large library keeps searches off the disk.
    if (!db_.Exec("PRAGMA foreign_keys=ON; PRAGMA cache_size=" + std::to_string(kLibraryCacheKb))) {
        error = OpenFailure(path_, db_);
        return false;
    }
    if (current == kLibrarySchemaVersion) {
        return true;
    }
    const auto failed = [this, &error](std::int64_t to) {
        error = "Can't bring the library " + path_ + " to version " + std::to_string(to) + ": " +
                db_.Error() + ". It has not been changed.";
        (void)db_.Exec("ROLLBACK");
        return false;
    };
    if (!db_.Exec("BEGIN IMMEDIATE")) {
        return failed(current + 1);
    }
    // The version read above may be stale: another program may have migrated the library while
    // this one waited for the write lock.
    if (!CheckVersion(current, error)) {
        (void)db_.Exec("ROLLBACK");
        return false;
    }
    const auto& steps = LibraryMigrations();
    for (std::int64_t v = current; v < kLibrarySchemaVersion; ++v) {
        if (!db_.Exec(steps[std::size_t(v)])) {
            return failed(v + 1);
        }
    }
    // The sounds of a library from before the vectors of this layout get theirs in the same
    // transaction.
    if (current >= 1 && current < 3 && !FillSoundVectors(db_)) {
        return failed(3);
    }
    if (!db_.Exec("PRAGMA application_id=" + std::to_string(kApplicationId) +
                  "; PRAGMA user_version=" + std::to_string(kLibrarySchemaVersion)) ||
        !db_.Exec("COMMIT")) {
        return failed(kLibrarySchemaVersion);
    }
    return true;
}

bool PatchLibrary::Fail(const std::string& what) {
    error_ = what + ": " + db_.Error();
    return false;
}

std::vector<LibraryRow> PatchLibrary::Search(const LibraryQuery& query, int limit, int offset) {
    std::vector<LibraryRow> rows;
    if (limit <= 0) {
        error_.clear();
        return rows;
    }
    int skipped = 0;
    const int page = std::clamp(limit + std::max(offset, 0), 16, kSearchPage);
    const bool done = SearchEach(
        query,
        [&](LibraryRow& r) {
            if (skipped < offset) {
                ++skipped;
                return true;
            }
            rows.push_back(std::move(r));
            return static_cast<int>(rows.size()) < limit;
        },
        page);
    return done ? rows : std::vector<LibraryRow>{};
}

bool PatchLibrary::SearchEach(const LibraryQuery& query,
                              const std::function<bool(LibraryRow&)>& each, int pageSize) {
    error_.clear();
    const Filters filters = BuildFilters(query);
    if (filters.nothing) {
        return true;
    }
    pageSize = std::max(pageSize, 1);
    auto text = NameCondition(query.text, "n");
    // Many names matching the text, and no other condition: the names are walked in order, a
    // page at a time from where the last one ended (the folded names are scanned, quicker per
    // name than a look-up in the index's matches). Few: they are fetched through the trigram
    // index and sorted.
    bool walk = false;
    if (text && text->sql.find("names_search") != std::string::npos && filters.sql.empty()) {
        SqliteStatement many(db_, "SELECT count(*) FROM names_search WHERE names_search MATCH ?");
        many.Bind(1, text->bound);
        if (many.Step() && many.Int(0) > kFewMatches) {
            walk = true;
            text = TextCondition{"instr(n.fold, ?) > 0", FoldForSearch(query.text)};
        }
    }
    // A patch shows once, under the first of its matching names: the patches shown so far, by
    // id (a bit each, whatever the number of results).
    std::vector<bool> seen;
    const auto firstTime = [&seen](std::int64_t id) {
        if (id < 0 || id >= kMaxCachedId) {
            return true;
        }
        if (seen.size() <= std::size_t(id)) {
            seen.resize(std::max<std::size_t>(std::size_t(id) + 1, seen.size() * 2));
        }
        if (seen[std::size_t(id)]) {
            return false;
        }
        seen[std::size_t(id)] = true;
        return true;
    };
    // Favourites first, then the rest, each in name order. One query a page: the row, its waves
    // and its first place joined; the next page starts after the last row's key.
    for (const char* favourite : {"1", "0"}) {
        if (query.favouritesOnly && favourite[0] == '0') {
            break;
        }
        std::string sql =
            "SELECT n.patch_id, n.id, n.name, n.text, n.fold, p.category, p.fingerprint,"
            " p.favourite, (SELECT group_concat(wave) FROM (SELECT w.wave FROM waves w WHERE"
            " w.patch_id = n.patch_id ORDER BY w.tone)), f.path, fp.position, fp.model"
            " FROM names n ";
        // Favourites are few: found through their own index, whatever the text.
        if (walk && favourite[0] == '0') {
            sql += "INDEXED BY names_order ";
        }
        sql += "JOIN patches p ON p.id = n.patch_id"
               " LEFT JOIN places fp ON fp.id = (SELECT min(pl.id) FROM places pl WHERE"
               " pl.patch_id = n.patch_id)"
               " LEFT JOIN files f ON f.id = fp.file_id WHERE p.favourite = ";
        sql += favourite;
        if (text) {
            sql += " AND " + text->sql;
        }
        sql += filters.sql;
        const std::string first = sql + " ORDER BY n.fold, n.name, n.id LIMIT ?";
        const std::string next = sql + " AND n.fold >= ? AND (n.fold, n.name, n.id) > (?, ?, ?)"
                                       " ORDER BY n.fold, n.name, n.id LIMIT ?";
        SqliteStatement firstPage(db_, first);
        SqliteStatement nextPage(db_, next);
        std::optional<std::tuple<std::string, Bytes, std::int64_t>> after;
        for (;;) {
            SqliteStatement& s = after ? nextPage : firstPage;
            s.Reset();
            int index = 1;
            if (text) {
                s.Bind(index++, text->bound);
            }
            index = BindFilters(s, filters, index);
            if (after) {
                s.Bind(index++, std::get<0>(*after));
                s.Bind(index++, std::get<0>(*after));
                s.BindBlob(index++, std::get<1>(*after));
                s.Bind(index++, std::get<2>(*after));
            }
            s.Bind(index, std::int64_t{pageSize});
            int fetched = 0;
            while (s.Step()) {
                ++fetched;
                const std::int64_t id = s.Int(0);
                if (fetched == pageSize) {
                    after.emplace(s.Text(4), s.Blob(2), s.Int(1));
                }
                if (!firstTime(id)) {
                    continue;
                }
                LibraryRow r;
                r.id = id;
                r.nameId = s.Int(1);
                r.rawName = s.Blob(2);
                r.name = s.Text(3);
                r.category = static_cast<int>(s.Int(5));
                r.fingerprint = HexText(s.Blob(6));
                r.favourite = s.Int(7) != 0;
                r.waves = WavesOfList(s.Text(8));
                r.firstFile = s.Text(9);
                r.firstPosition = static_cast<int>(s.Int(10));
                r.firstModel = static_cast<int>(s.Int(11));
                if (!each(r)) {
                    return true;
                }
            }
            if (s.Failed()) {
                return Fail("Can't search the library");
            }
            if (fetched < pageSize) {
                break; // this pass has no more rows
            }
        }
    }
    return true;
}

std::int64_t PatchLibrary::Count(const LibraryQuery& query) {
    error_.clear();
    const Filters filters = BuildFilters(query);
    if (filters.nothing) {
        return 0;
    }
    const auto text = NameCondition(query.text, "n");
    std::string sql;
    if (filters.sql.empty() && !query.favouritesOnly) {
        sql = text ? "SELECT count(DISTINCT n.patch_id) FROM names n WHERE " + text->sql
                   : "SELECT count(*) FROM patches";
    } else {
        sql = "SELECT count(*) FROM patches p WHERE 1";
        if (query.favouritesOnly) {
            sql += " AND p.favourite = 1";
        }
        if (text) {
            sql += " AND p.id IN (SELECT n.patch_id FROM names n WHERE " + text->sql + ")";
        }
        sql += filters.sql;
    }
    SqliteStatement s(db_, sql);
    int index = 1;
    if (text) {
        s.Bind(index++, text->bound);
    }
    BindFilters(s, filters, index);
    if (!s.Step()) {
        Fail("Can't search the library");
        return -1;
    }
    return s.Int(0);
}

std::optional<LibraryPatch> PatchLibrary::Patch(std::int64_t id) {
    error_.clear();
    SqliteStatement s(db_, "SELECT i.image, p.fingerprint, p.category, p.favourite FROM"
                           " patches p JOIN images i ON i.patch_id = p.id WHERE p.id = ?");
    s.Bind(1, id);
    if (!s.Step()) {
        error_ = s.Failed() ? "Can't read the library: " + db_.Error() : "No such patch";
        return std::nullopt;
    }
    LibraryPatch p;
    p.id = id;
    p.image = s.Blob(0);
    p.fingerprint = HexText(s.Blob(1));
    p.category = static_cast<int>(s.Int(2));
    p.favourite = s.Int(3) != 0;
    SqliteStatement names(db_, "SELECT text FROM names WHERE patch_id = ? ORDER BY id");
    names.Bind(1, id);
    while (names.Step()) {
        p.names.push_back(names.Text(0));
    }
    SqliteStatement places(db_, "SELECT f.path, pl.position, pl.model, n.text FROM places pl"
                                " JOIN files f ON f.id = pl.file_id JOIN names n ON"
                                " n.id = pl.name_id WHERE pl.patch_id = ? ORDER BY pl.id");
    places.Bind(1, id);
    while (places.Step()) {
        p.places.push_back({places.Text(0), static_cast<int>(places.Int(1)),
                            static_cast<int>(places.Int(2)), places.Text(3)});
    }
    SqliteStatement waves(db_, "SELECT wave FROM waves WHERE patch_id = ? ORDER BY tone");
    waves.Bind(1, id);
    while (waves.Step()) {
        p.waves.push_back(WaveOfKey(waves.Int(0)));
    }
    if (names.Failed() || places.Failed() || waves.Failed()) {
        Fail("Can't read the library");
        return std::nullopt;
    }
    p.tags = Tags(id);
    if (!error_.empty()) {
        return std::nullopt;
    }
    return p;
}

Bytes PatchLibrary::ImageWithName(std::int64_t id, ByteView rawName) {
    auto p = Patch(id);
    if (!p || p->image.size() != kPatchLength) {
        return {};
    }
    Bytes image = p->image;
    for (std::size_t k = 0; k < 12 && k < rawName.size(); ++k) {
        image[kDt1DataOffset + k] = rawName[k];
    }
    return BuildPatchDump(kDefaultSysExHeader, 0, image);
}

bool PatchLibrary::SetFavourite(std::int64_t id, bool favourite) {
    error_.clear();
    SqliteStatement s(db_, "UPDATE patches SET favourite = ? WHERE id = ?");
    s.Bind(1, favourite ? 1 : 0).Bind(2, id);
    if (!s.Run()) {
        return Fail("Can't change the favourites");
    }
    if (db_.Changes() == 0) {
        error_ = "No such patch";
        return false;
    }
    return true;
}

bool PatchLibrary::SetTag(std::int64_t id, const std::string& tag, bool on) {
    error_.clear();
    const std::string name = TrimSpaces(tag);
    if (name.empty()) {
        error_ = "A tag needs a name";
        return false;
    }
    if (!on) {
        SqliteStatement s(db_, "DELETE FROM patch_tags WHERE patch_id = ? AND tag_id ="
                               " (SELECT id FROM tags WHERE name = ?)");
        s.Bind(1, id).Bind(2, name);
        return s.Run() || Fail("Can't change the tags");
    }
    if (!db_.Exec("SAVEPOINT tag")) {
        return Fail("Can't change the tags");
    }
    SqliteStatement add(db_, "INSERT INTO tags(name) VALUES (?) ON CONFLICT(name) DO NOTHING");
    add.Bind(1, name);
    SqliteStatement link(db_, "INSERT INTO patch_tags(patch_id, tag_id) SELECT ?, id FROM tags"
                              " WHERE name = ? ON CONFLICT DO NOTHING");
    link.Bind(1, id).Bind(2, name);
    if (!add.Run() || !link.Run()) {
        Fail("Can't change the tags");
        (void)db_.Exec("ROLLBACK TO tag; RELEASE tag");
        return false;
    }
    return db_.Exec("RELEASE tag") || Fail("Can't change the tags");
}

std::vector<std::string> PatchLibrary::Tags(std::int64_t id) {
    error_.clear();
    std::vector<std::string> out;
    SqliteStatement s(db_, "SELECT t.name FROM patch_tags pt JOIN tags t ON t.id = pt.tag_id"
                           " WHERE pt.patch_id = ? ORDER BY t.name");
    s.Bind(1, id);
    while (s.Step()) {
        out.push_back(s.Text(0));
    }
    if (s.Failed()) {
        Fail("Can't read the library");
    }
    return out;
}

std::vector<std::string> PatchLibrary::AllTags() {
    error_.clear();
    std::vector<std::string> out;
    SqliteStatement s(db_, "SELECT name FROM tags WHERE id IN (SELECT tag_id FROM patch_tags)"
                           " ORDER BY name");
    while (s.Step()) {
        out.push_back(s.Text(0));
    }
    if (s.Failed()) {
        Fail("Can't read the library");
    }
    return out;
}

LibraryStats PatchLibrary::Stats() {
    error_.clear();
    LibraryStats st;
    const auto count = [this](const char* sql, std::int64_t& out) {
        SqliteStatement s(db_, sql);
        if (s.Step()) {
            out = s.Int(0);
            return true;
        }
        return Fail("Can't read the library");
    };
    if (!count("SELECT count(*) FROM patches", st.patches) ||
        !count("SELECT count(*) FROM names", st.names) ||
        !count("SELECT count(*) FROM files", st.files) ||
        !count("SELECT count(*) FROM places", st.places) ||
        !count("SELECT count(*) FROM tags WHERE id IN (SELECT tag_id FROM patch_tags)", st.tags)) {
        return {};
    }
    return st;
}

bool PatchLibrary::SetSizeLimit(std::int64_t bytes) {
    const std::int64_t page = db_.QueryInt("PRAGMA page_size", 4096);
    const std::int64_t pages = bytes <= 0 ? 1073741823 : std::max<std::int64_t>(1, bytes / page);
    SqliteStatement s(db_, "PRAGMA max_page_count = " + std::to_string(pages));
    return s.Run() || Fail("Can't limit the library's size");
}

Bytes PatchLibrary::BuildBank(const LibraryQuery& query, const SysExHeader& header, int& count) {
    count = 0;
    const auto rows = Search(query, kLibraryBankSize);
    return error_.empty() ? BuildBank(rows, header, count) : Bytes{};
}

Bytes PatchLibrary::BuildBank(const std::vector<LibraryRow>& rows, const SysExHeader& header,
                              int& count) {
    count = 0;
    Bytes bank;
    for (const LibraryRow& r : rows) {
        if (count == kLibraryBankSize) {
            break;
        }
        const Bytes image = ImageWithName(r.id, r.rawName);
        const Bytes dump = BuildPatchDump(header, count + 1, image);
        if (dump.size() != kPatchLength) {
            continue; // a patch that is no longer there
        }
        bank.insert(bank.end(), dump.begin(), dump.end());
        ++count;
    }
    return bank;
}

namespace {

// Writing over the database or its log would destroy the library.
bool IsLibraryFile(const std::string& library, const std::string& path) {
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(path, ec);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const fs::path own = fs::weakly_canonical(library + suffix, ec);
        if (!own.empty() && own == target) {
            return true;
        }
    }
    return false;
}

} // namespace

int PatchLibrary::ExportBank(const LibraryQuery& query, const std::string& path, Dialogs& dialogs,
                             const SysExHeader& header) {
    const auto rows = Search(query, kLibraryBankSize);
    if (!error_.empty()) {
        dialogs.ShowMessage(error_);
        return -1;
    }
    return ExportBank(rows, path, dialogs, header);
}

int PatchLibrary::ExportBank(const std::vector<LibraryRow>& rows, const std::string& path,
                             Dialogs& dialogs, const SysExHeader& header) {
    if (IsLibraryFile(path_, path)) {
        dialogs.ShowMessage("Can't write " + path + ": it is a file of the library itself");
        return -1;
    }
    int count = 0;
    const Bytes bank = BuildBank(rows, header, count);
    if (count == 0) {
        return 0;
    }
    return SaveBytesAtomically(bank, path, dialogs) ? count : -1;
}

// ---- ordered results -------------------------------------------------------------------------

namespace {

// A sorted column's value for one patch or name: its text's rank among all texts of that column
// (-1: nothing to show) and a place's position.
struct Ranked {
    int rank = -1;
    std::int64_t number = 0;
};

// Texts by id to ranks by id.
std::vector<Ranked> RankTexts(const std::vector<std::string>& texts,
                              const std::vector<std::int64_t>& numbers) {
    std::vector<std::string_view> distinct;
    for (const std::string& t : texts) {
        if (!t.empty()) {
            distinct.push_back(t);
        }
    }
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<Ranked> out(texts.size());
    for (std::size_t id = 0; id < texts.size(); ++id) {
        if (!texts[id].empty()) {
            out[id].rank = static_cast<int>(
                std::lower_bound(distinct.begin(), distinct.end(), texts[id]) - distinct.begin());
            out[id].number = id < numbers.size() ? numbers[id] : 0;
        }
    }
    return out;
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// What every ordering reads, kept while the library does not change: every name in name order,
// the marks of every patch, and the texts of the columns sorted so far.
struct PatchLibrary::OrderCache {
    std::int64_t dataVersion = -1; // PRAGMA data_version: commits of other connections
    std::int64_t changes = -1;     // this connection's own changes
    struct Name {
        std::int64_t patch;
        std::int64_t id;
        std::string fold;
    };
    std::vector<Name> names; // by fold, then id
    struct Marks {
        bool favourite = false;
        int category = 0;
        bool present = false;
    };
    std::vector<Marks> marks;                 // by patch id
    std::optional<std::vector<Ranked>> waves; // by patch id
    std::optional<std::vector<Ranked>> tags;  // by patch id
    // Found in: the first place of each name (by name id), and of each patch (by patch id).
    std::optional<std::vector<Ranked>> placeOfName;
    std::optional<std::vector<Ranked>> placeOfPatch;
};

bool PatchLibrary::FreshOrderCache() {
    const std::int64_t version = db_.QueryInt("PRAGMA data_version", -1);
    const std::int64_t changes = sqlite3_total_changes64(db_.Handle());
    if (orderCache_ && orderCache_->dataVersion == version && orderCache_->changes == changes &&
        version >= 0) {
        return true;
    }
    auto cache = std::make_unique<OrderCache>();
    cache->dataVersion = version;
    cache->changes = changes;
    SqliteStatement m(db_, "SELECT id, favourite, category FROM patches");
    while (m.Step()) {
        const std::int64_t id = m.Int(0);
        if (id < 0 || id > (std::int64_t{1} << 31)) {
            continue;
        }
        if (cache->marks.size() <= std::size_t(id)) {
            cache->marks.resize(std::size_t(id) + 1);
        }
        cache->marks[std::size_t(id)] = {m.Int(1) != 0, static_cast<int>(m.Int(2)), true};
    }
    SqliteStatement n(db_, "SELECT patch_id, id, fold FROM names");
    while (n.Step()) {
        cache->names.push_back({n.Int(0), n.Int(1), n.Text(2)});
    }
    if (m.Failed() || n.Failed()) {
        return Fail("Can't search the library");
    }
    std::sort(cache->names.begin(), cache->names.end(),
              [](const OrderCache::Name& a, const OrderCache::Name& b) {
                  const int c = a.fold.compare(b.fold);
                  return c != 0 ? c < 0 : a.id < b.id;
              });
    orderCache_ = std::move(cache);
    return true;
}

std::optional<std::vector<LibraryKey>> PatchLibrary::Order(const LibraryQuery& query,
                                                           const LibraryOrder& order) {
    error_.clear();
    std::vector<LibraryKey> keys;
    const Filters filters = BuildFilters(query);
    if (filters.nothing) {
        return keys;
    }
    if (!FreshOrderCache()) {
        return std::nullopt;
    }
    OrderCache& cache = *orderCache_;
    // Conditions on the patches (category, tag, waves, source) as the set of patches they let
    // through; the name and the favourite mark are looked at below.
    std::optional<std::unordered_set<std::int64_t>> allowed;
    if (!filters.sql.empty()) {
        SqliteStatement f(db_, "SELECT p.id FROM patches p WHERE 1" + filters.sql);
        BindFilters(f, filters, 1);
        allowed.emplace();
        while (f.Step()) {
            allowed->insert(f.Int(0));
        }
        if (f.Failed()) {
            Fail("Can't search the library");
            return std::nullopt;
        }
    }
    // The names in name order: a patch is shown under the first of its names that matches, as
    // the search does (a name contains the folded text).
    const std::string folded = FoldForSearch(query.text);
    struct Entry {
        std::int64_t patch;
        std::int64_t name;
        bool favourite;
        int category;
        int rank;            // of the sorted column's text among the results'; -1: none
        std::int64_t number; // a place's position
    };
    std::vector<Entry> entries;
    std::vector<char> seen(cache.marks.size(), 0);
    for (const OrderCache::Name& n : cache.names) {
        const auto id = std::size_t(n.patch);
        if (id >= seen.size() || seen[id] != 0 || !cache.marks[id].present) {
            continue;
        }
        if (!folded.empty() && n.fold.find(folded) == std::string::npos) {
            continue;
        }
        const OrderCache::Marks& marks = cache.marks[id];
        if ((query.favouritesOnly && !marks.favourite) ||
            (allowed && allowed->count(n.patch) == 0)) {
            continue;
        }
        seen[id] = 1;
        entries.push_back({n.patch, n.id, marks.favourite, marks.category, -1, 0});
    }

    // The sorted column's texts, read once in a pass over their table: `take` gets each row
    // and the texts and numbers by id to fill.
    const auto readTexts = [this](std::optional<std::vector<Ranked>>& into, const char* sql,
                                  auto&& take) {
        if (into) {
            return true;
        }
        std::vector<std::string> texts;
        std::vector<std::int64_t> numbers;
        SqliteStatement k(db_, sql);
        while (k.Step()) {
            const std::int64_t id = k.Int(0);
            if (id < 0 || id >= kMaxCachedId) {
                continue;
            }
            if (texts.size() <= std::size_t(id)) {
                texts.resize(std::size_t(id) + 1);
                numbers.resize(std::size_t(id) + 1);
            }
            take(texts[std::size_t(id)], numbers[std::size_t(id)], k);
        }
        if (k.Failed()) {
            return Fail("Can't search the library");
        }
        into = RankTexts(texts, numbers);
        return true;
    };
    bool read = true;
    switch (order.by) {
    case LibrarySort::Waves: {
        std::unordered_map<std::int64_t, std::string> names;
        read = readTexts(cache.waves, "SELECT patch_id, wave FROM waves ORDER BY patch_id, tone",
                         [&](std::string& text, std::int64_t&, SqliteStatement& k) {
                             if (!text.empty()) {
                                 return; // the first tone's wave leads the shown text
                             }
                             const std::int64_t wave = k.Int(1);
                             auto n = names.find(wave);
                             if (n == names.end()) {
                                 n = names
                                         .emplace(wave, FoldForSearch(TrimSpaces(
                                                            WaveRefName(WaveOfKey(wave), cards_))))
                                         .first;
                             }
                             text = n->second;
                         });
        break;
    }
    case LibrarySort::FoundIn: {
        std::unordered_map<std::int64_t, std::string> files;
        if (!cache.placeOfName || !cache.placeOfPatch) {
            SqliteStatement f(db_, "SELECT id, path FROM files");
            while (f.Step()) {
                files.emplace(f.Int(0), FoldForSearch(FileNameOf(f.Text(1))));
            }
            read = !f.Failed() || Fail("Can't search the library");
        }
        const auto first = [&files](std::string& text, std::int64_t& number, SqliteStatement& k) {
            if (text.empty()) {
                text = files[k.Int(1)];
                number = k.Int(2);
            }
        };
        read = read &&
               readTexts(cache.placeOfName,
                         "SELECT name_id, file_id, position FROM places ORDER BY id", first) &&
               readTexts(cache.placeOfPatch,
                         "SELECT patch_id, file_id, position FROM places ORDER BY id", first);
        break;
    }
    case LibrarySort::Tags:
        read = readTexts(cache.tags,
                         "SELECT pt.patch_id, t.name FROM patch_tags pt JOIN tags t ON"
                         " t.id = pt.tag_id ORDER BY pt.patch_id, t.name",
                         [](std::string& text, std::int64_t&, SqliteStatement& k) {
                             text += (text.empty() ? "" : ", ") + FoldForSearch(k.Text(1));
                         });
        break;
    case LibrarySort::Favourite:
    case LibrarySort::Name:
    case LibrarySort::Category:
        break;
    }
    if (!read) {
        return std::nullopt;
    }
    const auto at = [](const std::optional<std::vector<Ranked>>& values, std::int64_t id) {
        return id >= 0 && std::size_t(id) < values->size() ? (*values)[std::size_t(id)] : Ranked{};
    };
    const bool textColumn = order.by == LibrarySort::Waves || order.by == LibrarySort::FoundIn ||
                            order.by == LibrarySort::Tags;
    for (Entry& e : entries) {
        Ranked r;
        switch (order.by) {
        case LibrarySort::Waves:
            r = at(cache.waves, e.patch);
            break;
        case LibrarySort::Tags:
            r = at(cache.tags, e.patch);
            break;
        case LibrarySort::FoundIn:
            // The file that calls it by the name shown, else the first it was found in.
            r = at(cache.placeOfName, e.name);
            if (r.rank < 0) {
                r = at(cache.placeOfPatch, e.patch);
            }
            break;
        default:
            break;
        }
        e.rank = r.rank;
        e.number = r.number;
    }
    if (order.by == LibrarySort::Name && order.descending) {
        std::reverse(entries.begin(), entries.end());
    }
    // The entries are in name order: a stable sort keeps it among equal values.
    const auto column = [&order](const Entry& a, const Entry& b) {
        switch (order.by) {
        case LibrarySort::Favourite:
            return a.favourite == b.favourite ? 0 : (a.favourite ? -1 : 1);
        case LibrarySort::Category:
            return a.category == b.category ? 0 : (a.category < b.category ? -1 : 1);
        case LibrarySort::Waves:
        case LibrarySort::FoundIn:
        case LibrarySort::Tags:
            if (a.rank != b.rank) {
                return a.rank < b.rank ? -1 : 1;
            }
            return a.number == b.number ? 0 : (a.number < b.number ? -1 : 1);
        case LibrarySort::Name:
            break;
        }
        return 0;
    };
    if (order.by != LibrarySort::Name || order.favouritesFirst) {
        std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
            if (order.favouritesFirst && a.favourite != b.favourite) {
                return a.favourite;
            }
            if (textColumn && (a.rank < 0 || b.rank < 0)) {
                return a.rank >= 0 && b.rank < 0; // nothing shown: last either way
            }
            const int c = column(a, b);
            return order.descending ? c > 0 : c < 0;
        });
    }
    keys.reserve(entries.size());
    for (const Entry& e : entries) {
        keys.push_back({e.patch, e.name});
    }
    return keys;
}

std::vector<LibraryRow> PatchLibrary::Rows(const std::vector<LibraryKey>& keys) {
    error_.clear();
    std::vector<LibraryRow> rows;
    if (keys.empty()) {
        return rows;
    }
    // One query for the whole page: the keys go in as one JSON array of [patch, name] pairs, and
    // each row comes with its waves, its place and its tags joined.
    std::string list = "[";
    for (const LibraryKey& key : keys) {
        list += (list.size() > 1 ? ",[" : "[") + std::to_string(key.patch) + "," +
                std::to_string(key.name) + "]";
    }
    list += "]";
    SqliteStatement row(
        db_, "SELECT n.patch_id, n.id, n.name, n.text, p.category, p.fingerprint, p.favourite,"
             " (SELECT group_concat(wave) FROM (SELECT w.wave FROM waves w WHERE"
             " w.patch_id = n.patch_id ORDER BY w.tone)),"
             " f.path, fp.position, fp.model,"
             " (SELECT group_concat(length(CAST(name AS BLOB)) || ':' || name, '') FROM (SELECT"
             " t.name FROM patch_tags pt JOIN tags t ON t.id = pt.tag_id WHERE"
             " pt.patch_id = n.patch_id ORDER BY t.name))"
             " FROM json_each(?) k"
             " JOIN names n ON n.id = json_extract(k.value, '$[1]')"
             " AND n.patch_id = json_extract(k.value, '$[0]')"
             " JOIN patches p ON p.id = n.patch_id"
             // The place that calls it by the name shown, else the first it was found in.
             " LEFT JOIN places fp ON fp.id = coalesce((SELECT min(pl.id) FROM places pl WHERE"
             " pl.patch_id = n.patch_id AND pl.name_id = n.id), (SELECT min(pl.id) FROM"
             " places pl WHERE pl.patch_id = n.patch_id))"
             " LEFT JOIN files f ON f.id = fp.file_id ORDER BY k.key");
    row.Bind(1, list);
    while (row.Step()) {
        LibraryRow r;
        r.id = row.Int(0);
        r.nameId = row.Int(1);
        r.rawName = row.Blob(2);
        r.name = row.Text(3);
        r.category = static_cast<int>(row.Int(4));
        r.fingerprint = HexText(row.Blob(5));
        r.favourite = row.Int(6) != 0;
        r.waves = WavesOfList(row.Text(7));
        r.firstFile = row.Text(8);
        r.firstPosition = static_cast<int>(row.Int(9));
        r.firstModel = static_cast<int>(row.Int(10));
        // "LENGTH:TAG" after one another, LENGTH in bytes: any text a tag holds stays whole.
        const std::string tags = row.Text(11);
        for (std::size_t at = 0; at < tags.size();) {
            const std::size_t colon = tags.find(':', at);
            if (colon == std::string::npos) {
                break;
            }
            const std::size_t length = std::strtoull(tags.c_str() + at, nullptr, 10);
            r.tags.push_back(tags.substr(colon + 1, length));
            at = colon + 1 + length;
        }
        rows.push_back(std::move(r));
    }
    if (row.Failed()) {
        Fail("Can't search the library");
        return {};
    }
    return rows;
}

std::optional<LibraryRemoval> PatchLibrary::PlanRemoval(const std::vector<std::int64_t>& ids) {
    error_.clear();
    SqliteStatement s(db_, "SELECT (SELECT count(*) FROM places WHERE patch_id = ?1),"
                           " EXISTS (SELECT 1 FROM sightings WHERE patch_id = ?1)");
    LibraryRemoval plan;
    for (const std::int64_t id : ids) {
        s.Reset();
        s.Bind(1, id);
        if (!s.Step()) {
            break;
        }
        plan.places += s.Int(0);
        (s.Int(1) != 0 ? plan.patchesKept : plan.patchesGone) += 1;
    }
    if (s.Failed()) {
        Fail("Can't read the library");
        return std::nullopt;
    }
    return plan;
}

bool PatchLibrary::Remove(const std::vector<std::int64_t>& ids) {
    error_.clear();
    if (!db_.Exec("SAVEPOINT remove")) {
        return Fail("Can't remove from the library");
    }
    // The places go; the rest of a sound only where no sighting holds it (what was received,
    // opened or saved keeps its history, and a received sound may be in no file at all).
    // Sightings are never deleted here, so the condition holds alike for every step.
    const std::string unseen = " AND NOT EXISTS (SELECT 1 FROM sightings WHERE patch_id = ?1)";
    const std::string steps[] = {"DELETE FROM places WHERE patch_id = ?1",
                                 "DELETE FROM patch_tags WHERE patch_id = ?1" + unseen,
                                 "DELETE FROM waves WHERE patch_id = ?1" + unseen,
                                 "DELETE FROM names WHERE patch_id = ?1" + unseen,
                                 "DELETE FROM sounds WHERE patch_id = ?1" + unseen,
                                 "DELETE FROM images WHERE patch_id = ?1" + unseen,
                                 "DELETE FROM patches WHERE id = ?1" + unseen};
    for (const std::string& sql : steps) {
        SqliteStatement s(db_, sql);
        for (const std::int64_t id : ids) {
            s.Reset();
            s.Bind(1, id);
            if (!s.Run()) {
                Fail("Can't remove from the library");
                (void)db_.Exec("ROLLBACK TO remove; RELEASE remove");
                return false;
            }
        }
    }
    if (!db_.Exec("RELEASE remove")) {
        return Fail("Can't remove from the library");
    }
    return true;
}

} // namespace orvex
