// One patch into the library: the sound, its waves and vector once, each name once.
#include "engine/library/patch_store.h"

#include "engine/library/fingerprint.h"
#include "engine/library/library_schema.h"
#include "engine/library/patch_library.h"
#include "engine/library/sound_distance.h"
#include "engine/params/sheet.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"

namespace orvex {

// Writes one patch image into the library's tables and fills in sound vectors for patches stored
// without one. Seven prepared statements are compiled once here and reused by each Store call,
// which lets the unique keys decide what is new: an insert that conflicts changes no row, and a
// lookup then fetches the existing id. FillSoundVectors works apart from the class, with two
// statements of its own. The caller checks Valid before storing, and calls Reset when done because
// a lookup stays on its row until then.
PatchStore::PatchStore(SqliteDb& db)
    : addPatch_(db, "INSERT INTO patches(fingerprint, category, added) VALUES (?, ?, ?)"
                    " ON CONFLICT(fingerprint) DO NOTHING"),
      addImage_(db, "INSERT INTO images(patch_id, image) VALUES (?, ?)"),
      addSound_(db, "INSERT INTO sounds(patch_id, vector) VALUES (?, ?)"),
      findPatch_(db, "SELECT id FROM patches WHERE fingerprint = ?"),
      addWave_(db, "INSERT INTO waves(patch_id, tone, wave) VALUES (?, ?, ?)"),
      addName_(db, "INSERT INTO names(patch_id, name, text, fold) VALUES (?, ?, ?, ?)"
                   " ON CONFLICT(patch_id, name) DO NOTHING"),
      findName_(db, "SELECT id FROM names WHERE patch_id = ? AND name = ?"), db_(db) {}

bool PatchStore::Valid() const {
    for (const SqliteStatement* s :
         {&addPatch_, &addImage_, &addSound_, &findPatch_, &addWave_, &addName_, &findName_}) {
        if (!s->Valid()) {
            return false;
        }
    }
    return true;
}

void PatchStore::Reset() {
    for (SqliteStatement* s :
         {&addPatch_, &addImage_, &addSound_, &findPatch_, &addWave_, &addName_, &findName_}) {
        s->Reset();
    }
}

// A false return can leave rows half written, such as a patch without its waves. The caller must
// roll back, since a later Store of the same sound would find the patch row and skip the rest.
bool PatchStore::Store(ByteView image, std::int64_t now, Stored& stored) {
    stored = {};
    const Fingerprint fp = PatchFingerprint(image);
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so each use
    // starts with a reset.
    addPatch_.Reset();
    addPatch_.BindBlob(1, fp).Bind(2, std::int64_t{image[kDt1DataOffset + 0x49]}).Bind(3, now);
    if (!addPatch_.Run()) {
        return false;
    }
    // One changed row means the fingerprint was new. On a conflict the count is 0, and the
    // category, time and image of the first patch stored stay as they are.
    if (db_.Changes() == 1) {
        stored.patchId = db_.LastInsertId();
        stored.newSound = true;
        addImage_.Reset();
        addImage_.Bind(1, stored.patchId).BindBlob(2, image);
        addSound_.Reset();
        addSound_.Bind(1, stored.patchId).BindBlob(2, SoundVectorOf(image));
        if (!addImage_.Run() || !addSound_.Run()) {
            return false;
        }
        for (int t = 0; t < 4; ++t) {
            // Tone blocks follow the common message: with lengths 85 and 140, t = 2 starts at 85 +
            // 280 = 365, plus the offset of the data within its message.
            const std::size_t base =
                kPatchCommonLength + std::size_t(t) * kPatchToneLength + kDt1DataOffset;
            if (image[base] == 0) {
                continue; // a switched-off tone plays no wave
            }
            // The wave number comes as two nibbles, high one first: bytes 0Ah and 03h give 10 * 16
            // + 3 = 163.
            const WaveRef w{image[base + 1], image[base + 2],
                            (image[base + 3] & 0x0F) * 16 + (image[base + 4] & 0x0F)};
            addWave_.Reset();
            addWave_.Bind(1, stored.patchId).Bind(2, t + 1).Bind(3, WaveKey(w));
            if (!addWave_.Run()) {
                return false;
            }
        }
    } else {
        findPatch_.Reset();
        findPatch_.BindBlob(1, fp);
        if (!findPatch_.Step()) {
            return false;
        }
        stored.patchId = findPatch_.Int(0);
    }

    // The 12 raw bytes are the key, so names that differ in any byte are separate rows even if
    // their text reads alike.
    const ByteView rawName = image.subspan(kDt1DataOffset, 12);
    const std::string text = ImageName(image, true);
    addName_.Reset();
    addName_.Bind(1, stored.patchId)
        .BindBlob(2, rawName)
        .Bind(3, text)
        .Bind(4, FoldForSearch(text));
    if (!addName_.Run()) {
        return false;
    }
    if (db_.Changes() == 1) {
        stored.nameId = db_.LastInsertId();
        stored.newName = true;
        return true;
    }
    findName_.Reset();
    findName_.Bind(1, stored.patchId).BindBlob(2, rawName);
    if (!findName_.Step()) {
        return false;
    }
    stored.nameId = findName_.Int(0);
    return true;
}

bool FillSoundVectors(SqliteDb& db) {
    SqliteStatement missing(db, "SELECT i.patch_id, i.image FROM images i WHERE i.patch_id > ?"
                                " AND NOT EXISTS (SELECT 1 FROM sounds s WHERE"
                                " s.patch_id = i.patch_id) ORDER BY i.patch_id LIMIT 4096");
    SqliteStatement add(db, "INSERT INTO sounds(patch_id, vector) VALUES (?, ?)");
    if (!missing.Valid() || !add.Valid()) {
        return false;
    }
    // A batch read, then written (a table is not written while a statement walks it), so memory
    // stays that of one batch in a library of any size.
    std::vector<std::pair<std::int64_t, Bytes>> vectors;
    std::int64_t after = 0;
    for (;;) {
        vectors.clear();
        missing.Reset();
        missing.Bind(1, after);
        while (missing.Step()) {
            vectors.emplace_back(missing.Int(0), SoundVectorOf(missing.BlobView(1)));
        }
        // Step also returns false on an error, so without this check a failed read would pass for
        // the end of the rows.
        if (missing.Failed()) {
            return false;
        }
        missing.Reset();
        if (vectors.empty()) {
            return true;
        }
        for (const auto& [id, vector] : vectors) {
            add.Reset();
            add.Bind(1, id).BindBlob(2, vector);
            if (!add.Run()) {
                return false;
            }
        }
        // The ids come in ascending order, so the last is the highest and the next batch starts
        // past it. With 5000 missing, the batches are 4096, 904 and an empty one that ends the
        // loop.
        after = vectors.back().first;
    }
}

} // namespace orvex
