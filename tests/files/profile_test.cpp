// The profile (INI) reader and the writer that changes one key and keeps every other byte.
#include "engine/files/profile.h"

#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace orvex {
namespace {

using testing::ReadText;

// The tests build a Profile from literal text with exact line endings and compare lookups and
// edits byte for byte. An edit such as WithValue or WithoutKey returns new text and leaves the
// Profile as it was, so some tests parse the result again to check that reader and writer agree.
// The ProfileWrite tests work on real files in a temporary folder: WriteProfileString reports
// success by its result, and the reason for a failure lands in the messages of the scripted
// dialogs. The helper here opens the file in binary mode so that the \r\n in a test's text reaches
// the disk unchanged.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Profile, NamesMatchWithoutCaseAndTheFirstKeyWins) {
    const Profile p("[tessaly]\r\nINPUT = first \r\ninput=second\r\n[Tessaly]\r\nOutput=later\r\n"
                    "Input=third\r\n[Other]\r\nInput=other\r\n");
    EXPECT_EQ(p.Find("Tessaly", "Input").value_or("?"), "first");
    // A second [Tessaly] reads as part of the first (it used to be ignored without a word).
    EXPECT_EQ(p.Find("TESSALY", "output").value_or("?"), "later");
    // Names come back as spelled in the file, repeats included, running on through the second
    // section and leaving out [Other].
    EXPECT_EQ(p.KeyNames("Tessaly"),
              (std::vector<std::string>{"INPUT", "input", "Output", "Input"}));
    EXPECT_EQ(p.GetString("other", "input", "d"), "other");
    EXPECT_EQ(p.GetString("Missing", "Input", "default"), "default");
    EXPECT_EQ(p.GetString("Tessaly", "Nothing", "default"), "default");
}

TEST(Profile, AByteOrderMarkBeforeTheFirstSectionIsSkipped) {
    const Profile p("\xEF\xBB\xBF[Tessaly]\nUnitId=20\n");
    EXPECT_EQ(p.GetInt("Tessaly", "UnitId", 17), 20);
    // The mark is kept when the file is written back.
    EXPECT_EQ(p.WithValue("Tessaly", "UnitId", "21"), "\xEF\xBB\xBF[Tessaly]\nUnitId=21\n");
}

TEST(Profile, WritingAKeyOfARepeatedSectionChangesTheKeyThatIsRead) {
    const Profile p("[A]\nx=1\n[B]\ny=2\n[a]\nz=3\n");
    // The key stands only in the second block, [a], and is changed there. Adding it to the first
    // block instead would leave two lines for z.
    EXPECT_EQ(p.WithValue("A", "z", "4"), "[A]\nx=1\n[B]\ny=2\n[a]\nz=4\n");
    // A new key goes after the last key of the first matching block, here x=1, not at the end of
    // the last one.
    EXPECT_EQ(p.WithValue("A", "w", "5"), "[A]\nx=1\nw=5\n[B]\ny=2\n[a]\nz=3\n");
    EXPECT_EQ(Profile(p.WithValue("A", "z", "4")).GetString("A", "z", ""), "4");
}

TEST(Profile, RemovingAKeyTakesEveryLineOfItInItsSectionAndNothingElse) {
    const Profile p("[A]\r\nx=1\r\n; x=comment\r\nX = 2\r\n[B]\r\nx=3\r\n[a]\r\nx=4");
    // Three lines go: x=1, "X = 2" and the final x=4, which has no line ending. The comment that
    // mentions x stays, and so does the x of [B].
    EXPECT_EQ(p.WithoutKey("a", "x"), "[A]\r\n; x=comment\r\n[B]\r\nx=3\r\n[a]\r\n");
    EXPECT_EQ(p.WithoutKey("A", "missing"), p.Text());
    EXPECT_EQ(p.WithoutKey("C", "x"), p.Text());
    // Find takes the first match, so a repeat left behind would bring an old value back after the
    // removal.
    EXPECT_FALSE(Profile(p.WithoutKey("A", "x")).Find("A", "x"));
    EXPECT_EQ(Profile(p.WithoutKey("A", "x")).GetString("B", "x", ""), "3");
}

