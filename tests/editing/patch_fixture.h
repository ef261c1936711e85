// A JV-2080 patch for the editing tests: every value at a plain, valid setting.
#pragma once

#include "engine/editing/patch_model.h"
#include "engine/params/efx_types.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"
#include "support/dumps.h"

#include <string_view>

namespace orvex::testing {

// Every row at its Min, except: the name, wave group 1 (internal A), velocity and key ranges
// open to 127, and the EFX slots at the Defaults of the patch's EFX type (0, Stereo EQ).
inline Bytes CleanPatch(std::string_view name = "Test Patch") {
    Bytes p = MakePatch(ModelJV2080);
    for (std::size_t k = 0; k < 12; ++k) {
        p[9 + k] = static_cast<std::uint8_t>(k < name.size() ? name[k] : ' ');
    }
    for (const ParamDef& d : PatchCommonParams) {
        WriteImageValue(p, d.pos, d.size, d.min);
    }
    for (const ParamDef& d : PatchEfxParams) {
        WriteImageValue(p, d.pos, d.size, d.min);
    }
    for (int s = 1; s <= kEfxSlotCount; ++s) {
        WriteImageValue(p, PatchEfxParams[static_cast<std::size_t>(s)].pos, 1,
                        GetEfxTables().Def(0, s).defaultValue);
    }
    for (int tone = 0; tone < 4; ++tone) {
        for (const ParamDef& d : PatchToneParams) {
            WriteImageValue(p, d.pos + tone * kToneStride, d.size, d.min);
        }
        const int base = tone * kToneStride;
        WriteImageValue(p, PatchToneParams[2].pos + base, 1, 1);
        WriteImageValue(p, PatchToneParams[12].pos + base, 1, 127);
        WriteImageValue(p, PatchToneParams[14].pos + base, 1, 127);
    }
    return p;
}

} // namespace orvex::testing
