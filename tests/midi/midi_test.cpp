// The MIDI layer in-process: the input ring, Midi over a scripted back end, the virtual JV-2080.
#include "engine/midi/input_ring.h"
#include "engine/midi/midi.h"
#include "engine/midi/virtual_port.h"

#include "support/bytes_text.h"
#include "support/dumps.h"
#include "support/scripted_dialogs.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace orvex {
namespace {

using testing::SecondsSince;

using testing::Concat;

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------------
// The ring by itself.

TEST(InputRing, ASlotIsDoneWhenFullOrWhenAMessageEndsInIt) {
    // Eight slots of 128 bytes. The number given to MakeDt1 is the length of the whole message, so
    // the 40 bytes of `small` end in the first slot, while 300 bytes split into 128 + 128 + 44.
    InputRing ring(8, 128);
    const Bytes small = testing::MakeDt1({0x03, 0, 0, 0}, 40);
    const Bytes large =
        testing::MakeDt1({0x03, 0, 0x10, 0}, 300); // fills two slots, ends in a third
    ring.OnMidiBytes(small);
    ring.OnMidiBytes(ByteView(large).first(100)); // an unfinished message: its slot is not done
    EXPECT_EQ(ring.CurrentSlot(), 1);
    Bytes got;
    // Only the slot that `small` ended in is handed over. The 100 bytes of `large` stay in the
    // ring, because their slot is neither full nor closed by an end of message.
    EXPECT_EQ(ring.TakeDone(got), 1);
    EXPECT_EQ(got, small);
    EXPECT_FALSE(ring.CurrentDone());
    ring.OnMidiBytes(ByteView(large).subspan(100));
    // TakeDone returns the number of slots it took and appends their bytes to `got`. The three
    // slots of `large` therefore follow `small` without a gap, although the message came in two
    // calls.
    EXPECT_EQ(ring.TakeDone(got), 3);
    EXPECT_EQ(got, Concat({small, large}));
    EXPECT_EQ(ring.CurrentSlot(), 5);
}

TEST(InputRing, RealTimeBytesAreTakenOutOfSysExAndQueuedAsShortMessages) {
    InputRing ring(4, 256);
    const Bytes dt1 = testing::MakeDt1({0x03, 0, 0, 0}, 20);
    Bytes withClock = dt1;
    // Both positions lie inside the 20-byte message. The second insert counts the 0xF8 already put
    // in, so 0xFE lands before the byte that was at index 11 of `dt1`.
    withClock.insert(withClock.begin() + 7, 0xF8);
    withClock.insert(withClock.begin() + 12, 0xFE);
    ring.OnMidiBytes(withClock);
    ring.OnMidiBytes(Bytes{0x90, 0x3C, 0x7F});
    ring.OnMidiBytes(Bytes{0xB0, 0x78, 0x00, 0xC0, 0x05}); // two messages in one piece
    Bytes got;
    ring.TakeDone(got);
    EXPECT_EQ(got, dt1);
    std::vector<std::uint32_t> shorts;
    std::uint32_t m = 0;
    while (ring.PopShort(m)) {
        shorts.push_back(m);
    }
    // Each entry packs its first byte lowest: 90 3C 7F becomes 0x7F3C90. The five-byte piece is
    // cut by status byte, three bytes for 0xB0 and two for 0xC0. The real-time bytes come first,
    // in the order in which they interrupted the SysEx.
    EXPECT_EQ(shorts, (std::vector<std::uint32_t>{0xF8, 0xFE, 0x7F3C90, 0x0078B0, 0x05C0}));
    EXPECT_FALSE(ring.Overrun());
}

TEST(InputRing, OverrunIsFlaggedAndCounted) {
    InputRing ring(4, 128);
    const Bytes msg = testing::MakeDt1({0x03, 0, 0, 0}, 50);
    // Each 50-byte message ends in its own slot, so four of them use up the ring although only 200
    // of its 512 bytes are filled. Nothing is taken out in between.
    for (int i = 0; i < 4; ++i) {
        ring.OnMidiBytes(msg);
    }
    // A full ring is not yet an overrun. CanTake already refuses, but the flag goes up only when
    // bytes arrive that have no slot, and then the whole fifth message counts as lost.
    EXPECT_FALSE(ring.Overrun());
    EXPECT_FALSE(ring.CanTake(msg.size()));
    ring.OnMidiBytes(msg);
    EXPECT_TRUE(ring.Overrun());
    EXPECT_EQ(ring.LostBytes(), msg.size());
}

TEST(InputRing, InputLostBeforeTheRingCountsAsOverrun) {
    InputRing ring(4, 128);
    bool announced = false;
    ring.onPending = [&] { announced = true; };
    ring.OnMidiBytes(testing::MakeDt1({0x03, 0, 0, 0}, 50));
    // Taking the pending state re-arms the announcement. Without this the ring would still count
    // as announced from the first message, and the loss below might not call `onPending` again.
    ring.TakePending();
    announced = false;
    ring.OnInputLost(300);
    EXPECT_TRUE(ring.Overrun());
    EXPECT_EQ(ring.LostBytes(), 300u);
    EXPECT_TRUE(announced); // the reader hears of it, and reopens
    ring.OnMidiBytes(testing::MakeDt1({0x03, 0, 0, 0}, 50));
    // 300 + 50. Slots are still free here, yet the message is not stored: after a loss, later
    // bytes would no longer join up with what came before.
    EXPECT_EQ(ring.LostBytes(), 350u); // from then on everything counts as lost
}

TEST(InputRing, CanTakeCountsTheFreeSlotsAhead) {
    InputRing ring(4, 128);
    // An empty ring takes 4 * 128 = 512 bytes and not one more.
    EXPECT_TRUE(ring.CanTake(512));
    EXPECT_FALSE(ring.CanTake(513));
    // The piece ends inside the first slot, leaving 128 - 100 = 28 bytes there plus three empty
    // slots, 412 in all. The temporary message lives until the end of this statement, so the view
    // into it holds for the call.
    ring.OnMidiBytes(ByteView(testing::MakeDt1({0x03, 0, 0, 0}, 140)).first(100));
    EXPECT_TRUE(ring.CanTake(28 + 3 * 128));
    EXPECT_FALSE(ring.CanTake(29 + 3 * 128));
}

TEST(InputRing, UnfinishedBytesAreTakenOnce) {
    InputRing ring(4, 256);
    const Bytes msg = testing::MakeDt1({0x03, 0, 0, 0}, 140);
    ring.OnMidiBytes(ByteView(msg).first(60));
    Bytes got;
    // This takes the bytes of a slot that is not done yet. The ring must remember how far it was
    // read, so that the later TakeDone adds only the remaining 80 bytes and `got` ends up as the
    // message, with no byte doubled.
    ring.TakeUnfinished(got);
    EXPECT_EQ(got.size(), 60u);
    // Reading the first part does not end the message: the ring still expects the rest of the
    // SysEx.
    EXPECT_TRUE(ring.InSysEx());
    ring.OnMidiBytes(ByteView(msg).subspan(60));
    ring.TakeDone(got);
    EXPECT_EQ(got, msg);
}

TEST(InputRing, AProducerThreadAndTheConsumerKeepEveryByteInOrder) {
    InputRing ring(16, 128);
    Bytes stream;
    std::vector<Bytes> messages;
    for (int i = 0; i < 400; ++i) {
        // Lengths run from 12 to at most 311 bytes, so messages take one to three slots and slot
        // borders fall at changing places. The index is masked to 7 bits because address bytes in
        // SysEx must stay below 0x80.
        messages.push_back(testing::MakeDt1({0x11, static_cast<std::uint8_t>(i & 0x7F), 0, 0},
                                            static_cast<std::size_t>(12 + (i * 37) % 300),
                                            static_cast<std::uint8_t>(i)));
        stream.insert(stream.end(), messages.back().begin(), messages.back().end());
    }
    // Each message in pieces of random size, as a back end may deliver them; the producer waits
    // for room before each message, as the in-process instrument does.
    std::thread producer([&] {
        // The fixed seed gives the same piece sizes on each run; only the timing between the two
        // threads varies.
        std::mt19937 random(7);
        for (const Bytes& m : messages) {
            // The wait is for the whole message, not for each piece. Once it has room, all of its
            // pieces fit, since the consumer can only free more slots in the meantime.
            while (!ring.CanTake(m.size())) {
                std::this_thread::yield();
            }
            std::size_t pos = 0;
            while (pos < m.size()) {
                // Pieces are 1 to 100 bytes long, cut to what is left, so `pos` ends exactly on
                // the message's length.
                const std::size_t n = std::min<std::size_t>(1 + random() % 100, m.size() - pos);
                ring.OnMidiBytes(ByteView(m).subspan(pos, n));
                pos += n;
            }
        }
    });
    Bytes got;
    const auto start = Clock::now();
    // The time limit keeps the loop from running on if bytes go missing; the comparison at the end
    // then reports the difference.
    while (got.size() < stream.size() && SecondsSince(start) < 20) {
        ring.WaitPending(1);
        // The pending state is taken before the slots are read. A message that arrives during or
        // after the read then raises it anew; in the other order its announcement could be wiped
        // out unread.
        ring.TakePending();
        ring.TakeDone(got);
    }
    producer.join();
    // With the producer joined nothing more can arrive, so this last call collects whatever was
    // finished after the loop's final read.
    ring.TakeDone(got);
    EXPECT_FALSE(ring.Overrun());
    EXPECT_EQ(got, stream);
}

TEST(ShortMessages, PackedFirstByteLowest) {
    EXPECT_EQ(PackShortMessage(Bytes{0xB0, 0x78, 0x00}), 0x0078B0u);
    EXPECT_EQ(PackShortMessage(Bytes{0xFE}), 0xFEu);
    // The length follows from the status byte alone: program change has one data byte, note on has
    // two, and a real-time byte stands by itself. The channel in the low nibble, here 3, does not
    // matter.
    EXPECT_EQ(ShortMessageLength(0xC3), 2);
    EXPECT_EQ(ShortMessageLength(0x90), 3);
    EXPECT_EQ(ShortMessageLength(0xF8), 1);
}

// ---------------------------------------------------------------------------------------------
// Midi over a back end the test drives.

struct FakeShared {
    // State shared between a test and the back end. Midi takes ownership of the back end, so the
    // test keeps its access through this object, to inject input, look at what was sent and choose
    // failures.
    std::vector<std::string> inputs{"Fake In"};
    std::vector<std::string> outputs{"Fake Out"};
    std::vector<Bytes> sent;
    // Where injected bytes go. OpenInput sets it and the port's destructor clears it, so null
    // means that no input is open.
    MidiInputSink* sink = nullptr;
    // Counts successful opens only, since a refused open returns before it is raised. A reopen
    // shows as 2.
    int inputOpens = 0;
    bool failInput = false;
    bool wireTime = false;
    // Called with each message sent, e.g. to answer it.
    std::function<void(ByteView)> onSend;
};

class FakeBackend : public MidiBackend {
public:
    explicit FakeBackend(std::shared_ptr<FakeShared> s) : s_(std::move(s)) {}
    std::vector<std::string> InputNames() override { return s_->inputs; }
    std::vector<std::string> OutputNames() override { return s_->outputs; }
    std::unique_ptr<MidiInputPort> OpenInput(const std::string&, MidiInputSink& sink,
                                             MidiStatus& status) override {
        if (s_->failInput) {
            // The code and the text both travel in the status. Midi shows this text under the name
            // of the operation, which the failed-open test relies on.
            status = {kMidiErrAllocated, "Fake In is busy."};
            return nullptr;
        }
        ++s_->inputOpens;
        s_->sink = &sink;
        struct In : MidiInputPort {
            std::shared_ptr<FakeShared> s;
            // An old port must be destroyed before its successor is opened. If it went afterwards,
            // it would clear the sink the new port had just registered.
            ~In() override { s->sink = nullptr; }
        };
        auto in = std::make_unique<In>();
        in->s = s_;
        return in;
    }
    std::unique_ptr<MidiOutputPort> OpenOutput(const std::string&, MidiStatus&) override {
        struct Out : MidiOutputPort {
            std::shared_ptr<FakeShared> s;
            MidiStatus Send(ByteView m) override {
                // The bytes are copied, because the view belongs to the caller. Recording comes
                // before `onSend`, so a handler already finds its message in `sent`.
                s->sent.emplace_back(m.begin(), m.end());
                if (s->onSend) {
                    s->onSend(m);
                }
                return {};
            }
            bool KeepsWireTime() const override { return s->wireTime; }
        };
        auto out = std::make_unique<Out>();
        out->s = s_;
        return out;
    }

private:
    std::shared_ptr<FakeShared> s_;
};

class MidiTest : public ::testing::Test {
protected:
    // Brings Midi up in the order a program would: back end, device lists, ring size, selection,
    // open. Index 0 picks the single fake device in each list. The default ring holds 8 * 128 =
    // 1024 bytes.
    void Open(int recBufCount = 8, int recBufSize = 128) {
        midi.AddBackend(std::make_unique<FakeBackend>(fake));
        midi.EnumerateMidiDevices();
        midi.SetRingSize(recBufCount, recBufSize);
        midi.selectedInputDevice.index = 0;
        midi.selectedOutputDevice.index = 0;
        midi.OpenMidi();
    }
    void Inject(ByteView bytes) {
        // A fatal assertion leaves only this helper, not the calling test; it is here to avoid
        // calling through a null sink.
        ASSERT_NE(fake->sink, nullptr);
        fake->sink->OnMidiBytes(bytes);
    }

