// orvex-tool against hard input and real faults: special files, endless and unreadable inputs,
// read-only and full targets, OUT = IN, interruptions, misspelt requests. No abort, no hang, no
// destroyed file, no false success.
#include "engine/sysex/models.h"
#include "support/dumps.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvex {
namespace {

using testing::ReadFile;
using testing::RunTool;
using testing::TempDir;
using testing::WriteFile;

// Runs the command-line programs on inputs and targets that go wrong, and checks the exit code,
// the message and what is left on disk. Several tests fill a table of argument lists, run each one
// and require exit code 2 and a given piece of the error text. Checks that need a device node run
// only where one can be made. The environment is shared by the whole test process and passed on to
// the tools, so tests that change a variable do so just around the run.
const char* const kBankRequest = "F0 41 10 6A 11 11 00 00 00 01 00 00 00 6E F7";
// In both requests the address, size and checksum bytes add up to a multiple of 128, as Roland
// messages require: here 4 * 127 + 4 = 512, above 17 + 1 + 110 = 128. A changed address or size
// needs a new checksum.
const char* const kFullDumpRequest = "F0 41 10 6A 11 00 00 00 00 7F 7F 7F 7F 04 F7";

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ToolFaults, InputsThatAreNotRegularFilesOrCannotBeReadAreRefused) {
    TempDir dir;
    // No process opens the writing end, so a plain open for reading would block.
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    const std::string fifo = dir.File("fifo");
    const std::string out = dir.File("out.syx");
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::string notRegular = ": it is not a regular file";
    // /proc/self/mem presents itself as a regular file, so a check of the file type lets it
    // through and the failed read has to be reported. The fifo is tried with one command after
    // another and as the configuration, since none of them may wait on it. The row with
    // nowhere.ini also names the fifo: the configuration's error must come first.
    std::vector<Case> cases{
        // Used to end by an uncaught exception.
        {{"identify", "/proc/self/mem"}, "Can't read /proc/self/mem: Input/output error"},
        {{"list", "/proc/self/mem"}, "Can't read /proc/self/mem: Input/output error"},
        // Used to wait for ever for a writer.
        {{"identify", fifo}, "Can't read " + fifo + notRegular},
        {{"list", fifo}, "Can't read " + fifo + notRegular},
        {{"show", fifo}, "Can't read " + fifo + notRegular},
        {{"retarget", fifo, out, "--patch", "1"}, "Can't read " + fifo + notRegular},
        {{"to-midi", fifo, out}, "Can't read " + fifo + notRegular},
        {{"extract-sysex", fifo, out}, "Can't read " + fifo + notRegular},
        {{"send", fifo}, "Can't read " + fifo + notRegular},
        {{"convert", fifo, out}, "Can't read " + fifo + notRegular},
        {{"--config", fifo, "ports"}, "Can't read " + fifo + notRegular},
        {{"--config", dir.Path().string(), "ports"},
         "Can't read " + dir.Path().string() + ": it is a folder"},
        {{"--config", dir.File("nowhere.ini"), "identify", fifo},
         "--config " + dir.File("nowhere.ini") + ": No such file or directory"},
        {{"convert", dir.File("missing.syx"), out},
         "Can't read " + dir.File("missing.syx") + ": No such file or directory"},
    };
    // Used to grow without end, or die of bad_alloc (a node of the test's own where one can be
    // made).
    if (const std::string zero = testing::CharDevice(dir, "zero", 5); !zero.empty()) {
        // An empty path means the node could not be made; these two rows are then left out and the
        // others still run.
        cases.push_back({{"identify", zero}, "Can't read " + zero + notRegular});
        cases.push_back({{"list", zero}, "Can't read " + zero + notRegular});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const auto r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(Holds(r.err, c.error)) << r.err;
        // A refused input must leave no output file behind.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST(ToolFaults, AFolderWhereTheConfigurationIsLookedForExits2) {
    TempDir dir;
    // Copied into a string, because the pointer from getenv may not survive the setenv below.
    const std::string saved = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    // Puts a folder where the tool expects its configuration file.
    std::filesystem::create_directories(dir.File("orvex/Tessaly.INI"));
    // The patch is good, so show has nothing but the configuration to fail on.
    WriteFile(dir.File("patch.syx"), testing::MakePatch(ModelJV2080));
    ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    const std::vector<std::vector<std::string>> commands{
        {"receive", dir.File("out.syx"), "--request", kBankRequest},
        {"show", dir.File("patch.syx")},
    };
    std::vector<testing::ToolResult> results;
    for (const auto& args : commands) {
        // Results are gathered first, so the variable is put back before they are checked.
        results.push_back(RunTool(args));
    }
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    for (const auto& r : results) {
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(
            Holds(r.err, "Can't read " + dir.File("orvex/Tessaly.INI") + ": it is a folder"))
            << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.syx")));
}

TEST(ToolFaults, LargeFilesAreSizedNotRead) {
    TempDir dir;
    const std::string huge = dir.File("huge.syx");
    WriteFile(huge, {});
    // 3 * 2^30 is 3221225472, more than a signed 32-bit size can hold.
    std::filesystem::resize_file(huge, std::uint64_t{3} << 30); // sparse
    // identify needs just the length and succeeds, even with an unrecognised one. list needs the
    // content, so it must refuse by size.
    auto r = RunTool({"identify", huge});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, huge + ": 3221225472 bytes, unrecognised\n");
    r = RunTool({"list", huge});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Holds(r.err, huge + " is too large: more than")) << r.err;
    EXPECT_TRUE(Holds(r.err, "the largest dump")) << r.err;
}

