// Path helpers: splitting, trailing separators, NUL-terminated texts, fitting a path to a label.
#include "engine/files/paths.h"
#include "engine/sysex/dialogs.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace orvex {
namespace {

// Blanks around the path are trimmed before its end is checked, and a separator is added just
// where it is absent, so "/tmp/" and "/" come back unchanged. Empty text becomes "/".
TEST(AddBackslash, TrimsAndAppendsOnce) {
    EXPECT_EQ(AddBackslash("/"), "/");
    EXPECT_EQ(AddBackslash(" /tmp "), "/tmp/");
    EXPECT_EQ(AddBackslash("/tmp/"), "/tmp/");
    EXPECT_EQ(AddBackslash(""), "/");
}

TEST(SplitPath, NameFolderExtension) {
    struct Case {
        std::string path, name, folder, extension;
    };
    const Case cases[] = {
        {"/x/A.MID", "A.MID", "/x", "MID"},
        // The "." is searched in the whole path, not only the name.
        {"/my.dir/file", "file", "/my.dir", "dir/file"},
        {"/x/trailing.", "trailing.", "/x", "keep"},
        {"NAME", "NAME", ProgramFolder(), "keep"},
    };
    for (const Case& c : cases) {
        // The extension starts as "keep" to tell an untouched output from a cleared one: a path
        // with no dot, or with nothing after it, must leave the caller's text alone.
        std::string name, folder, extension = "keep";
        SplitPath(c.path, name, folder, extension);
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(extension, c.extension) << c.path;
    }
}

TEST(StripAtNull, TextBeforeFirstNul) {
    // The length is passed because a plain literal would end at the NUL: 6 characters, the NUL and
    // "rest" make 11. The cut has to come before the trim, or the blank after "b" would stay.
    EXPECT_EQ(StripAtNull(std::string("  a b \0rest", 11)), "a b");
    EXPECT_EQ(StripAtNull(std::string("\0abc", 4)), "");
    EXPECT_EQ(StripAtNull(" plain "), "plain");
}

TEST(Files, ExistsCreateAndChangeDir) {
    testing::TempDir dir;
    const std::string f = dir.File("new.syx");
    EXPECT_FALSE(FileExists(f));
    testing::WriteFile(f, Bytes{1, 2, 3});
    EXPECT_TRUE(FileExists(f));
    EXPECT_FALSE(FileExists(dir.Path().string()));
    {
        // The handle must go out of scope before the file is read back, since the byte may sit in
        // the stream's buffer until then.
        FileHandle h = CreateBinaryFile(f);
        ASSERT_TRUE(h);
        EXPECT_EQ(std::fputc('x', h.get()), 'x');
    }
    EXPECT_EQ(testing::ReadFile(f), (Bytes{'x'}));
    EXPECT_FALSE(CreateBinaryFile(dir.File("missing/x")));

    // The working directory belongs to the whole process, so it is saved here and put back at the
    // end.
    const auto before = std::filesystem::current_path();
    EXPECT_FALSE(ChangeDir(dir.File("missing")));
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_TRUE(ChangeDir(dir.Path().string()));
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir.Path()));
    std::filesystem::current_path(before);
}

TEST(FitPathToWidth, ShortensFromTheFront) {
    const auto chars = [](const std::string& s) { return static_cast<int>(s.size()); };
    EXPECT_EQ(FitPathToWidth("/a/b.syx", 100, chars), " /a/b.syx  ");
    EXPECT_EQ(FitPathToWidth(NoFile, 1, chars), NoFile);
    const std::string path = "/home/user/patches/strings/warm-pad.syx";
    const std::string fitted = FitPathToWidth(path, 20, chars);
    // One blank, "/ho", three dots, 11 characters of tail and two blanks make 20.
    EXPECT_EQ(fitted, " /ho...arm-pad.syx  ");
    EXPECT_EQ(chars(fitted), 20);
    // Never loops forever when nothing fits; keeps the prefix and the two spaces.
    EXPECT_EQ(FitPathToWidth(path, 0, chars), " /ho...  ");
    // Multi-byte characters are dropped whole.
    const std::string utf8 = "/h\xC3\xA9llo/\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.syx";
    const std::string cut = FitPathToWidth(utf8, 16, chars);
    // The three characters kept in front take 4 bytes here, so the tail starts at index 8 and must
    // not open with a continuation byte (10xxxxxx).
    EXPECT_EQ(cut.substr(0, 8), " /h\xC3\xA9...");
    EXPECT_NE(static_cast<unsigned char>(cut[8]) & 0xC0, 0x80);
}

TEST(LongShortPaths, UnchangedHere) {
    EXPECT_EQ(ExpandLongPath("/Home/Bank.SYX"), "/Home/Bank.SYX");
    EXPECT_EQ(ToShortPath("/Home/Very Long Name.syx"), "/Home/Very Long Name.syx");
}

} // namespace
} // namespace orvex