    // Declared before `midi`, as is `dialogs`, so both are destroyed after it. Midi works with the
    // dialogs by reference and must not outlive them.
    std::shared_ptr<FakeShared> fake = std::make_shared<FakeShared>();
    testing::ScriptedDialogs dialogs;
    Midi midi{dialogs};
};

TEST_F(MidiTest, NoDevicesGiveTheWarningAndNoneEntries) {
    fake->inputs = {};
    fake->outputs = {"Only Out"};
    midi.AddBackend(std::make_unique<FakeBackend>(fake));
    midi.EnumerateMidiDevices();
    // One empty direction is enough for the warning, although an output was found.
    EXPECT_EQ(dialogs.messages, (std::vector<std::string>{"Warning: No MIDI I/O found."}));
    EXPECT_EQ(midi.Devices().inputDeviceCaps, (std::vector<std::string>{"(none)"}));
    EXPECT_EQ(midi.Devices().outputDeviceCaps, (std::vector<std::string>{"Only Out"}));
    // The "(none)" entry cannot be opened; the message names the operation.
    EXPECT_EQ(midi.vbMidiInOpen(0), -1);
    // Searching backwards from position 0 can match only at the start, so this checks a prefix and
    // leaves the rest of the text open.
    EXPECT_EQ(dialogs.messages.back().rfind("vbMidiInOpen:\n", 0), 0u);
}

TEST_F(MidiTest, ShortAndLongMessages) {
    Open();
    EXPECT_EQ(midi.SendMessage(Bytes{0xB0, 0x78, 0x00}), 0);
    EXPECT_EQ(midi.SendMessage(Bytes{0xFE}), 0);
    EXPECT_EQ(midi.SendMessage(Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}), 0);
    EXPECT_EQ(midi.SendLong(Bytes{}), 0); // nothing for empty bytes
    EXPECT_EQ(fake->sent, (std::vector<Bytes>{
                              {0xB0, 0x78, 0x00}, {0xFE}, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}));
}

