// The block table of the JV-2080 memory map and the address ranges of the dump areas.
#include "engine/instrument/memory_map.h"

#include "engine/sysex/models.h"

#include <algorithm>
#include <vector>

namespace orvex {

namespace {

// Builds the table of memory blocks once and answers address questions from it. Builder appends
// the blocks in address order with a running offset; FirstBlockEndingAfter searches that order,
// and FindBlock and ExpectedAnswerLength rest on the search. DumpAreaRange works from a table of
// its own, whose ranges have to agree with the blocks.
constexpr std::uint16_t kSystemCommonData = 98;
constexpr std::uint16_t kScaleTuneData = 12;
// A message carries 11 bytes besides its data: five header bytes, four address bytes, the checksum
// and F7.
constexpr std::uint16_t kPatchCommonData = kPatchCommonLength - 11;
constexpr std::uint16_t kPatchToneData = kPatchToneLength - 11;
constexpr std::uint16_t kPerfCommonData = kPerfCommonLength - 11;
constexpr std::uint16_t kPerfPartData = kPerfPartLength - 11;
constexpr std::uint16_t kRhythmCommonData = kRhythmCommonLength - 11;
constexpr std::uint16_t kRhythmNoteData = kRhythmNoteLength - 11;

class Builder {
public:
    void Add(std::uint8_t a1, std::uint8_t a2, std::uint8_t a3, std::uint16_t length) {
        // The offset is the sum of the lengths so far, which leaves no gaps in the image even
        // where the addresses have some. Calls must come in ascending address order, or the binary
        // search fails.
        blocks_.push_back(MemoryBlock{ToLinear(Address{a1, a2, a3, 0}), length, offset_});
        offset_ += length;
    }
    void Patch(std::uint8_t a1, std::uint8_t a2) {
        Add(a1, a2, 0x00, kPatchCommonData);
        for (std::uint8_t t = 0; t < 4; ++t) {
            // Tones lie two steps apart in the third address byte, because 129 data bytes don't
            // fit in the 128 addresses of one step.
            Add(a1, a2, static_cast<std::uint8_t>(0x10 + 2 * t), kPatchToneData);
        }
    }
    void Performance(std::uint8_t a1, std::uint8_t a2) {
        Add(a1, a2, 0x00, kPerfCommonData);
        for (std::uint8_t p = 0; p < 16; ++p) {
            Add(a1, a2, static_cast<std::uint8_t>(0x10 + p), kPerfPartData);
        }
    }
    void Rhythm(std::uint8_t a1, std::uint8_t a2) {
        Add(a1, a2, 0x00, kRhythmCommonData);
        // The key number itself is the third address byte: 35 is 23 hex and 98 is 62 hex.
        for (std::uint8_t k = 35; k <= 98; ++k) {
            Add(a1, a2, k, kRhythmNoteData);
        }
    }
    std::vector<MemoryBlock> Take() { return std::move(blocks_); }

private:
    std::vector<MemoryBlock> blocks_;
    std::uint32_t offset_ = 0;
};

std::vector<MemoryBlock> BuildBlocks() {
    Builder b;
    b.Add(0x00, 0x00, 0x00, kSystemCommonData);
    for (std::uint8_t s = 0; s < 17; ++s) {
        b.Add(0x00, 0x00, static_cast<std::uint8_t>(0x10 + s), kScaleTuneData);
    }
    b.Performance(0x01, 0x00);
    for (std::uint8_t p = 0; p < 16; ++p) {
        if (p == 9) {
            b.Rhythm(0x02, p);
        } else {
            b.Patch(0x02, p);
        }
    }
    b.Patch(0x03, 0x00);
    for (std::uint8_t n = 0; n < 32; ++n) {
        b.Performance(0x10, n);
    }
    // The performances end at 10 1F, so these two keep the order ascending.
    b.Rhythm(0x10, 0x40);
    b.Rhythm(0x10, 0x41);
    for (std::uint8_t n = 0; n < 128; ++n) {
        b.Patch(0x11, n);
    }
    return b.Take();
}

const std::vector<MemoryBlock>& Blocks() {
    // Built on first use and never changed afterwards, so spans handed out stay valid.
    static const std::vector<MemoryBlock> blocks = BuildBlocks();
    return blocks;
}

} // namespace

std::span<const MemoryBlock> Jv2080Blocks() {
    return Blocks();
}

std::uint32_t Jv2080MemoryBytes() {
    const auto& b = Blocks();
    return b.back().offset + b.back().length;
}

std::size_t FirstBlockEndingAfter(LinearAddress address) {
    const auto& b = Blocks();
    // Blocks do not overlap, so their ends are in order too.
    auto it =
        std::upper_bound(b.begin(), b.end(), address, [](LinearAddress a, const MemoryBlock& m) {
            // An address equal to a block's end belongs to a later one: 98 is the end of system
            // common, so the search goes on to block 1.
            return a < m.start + m.length;
        });
    return static_cast<std::size_t>(it - b.begin());
}

int FindBlock(LinearAddress address) {
    const std::size_t i = FirstBlockEndingAfter(address);
    const auto& b = Blocks();
    // In a gap the search finds the next block, which starts after the address. 00 00 01 00 is
    // 128, but block 1 starts at 2048, so the answer is -1.
    if (i < b.size() && b[i].start <= address) {
        return static_cast<int>(i);
    }
    return -1;
}

bool DumpAreaRange(int area, Address& start, Address& size) {
    struct Range {
        Address start;
        Address size;
    };
    // Entry 0 is a filler, so the area number is the index. Sizes use 7-bit bytes too: a tone's
    // 129 bytes are written 01 01, 128 + 1.
    static constexpr Range kRanges[kDumpAreaCount + 1] = {
        {},
        {{0x03, 0x00, 0x00, 0x00}, {0x00, 0x01, 0x00, 0x00}}, // patch: temporary patch
        {{0x11, 0x00, 0x00, 0x00}, {0x01, 0x00, 0x00, 0x00}}, // patch bank: user patches
        {{0x01, 0x00, 0x00, 0x00}, {0x00, 0x01, 0x00, 0x00}}, // performance: temporary
        {{0x01, 0x00, 0x00, 0x00}, {0x01, 0x10, 0x00, 0x00}}, // perf.+ parts
        {{0x02, 0x09, 0x00, 0x00}, {0x00, 0x01, 0x00, 0x00}}, // rhythm: part 10's set
        {{0x00, 0x00, 0x00, 0x00}, {0x01, 0x00, 0x00, 0x00}}, // system
        {{0x00, 0x00, 0x00, 0x00}, {0x12, 0x00, 0x00, 0x00}}, // full dump
        {{0x10, 0x00, 0x00, 0x00}, {0x00, 0x20, 0x00, 0x00}}, // perf.bank
        {{0x03, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, kPatchCommonData}},
        {{0x03, 0x00, 0x10, 0x00}, {0x00, 0x00, 0x01, kPatchToneData - 0x80}},
        {{0x01, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, kPerfCommonData}},
        {{0x01, 0x00, 0x10, 0x00}, {0x00, 0x00, 0x00, kPerfPartData}},
        {{0x02, 0x09, 0x23, 0x00}, {0x00, 0x00, 0x00, kRhythmNoteData}},
        {{0x10, 0x40, 0x00, 0x00}, {0x00, 0x02, 0x00, 0x00}}, // rhythm bank
        {{0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, kSystemCommonData}},
    };
    // A refused area leaves start and size untouched.
    if (area < 1 || area > kDumpAreaCount) {
        return false;
    }
    start = kRanges[area].start;
    size = kRanges[area].size;
    return true;
}

std::int64_t ExpectedAnswerLength(ByteView request) {
    constexpr std::size_t kRq1Length = 15;
    if (request.empty() || request.size() % kRq1Length != 0) {
        return 0;
    }
    const auto& blocks = Blocks();
    std::int64_t total = 0;
    for (std::size_t at = 0; at < request.size(); at += kRq1Length) {
        const ByteView m = request.subspan(at, kRq1Length);
        // The device byte and the checksum are not compared here.
        if (m[0] != 0xF0 || m[1] != 0x41 || m[3] != 0x6A || m[4] != 0x11 || m[14] != 0xF7) {
            return 0;
        }
        const LinearAddress start = ToLinear(Address{m[5], m[6], m[7], m[8]});
        const LinearAddress size = ToLinear(Address{m[9], m[10], m[11], m[12]});
        // The end is cut at the top of the 28-bit address space.
        const std::uint64_t end =
            std::min<std::uint64_t>(std::uint64_t{start} + size, kAddressSpace);
        std::int64_t answer = 0;
        for (std::size_t i = FirstBlockEndingAfter(start);
             i < blocks.size() && blocks[i].start < end; ++i) {
            const std::uint64_t from = std::max<std::uint64_t>(start, blocks[i].start);
            const std::uint64_t to =
                std::min<std::uint64_t>(end, blocks[i].start + blocks[i].length);
            // Counts the part of the block inside the range plus its framing. The system area
            // gives 98 + 11 and 17 times 12 + 11, together 500.
            answer += static_cast<std::int64_t>(to - from) + 11;
        }
        // One RQ1 that meets no block makes the whole answer unknown, whatever the others gave.
        if (answer == 0) {
            return 0;
        }
        total += answer;
    }
    return total;
}

} // namespace orvex