TEST(Profile, FilesThatCannotBeReadAreSaidAndReadAsEmpty) {
    testing::TempDir dir;
    // Opening a FIFO for reading normally blocks until a writer appears, so a Load that did this
    // would hang the test rather than fail it.
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    WriteText(dir.File("ok.ini"), "[S]\nk=v\n");
    struct Case {
        std::string path;
        std::string error;
    };
    // The last case passes the file type check and opens, but reading at offset 0 fails because
    // that address isn't mapped. It covers an error that shows up only during the read.
    const Case cases[] = {
        {dir.File("ok.ini"), ""},
        {dir.File("missing.ini"), ""}, // no file: the defaults, nothing to say
        {dir.Path().string(), "Can't read " + dir.Path().string() + ": it is a folder"},
        {dir.File("fifo"), "Can't read " + dir.File("fifo") + ": it is not a regular file"},
        {"/proc/self/mem", "Can't read /proc/self/mem: Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starting from "x" shows that Load clears the error when there is nothing to report,
        // instead of leaving the caller's old text.
        std::string error = "x";
        const Profile p = Profile::Load(c.path, &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(p.GetString("S", "k", "d"), c.path == dir.File("ok.ini") ? "v" : "d");
    }
}

TEST(Profile, ValuesAreTrimmedAndCutToTheBuffer) {
    const Profile p("[S]\n  Key\t=\t  a value with spaces \t\nEmpty=\n;Key=comment\n");
    EXPECT_EQ(p.GetString("S", "Key", ""), "a value with spaces");
    EXPECT_EQ(p.GetString("S", "Key", "", 6), "a val"); // a 6-character buffer holds 5
    // A key that is present with no value gives an empty string; the default is for keys that are
    // absent.
    EXPECT_EQ(p.GetString("S", "Empty", "default"), "");
}

TEST(Profile, IntegersAreTheLeadingDigits) {
    const Profile p("[S]\nA=1000\nB=abc\nC=12abc\nD=\nE=-5\nF=99999999999999\nG= 42 \n");
    struct Case {
        const char* key;
        int expected;
    };
    // The default 77 appears only for the absent key X. A value that is present but has no leading
    // digit gives 0, which includes the empty D and the minus sign of E. C stops at the first
    // letter, and F is held at INT_MAX instead of wrapping.
    const Case cases[] = {{"A", 1000}, {"B", 0},  {"C", 12},      {"D", 0},
                          {"E", 0},    {"X", 77}, {"F", INT_MAX}, {"G", 42}};
    for (const Case& c : cases) {
        EXPECT_EQ(p.GetInt("S", c.key, 77), c.expected) << c.key;
    }
}

TEST(Profile, KeyNamesInFileOrderIncludingShortOnes) {
    const Profile p("[Dump Request Macros]\nPatch=F0 F7\n; a comment\nno equals sign\n"
                    "Perf=F0 F7\nPatch=again\nX=1\n[Next]\nY=2\n");
    // Neither the comment nor the line without an equals sign counts as a key.
    EXPECT_EQ(p.KeyNames("dump request macros"),
              (std::vector<std::string>{"Patch", "Perf", "Patch", "X"}));
    EXPECT_TRUE(p.KeyNames("Absent").empty());
    // Each line with its own value: the second "Patch" says what it says, Find the first.
    EXPECT_EQ(p.Entries("Dump Request Macros"),
              (std::vector<Profile::Entry>{
                  {"Patch", "F0 F7"}, {"Perf", "F0 F7"}, {"Patch", "again"}, {"X", "1"}}));
    EXPECT_EQ(p.Find("Dump Request Macros", "patch"), "F0 F7");
    EXPECT_TRUE(p.Entries("Absent").empty());
}

TEST(Profile, WithValueChangesOnlyTheValue) {
    const std::string text = "; settings\r\n[Tessaly]\r\ninput = Old Name  \r\nOutput=X\r\n\r\n"
                             "[Other]\r\nInput=keep\r\n";
    // The key's spelling and the blanks around the equals sign stay as the file has them, while
    // the two blanks after the old value go with it.
    EXPECT_EQ(
        Profile(text).WithValue("TESSALY", "Input", "New"),
        "; settings\r\n[Tessaly]\r\ninput = New\r\nOutput=X\r\n\r\n[Other]\r\nInput=keep\r\n");
}

TEST(Profile, WithValueAddsAfterTheSectionsLastKeyInTheFilesLineEnding) {
    // The new line goes directly below A=1, so the blank line and the comment stay next to the
    // following section.
    EXPECT_EQ(Profile("[Tessaly]\r\nA=1\r\n\r\n; c\r\n[Other]\r\nB=2\r\n")
                  .WithValue("Tessaly", "Input", "Dev"),
              "[Tessaly]\r\nA=1\r\nInput=Dev\r\n\r\n; c\r\n[Other]\r\nB=2\r\n");
    // The last line without an ending gets one first.
    EXPECT_EQ(Profile("[Tessaly]\nA=1").WithValue("Tessaly", "B", "2"), "[Tessaly]\nA=1\nB=2\n");
    // A section without keys gets the key right after its header.
    EXPECT_EQ(Profile("[Tessaly]\n[Next]\n").WithValue("Tessaly", "B", "2"),
              "[Tessaly]\nB=2\n[Next]\n");
}

TEST(Profile, WithValueAppendsAMissingSection) {
    // With no text to copy a line ending from, \n is used, and no blank line comes before the
    // section.
    EXPECT_EQ(Profile("").WithValue("Tessaly", "Input", "Dev"), "[Tessaly]\nInput=Dev\n");
    EXPECT_EQ(Profile("[A]\r\nk=v").WithValue("Tessaly", "Input", "Dev"),
              "[A]\r\nk=v\r\n\r\n[Tessaly]\r\nInput=Dev\r\n");
}

TEST(ProfileWrite, CreatesFileAndFolderAndKeepsEverythingElse) {
    testing::TempDir dir;
    testing::ScriptedDialogs dialogs;
    const std::string path = dir.File("orvex/Tessaly.INI");
    ASSERT_TRUE(WriteProfileString(path, "Tessaly", "Input", "Orvex Virtual JV-2080", dialogs));
    EXPECT_EQ(ReadText(path), "[Tessaly]\nInput=Orvex Virtual JV-2080\n");

    const std::string original = ";hand-made\r\n[Tessaly]\r\nInput=A\r\nSendDelay=20 ; slow\r\n"
                                 "[Dump Request Macros]\r\nPatch=F0 41 10 6A 11 F7\r\n";
    WriteText(path, original);
    // Output is new and goes below SendDelay, the section's last key; the Input written next
    // already exists and changes in place.
    ASSERT_TRUE(WriteProfileString(path, "Tessaly", "Output", "B", dialogs));
    ASSERT_TRUE(WriteProfileString(path, "Tessaly", "Input", "C", dialogs));
    EXPECT_EQ(ReadText(path), ";hand-made\r\n[Tessaly]\r\nInput=C\r\nSendDelay=20 ; slow\r\n"
                              "Output=B\r\n[Dump Request Macros]\r\nPatch=F0 41 10 6A 11 F7\r\n");
    EXPECT_TRUE(dialogs.messages.empty());
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("orvex")),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(ProfileWrite, AFailedWriteSaysSoAndLeavesTheOldFile) {
    testing::TempDir dir;
    testing::ScriptedDialogs dialogs;
    const std::string folder = dir.File("locked");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/Tessaly.INI";
    WriteText(path, "[Tessaly]\nInput=A\n");
    ::chmod(folder.c_str(), 0555); // the temporary file cannot be made
    // The result is only stored here: a failed ASSERT or a skip returns at once, and would leave
    // the folder at 0555, where an ordinary user can't delete the file.
    const bool written = WriteProfileString(path, "Tessaly", "Input", "B", dialogs);
    ::chmod(folder.c_str(), 0755);
    // Root isn't held back by permission bits, so the write would succeed and the checks below
    // would not apply.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    EXPECT_FALSE(written);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // rfind from position 0 tests for a prefix, which leaves the system's own reason after the
    // colon open.
    EXPECT_EQ(dialogs.messages[0].rfind("Can't write " + path + ": ", 0), 0u)
        << dialogs.messages[0];
    EXPECT_EQ(ReadText(path), "[Tessaly]\nInput=A\n");
}

TEST(ProfileWrite, AFifoInTheFilesPlaceIsRefusedNotWaitedFor) {
    testing::TempDir dir;
    const std::string fifo = dir.File("Tessaly.INI");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    testing::ScriptedDialogs dialogs;
    EXPECT_FALSE(WriteProfileString(fifo, "Tessaly", "Input", "x", dialogs));
    EXPECT_EQ(dialogs.messages,
              std::vector<std::string>{"Can't write " + fifo + ": it is not a regular file"});
}

TEST(ProfileWrite, AFolderThatCannotBeMadeGivesAMessage) {
    testing::TempDir dir;
    testing::ScriptedDialogs dialogs;
    // A regular file stands where the path needs a folder, so creating orvex below it fails even
    // for root.
    WriteText(dir.File("plain"), "not a folder");
    const std::string path = dir.File("plain/orvex/Tessaly.INI");
    EXPECT_FALSE(WriteProfileString(path, "Tessaly", "Input", "B", dialogs));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].rfind("Can't write " + path + ": ", 0), 0u)
        << dialogs.messages[0];
    EXPECT_EQ(ReadText(dir.File("plain")), "not a folder");
}

TEST(ProfileWrite, RefusesValuesThatWouldBreakTheFile) {
    testing::TempDir dir;
    testing::ScriptedDialogs dialogs;
    const std::string path = dir.File("Tessaly.INI");
    WriteText(path, "[Tessaly]\nInput=A\n");
    // The line break would split the value, leaving "lines" as a line of its own.
    EXPECT_FALSE(WriteProfileString(path, "Tessaly", "Input", "two\nlines", dialogs));
    // An equals sign in the key would give the line Key=x=v, where the end of the key can no
    // longer be told.
    EXPECT_FALSE(WriteProfileString(path, "Tessaly", "Key=x", "v", dialogs));
    // Each refusal gives its own message, and the file keeps its old content.
    EXPECT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(ReadText(path), "[Tessaly]\nInput=A\n");
}

} // namespace
} // namespace orvex