TEST_F(MidiTest, TheTestNoteWalksThroughTheChord) {
    Open();
    // The chord has four notes, 3C 40 43 48. The fifth round shows that it wraps to the first.
    // Even entries of `sent` are the note on and odd ones the note off, which is a note on with
    // velocity 0.
    for (int i = 0; i < 5; ++i) {
        midi.TestNoteOn(0);
        midi.TestNoteOff(0);
    }
    ASSERT_EQ(fake->sent.size(), 10u);
    EXPECT_EQ(fake->sent[0], (Bytes{0x90, 0x3C, 0x7F}));
    // The note off repeats the note just started, so the step to the next note happens only after
    // the pair is complete. Stepping earlier would leave the first note sounding.
    EXPECT_EQ(fake->sent[1], (Bytes{0x90, 0x3C, 0x00}));
    EXPECT_EQ(fake->sent[2], (Bytes{0x90, 0x40, 0x7F}));
    EXPECT_EQ(fake->sent[4], (Bytes{0x90, 0x43, 0x7F}));
    EXPECT_EQ(fake->sent[6], (Bytes{0x90, 0x48, 0x7F}));
    EXPECT_EQ(fake->sent[8], (Bytes{0x90, 0x3C, 0x7F}));
}

TEST_F(MidiTest, AFailedOpenLeavesTheOtherDirectionWorking) {
    fake->failInput = true;
    Open();
    EXPECT_EQ(dialogs.messages, (std::vector<std::string>{"vbMidiInOpen:\nFake In is busy."}));
    EXPECT_EQ(midi.selectedInputDevice.handle, -1);
    EXPECT_FALSE(midi.InputActive());
    EXPECT_EQ(midi.SendMessage(Bytes{0xC0, 0x01}), 0);
    midi.CloseMidi();
    EXPECT_EQ(midi.selectedOutputDevice.handle, -1);
    // Sending on a closed handle fails with the driver's message and a non-zero code.
    EXPECT_NE(midi.SendLong(Bytes{0xF0, 0xF7}), 0);
    EXPECT_EQ(dialogs.messages.back(), "vbMidiOutLongMsg:\nThe MIDI device is not open.");
    EXPECT_NE(midi.SendMessage(Bytes{0x90, 0x3C, 0x7F}), 0);
    EXPECT_EQ(dialogs.messages.back(), "midiOutShortMsg:\nThe MIDI device is not open.");
}

