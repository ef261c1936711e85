// Splits printed or rendered text into its lines, for tests that compare output line by line.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace orvex::testing {

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace orvex::testing
