// Small text helpers shared across the engine.
#include "engine/sysex/text.h"

#include <cctype>

namespace orvex {

namespace {

// Trims and compares text byte by byte, without a locale for the case folding. TrimSpaces returns
// its own string, while TrimWhitespace returns a view into the caller's text, which must outlive
// it.
unsigned char FoldAscii(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}

} // namespace

std::string TrimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    // For two spaces, "ab" and one space, first is 2 and the last non-space is 3, so the length is
    // 2.
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string_view TrimWhitespace(std::string_view text) {
    // The cast matters: isspace is undefined for a negative char, which UTF-8 bytes can be.
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace orvex
