// The internal waveform names of the instrument: group 1 ("A", 255 waves) and group 2 ("B",
// 193 waves).
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace orvex {

inline constexpr int kInternalGroupFirst = 1;
inline constexpr int kInternalGroupLast = 2;
inline constexpr int kInternalWaveCountA = 255;
inline constexpr int kInternalWaveCountB = 193;
// Wave numbers run -1..kInternalWaveSlots - 1 in both groups; -1 names the group.
inline constexpr int kInternalWaveSlots = 255;

// Name of wave `number` of internal group 1 or 2; -1 gives the group's name ("A", "B"). Empty for
// a group outside 1..2 or a number the group does not have.
std::string_view InternalWaves(int group, int number);

// All names of a group in wave-number order (empty for a group outside 1..2).
std::span<const std::string_view> InternalWaveGroup(int group);

} // namespace orvex