TEST_F(MidiTest, ErrorMessagesNameTheOperationAndFallBackToInternalError) {
    struct Case {
        int code;
        const char* operation;
        const char* expected;
    };
    const Case cases[] = {
        {kMidiErrAllocated, "vbMidiInOpen", "vbMidiInOpen:\nThe MIDI device is already in use."},
        {kMidiErrStillPlaying, "vbMidiOutClose",
         "vbMidiOutClose:\nThe MIDI device is still sending."},
        // A code without a text of its own.
        {999, "vbMidiOutLongMsg", "vbMidiOutLongMsg:\nInternal Error"},
    };
    for (const Case& c : cases) {
        midi.ReportMidiError(c.code, c.operation, false);
        EXPECT_EQ(dialogs.messages.back(), c.expected) << c.code;
    }
    // Each report adds exactly one message, so the loop's look at `back()` saw the message of its
    // own case.
    EXPECT_EQ(dialogs.messages.size(), 3u);
}

TEST_F(MidiTest, ProcessInputHandsShortsToTheThruAndDrainsSlotsInOrder) {
    Open();
    std::vector<std::uint32_t> shorts;
    int longCalls = 0;
    Bytes collected;
    midi.onShortData = [&](std::uint32_t m) { shorts.push_back(m); };
    midi.onLongData = [&] {
        ++longCalls;
        collected.insert(collected.end(), midi.ReceivedData().begin(), midi.ReceivedData().end());
    };
    const Bytes a = testing::MakeDt1({0x03, 0, 0, 0}, 85, 1);
    const Bytes b = testing::MakeDt1({0x03, 0, 0x10, 0}, 140, 2);
    Inject(a);
    Inject(Bytes{0x90, 0x40, 0x64});
    // 140 bytes fill one slot and put 12 into the next. With one slot for each `a`, four of the
    // eight slots are in use when ProcessInput runs.
    Inject(b); // two slots of 128
    Inject(a);
    midi.ProcessInput();
    // 90 40 64 packed. Short messages have a queue of their own, so the note between `a` and `b`
    // leaves no mark in the long data.
    EXPECT_EQ(shorts, (std::vector<std::uint32_t>{0x644090}));
    EXPECT_EQ(longCalls, 1); // one notification drained all four slots
    EXPECT_EQ(collected, Concat({a, b, a}));
}

