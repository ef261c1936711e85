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
#include <utility>

namespace orvex {

namespace fs = std::filesystem;

// XDG_DATA_HOME counts only when it is an absolute path, as the XDG rules ask; a relative or unset
// one falls back to $HOME/.local/share. With HOME unset too, the path is relative to the working
// directory: ./.local/share/orvex/library.db.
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

// A category outside the text list comes back as its plain number, so there is always something to
// show.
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

// Works in place on UTF-8 without changing the length: ASCII capitals gain 32, and Latin-1
// capitals have their second byte raised by 20h, so É (C3 89) becomes é (C3 A9). Other characters
// stay as they are. Queries are compared with the stored names.fold column, so a change here has
// to agree with what was stored there.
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
            // The second byte belongs to the character just handled, so it is stepped over whether
            // or not it was folded.
            ++i;
        }
    }
    return out;
}

namespace {

// One shared empty set stands in when no cards are given, so WaveRefName can pass a reference.
const WaveCards& NoCards() {
    static const WaveCards none;
    return none;
}

} // namespace

std::string WaveRefName(const WaveRef& wave, const WaveCards* cards) {
    return WaveName(cards != nullptr ? *cards : NoCards(), wave.source, wave.group, wave.number);
}

// Lists the waves whose trimmed name contains the text, ignoring case: internal groups first
// (source 0), then, if cards are given, the PCM card (source 1) and the expansion boards (source
// 2). Unnamed waves never match, but an empty text matches each named one.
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
                // Slot 0 means no card or board answers to this group id, so there are no names to
                // look at.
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
// A first page is read from the names' index while at most this many favourites lead it.
constexpr std::int64_t kFirstPageFavourites = 5000;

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
    // SQLite's extended codes keep the primary code in the low byte: 526 (526 = 2 * 256 + 14)
    // reduces to 14, SQLITE_CANTOPEN.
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

// Counts the bytes that do not continue a UTF-8 character (10xxxxxx), so "é", two bytes, counts as
// one.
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
        // The text becomes one quoted FTS phrase with inner quotes doubled, so operators and
        // punctuation in it are searched for literally: a"b is bound as "a""b".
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
    // Needed because the integers and texts sit in separate vectors. Category, tag and two waves
    // give i, t, i, i, and BindFilters takes the next value of each kind in that sequence.
    std::vector<char> order; // 'i' or 't' per parameter, in SQL order
    bool nothing = false;    // a wave condition no wave meets
};

// Each condition appends its SQL, its values and their order letters together; an addition must
// keep all three in step or later parameters bind to the wrong place. The clauses start with "
// AND", so they only fit behind an existing WHERE condition.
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
        // Trimmed as SetTag trims it before storing, so both look for the same name.
        f.texts.push_back(TrimSpaces(q.tag));
        f.order.push_back('t');
    }
    if (q.waves) {
        // An unset wave list means no condition, whereas an empty one means a wave search that
        // found nothing. The latter must give no patches, and callers check the flag instead of
        // running the SQL.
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
        // instr compares exactly, so the part of the path has to be given in its own upper and
        // lower case.
        f.sql += " AND p.id IN (SELECT pl.patch_id FROM places pl JOIN files fi ON"
                 " fi.id = pl.file_id WHERE instr(fi.path, ?) > 0)";
        f.texts.push_back(q.source);
        f.order.push_back('t');
    }
    return f;
}

// Binds from `index` on and returns the next free index, which lets Search put its LIMIT value
// after the filters.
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

// The columns every result query starts with, in this order.
constexpr const char* kRowColumns =
    "n.patch_id, n.id, n.name, n.text, p.category, p.fingerprint, p.favourite,"
    " (SELECT group_concat(wave) FROM (SELECT w.wave FROM waves w WHERE"
    " w.patch_id = n.patch_id ORDER BY w.tone)), f.path, fp.position, fp.model";
constexpr int kRowColumnCount = 11;

