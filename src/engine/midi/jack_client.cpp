// Our own JACK clients: the probe, input from a port, and an output port of our own.
#include "engine/midi/jack_client.h"

#include <jack/midiport.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <semaphore.h>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#define ORVEX_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVEX_TSAN 1
#endif
#endif
#ifdef ORVEX_TSAN
#include <sanitizer/tsan_interface.h>
// In the sanitizer's runtime, but not in every compiler's copy of its header.
extern "C" void __tsan_ignore_thread_begin(void);
extern "C" void __tsan_ignore_thread_end(void);
#endif

namespace orvex::jack {

namespace {

using Clock = std::chrono::steady_clock;

// A sender gives up when the server stops or no cycle has run for this long.
constexpr auto kStallLimit = std::chrono::milliseconds(1000);
// What the input keeps when the reader falls behind: at least this many cycles, and at least
// this long at the port's full rate.
constexpr int kInputCycles = 16;
constexpr double kInputSeconds = 0.25;
// What the output queues ahead of the process callback, in port buffers: enough to fill the
// whole buffer every cycle while the sender's thread refills the queue.
constexpr std::size_t kOutputBuffers = 4;
// The input hands the reader's ring long messages in pieces of at most this many bytes (the
// smallest ring slot), waiting for room before each.
constexpr std::size_t kInputPiece = 128;
// A port buffer when the server does not say (jackd2 gives MIDI ports 32 KiB).
constexpr std::size_t kDefaultPortBuffer = 32768;

void Quiet(const char*) {}

// JACK hands a port buffer from the cycle of the client that writes it to the cycles of those
// that read it, and back, through futexes the thread sanitizer does not see. Each process callback
// tells it so: it takes the buffer from whoever used it last and hands it on when done.
#ifdef ORVEX_TSAN
void TakeBuffer(void* buffer) {
    __tsan_acquire(buffer);
}
void HandOnBuffer(void* buffer) {
    __tsan_release(buffer);
}
#else
void TakeBuffer(void*) {}
void HandOnBuffer(void*) {}
#endif

// Single-producer, single-consumer queue of byte records (a 4-byte length, then the bytes), made
// once; neither side locks or allocates.
class ByteQueue {
public:
    explicit ByteQueue(std::size_t capacity) {
        std::size_t size = 1;
        while (size < capacity) {
            size <<= 1;
        }
        data_.resize(size);
        mask_ = size - 1;
    }
    std::size_t Capacity() const { return data_.size(); }

    // --- producer ---
    bool Push(const std::uint8_t* bytes, std::uint32_t size) {
        const std::uint64_t head = head_.load(std::memory_order_relaxed);
        const std::uint64_t tail = tail_.load(std::memory_order_acquire);
        if (data_.size() - (head - tail) < sizeof size + size) {
            return false;
        }
        Copy(head, reinterpret_cast<const std::uint8_t*>(&size), sizeof size);
        Copy(head + sizeof size, bytes, size);
        head_.store(head + sizeof size + size, std::memory_order_release);
        return true;
    }

    // --- consumer ---
    bool Empty() const {
        return tail_.load(std::memory_order_relaxed) == head_.load(std::memory_order_acquire);
    }
    // The size of the oldest record; false when there is none.
    bool Front(std::uint32_t& size) const {
        if (Empty()) {
            return false;
        }
        Read(tail_.load(std::memory_order_relaxed), reinterpret_cast<std::uint8_t*>(&size),
             sizeof size);
        return true;
    }
    // The oldest record's bytes into `out`.
    void ReadFront(std::uint8_t* out, std::uint32_t size) const {
        Read(tail_.load(std::memory_order_relaxed) + sizeof size, out, size);
    }
    // The oldest record's bytes in place when they do not wrap; null when they do.
    const std::uint8_t* FrontInPlace(std::uint32_t size) const {
        const std::size_t at = (tail_.load(std::memory_order_relaxed) + sizeof size) & mask_;
        return at + size <= data_.size() ? data_.data() + at : nullptr;
    }
    void Pop(std::uint32_t size) {
        tail_.store(tail_.load(std::memory_order_relaxed) + sizeof size + size,
                    std::memory_order_release);
    }

private:
    void Copy(std::uint64_t pos, const std::uint8_t* from, std::size_t n) {
        const std::size_t at = pos & mask_;
        const std::size_t first = std::min(n, data_.size() - at);
        std::memcpy(data_.data() + at, from, first);
        std::memcpy(data_.data(), from + first, n - first);
    }
    void Read(std::uint64_t pos, std::uint8_t* to, std::size_t n) const {
        const std::size_t at = pos & mask_;
        const std::size_t first = std::min(n, data_.size() - at);
        std::memcpy(to, data_.data() + at, first);
        std::memcpy(to + first, data_.data(), n - first);
    }

