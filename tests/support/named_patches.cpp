// Named patches for tests: built with the shared dump builders, then given their names.
#include "support/named_patches.h"

#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"
#include "support/dumps.h"

namespace orvex::testing {

void Reframe(Bytes& dump) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < dump.size(); ++i) {
        if (dump[i] == kSysExStart) {
            start = i;
        } else if (dump[i] == kSysExEnd && i >= start + 2) {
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
    if (model == ModelJV2080) {
        p[kDt1DataOffset + 0x49] = static_cast<std::uint8_t>(plan.category);
    }
    for (std::size_t t = 0; t < 4; ++t) {
        const std::size_t base = common + t * kPatchToneLength + kDt1DataOffset;
        p[base] = t == 0 ? 1 : 0; // tone switch
        p[base + 1] = 0;          // internal wave
        p[base + 2] = static_cast<std::uint8_t>(plan.waveGroup);
        p[base + 3] = static_cast<std::uint8_t>(plan.waveNumber / 16);
        p[base + 4] = static_cast<std::uint8_t>(plan.waveNumber % 16);
    }
    Reframe(p);
    return p;
}

} // namespace

Bytes NamedPatch(const PatchPlan& plan, int n) {
    return Build(ModelJV2080, plan, n);
}

Bytes NamedPatch1080(const PatchPlan& plan, int n) {
    return Build(ModelJV1080, plan, n);
}

Bytes NamedBank(const std::vector<PatchPlan>& plans) {
    Bytes out;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const Bytes p = NamedPatch(plans[i], static_cast<int>(i) + 1);
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

} // namespace orvex::testing
