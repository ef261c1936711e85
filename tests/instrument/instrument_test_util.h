// Small helpers shared by the tests of the virtual JV-2080.
#pragma once

#include "engine/instrument/virtual_jv2080.h"
#include "engine/sysex/roland.h"
#include "support/bytes_text.h"

#include <vector>

namespace orvex::testing {

inline Bytes Rq1(const Address& address, const Address& size) {
    return BuildRq1(kDefaultSysExHeader, address, size);
}

inline Bytes Dt1(const Address& address, const Bytes& data) {
    return BuildDt1(kDefaultSysExHeader, address, data);
}

// The shared Concat under the short name these tests use.
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    return Concat(parts);
}

// Sends `bytes` at time 0 and returns everything the instrument answers, back to back.
inline Bytes Exchange(VirtualJv2080& jv, const Bytes& bytes) {
    jv.Receive(bytes, SimTime{0});
    return jv.TakeAllBytes();
}

// The SysEx messages (F0..F7) of a run of bytes.
inline std::vector<Bytes> SplitMessages(const Bytes& bytes) {
    std::vector<Bytes> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == kSysExStart) {
            start = i;
        } else if (bytes[i] == kSysExEnd) {
            out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                             bytes.begin() + static_cast<std::ptrdiff_t>(i + 1));
        }
    }
    return out;
}

inline Address MessageAddress(const Bytes& m) {
    return {m[5], m[6], m[7], m[8]};
}

} // namespace orvex::testing
