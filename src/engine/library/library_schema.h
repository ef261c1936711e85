// The patch library's schema: one migration step per version, and how waves are keyed in it.
#pragma once

#include "engine/library/patch_library.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace orvex {

// Step k brings a library of version k to version k + 1; there are kLibrarySchemaVersion
// steps. A released step is never changed: a new version appends a step.
const std::vector<std::string_view>& LibraryMigrations();

// The page cache of a library connection (PRAGMA cache_size, negative: KiB): enough for the names
// and patches a search walks.
inline constexpr int kLibraryCacheKb = -32768;

// A tone's wave as one integer of the waves table.
inline std::int64_t WaveKey(const WaveRef& w) {
    return (std::int64_t(w.source) << 16) | (std::int64_t(w.group) << 8) | std::int64_t(w.number);
}
inline WaveRef WaveOfKey(std::int64_t key) {
    return {int((key >> 16) & 0xFF), int((key >> 8) & 0xFF), int(key & 0xFF)};
}

} // namespace orvex