LibraryRow RowOf(const SqliteStatement& s) {
    LibraryRow r;
    r.id = s.Int(0);
    r.nameId = s.Int(1);
    r.rawName = s.Blob(2);
    r.name = s.Text(3);
    r.category = static_cast<int>(s.Int(4));
    r.fingerprint = HexText(s.BlobView(5));
    r.favourite = s.Int(6) != 0;
    r.waves = WavesOfList(s.Text(7));
    r.firstFile = s.Text(8);
    r.firstPosition = static_cast<int>(s.Int(9));
    r.firstModel = static_cast<int>(s.Int(10));
    return r;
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

// Always returns false, so callers can write `Run() || Fail(...)`. It reads the connection's
// latest error and so has to be called before any other statement, a rollback included.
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
        std::string sql = std::string("SELECT ") + kRowColumns + ", n.fold FROM names n ";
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
        std::optional<NameKey> after;
        std::int64_t handed = 0;
        for (;;) {
            // Many results of a text alone: the rest is read without a look-up per result.
            if (after && handed >= kFewMatches && favourite[0] == '0' && filters.sql.empty() &&
                (!text || text->sql.find("names_search") == std::string::npos) &&
                db_.QueryInt("SELECT max(coalesce((SELECT max(id) FROM patches), 0),"
                             " coalesce((SELECT max(id) FROM names), 0))",
                             kMaxCachedId) < kMaxCachedId) {
                return SearchRest(text ? text->bound : std::string(), *after, each, firstTime);
            }
            SqliteStatement& s = after ? nextPage : firstPage;
            s.Reset();
            int index = 1;
            if (text) {
                s.Bind(index++, text->bound);
            }
            index = BindFilters(s, filters, index);
            if (after) {
                s.Bind(index++, after->fold);
                s.Bind(index++, after->fold);
                s.BindBlob(index++, after->name);
                s.Bind(index++, after->id);
            }
            s.Bind(index, std::int64_t{pageSize});
            int fetched = 0;
            while (s.Step()) {
                ++fetched;
                const std::int64_t id = s.Int(0);
                if (fetched == pageSize) {
                    after.emplace(NameKey{s.Text(kRowColumnCount), s.Blob(2), s.Int(1)});
                }
                if (!firstTime(id)) {
                    continue;
                }
                LibraryRow r = RowOf(s);
                ++handed;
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

bool PatchLibrary::SearchRest(const std::string& folded, const NameKey& after,
                              const std::function<bool(LibraryRow&)>& each,
                              const std::function<bool(std::int64_t)>& firstTime) {
    // One snapshot for the passes and the walk, so they agree.
    if (!db_.Exec("SAVEPOINT search_rest")) {
        return Fail("Can't search the library");
    }
    const bool done = SearchRestIn(folded, after, each, firstTime);
    const std::string error = error_;
    (void)db_.Exec("RELEASE search_rest");
    error_ = error;
    return done;
}

bool PatchLibrary::SearchRestIn(const std::string& folded, const NameKey& after,
                                const std::function<bool(LibraryRow&)>& each,
                                const std::function<bool(std::int64_t)>& firstTime) {
    // What a row shows of its patch and its name, by id, each table read once in its own order.
    struct Shown {
        int category = 0;
        int position = 0;
        int model = 0;
        std::uint32_t fingerprintAt = 0;
        std::uint32_t fingerprintSize = 0;
        std::uint32_t wavesAt = 0;
        std::uint32_t file = 0; // 1 + its index in `files`; 0: no place
        std::uint8_t waves = 0;
        bool present = false;
        bool favourite = false;
    };
    struct Named {
        std::uint32_t patch = 0;
        std::uint32_t textAt = 0;
        std::uint32_t textSize = 0;
        bool present = false;
    };
    // Sized once from the largest ids, so that no array is copied as it grows.
    const std::int64_t patches = db_.QueryInt("SELECT coalesce(max(id), 0) + 1 FROM patches", 0);
    const std::int64_t names = db_.QueryInt("SELECT coalesce(max(id), 0) + 1 FROM names", 0);
    std::vector<Shown> shown(std::size_t(std::clamp<std::int64_t>(patches, 0, kMaxCachedId)));
    std::vector<Named> named(std::size_t(std::clamp<std::int64_t>(names, 0, kMaxCachedId)));
    Bytes fingerprints;
    fingerprints.reserve(shown.size() * 16);
    std::string texts;
    texts.reserve(named.size() * 12);
    std::vector<std::uint32_t> waveKeys; // WaveOfKey reads the low 24 bits
    std::vector<std::string> files;
    std::unordered_map<std::int64_t, std::uint32_t> fileIndex;
    const auto at = [](auto& by, std::int64_t id) -> decltype(&by[0]) {
        if (id < 0 || id >= kMaxCachedId) {
            return nullptr;
        }
        if (by.size() <= std::size_t(id)) {
            by.resize(std::size_t(id) + 1);
        }
        return &by[std::size_t(id)];
    };
    SqliteStatement p(db_, "SELECT id, favourite, category, fingerprint FROM patches");
    while (p.Step()) {
        Shown* s = at(shown, p.Int(0));
        if (s == nullptr) {
            continue;
        }
        const ByteView print = p.BlobView(3);
        s->present = true;
        s->favourite = p.Int(1) != 0;
        s->category = static_cast<int>(p.Int(2));
        s->fingerprintAt = static_cast<std::uint32_t>(fingerprints.size());
        s->fingerprintSize = static_cast<std::uint32_t>(print.size());
        fingerprints.insert(fingerprints.end(), print.begin(), print.end());
    }
    SqliteStatement w(db_, "SELECT patch_id, wave FROM waves ORDER BY patch_id, tone");
    while (w.Step()) {
        Shown* s = at(shown, w.Int(0));
        if (s == nullptr || s->waves == 0xFF) {
            continue;
        }
        if (s->waves == 0) {
            s->wavesAt = static_cast<std::uint32_t>(waveKeys.size());
        }
        waveKeys.push_back(static_cast<std::uint32_t>(w.Int(1)));
        ++s->waves;
    }
    SqliteStatement f(db_, "SELECT id, path FROM files");
    while (f.Step()) {
        fileIndex.emplace(f.Int(0), static_cast<std::uint32_t>(files.size()));
        files.push_back(f.Text(1));
    }
    SqliteStatement pl(db_, "SELECT patch_id, file_id, position, model FROM places ORDER BY id");
    while (pl.Step()) {
        Shown* s = at(shown, pl.Int(0));
        if (s != nullptr && s->file == 0) {
            const auto file = fileIndex.find(pl.Int(1));
            if (file == fileIndex.end()) {
                files.emplace_back(); // a place without its file shows no path
            }
            s->file = 1 + (file != fileIndex.end() ? file->second
                                                   : static_cast<std::uint32_t>(files.size() - 1));
            s->position = static_cast<int>(pl.Int(2));
            s->model = static_cast<int>(pl.Int(3));
        }
    }
    SqliteStatement nm(db_, "SELECT id, patch_id, text FROM names");
    while (nm.Step()) {
        Named* n = at(named, nm.Int(0));
        const std::int64_t patch = nm.Int(1);
        if (n == nullptr || patch < 0 || patch >= kMaxCachedId) {
            continue;
        }
        const std::string_view text = nm.TextView(2);
        *n = {static_cast<std::uint32_t>(patch), static_cast<std::uint32_t>(texts.size()),
              static_cast<std::uint32_t>(text.size()), true};
        texts += text;
    }
    if (p.Failed() || w.Failed() || pl.Failed() || f.Failed() || nm.Failed()) {
        return Fail("Can't search the library");
    }
    // The names after `after` in order, through their index alone.
    std::string sql = "SELECT n.id, n.name FROM names n INDEXED BY names_order WHERE n.fold >= ?"
                      " AND (n.fold, n.name, n.id) > (?, ?, ?)";
    if (!folded.empty()) {
        sql += " AND instr(n.fold, ?) > 0";
    }
    SqliteStatement n(db_, sql + " ORDER BY n.fold, n.name, n.id");
    n.Bind(1, after.fold).Bind(2, after.fold).BindBlob(3, after.name).Bind(4, after.id);
    if (!folded.empty()) {
        n.Bind(5, folded);
    }
    // The walk goes in name order, the arrays by id: the rows are taken a few at a time and
    // what they look up is fetched ahead.
    constexpr std::size_t kAhead = 32;
    std::vector<std::pair<std::int64_t, Bytes>> batch(kAhead);
    LibraryRow r;
    for (bool more = true; more;) {
        std::size_t taken = 0;
        while (taken < kAhead && (more = n.Step())) {
            const std::int64_t nameId = n.Int(0);
            if (nameId < 0 || std::size_t(nameId) >= named.size()) {
                continue;
            }
            __builtin_prefetch(&named[std::size_t(nameId)]);
            const ByteView raw = n.BlobView(1);
            batch[taken].first = nameId;
            batch[taken].second.assign(raw.begin(), raw.end());
            ++taken;
        }
        for (std::size_t i = 0; i < taken; ++i) {
            const Named& name = named[std::size_t(batch[i].first)];
            if (name.present && name.patch < shown.size()) {
                __builtin_prefetch(&shown[name.patch]);
            }
        }
        for (std::size_t i = 0; i < taken; ++i) {
            const Named& name = named[std::size_t(batch[i].first)];
            const Shown* s =
                name.present && name.patch < shown.size() ? &shown[name.patch] : nullptr;
            if (s == nullptr || !s->present || s->favourite || !firstTime(name.patch)) {
                continue;
            }
            r.id = name.patch;
            r.nameId = batch[i].first;
            r.rawName = batch[i].second;
            r.name.assign(texts, name.textAt, name.textSize);
            r.category = s->category;
            r.fingerprint =
                HexText(ByteView(fingerprints).subspan(s->fingerprintAt, s->fingerprintSize));
            r.favourite = false;
            r.waves.clear();
            for (std::uint32_t k = 0; k < s->waves; ++k) {
                r.waves.push_back(WaveOfKey(waveKeys[s->wavesAt + k]));
            }
            r.firstFile = s->file > 0 ? files[s->file - 1] : std::string();
            r.firstPosition = s->file > 0 ? s->position : 0;
            r.firstModel = s->file > 0 ? s->model : 0;
            r.tags.clear();
            if (!each(r)) {
                return true;
            }
        }
    }
    return !n.Failed() || Fail("Can't search the library");
}

std::int64_t PatchLibrary::Count(const LibraryQuery& query) {
    error_.clear();
    const Filters filters = BuildFilters(query);
    if (filters.nothing) {
        return 0;
    }
    const auto text = NameCondition(query.text, "n");
    if (text && filters.sql.empty() && !query.favouritesOnly) {
        // The patches of the matching names, each once: counted from the names in memory when
        // the window has read them, else marked by id as the names come.
        if (OrderCacheCurrent()) {
            return CountInOrderCache(FoldForSearch(query.text));
        }
        SqliteStatement s(db_, "SELECT n.patch_id FROM names n WHERE " + text->sql);
        s.Bind(1, text->bound);
        std::vector<bool> seen;
        std::unordered_set<std::int64_t> large; // ids too large to mark
        std::int64_t count = 0;
        while (s.Step()) {
            const std::int64_t id = s.Int(0);
            if (id < 0 || id >= kMaxCachedId) {
                count += large.insert(id).second ? 1 : 0;
                continue;
            }
            if (seen.size() <= std::size_t(id)) {
                seen.resize(std::max<std::size_t>(std::size_t(id) + 1, seen.size() * 2));
            }
            if (!seen[std::size_t(id)]) {
                seen[std::size_t(id)] = true;
                ++count;
            }
        }
        if (s.Failed()) {
            Fail("Can't search the library");
            return -1;
        }
        return count;
    }
    std::string sql;
    if (filters.sql.empty() && !query.favouritesOnly) {
        sql = "SELECT count(*) FROM patches";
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

// The stored image carries one name, while a patch may be known under several; this puts the
// wanted one, up to 12 bytes, over it. A shorter name leaves the rest of the old one in place. The
// dump is rebuilt because the new bytes would no longer match the old checksum. An unknown patch
// or an image of the wrong length gives empty bytes.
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
    // The window's own marks are followed in the order cache rather than read anew.
    const bool follow = OrderCacheCurrent();
    SqliteStatement s(db_, "UPDATE patches SET favourite = ? WHERE id = ?");
    s.Bind(1, favourite ? 1 : 0).Bind(2, id);
    if (!s.Run()) {
        return Fail("Can't change the favourites");
    }
    if (follow) {
        FollowFavourite(id, favourite);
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
    // A tag changes only the tags column of the order cache.
    const bool follow = OrderCacheCurrent();
    const auto followed = [this, follow] {
        if (follow) {
            FollowTags();
        }
        return true;
    };
    if (!on) {
        SqliteStatement s(db_, "DELETE FROM patch_tags WHERE patch_id = ? AND tag_id ="
                               " (SELECT id FROM tags WHERE name = ?)");
        s.Bind(1, id).Bind(2, name);
        return s.Run() ? followed() : Fail("Can't change the tags");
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
    return db_.Exec("RELEASE tag") ? followed() : Fail("Can't change the tags");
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

// The limit is held in whole pages, rounded down but at least one: with 4096-byte pages, 10000
// bytes allow 2 pages. Zero or less sets a page count so high that it is in effect no limit.
bool PatchLibrary::SetSizeLimit(std::int64_t bytes) {
    const std::int64_t page = db_.QueryInt("PRAGMA page_size", 4096);
    const std::int64_t pages = bytes <= 0 ? 1073741823 : std::max<std::int64_t>(1, bytes / page);
    SqliteStatement s(db_, "PRAGMA max_page_count = " + std::to_string(pages));
    return s.Run() || Fail("Can't limit the library's size");
}

// The first kLibraryBankSize patches of the query, in search order. A failed search gives empty
// bytes and a count of 0, and error_ holds the reason.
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
        // The number follows the patches written, not the rows, so a missing patch leaves no gap:
        // if the second of three rows is gone, the third becomes patch 2.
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
    // Links and ".." are resolved on both sides, so another spelling of the same path is
    // recognised too. The target need not exist yet.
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

// Returns the number of patches written, 0 if there were none, or -1 on failure.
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
    // Checked before anything is built, because saving replaces whatever stands at the path.
    if (IsLibraryFile(path_, path)) {
        dialogs.ShowMessage("Can't write " + path + ": it is a file of the library itself");
        return -1;
    }
    int count = 0;
    const Bytes bank = BuildBank(rows, header, count);
    // With no patches nothing is written, so a file already at the path keeps its contents.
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

// Texts by id to ranks by id, for one or more lists ranked among all their texts together;
// each distinct text is sorted once.
std::vector<std::vector<Ranked>>
RankTexts(const std::vector<const std::vector<std::string>*>& lists,
          const std::vector<const std::vector<std::int64_t>*>& numberLists) {
    std::unordered_map<std::string_view, int> rankOf;
    for (const auto* texts : lists) {
        for (const std::string& t : *texts) {
            if (!t.empty()) {
                rankOf.emplace(t, 0);
            }
        }
    }
    std::vector<std::string_view> distinct;
    distinct.reserve(rankOf.size());
    for (const auto& [text, rank] : rankOf) {
        distinct.push_back(text);
    }
    std::sort(distinct.begin(), distinct.end());
    for (std::size_t r = 0; r < distinct.size(); ++r) {
        rankOf[distinct[r]] = static_cast<int>(r);
    }
    std::vector<std::vector<Ranked>> out;
    for (std::size_t l = 0; l < lists.size(); ++l) {
        const std::vector<std::string>& texts = *lists[l];
        const std::vector<std::int64_t>& numbers = *numberLists[l];
        std::vector<Ranked>& ranked = out.emplace_back(texts.size());
        for (std::size_t id = 0; id < texts.size(); ++id) {
            if (!texts[id].empty()) {
                ranked[id].rank = rankOf[texts[id]];
                ranked[id].number = id < numbers.size() ? numbers[id] : 0;
            }
        }
    }
    return out;
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The texts (and numbers) of a sorted column by id, as a pass over a table fills them.
struct TextsById {
    std::vector<std::string> texts;
    std::vector<std::int64_t> numbers;
    template <class Fill>
    void Take(std::int64_t id, Fill&& take) {
        if (id < 0 || id >= kMaxCachedId) {
            return;
        }
        if (texts.size() <= std::size_t(id)) {
            texts.resize(std::size_t(id) + 1);
            numbers.resize(std::size_t(id) + 1);
        }
        take(texts[std::size_t(id)], numbers[std::size_t(id)]);
    }
};

struct KeysById;

// The texts of a sorted column's values (a wave, a file), each worked out once.
class KeyedTexts {
public:
    explicit KeyedTexts(std::function<std::string(std::int64_t)> textOf)
        : textOf_(std::move(textOf)) {}
    const std::string& Of(std::int64_t key) {
        // Rows in a row often share a value (the places of one file).
        if (last_ == nullptr || lastKey_ != key) {
            auto it = texts_.find(key);
            if (it == texts_.end()) {
                it = texts_.emplace(key, textOf_(key)).first;
            }
            last_ = &it->second;
            lastKey_ = key;
        }
        return *last_;
    }
    // Values by id to ranks by id, for one or more lists ranked among the same texts.
    std::vector<std::vector<Ranked>> Rank(const std::vector<const KeysById*>& lists);

private:
    std::function<std::string(std::int64_t)> textOf_;
    std::unordered_map<std::int64_t, std::string> texts_; // nodes stay put: `last_` holds
    const std::string* last_ = nullptr;
    std::int64_t lastKey_ = 0;
};

// A sorted column's value (and a number: a place's position) by id, as a pass over a table
// fills them: the first value with a text to show.
struct KeysById {
    explicit KeysById(std::int64_t ids = 0) {
        Size(std::size_t(std::clamp<std::int64_t>(ids, 0, kMaxCachedId)));
    }
    void Size(std::size_t size) {
        keys.resize(size);
        numbers.resize(size);
        set.resize(size);
    }
    std::vector<std::int64_t> keys;
    std::vector<std::int64_t> numbers;
    std::vector<char> set;
    void TakeFirst(std::int64_t id, std::int64_t key, std::int64_t number, KeyedTexts& texts) {
        if (id < 0 || id >= kMaxCachedId) {
            return;
        }
        if (set.size() <= std::size_t(id)) {
            const std::size_t size = std::max<std::size_t>(std::size_t(id) + 1, set.size() * 2);
            keys.resize(size);
            numbers.resize(size);
            set.resize(size);
        }
        if (set[std::size_t(id)] == 0 && !texts.Of(key).empty()) {
            set[std::size_t(id)] = 1;
            keys[std::size_t(id)] = key;
            numbers[std::size_t(id)] = number;
        }
    }
};

std::vector<std::vector<Ranked>> KeyedTexts::Rank(const std::vector<const KeysById*>& lists) {
    // Equal texts share a rank.
    std::vector<std::string_view> distinct;
    for (const auto& [key, text] : texts_) {
        if (!text.empty()) {
            distinct.push_back(text);
        }
    }
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::unordered_map<std::int64_t, int> rankOf;
    for (const auto& [key, text] : texts_) {
        if (!text.empty()) {
            rankOf.emplace(
                key, static_cast<int>(std::lower_bound(distinct.begin(), distinct.end(), text) -
                                      distinct.begin()));
        }
    }
    std::vector<std::vector<Ranked>> out;
    for (const KeysById* list : lists) {
        std::vector<Ranked>& ranked = out.emplace_back(list->set.size());
        for (std::size_t id = 0; id < list->set.size(); ++id) {
            if (list->set[id] != 0) {
                ranked[id] = {rankOf[list->keys[id]], list->numbers[id]};
            }
        }
    }
    return out;
}

// Sorts by the number, equal numbers keeping their order: 16 bits at a time from the lowest,
// passing over the digits all share.
void SortStably(std::vector<std::pair<std::uint64_t, std::uint32_t>>& items) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> other(items.size());
    std::vector<std::uint32_t> counts(1 << 16);
    for (int shift = 0; shift < 64; shift += 16) {
        std::fill(counts.begin(), counts.end(), 0);
        for (const auto& item : items) {
            ++counts[(item.first >> shift) & 0xFFFF];
        }
        if (!items.empty() && counts[(items[0].first >> shift) & 0xFFFF] == items.size()) {
            continue;
        }
        std::uint32_t at = 0;
        for (std::uint32_t& c : counts) {
            at += std::exchange(c, at);
        }
        for (const auto& item : items) {
            other[counts[(item.first >> shift) & 0xFFFF]++] = item;
        }
        items.swap(other);
    }
}

// Eight bytes of a text from `from` as one number that orders as the bytes do.
std::uint64_t PrefixOf(std::string_view text, std::size_t from) {
    std::uint64_t prefix = 0;
    for (std::size_t k = from; k < from + 8; ++k) {
        prefix = (prefix << 8) | (k < text.size() ? static_cast<unsigned char>(text[k]) : 0u);
    }
    return prefix;
}

} // namespace

// What every ordering reads, kept while the library does not change: every name in name order,
// the marks of every patch, and the texts of the columns sorted so far. Flat arrays, so that
// reading them is one pass over each table and one sort.
struct PatchLibrary::OrderCache {
    std::int64_t dataVersion = -1; // PRAGMA data_version: commits of other connections
    std::int64_t changes = -1;     // this connection's own changes
    // Every name in name order (folded text, then id): its patch, its id and its folded text
    // (the texts one after another in that order, each ending at foldEnd), so that a search
    // reads them straight through.
    std::vector<std::uint32_t> patch;
    std::vector<std::int64_t> id;
    std::vector<std::uint32_t> foldEnd;
    std::string folds;
    std::size_t Names() const { return patch.size(); }
    std::string_view Fold(std::size_t i) const {
        const std::uint32_t from = i == 0 ? 0 : foldEnd[i - 1];
        return {folds.data() + from, foldEnd[i] - from};
    }
    // By patch id.
    static constexpr std::uint8_t kPresent = 1, kFavourite = 2;
    std::size_t patchIds = 0; // 1 + the largest patch id
    std::vector<std::uint8_t> marks;
    std::vector<int> category;
    std::optional<std::vector<Ranked>> waves; // by patch id
    std::optional<std::vector<Ranked>> tags;  // by patch id
    // Found in: the first place of each name (by name id), and of each patch (by patch id).
    std::optional<std::vector<Ranked>> placeOfName;
    std::optional<std::vector<Ranked>> placeOfPatch;
};

bool PatchLibrary::OrderCacheCurrent() {
    if (!orderCache_) {
        return false;
    }
    const std::int64_t version = db_.QueryInt("PRAGMA data_version", -1);
    return version >= 0 && orderCache_->dataVersion == version &&
           orderCache_->changes == sqlite3_total_changes64(db_.Handle());
}

void PatchLibrary::FollowFavourite(std::int64_t id, bool favourite) {
    if (id >= 0 && std::size_t(id) < orderCache_->marks.size()) {
        std::uint8_t& marks = orderCache_->marks[std::size_t(id)];
        marks = static_cast<std::uint8_t>(favourite ? marks | OrderCache::kFavourite
                                                    : marks & ~OrderCache::kFavourite);
    }
    orderCache_->changes = sqlite3_total_changes64(db_.Handle());
}

std::int64_t PatchLibrary::CountInOrderCache(const std::string& folded) {
    const OrderCache& cache = *orderCache_;
    std::vector<char> seen(cache.marks.size(), 0);
    std::int64_t count = 0;
    for (std::size_t i = 0; i < cache.Names(); ++i) {
        const std::uint32_t patch = cache.patch[i];
        if (seen[patch] == 0 && cache.Fold(i).find(folded) != std::string_view::npos) {
            seen[patch] = 1;
            ++count;
        }
    }
    return count;
}

void PatchLibrary::FollowTags() {
    orderCache_->tags.reset();
    orderCache_->changes = sqlite3_total_changes64(db_.Handle());
}

bool PatchLibrary::OrderReady() {
    return OrderCacheCurrent();
}

void PatchLibrary::PrepareOrder(std::function<void()> ready) {
    if (pending_.cache.valid() || OrderCacheCurrent()) {
        return;
    }
    // What this connection sees now: the cache read meanwhile holds the library as it is then
    // only if neither another connection nor this one has changed it when it is taken.
    pending_.dataVersion = db_.QueryInt("PRAGMA data_version", -1);
    pending_.changes = sqlite3_total_changes64(db_.Handle());
    pending_.cache = std::async(std::launch::async, [this, ready = std::move(ready)] {
        std::unique_ptr<OrderCache> cache;
        SqliteDb own;
        if (own.Open(path_, false)) {
            sqlite3_busy_timeout(own.Handle(), kBusyTimeoutMs);
            cache = ReadOrderCache(own, LibrarySort::Name);
        }
        if (ready) {
            ready();
        }
        return cache;
    });
}

std::optional<PatchLibrary::FirstResults>
PatchLibrary::FirstPage(const LibraryQuery& query, const LibraryOrder& order, int rows) {
    error_.clear();
    const Filters filters = BuildFilters(query);
    if (rows <= 0 || !query.text.empty() || !filters.sql.empty() || filters.nothing ||
        order.by != LibrarySort::Name || order.descending) {
        return std::nullopt;
    }
    // Every patch has a name, so the results are the patches (or the favourites); a patch is
    // shown under its first name in name order, as Order shows it, so the first results are the
    // first patches met walking the names in that order: the favourites' names first when
    // they lead (sorted here, so only a few), then the names' index.
    FirstResults first;
    first.count =
        db_.QueryInt(query.favouritesOnly ? "SELECT count(*) FROM patches WHERE favourite = 1"
                                          : "SELECT count(*) FROM patches",
                     -1);
    const bool favouritesLead = order.favouritesFirst || query.favouritesOnly;
    const std::int64_t favourites =
        favouritesLead ? db_.QueryInt("SELECT count(*) FROM patches WHERE favourite = 1", -1) : 0;
    if (first.count < 0 || favourites < 0 || favourites > kFirstPageFavourites) {
        return std::nullopt;
    }
    std::unordered_set<std::int64_t> seen;
    // The walk of every name only begins once every favourite is taken: they are passed over.
    const auto take = [&](SqliteStatement& s) {
        while (first.keys.size() < std::size_t(rows) && s.Step()) {
            if (seen.insert(s.Int(0)).second) {
                first.keys.push_back({s.Int(0), s.Int(1)});
            }
        }
        return !s.Failed();
    };
    if (favourites > 0) {
        SqliteStatement f(db_, "SELECT n.patch_id, n.id FROM patches p JOIN names n ON"
                               " n.patch_id = p.id WHERE p.favourite = 1 ORDER BY n.fold, n.id");
        if (!take(f)) {
            return std::nullopt;
        }
    }
    if (!query.favouritesOnly && first.keys.size() < std::size_t(rows)) {
        SqliteStatement a(db_, "SELECT n.patch_id, n.id FROM names n JOIN patches p ON"
                               " p.id = n.patch_id ORDER BY n.fold, n.id");
        if (!take(a)) {
            return std::nullopt;
        }
    }
    return first;
}

bool PatchLibrary::FreshOrderCache(LibrarySort column) {
    if (OrderCacheCurrent()) {
        return true;
    }
    orderCache_.reset();
    if (pending_.cache.valid()) {
        std::unique_ptr<OrderCache> cache = pending_.cache.get();
        const std::int64_t version = db_.QueryInt("PRAGMA data_version", -1);
        const std::int64_t changes = sqlite3_total_changes64(db_.Handle());
        if (cache && version >= 0 && version == pending_.dataVersion &&
            changes == pending_.changes) {
            cache->dataVersion = version;
            cache->changes = changes;
            orderCache_ = std::move(cache);
            return true; // Order reads a sorted column's texts when it needs them
        }
    }
    const std::int64_t version = db_.QueryInt("PRAGMA data_version", -1);
    const std::int64_t changes = sqlite3_total_changes64(db_.Handle());
    std::unique_ptr<OrderCache> cache = ReadOrderCache(db_, column);
    if (!cache) {
        return Fail("Can't search the library");
    }
    cache->dataVersion = version;
    cache->changes = changes;
    orderCache_ = std::move(cache);
    return true;
}

std::unique_ptr<PatchLibrary::OrderCache> PatchLibrary::ReadOrderCache(SqliteDb& db,
                                                                       LibrarySort column) const {
    auto cache = std::make_unique<OrderCache>();
    const std::int64_t top = db.QueryInt("SELECT max(id) FROM patches", 0);
    const auto patches = std::size_t(std::clamp<std::int64_t>(top + 1, 0, kMaxCachedId));
    cache->patchIds = patches;
    cache->marks.assign(patches, 0);
    cache->category.resize(patches);
    // The marks (the category and the favourites, narrow reads from their indexes) and a sorted
    // column's texts are read meanwhile, each on a thread and a connection of its own; what
    // such a connection could not read is read on this one, which tells why when it fails too.
    const auto readMarks = [&cache, patches](SqliteDb& from) {
        SqliteStatement m(from, "SELECT id, category FROM patches");
        while (m.Step()) {
            const std::int64_t id = m.Int(0);
            if (id >= 0 && std::size_t(id) < patches) {
                cache->marks[std::size_t(id)] = OrderCache::kPresent;
                cache->category[std::size_t(id)] = static_cast<int>(m.Int(1));
            }
        }
        SqliteStatement fav(from, "SELECT id FROM patches WHERE favourite = 1");
        while (fav.Step()) {
            const std::int64_t id = fav.Int(0);
            if (id >= 0 && std::size_t(id) < patches) {
                cache->marks[std::size_t(id)] |= OrderCache::kFavourite;
            }
        }
        return !m.Failed() && !fav.Failed();
    };
    const auto meanwhile = [this](auto&& read) {
        return std::jthread([this, read] {
            SqliteDb own;
            if (own.Open(path_, false)) {
                sqlite3_busy_timeout(own.Handle(), kBusyTimeoutMs);
                read(own);
            }
        });
    };
    bool marked = false;
    std::jthread marksReader = meanwhile([&](SqliteDb& side) { marked = readMarks(side); });
    std::jthread columnReader;
    if (column == LibrarySort::Waves || column == LibrarySort::FoundIn ||
        column == LibrarySort::Tags) {
        columnReader = meanwhile([this, &cache, column](SqliteDb& side) {
            (void)ReadOrderColumn(side, *cache, column);
        });
    }
    // The names as read, each with the first 16 bytes of its folded text, to compare most
    // names without it; names of no patch are never shown.
    struct Name {
        std::uint64_t head;
        std::uint64_t next;
        std::int64_t id;
        std::uint32_t patch;
        std::uint32_t at;
        std::uint32_t size;
    };
    std::vector<Name> names;
    std::string folds;
    names.reserve(patches + 16);
    SqliteStatement n(db, "SELECT patch_id, id, fold FROM names");
    while (n.Step()) {
        const std::int64_t patch = n.Int(0);
        if (patch < 0 || std::size_t(patch) >= patches) {
            continue;
        }
        const std::string_view fold = n.TextView(2);
        names.push_back(
            {PrefixOf(fold, 0), PrefixOf(fold, 8), n.Int(1), static_cast<std::uint32_t>(patch),
             static_cast<std::uint32_t>(folds.size()), static_cast<std::uint32_t>(fold.size())});
        folds += fold;
    }
    if (n.Failed()) {
        return nullptr;
    }
    n = SqliteStatement();
    const auto fold = [&folds](const Name& x) {
        return std::string_view(folds).substr(x.at, x.size);
    };
    std::sort(names.begin(), names.end(), [&fold](const Name& a, const Name& b) {
        if (a.head != b.head) {
            return a.head < b.head;
        }
        if (a.next != b.next) {
            return a.next < b.next;
        }
        if (a.size > 16 || b.size > 16) {
            if (const int d = fold(a).compare(fold(b)); d != 0) {
                return d < 0;
            }
        } else if (a.size != b.size) {
            return a.size < b.size;
        }
        return a.id < b.id;
    });
    marksReader.join();
    if (columnReader.joinable()) {
        columnReader.join();
    }
    if (!marked) {
        std::fill(cache->marks.begin(), cache->marks.end(), 0);
        if (!readMarks(db)) {
            return nullptr;
        }
    }
    cache->patch.reserve(names.size());
    cache->id.reserve(names.size());
    cache->foldEnd.reserve(names.size());
    cache->folds.reserve(folds.size());
    for (const Name& x : names) {
        if ((cache->marks[x.patch] & OrderCache::kPresent) == 0) {
            continue; // a name of no patch is never shown
        }
        cache->patch.push_back(x.patch);
        cache->id.push_back(x.id);
        cache->folds += fold(x);
        cache->foldEnd.push_back(static_cast<std::uint32_t>(cache->folds.size()));
    }
    return cache;
}

bool PatchLibrary::ReadOrderColumn(SqliteDb& db, OrderCache& cache, LibrarySort by) const {
    // The sorted column's texts, read once in a pass over their table: `take` gets each row
    // and the text and number to fill for its id (by the first column).
    const auto readTexts = [&db](std::optional<std::vector<Ranked>>& into, const char* sql,
                                 auto&& take) {
        if (into) {
            return true;
        }
        TextsById t;
        SqliteStatement k(db, sql);
        while (k.Step()) {
            t.Take(k.Int(0),
                   [&](std::string& text, std::int64_t& number) { take(text, number, k); });
        }
        if (k.Failed()) {
            return false;
        }
        into = std::move(RankTexts({&t.texts}, {&t.numbers})[0]);
        return true;
    };
    bool read = true;
    switch (by) {
    case LibrarySort::Waves:
        if (!cache.waves) {
            // By wave key: its text is worked out once per wave.
            KeyedTexts waves([this](std::int64_t wave) {
                return FoldForSearch(TrimSpaces(WaveRefName(WaveOfKey(wave), cards_)));
            });
            KeysById byPatch(std::int64_t(cache.patchIds));
            SqliteStatement k(db, "SELECT patch_id, wave FROM waves ORDER BY patch_id, tone");
            while (k.Step()) {
                // The first tone's wave leads the shown text.
                byPatch.TakeFirst(k.Int(0), k.Int(1), 0, waves);
            }
            if (k.Failed()) {
                read = false;
                break;
            }
            cache.waves = std::move(waves.Rank({&byPatch})[0]);
        }
        break;
    case LibrarySort::FoundIn:
        if (!cache.placeOfName || !cache.placeOfPatch) {
            std::unordered_map<std::int64_t, std::string> paths;
            SqliteStatement f(db, "SELECT id, path FROM files");
            while (f.Step()) {
                paths.emplace(f.Int(0), FoldForSearch(FileNameOf(f.Text(1))));
            }
            KeyedTexts files([&paths](std::int64_t file) {
                const auto it = paths.find(file);
                return it != paths.end() ? it->second : std::string();
            });
            // The first place of each name and of each patch, in one pass; both ranked among
            // the same texts, since a result takes its rank from either.
            KeysById byName(db.QueryInt("SELECT coalesce(max(id), 0) + 1 FROM names", 0));
            KeysById byPatch(std::int64_t(cache.patchIds));
            SqliteStatement k(
                db, "SELECT name_id, patch_id, file_id, position FROM places ORDER BY id");
            while (k.Step()) {
                byName.TakeFirst(k.Int(0), k.Int(2), k.Int(3), files);
                byPatch.TakeFirst(k.Int(1), k.Int(2), k.Int(3), files);
            }
            if (f.Failed() || k.Failed()) {
                read = false;
                break;
            }
            auto ranked = files.Rank({&byName, &byPatch});
            cache.placeOfName = std::move(ranked[0]);
            cache.placeOfPatch = std::move(ranked[1]);
        }
        break;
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
    return read;
}

std::optional<std::vector<LibraryKey>> PatchLibrary::Order(const LibraryQuery& query,
                                                           const LibraryOrder& order) {
    error_.clear();
    std::vector<LibraryKey> keys;
    const Filters filters = BuildFilters(query);
    if (filters.nothing) {
        return keys;
    }
    if (!FreshOrderCache(order.by)) {
        return std::nullopt;
    }
    OrderCache& cache = *orderCache_;
    // Conditions on the patches (category, tag, waves, source) as the set of patches they let
    // through, a mark by patch id; the name and the favourite mark are looked at below.
    std::vector<char> allowed;
    const bool someAllowed = !filters.sql.empty();
    if (someAllowed) {
        allowed.assign(cache.marks.size(), 0);
        SqliteStatement f(db_, "SELECT p.id FROM patches p WHERE 1" + filters.sql);
        BindFilters(f, filters, 1);
        while (f.Step()) {
            const std::int64_t id = f.Int(0);
            if (id >= 0 && std::size_t(id) < allowed.size()) {
                allowed[std::size_t(id)] = 1;
            }
        }
        if (f.Failed()) {
            Fail("Can't search the library");
            return std::nullopt;
        }
    }
    // The names in name order: a patch is shown under the first of its names that matches, as
    // the search does (a name contains the folded text).
    const std::string folded = FoldForSearch(query.text);
    std::vector<char> seen(cache.marks.size(), 0);
    const auto eachResult = [&](auto&& take) {
        for (std::size_t i = 0; i < cache.Names(); ++i) {
            const std::uint32_t id = cache.patch[i];
            if (seen[id] != 0) {
                continue;
            }
            if (!folded.empty() && cache.Fold(i).find(folded) == std::string_view::npos) {
                continue;
            }
            const bool favourite = (cache.marks[id] & OrderCache::kFavourite) != 0;
            if ((query.favouritesOnly && !favourite) || (someAllowed && allowed[id] == 0)) {
                continue;
            }
            seen[id] = 1;
            take(id, cache.id[i], favourite);
        }
    };
    if (order.by == LibrarySort::Name) {
        // Name order as it stands, either way, favourites first if asked.
        std::vector<LibraryKey> favourites;
        eachResult([&](std::uint32_t patch, std::int64_t name, bool favourite) {
            (order.favouritesFirst && favourite ? favourites : keys).push_back({patch, name});
        });
        if (order.descending) {
            std::reverse(keys.begin(), keys.end());
            std::reverse(favourites.begin(), favourites.end());
        }
        if (!favourites.empty()) {
            keys.insert(keys.begin(), favourites.begin(), favourites.end());
        }
        return keys;
    }
    struct Entry {
        std::int64_t patch;
        std::int64_t name;
        bool favourite;
        int category;
        int rank;            // of the sorted column's text among the results'; -1: none
        std::int64_t number; // a place's position
    };
    std::vector<Entry> entries;
    entries.reserve(std::min(cache.Names(), cache.patchIds));
    eachResult([&](std::uint32_t patch, std::int64_t name, bool favourite) {
        entries.push_back({patch, name, favourite, cache.category[patch], -1, 0});
    });

    if (!ReadOrderColumn(db_, cache, order.by)) {
        Fail("Can't search the library");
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
    // Each entry's place as one number: favourites first if asked, then nothing shown last
    // either way, then the column's value (inverted when descending). The entries are in name
    // order, and their index breaks ties, so equal values keep it.
    constexpr std::uint64_t kLater = std::uint64_t{1} << 63;
    constexpr std::uint64_t kNothing = std::uint64_t{1} << 62;
    constexpr std::uint64_t kValues = kNothing - 1;
    const auto signFlipped = [](std::int64_t v) {
        return std::uint64_t(std::uint32_t(std::int32_t(v)) ^ 0x80000000u);
    };
    std::vector<std::pair<std::uint64_t, std::uint32_t>> places;
    places.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        std::uint64_t place = order.favouritesFirst && !e.favourite ? kLater : 0;
        if (textColumn && e.rank < 0) {
            places.emplace_back(place | kNothing, std::uint32_t(i));
            continue;
        }
        std::uint64_t value = 0;
        switch (order.by) {
        case LibrarySort::Favourite:
            value = e.favourite ? 0 : 1;
            break;
        case LibrarySort::Category:
            value = signFlipped(e.category);
            break;
        default: // a rank below 2^30, positions within 32 bits
            value = (std::uint64_t(std::min(e.rank, (1 << 30) - 1)) << 32) |
                    signFlipped(std::clamp<std::int64_t>(e.number, INT32_MIN, INT32_MAX));
            break;
        }
        places.emplace_back(place | (order.descending ? kValues - value : value), std::uint32_t(i));
    }
    SortStably(places);
    keys.reserve(entries.size());
    for (const auto& [place, i] : places) {
        keys.push_back({entries[i].patch, entries[i].name});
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
        db_, std::string("SELECT ") + kRowColumns +
                 ", (SELECT group_concat(length(CAST(name AS BLOB)) || ':' || name, '') FROM"
                 " (SELECT t.name FROM patch_tags pt JOIN tags t ON t.id = pt.tag_id WHERE"
                 " pt.patch_id = n.patch_id ORDER BY t.name))"
                 " FROM json_each(?) k"
                 " JOIN names n ON n.id = json_extract(k.value, '$[1]')"
                 " AND n.patch_id = json_extract(k.value, '$[0]')"
                 " JOIN patches p ON p.id = n.patch_id"
                 // The place that calls it by the name shown, else the first it was found in.
                 " LEFT JOIN places fp ON fp.id = coalesce((SELECT min(pl.id) FROM places pl"
                 " WHERE pl.patch_id = n.patch_id AND pl.name_id = n.id), (SELECT min(pl.id)"
                 " FROM places pl WHERE pl.patch_id = n.patch_id))"
                 " LEFT JOIN files f ON f.id = fp.file_id ORDER BY k.key");
    row.Bind(1, list);
    while (row.Step()) {
        LibraryRow r = RowOf(row);
        // "LENGTH:TAG" after one another, LENGTH in bytes: any text a tag holds stays whole.
        const std::string tags = row.Text(kRowColumnCount);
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
