// The 35 curves that turn values of the older model-46h instruments into the JV-2080's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvex {

inline constexpr int kCurveCount = 35;
inline constexpr int kCurveLength = 128;

// Each curve maps an old 7-bit value to a new one, 0..127.
extern const std::array<std::array<std::uint8_t, kCurveLength>, kCurveCount> kCurves;

// Curve `number` (0..34) of `value`; only the value's low 7 bits count.
inline int Curve(int number, int value) {
    return kCurves[static_cast<std::size_t>(number)][static_cast<std::size_t>(value & 0x7F)];
}

} // namespace orvex
