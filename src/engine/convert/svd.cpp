// SVD directory lookup, bit unpacking and the rebuilding of unpacked records.
#include "engine/convert/svd.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace orvex {

namespace {

// Turns one kind of block in a disk file into SysEx messages. The table row for the kind supplies
// the signature, record sizes and layouts; FindSvdBlock locates the block, UnpackBits widens its
// packed records to message bytes, and UnpackSvd appends the result to the caller's buffer under
// user memory addresses. Rows must stay in the order of the kind numbers. Their sizes set the step
// from object to object: 47 + 4 * 87 = 395 bytes for a patch, 276 for a performance, 2699 for a
// rhythm set.
constexpr std::array<SvdBlockKind, 3> kKinds{{
    {"patch #", "PATaXP50", 47, 87, 4, 128, kPatchCommonLayout, kPatchToneLayout},
    {"perf. #", "PRFaXP50", 52, 14, 16, 32, kPerfCommonLayout, kPerfPartLayout},
    {"rhythm #", "RHYaXP50", 11, 42, 64, 2, kRhythmCommonLayout, kRhythmNoteLayout},
}};

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// The data of an unpacked record: from its tenth byte to two bytes before its end.
ByteView RecordData(ByteView record) {
    // The size test keeps the unsigned subtraction from wrapping on a short record. The result is
    // a view into the record, so the record must outlive its use.
    return record.size() > kDt1Overhead
               ? record.subspan(kDt1DataOffset, record.size() - kDt1Overhead)
               : ByteView{};
}

void Append(Bytes& out, const Bytes& message) {
    out.insert(out.end(), message.begin(), message.end());
}

std::string Numbered(std::string_view label, int n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", n);
    return std::string(label) + digits;
}

} // namespace

const SvdBlockKind* SvdBlockKindOf(int kind) {
    return kind >= SvdPatches && kind <= SvdRhythms ? &kKinds[static_cast<std::size_t>(kind - 1)]
                                                    : nullptr;
}

std::vector<int> ParseLayout(std::string_view layout) {
    std::vector<int> widths;
    widths.reserve(layout.size());
    for (char c : layout) {
        // In ASCII '/' comes directly before '0', so one range check admits it and the subtraction
        // below turns it into -1.
        if (c < '/' || c > '8') {
            return {};
        }
        widths.push_back(c - '0');
    }
    return widths;
}

// Fields may straddle byte boundaries, and the first bit read becomes bit 0 of the value. With
// widths 3 and 5, the byte B5h (10110101) gives 5 from its low three bits, then 22 from the other
// five.
void UnpackBits(const std::vector<int>& widths, ByteView packed, Bytes& out) {
    std::size_t byteIndex = 0;
    unsigned current = packed.empty() ? 0 : packed[0];
    int bitsUsed = 0;
    for (int w : widths) {
        unsigned value = 0;
        for (int k = 0; k < w; ++k) {
            if ((current & 1U) != 0) {
                value |= 1U << k;
            }
            if (++bitsUsed == 8) {
                ++byteIndex;
                // The next byte is loaded as soon as the current one is used up, even after the
                // last field, so the index has to be checked here.
                current = byteIndex < packed.size() ? packed[byteIndex] : 0;
                bitsUsed = 0;
            } else {
                current >>= 1;
            }
        }
        // A full byte cannot travel as one 7-bit SysEx data byte, hence the split: 5Ah becomes
        // 05h, 0Ah. Width 0 reaches the second branch with value 0, and -1 matches neither.
        if (w == 8) {
            out.push_back(static_cast<std::uint8_t>(value / 16));
            out.push_back(static_cast<std::uint8_t>(value & 0x0F));
        } else if (w >= 0) {
            out.push_back(static_cast<std::uint8_t>(value));
        }
    }
}

std::uint64_t FindSvdBlock(ByteSource& input, std::string_view signature, std::uint64_t& size) {
    const Bytes lengthByte = input.ReadBytes(1, 1);
    if (lengthByte.empty() || signature.empty()) {
        return 0;
    }
    // The length is a single byte, so the directory holds at most 255 bytes.
    const Bytes directory = input.ReadBytes(2, lengthByte[0]);
    const std::string_view text(reinterpret_cast<const char*>(directory.data()), directory.size());
    const auto at = text.find(signature);
    if (at == std::string_view::npos) {
        return 0;
    }
    // The offset and the size belong to the directory; an entry cut off by its end is not read.
    const std::size_t entry = at + signature.size();
    // Eight bytes follow the signature: the block's offset, then its size, both big-endian.
    if (directory.size() < entry + 8) {
        return 0;
    }
    size = BigEndian32(directory.data() + entry + 4);
    // Adding 1 lets 0 mean "not found" even for a block at offset 0. Widening to 64 bits first
    // keeps an offset of FFFFFFFFh from wrapping to 0.
    return std::uint64_t{BigEndian32(directory.data() + entry)} + 1;
}

