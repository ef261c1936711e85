// orvex-sim: the virtual JV-2080 as its own process, with a MIDI input and output on JACK or ALSA.
#include "engine/config/config.h"
#include "engine/files/profile.h"
#include "engine/instrument/virtual_jv2080.h"
#include "engine/midi/rtmidi_port.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace orvex;
using Clock = std::chrono::steady_clock;

// Runs the virtual instrument between two MIDI ports until a signal ends it. The options and the
// configuration file set up the instrument, then the ports open and the main loop begins. Incoming
// bytes enter the instrument on the port's thread through Feed, while the main loop takes out the
// messages that are due and sends them. Both sides use one mutex, and both count time from the
// same origin. A condition variable wakes the loop when input arrives.
constexpr const char* kUsage =
    "Usage: orvex-sim [OPTIONS]\n"
    "The virtual JV-2080 on a MIDI port pair other programs connect to: it answers data\n"
    "requests (RQ1) with its memory, stores what it is sent (DT1) and follows program changes.\n"
    "\n"
    "  --name NAME      client name (default orvex-sim): ports NAME-out:out (read from it)\n"
    "                   and NAME-in:in (write to it)\n"
    "  --api alsa|jack  MIDI system (default: JACK when a server runs, else ALSA)\n"
    "  --fast           answer as fast as the port takes it, not at MIDI wire speed\n"
    "  --gap-ms N       pause between two messages at wire speed (default 20)\n"
    "  --boards SPEC    expansion boards, e.g. A=2,B=5,card=1 (default: [Virtual JV-2080]\n"
    "                   Boards= of the configuration file, else none)\n"
    "  --dump AREA      start a dump of AREA (1..15 or a name such as \"patch bank\") as from\n"
    "                   the panel, once something reads the output (ALSA: after 1 s)\n"
    "  --log            print what arrives and what is answered\n"
    "  --config PATH    configuration file (unit id and [Virtual JV-2080])\n"
    "Ends cleanly on Ctrl-C (SIGINT) or SIGTERM.\n";

// Set by the signal handler and polled by the main loop, also between two messages of a batch.
std::atomic<bool> gStop{false};

// Only stores the flag, because notifying a condition variable is not allowed in a signal handler.
// The loop therefore has to wake by itself to see it.
void OnSignal(int) {
    gStop.store(true);
}

// Input from the port: straight into the instrument, on the port's thread.
struct Feed : MidiInputSink {
    // The pointers are borrowed from main and must be set, with the origin, before the input port
    // opens, since bytes may arrive from then on.
    std::mutex* mutex = nullptr;
    std::condition_variable* wake = nullptr;
    VirtualJv2080* jv = nullptr;
    Clock::time_point origin;
    void OnMidiBytes(ByteView bytes) override {
        {
            // The lock covers only the instrument. It is released before the notify, so the woken
            // main loop does not run straight into a held mutex.
            std::lock_guard<std::mutex> g(*mutex);
            jv->Receive(bytes, std::chrono::duration_cast<SimTime>(Clock::now() - origin));
        }
        wake->notify_one();
    }
};

int Usage(const std::string& error) {
    std::fprintf(stderr, "orvex-sim: %s\n%s", error.c_str(), kUsage);
    return 2;
}

