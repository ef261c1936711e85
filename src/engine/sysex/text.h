// Small text helpers shared across the engine: trimming and ASCII case-insensitive comparison.
#pragma once

#include <string>
#include <string_view>

namespace orvex {

// The text without leading and trailing spaces (only ' ', as names and values are trimmed).
std::string TrimSpaces(std::string_view text);
// The text without leading and trailing white space of any kind (command-line option texts).
std::string_view TrimWhitespace(std::string_view text);

// True when the texts are equal with A-Z and a-z taken as the same; other bytes compare as they
// are, so UTF-8 names are never folded half way.
bool EqualNoCase(std::string_view a, std::string_view b);

} // namespace orvex
