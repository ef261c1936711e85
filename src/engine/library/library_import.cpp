// Importing files and folder trees into the patch library: the walk (links followed, loops and
// repeats caught), a consistent read of each file, and the one transaction that stores it all.
#include "engine/library/fingerprint.h"
#include "engine/library/library_schema.h"
#include "engine/library/patch_library.h"
#include "engine/library/patch_store.h"
#include "engine/params/sheet.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {

namespace fs = std::filesystem;

namespace {

// Larger files are no patch collections (a whole user memory dump is 128,840 bytes).
constexpr std::uint64_t kMaxImportFile = std::uint64_t{64} << 20;

std::string Reason(int error) {
    return std::strerror(error);
}

// Device and inode together identify a file whatever path leads to it, so hard links and symbolic
// links to one file compare equal. The defaulted comparison supplies the ordering std::set needs
// and the equality std::find needs.
struct FileId {
    dev_t dev;
    ino_t ino;
    // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 takes the defaulted <=> for a 0.
    auto operator<=>(const FileId&) const = default;
};

struct WalkedFile {
    std::string shown; // as reached from the path the user gave
    std::string path;  // absolute, links resolved: how the library knows the file
};

// Collects the regular files under the given paths, in name order, each file once.
class Walker {
public:
    Walker(std::vector<WalkedFile>& files, std::vector<ImportProblem>& problems,
           const std::string& libraryPath)
        : files_(files), problems_(problems) {
        // The library's own files are never imported (and its log changes as it is read).
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            struct stat st {};
            if (::stat((libraryPath + suffix).c_str(), &st) == 0) {
                own_.insert({st.st_dev, st.st_ino});
            }
        }
    }

    // stat follows symbolic links, so a link given by the user is handled as the file or folder it
    // points to. The walk starts with no ancestors, while dirs_ and seen_ carry over from one
    // given path to the next; overlapping paths therefore add nothing twice.
    void Add(const std::string& given) {
        struct stat st {};
        if (::stat(given.c_str(), &st) != 0) {
            Problem(given, errno);
            return;
        }
        Entry(given, st, {});
    }

private:
    void Problem(const std::string& path, int error) {
        if (error == ELOOP) {
            problems_.push_back({path, "symbolic-link loop"});
        } else if (error == ENOENT) {
            problems_.push_back({path, "does not exist (or is a broken symbolic link)"});
        } else {
            problems_.push_back({path, "cannot be read: " + Reason(error)});
        }
    }

    void Entry(const std::string& path, const struct stat& st, std::vector<FileId> ancestors) {
        const FileId id{st.st_dev, st.st_ino};
        if (S_ISDIR(st.st_mode)) {
            if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end()) {
                problems_.push_back({path, "symbolic-link loop"});
                return;
            }
            if (!dirs_.insert(id).second) {
                return; // the same folder reached a second way: already walked
            }
            ancestors.push_back(id);
            Folder(path, ancestors);
        } else if (S_ISREG(st.st_mode)) {
            if (!seen_.insert(id).second) {
                return;
            }
            if (own_.count(id) > 0) {
                // Named, so that an import of the library's own files does not look like nothing.
                problems_.push_back({path, "a file of the library itself, skipped"});
                return;
            }
            std::error_code ec;
            const fs::path real = fs::canonical(path, ec);
            files_.push_back({path, ec ? fs::absolute(path, ec).string() : real.string()});
        } else {
            problems_.push_back({path, "not a regular file"});
        }
    }

    void Folder(const std::string& path, const std::vector<FileId>& ancestors) {
        std::error_code ec;
        fs::directory_iterator it(path, ec);
        if (ec) {
            problems_.push_back({path, "cannot be read: " + ec.message()});
            return;
        }
        std::vector<std::string> names;
        // On an error increment turns the iterator into the end iterator, so the loop finishes and
        // ec tells a broken listing from a complete one. The names read up to then are still
        // walked.
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            names.push_back(it->path().filename().string());
        }
        if (ec) {
            problems_.push_back({path, "cannot be read to its end: " + ec.message()});
        }
        // Directory order is unspecified. Sorting makes the walk repeatable, including which of
        // several paths to the same file is the one kept.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string child = (fs::path(path) / name).string();
            struct stat st {};
            if (::stat(child.c_str(), &st) != 0) {
                Problem(child, errno);
                continue;
            }
            Entry(child, st, ancestors);
        }
    }

    std::vector<WalkedFile>& files_;
    std::vector<ImportProblem>& problems_;
    std::set<FileId> dirs_;
    std::set<FileId> seen_;
    std::set<FileId> own_; // the library's database and its log files
};

