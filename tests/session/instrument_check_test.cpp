// The instrument check against the virtual JV-2080: the mode, exactly the fitted boards and card,
// the instrument put back as it was, and the messages for missing or wrong answers.
#include "engine/session/instrument_check.h"
#include "engine/session/session.h"
#include "instrument/instrument_test_util.h"
#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace orvex {
namespace {

using namespace orvex::testing;

// The link straight onto an in-process instrument: each request is answered at once.
class InstrumentLink : public AnswerLink {
public:
    explicit InstrumentLink(VirtualJv2080& jv) : jv_(jv) {}
    bool RequestAnswer(ByteView request, std::size_t expectedLength, bool, Bytes& answer) override {
        ++requests;
        answer = Exchange(jv_, Bytes(request.begin(), request.end()));
        if (tamper) {
            tamper(requests, answer);
        }
        return answer.size() == expectedLength;
    }
    int SendLong(ByteView bytes) override {
        jv_.Receive(bytes, SimTime{0});
        ++restores;
        return 0;
    }
    int requests = 0;
    int restores = 0;
    // Changes the answer to request number n (from 1).
    std::function<void(int n, Bytes& answer)> tamper;

private:
    VirtualJv2080& jv_;
};

// What the tables say is fitted after a check: group name -> group id (-1 for the card).
std::map<std::string, int> Fitted(const Session& session) {
    std::map<std::string, int> out;
    for (const PatchGroup& g : session.ParameterTables().patchGroups) {
        if (g.optional && g.present) {
            out[std::string(g.name)] = g.waveSource == 0 ? -1 : g.groupId;
        }
    }
    return out;
}

// A session as the program's start-up leaves it: configured, with the model's patch groups.
struct Prepared : Session {
    explicit Prepared(int patchChannel = 0) {
        Config c;
        c.patchChannel = patchChannel;
        SetConfiguration(c);
        ParameterTables().patchGroups = PatchGroups();
    }
};

TEST(InstrumentCheck, FindsExactlyTheFittedBoardsAndPutsTheInstrumentBack) {
    const struct {
        const char* boards;
        std::map<std::string, int> expected;
        const char* text;
    } cases[] = {
        {"none", {}, "Current mode:\n- Patch\n\nExpansions detected:\n- none."},
        {"A=2,B=5",
         {{"XPA", 2}, {"XPB", 5}},
         "Current mode:\n- Patch\n\nExpansions detected:\n- XPA: SR-JV80-002\n- XPB: "
         "SR-JV80-005\n"},
        {"card=1", {{"CRD", -1}}, "Current mode:\n- Patch\n\nExpansions detected:\n- Data card\n"},
        {"C=7,H=19,card=1",
         {{"XPC", 7}, {"XPH", 19}, {"CRD", -1}},
         "Current mode:\n- Patch\n\nExpansions detected:\n- XPC: SR-JV80-007\n"
         "- XPH: SR-JV80-019\n- Data card\n"},
        // Two boards with the same group id answer alike, and each probe is compared with the
        // answer before it, so the check reports the first one only.
        {"A=3,B=3",
         {{"XPA", 3}},
         "Current mode:\n- Patch\n\nExpansions detected:\n- XPA: SR-JV80-003\n"},
        {"A=1,B=2,C=3,D=4,E=5,F=6,G=7,H=8",
         {{"XPA", 1},
          {"XPB", 2},
          {"XPC", 3},
          {"XPD", 4},
          {"XPE", 5},
          {"XPF", 6},
          {"XPG", 7},
          {"XPH", 8}},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.boards);
        InstrumentOptions options;
        std::string error;
        ASSERT_TRUE(ParseBoards(c.boards, options.boards, error)) << error;
        VirtualJv2080 jv(options);
        const Bytes before = jv.MemoryImage();
        Prepared session;
        InstrumentLink link(jv);
        ScriptedDialogs dialogs;
        ASSERT_TRUE(CheckInstrument(session, link, dialogs));
        ASSERT_EQ(dialogs.messages.size(), 1u);
        if (c.text != nullptr) {
            EXPECT_EQ(dialogs.messages[0], c.text);
        }
        EXPECT_EQ(Fitted(session), c.expected);
        EXPECT_EQ(link.restores, 1);
        EXPECT_EQ(jv.Mode(), SoundMode::Patch);
        EXPECT_EQ(jv.CurrentPatch(), (PatchReference{0, 1, 0}));
        EXPECT_EQ(jv.MemoryImage(), before);
        EXPECT_TRUE(session.Idle());
    }
}

TEST(InstrumentCheck, ReportsTheModeAndRestoresIt) {
    const FixedMessages fixed = BuildFixedMessages(kDefaultSysExHeader);
    for (const auto& [mode, setup, name] :
         {std::tuple{SoundMode::Performance, fixed.performanceMode, "Performance"},
          std::tuple{SoundMode::Gm, fixed.gmOn, "GM"}}) {
        SCOPED_TRACE(name);
        InstrumentOptions options;
        options.boards.groupId[0] = 9;
        VirtualJv2080 jv(options);
        jv.Receive(setup, SimTime{0});
        Prepared session;
        InstrumentLink link(jv);
        ScriptedDialogs dialogs;
        ASSERT_TRUE(CheckInstrument(session, link, dialogs));
        EXPECT_EQ(dialogs.messages.at(0), std::string("Current mode:\n- ") + name +
                                              "\n\nExpansions detected:\n- XPA: SR-JV80-009\n");
        EXPECT_EQ(jv.Mode(), mode);
    }
}

TEST(InstrumentCheck, ProbesGoOutOnThePatchChannel) {
    InstrumentOptions options;
    options.boards.groupId[0] = 2;
    options.patchReceiveChannel = 4;
    for (const int channel : {0, 4}) {
        VirtualJv2080 jv(options);
        Prepared session(channel);
        InstrumentLink link(jv);
        ScriptedDialogs dialogs;
        ASSERT_TRUE(CheckInstrument(session, link, dialogs));
        const std::map<std::string, int> expected =
            channel == 4 ? std::map<std::string, int>{{"XPA", 2}} : std::map<std::string, int>{};
        EXPECT_EQ(Fitted(session), expected) << channel;
    }
}

TEST(InstrumentCheck, BadOrMissingAnswersStopWithoutRestoring) {
    const struct {
        const char* what;
        int request; // which answer goes wrong
        bool empty;  // none at all, else a wrong one
        const char* message;
    } cases[] = {
        {"no answer to the mode request", 1, true, "Sorry, no answer."},
        {"a short answer to the mode request", 1, false, "Receive data error."},
        {"no patch reference", 2, true, "Receive data error."},
        {"no reference after patch mode", 3, false, "Receive data error."},
        {"a probe unanswered", 5, true, "Receive data error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VirtualJv2080 jv;
        Prepared session;
        InstrumentLink link(jv);
        link.tamper = [&c](int n, Bytes& answer) {
            if (n == c.request) {
                answer.resize(c.empty ? 0 : 5);
            }
        };
        ScriptedDialogs dialogs;
        EXPECT_FALSE(CheckInstrument(session, link, dialogs));
        EXPECT_EQ(dialogs.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(link.requests, c.request); // nothing asked after the failure
        EXPECT_EQ(link.restores, 0);
        EXPECT_TRUE(session.Idle());
    }

    // A mode byte outside 0..2 is a bad answer as well.
    VirtualJv2080 jv;
    Prepared session;
    InstrumentLink link(jv);
    link.tamper = [](int n, Bytes& answer) {
        if (n == 1) {
            answer = Dt1({0, 0, 0, 0}, {0x05});
        }
    };
    ScriptedDialogs dialogs;
    EXPECT_FALSE(CheckInstrument(session, link, dialogs));
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Receive data error."});
}

TEST(InstrumentCheck, RefusedWhileAnotherTransferRuns) {
    VirtualJv2080 jv;
    Prepared session;
    InstrumentLink link(jv);
    ScriptedDialogs dialogs;
    {
        const TransferLock busy = session.TryLock(TransferMode::Sending);
        EXPECT_FALSE(CheckInstrument(session, link, dialogs));
    }
    EXPECT_EQ(link.requests, 0);
    EXPECT_TRUE(dialogs.messages.empty());
    // Held while it runs: nothing else can start a transfer between its requests.
    link.tamper = [&](int, Bytes&) { EXPECT_EQ(session.Mode(), TransferMode::WaitingForAnswer); };
    EXPECT_TRUE(CheckInstrument(session, link, dialogs));
}

} // namespace
} // namespace orvex