TEST_F(MidiTest, InputArrivingWhileAHandlerRunsIsNeverLeftUnannounced) {
    Open();
    const Bytes a = testing::MakeDt1({0x03, 0, 0, 0}, 85, 1);
    const Bytes b = testing::MakeDt1({0x03, 0, 1, 0}, 85, 2);
    int announced = 0;
    Bytes collected;
    midi.onInputPending = [&] { ++announced; };
    midi.onLongData = [&] {
        collected.insert(collected.end(), midi.ReceivedData().begin(), midi.ReceivedData().end());
    };
    bool first = true;
    midi.onShortData = [&](std::uint32_t) {
        // The guard limits the nested input to one round, so the handler injects `a` once only.
        if (first) {
            // The thru handler's event loop (a message box): more input comes, and the posted
            // call finds us busy and leaves.
            first = false;
            Inject(a);
            // The nested call must return without touching the ring: the outer pass is still
            // reading it and picks up `a` itself, which is why `collected` holds it once.
            midi.ProcessInput();
        }
    };
    Inject(Bytes{0x90, 0x3C, 0x7F});
    // The short message itself is the first announcement. The pending state is lowered before the
    // handlers run, so the nested `a` can count as the second.
    ASSERT_EQ(announced, 1);
    midi.ProcessInput();
    EXPECT_EQ(collected, a);
    EXPECT_EQ(announced, 3); // a, by the back end; once more after the pass that met us busy
    // Input after that is announced as usual, not swallowed by a flag left up.
    midi.ProcessInput();
    Inject(b);
    EXPECT_EQ(announced, 4);
    midi.ProcessInput();
    EXPECT_EQ(collected, Concat({a, b}));
}