    std::vector<std::uint8_t> data_;
    std::size_t mask_ = 0;
    std::atomic<std::uint64_t> head_{0};
    std::atomic<std::uint64_t> tail_{0};
};

std::size_t PortBufferBytes(jack_client_t* client) {
    const std::size_t bytes = jack_port_type_get_buffer_size(client, JACK_DEFAULT_MIDI_TYPE);
    return bytes > 0 ? bytes : kDefaultPortBuffer;
}

double PeriodOf(jack_client_t* client) {
    const double frames = jack_get_buffer_size(client);
    const double rate = jack_get_sample_rate(client);
    return (frames > 0 && rate > 0) ? frames / rate : 1024.0 / 48000.0;
}

// Ends `client`, whose callbacks use `state`: deactivated, so that no process callback runs once
// that returns, then closed, so that no other does. A client whose server is gone (before or
// during the deactivation) cannot be closed; it is kept, and `state` with it, since libjack's
// threads may still be in a callback: the process thread and the notice thread may each give the
// shutdown notice, after the one we saw.
void EndClient(jack_client_t* client, bool active, const std::atomic<bool>& gone,
               std::shared_ptr<void> state) {
    if (client == nullptr) {
        return;
    }
    if (!gone.load() && (!active || jack_deactivate(client) == 0)) {
        jack_client_close(client);
        return;
    }
    KeepForever(std::shared_ptr<void>(client, [](void*) {}));
    KeepForever(std::move(state));
}

// Input from a JACK port, read by a client of our own rather than RtMidi's: RtMidi holds back a
// SysEx event that does not end with F7 until one that does comes, so the start of a message
// whose end never came was lost without a word. The process callback copies every event into a
// queue that holds many cycles of a full port buffer; a thread of ours hands the events to the
// sink in order, waiting while the sink has no room, so a reader that falls behind for a while
// loses nothing. Only when the queue itself is full is input lost, and the sink told.
class InputPort : public MidiInputPort {
public:
    static std::unique_ptr<InputPort> Open(const std::string& client, const std::string& source,
                                           MidiInputSink& sink, MidiStatus& status) {
        SilenceJack();
        auto port = std::unique_ptr<InputPort>(new InputPort(source, sink));
        State& state = *port->state_;
        jack_status_t js{};
        port->client_ = jack_client_open(client.c_str(), JackNoStartServer, &js);
        if (port->client_ == nullptr) {
            status = {kMidiErrNotReady, "No JACK server is running."};
            return nullptr;
        }
        jack_on_shutdown(port->client_, &InputPort::OnShutdown, &state);
        // Whatever one cycle can carry, for as many cycles as the reader may fall behind.
        const double period = PeriodOf(port->client_);
        const int cycles =
            std::max(kInputCycles, static_cast<int>(std::ceil(kInputSeconds / period)));
        try {
            state.queue = std::make_unique<ByteQueue>(PortBufferBytes(port->client_) *
                                                      static_cast<std::size_t>(cycles));
            port->scratch_.resize(state.queue->Capacity());
        } catch (const std::bad_alloc&) {
            status = {kMidiErrNoMemory, {}};
            return nullptr;
        }
        state.port =
            jack_port_register(port->client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (state.port == nullptr ||
            jack_set_process_callback(port->client_, &InputPort::OnCycle, &state) != 0) {
            status = {kMidiErrNotReady, "The JACK input port cannot be made."};
            return nullptr;
        }
        port->drain_ = std::thread([p = port.get()] { p->Drain(); });
        if (jack_activate(port->client_) != 0) {
            status = {kMidiErrNotReady, "The JACK input port cannot be made."};
            return nullptr;
        }
        port->active_ = true;
        if (jack_connect(port->client_, source.c_str(), jack_port_name(state.port)) != 0) {
            status = {kMidiErrPortGone, {}};
            return nullptr;
        }
        return port;
    }

    ~InputPort() override {
        if (drain_.joinable()) {
            stop_.store(true);
            ::sem_post(&state_->ready);
            drain_.join();
        }
        EndClient(client_, active_, state_->gone, state_);
    }

    bool StillThere() override {
        return !state_->gone.load() && jack_port_by_name(client_, source_.c_str()) != nullptr;
    }

private:
    // What the callbacks use; see EndClient for how long it lives.
    struct State {
        State() { ::sem_init(&ready, 0, 0); }
        ~State() { ::sem_destroy(&ready); }
        State(const State&) = delete;
        State& operator=(const State&) = delete;

        jack_port_t* port = nullptr;
        std::unique_ptr<ByteQueue> queue;
        std::atomic<std::uint64_t> lost{0};
        std::atomic<bool> gone{false};
        sem_t ready{};
    };

    InputPort(std::string source, MidiInputSink& sink)
        : source_(std::move(source)), sink_(sink), state_(std::make_shared<State>()) {}

    static void OnShutdown(void* arg) {
        auto* self = static_cast<State*>(arg);
        self->gone.store(true);
        ::sem_post(&self->ready);
    }

    static int OnCycle(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<State*>(arg);
        void* buffer = jack_port_get_buffer(self->port, frames);
        TakeBuffer(buffer);
        const jack_nframes_t n = jack_midi_get_event_count(buffer);
        bool any = false;
        for (jack_nframes_t k = 0; k < n; ++k) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, k) != 0 || event.size == 0) {
                continue;
            }
            // After a loss nothing more is kept: the reader's ring is made anew first.
            if (self->lost.load(std::memory_order_relaxed) > 0 ||
                !self->queue->Push(event.buffer, static_cast<std::uint32_t>(event.size))) {
                self->lost.fetch_add(event.size, std::memory_order_relaxed);
            }
            any = true;
        }
        HandOnBuffer(buffer);
        if (any) {
            ::sem_post(&self->ready);
        }
        return 0;
    }

