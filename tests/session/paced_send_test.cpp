// The one paced sender: pieces and whole messages, the gap before every piece, progress, stop
// and errors; and the same loop through the MIDI layer into the virtual JV-2080, wire-paced and
// unthrottled.
#include "engine/midi/midi.h"
#include "engine/midi/virtual_port.h"
#include "engine/session/paced_send.h"
#include "engine/sysex/models.h"
#include "support/bytes_text.h"
#include "support/dumps.h"
#include "support/scripted_dialogs.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <chrono>

namespace orvex {
namespace {

using testing::SecondsSince;

using testing::Concat;

using Clock = std::chrono::steady_clock;

// Records every piece and when it went out.
struct Wire {
    std::vector<Bytes> pieces;
    std::vector<Clock::time_point> times;
    std::vector<std::size_t> progress;
    // The default -1 never matches a piece index, so a plain Wire accepts everything.
    int failAt = -1; // the piece (0-based) that fails with code 7
    // The hooks capture this Wire by address, so it must outlive the send and stay where it is.
    // The wait and stopRequested hooks are left unset; a test that needs one adds it to the
    // returned copy.
    PacedSendHooks Hooks() {
        PacedSendHooks h;
        h.send = [this](ByteView piece) {
            // Only accepted pieces are recorded, so the count so far is the index of the piece now
            // offered. With failAt = 2, two pieces are stored and the third is refused.
            if (static_cast<int>(pieces.size()) == failAt) {
                return 7;
            }
            // The piece is only a view, so its bytes are copied to be compared after the send.
            pieces.emplace_back(piece.begin(), piece.end());
            times.push_back(Clock::now());
            return 0;
        };
        h.progress = [this](std::size_t sent, std::size_t) { progress.push_back(sent); };
        return h;
    }
};

// Two messages of 85 bytes and one of 300 make 470 bytes. The short ones end at their F7 before
// the 128-byte limit; the long one has to be split, and its last piece is the remainder: 300 = 128
// + 128 + 44.
TEST(PacedSend, BufferPiecesAreCutAfterEachF7AndAtTheBlockSize) {
    const Bytes two =
        Concat({testing::MakeDt1({0x03, 0, 0, 0}, 85), testing::MakeDt1({0x03, 0, 1, 0}, 85)});
    const Bytes big = testing::MakeDt1({0x03, 0, 0x10, 0}, 300);
    Wire wire;
    const auto start = Clock::now();
    const PacedSendResult r = SendPaced(Concat({two, big}), {128, 10}, wire.Hooks());
    EXPECT_EQ(r.sent, 470u);
    EXPECT_EQ(r.error, 0);
    EXPECT_FALSE(r.stopped);
    std::vector<std::size_t> sizes;
    for (const Bytes& b : wire.pieces) {
        sizes.push_back(b.size());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{85, 85, 128, 128, 44}));
    // Progress is the running total of bytes sent, not the size of each piece.
    EXPECT_EQ(wire.progress, (std::vector<std::size_t>{85, 170, 298, 426, 470}));
    // More than SendDelay before the first piece and between every two.
    EXPECT_GT(wire.times[0] - start, std::chrono::milliseconds(10));
    for (std::size_t i = 1; i < wire.times.size(); ++i) {
        EXPECT_GT(wire.times[i] - wire.times[i - 1], std::chrono::milliseconds(10)) << i;
    }
}

// A block size of 0 selects whole messages: 3 + 4 bytes go out, and the trailing F0 04, which has
// no F7, is neither sent nor counted.
TEST(PacedSend, WholeMessagesLeaveBytesWithoutAnEndUnsent) {
    const Bytes a{0xF0, 0x01, 0xF7};
    const Bytes b{0xF0, 0x02, 0x03, 0xF7};
    Wire wire;
    const PacedSendResult r = SendPaced(Concat({a, b, Bytes{0xF0, 0x04}}), {0, 10}, wire.Hooks());
    EXPECT_EQ(wire.pieces, (std::vector<Bytes>{a, b}));
    EXPECT_EQ(r.sent, 7u);
    // The buffer's rule sends what is left as a last piece.
    Wire buffer;
    EXPECT_EQ(SendPaced(Concat({a, Bytes{0xF0, 0x04}}), {128, 10}, buffer.Hooks()).sent, 5u);
    EXPECT_EQ(buffer.pieces.back(), (Bytes{0xF0, 0x04}));
}

TEST(PacedSend, StopAndErrorsEndTheSendAfterThePieceThatWentOut) {
    const Bytes bank = testing::MakePatchBank(ModelJV2080, 2);
    {
        Wire wire;
        PacedSendHooks hooks = wire.Hooks();
        // True only while exactly three pieces are out, so the sender has to ask between the third
        // and fourth piece, or the stop is missed.
        hooks.stopRequested = [&] { return wire.pieces.size() == 3; };
        const PacedSendResult r = SendPaced(bank, {256, 10}, hooks);
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(wire.pieces.size(), 3u);
        EXPECT_EQ(r.sent, wire.progress.back());
    }
    {
        Wire wire;
        wire.failAt = 2;
        const PacedSendResult r = SendPaced(bank, {256, 10}, wire.Hooks());
        EXPECT_EQ(r.error, 7);
        EXPECT_EQ(wire.pieces.size(), 2u);
        // The refused piece adds nothing to the sent count, though its code is handed back as the
        // error.
        EXPECT_EQ(r.sent, wire.pieces[0].size() + wire.pieces[1].size());
    }
    Wire none;
    EXPECT_EQ(SendPaced(Bytes{}, {256, 10}, none.Hooks()).sent, 0u);
    EXPECT_TRUE(none.pieces.empty());
}

TEST(PacedSend, TheWaitHookIsGivenTheRestOfTheGap) {
    std::vector<int> waits;
    PacedSendHooks hooks;
    hooks.send = [](ByteView) { return 0; };
    hooks.wait = [&](int ms) {
        waits.push_back(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    const Bytes two{0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7};
    EXPECT_EQ(SendPaced(two, {0, 20}, hooks).sent, two.size());
    // Without this, a sender that ignored the hook would pass, as the loop below would have
    // nothing to check.
    ASSERT_FALSE(waits.empty());
    for (int ms : waits) {
        EXPECT_GE(ms, 1);
        EXPECT_LE(ms, 21); // never more than the gap itself
    }
}

// Through Midi into the in-process instrument, as orvex-tool send and the main window send.
TEST(PacedSend, APatchBankLandsInTheInstrumentsMemoryWirePacedAndUnthrottled) {
    const Bytes bank = testing::MakePatchBank(ModelJV2080, 3);
    // Each pass builds its own Midi and instrument, so data stored by the wire-paced pass cannot
    // satisfy the unthrottled one.
    for (const bool wirePaced : {true, false}) {
        SCOPED_TRACE(wirePaced ? "wire" : "unthrottled");
        testing::ScriptedDialogs dialogs;
        Midi midi(dialogs);
        auto backend = std::make_unique<VirtualBackend>();
        // Taken before the move hands ownership to midi; the pointer is used only while midi
        // lives.
        VirtualBackend* instrument = backend.get();
        midi.AddBackend(std::move(backend));
        midi.EnumerateMidiDevices();
        Config config;
        config.selectedInputDevice = {0, std::string(kVirtualJv2080Name), {}};
        config.selectedOutputDevice = {0, std::string(kVirtualJv2080Name), {}};
        config.virtualInstrument.pacing =
            wirePaced ? VirtualPacing::Wire : VirtualPacing::Unthrottled;
        midi.ApplyConfig(config);
        midi.OpenMidi();

        PacedSendHooks hooks;
        hooks.send = [&](ByteView piece) { return midi.SendLong(piece); };
        const auto start = Clock::now();
        const PacedSendResult r = SendPaced(bank, {256, 20}, hooks);
        const double seconds = SecondsSince(start);
        EXPECT_EQ(r.sent, bank.size());
        EXPECT_EQ(r.error, 0);
        // 15 messages: each waits more than 20 ms; on the wire each also takes its bytes' time.
        const double floor =
            15 * 0.020 + (wirePaced ? kWireSecondsPerByte * static_cast<double>(bank.size()) : 0.0);
        // Only a lower bound is checked, so a slow machine cannot fail the test. Unthrottled, the
        // floor is 15 * 0.020 = 0.3 s.
        EXPECT_GE(seconds, floor);

        std::size_t pos = 0;
        int messages = 0;
        while (pos < bank.size()) {
            const std::size_t n = NextMessageLength(bank, pos);
            // Five header bytes, four address bytes, the checksum and F7 make 11, so a longer
            // message has at least one data byte. The assertion also keeps a length of 0 from
            // looping forever.
            ASSERT_GT(n, 11u);
            const Address a{bank[pos + 5], bank[pos + 6], bank[pos + 7], bank[pos + 8]};
            const Bytes data(bank.begin() + static_cast<std::ptrdiff_t>(pos + 9),
                             bank.begin() + static_cast<std::ptrdiff_t>(pos + n - 2));
            Bytes stored;
            instrument->WithInstrument([&](VirtualJv2080& jv, SimTime) {
                const ByteView b = jv.Block(a);
                // Copied inside the callback, because the block is a view into the instrument's
                // memory.
                stored.assign(b.begin(), b.end());
            });
            EXPECT_EQ(stored, data) << "message " << messages;
            pos += n;
            ++messages;
        }
        EXPECT_EQ(messages, 15);
        // Closed before the dialogs are checked, so a message raised while closing would fail the
        // test too.
        midi.CloseMidi();
        EXPECT_TRUE(dialogs.messages.empty());
    }
}

} // namespace
} // namespace orvex
