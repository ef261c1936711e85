// Joining byte strings and writing them as hex text, for tests that build messages or print them.
#pragma once

#include "engine/sysex/bytes.h"

#include <initializer_list>
#include <string>

namespace orvex::testing {

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// "F0 41 10": upper-case pairs separated by one space, as the configuration's macros are written.
inline std::string HexText(ByteView bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (const std::uint8_t b : bytes) {
        if (!s.empty()) {
            s += ' ';
        }
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

} // namespace orvex::testing
