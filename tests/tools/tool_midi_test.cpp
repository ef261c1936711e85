// orvex-tool to-midi and extract-sysex, run as a user runs them.
#include "engine/sysex/models.h"
#include "support/dumps.h"
#include "support/midi_bytes.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::ReadFile;
using testing::RunTool;
using testing::TempDir;
using testing::WriteFile;

// "MThd" at the start, the end of the track at the end.
bool LooksLikeMidiFile(const Bytes& b) {
    // The header chunk takes 14 bytes and the track chunk's header 8, so more than 22 bytes means
    // the track holds some data. The size test comes first because the iterator arithmetic after
    // it needs those bytes to exist.
    return b.size() > 22 && std::string(b.begin(), b.begin() + 4) == "MThd" &&
           Bytes(b.end() - 3, b.end()) == Bytes{0xFF, 0x2F, 0x00};
}

// The track name of a file written by to-midi (the first event after the chunk headers).
std::string TrackName(const Bytes& midi) {
    // After the 22 header bytes come the delta time at 22, the meta event FF 03 at 23 and 24, its
    // length at 25 and the text from 26 on. At least 26 bytes are needed to read the length.
    if (midi.size() < 26 || midi[23] != 0xFF || midi[24] != 0x03) {
        return "<no track name>";
    }
    // The length is read as a single byte, which in a MIDI file holds up to 127; longer texts
    // would need a multi-byte length.
    return std::string(midi.begin() + 26, midi.begin() + 26 + midi[25]);
}

