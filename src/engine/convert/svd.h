// XP-50 sequencer disk files (SVD): the block directory, the bit-packed records and their
// rebuilding into DT1 messages addressed to the user memory of an XP-50.
#pragma once

#include "engine/convert/byte_source.h"
#include "engine/sysex/bytes.h"
#include "engine/sysex/roland.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

enum SvdKind : int { SvdPatches = 1, SvdPerformances = 2, SvdRhythms = 3 };

struct SvdBlockKind {
    std::string_view label;     // "patch #", "perf. #", "rhythm #"
    std::string_view signature; // "PATaXP50", "PRFaXP50", "RHYaXP50"
    std::size_t packedCommon;   // bytes of a packed common record
    std::size_t packedMember;   // bytes of a packed tone, part or note
    int members;
    int maximum; // objects kept at most
    std::string_view commonLayout;
    std::string_view memberLayout;
};

// The description of kind 1..3; nullptr for any other.
const SvdBlockKind* SvdBlockKindOf(int kind);

// Layout strings: one character per byte of the unpacked DT1 message. "0" reads nothing and
// gives 0, "1".."7" read that many bits as one byte, "8" reads eight bits and gives two nibbles
// (high first), "/" reads and gives nothing.
inline constexpr std::string_view kPatchCommonLayout = "000000000"
                                                       "777777777777"
                                                       "6777777777777"
                                                       "2777474777777237757"
                                                       "8/77746111111744222213214242"
                                                       "4"
                                                       "00";
inline constexpr std::string_view kPatchToneLayout = "000000000"
                                                     "1278/2124377777711112"
                                                     "575757575757575757575757"
                                                     "3173727231737272"
                                                     "7754574447777777777"
                                                     "374777374447777777777"
                                                     "727437444777777777"
                                                     "7467772777"
                                                     "00";
inline constexpr std::string_view kPerfCommonLayout = "000000000"
                                                      "777777777777"
                                                      "46777777777777"
                                                      "2777474777777237757"
                                                      "8/1"
                                                      "7777777777777777"
                                                      "11"
                                                      "00";
inline constexpr std::string_view kPerfPartLayout = "000000000"
                                                    "14278/7777377711177"
                                                    "31138/"
                                                    "00";
inline constexpr std::string_view kRhythmCommonLayout = "000000000"
                                                        "777777777777"
                                                        "00";
inline constexpr std::string_view kRhythmNoteLayout = "000000000"
                                                      "1278/2451112"
                                                      "77557477777777"
                                                      "377777477777777"
                                                      "7747777777"
                                                      "7672777"
                                                      "00";

// A layout's widths: each character's code minus 30h ("/" gives -1). Empty when the text holds
// any other character.
std::vector<int> ParseLayout(std::string_view layout);

// Bits are taken from each packed byte's least significant bit upward, bytes in order; bits
// past the end of `packed` read as 0. Appends the unpacked bytes to `out`.
void UnpackBits(const std::vector<int>& widths, ByteView packed, Bytes& out);

// Looks the signature up in the directory (its length at offset 1, the directory from offset
// 2) and returns the 1-based file position of the block, with its size; 0 when the signature is
// not there or its entry is cut off by the end of the directory (size unchanged then).
std::uint64_t FindSvdBlock(ByteSource& input, std::string_view signature, std::uint64_t& size);

// Unpacks the block of `kind` and appends every object as DT1 messages to `output`: patch n as
// user patch n (common 84 bytes, tones 140), performance n as user performance n (common 77,
// parts 36), rhythm set n as user rhythm set n (4439 bytes). Returns the number of objects; 0
// when the block is missing, empty, not a whole number of records or not wholly inside the
// file. Blocks of more objects than the kind's maximum are cut there. `progress` (if set) gets
// "Unpacking " + label, then label + the object's number as three digits.
int UnpackSvd(int kind, ByteSource& input, Bytes& output,
              const SysExHeader& header = kDefaultSysExHeader,
              const std::function<void(const std::string&)>& progress = {});
int UnpackSvd(int kind, ByteView input, Bytes& output,
              const SysExHeader& header = kDefaultSysExHeader);

} // namespace orvex