    // The thread that hands what arrived to the sink.
    void Drain() {
        ByteQueue& queue = *state_->queue;
        while (!stop_.load()) {
            ::sem_wait(&state_->ready);
            std::uint32_t size = 0;
            while (!stop_.load() && !Lost() && queue.Front(size)) {
                const std::uint8_t* bytes = queue.FrontInPlace(size);
                if (bytes == nullptr) {
                    queue.ReadFront(scratch_.data(), size);
                    bytes = scratch_.data();
                }
                Deliver(bytes, size);
                queue.Pop(size);
            }
            if (Lost() && !toldLost_) {
                // The reader starts anew after a loss: what is still queued goes with it.
                toldLost_ = true;
                sink_.OnInputLost(state_->lost.load(std::memory_order_relaxed));
            }
            while (toldLost_ && queue.Front(size)) {
                queue.Pop(size);
            }
        }
    }

    bool Lost() const { return state_->lost.load(std::memory_order_relaxed) > 0; }

    // One event; SysEx bytes go in pieces, each once the sink has room for it. Stops early when
    // the port closes or input has been lost meanwhile.
    void Deliver(const std::uint8_t* bytes, std::size_t size) {
        const bool sysEx = bytes[0] == 0xF0 || bytes[0] == 0xF7 || bytes[0] < 0x80;
        std::size_t i = 0;
        while (i < size) {
            const std::size_t piece = sysEx ? std::min(size - i, kInputPiece) : size - i;
            while (!sink_.CanTake(piece) && !stop_.load() && !Lost()) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            if (stop_.load() || Lost()) {
                return;
            }
            sink_.OnMidiBytes(ByteView(bytes + i, piece));
            i += piece;
        }
    }

    std::string source_;
    MidiInputSink& sink_;
    std::shared_ptr<State> state_;
    jack_client_t* client_ = nullptr;
    bool active_ = false;
    std::vector<std::uint8_t> scratch_; // a record that wraps round the queue's end
    bool toldLost_ = false;
    std::atomic<bool> stop_{false};
    std::thread drain_;
};

