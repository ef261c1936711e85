// A library the test needs open: a failure is reported with SQLite's reason, and the test's
// next use of the null library stops it.
#pragma once

#include "engine/library/patch_library.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace orvex::testing {

inline std::unique_ptr<PatchLibrary> OpenOrDie(const std::string& path) {
    std::string error;
    auto lib = PatchLibrary::Open(path, error);
    EXPECT_NE(lib, nullptr) << error;
    return lib;
}

} // namespace orvex::testing
