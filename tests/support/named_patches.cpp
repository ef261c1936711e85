// Named patches and banks for the tests of the organizer, the bank viewer and orvex-tool bank.
#include "support/named_patches.h"

#include "engine/sysex/roland.h"
#include "support/dumps.h"

#include <algorithm>
#include <cstdio>

namespace orvex::testing {

Bytes NamedPatch(const std::string& name, int model, int n, std::uint8_t seed) {
    Bytes patch = MakePatch(model, n, seed);
    std::string padded = name;
    padded.resize(12, ' ');
    std::copy(padded.begin(), padded.end(), patch.begin() + 9);
    // The common message's checksum covers the name.
    const auto common = static_cast<std::size_t>(DumpSize(model, AreaPatchCommon));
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
        Append(out, NamedPatch(name, model, (k - 1) % 128 + 1, static_cast<std::uint8_t>(k)));
    }
    return out;
}

void Append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

} // namespace orvex::testing
