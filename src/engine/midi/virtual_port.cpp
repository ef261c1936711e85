// The in-process virtual JV-2080 back end: the model behind a lock and a delivery thread.
#include "engine/midi/virtual_port.h"

#include "engine/config/config.h"
#include "engine/sysex/dialogs.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvex {

// Runs the simulated instrument on real time: sends feed the model under `mutex`, and a worker
// thread sleeps until the model's next answer is due, takes what is due and hands it to the open
// input's sink. The backend and its ports share this state by shared_ptr, so a port can outlive
// the backend, though nothing is delivered once the worker has been joined. Whatever may change
// the next due time must notify `wake` afterwards. `delivery` is taken before `mutex` where both
// are held, never the other way round.
struct VirtualBackend::State {
    using Clock = std::chrono::steady_clock;

    std::mutex mutex; // guards jv, sink, stop, wirePacing
    std::condition_variable wake;
    // Starts unthrottled to agree with `wirePacing` being false; both are changed together under
    // the lock.
    VirtualJv2080 jv{InstrumentOptions{0x10, 0, Pacing::Unthrottled(), {}}};
    MidiInputSink* sink = nullptr;
    bool stop = false;
    bool wirePacing = false;
    // Zero of the model's time: Now() subtracts it, and Run() adds it back to get a wake-up time.
    Clock::time_point origin = Clock::now();
    // Held while a message is handed to the sink, so closing the input waits for it.
    std::mutex delivery;
    std::thread worker;

    SimTime Now() const { return std::chrono::duration_cast<SimTime>(Clock::now() - origin); }

