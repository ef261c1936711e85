// orvex-tool ports, send and receive against the built-in virtual JV-2080 (no hardware, no JACK).
#include "support/dumps.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::RunTool;
using testing::TempDir;

// The byte before F7 is the Roland checksum: address, size and checksum must add up to a multiple
// of 128. Here 0x11 + 0x01 + 0x6E = 0x80, so a changed address or size needs a new checksum.
const char* const kBankRequest = "F0 41 10 6A 11 11 00 00 00 01 00 00 00 6E F7";

TEST(ToolPorts, ListsTheVirtualInstrumentFirst) {
    const auto r = RunTool({"ports"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A search from position 0 that must return 0 tests for a prefix, so real ports listed after
    // the virtual one do not disturb the test.
    EXPECT_EQ(r.out.rfind("Input:\n0 Orvex Virtual JV-2080\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Output:\n0 Orvex Virtual JV-2080\n"), std::string::npos) << r.out;
    EXPECT_EQ(RunTool({"ports", "extra"}).exitCode, 2);
}

TEST(ToolReceive, AFreshMachineGetsAPatchBankFromTheVirtualInstrument) {
    TempDir dir;
    const std::string out = dir.File("bank.syx");
    const auto r = RunTool({"receive", out, "--request", kBankRequest});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // 128 patches of 645 bytes each give 82560.
    EXPECT_EQ(r.out, out + ": 82560 bytes, JV2080 patch bank (128 patches)\n");
    // Nothing configured, so nothing to warn about.
    EXPECT_EQ(r.err, "");
    const Bytes bank = testing::ReadFile(out);
    ASSERT_EQ(bank.size(), 82560u);
    // Splits the bank at each F7, which cannot occur inside a message because SysEx data bytes
    // stay below 0x80. The slice includes the F7, hence the + 1, and bytes left over without a
    // closing F7 fail the ASSERT_LT.
    for (std::size_t pos = 0; pos < bank.size();) {
        std::size_t end = pos;
        while (end < bank.size() && bank[end] != 0xF7) {
            ++end;
        }
        ASSERT_LT(end, bank.size());
        ASSERT_TRUE(testing::IsValidRolandMessage(ByteView(bank).subspan(pos, end - pos + 1)));
        pos = end + 1;
    }
}

TEST(ToolReceive, MacrosOfTheConfigurationAndItsMessages) {
    TempDir dir;
    const std::string ini = dir.File("my.ini");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool reads it.
    std::ofstream(ini) << "[Tessaly]\nInput=Nowhere\n"
                       << "[Dump Request Macros]\n"
                       << "Temp Patch=F0 41 10 6A 11 03 00 00 00 00 01 00 00 7C F7\n";
    const std::string out = dir.File("temp.syx");
    // The macro is stored as "Temp Patch" and asked for as "temp patch", so the lookup must ignore
    // case.
    const auto r = RunTool({"--config", ini, "receive", out, "--request", "temp patch"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, out + ": 645 bytes, JV2080 patch (1 patch)\n");
    // A configured device that is absent brings a warning and a fallback, and the transfer still
    // succeeds. A name given with --port is treated more strictly, as the next test shows.
    EXPECT_NE(
        r.err.find("Can't find configured MIDI input device Nowhere\nDefaulting to Orvex Virtual "
                   "JV-2080"),
        std::string::npos)
        << r.err;
}

TEST(ToolReceive, NoAnswerAndBadArguments) {
    TempDir dir;
    const std::string out = dir.File("none.syx");
    // An address where nothing lives: no answer within the silence, no file.
    auto r = RunTool({"receive", out, "--request", "F0 41 10 6A 11 7F 00 00 00 00 00 00 01 00 F7"});
    // Status 1 means the request was well formed but brought no data; the argument errors below
    // give 2.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("nothing arrived"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));

    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // The first row's text is neither a macro name nor a request in hex. The last row ends with
    // --config, so the option has no value to take.
    const Case cases[] = {
        {{"receive", out, "--request", "no such macro"}, "neither a dump-request macro"},
        {{"receive", out, "--port", "Nowhere"}, "no MIDI input named 'Nowhere'"},
        {{"receive", out, "--wait-ms", "soon"}, "--wait-ms needs"},
        {{"receive"}, "Usage: orvex-tool receive"},
        {{"send", dir.File("absent.syx")}, "cannot be read"},
        {{"receive", out, "--config"}, "--config needs"},
    };
    for (const Case& c : cases) {
        r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.back();
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
}

TEST(ToolSend, SendsAFileInPiecesAndSaysHowMuch) {
    TempDir dir;
    const std::string patch = dir.File("patch.syx");
    testing::WriteFile(patch, testing::MakePatch(4, 3));
    auto r = RunTool({"send", patch});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The text after this prefix holds the elapsed time, which differs from run to run, so the
    // comparison stops before it.
    EXPECT_EQ(r.out.rfind("645 bytes sent in ", 0), 0u) << r.out;
    r = RunTool({"send", patch, "--port", "Nowhere"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("no MIDI output named 'Nowhere'"), std::string::npos) << r.err;
}

// On a terminal both show their progress on standard error and end with the bytes and the time;
// what goes to standard output stays as without one.
TEST(ToolTransfer, ProgressOnATerminal) {
    TempDir dir;
    const std::string bank = dir.File("bank.syx");
    auto r = testing::RunToolOnTerminal({"receive", bank, "--request", kBankRequest});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The same line as in the test without a terminal, which keeps progress output out of what a
    // script would read.
    EXPECT_EQ(r.out, bank + ": 82560 bytes, JV2080 patch bank (128 patches)\n");
    // The request's answer has a known size, so the line has a bar and the total.
    EXPECT_NE(r.err.find("% "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("/82560 bytes"), std::string::npos) << r.err;
    // ESC [ K erases to the end of the line, so a shorter closing message leaves no remains of the
    // progress bar behind it.
    EXPECT_NE(r.err.find("\033[K82560 bytes received in "), std::string::npos) << r.err;

    const std::string patch = dir.File("patch.syx");
    testing::WriteFile(patch, testing::MakePatch(4, 3));
    r = testing::RunToolOnTerminal({"send", patch});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The size of the file is known from the start, so the last progress state must reach the full
    // 645 bytes.
    EXPECT_NE(r.err.find("100% 645/645 bytes"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.rfind("645 bytes sent in ", 0), 0u) << r.out;
}

} // namespace
} // namespace orvex
