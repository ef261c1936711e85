// Small text helpers shared across the engine: trimming, ASCII case-insensitive comparison, and
// UTF-8 to Latin-1.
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

// UTF-8 text as Latin-1 bytes: a character outside Latin-1 becomes one '?', and so does each byte
// that is not part of a whole UTF-8 sequence (text in another encoding), so the characters after
// it stay as they are. Control characters are kept.
std::string Utf8ToLatin1(std::string_view text);

} // namespace orvex
