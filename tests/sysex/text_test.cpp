// Trimming, case-insensitive comparison and Latin-1 conversion of names.
#include "engine/sysex/text.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

TEST(TrimSpaces, OnlySpacesAreTrimmed) {
    EXPECT_EQ(TrimSpaces("  a b  "), "a b");
    EXPECT_EQ(TrimSpaces("   "), "");
    EXPECT_EQ(TrimSpaces(""), "");
    EXPECT_EQ(TrimSpaces("\tx\t"), "\tx\t");
}

TEST(EqualNoCase, FoldsAsciiLettersOnly) {
    EXPECT_TRUE(EqualNoCase("Dump Request Macros", "dump request MACROS"));
    EXPECT_FALSE(EqualNoCase("abc", "abd"));
    EXPECT_FALSE(EqualNoCase("abc", "abcd"));
    EXPECT_FALSE(EqualNoCase("[", "{"));               // '[' + 32 is '{', but '[' is no letter
    EXPECT_FALSE(EqualNoCase("\xC3\x89", "\xC3\xA9")); // UTF-8 É and é are not folded
    EXPECT_TRUE(EqualNoCase("", ""));
}

// Regression: a byte that started no whole UTF-8 sequence (a name typed in a Latin-1 terminal)
// took the characters after it along: "Caf\xE9 Pad" became "Caf?ad".
TEST(Utf8ToLatin1, EachCharacterOrStrayByteIsOneByte) {
    const struct {
        const char* what;
        std::string text;
        std::string latin1;
    } cases[] = {
        {"ASCII as it is", "Warm Pad 2", "Warm Pad 2"},
        {"Latin-1 from UTF-8", "Caf\xC3\xA9", "Caf\xE9"},
        {"beyond Latin-1, 3 and 4 bytes", "\xE6\x97\xA5 \xF0\x9F\x8E\xB9!", "? ?!"},
        {"Latin-1 bytes, not UTF-8", "Caf\xE9 Pad", "Caf? Pad"},
        {"a lead byte without its end",
         "a\xFF"
         "bcdef",
         "a?bcdef"},
        {"a two-byte lead before ASCII",
         "\xC3"
         "A",
         "?A"},
        {"cut off at the end", "ab\xE2\x82", "ab??"},
        {"a stray continuation byte", "x\x80y", "x?y"},
        {"control characters kept", "a\tb\x7F", "a\tb\x7F"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToLatin1(c.text), c.latin1) << c.what;
    }
}

} // namespace
} // namespace orvex
