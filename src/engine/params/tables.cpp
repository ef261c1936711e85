// The start-up step that builds the parameter tables of a run.
#include "engine/params/tables.h"

namespace orvex {

Tables InitParameterTables(const std::vector<std::filesystem::path>& waveFolders) {
    Tables t;
    t.efx = &GetEfxTables();
    t.patchGroups = PatchGroups();
    t.cards = LoadWaveCards(waveFolders);
    return t;
}

} // namespace orvex