TEST(ToolFaults, OutEqualToInIsRefusedByEveryCommand) {
    TempDir dir;
    const Bytes bank = testing::MakePatchBank(ModelJV2080, 4);
    WriteFile(dir.File("same.syx"), bank);
    // A second name for the same file. Comparing path texts would miss it, and ./same.syx too, so
    // the tool has to find out whether both paths lead to one file.
    std::filesystem::create_symlink(dir.File("same.syx"), dir.File("link.syx"));
    const std::string same = dir.File("same.syx");
    const std::vector<std::vector<std::string>> commands{
        {"convert", same, dir.File("link.syx")},
        {"convert", same, dir.File("./same.syx"), "--action", "extract patches"},
        {"to-midi", same, same},
        {"extract-sysex", same, dir.File("link.syx")},
        {"retarget", same, same, "--patch", "1"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0]);
        const auto r = RunTool(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(Holds(r.err, "the output file must not be the input file")) << r.err;
        // Checked after each command, since one that opened its output before the comparison would
        // have emptied the bank.
        EXPECT_EQ(ReadFile(same), bank);
    }
}

TEST(ToolFaults, SpecialAndReadOnlyTargets) {
    TempDir dir;
    WriteFile(dir.File("patch.syx"), testing::MakePatch(ModelJV2080));
    // Read-only: refused, kept.
    WriteFile(dir.File("bank.syx"), Bytes{1, 2, 3});
    ::chmod(dir.File("bank.syx").c_str(), 0444);
    // The mode of the file itself has to count: writing a new file and renaming it over this one
    // needs only a writable folder and would replace the bank.
    auto r = RunTool({"retarget", dir.File("patch.syx"), dir.File("bank.syx"), "--patch", "1"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "Can't write " + dir.File("bank.syx") + ": Permission denied\n");
    EXPECT_EQ(ReadFile(dir.File("bank.syx")), (Bytes{1, 2, 3}));

    // Standard output (a pipe here), through a link as /dev/stdout is one, is written in place.
    std::filesystem::create_symlink("/proc/self/fd/1", dir.File("stdout"));
    // /proc/self resolves in the tool's own process, so the link leads to the output that RunTool
    // collects. r.out therefore holds the MIDI file, from MThd on, together with the tool's
    // closing line.
    r = RunTool({"to-midi", dir.File("patch.syx"), dir.File("stdout")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_GT(r.out.size(), 645u);
    EXPECT_EQ(r.out.substr(0, 4), "MThd");
    EXPECT_TRUE(Holds(r.out, "Conversion done."));

    // Renaming a finished file over the target would have replaced the link with a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("stdout")));

    // A full disk: the file name and the reason.
    const std::string full = testing::CharDevice(dir, "full", 7);
    // GTEST_SKIP leaves the test here, so checks that need no device node must stay above it.
    if (full.empty()) {
        GTEST_SKIP() << "no device node of the test's own can be made here (not root)";
    }
    // This device can be opened and fails only when written to, so the error comes late and each
    // command must still pass on the reason.
    const std::vector<std::vector<std::string>> fullCases{
        {"retarget", dir.File("patch.syx"), full, "--patch", "1"},
        {"convert", dir.File("patch.syx"), full, "--action", "extract patches"},
        {"to-midi", dir.File("patch.syx"), full},
    };
    for (const auto& args : fullCases) {
        SCOPED_TRACE(args[0]);
        r = RunTool(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(Holds(r.err, "Can't write " + full + ": No space left on device")) << r.err;
        // The bare message, which names no file, must not be printed as well.
        EXPECT_FALSE(Holds(r.err, "Write Error\n")) << r.err;
    }
}

TEST(ToolFaults, DamagedDataIsNotGivenFreshChecksums) {
    TempDir dir;
    Bytes patch = testing::MakePatch(ModelJV2080);
    patch[40] = 0xF7; // a status byte inside the common message's data
    WriteFile(dir.File("bad.syx"), patch);
    // The checksum covers the address, so a new patch number needs new checksums. Computed over
    // this data they would make a damaged patch look whole, so the command must refuse.
    const auto r = RunTool({"retarget", dir.File("bad.syx"), dir.File("out.syx"), "--patch", "1"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Holds(r.err, dir.File("bad.syx") + ": damaged data, not re-addressed")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.syx")));
}

TEST(ToolFaults, ConverterInputsSayWhyTheyAreInvalid) {
    TempDir dir;
    // Framed like a message but empty; the error must give both its length and the least one
    // accepted.
    WriteFile(dir.File("short.syx"), Bytes{0xF0, 0xF7});
    const auto r = RunTool({"convert", dir.File("short.syx"), dir.File("out.syx")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Holds(r.err, "Invalid input file. (2 bytes; a converter input has at least 12)"))
        << r.err;
}

TEST(ToolFaults, AMisspeltRequestNameSendsNothing) {
    TempDir dir;
    const std::string ini = dir.File("Tessaly.INI");
    // The unnamed stream is closed at the end of the statement, so the text is in the file before
    // a tool reads it.
    std::ofstream(ini) << "[Dump Request Macros]\nTemp Patch=F0 41 10 6A 11 03 00 00 00 00 00 10 "
                          "00 6D F7\nSystem=F0 41 10 6A 11 00 00 00 00 00 00 00 28 58 F7\n";
    const std::string empty = dir.File("empty.ini");
    std::ofstream(empty) << "[Tessaly]\n";
    const std::string out = dir.File("out.syx");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    // Face and FF consist of hex digits, so they could pass for bytes to send. Without --hex they
    // must be looked up as macro names, and the error lists the names there are, or says there are
    // none. With --hex the text must be hex, which zz is not.
    const Case cases[] = {
        // "Face" was FA CE (MIDI Start), "FF" a System Reset.
        {{"--config", ini, "receive", out, "--request", "Face"},
         2,
         "no dump-request macro is named 'Face' in " + ini +
             "; its macros are: 'Temp Patch', 'System'"},
        {{"--config", ini, "receive", out, "--request", "FF"}, 2, "no dump-request macro"},
        {{"--config", ini, "receive", out, "--request", "zz", "--hex"}, 2, "is not hex bytes"},
        {{"--config", empty, "receive", out, "--request", "Face"}, 2, "(it has no macros)"},
        // A fresh machine reads the default configuration, whose requests are listed.
        {{"receive", out, "--request", "Face"},
         2,
         "Tessaly.INI; its macros are: 'Temporary patch', 'User patches'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(Holds(r.err, c.err)) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // A whole message is taken as it is.
    const auto r = RunTool({"receive", out, "--request", kBankRequest});
    // Run after the loop, because this request succeeds and the loop requires that out does not
    // exist.
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(ToolFaults, ReceiveChecksOutFirstAndKeepsWhatCannotBeWritten) {
    TempDir dir;
    // Refused before anything is requested.
    auto r = RunTool({"receive", dir.File("no/such/out.syx"), "--request", kBankRequest});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "orvex-tool: Can't create file " + dir.File("no/such/out.syx") +
                         ": No such file or directory\n");
    EXPECT_EQ(r.out, "");

    // A write that fails at the end: the dump is kept in the temporary folder.
    const std::string full = testing::CharDevice(dir, "full", 7);
    if (full.empty()) {
        GTEST_SKIP() << "no device node of the test's own can be made here (not root)";
    }
    ::setenv("TMPDIR", dir.Path().c_str(), 1);
    // The tool inherits TMPDIR, so what it rescues lands in this test's own folder.
    r = RunTool({"receive", full, "--request", kBankRequest});
    ::unsetenv("TMPDIR");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Holds(r.err, "Can't write " + full + ": No space left on device")) << r.err;
    // 128 patches of 645 bytes make 82560: the whole bank had arrived before the write failed, so
    // all of it must be kept.
    EXPECT_TRUE(Holds(r.err, "the 82560 bytes received are kept in " + dir.File("orvex-received-")))
        << r.err;
    // The end of the kept file's name is not known here, so it is found by its prefix, and exactly
    // one may exist.
    int kept = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        if (e.path().filename().string().rfind("orvex-received-", 0) == 0) {
            EXPECT_EQ(ReadFile(e.path().string()).size(), 82560u);
            ++kept;
        }
    }
    EXPECT_EQ(kept, 1);
}

TEST(ToolFaults, AnInterruptedReceiveExits130AndKeepsOut) {
    TempDir dir;
    const std::string ini = dir.File("Tessaly.INI");
    // At MIDI speed about 3125 bytes arrive in a second, so a signal after one second falls in the
    // middle of the dump.
    std::ofstream(ini) << "[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n"
                          "[Virtual JV-2080]\nPacing=wire\n";
    const std::string out = dir.File("full.syx");
    WriteFile(out, Bytes{1, 2, 3});
    // All memory at wire speed takes 41 s; Ctrl-C after a second.
    auto r =
        RunTool({"--config", ini, "receive", out, "--request", kFullDumpRequest}, {SIGINT, 1000});
    // 130 is 128 plus 2, the number of SIGINT, as shells report a program ended by Ctrl-C.
    EXPECT_EQ(r.exitCode, 130) << r.err;
    // An interruption must not be reported as an instrument that stopped answering.
    EXPECT_FALSE(Holds(r.err, "went silent")) << r.err;
    // The old file stays as it was; the incomplete dump goes to a .partial file beside it.
    EXPECT_EQ(ReadFile(out), (Bytes{1, 2, 3}));
    const Bytes partial = ReadFile(out + ".partial");
    // How much arrives depends on timing, so only the bounds are fixed: something, but less than
    // the full 128840. The message is then compared with the size the file really has.
    EXPECT_GT(partial.size(), 0u);
    EXPECT_LT(partial.size(), 128840u);
    EXPECT_TRUE(Holds(r.err, "the " + std::to_string(partial.size()) +
                                 " bytes that arrived are in " + out + ".partial"))
        << r.err;

    // OUT a device: nothing is made beside it; what arrived goes to the temporary folder.
    // (Where a node of the test's own can be made.)
    if (const std::string null = testing::CharDevice(dir, "null", 3); !null.empty()) {
        ::setenv("TMPDIR", dir.Path().c_str(), 1);
        r = RunTool({"--config", ini, "receive", null, "--request", kFullDumpRequest},
                    {SIGINT, 1000});
        ::unsetenv("TMPDIR");
        EXPECT_EQ(r.exitCode, 130) << r.err;
        EXPECT_FALSE(std::filesystem::exists(null + ".partial"));
        EXPECT_TRUE(Holds(r.err, "bytes that arrived are in " + dir.File("orvex-received-")))
            << r.err;
    }

    // OUT.partial a folder: what arrived goes to the temporary folder instead of being lost.
    // (Regression: it was dropped after "Can't create file", with no word about the bytes.)
    const std::string blocked = dir.File("blocked.syx");
    // A folder of this name keeps the tool from creating the partial file.
    std::filesystem::create_directory(blocked + ".partial");
    ::setenv("TMPDIR", dir.Path().c_str(), 1);
    r = RunTool({"--config", ini, "receive", blocked, "--request", kFullDumpRequest},
                {SIGINT, 1000});
    ::unsetenv("TMPDIR");
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_FALSE(std::filesystem::exists(blocked));
    EXPECT_TRUE(std::filesystem::is_empty(blocked + ".partial"));
    const std::string keptIn = "bytes that arrived are in ";
    // at marks the start of keptIn, not of the path; the folder and prefix are in the search to
    // make sure that the path is the expected one.
    const std::size_t at = r.err.find(keptIn + dir.File("orvex-received-"));
    ASSERT_NE(at, std::string::npos) << r.err;
    // The path runs from the end of keptIn to the end of the line, so its length is the newline's
    // position less at and less the length of keptIn. It is taken from the message because the
    // device step above may have left another orvex-received- file in this folder.
    const std::string kept =
        r.err.substr(at + keptIn.size(), r.err.find('\n', at) - at - keptIn.size());
    const Bytes arrived = ReadFile(kept);
    EXPECT_GT(arrived.size(), 0u);
    EXPECT_TRUE(Holds(r.err, "the " + std::to_string(arrived.size()) + " bytes that arrived"))
        << r.err;

    // Waiting for a panel dump that never comes: Ctrl-C, nothing written.
    r = RunTool({"receive", dir.File("none.syx")}, {SIGINT, 300});
    // Without --request nothing is asked for, so the tool is still waiting when the signal comes
    // after 300 ms.
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.syx")));
}

TEST(OrvexSim, BadNamesAndConfigurationsAreRefused) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Two names are refused, one for its length and one for a character in it, and then two
    // configurations, a folder and a missing file. The texts for the configurations are the ones
    // orvex-tool gives above.
    const Case cases[] = {
        {{"--name", std::string(70, 'x')}, "is 70 bytes long; a client name here can have at most"},
        {{"--name", "a:b"}, "holds a ':'"},
        {{"--config", dir.Path().string()},
         "Can't read " + dir.Path().string() + ": it is a folder"},
        {{"--config", dir.File("none.ini")}, "--config " + dir.File("none.ini") + ": No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const auto r = testing::RunProgram("orvex-sim", c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(Holds(r.err, c.err)) << r.err;
    }
}

} // namespace
} // namespace orvex
