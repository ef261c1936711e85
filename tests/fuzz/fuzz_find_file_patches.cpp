// Fuzzes the library's patch finder on any file content: whatever it takes must be a whole
// JV-2080 patch of valid messages, numbered in order, from a known model.
#include "engine/library/fingerprint.h"
#include "engine/library/patch_finder.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// The size test comes first, so short views never reach front, back or the checksum. The checksum
// is the byte before F7 and is compared with the one computed over everything ahead of it.
bool ValidMessage(orvex::ByteView m) {
    return m.size() >= 11 && m.front() == 0xF0 && m.back() == 0xF7 &&
           orvex::RolandChecksum(m.first(m.size() - 2)) == m[m.size() - 2];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const orvex::ByteView content(data, size);
    const orvex::FilePatches found = orvex::FindFilePatches(content, [](int kind) {
        Check(kind == 1 || kind == 2);
        return 7;
    });
    Check(found.damaged >= 0);
    int position = 0;
    for (const orvex::FoundPatch& p : found.patches) {
        Check(p.image.size() == std::size_t(orvex::kPatchLength));
        // Positions rise; a damaged patch keeps its own, so there may be gaps.
        Check(p.position > position);
        position = p.position;
        Check(!orvex::SourceModelName(p.model).empty());
        const orvex::ByteView image(p.image);
        Check(ValidMessage(image.first(orvex::kPatchCommonLength)));
        for (std::size_t t = 0; t < 4; ++t) {
            Check(ValidMessage(image.subspan(
                orvex::kPatchCommonLength + t * orvex::kPatchToneLength, orvex::kPatchToneLength)));
        }
        (void)orvex::PatchFingerprint(image);
    }
    Check(found.kind != orvex::PatchFileKind::Unknown || found.patches.empty());
    Check(found.damaged == 0 || !found.damage.empty());
    return 0;
}
