// What a hardware knob costs in the running program, offscreen with the in-process virtual
// JV-2080 and a linked patch editor open. The knob is a controller input of the bench's own: its
// messages arrive on a thread of their own as a MIDI back end delivers them, so they meet the
// program wherever its event loop is (drawing the last turn, say), and take the program's whole
// path (the input ring, the posted input pass, the knob desk, the editor, the linked send). The
// program's output is the bench's too: it notes when each DT1 is handed to it and passes it on
// to the virtual instrument.
// 1. From a controller message arriving to its DT1 handed to the output: median and max of 200,
//    the arrivals 1-4 ms apart (goals 1 ms and 5 ms).
// 2. A knob swept through 128 values in one second with the instrument at wire pace: no
//    event-loop gap over 50 ms, the instrument ends at the last value.
// Usage: bench/app_knob.sh [BUILD_DIR]
#include "app/editors/patch_view.h"
#include "app_bench.h"
#include "support/dumps.h"

#include "engine/instrument/virtual_jv2080.h"
#include "engine/midi/port.h"
#include "engine/sysex/models.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace orvex;
using Clock = std::chrono::steady_clock;

const Address kTone1Cutoff{0x03, 0x00, 0x10, 0x51};

constexpr const char* kKnobsName = "Bench Knobs";

// A controller keyboard of the bench's own: whoever holds the sink plays into the program as a
// MIDI back end's thread does.
class KnobBackend : public MidiBackend {
public:
    struct In : MidiInputPort {
        explicit In(KnobBackend& b) : backend(b) {}
        ~In() override {
            std::lock_guard<std::mutex> g(backend.mutex);
            backend.sink = nullptr;
        }
        KnobBackend& backend;
    };
    // The instrument's port behind a note of each tone-1 cutoff DT1 handed over.
    struct Out : MidiOutputPort {
        explicit Out(KnobBackend& b) : backend(b) {}
        MidiStatus Send(ByteView m) override {
            if (m.size() == 12 && std::equal(m.begin() + 5, m.begin() + 9, kTone1Cutoff.begin())) {
                backend.handedAt = Clock::now().time_since_epoch().count();
                backend.handed = m[9];
            }
            return Instrument() ? instrument->Send(m) : MidiStatus{kMidiErrNotReady, {}};
        }
        bool KeepsWireTime() const override {
            return instrument ? instrument->KeepsWireTime() : false;
        }
        // Opened when first used: the program's own instrument exists once it has started.
        bool Instrument() {
            MidiStatus status;
            if (!instrument && backend.instrument != nullptr) {
                instrument =
                    backend.instrument->OpenOutput(std::string(kVirtualJv2080Name), status);
            }
            return instrument != nullptr;
        }
        KnobBackend& backend;
        std::unique_ptr<MidiOutputPort> instrument;
    };
    std::vector<std::string> InputNames() override { return {kKnobsName}; }
    std::vector<std::string> OutputNames() override { return {kKnobsName}; }
    std::unique_ptr<MidiInputPort> OpenInput(const std::string&, MidiInputSink& s,
                                             MidiStatus&) override {
        std::lock_guard<std::mutex> g(mutex);
        sink = &s;
        return std::make_unique<In>(*this);
    }
    std::unique_ptr<MidiOutputPort> OpenOutput(const std::string&, MidiStatus&) override {
        return std::make_unique<Out>(*this);
    }
    bool Play(int value) {
        std::lock_guard<std::mutex> g(mutex);
        if (sink == nullptr) {
            return false;
        }
        const std::uint8_t m[3] = {0xB0, 74, static_cast<std::uint8_t>(value)};
        sink->OnMidiBytes(ByteView(m, 3));
        return true;
    }