// Takes a whole decimal number from 0 to 100000 and writes out only on success, so a default
// survives a bad text. A number too large for long comes back from strtol as its limit and fails
// the range check.
bool ParseInt(const std::string& text, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The test of *end refuses trailing characters such as in "20ms"; an empty text would pass
    // that test, so it is checked separately.
    if (text.empty() || *end != '\0' || v < 0 || v > 100000) {
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    // Must run before the option loop, which refuses every option it does not know, --config among
    // them.
    const auto configOption = TakeConfigOption(args, error);
    if (!error.empty()) {
        return Usage(error);
    }
    std::string name = "orvex-sim";
    std::string apiText;
    bool fast = false;
    bool log = false;
    int gapMs = 20;
    std::optional<std::string> boardsText;
    std::string dumpText;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it as an option. The reference a still names the option afterwards, since args does
        // not change.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--name") {
            if (!value(name) || name.empty()) {
                return Usage("--name needs a name");
            }
        } else if (a == "--api") {
            if (!value(apiText)) {
                return Usage("--api needs alsa or jack");
            }
        } else if (a == "--fast") {
            fast = true;
        } else if (a == "--log") {
            log = true;
        } else if (a == "--gap-ms") {
            if (!value(v) || !ParseInt(v, gapMs)) {
                return Usage("--gap-ms needs a number of milliseconds");
            }
        } else if (a == "--boards") {
            if (!value(v)) {
                return Usage("--boards needs a list such as A=2,B=5");
            }
            // Kept as an optional so that a list given on the command line can be told from none,
            // which falls back to the configuration.
            boardsText = v;
        } else if (a == "--dump") {
            if (!value(dumpText)) {
                return Usage("--dump needs a dump area");
            }
        } else {
            return Usage("unknown option '" + a + "'");
        }
    }

    // The configuration gives the unit id and the boards unless the command line says otherwise.
    Config config;
    config.iniPath = FindIniPath(configOption.value_or(""));
    config.defaultIniPath = FindDefaultIniPath();
    const Profile profile = Profile::Load(IniReadPath(config));
    int unitId = profile.GetInt(AppName, "UnitId", kDefaultUnitId);
    // An id outside 17..32 in the configuration is replaced by the default without a message.
    if (unitId < 17 || unitId > 32) {
        unitId = kDefaultUnitId;
    }
    BoardFitting boards;
    const std::string boardSpec =
        boardsText.value_or(profile.GetString(kVirtualSection, "Boards", ""));
    if (!ParseBoards(boardSpec, boards, error)) {
        return Usage("--boards " + boardSpec + ": " + error);
    }
    int dumpArea = 0;
    // Zero is ParseDumpArea's answer for an unknown text and also stands for no dump at all, so
    // only a text that was given is checked.
    if (!dumpText.empty() && (dumpArea = ParseDumpArea(dumpText)) == 0) {
        return Usage("--dump: '" + dumpText + "' is no dump area");
    }

    RtMidiApi api = RtMidiApi::Any;
    if (!apiText.empty() && !ParseRtMidiApi(apiText, api)) {
        return Usage("--api: '" + apiText + "' is neither alsa nor jack");
    }
    // Without --api the last usable system is taken. The list must be checked for empty first, as
    // back() on an empty vector is undefined.
    if (api == RtMidiApi::Any) {
        const auto usable = UsableRtMidiApis();
        if (usable.empty()) {
            std::fprintf(stderr, "orvex-sim: no MIDI system: no JACK server runs and the ALSA "
                                 "sequencer (/dev/snd/seq) is not available\n");
            return 1;
        }
        api = usable.back(); // JACK when it runs
    }

    // The mutex, the condition variable, the instrument and the feed are declared before the
    // ports. Locals are destroyed in reverse order, so an early return closes the ports while
    // everything the input callback uses still exists.
    std::mutex mutex;
    std::condition_variable wake;
    InstrumentOptions options;
    // The device byte is one less than the unit id: 17 becomes 16 and 32 becomes 31.
    options.deviceByte = static_cast<std::uint8_t>(unitId - 1);
    options.pacing = fast ? Pacing::Unthrottled() : Pacing{true, std::chrono::milliseconds(gapMs)};
    options.boards = boards;
    VirtualJv2080 jv(options);
    if (log) {
        // Set before the ports open, so no input can reach the instrument while its log is being
        // changed. The line is a view without a closing zero, hence the length in the format, and
        // the flush shows each line at once even through a pipe.
        jv.SetLog([](std::string_view line) {
            std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
            std::fflush(stdout);
        });
    }
    Feed feed;
    feed.mutex = &mutex;
    feed.wake = &wake;
    feed.jv = &jv;
    // Time zero of the instrument. Feed and now() both subtract it, so arrival times and send
    // times are comparable.
    feed.origin = Clock::now();
    auto now = [&] { return std::chrono::duration_cast<SimTime>(Clock::now() - feed.origin); };

    MidiStatus status;
    auto out = OpenRtMidiVirtualOutput(api, name, status);
    if (!out) {
        std::fprintf(stderr, "orvex-sim: cannot make the output port: %s\n", status.text.c_str());
        return 1;
    }
    // Opened last, because the feed has to be complete before the port's thread can call it.
    auto in = OpenRtMidiVirtualInput(api, name, feed, status);
    if (!in) {
        std::fprintf(stderr, "orvex-sim: cannot make the input port: %s\n", status.text.c_str());
        return 1;
    }

    // The handlers are in place before the ready line is printed, so a script that waits for that
    // line can stop the program right away.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    std::fprintf(stderr,
                 "orvex-sim: %s ready on %s: read from %s-out:out, write to %s-in:in (%s)\n",
                 std::string(kVirtualJv2080Name).c_str(), api == RtMidiApi::Jack ? "JACK" : "ALSA",
                 name.c_str(), name.c_str(), fast ? "unthrottled" : "wire speed");
    const auto started = Clock::now();
    bool dumpPending = dumpArea != 0;
    int status_code = 0;
    // Held through the whole loop except while sending and while waiting, the two moments when the
    // port's thread can get at the instrument.
    std::unique_lock<std::mutex> lock(mutex);
    while (!gStop.load()) {
        if (dumpPending) {
            const int readers = out->Connections();
            // A negative count means the number of readers is not known; then one second after the
            // start has to do instead. A count of 0 keeps waiting without a time limit.
            if (readers > 0 || (readers < 0 && Clock::now() - started > std::chrono::seconds(1))) {
                jv.StartPanelDump(dumpArea, now());
                dumpPending = false;
            }
        }
        const SimTime t = now();
        std::vector<TimedMessage> due = jv.TakeDue(t);
        if (!due.empty()) {
            // Sending can take long, so the input thread is let in meanwhile. The batch is a local
            // vector and needs no lock.
            lock.unlock();
            for (const TimedMessage& m : due) {
                const MidiStatus sent = out->Send(m.bytes);
                if (!sent.Ok()) {
                    std::fprintf(stderr, "orvex-sim: sending failed: %s\n", sent.text.c_str());
                    // A failed send does not end the loop; it is remembered and becomes the exit
                    // status.
                    status_code = 1;
                }
                // A signal during a long batch drops the messages that are left instead of sending
                // them all first.
                if (gStop.load()) {
                    break;
                }
            }
            lock.lock();
            // Looks again without waiting, since more messages may have become due or input may
            // have come in while the lock was open.
            continue;
        }
        // Wake for the next message, new input, or at least every 50 ms to see a signal.
        auto until = Clock::now() + std::chrono::milliseconds(dumpPending ? 10 : 50);
        if (const auto next = jv.NextSendTime()) {
            // The instrument's time counts from the origin, so adding the origin gives a clock
            // time. If that is already past, the wait returns at once.
            until = std::min(until, feed.origin + *next);
        }
        // Waits without a condition because the loop checks everything again, so a spurious wake
        // does no harm. The lock was held since TakeDue, so input cannot slip in unnoticed before
        // the wait begins.
        wake.wait_until(lock, until);
    }
    // Released before the input closes: its thread may be waiting for this mutex in Feed, and
    // closing the port with the mutex held could leave both waiting for each other.
    lock.unlock();
    in.reset();
    out.reset();
    if (log) {
        // Read without the lock, which is possible because the ports have been closed by now.
        const InstrumentStats& s = jv.Stats();
        std::printf("orvex-sim: %llu bytes in, %llu messages (%llu bytes) out\n",
                    static_cast<unsigned long long>(s.bytesIn),
                    static_cast<unsigned long long>(s.messagesOut),
                    static_cast<unsigned long long>(s.bytesOut));
    }
    return status_code;
}