TEST_F(MidiTest, DrainInputKeepsOrDropsAndCanTakeAnUnfinishedMessage) {
    Open();
    SysExBuffer buffer;
    const Bytes a = testing::MakeDt1({0x03, 0, 0, 0}, 85, 1);
    Inject(a);
    // With `false` the finished slots are emptied and their bytes thrown away, so the next drain
    // does not find this first `a`.
    midi.DrainInput(false, buffer);
    EXPECT_EQ(buffer.Size(), 0);
    Inject(a);
    Inject(ByteView(a).first(30));
    midi.DrainInput(true, buffer);
    // The 30 bytes of the unfinished message are held back here; only the call with the third
    // argument set adds them, appended behind the 85 already in the buffer.
    EXPECT_EQ(buffer.Data(), a);
    midi.DrainInput(true, buffer, true);
    EXPECT_EQ(buffer.Size(), 85 + 30);
    EXPECT_TRUE(midi.InputInSysEx());
}

TEST_F(MidiTest, OverrunShowsTheMessageReopensAndLaterDataArrivesInOrder) {
    Open(4, 128);
    Bytes collected;
    midi.onLongData = [&] {
        collected.insert(collected.end(), midi.ReceivedData().begin(), midi.ReceivedData().end());
    };
    const Bytes m = testing::MakeDt1({0x03, 0, 0, 0}, 60);
    // Four messages fill the four slots and the last two are lost. Because the loss is noticed
    // only in ProcessInput, even the four stored ones are discarded with that pass.
    for (int i = 0; i < 6; ++i) {
        Inject(m);
    }
    midi.ProcessInput();
    EXPECT_EQ(dialogs.messages, (std::vector<std::string>{"Midi input overflow."}));
    EXPECT_EQ(midi.Overflows(), 1);
    EXPECT_EQ(fake->inputOpens, 2);
    EXPECT_TRUE(midi.InputActive());
    EXPECT_TRUE(collected.empty()); // that pass is dropped
    const Bytes later1 = testing::MakeDt1({0x11, 0, 0, 0}, 85, 5);
    const Bytes later2 = testing::MakeDt1({0x11, 0, 0x10, 0}, 140, 6);
    // Goes to the sink of the reopened port. The two messages need 1 + 2 slots of the four, which
    // fits only if the reopen also emptied the ring.
    Inject(later1);
    Inject(later2);
    midi.ProcessInput();
    EXPECT_EQ(collected, Concat({later1, later2}));
}

