// Storing one patch in the library: its sound once (fingerprint, image, waves, sound vector) and
// each name once, for the import and the capture of what passes through the program. Inside a
// transaction the caller holds.
#pragma once

#include "engine/library/sqlite_db.h"
#include "engine/sysex/bytes.h"

#include <cstdint>

namespace orvex {

class PatchStore {
public:
    explicit PatchStore(SqliteDb& db);
    // False when a statement did not compile (the connection's error says why).
    bool Valid() const;

    struct Stored {
        std::int64_t patchId = 0;
        std::int64_t nameId = 0;
        bool newSound = false;
        bool newName = false;
    };
    // Stores a 645-byte JV-2080 patch image found at `now` (seconds); false on failure.
    [[nodiscard]] bool Store(ByteView image, std::int64_t now, Stored& stored);
    // Lets go of every statement, so that none holds the transaction open.
    void Reset();

private:
    SqliteStatement addPatch_, addImage_, addSound_, findPatch_, addWave_, addName_, findName_;
    SqliteDb& db_;
};

// Computes the sound vectors of the patches that have none; false on failure.
[[nodiscard]] bool FillSoundVectors(SqliteDb& db);

} // namespace orvex