struct Snapshot {
    Bytes content;
    std::string problem; // empty when the content is the whole file as it stood
    // Modification time in whole seconds since 1970, stored in the files table.
    std::int64_t modified = 0;
};

// The change time is compared along with the modification time because a program can set the
// latter back after writing, while the former still moves on.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The whole file, read so that a file written to meanwhile is noticed: its status before and
// after the read must agree, and so must the length read.
Snapshot ReadSnapshot(const std::string& path) {
    Snapshot s;
    // O_NONBLOCK: a FIFO put in place of the file must not hang the import.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        s.problem = errno == ELOOP ? "symbolic-link loop" : "cannot be read: " + Reason(errno);
        return s;
    }
    struct stat before {};
    // The status is taken from the open descriptor, so the checks below concern the very file that
    // is read, even if the path has since been given to another one.
    if (::fstat(fd, &before) != 0) {
        s.problem = "cannot be read: " + Reason(errno);
        ::close(fd);
        return s;
    }
    if (!S_ISREG(before.st_mode)) {
        s.problem = "not a regular file";
        ::close(fd);
        return s;
    }
    // Checked before the buffer is allocated, since its size comes straight from the file's
    // length.
    if (std::uint64_t(before.st_size) > kMaxImportFile) {
        s.problem = "too large for a patch file (" + std::to_string(before.st_size) + " bytes)";
        ::close(fd);
        return s;
    }
    s.content.resize(std::size_t(before.st_size) + 1); // one more, to see a file that grew
    std::size_t got = 0;
    // A read may return less than was asked for, so it is repeated until the buffer is full or the
    // file ends. A 100-byte file gets a 101-byte buffer: got ends at 100 if nothing changed and at
    // 101 if the file grew.
    while (got < s.content.size()) {
        const ssize_t n = ::read(fd, s.content.data() + got, s.content.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            s.problem = "cannot be read: " + Reason(errno);
            ::close(fd);
            return s;
        }
        if (n == 0) {
            break;
        }
        got += std::size_t(n);
    }
    struct stat after {};
    const bool statted = ::fstat(fd, &after) == 0;
    ::close(fd);
    struct stat now {};
    // The path is looked up again because a file replaced by renaming leaves the open descriptor
    // on the old one, whose own status could still pass as unchanged in size and content times.
    const bool stillThere = ::stat(path.c_str(), &now) == 0;
    if (!statted || !stillThere || got != std::size_t(before.st_size) || !SameFile(before, after) ||
        !SameFile(before, now)) {
        s.problem = "changed while it was read";
        s.content.clear();
        return s;
    }
    // Drops the extra byte that was there to detect growth.
    s.content.resize(got);
    s.modified = before.st_mtim.tv_sec;
    return s;
}

// What a file yielded, as the report words it.
std::string Summary(const FilePatches& found) {
    std::string text;
    const auto add = [&text](const std::string& part) {
        text += text.empty() ? part : "; " + part;
    };
    if (!found.damage.empty()) {
        add(found.damage);
    }
    if (found.moreThanImportable) {
        add("more than " + std::to_string(kMaxImportedPatches) +
            " model-46h patches, extra ignored");
    }
    if (found.externalWaves) {
        add("references to external waves found");
    }
    return text;
}

// From this many files on, an import is large enough to index its names in one pass.
constexpr std::size_t kBulkImportFiles = 16;
// About the patches of a file (a bank), to tell an import that brings most of a library's names.
constexpr std::int64_t kPatchesPerFile = 128;
// The page cache of a large import (KiB, negative as PRAGMA cache_size takes it): the indexes of
// a million patches. Pages are only taken as they are used.
constexpr int kBulkImportCacheKb = -131072;

// For a large import: the name index's trigger taken away and the index given the import's names
// in one pass at the end; and, when the import brings about as many names as the library holds,
// the names' order index dropped and built again in one sorted pass. All inside the import's
// transaction, so a cancel or a failure leaves them as they were.
class BulkImport {
public:
    BulkImport() = default;
    BulkImport(const BulkImport&) = delete;
    BulkImport& operator=(const BulkImport&) = delete;
    // The connection's cache as it was, however the import ends.
    ~BulkImport() {
        if (db_ != nullptr) {
            (void)db_->Exec("PRAGMA cache_size=" + std::to_string(cacheBefore_));
        }
    }