    void Run() {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stop) {
            // Asked afresh after every wake-up, so a spurious or early one does no harm. With an
            // answer due at 5 ms and the time now 2 ms, the worker sleeps until origin + 5 ms; a
            // notify at 3 ms makes it look again.
            const auto next = jv.NextSendTime();
            if (!next) {
                wake.wait(lock);
                continue;
            }
            const SimTime now = Now();
            if (*next > now) {
                wake.wait_until(lock, origin + *next);
                continue;
            }
            std::vector<TimedMessage> due = jv.TakeDue(now);
            // Copied while the lock is held; a pacing change during this batch counts from the
            // next one.
            const bool waitForRoom = !wirePacing;
            // Delivery runs without `mutex`, so senders are not held up by the sink and the sink
            // may itself call Send.
            lock.unlock();
            for (const TimedMessage& m : due) {
                std::lock_guard<std::mutex> hand(delivery);
                MidiInputSink* target = nullptr;
                {
                    // Read again for each message, and only once `delivery` is held: the input can
                    // close between two messages, but not between this read and the hand-over.
                    std::lock_guard<std::mutex> g(mutex);
                    target = sink;
                }
                // No input open: the answer goes nowhere, as on a cable nobody listens to.
                if (target == nullptr) {
                    continue;
                }
                // Unthrottled there is no cable to keep pace: wait for the ring instead of
                // overrunning it.
                bool gone = false;
                while (waitForRoom && !target->CanTake(m.bytes.size())) {
                    // Ends the wait when the input closes or the backend stops, since a full ring
                    // might never be emptied then.
                    if ((gone = Stopping())) {
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                if (!gone) {
                    target->OnMidiBytes(m.bytes);
                }
            }
            lock.lock();
        }
    }

    // Takes `mutex` itself, so the caller must not hold it.
    bool Stopping() {
        std::lock_guard<std::mutex> g(mutex);
        return stop || sink == nullptr;
    }
};

namespace {

class VirtualIn : public MidiInputPort {
public:
    VirtualIn(std::shared_ptr<VirtualBackend::State> state, MidiInputSink& sink)
        : state_(std::move(state)) {
        std::lock_guard<std::mutex> g(state_->mutex);
        state_->sink = &sink;
    }
    ~VirtualIn() override {
        {
            // The sink is cleared before waiting for `delivery`: a worker waiting for room sees
            // that and lets go, where the reverse order could wait for ever. An input must not be
            // closed from inside its own OnMidiBytes, which runs with `delivery` held.
            std::lock_guard<std::mutex> g(state_->mutex);
            state_->sink = nullptr;
        }
        // A delivery under way finishes before the sink goes.
        std::lock_guard<std::mutex> hand(state_->delivery);
    }

private:
    std::shared_ptr<VirtualBackend::State> state_;
};

class VirtualOut : public MidiOutputPort {
public:
    explicit VirtualOut(std::shared_ptr<VirtualBackend::State> state) : state_(std::move(state)) {}
    MidiStatus Send(ByteView message) override {
        {
            std::lock_guard<std::mutex> g(state_->mutex);
            state_->jv.Receive(message, state_->Now());
        }
        state_->wake.notify_one();
        return {};
    }
    bool KeepsWireTime() const override {
        std::lock_guard<std::mutex> g(state_->mutex);
        return state_->wirePacing;
    }

private:
    std::shared_ptr<VirtualBackend::State> state_;
};

} // namespace

VirtualBackend::VirtualBackend() : state_(std::make_shared<State>()) {
    // The raw pointer is enough because the destructor joins the worker before giving up its share
    // of the state.
    state_->worker = std::thread([s = state_.get()] { s->Run(); });
}

VirtualBackend::~VirtualBackend() {
    {
        std::lock_guard<std::mutex> g(state_->mutex);
        state_->stop = true;
    }
    state_->wake.notify_one();
    state_->worker.join();
}

std::vector<std::string> VirtualBackend::InputNames() {
    return {std::string(kVirtualJv2080Name)};
}

std::vector<std::string> VirtualBackend::OutputNames() {
    return {std::string(kVirtualJv2080Name)};
}

std::unique_ptr<MidiInputPort> VirtualBackend::OpenInput(const std::string& name,
                                                         MidiInputSink& sink, MidiStatus& status) {
    if (name != kVirtualJv2080Name) {
        status = {kMidiErrBadDevice, {}};
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> g(state_->mutex);
        // One input at a time, as there is a single sink; outputs are not limited.
        if (state_->sink != nullptr) {
            status = {kMidiErrAllocated, {}};
            return nullptr;
        }
    }
    return std::make_unique<VirtualIn>(state_, sink);
}

std::unique_ptr<MidiOutputPort> VirtualBackend::OpenOutput(const std::string& name,
                                                           MidiStatus& status) {
    if (name != kVirtualJv2080Name) {
        status = {kMidiErrBadDevice, {}};
        return nullptr;
    }
    return std::make_unique<VirtualOut>(state_);
}

void VirtualBackend::ApplySettings(const Config& config, Dialogs& dialogs) {
    BoardFitting boards;
    std::string error;
    if (!ParseBoards(config.virtualInstrument.boards, boards, error)) {
        dialogs.ShowMessage("Boards=" + config.virtualInstrument.boards + ": " + error);
        // Unreadable boards are reported and replaced by the default fitting, and the other
        // settings still apply.
        boards = BoardFitting{};
    }
    const bool wire = config.virtualInstrument.pacing == VirtualPacing::Wire;
    {
        std::lock_guard<std::mutex> g(state_->mutex);
        state_->jv.FitBoards(boards);
        state_->jv.SetDeviceByte(config.deviceByte);
        state_->jv.SetPacing(wire ? Pacing{} : Pacing::Unthrottled());
        state_->wirePacing = wire;
    }
    state_->wake.notify_one();
}

void VirtualBackend::WithInstrument(
    const std::function<void(VirtualJv2080&, SimTime now)>& action) {
    {
        std::lock_guard<std::mutex> g(state_->mutex);
        // The action runs under `mutex`, so it must not call anything here that locks it, such as
        // Send or SetPacing.
        action(state_->jv, state_->Now());
    }
    state_->wake.notify_one();
}

void VirtualBackend::SetPacing(const Pacing& pacing) {
    {
        std::lock_guard<std::mutex> g(state_->mutex);
        state_->jv.SetPacing(pacing);
        state_->wirePacing = pacing.wireSpeed;
    }
    state_->wake.notify_one();
}

} // namespace orvex
