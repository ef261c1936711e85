// Fuzzes the XP-50 disk file unpacking. With the first byte's top bit set, the rest of the
// input becomes a block behind a well-formed directory (so that the fuzzer reaches the bit
// unpacking at once); otherwise the input is taken as the whole file.
#include "engine/convert/svd.h"
#include "engine/sysex/roland.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

void PutBigEndian(orvex::Bytes& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> s));
    }
}

constexpr std::size_t kObjectBytes[4] = {0, 644, 653, 4439};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint8_t op = data[0];
    const int kind = 1 + (op & 3) % 3;
    orvex::Bytes file;
    if ((op & 0x80) != 0) {
        const orvex::SvdBlockKind& k = *orvex::SvdBlockKindOf(kind);
        constexpr std::string_view head = "SVD               XP50";
        file.push_back(0);
        file.push_back(static_cast<std::uint8_t>(head.size() + 16));
        file.insert(file.end(), head.begin(), head.end());
        file.insert(file.end(), k.signature.begin(), k.signature.end());
        const std::size_t record = k.packedCommon + std::size_t(k.members) * k.packedMember;
        // Size: whole records of the data, or the data's own length when bit 6 is set.
        const std::size_t body = size - 1;
        const std::size_t blockSize = (op & 0x40) != 0 ? body : body / record * record;
        PutBigEndian(file, static_cast<std::uint32_t>(file.size() + 8));
        PutBigEndian(file, static_cast<std::uint32_t>(blockSize));
        file.insert(file.end(), data + 1, data + size);
    } else {
        file.assign(data + 1, data + size);
    }
    orvex::Bytes out;
    const int count = orvex::UnpackSvd(kind, file, out);
    Check(count >= 0 && count <= orvex::SvdBlockKindOf(kind)->maximum);
    Check(out.size() == std::size_t(count) * kObjectBytes[kind]);
    // Every message is a valid DT1 with 7-bit data.
    std::size_t at = 0;
    while (at < out.size()) {
        Check(out[at] == 0xF0 && out[at + 1] == 0x41 && out[at + 4] == 0x12);
        std::size_t end = at + 1;
        while (end < out.size() && out[end] != 0xF7) {
            Check(out[end] < 0x80);
            ++end;
        }
        Check(end < out.size());
        const orvex::ByteView m(out.data() + at, end - at + 1);
        Check(orvex::RolandChecksum(m.first(m.size() - 2)) == m[m.size() - 2]);
        at = end + 1;
    }
    return 0;
}
