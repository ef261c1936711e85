// Patches for the variation tests: random valid patches, and the check that an image keeps every
// rule of the patch editor.
#pragma once

#include "editing/patch_fixture.h"
#include "engine/editing/patch_model.h"
#include "engine/params/efx_types.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"
#include "engine/variation/variation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace orvex::testing {

inline std::vector<PatchParam> AllPatchParams() {
    std::vector<PatchParam> out;
    for (int row = 0; row < kPatchEfxRows; ++row) {
        out.push_back({GridEfx, row, 0});
    }
    for (int row = 0; row < kPatchCommonRows; ++row) {
        out.push_back({GridCommon, row, 0});
    }
    for (int tone = 1; tone <= kPatchTones; ++tone) {
        for (int row = 0; row < kPatchToneRows; ++row) {
            out.push_back({GridTones, row, tone});
        }
    }
    return out;
}

inline int ValueOf(ByteView image, const PatchParam& p) {
    return ReadImageValue(image, PatchParamPos(p), PatchParamSize(p));
}

inline void SetValue(Bytes& image, const PatchParam& p, int v) {
    WriteImageValue(image, PatchParamPos(p), PatchParamSize(p), v);
}

// Every value drawn within its row's range (the EFX slots within their type's), the key and
// velocity ranges ordered, the messages framed.
inline Bytes RandomValidPatch(std::mt19937& rng, std::string_view name = "Random") {
    Bytes p = CleanPatch(name);
    for (const PatchParam& param : AllPatchParams()) {
        const ValueRange r = PatchParamRange(p, param.grid, param.row);
        SetValue(p, param, std::uniform_int_distribution<int>(r.min, r.max)(rng));
    }
    for (int tone = 1; tone <= kPatchTones; ++tone) {
        for (int lower : {kVelocityLowerRow, kKeyLowerRow}) {
            const PatchParam lo{GridTones, lower, tone};
            const PatchParam hi{GridTones, lower + 1, tone};
            const int a = ValueOf(p, lo);
            const int b = ValueOf(p, hi);
            SetValue(p, lo, std::min(a, b));
            SetValue(p, hi, std::max(a, b));
        }
    }
    EXPECT_TRUE(FramePatchImage(p));
    return p;
}

// Whether `image` keeps the editor's rules and `original`'s name and framing: every value in
// range, ranges ordered, two-nibble values made of whole nibbles, 7-bit data, checksums right.
inline ::testing::AssertionResult KeepsPatchRules(ByteView image, ByteView original) {
    if (image.size() != static_cast<std::size_t>(kPatchLength)) {
        return ::testing::AssertionFailure() << "length " << image.size();
    }
    for (const PatchParam& p : AllPatchParams()) {
        const ValueRange r = PatchParamRange(image, p.grid, p.row);
        const int v = ValueOf(image, p);
        if (v < r.min || v > r.max) {
            return ::testing::AssertionFailure()
                   << "grid " << p.grid << " row " << p.row << " tone " << p.tone << " value " << v;
        }
        if (PatchParamSize(p) == 2) {
            const auto at = static_cast<std::size_t>(PatchParamPos(p) - 1);
            if (image[at] > 0x0F || image[at + 1] > 0x0F) {
                return ::testing::AssertionFailure() << "nibbles of row " << p.row;
            }
        }
    }
    for (int tone = 1; tone <= kPatchTones; ++tone) {
        for (int lower : {kVelocityLowerRow, kKeyLowerRow}) {
            if (ValueOf(image, {GridTones, lower, tone}) >
                ValueOf(image, {GridTones, lower + 1, tone})) {
                return ::testing::AssertionFailure() << "range row " << lower << " tone " << tone;
            }
        }
    }
    if (!std::equal(image.begin() + 9, image.begin() + 21, original.begin() + 9)) {
        return ::testing::AssertionFailure() << "name changed";
    }
    Bytes framed(image.begin(), image.end());
    if (!FramePatchImage(framed) || !std::equal(framed.begin(), framed.end(), image.begin())) {
        return ::testing::AssertionFailure() << "framing";
    }
    for (std::size_t start : {0, 85, 225, 365, 505}) {
        // Header and address bytes come from the original.
        if (!std::equal(image.begin() + static_cast<std::ptrdiff_t>(start),
                        image.begin() + static_cast<std::ptrdiff_t>(start) + 9,
                        original.begin() + static_cast<std::ptrdiff_t>(start))) {
            return ::testing::AssertionFailure() << "header of the message at " << start;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace orvex::testing
