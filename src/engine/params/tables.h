// Everything of params/ in one include, and the start-up step that builds the run's tables.
#pragma once

#include "engine/params/display_rules.h"
#include "engine/params/efx_types.h"
#include "engine/params/internal_waves.h"
#include "engine/params/param_tables.h"
#include "engine/params/value_texts.h"
#include "engine/params/wave_cards.h"

#include <filesystem>
#include <vector>

namespace orvex {

// The parameter tables of one run. The fixed tables (parameter rows, value-text pools, internal
// waves) are compile-time data; the EFX tables are built once and shared; the patch groups are
// this run's copy (the expansion check marks the fitted boards); the card waves come from the
// wave-list files.
struct Tables {
    const EfxTables* efx = nullptr;
    std::vector<PatchGroup> patchGroups;
    WaveCards cards;
};

// Builds the EFX tables (once per process), the patch groups of the target model and reads the
// wave-list files from the first of `waveFolders` that has each (see WaveListFolders).
Tables InitParameterTables(const std::vector<std::filesystem::path>& waveFolders);

} // namespace orvex