TEST(ToolToMidi, ConvertsAndRoundTrips) {
    TempDir dir;
    const Bytes bank = testing::MakePatchBank(ModelJV2080, 2);
    WriteFile(dir.File("bank.syx"), bank);

    auto r = RunTool({"to-midi", dir.File("bank.syx"), dir.File("bank.mid")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Conversion done.\n");
    EXPECT_EQ(r.err, "");
    const Bytes midi = ReadFile(dir.File("bank.mid"));
    EXPECT_TRUE(LooksLikeMidiFile(midi));
    EXPECT_EQ(TrackName(midi), "Veviru conversion");

    r = RunTool({"extract-sysex", dir.File("bank.mid"), dir.File("back.syx")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Two JV-2080 patches of 645 bytes each make the 1290.
    EXPECT_EQ(r.out, "SysEx length: 1290 bytes\n");
    EXPECT_EQ(ReadFile(dir.File("back.syx")), bank);

    r = RunTool({"to-midi", "--name", "My bank", dir.File("bank.syx"), dir.File("named.mid")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(TrackName(ReadFile(dir.File("named.mid"))), "My bank");
}

TEST(ToolToMidi, LongMessagesAndEmptySources) {
    TempDir dir;
    // F0, 598 data bytes and F7 make one complete message of 600 bytes, above the limit of 512
    // that the tool reports.
    Bytes longMessage(600, 0x01);
    longMessage.front() = 0xF0;
    longMessage.back() = 0xF7;
    Bytes source = testing::MakePatch(ModelJV2080);
    // The long message goes in front of the patch, so the patch comes through only if the
    // conversion carries on after leaving a message out.
    source.insert(source.begin(), longMessage.begin(), longMessage.end());
    WriteFile(dir.File("long.syx"), source);
    auto r = RunTool({"to-midi", dir.File("long.syx"), dir.File("long.mid")});
    // Leaving a message out is reported on standard error but does not count as a failure.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Conversion done.\n");
    EXPECT_EQ(r.err, "Long SysEx message found\nCannot handle.\n"
                     "orvex-tool: 1 message(s) longer than 512 bytes left out\n");
    r = RunTool({"extract-sysex", dir.File("long.mid"), dir.File("back.syx")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(dir.File("back.syx")), testing::MakePatch(ModelJV2080));

    // Many long messages: one message with their number, not one per message.
    Bytes many;
    for (int k = 0; k < 50; ++k) {
        many.insert(many.end(), longMessage.begin(), longMessage.end());
    }
    const Bytes patch = testing::MakePatch(ModelJV2080);
    many.insert(many.end(), patch.begin(), patch.end());
    WriteFile(dir.File("many.syx"), many);
    r = RunTool({"to-midi", dir.File("many.syx"), dir.File("many.mid")});
    EXPECT_EQ(r.exitCode, 0);
    // The whole error text is compared, so a warning repeated for each of the 50 messages would
    // fail here.
    EXPECT_EQ(r.err, "Long SysEx message found\nCannot handle.\n"
                     "orvex-tool: 50 message(s) longer than 512 bytes left out\n");

    // No message at all: an OUT already there is left alone, and the status says so.
    WriteFile(dir.File("text.syx"), Bytes(100, 'a'));
    // Three bytes that are no MIDI file stand in for an earlier OUT; if the failed run truncated
    // or rewrote it, the comparison below would show it.
    WriteFile(dir.File("text.mid"), Bytes{1, 2, 3});
    r = RunTool({"to-midi", dir.File("text.syx"), dir.File("text.mid")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(dir.File("text.syx") + " holds no complete SysEx message"),
              std::string::npos);
    EXPECT_EQ(ReadFile(dir.File("text.mid")), (Bytes{1, 2, 3}));
    // The same source with an OUT that does not exist yet: the failed run must not create it
    // either.
    r = RunTool({"to-midi", dir.File("text.syx"), dir.File("new.mid")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.File("new.mid")));
}

TEST(ToolExtractSysEx, NothingFoundWritesNoFile) {
    TempDir dir;
    // A bare header chunk: format 0, one track announced, 96 ticks per quarter note, and no track
    // chunk after it.
    WriteFile(dir.File("in.mid"), Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60});
    const auto r = RunTool({"extract-sysex", dir.File("in.mid"), dir.File("out.syx")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Sorry, no SysEx data found.\n");
    // Counting the directory's entries catches more than out.syx: a temporary file left behind
    // under another name would also raise the count above the one input.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(ToolMidiCommands, UsageAndFileErrors) {
    TempDir dir;
    WriteFile(dir.File("a.syx"), testing::MakePatch(ModelJV2080));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string inErr; // a text the error output must hold
    };
    // The name of 128 characters is one past the limit, and its own message shows that --name is
    // also accepted after the file names. The directory's own path serves as a source or target
    // that exists but is no regular file.
    const std::vector<Case> cases{
        {{"to-midi"}, 2, "Usage: orvex-tool to-midi"},
        {{"to-midi", dir.File("a.syx")}, 2, "Usage: orvex-tool to-midi"},
        {{"to-midi", dir.File("a.syx"), dir.File("b.mid"), "--name"}, 2, "Usage"},
        {{"to-midi", dir.File("a.syx"), dir.File("b.mid"), "--tempo", "3"}, 2, "Usage"},
        {{"to-midi", dir.File("a.syx"), dir.File("b.mid"), "--name", std::string(128, 'n')},
         2,
         "at most 127"},
        {{"to-midi", dir.File("missing.syx"), dir.File("b.mid")}, 2, dir.File("missing.syx")},
        {{"to-midi", dir.Path().string(), dir.File("b.mid")}, 2, dir.Path().string()},
        {{"to-midi", dir.File("a.syx"), dir.Path().string()}, 2, dir.Path().string()},
        {{"extract-sysex", dir.File("a.syx")}, 2, "Usage: orvex-tool extract-sysex"},
        {{"extract-sysex", dir.File("missing.mid"), dir.File("o.syx")}, 2, dir.File("missing.mid")},
        {{"extract-sysex", dir.Path().string(), dir.File("o.syx")}, 2, dir.Path().string()},
    };
    for (const Case& c : cases) {
        // Failures inside the loop are labelled with the first argument after the command, or with
        // the command itself when it stands alone.
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
        const auto r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Checked once after the loop, since b.mid and o.syx are the output names shared by the cases.
    EXPECT_FALSE(std::filesystem::exists(dir.File("b.mid")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("o.syx")));

    for (const char* command : {"to-midi", "extract-sysex"}) {
        // Help that was asked for goes to standard output with status 0, while the usage text
        // after a mistake goes to standard error with status 2.
        const auto r = RunTool({command, "--help"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out.rfind(std::string("Usage: orvex-tool ") + command, 0), 0u) << r.out;
    }
}

} // namespace
} // namespace orvex

namespace orvex {
namespace {

// "Sorry, no SysEx data found." alone hid that there was SysEx, only too long to extract.
TEST(ToolExtractSysEx, SaysHowManyLongEventsWereSkipped) {
    testing::TempDir dir;
    // 8F 50 is a variable-length number: 0x0F * 128 + 0x50 = 1920 + 80 = 2000. It counts the bytes
    // after F0, here 1999 data bytes and the closing F7, so the three steps must change together.
    Bytes track{0x00, 0xF0, 0x8F, 0x50}; // 2000 bytes
    track.insert(track.end(), 1999, 0x01);
    track.push_back(0xF7);
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    testing::WriteFile(dir.File("long.mid"), testing::Format0File(track));
    const auto r = testing::RunTool({"extract-sysex", dir.File("long.mid"), dir.File("out.syx")});
    // With the long event skipped nothing is left to extract, so the status is that of an empty
    // result.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Sorry, no SysEx data found.\n");
    EXPECT_EQ(r.err, "orvex-tool: 1 SysEx event(s) of 1024 bytes or more skipped (too long to "
                     "extract)\n");
}

} // namespace
} // namespace orvex
