// The request (RQ1) the program sends for a dump area of the instrument, for tests that ask for
// one through the program or the tool.
#pragma once

#include "engine/instrument/memory_map.h"
#include "engine/sysex/bytes.h"
#include "engine/sysex/roland.h"

#include <gtest/gtest.h>

namespace orvex::testing {

inline Bytes AreaRequest(int area) {
    Address start{}, size{};
    EXPECT_TRUE(DumpAreaRange(area, start, size));
    return BuildRq1(kDefaultSysExHeader, start, size);
}

} // namespace orvex::testing