    std::mutex mutex;
    MidiInputSink* sink = nullptr;
    VirtualBackend* instrument = nullptr;
    std::atomic<int> handed{-1};
    std::atomic<Clock::rep> handedAt{0};
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    KnobBackend* knobs = nullptr;
    ShellOptions options;
    options.extraBackends = [&knobs] {
        std::vector<std::unique_ptr<MidiBackend>> b;
        auto k = std::make_unique<KnobBackend>();
        knobs = k.get();
        b.push_back(std::move(k));
        return b;
    };
    const std::string ports =
        std::string("Output=") + kKnobsName + "\nController=" + kKnobsName + "\n";
    bench::BenchProgram program(ports, "", options);
    if (knobs != nullptr) {
        knobs->instrument = program.shell.VirtualInstrument();
    }
    if (knobs == nullptr || !program.LoadBuffer("patch.syx", testing::MakePatch(ModelJV2080))) {
        return 1;
    }
    PatchView* editor = program.OpenFromViewer<PatchView>();
    if (editor == nullptr) {
        return 1;
    }
    editor->findChild<QAbstractButton*>(QStringLiteral("chkLinked"))->click();
    QTest::qWait(50);
    // Controller 74 on channel 1 sets tone 1's TVF cutoff (row 80).
    (void)StoreControllerMapping(program.shell.SharedSession().EditConfiguration(),
                                 {74, 0, MapEditor::Patch, {GridTones, 80, 1}, "TVF Cutoff"},
                                 program.dialogs);
    auto cutoff = [&] { return program.InstrumentByte(kTone1Cutoff); };

    // 1. Each message to its DT1 handed to the output.
    std::vector<double> times;
    std::atomic<bool> played{false};
    std::thread hand([&] {
        std::mt19937 random(7);
        for (int k = 0; k < 201; ++k) {
            const int was = knobs->handed;
            const int value = (k * 37) % 128 == was ? (k * 37 + 1) % 128 : (k * 37) % 128;
            const auto t0 = Clock::now();
            if (!knobs->Play(value)) {
                break;
            }
            while (knobs->handed != value && Clock::now() - t0 < std::chrono::seconds(5)) {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            const Clock::time_point t1{Clock::duration(knobs->handedAt.load())};
            if (k > 0 && knobs->handed == value) {
                times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            }
            // The window draws meanwhile; the next message meets it somewhere in that.
            std::this_thread::sleep_for(std::chrono::microseconds(1000 + random() % 3000));
        }
        played = true;
    });
    const bool handDone = bench::RunEventLoopUntil([&] { return played.load(); }, 60000);
    hand.join();
    if (!handDone || times.size() != 200) {
        std::fprintf(stderr, "the knob's messages did not all arrive\n");
        return 1;
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    std::printf(
        "controller message to its DT1 handed to the output: median %.1f us, 99th percentile "
        "%.1f us, max %.1f us of 200 (goals 1000 and 5000)\n",
        bench::Median(times), sorted[sorted.size() * 99 / 100], sorted.back());

    // 2. A sweep through 128 values in one second, the instrument at wire pace.
    program.shell.VirtualInstrument()->SetPacing(Pacing{});
    (void)knobs->Play(0);
    (void)bench::RunEventLoopUntil([] { return false; },
                                   600); // the knob rests: the sweep is a gesture of its own
    const int stepsBefore = editor->UndoStack()->count();
    bench::LoopWatch watch;
    watch.Start();
    std::thread sweep([&] {
        const auto start = Clock::now();
        for (int v = 0; v < 128; ++v) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(1000000 * v / 128));
            (void)knobs->Play(v);
        }
    });
    QElapsedTimer sweepTime;
    sweepTime.start();
    const bool done = bench::RunEventLoopUntil(
        [&] { return sweepTime.elapsed() > 1000 + 600 && cutoff() == 127; }, 20000);
    watch.Stop();
    sweep.join();
    std::printf("sweep of 128 values in 1 s at wire pace: longest event-loop gap %lld ms (limit "
                "50), instrument at %d (expected 127)%s, %d undo step(s) for the sweep\n",
                watch.WorstMs(), cutoff(), done ? "" : " - TIMED OUT",
                editor->UndoStack()->count() - stepsBefore);
    editor->close();
    program.Window().hide();
    return done ? 0 : 1;
}