    bool Begin(SqliteDb& db, std::size_t files) {
        if (!Schema(db, "trigger", "names_search_add", trigger_)) {
            return false;
        }
        // The indexes a large import inserts into at random places (fingerprints, names in
        // order) stay in memory while it runs, instead of going out to the log and back.
        cacheBefore_ = db.QueryInt("PRAGMA cache_size", kLibraryCacheKb);
        if (!db.Exec("PRAGMA cache_size=" + std::to_string(kBulkImportCacheKb))) {
            return false;
        }
        db_ = &db;
        SqliteStatement last(db, "SELECT coalesce(max(id), 0), count(*) FROM names");
        if (!last.Step()) {
            return false;
        }
        namesBefore_ = last.Int(0);
        const std::int64_t names = last.Int(1);
        last.Reset();
        if (names <= std::int64_t(files) * kPatchesPerFile &&
            (!Schema(db, "index", "names_order", order_) || !db.Exec("DROP INDEX names_order"))) {
            return false;
        }
        return db.Exec("DROP TRIGGER names_search_add");
    }

    // Names get ever larger ids, so the import's are those above the largest before it.
    bool End(SqliteDb& db) {
        if (trigger_.empty()) {
            return true;
        }
        SqliteStatement add(db, "INSERT INTO names_search(rowid, fold) SELECT id, fold FROM names"
                                " WHERE id > ? ORDER BY id");
        add.Bind(1, namesBefore_);
        return add.Run() && (order_.empty() || db.Exec(order_)) && db.Exec(trigger_);
    }

private:
    static bool Schema(SqliteDb& db, const char* type, const char* name, std::string& sql) {
        SqliteStatement s(db, "SELECT sql FROM sqlite_schema WHERE type = ? AND name = ?");
        s.Bind(1, std::string_view(type)).Bind(2, std::string_view(name));
        if (!s.Step()) {
            return false;
        }
        sql = s.Text(0);
        return true;
    }

    SqliteDb* db_ = nullptr;
    std::int64_t cacheBefore_ = kLibraryCacheKb;
    std::string trigger_;
    std::string order_;
    std::int64_t namesBefore_ = 0;
};

} // namespace