// An output port of our own that others connect to. Send queues whole messages; each cycle the
// process callback writes as many of them into the port buffer as it takes, the rest waits for
// the next cycle. Send waits while the queue is full, and gives up when the server stops.
class OutputPort : public MidiOutputPort {
public:
    static std::unique_ptr<OutputPort> Open(const std::string& client, MidiStatus& status) {
        SilenceJack();
        auto port = std::unique_ptr<OutputPort>(new OutputPort());
        State& state = *port->state_;
        jack_status_t js{};
        port->client_ = jack_client_open((client + "-out").c_str(), JackNoStartServer, &js);
        if (port->client_ == nullptr) {
            status = {kMidiErrNotReady, "No JACK server is running."};
            return nullptr;
        }
        jack_on_shutdown(port->client_, &OutputPort::OnShutdown, &state);
        port->period_ = PeriodOf(port->client_);
        try {
            state.queue =
                std::make_unique<ByteQueue>(PortBufferBytes(port->client_) * kOutputBuffers);
        } catch (const std::bad_alloc&) {
            status = {kMidiErrNoMemory, {}};
            return nullptr;
        }
        state.port =
            jack_port_register(port->client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (state.port == nullptr ||
            jack_set_process_callback(port->client_, &OutputPort::OnCycle, &state) != 0 ||
            jack_activate(port->client_) != 0) {
            status = {kMidiErrNotReady, "The JACK output port cannot be made."};
            return nullptr;
        }
        port->active_ = true;
        return port;
    }

    ~OutputPort() override {
        State& state = *state_;
        if (client_ != nullptr && active_ && !state.gone.load()) {
            // What was handed over goes out first: the queue empties, and one more cycle passes
            // the last buffer on.
            if (WaitFor([&] { return state.queue->Empty(); }).Ok()) {
                const std::uint64_t emptied = state.cycles.load();
                (void)WaitFor([&] { return state.cycles.load() > emptied; });
            }
        }
        EndClient(client_, active_, state.gone, state_);
    }

    MidiStatus Send(ByteView message) override {
        if (message.empty()) {
            return {};
        }
        State& state = *state_;
        if (MidiStatus first = WaitFor([&] { return state.maxEvent.load() > 0; }); !first.Ok()) {
            return first;
        }
        const std::size_t longest = std::min(state.maxEvent.load(), state.queue->Capacity() - 4);
        if (message.size() > longest) {
            return {kMidiErrTooLong, "The message of " + std::to_string(message.size()) +
                                         " bytes is longer than the " + std::to_string(longest) +
                                         " bytes a JACK MIDI port can carry at once."};
        }
        const auto size = static_cast<std::uint32_t>(message.size());
        return WaitFor([&] { return state.queue->Push(message.data(), size); });
    }
    bool KeepsWireTime() const override { return true; }
    MidiStatus Reset() override {
        state_->reset.store(true);
        return {};
    }
    bool StillThere() override { return !state_->gone.load(); }
    int Connections() override {
        return state_->gone.load() ? -1 : jack_port_connected(state_->port);
    }

private:
    // What the callbacks use; see EndClient for how long it lives.
    struct State {
        jack_port_t* port = nullptr;
        std::unique_ptr<ByteQueue> queue;
        std::atomic<std::size_t> maxEvent{0}; // what one event in an empty buffer can hold
        std::atomic<std::uint64_t> cycles{0};
        std::atomic<bool> reset{false};
        std::atomic<bool> gone{false};
    };

    OutputPort() : state_(std::make_shared<State>()) {}

    static void OnShutdown(void* arg) { static_cast<State*>(arg)->gone.store(true); }

    static int OnCycle(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<State*>(arg);
        void* buffer = jack_port_get_buffer(self->port, frames);
        TakeBuffer(buffer);
        jack_midi_clear_buffer(buffer);
        if (self->maxEvent.load(std::memory_order_relaxed) == 0) {
            self->maxEvent.store(jack_midi_max_event_size(buffer));
        }
        const bool reset = self->reset.exchange(false);
        std::uint32_t size = 0;
        while (self->queue->Front(size)) {
            if (!reset) {
                auto* room = jack_midi_event_reserve(buffer, 0, size);
                if (room == nullptr) {
                    break; // the buffer is full: the rest goes in the next cycle
                }
                self->queue->ReadFront(room, size);
            }
            self->queue->Pop(size);
        }
        HandOnBuffer(buffer);
        self->cycles.fetch_add(1, std::memory_order_release);
        return 0;
    }

    // Waits until `done` holds; an error when the server stops or stalls first.
    template <class Done>
    MidiStatus WaitFor(Done&& done) {
        const auto pause = std::chrono::duration<double>(std::clamp(period_ / 8, 50e-6, 1e-3));
        auto lastProgress = Clock::now();
        std::uint64_t seen = state_->cycles.load();
        // Once the server has stopped nothing goes out, even when the queue has room.
        while (!state_->gone.load()) {
            if (done()) {
                return {};
            }
            const std::uint64_t now = state_->cycles.load();
            if (now != seen) {
                seen = now;
                lastProgress = Clock::now();
            } else if (Clock::now() - lastProgress > kStallLimit) {
                return {kMidiErrNotReady, "The JACK server has stopped processing."};
            }
            std::this_thread::sleep_for(pause);
        }
        return {kMidiErrNotReady, "The JACK server has stopped."};
    }

    std::shared_ptr<State> state_;
    jack_client_t* client_ = nullptr;
    bool active_ = false;
    double period_ = 1024.0 / 48000.0;
};

} // namespace

