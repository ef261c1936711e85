// The patch library: every patch the user ever had, imported once from files of every kind the
// converter reads, stored without duplicates in one SQLite database, found by name, category,
// wave, source file, tag or favourite, and exported as banks.
//
// Storage: one database file (DefaultLibraryPath() unless a path is given) with a schema version
// (SQLite's user_version) migrated step by step from the first release on; a library written by
// a newer Orvex is refused, never changed. Write-ahead logging; every import is one transaction,
// so a crash, a kill or a full disk leaves the library as it was before that import.
//
// A patch is its sound: the data bytes of its JV-2080-layout image without the name, keyed by
// PatchFingerprint. Each name it was found under and each place it was found (file, position,
// model) are kept. Names are instrument bytes: stored as they are (a BLOB) and shown as Latin-1.
// Every value reaches SQL as a bound parameter.
//
// Not thread-safe: one object per thread. A long import runs on a worker thread with a library
// of its own opened on the same file; readers elsewhere see the library as it was until the
// import commits.
#pragma once

#include "engine/convert/old_patches.h"
#include "engine/library/patch_finder.h"
#include "engine/library/sound_distance.h"
#include "engine/library/sqlite_db.h"
#include "engine/sysex/bytes.h"
#include "engine/sysex/dialogs.h"
#include "engine/sysex/roland.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvex {

struct WaveCards;

// The schema this Orvex writes; libraries of a higher version are refused.
inline constexpr int kLibrarySchemaVersion = 3;
// Patches an exported bank holds at most (user patches 1..128).
inline constexpr int kLibraryBankSize = 128;

// $XDG_DATA_HOME/orvex/library.db, $XDG_DATA_HOME defaulting to ~/.local/share.
std::string DefaultLibraryPath();

// A wave of a tone: source 0 internal, 1 PCM card, 2 expansion board; the wave group id and
// the wave number.
struct WaveRef {
    int source = 0;
    int group = 0;
    int number = 0;
    bool operator==(const WaveRef&) const = default;
};

// "Patch Category" value text ("Ac. Piano", ..., "---" for 0); the number for other values.
std::string CategoryText(int category);
// A category by its value (0..38) or its text, case-insensitive; nothing for anything else.
std::optional<int> ParseCategory(const std::string& text);

// The name shown for a wave (internal waves, and card waves when `cards` names them).
std::string WaveRefName(const WaveRef& wave, const WaveCards* cards);
// Every wave whose name contains `text` (case-insensitive): internal waves, then the waves of
// the cards `cards` holds.
std::vector<WaveRef> FindWaves(const std::string& text, const WaveCards* cards);

// Case-folds UTF-8 text for searching: A-Z and the Latin-1 capitals become small letters.
std::string FoldForSearch(const std::string& text);

struct LibraryQuery {
    std::string text;            // any part of a name, case-insensitive; empty: every patch
    std::optional<int> category; // the "Patch Category" value
    // A switched-on tone uses one of these waves; unset: no condition; empty: finds nothing.
    std::optional<std::vector<WaveRef>> waves;
    std::string source; // any part of the path of a file the patch was found in
    std::string tag;    // carries this tag (case-insensitive); empty: no condition
    bool favouritesOnly = false;
};

// The columns a result list sorts by.
enum class LibrarySort : int { Favourite, Name, Category, Waves, FoundIn, Tags };

// The order of a result list: by a column, either way (the favourite column ascending lists
// favourites first; results without waves, place or tags come last either way), and whether
// favourites come before the rest whatever the column. Ties go by name.
struct LibraryOrder {
    LibrarySort by = LibrarySort::Name;
    bool descending = false;
    bool favouritesFirst = true;
    bool operator==(const LibraryOrder&) const = default;
};

// One result of an ordered query: the patch and the name (names.id) it is shown under.
struct LibraryKey {
    std::int64_t patch = 0;
    std::int64_t name = 0;
    bool operator==(const LibraryKey&) const = default;
};

// One result: a patch under the name that matched (of several, the first in name order).
struct LibraryRow {
    std::int64_t id = 0;
    std::int64_t nameId = 0; // the name shown (Rows only)
    Bytes rawName;           // the 12 name bytes
    std::string name;        // shown as Latin-1 (UTF-8 here), trailing blanks removed
    int category = 0;
    std::string fingerprint; // hexadecimal
    bool favourite = false;
    std::vector<WaveRef> waves; // of the switched-on tones, tone order
    // Where it was found: by Rows, the first place that calls it by the name shown (the first
    // place of all when none does); by Search, the first place.
    std::string firstFile;
    int firstPosition = 0;
    int firstModel = 0;
    std::vector<std::string> tags; // Rows only, in name order
};