int UnpackSvd(int kind, ByteSource& input, Bytes& output, const SysExHeader& header,
              const std::function<void(const std::string&)>& progress) {
    const SvdBlockKind* k = SvdBlockKindOf(kind);
    if (k == nullptr) {
        return 0;
    }
    if (progress) {
        progress("Unpacking " + std::string(k->label));
    }
    std::uint64_t size = 0;
    const std::uint64_t position = FindSvdBlock(input, k->signature, size);
    if (position == 0 || size == 0) {
        return 0;
    }
    const std::uint64_t record = k->packedCommon + std::uint64_t(k->members) * k->packedMember;
    // A size that leaves a remainder rejects the whole block before anything is written: 790 bytes
    // are two patches, 800 are refused.
    if (size % record != 0) {
        return 0;
    }
    const std::uint64_t count = std::min<std::uint64_t>(size / record, std::uint64_t(k->maximum));
    const std::uint64_t offset = position - 1;
    // The offset is tested first so that the subtraction cannot wrap. The comparison uses the
    // count after the cut to the maximum, so surplus objects need not lie inside the file.
    if (offset > input.Size() || input.Size() - offset < count * record) {
        return 0; // the directory points past the end of the file
    }
    const std::vector<int> commonWidths = ParseLayout(k->commonLayout);
    const std::vector<int> memberWidths = ParseLayout(k->memberLayout);

    Bytes packed;
    Bytes image;
    const auto total = static_cast<int>(count);
    for (int i = 1; i <= total; ++i) {
        if (progress) {
            progress(Numbered(k->label, i));
        }
        packed = input.ReadBytes(offset + std::uint64_t(i - 1) * record,
                                 static_cast<std::size_t>(record));
        if (packed.size() != record) {
            return i - 1; // a read error: keep the objects already written
        }
        const ByteView all(packed);
        std::vector<Bytes> records;
        records.reserve(static_cast<std::size_t>(k->members) + 1);
        // Entry 0 is the common record and entry m + 1 is member m. Each record is unpacked by its
        // own call, so reading restarts at a byte boundary and leftover bits of the previous
        // record are dropped.
        records.emplace_back();
        UnpackBits(commonWidths, all.first(k->packedCommon), records.back());
        for (int m = 0; m < k->members; ++m) {
            records.emplace_back();
            UnpackBits(
                memberWidths,
                all.subspan(k->packedCommon + std::size_t(m) * k->packedMember, k->packedMember),
                records.back());
        }
        // Addresses count from 0, so object 1 goes to address byte 0.
        const auto a2 = static_cast<std::uint8_t>(i - 1);
        switch (kind) {
        case SvdPatches:
            Append(output, BuildDt1(header, {0x11, a2, 0, 0}, RecordData(records[0])));
            for (int t = 0; t < 4; ++t) {
                Append(output,
                       BuildDt1(header, {0x11, a2, static_cast<std::uint8_t>(0x10 + 2 * t), 0},
                                RecordData(records[std::size_t(t) + 1])));
            }
            break;
        case SvdPerformances:
            Append(output, BuildDt1(header, {0x10, a2, 0, 0}, RecordData(records[0])));
            for (int p = 0; p < 16; ++p) {
                Append(output, BuildDt1(header, {0x10, a2, static_cast<std::uint8_t>(0x10 + p), 0},
                                        RecordData(records[std::size_t(p) + 1])));
            }
            break;
        default:
            // Rhythm records are joined whole, with the nine leading and two trailing zeros that
            // RecordData strips for the other kinds: 23 + 64 * 69 = 4439 bytes. BuildRhythmDump is
            // given the number counted from 1, not the address byte.
            image.clear();
            for (const Bytes& r : records) {
                image.insert(image.end(), r.begin(), r.end());
            }
            Append(output, BuildRhythmDump(header, i, image));
            break;
        }
    }
    return total;
}

int UnpackSvd(int kind, ByteView input, Bytes& output, const SysExHeader& header) {
    MemorySource source(input);
    return UnpackSvd(kind, source, output, header);
}

} // namespace orvex