TEST_F(MidiTest, RequestAnswerRefusesWhileBusyAndTimesOut) {
    Open();
    TransferMode mode = TransferMode::Receiving;
    // A request for one byte at address 00 00 00 00. The checksum brings address, size and itself
    // to a multiple of 128: 1 + 0x7F = 128.
    const Bytes request{0xF0, 0x41, 0x10, 0x6A, 0x11, 0, 0, 0, 0, 0, 0, 0, 1, 0x7F, 0xF7};
    // The busy check comes before sending. Nothing goes out and the mode is left to the transfer
    // that set it.
    EXPECT_FALSE(midi.RequestAnswer(request, 12, true, mode));
    EXPECT_TRUE(fake->sent.empty());
    EXPECT_EQ(mode, TransferMode::Receiving);

    mode = TransferMode::Idle;
    auto start = Clock::now();
    EXPECT_FALSE(midi.RequestAnswer(request, 12, true, mode));
    // Only lower bounds are tested, as a loaded machine can make a wait longer but not shorter.
    // The quick form gives up after about 0.2 s, the other after a second, and the mode returns to
    // idle either way.
    EXPECT_GE(SecondsSince(start), 0.2);
    EXPECT_EQ(mode, TransferMode::Idle);
    EXPECT_EQ(fake->sent.size(), 1u);

    start = Clock::now();
    EXPECT_FALSE(midi.RequestAnswer(request, 12, false, mode));
    EXPECT_GE(SecondsSince(start), 1.0);
}

TEST_F(MidiTest, RequestAnswerTakesTheExactReplyAndExtendsOnFirstData) {
    Open();
    const Bytes reply = testing::MakeDt1({0, 0, 0, 0}, 12);
    // The reply is delivered from inside the send, so it is in the ring before the request starts
    // waiting. Input must therefore be cleared before sending, never after.
    fake->onSend = [&](ByteView) { fake->sink->OnMidiBytes(reply); };
    TransferMode mode = TransferMode::Idle;
    int yields = 0;
    const Bytes request{0xF0, 0x41, 0x10, 0x6A, 0x11, 0, 0, 0, 0, 0, 0, 0, 1, 0x7F, 0xF7};
    EXPECT_TRUE(midi.RequestAnswer(request, reply.size(), true, mode, [&] { ++yields; }));
    EXPECT_EQ(midi.AnswerData(), reply);
    EXPECT_GT(yields, 0);
    EXPECT_EQ(mode, TransferMode::Idle);

    // A reply of the wrong length: the first byte extends the quick limit to 1000 ms.
    const auto start = Clock::now();
    // Twelve bytes arrive where thirteen are expected, so the length never matches and the call
    // runs into its limit. The answer still holds twelve bytes, not twenty-four: each request
    // starts with an empty answer.
    EXPECT_FALSE(midi.RequestAnswer(request, reply.size() + 1, true, mode));
    EXPECT_GE(SecondsSince(start), 1.0);
    EXPECT_EQ(midi.AnswerData(), reply);
}

TEST_F(MidiTest, ALongMessageOnACablePortTakesItsWireTime) {
    fake->wireTime = true;
    Open();
    const auto start = Clock::now();
    EXPECT_EQ(midi.SendLong(testing::MakeDt1({0x11, 0, 0, 0}, 625)), 0);
    // A byte on a MIDI cable is ten bits at 31250 bit/s, 320 microseconds, so 625 bytes take 0.2
    // s. The fake port returns at once, which means that the wait is made by SendLong.
    EXPECT_GE(SecondsSince(start), 625 * 320e-6);
}

// ---------------------------------------------------------------------------------------------
// The virtual JV-2080 as device 0.

Bytes ReceiveUntilQuiet(Midi& midi, int quietMs) {
    Bytes got;
    midi.onLongData = [&] {
        got.insert(got.end(), midi.ReceivedData().begin(), midi.ReceivedData().end());
    };
    auto last = Clock::now();
    std::size_t seen = 0;
    // The quiet time restarts whenever long data has grown, so a long answer may take much longer
    // than `quietMs`. Short messages do not count, and with no answer at all the loop ends after
    // one quiet period.
    while (SecondsSince(last) * 1000 < quietMs) {
        // The wait is kept short so that ProcessInput empties the ring often and the quiet limit
        // is checked every few milliseconds.
        midi.WaitForInput(5);
        midi.ProcessInput();
        if (got.size() != seen) {
            seen = got.size();
            last = Clock::now();
        }
    }
    return got;
}

