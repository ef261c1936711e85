// Named patches for tests: built with the shared dump builders, then given their names.
#include "support/named_patches.h"

#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"
#include "support/dumps.h"

#include <algorithm>
#include <cstdio>

namespace orvex::testing {

Bytes NamedPatch(const std::string& name, int model, int n, std::uint8_t seed) {
    Bytes patch = MakePatch(model, n, seed);
    std::string padded = name;
    // Pads a short name and cuts a long one, so exactly 12 bytes are overwritten and the patch
    // keeps its length.
    padded.resize(12, ' ');
    std::copy(padded.begin(), padded.end(), patch.begin() + 9);
    // The common message's checksum covers the name.
    const auto common = static_cast<std::size_t>(DumpSize(model, AreaPatchCommon));
    // The checksum is the second last byte of the common message: if that is 85 bytes long, index
    // 83 is computed from bytes 0 to 82. The tones have checksums of their own and stay valid.
    patch[common - 2] = RolandChecksum(ByteView(patch).first(common - 2));
    return patch;
}

Bytes NamedImage(const std::string& name, std::uint8_t seed) {
    return NamedPatch(name, ModelJV2080, 1, seed);
}

Bytes NamedBank(int count, int model) {
    Bytes out;
    for (int k = 1; k <= count; ++k) {
        char name[24];
        std::snprintf(name, sizeof name, "PATCH %03d", k);
        // Addresses wrap after 128 while names and seeds go on: k = 129 is named "PATCH 129" but
        // addressed to user patch 1.
        Append(out, NamedPatch(name, model, (k - 1) % 128 + 1, static_cast<std::uint8_t>(k)));
    }
    return out;
}

void Append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// Works in place and changes no lengths. It finds messages by their F0 and F7, so it relies on
// data bytes staying below 0x80.
void Reframe(Bytes& dump) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < dump.size(); ++i) {
        if (dump[i] == kSysExStart) {
            start = i;
        } else if (dump[i] == kSysExEnd && i >= start + 2) {
            // For a message from index 85 to 224, the checksum at 223 is computed from the 138
            // bytes 85 to 222.
            dump[i - 1] = RolandChecksum(ByteView(dump).subspan(start, i - 1 - start));
        }
    }
}

namespace {

Bytes Build(int model, const PatchPlan& plan, int n) {
    Bytes p = MakePatch(model, n, static_cast<std::uint8_t>(plan.seed));
    const std::size_t common = static_cast<std::size_t>(DumpSize(model, AreaPatchCommon));
    for (std::size_t k = 0; k < 12; ++k) {
        p[kDt1DataOffset + k] =
            k < plan.name.size() ? static_cast<std::uint8_t>(plan.name[k]) : std::uint8_t{' '};
    }
    // The shorter common data of the other model has no byte at this offset, so the category is
    // left out there.
    if (model == ModelJV2080) {
        p[kDt1DataOffset + 0x49] = static_cast<std::uint8_t>(plan.category);
    }
    for (std::size_t t = 0; t < 4; ++t) {
        // Skips the common message, the tones before this one and the header of its own message.
        const std::size_t base = common + t * kPatchToneLength + kDt1DataOffset;
        p[base] = t == 0 ? 1 : 0; // tone switch
        p[base + 1] = 0;          // internal wave
        p[base + 2] = static_cast<std::uint8_t>(plan.waveGroup);
        // The wave number is split into two half bytes, high one first: 200 becomes 12 and 8.
        p[base + 3] = static_cast<std::uint8_t>(plan.waveNumber / 16);
        p[base + 4] = static_cast<std::uint8_t>(plan.waveNumber % 16);
    }
    // Has to follow all the edits, as they touch the common message and all four tones.
    Reframe(p);
    return p;
}

} // namespace

Bytes PlannedPatch(const PatchPlan& plan, int n) {
    return Build(ModelJV2080, plan, n);
}

Bytes PlannedPatch1080(const PatchPlan& plan, int n) {
    return Build(ModelJV1080, plan, n);
}

Bytes PlannedBank(const std::vector<PatchPlan>& plans) {
    Bytes out;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        // Numbers are not wrapped here as in NamedBank, so up to 128 plans keep the address byte
        // within seven bits.
        const Bytes p = PlannedPatch(plans[i], static_cast<int>(i) + 1);
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

} // namespace orvex::testing