void SilenceJack() {
    static const bool once = [] {
        jack_set_error_function(&Quiet);
        jack_set_info_function(&Quiet);
        return true;
    }();
    (void)once;
}

Probe::Probe(const std::string& name) {
    SilenceJack();
    jack_status_t status{};
    client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (client_ != nullptr) {
        jack_on_shutdown(client_, &Probe::OnShutdown, state_.get());
    }
}

Probe::~Probe() {
    EndClient(client_, active_, state_->gone, state_);
}

bool Probe::CountCycles() {
    std::lock_guard<std::mutex> lock(activation_);
    if (!active_ && Running() &&
        jack_set_process_callback(client_, &Probe::OnCycle, state_.get()) == 0 &&
        jack_activate(client_) == 0) {
        active_ = true;
    }
    return active_;
}

double Probe::PeriodSeconds() const {
    return Running() ? PeriodOf(client_) : 1024.0 / 48000.0;
}

bool Probe::PortExists(const std::string& name) const {
    return Running() && jack_port_by_name(client_, name.c_str()) != nullptr;
}

bool Probe::FedBy(const std::string& target, const std::string& ownPrefix) const {
    if (!Running()) {
        return false;
    }
    jack_port_t* port = jack_port_by_name(client_, target.c_str());
    if (port == nullptr) {
        return false;
    }
    const char** connections = jack_port_get_all_connections(client_, port);
    bool fed = false;
    for (std::size_t i = 0; connections != nullptr && connections[i] != nullptr; ++i) {
        fed = fed || std::string(connections[i]).rfind(ownPrefix, 0) == 0;
    }
    jack_free(connections);
    return fed;
}

void Probe::OnShutdown(void* arg) {
    static_cast<State*>(arg)->gone.store(true);
}

int Probe::OnCycle(jack_nframes_t, void* arg) {
    static_cast<State*>(arg)->cycles.fetch_add(1);
    return 0;
}

void RunUnwatched(const std::function<void()>& work) {
#ifdef ORVEX_TSAN
    __tsan_ignore_thread_begin();
    try {
        work();
    } catch (...) {
        __tsan_ignore_thread_end();
        throw;
    }
    __tsan_ignore_thread_end();
#else
    work();
#endif
}

void KeepForever(std::shared_ptr<void> object) {
    static std::mutex mutex;
    static auto* kept = new std::vector<std::shared_ptr<void>>;
    std::lock_guard<std::mutex> lock(mutex);
    kept->push_back(std::move(object));
}

std::unique_ptr<MidiInputPort> OpenInput(const std::string& client, const std::string& source,
                                         MidiInputSink& sink, MidiStatus& status) {
    return InputPort::Open(client, source, sink, status);
}

std::unique_ptr<MidiOutputPort> OpenVirtualOutput(const std::string& client, MidiStatus& status) {
    return OutputPort::Open(client, status);
}

} // namespace orvex::jack
