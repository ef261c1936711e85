// Trimming and case-insensitive comparison of names.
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

} // namespace
} // namespace orvex