struct LibraryPlace {
    std::string file;
    int position = 0; // 1-based patch number within the file
    int model = 0;    // SourceModel
    std::string name; // the name it had there
};

struct LibraryPatch {
    std::int64_t id = 0;
    Bytes image; // 645 bytes, valid DT1 messages to the temporary patch, under its first name
    std::string fingerprint;
    int category = 0;
    bool favourite = false;
    std::vector<std::string> names; // in the order they were found
    std::vector<LibraryPlace> places;
    std::vector<std::string> tags;
    std::vector<WaveRef> waves;
};

struct LibraryStats {
    std::int64_t patches = 0;
    std::int64_t names = 0;
    std::int64_t files = 0;
    std::int64_t places = 0;
    std::int64_t tags = 0;
};

struct ImportProgress {
    int filesDone = 0;  // files handled so far
    int filesTotal = 0; // files the walk found
    int patchesFound = 0;
    std::string path; // the file being handled
};

struct ImportOptions {
    // Called before each file, on the importing thread.
    std::function<void(const ImportProgress&)> progress;
    // Set from anywhere to stop the import; what it had done is rolled back.
    const std::atomic<bool>* cancel = nullptr;
    // Which board or card a model-46h tone's external wave belongs to; unset: group id 0.
    ExternalWaveAsker askExternalWave;
};

// A file that could not be used, or was used only in part, and why.
struct ImportProblem {
    std::string path;
    std::string reason;
    bool used = false; // some of its patches were taken
};

struct ImportReport {
    bool committed = false; // the import is in the library
    bool cancelled = false;
    std::string error; // why the library could not store the import (then nothing changed)
    int filesFound = 0;
    int filesUsed = 0;
    int patchesFound = 0;   // patches in the files, repeats counted
    int patchesNew = 0;     // sounds the library did not have
    int namesNew = 0;       // names it did not have, new sounds' names included
    int patchesLeftOut = 0; // damaged patches of the files, each named in `problems`
    std::vector<ImportProblem> problems;
};

// How a patch came to the library besides an import: received from the instrument, found in a
// file the program opened, or written to a file it saved. Imported marks a name's first finding
// by an import, in the history of a name.
enum class SightingKind { Imported = 0, Received = 1, Opened = 2, Saved = 3 };
// "imported", "received", "opened", "saved".
std::string SightingKindText(SightingKind how);

// One time a patch passed through the program.
struct LibrarySighting {
    std::int64_t id = 0;
    std::int64_t patchId = 0;
    std::int64_t time = 0; // milliseconds since 1970
    SightingKind how = SightingKind::Received;
    std::string file; // empty for a received dump
    int position = 0; // 1-based patch number within the dump or file
    Bytes rawName;    // the 12 name bytes it had
    std::string name; // as Latin-1 text, trailing blanks removed
};

// What a capture stored.
struct CaptureReport {
    bool committed = false;
    std::string error; // why nothing was stored
    int patches = 0;   // patches in the data
    int patchesNew = 0;
    int namesNew = 0;
};

// A result of a search for similar sounds.
struct SimilarSound {
    LibraryRow row;
    double distance = 0; // 0..1, SoundDistance
};

// What a Remove of some patches takes out.
struct LibraryRemoval {
    std::int64_t places = 0; // file positions forgotten
    int patchesGone = 0;     // patches taken out with everything
    int patchesKept = 0;     // patches that stay for their sightings
};

// Whether opening a library may make a new one where none is.
enum class LibraryCreate { IfMissing, Never };

class PatchLibrary {
public:
    // Opens the library at `path`; null with `error` set when it cannot be opened, is not a
    // library, or was written by a newer Orvex. A missing library is made with its folders
    // (`create` IfMissing) or refused with "There is no library at PATH" (Never: a read must
    // not leave a library behind where a path was mistyped). A new library only appears whole:
    // it is built beside its place and put there when ready, so a failure (a full disk) leaves
    // nothing, and several programs making it at once all open the one that got there first.
    // `cards` (may be null, must outlive the library) names card waves.
    static std::unique_ptr<PatchLibrary> Open(const std::string& path, std::string& error,
                                              const WaveCards* cards = nullptr,
                                              LibraryCreate create = LibraryCreate::IfMissing);
    ~PatchLibrary();
    PatchLibrary(const PatchLibrary&) = delete;
    PatchLibrary& operator=(const PatchLibrary&) = delete;

