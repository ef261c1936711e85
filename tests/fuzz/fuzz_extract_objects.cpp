// Fuzzes the extraction of patches, performances and rhythm sets from SysEx data. The first
// byte picks the table and the maximum; the rest is the input.
#include "engine/convert/extract_objects.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint8_t pick = data[0];
    const orvex::ByteView input(data + 1, size - 1);
    std::span<const orvex::ExtractRow> table;
    switch (pick & 3) {
    case 0:
        table = orvex::PatchExtractTable();
        break;
    case 1:
        table = orvex::PerformanceExtractTable();
        break;
    case 2:
        table = orvex::RhythmExtractTable();
        break;
    default:
        table = orvex::PerfPartsExtractTable();
        break;
    }
    const int maximum = (pick >> 2) % 5;
    orvex::Bytes out;
    const int count = orvex::ExtractObjects(input, table, maximum, out);
    Check(count >= 0 && count <= maximum);
    Check((count == 0) == out.empty());
    // The output is whole messages F0 .. F7, each within its row's lengths.
    std::size_t at = 0;
    int objects = 0;
    while (at < out.size()) {
        for (const orvex::ExtractRow& r : table) {
            for (int k = 0; k < r.count; ++k) {
                Check(at < out.size() && out[at] == 0xF0);
                std::size_t end = at + 1;
                while (end < out.size() && out[end] != 0xF7) {
                    ++end;
                }
                Check(end < out.size());
                const auto length = static_cast<int>(end - at + 1);
                Check(length >= r.shortest && length <= r.longest);
                // DT1 of model 6Ah at bytes 4-5 (the 41h itself is not required).
                Check(out[at + 3] == 0x6A && out[at + 4] == 0x12);
                at = end + 1;
            }
        }
        ++objects;
    }
    Check(objects == count);
    return 0;
}
