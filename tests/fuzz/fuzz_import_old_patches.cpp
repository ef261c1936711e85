// Fuzzes the import of model-46h patches. With the first byte's top bit set, the input's bytes
// become the data of one old patch of the model the byte picks (the framing is built, the data
// are left as they come, top bits included), followed by the rest as raw bytes; otherwise the
// input is taken as the whole file.
#include "engine/convert/old_patches.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

void AppendMessage(orvex::Bytes& file, const std::uint8_t*& data, std::size_t& size,
                   std::size_t length) {
    const orvex::Bytes head{0xF0, 0x41, 0x10, 0x46, 0x12, 0x00, 0x08, 0x20, 0x00};
    file.insert(file.end(), head.begin(), head.end());
    for (std::size_t k = 0; k < length - 11; ++k) {
        file.push_back(size > 0 ? *data : 0);
        if (size > 0) {
            ++data;
            --size;
        }
    }
    file.push_back(0x00);
    file.push_back(0xF7);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint8_t op = data[0];
    ++data;
    --size;
    orvex::Bytes file;
    if ((op & 0x80) != 0) {
        const int model = 1 + (op & 3) % 3;
        const std::size_t tone = std::size_t(orvex::OldModelOf(model)->toneMessageLength);
        const int patches = 1 + ((op >> 2) & 3);
        for (int p = 0; p < patches; ++p) {
            AppendMessage(file, data, size, 45);
            for (int t = 0; t < 4; ++t) {
                AppendMessage(file, data, size, tone);
            }
        }
    }
    file.insert(file.end(), data, data + size);

    int asked = 0;
    orvex::Bytes out;
    const orvex::ImportResult r = orvex::ImportOldPatches(file, out, [&](int kind) {
        Check(kind == 1 || kind == 2);
        ++asked;
        return asked * 50; // answers in and out of 0..127
    });
    Check(r.patches >= 0 && r.patches <= orvex::kMaxImportedPatches);
    Check(asked <= 2);
    Check(out.size() == std::size_t(r.patches) * orvex::kPatchLength);
    Check(!r.externalWaves || r.patches > 0);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const bool framing = out[i] == 0xF0 || out[i] == 0xF7;
        Check(out[i] < 0x80 || framing);
    }
    int model = 0;
    if (!out.empty()) {
        Check(orvex::IdentifyDumpArea(std::int64_t(out.size()), model) >= orvex::AreaPatch);
    }
    return 0;
}
