// A patch image for the editing and variation benchmarks: the five messages of the temporary
// patch with every data byte `fill`; the callers set the values they need.
#pragma once

#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"

namespace orvex::bench {

inline Bytes TemporaryPatchImage(std::uint8_t fill = 0) {
    Bytes image = BuildDt1(kDefaultSysExHeader, Address{0x03, 0, 0, 0},
                           Bytes(kPatchCommonLength - kDt1Overhead, fill));
    for (int t = 0; t < 4; ++t) {
        const Bytes tone = BuildDt1(kDefaultSysExHeader,
                                    Address{0x03, 0, static_cast<std::uint8_t>(0x10 + 2 * t), 0},
                                    Bytes(kPatchToneLength - kDt1Overhead, fill));
        image.insert(image.end(), tone.begin(), tone.end());
    }
    return image;
}

} // namespace orvex::bench