ImportReport PatchLibrary::Import(const std::vector<std::string>& paths,
                                  const ImportOptions& options) {
    ImportReport report;
    error_.clear();
    std::vector<WalkedFile> files;
    Walker walker(files, report.problems, path_);
    for (const std::string& p : paths) {
        walker.Add(p);
    }
    report.filesFound = static_cast<int>(files.size());

    const auto fail = [this, &report](const std::string& what) {
        report.error = what + ": " + db_.Error();
        error_ = report.error;
        (void)db_.Exec("ROLLBACK");
        report.committed = false;
        report.filesUsed = report.patchesNew = report.namesNew = 0;
        return report;
    };
    if (!db_.Exec("BEGIN IMMEDIATE")) {
        report.error = "Can't write to the library " + path_ + ": " + db_.Error();
        error_ = report.error;
        return report;
    }
    SqliteStatement findFile(db_, "SELECT id FROM files WHERE path = ?");
    SqliteStatement dropPlaces(db_, "DELETE FROM places WHERE file_id = ?");
    SqliteStatement updateFile(db_, "UPDATE files SET kind = ?, size = ?, modified = ?,"
                                    " imported = ? WHERE id = ?");
    SqliteStatement addFile(db_, "INSERT INTO files(path, kind, size, modified, imported)"
                                 " VALUES (?, ?, ?, ?, ?)");
    PatchStore store(db_);
    SqliteStatement addPlace(db_, "INSERT INTO places(patch_id, file_id, position, model,"
                                  " name_id) VALUES (?, ?, ?, ?, ?)");
    for (const SqliteStatement* s : {&findFile, &dropPlaces, &updateFile, &addFile, &addPlace}) {
        if (!s->Valid()) {
            return fail("Can't write to the library " + path_);
        }
    }
    if (!store.Valid()) {
        return fail("Can't write to the library " + path_);
    }
    // A large import leaves the name indexes alone while it stores (see BulkImport).
    BulkImport bulk;
    if (files.size() >= kBulkImportFiles && !bulk.Begin(db_, files.size())) {
        return fail("Can't write to the library " + path_);
    }
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));

    ImportProgress progress;
    progress.filesTotal = report.filesFound;
    for (const WalkedFile& file : files) {
        if (options.cancel != nullptr && options.cancel->load()) {
            (void)db_.Exec("ROLLBACK");
            report.cancelled = true;
            report.filesUsed = report.patchesNew = report.namesNew = 0;
            return report;
        }
        progress.path = file.shown;
        if (options.progress) {
            options.progress(progress);
        }
        ++progress.filesDone;

        const Snapshot snap = ReadSnapshot(file.path);
        if (!snap.problem.empty()) {
            report.problems.push_back({file.shown, snap.problem});
            continue;
        }
        const FilePatches found = FindFilePatches(snap.content, options.askExternalWave);
        if (found.kind == PatchFileKind::Unknown) {
            report.problems.push_back(
                {file.shown, "not a SysEx, MIDI, XP-50 disk or model-46h file"});
            continue;
        }
        report.patchesLeftOut += found.damaged;
        if (found.patches.empty()) {
            const std::string more = Summary(found);
            report.problems.push_back(
                {file.shown, "no patches found" + (more.empty() ? "" : " (" + more + ")")});
            continue;
        }

        std::int64_t fileId = 0;
        findFile.Reset();
        findFile.Bind(1, file.path);
        if (findFile.Step()) {
            // Imported before: its places are found anew; its patches and names stay.
            fileId = findFile.Int(0);
            dropPlaces.Reset();
            dropPlaces.Bind(1, fileId);
            updateFile.Reset();
            updateFile.Bind(1, PatchFileKindName(found.kind))
                .Bind(2, std::int64_t(snap.content.size()))
                .Bind(3, snap.modified)
                .Bind(4, now)
                .Bind(5, fileId);
            if (!dropPlaces.Run() || !updateFile.Run()) {
                return fail("Can't store " + file.shown);
            }
        } else if (findFile.Failed()) {
            return fail("Can't store " + file.shown);
        } else {
            addFile.Reset();
            addFile.Bind(1, file.path)
                .Bind(2, PatchFileKindName(found.kind))
                .Bind(3, std::int64_t(snap.content.size()))
                .Bind(4, snap.modified)
                .Bind(5, now);
            if (!addFile.Run()) {
                return fail("Can't store " + file.shown);
            }
            fileId = db_.LastInsertId();
        }

        for (const FoundPatch& patch : found.patches) {
            PatchStore::Stored stored;
            if (!store.Store(patch.image, now, stored)) {
                return fail("Can't store " + file.shown);
            }
            report.patchesNew += stored.newSound ? 1 : 0;
            report.namesNew += stored.newName ? 1 : 0;
            const std::int64_t patchId = stored.patchId;
            const std::int64_t nameId = stored.nameId;

            addPlace.Reset();
            addPlace.Bind(1, patchId)
                .Bind(2, fileId)
                .Bind(3, patch.position)
                .Bind(4, patch.model)
                .Bind(5, nameId);
            if (!addPlace.Run()) {
                return fail("Can't store " + file.shown);
            }
        }
        ++report.filesUsed;
        report.patchesFound += static_cast<int>(found.patches.size());
        progress.patchesFound = report.patchesFound;
        if (const std::string more = Summary(found); !more.empty()) {
            report.problems.push_back({file.shown, more, true});
        }
    }
    if (options.cancel != nullptr && options.cancel->load()) {
        (void)db_.Exec("ROLLBACK");
        report.cancelled = true;
        report.filesUsed = report.patchesNew = report.namesNew = 0;
        return report;
    }
    if (options.progress) {
        progress.path.clear();
        options.progress(progress);
    }
    // Statements are reset before the commit so that none holds the transaction open.
    for (SqliteStatement* s : {&findFile, &dropPlaces, &updateFile, &addFile, &addPlace}) {
        s->Reset();
    }
    store.Reset();
    if (!bulk.End(db_)) {
        return fail("Can't store the import in the library " + path_);
    }
    if (!db_.Exec("COMMIT")) {
        return fail("Can't store the import in the library " + path_);
    }
    report.committed = true;
    // The query planner's statistics follow the library as it grows, so it keeps choosing
    // between walking the names in order and starting from a filter's few matches well.
    const std::int64_t total = db_.QueryInt("SELECT count(*) FROM patches");
    if (report.patchesNew > 0 && std::int64_t(report.patchesNew) * 4 >= total) {
        (void)db_.Exec("ANALYZE");
    }
    return report;
}

} // namespace orvex