    const std::string& Path() const { return path_; }
    // The text of the last failure of a call that returned false, empty or nothing.
    const std::string& LastError() const { return error_; }
    // Whether a query found the library's file damaged; nothing should be written to it then.
    bool Damaged() const { return db_.Damaged(); }

    // Imports files and folder trees (recursively). Every patch of every file the converter
    // recognises is taken; files that cannot be read, are damaged, of an unknown kind, reached
    // through a symbolic-link loop or changed while read are listed in the report, and never
    // stop the import. All of it is one transaction.
    ImportReport Import(const std::vector<std::string>& paths, const ImportOptions& options = {});

    // Results in order: favourites first, then by name (case-insensitive), then by id.
    std::vector<LibraryRow> Search(const LibraryQuery& query, int limit, int offset = 0);
    // The same results one by one, in that order, fetched `pageSize` at a time (one query a
    // page), so that any number of them takes the memory of one page; `each` returns false to
    // stop. False on failure (LastError says why), after the rows handed over so far.
    bool SearchEach(const LibraryQuery& query, const std::function<bool(LibraryRow&)>& each,
                    int pageSize = 1000);
    // How many patches the query finds; -1 on failure.
    std::int64_t Count(const LibraryQuery& query);

    // Every result of the query in `order`, as the keys of its rows: a result list pages
    // through them and fetches each page by its keys (Rows), so a page anywhere, the last one
    // too, costs the same. Nothing on failure.
    std::optional<std::vector<LibraryKey>> Order(const LibraryQuery& query,
                                                 const LibraryOrder& order);
    // Whether Order answers from what it keeps, without reading every name first.
    bool OrderReady();
    // The first `rows` results of Order(query, order) and how many there are, read straight
    // from the names' index, for a list to show before Order is ready (PrepareOrder). Only for
    // every patch (or every favourite) by name ascending, favourites first or not, and a few
    // favourites at most; nothing otherwise or on failure: Order answers then.
    struct FirstResults {
        std::vector<LibraryKey> keys;
        std::int64_t count = 0;
    };
    std::optional<FirstResults> FirstPage(const LibraryQuery& query, const LibraryOrder& order,
                                          int rows);
    // Reads what Order keeps on a worker thread with a connection of its own, unless it is
    // kept or being read already; the next Order takes it when the library has not changed
    // since (and waits for it if it is still being read). `ready` is called on that thread
    // when it is done, whether it succeeded or not.
    void PrepareOrder(std::function<void()> ready);
    // The results of `keys`, in their order, each under its key's name with its place and tags.
    // Keys whose patch is gone are left out; empty with LastError set on failure.
    std::vector<LibraryRow> Rows(const std::vector<LibraryKey>& keys);

    std::optional<LibraryPatch> Patch(std::int64_t id);
    // The patch's image under one of its names (the 12 bytes are put into the image).
    Bytes ImageWithName(std::int64_t id, ByteView rawName);

    [[nodiscard]] bool SetFavourite(std::int64_t id, bool favourite);
    // Adds or removes a tag (trimmed; an empty tag is refused).
    [[nodiscard]] bool SetTag(std::int64_t id, const std::string& tag, bool on);
    std::vector<std::string> Tags(std::int64_t id);
    std::vector<std::string> AllTags();

    // Forgets where the patches were found: their places go. A patch that no sighting holds
    // (never received, opened or saved) goes with them, with its names, tags and data; one that
    // has sightings stays with its names, marks and history, found in no file. The files are
    // never touched (an import of them brings the places back).
    [[nodiscard]] bool Remove(const std::vector<std::int64_t>& ids);
    // What Remove would take: nothing on failure.
    std::optional<LibraryRemoval> PlanRemoval(const std::vector<std::int64_t>& ids);

    LibraryStats Stats();

