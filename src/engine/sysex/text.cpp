// Small text helpers shared across the engine.
#include "engine/sysex/text.h"

#include <cctype>

namespace orvex {

namespace {

// Takes the byte as unsigned so that values from 80h up compare correctly where char is signed.
// Only 'A'..'Z' move, by 32 ('A' 65 becomes 'a' 97), whatever the locale.
unsigned char FoldAscii(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}

} // namespace

std::string TrimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    // An empty or all-space text ends here; past this point both searches find a character, so the
    // length below cannot be computed from npos.
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string_view TrimWhitespace(std::string_view text) {
    // The cast matters: isspace is undefined for a negative char other than EOF, which a byte
    // above 7Fh can be. The result is a view into the caller's text and must not outlive it.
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

// Decodes one sequence per turn: C3 A9 gives 3, then (3 << 6) | 29h = E9h, written as one byte. E2
// 82 AC gives 20ACh, above FFh, so one '?' stands for all three bytes.
std::string Utf8ToLatin1(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        unsigned cp = c;
        std::size_t len = 1;
        if (c >= 0xC0 && c < 0xE0) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c < 0xF0) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else if (c >= 0x80) {
            cp = '?'; // a stray continuation byte
        }
        // A sequence cut off by the end of the text fails here, before the loop can read past it.
        bool ok = i + len <= text.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            ok = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Only the lead byte is used up, so the byte that broke the sequence is looked at again as
        // a start of its own: E9 74 gives "?t".
        if (!ok) {
            cp = '?';
            len = 1;
        }
        out.push_back(static_cast<char>(cp > 0xFF ? '?' : cp));
        i += len;
    }
    return out;
}

} // namespace orvex
