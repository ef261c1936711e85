// Roland DT1/RQ1 framing, checksum and re-addressing.
#include "engine/sysex/roland.h"

#include "engine/sysex/models.h"

#include <algorithm>

namespace orvex {

// Builds the messages sent to the instrument and prepares byte runs for sending. Single messages
// are assembled as header, command and address, then data or size, and closed with a checksum and
// end byte. The three dump builders share one path: a target number becomes two address bytes, a
// layout describes how the image divides into messages, and each message is framed anew around its
// old data bytes. Separately, CompleteSysExMessages filters raw data down to whole messages, and
// NextSendPiece cuts a buffer into pieces for a sender. No state is kept between calls.
SysExHeader MakeSysExHeader(int unitId) {
    return {kSysExStart, kRolandId, static_cast<std::uint8_t>((unitId - 1) & 0x7F), kModelId};
}

// Chosen so that the summed bytes plus the checksum are a multiple of 128.
std::uint8_t RolandChecksum(ByteView message) {
    unsigned sum = 0;
    // Index 5 skips the four header bytes and the command.
    for (std::size_t i = 5; i < message.size(); ++i) {
        sum += message[i];
    }
    // A sum of 1 gives 7Fh. The outer mask matters when the low seven bits of the sum are 0: 80h
    // would be a status byte inside the message, and it becomes 0.
    return static_cast<std::uint8_t>((0x80 - (sum & 0x7F)) & 0x7F);
}

namespace {

void AppendChecksumAndEnd(Bytes& message) {
    // The checksum is computed before it is appended, so it covers only what the message holds so
    // far.
    message.push_back(RolandChecksum(message));
    message.push_back(kSysExEnd);
}

Bytes StartMessage(const SysExHeader& header, std::uint8_t command, const Address& address,
                   std::size_t extra) {
    Bytes message;
    // One byte for the command and two for the checksum and end byte, so the later appends need no
    // reallocation.
    message.reserve(header.size() + 1 + address.size() + extra + 2);
    message.insert(message.end(), header.begin(), header.end());
    message.push_back(command);
    message.insert(message.end(), address.begin(), address.end());
    return message;
}

// One re-addressing rule for all three builders: a common message followed by `members`
// members, each re-framed from its data bytes.
struct DumpLayout {
    std::size_t commonLength;
    std::size_t members;
    std::size_t memberLength;
    std::uint8_t firstMemberA3;
    std::uint8_t memberA3Step;
};

// The tones get a3 = 10h, 12h, 14h and 16h.
constexpr DumpLayout kPatchLayout{kPatchCommonLength, 4, kPatchToneLength, 0x10, 2};
constexpr DumpLayout kPerformanceLayout{kPerfCommonLength, 16, kPerfPartLength, 0x10, 1};
// The 64 notes get a3 = 23h to 62h, which stays below 80h as an address byte must.
constexpr DumpLayout kRhythmLayout{kRhythmCommonLength, 64, kRhythmNoteLength, 0x23, 1};

void AppendReframed(Bytes& out, const SysExHeader& header, std::uint8_t a1, std::uint8_t a2,
                    std::uint8_t a3, ByteView message) {
    // `out` already holds the earlier messages of the dump, so the checksum must start from this
    // message's own F0.
    const std::size_t start = out.size();
    out.insert(out.end(), header.begin(), header.end());
    out.push_back(kCmdDt1);
    out.push_back(a1);
    out.push_back(a2);
    out.push_back(a3);
    out.push_back(0);
    // Keeps only the data bytes, dropping the nine bytes before them and the old checksum and end
    // byte. The message must therefore have at least 11 bytes.
    out.insert(out.end(), message.begin() + kDt1DataOffset, message.end() - 2);
    out.push_back(RolandChecksum(ByteView(out).subspan(start)));
    out.push_back(kSysExEnd);
}

Bytes Reframe(const SysExHeader& header, std::uint8_t a1, std::uint8_t a2, const DumpLayout& l,
              ByteView image) {
    // Guarantees that every slice below lies inside the image: 85 + 4 x 140 = 645, 79 + 16 x 37 =
    // 671 and 23 + 64 x 69 = 4439.
    if (image.size() != l.commonLength + l.members * l.memberLength) {
        return {};
    }
    Bytes out;
    out.reserve(image.size());
    AppendReframed(out, header, a1, a2, 0, image.first(l.commonLength));
    for (std::size_t i = 0; i < l.members; ++i) {
        const auto a3 = static_cast<std::uint8_t>(l.firstMemberA3 + l.memberA3Step * i);
        AppendReframed(out, header, a1, a2, a3,
                       image.subspan(l.commonLength + i * l.memberLength, l.memberLength));
    }
    return out;
}

} // namespace

Bytes BuildDt1(const SysExHeader& header, const Address& address, ByteView data) {
    Bytes message = StartMessage(header, kCmdDt1, address, data.size());
    message.insert(message.end(), data.begin(), data.end());
    AppendChecksumAndEnd(message);
    return message;
}

Bytes BuildRq1(const SysExHeader& header, const Address& address, const Address& size) {
    Bytes message = StartMessage(header, kCmdRq1, address, size.size());
    message.insert(message.end(), size.begin(), size.end());
    AppendChecksumAndEnd(message);
    return message;
}

// User patch 128 gives 11h 7Fh, and part 16 (target -16) gives 02h 0Fh. As in the two functions
// below, a1 and a2 are left unchanged when the target is refused.
bool PatchTargetAddress(int target, std::uint8_t& a1, std::uint8_t& a2) {
    if (target >= 1 && target <= 128) {
        a1 = 0x11;
        a2 = static_cast<std::uint8_t>(target - 1);
    } else if (target == 0) {
        a1 = 0x03;
        a2 = 0x00;
    } else if (target >= -16 && target <= -1) {
        a1 = 0x02;
        a2 = static_cast<std::uint8_t>(-target - 1);
    } else {
        return false;
    }
    return true;
}

bool PerformanceTargetAddress(int target, std::uint8_t& a1, std::uint8_t& a2) {
    if (target >= 1 && target <= 32) {
        a1 = 0x10;
        a2 = static_cast<std::uint8_t>(target - 1);
    } else if (target == 0) {
        a1 = 0x01;
        a2 = 0x00;
    } else {
        return false;
    }
    return true;
}

bool RhythmTargetAddress(int target, std::uint8_t& a1, std::uint8_t& a2) {
    if (target >= 1 && target <= 2) {
        a1 = 0x10;
        // User rhythm sets use a2 = 40h and 41h under the same a1 as the user performances, which
        // occupy 00h to 1Fh.
        a2 = static_cast<std::uint8_t>(0x40 + target - 1);
    } else if (target == 0) {
        // The same address as patch target -10, because part 10 is the rhythm part.
        a1 = 0x02;
        a2 = 0x09;
    } else {
        return false;
    }
    return true;
}

Bytes BuildPatchDump(const SysExHeader& header, int target, ByteView patch) {
    std::uint8_t a1 = 0, a2 = 0;
    if (!PatchTargetAddress(target, a1, a2)) {
        return {};
    }
    return Reframe(header, a1, a2, kPatchLayout, patch);
}

Bytes BuildPerformanceDump(const SysExHeader& header, int target, ByteView performance) {
    std::uint8_t a1 = 0, a2 = 0;
    if (!PerformanceTargetAddress(target, a1, a2)) {
        return {};
    }
    return Reframe(header, a1, a2, kPerformanceLayout, performance);
}

Bytes BuildRhythmDump(const SysExHeader& header, int target, ByteView rhythm) {
    std::uint8_t a1 = 0, a2 = 0;
    if (!RhythmTargetAddress(target, a1, a2)) {
        return {};
    }
    return Reframe(header, a1, a2, kRhythmLayout, rhythm);
}

// Values are listed in the field order of FixedMessages. Only the last three depend on the header,
// so they must be rebuilt when it changes; with the default header, patchMode is F0 41 10 6A 12 00
// 00 00 00 01 7F F7.
FixedMessages BuildFixedMessages(const SysExHeader& header) {
    constexpr Address system{0, 0, 0, 0};
    const std::uint8_t patch[] = {1};
    const std::uint8_t performance[] = {0};
    return FixedMessages{
        {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
        {0xF0, 0x7E, 0x7F, 0x09, 0x02, 0xF7},
        BuildDt1(header, system, patch),
        BuildDt1(header, system, performance),
        BuildRq1(header, system, Address{0, 0, 0, 1}),
    };
}

// The caller advances `pos` by the result until it is 0. With blocks of 128, a 140-byte message
// goes out as 128 and then 12 bytes; with blocks of 256 it goes out whole, and the next message
// starts a new piece.
std::size_t NextSendPiece(ByteView buffer, std::size_t pos, std::size_t blockSize) {
    if (pos >= buffer.size() || blockSize == 0) {
        return 0;
    }
    const auto block = buffer.subspan(pos, std::min(blockSize, buffer.size() - pos));
    const auto end = std::find(block.begin(), block.end(), kSysExEnd);
    return end == block.end() ? block.size() : static_cast<std::size_t>(end - block.begin()) + 1;
}

// For F0 41 F0 43 F7 the result is F0 43 F7 and `dropped` is 2.
Bytes CompleteSysExMessages(ByteView data, std::size_t* dropped) {
    Bytes out;
    out.reserve(data.size());
    std::size_t start = 0;
    bool inMessage = false;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::uint8_t b = data[i];
        if (b == kSysExStart) {
            start = i; // an F0 inside a message cuts the one before off
            // Data and real-time bytes leave the state alone, and an F7 with no open message is
            // skipped like other stray bytes.
            inMessage = true;
        } else if (!inMessage || b < 0x80 || b >= 0xF8) {
            continue;
        } else if (b == kSysExEnd) {
            // Copies the whole range from the F0, so real-time bytes inside the message are kept.
            // Nothing is copied before its F7 arrives, which is why a message cut off by the end
            // leaves no trace.
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(start),
                       data.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            inMessage = false;
        } else {
            inMessage = false; // any other status byte ends a SysEx message unfinished
        }
    }
    if (dropped != nullptr) {
        *dropped = data.size() - out.size();
    }
    return out;
}

} // namespace orvex
