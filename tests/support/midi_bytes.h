// Standard MIDI file bytes made by hand, so that tests and benchmarks do not build their input
// with the code under test.
#pragma once

#include "engine/sysex/bytes.h"

#include <algorithm>
#include <cstdint>

namespace orvex::testing {

// A format-0 file, one track at 96 ticks a quarter note, whose track chunk holds `events`
// (delta times and events, the end of track included).
inline Bytes Format0File(const Bytes& events) {
    const auto len = static_cast<std::uint32_t>(events.size());
    const std::uint8_t head[] = {'M',
                                 'T',
                                 'h',
                                 'd',
                                 0,
                                 0,
                                 0,
                                 6,
                                 0,
                                 0,
                                 0,
                                 1,
                                 0,
                                 0x60,
                                 'M',
                                 'T',
                                 'r',
                                 'k',
                                 static_cast<std::uint8_t>(len >> 24),
                                 static_cast<std::uint8_t>(len >> 16),
                                 static_cast<std::uint8_t>(len >> 8),
                                 static_cast<std::uint8_t>(len)};
    Bytes file(sizeof head + events.size());
    std::copy(head, head + sizeof head, file.begin());
    std::copy(events.begin(), events.end(), file.begin() + sizeof head);
    return file;
}

} // namespace orvex::testing
