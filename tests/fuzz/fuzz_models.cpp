// Fuzzes the normalising operations of the device models: classification of byte counts and the
// conversion of patch, performance and perf.+ parts dumps to the JV-2080 layout.
#include "engine/sysex/models.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// Lengths the operations react to, so that short fuzz inputs reach them all.
constexpr std::size_t kLengths[] = {643, 644, 645, 555, 653, 671, 14639, 14752, 14785, 0};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::uint8_t op = data[0];
    const std::uint8_t pick = data[1];
    data += 2;
    size -= 2;

    // Classification of a byte count taken from the input, negative and huge ones included.
    std::int64_t count = 0;
    std::memcpy(&count, data, std::min(size, sizeof count));
    if (op & 0x80) {
        count %= 200000;
    }
    int model = 0;
    const int area = orvex::IdentifyDumpArea(count, model);
    Check(area >= orvex::AreaUnrecognised && area <= orvex::kDumpAreaCount);
    if (area == orvex::AreaEmpty) {
        Check(count == 0);
    } else if (area == orvex::AreaPatchBank && orvex::DumpSize(model, area) != count) {
        const std::int64_t patch = orvex::DumpSize(model, orvex::AreaPatch);
        Check(count > 0 && count % patch == 0 && count / patch <= 128);
    } else if (area >= 1) {
        Check(orvex::DumpSize(model, area) == count);
    }
    // The counts are asked for buffer sizes only, which are 32-bit and never negative.
    if (count >= 0 && count <= INT32_MAX) {
        int length = 0;
        const int patches = orvex::CountPatches(count, length);
        Check(patches == 0 || static_cast<std::int64_t>(patches) * length == count);
        const int performances = orvex::CountPerformances(count, length);
        Check(performances == 0 || static_cast<std::int64_t>(performances) * length == count);
    }

    // A dump of a chosen interesting length made from the input's bytes, or the input itself.
    const std::size_t wanted = kLengths[pick % std::size(kLengths)];
    orvex::Bytes dump;
    if (wanted == 0 || size == 0) {
        dump.assign(data, data + size);
    } else {
        dump.resize(wanted);
        for (std::size_t k = 0; k < wanted; ++k) {
            dump[k] = data[k % size];
        }
    }

    const orvex::Bytes patch = orvex::NormalizePatch(dump);
    const bool isPatch = dump.size() == 643 || dump.size() == 644 || dump.size() == 645;
    Check(patch.size() == (isPatch ? 645u : 0u));
    if (isPatch) {
        // The four tones are carried over unchanged.
        Check(std::equal(dump.end() - 560, dump.end(), patch.end() - 560));
    }

    const orvex::Bytes perf = orvex::NormalizePerformance(dump);
    const bool isPerf = dump.size() == 555 || dump.size() == 653 || dump.size() == 671;
    Check(perf.size() == (isPerf ? 671u : 0u));

    orvex::Bytes performance{1, 2, 3};
    std::array<orvex::Bytes, 16> parts;
    const bool split = orvex::SplitPerformanceDump(dump, performance, parts);
    const bool isFull = dump.size() == 14639 || dump.size() == 14752 || dump.size() == 14785;
    Check(split == isFull);
    if (split) {
        Check(performance.size() == 671);
        for (std::size_t p = 0; p < parts.size(); ++p) {
            Check(parts[p].size() == (p == 9 ? 4439u : 645u));
        }
    } else {
        Check(performance == orvex::Bytes{1, 2, 3});
    }
    return 0;
}
