// What the library remembers besides imports: every patch received, opened or saved, with its
// sightings, the recent ones and the history of a name; and the search for similar sounds.
#include "engine/editing/patch_model.h"
#include "engine/library/fingerprint.h"
#include "engine/library/library_schema.h"
#include "engine/library/patch_library.h"
#include "engine/library/patch_store.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"
#include "engine/sysex/text.h"

#include <algorithm>
#include <cctype>

namespace orvex {

std::string SightingKindText(SightingKind how) {
    switch (how) {
    case SightingKind::Imported:
        return "imported";
    case SightingKind::Received:
        return "received";
    case SightingKind::Opened:
        return "opened";
    case SightingKind::Saved:
        return "saved";
    }
    return "seen";
}

namespace {

constexpr const char* kSightingColumns =
    "s.id, s.patch_id, s.seen, s.how, s.file, s.position, n.name, n.text";

LibrarySighting SightingOf(const SqliteStatement& s) {
    LibrarySighting out;
    out.id = s.Int(0);
    out.patchId = s.Int(1);
    out.time = s.Int(2);
    const std::int64_t how = s.Int(3);
    // 0 is only ever a name no sighting holds (`NameHistory`): what an import found.
    out.how = how >= 0 && how <= 3 ? static_cast<SightingKind>(how) : SightingKind::Received;
    out.file = s.Text(4);
    out.position = static_cast<int>(s.Int(5));
    out.rawName = s.Blob(6);
    out.name = s.Text(7);
    return out;
}

// Every sighting the statement gives; nothing when the read fails.
std::optional<std::vector<LibrarySighting>> ReadSightings(SqliteStatement& s) {
    std::vector<LibrarySighting> out;
    while (s.Step()) {
        out.push_back(SightingOf(s));
    }
    if (s.Failed()) {
        return std::nullopt;
    }
    return out;
}

} // namespace

CaptureReport PatchLibrary::Capture(ByteView data, SightingKind how, const std::string& file,
                                    std::int64_t time) {
    error_.clear();
    CaptureReport report;
    const FilePatches found = FindFilePatches(data, {});
    report.patches = static_cast<int>(found.patches.size());
    if (found.patches.empty()) {
        report.committed = true;
        return report;
    }
    const auto fail = [this, &report](const std::string& what) {
        report.error = what + ": " + db_.Error();
        error_ = report.error;
        (void)db_.Exec("ROLLBACK");
        report.committed = false;
        report.patchesNew = report.namesNew = 0;
        return report;
    };
    if (!db_.Exec("BEGIN IMMEDIATE")) {
        report.error = "Can't write to the library " + path_ + ": " + db_.Error();
        error_ = report.error;
        return report;
    }
    {
        PatchStore store(db_);
        SqliteStatement sight(db_, "INSERT INTO sightings(patch_id, name_id, seen, how, file,"
                                   " position) VALUES (?, ?, ?, ?, ?, ?)");
        if (!store.Valid() || !sight.Valid()) {
            return fail("Can't write to the library " + path_);
        }
        for (const FoundPatch& patch : found.patches) {
            PatchStore::Stored stored;
            if (!store.Store(patch.image, time / 1000, stored)) {
                return fail("Can't store the patches in the library " + path_);
            }
            report.patchesNew += stored.newSound ? 1 : 0;
            report.namesNew += stored.newName ? 1 : 0;
            sight.Reset();
            sight.Bind(1, stored.patchId)
                .Bind(2, stored.nameId)
                .Bind(3, time)
                .Bind(4, static_cast<std::int64_t>(how))
                .Bind(5, file)
                .Bind(6, patch.position);
            if (!sight.Run()) {
                return fail("Can't store the patches in the library " + path_);
            }
        }
    }
    if (!db_.Exec("COMMIT")) {
        return fail("Can't store the patches in the library " + path_);
    }
    report.committed = true;
    return report;
}

std::vector<LibrarySighting> PatchLibrary::Recent(int limit, int offset) {
    error_.clear();
    // Newest sightings first, each sound only at its newest.
    SqliteStatement s(db_, std::string("SELECT ") + kSightingColumns +
                               " FROM sightings s JOIN names n ON n.id = s.name_id"
                               " WHERE s.id = (SELECT t.id FROM sightings t WHERE"
                               " t.patch_id = s.patch_id ORDER BY t.seen DESC, t.id DESC LIMIT 1)"
                               " ORDER BY s.seen DESC, s.id DESC LIMIT ? OFFSET ?");
    s.Bind(1, std::int64_t{limit}).Bind(2, std::int64_t{offset});
    auto out = ReadSightings(s);
    if (!out) {
        Fail("Can't read the library");
        return {};
    }
    return *out;
}

std::vector<LibrarySighting> PatchLibrary::History(std::int64_t id) {
    error_.clear();
    SqliteStatement s(db_, std::string("SELECT ") + kSightingColumns +
                               " FROM sightings s JOIN names n ON n.id = s.name_id"
                               " WHERE s.patch_id = ? ORDER BY s.seen, s.id");
    s.Bind(1, id);
    auto out = ReadSightings(s);
    if (!out) {
        Fail("Can't read the library");
        return {};
    }
    return *out;
}

std::vector<LibrarySighting> PatchLibrary::NameHistory(const std::string& name) {
    error_.clear();
    // A name found only by an import counts from the day its sound was added.
    SqliteStatement s(db_, "SELECT coalesce(f.id, 0), n.patch_id,"
                           " coalesce(f.seen, p.added * 1000), coalesce(f.how, 0),"
                           " coalesce(f.file, ''), coalesce(f.position, 0), n.name, n.text"
                           " FROM names n JOIN patches p ON p.id = n.patch_id"
                           " LEFT JOIN sightings f ON f.id = (SELECT t.id FROM sightings t WHERE"
                           " t.name_id = n.id ORDER BY t.seen, t.id LIMIT 1)"
                           " WHERE n.fold = ? ORDER BY 3, n.patch_id");
    s.Bind(1, FoldForSearch(TrimSpaces(name)));
    auto out = ReadSightings(s);
    if (!out) {
        Fail("Can't read the library");
        return {};
    }
    return *out;
}

std::optional<LibraryRow> PatchLibrary::Row(std::int64_t id) {
    error_.clear();
    SqliteStatement s(db_, "SELECT n.name, n.text, p.category, p.fingerprint, p.favourite FROM"
                           " patches p JOIN names n ON n.patch_id = p.id WHERE p.id = ?"
                           " ORDER BY n.id LIMIT 1");
    s.Bind(1, id);
    if (!s.Step()) {
        error_ = s.Failed() ? "Can't read the library: " + db_.Error() : "No such patch";
        return std::nullopt;
    }
    LibraryRow r;
    r.id = id;
    r.rawName = s.Blob(0);
    r.name = s.Text(1);
    r.category = static_cast<int>(s.Int(2));
    r.fingerprint = HexText(s.Blob(3));
    r.favourite = s.Int(4) != 0;
    SqliteStatement waves(db_, "SELECT wave FROM waves WHERE patch_id = ? ORDER BY tone");
    waves.Bind(1, id);
    while (waves.Step()) {
        r.waves.push_back(WaveOfKey(waves.Int(0)));
    }
    // Where it was first found: an imported file, else the first file it was opened from or
    // saved to.
    SqliteStatement place(db_, "SELECT f.path, pl.position, pl.model FROM places pl"
                               " JOIN files f ON f.id = pl.file_id WHERE pl.patch_id = ?"
                               " ORDER BY pl.id LIMIT 1");
    place.Bind(1, id);
    if (place.Step()) {
        r.firstFile = place.Text(0);
        r.firstPosition = static_cast<int>(place.Int(1));
        r.firstModel = static_cast<int>(place.Int(2));
    } else if (!place.Failed()) {
        SqliteStatement seen(db_, "SELECT file, position FROM sightings WHERE patch_id = ? AND"
                                  " file <> '' ORDER BY seen, id LIMIT 1");
        seen.Bind(1, id);
        if (seen.Step()) {
            r.firstFile = seen.Text(0);
            r.firstPosition = static_cast<int>(seen.Int(1));
        }
        if (seen.Failed()) {
            Fail("Can't read the library");
            return std::nullopt;
        }
    }
    if (waves.Failed() || place.Failed()) {
        Fail("Can't read the library");
        return std::nullopt;
    }
    return r;
}

std::optional<std::int64_t> PatchLibrary::FindFingerprint(const std::string& hexIn) {
    error_.clear();
    std::string hex = TrimSpaces(hexIn);
    std::transform(hex.begin(), hex.end(), hex.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool digits = !hex.empty() && std::all_of(hex.begin(), hex.end(), [](unsigned char c) {
        return std::isxdigit(c) != 0;
    });
    if (!digits || hex.size() < 6 || hex.size() > 2 * kFingerprintLength) {
        error_ = "'" + hexIn + "' is no fingerprint (6 to 32 hexadecimal digits)";
        return std::nullopt;
    }
    SqliteStatement s(db_, "SELECT id FROM patches WHERE substr(lower(hex(fingerprint)), 1, ?) = ?"
                           " ORDER BY id LIMIT 2");
    s.Bind(1, std::int64_t(hex.size())).Bind(2, hex);
    std::vector<std::int64_t> ids;
    while (s.Step()) {
        ids.push_back(s.Int(0));
    }
    if (s.Failed()) {
        Fail("Can't read the library");
        return std::nullopt;
    }
    if (ids.size() != 1) {
        error_ = ids.empty() ? "No sound in the library has the fingerprint " + hex
                             : "Several sounds have fingerprints that start with " + hex;
        return std::nullopt;
    }
    return ids[0];
}

namespace {

// Offers every stored vector to `scan`, in the order they lie in the file; a vector of another
// layout is computed again from the image. False on a read error (the connection's error says
// why).
bool ScanSounds(SqliteDb& db, SoundScan& scan) {
    SqliteStatement s(db, "SELECT patch_id, vector FROM sounds");
    SqliteStatement stored(db, "SELECT image FROM images WHERE patch_id = ?");
    while (s.Step()) {
        const ByteView v = s.BlobView(1);
        if (IsSoundVector(v)) {
            scan.Offer(s.Int(0), v);
            continue;
        }
        stored.Reset();
        stored.Bind(1, s.Int(0));
        if (stored.Step()) {
            scan.Offer(s.Int(0), SoundVectorOf(stored.BlobView(0)));
        }
    }
    return s.Valid() && stored.Valid() && !s.Failed() && !stored.Failed();
}

// A connection that only reads, with a small cache: the vectors pass through it once.
bool OpenReader(SqliteDb& db, const std::string& path) {
    return db.Open(path, false) &&
           db.Exec("PRAGMA query_only=ON; PRAGMA busy_timeout=5000; PRAGMA cache_size=-1024");
}

} // namespace

std::vector<SimilarSound> PatchLibrary::Similar(ByteView image, int limit) {
    error_.clear();
    const Bytes vector = SoundVectorOf(image);
    if (vector.empty()) {
        error_ = "Not a patch";
        return {};
    }
    if (limit <= 0) {
        return {};
    }
    // One pass over the stored vectors, keeping the nearest: nothing is held between searches,
    // so a search of a library just opened costs what any does. They are read through a
    // connection of their own with a small cache, so they neither push the names and patches out
    // of this connection's cache nor take memory (this one reads them if the file cannot be
    // opened again). Reading parts on several threads, each with a connection, was slower.
    SqliteDb reader;
    SqliteDb& db = OpenReader(reader, path_) ? reader : db_;
    SoundScan scan(vector, std::size_t(limit));
    if (!ScanSounds(db, scan)) {
        error_ = "Can't read the library: " + db.Error();
        return {};
    }
    std::vector<SimilarSound> out;
    for (const SoundScan::Hit& hit : scan.Nearest()) {
        auto row = Row(hit.id);
        if (!row) {
            return {};
        }
        out.push_back({std::move(*row), hit.distance});
    }
    return out;
}

} // namespace orvex