    // Stores every patch of `data` (SysEx or a MIDI file's bytes) with one sighting each, at
    // `time` (milliseconds since 1970), `how` and `file` ("" for a received dump). Known sounds
    // and names are not stored again: they only gain the sighting. One transaction.
    CaptureReport Capture(ByteView data, SightingKind how, const std::string& file,
                          std::int64_t time);
    // Each sound once at its latest sighting, newest first.
    std::vector<LibrarySighting> Recent(int limit, int offset = 0);
    // Every sighting of one sound, oldest first.
    std::vector<LibrarySighting> History(std::int64_t id);
    // The sounds that carried `name` (trimmed, case-insensitive), each at the first time it was
    // seen or imported under it, oldest first.
    std::vector<LibrarySighting> NameHistory(const std::string& name);

    // One patch as a result row, under its first name; nothing when there is none.
    std::optional<LibraryRow> Row(std::int64_t id);
    // The sound whose fingerprint is `hex` (all 32 digits, or a prefix of at least 6 that only
    // one has); nothing when none or several match (LastError says which).
    std::optional<std::int64_t> FindFingerprint(const std::string& hex);
    // The `limit` sounds nearest to the patch image `image` (645 bytes), nearest first; the
    // sound itself, or a renamed copy, first at distance 0 when the library holds it.
    std::vector<SimilarSound> Similar(ByteView image, int limit);

    // Lets the database file grow to about `bytes` at most (for small media); an import that
    // would pass it fails as on a full disk and changes nothing. 0: no limit of our own.
    [[nodiscard]] bool SetSizeLimit(std::int64_t bytes);

    // The first 128 patches the query finds, under their shown names, as one bank addressed to
    // user patches 1..n.
    Bytes BuildBank(const LibraryQuery& query, const SysExHeader& header, int& count);
    // The same for chosen results (a selection), in their order; at most 128 are taken.
    Bytes BuildBank(const std::vector<LibraryRow>& rows, const SysExHeader& header, int& count);
    // Writes such a bank to `path` through a temporary file that replaces it only when all is
    // written. Returns the number of patches; 0 when there are none (nothing written), -1 on
    // failure (the message has been shown). The library's own files are never overwritten.
    int ExportBank(const LibraryQuery& query, const std::string& path, Dialogs& dialogs,
                   const SysExHeader& header = kDefaultSysExHeader);
    int ExportBank(const std::vector<LibraryRow>& rows, const std::string& path, Dialogs& dialogs,
                   const SysExHeader& header = kDefaultSysExHeader);

private:
    PatchLibrary() = default;
    bool Create(std::string& error);
    bool Migrate(std::string& error);
    bool CheckVersion(std::int64_t& current, std::string& error);
    bool Fail(const std::string& what);
    // Where a page of search results ends: the last row's folded name, name bytes and name id.
    struct NameKey {
        std::string fold;
        Bytes name;
        std::int64_t id = 0;
    };
    bool SearchRest(const std::string& folded, const NameKey& after,
                    const std::function<bool(LibraryRow&)>& each,
                    const std::function<bool(std::int64_t)>& firstTime);
    bool SearchRestIn(const std::string& folded, const NameKey& after,
                      const std::function<bool(LibraryRow&)>& each,
                      const std::function<bool(std::int64_t)>& firstTime);
    struct OrderCache;
    // Reads the order cache anew unless it is current (or the one PrepareOrder read is), with
    // the texts of `column`.
    bool FreshOrderCache(LibrarySort column);
    // Every name in order and the marks through `db` (the texts of `column` too); null on
    // failure (db's error says why). Touches nothing of this object but its path and cards.
    std::unique_ptr<OrderCache> ReadOrderCache(SqliteDb& db, LibrarySort column) const;
    // The texts of a sorted column through `db`, unless the cache has them; false on failure
    // (db's error says why).
    bool ReadOrderColumn(SqliteDb& db, OrderCache& cache, LibrarySort by) const;
    // Whether the order cache holds the library as it is: checked before a change of this
    // connection's own that the cache then follows (a favourite, a tag) instead of being read anew.
    bool OrderCacheCurrent();
    void FollowFavourite(std::int64_t id, bool favourite);
    void FollowTags();
    std::int64_t CountInOrderCache(const std::string& folded);

    SqliteDb db_;
    std::unique_ptr<OrderCache> orderCache_;
    std::string path_;
    std::string error_;
    const WaveCards* cards_ = nullptr;
    // The order cache being read by PrepareOrder, and this connection's state when it began.
    struct PendingOrder {
        std::future<std::unique_ptr<OrderCache>> cache;
        std::int64_t dataVersion = -1;
        std::int64_t changes = -1;
    };
    PendingOrder pending_; // last: its worker ends before anything it reads goes
};

} // namespace orvex