TEST(VirtualDevice, AFreshSetupAnswersAPatchBankRequestWithoutOverrunningASmallRing) {
    testing::ScriptedDialogs dialogs;
    Midi midi(dialogs);
    midi.AddBackend(MakeVirtualBackend());
    midi.EnumerateMidiDevices();
    EXPECT_EQ(midi.Devices().inputDeviceCaps[0], "Orvex Virtual JV-2080");
    EXPECT_EQ(midi.Devices().outputDeviceCaps[0], "Orvex Virtual JV-2080");
    Config config;
    config.selectedInputDevice = {0, "Orvex Virtual JV-2080", {}};
    config.selectedOutputDevice = {0, "Orvex Virtual JV-2080", {}};
    // 4 * 128 = 512 bytes of ring for an answer of 82560, so the instrument has to hold back each
    // message until the reader has made room.
    config.recBufCount = 4;
    config.recBufSize = 128;
    midi.ApplyConfig(config);
    midi.OpenMidi();
    ASSERT_TRUE(midi.InputActive());
    // Address 11 00 00 00 and size 01 00 00 00. The checksum is 128 - (0x11 + 0x01) = 0x6E.
    const Bytes bankRequest{0xF0, 0x41, 0x10, 0x6A, 0x11, 0x11, 0, 0, 0, 0x01, 0, 0, 0, 0x6E, 0xF7};
    ASSERT_EQ(midi.SendLong(bankRequest), 0);
    const Bytes got = ReceiveUntilQuiet(midi, 300);
    // A second, fresh instrument gets the same request directly, without ring or threads. Its
    // output is the expected byte stream.
    VirtualJv2080 reference;
    reference.Receive(bankRequest, SimTime{0});
    EXPECT_EQ(got, reference.TakeAllBytes());
    // 128 patches of 645 bytes each. The fixed number also guards against both instruments being
    // wrong in the same way, for example by answering nothing.
    EXPECT_EQ(got.size(), 82560u);
    EXPECT_EQ(midi.Overflows(), 0);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST(VirtualDevice, TheUnitIdAndBoardsComeFromTheConfiguration) {
    testing::ScriptedDialogs dialogs;
    auto backend = std::make_unique<VirtualBackend>();
    // Kept because the back end is about to be moved into `midi`. The object itself stays where it
    // is, so the pointer holds for as long as `midi` lives.
    VirtualBackend* jv = backend.get();
    Midi midi(dialogs);
    midi.AddBackend(std::move(backend));
    midi.EnumerateMidiDevices();
    Config config;
    config.selectedInputDevice = {0, "Orvex Virtual JV-2080", {}};
    config.selectedOutputDevice = {0, "Orvex Virtual JV-2080", {}};
    config.deviceByte = 0x11;
    config.virtualInstrument.boards = "A=2,card=1";
    midi.ApplyConfig(config);
    jv->WithInstrument([](VirtualJv2080& j, SimTime) {
        // The instrument is looked at only inside WithInstrument, which lends it to the callback
        // together with its time.
        EXPECT_EQ(j.DeviceByte(), 0x11);
        EXPECT_EQ(j.Boards().groupId[0], 2);
        EXPECT_EQ(j.Boards().groupId[kCardSlot], 1);
    });
    config.virtualInstrument.boards = "Z=9";
    midi.ApplyConfig(config);
    // One message in total also shows that the valid board list above was accepted silently.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].rfind("Boards=Z=9: ", 0), 0u);
    // A list that cannot be read does not leave the earlier boards in place: the fitting falls
    // back to the default.
    jv->WithInstrument([](VirtualJv2080& j, SimTime) { EXPECT_EQ(j.Boards(), BoardFitting{}); });
}

} // namespace
} // namespace orvex
