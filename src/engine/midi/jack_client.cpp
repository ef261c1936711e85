// Our own JACK clients: the probe, input from a port, and an output port of our own.
#include "engine/midi/jack_client.h"

#include <jack/midiport.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <semaphore.h>
#include <thread>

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
        jack_status_t js{};
        port->client_ = jack_client_open(client.c_str(), JackNoStartServer, &js);
        if (port->client_ == nullptr) {
            status = {kMidiErrNotReady, "No JACK server is running."};
            return nullptr;
        }
        jack_on_shutdown(port->client_, &InputPort::OnShutdown, port.get());
        // Whatever one cycle can carry, for as many cycles as the reader may fall behind.
        const double period = PeriodOf(port->client_);
        const int cycles =
            std::max(kInputCycles, static_cast<int>(std::ceil(kInputSeconds / period)));
        try {
            port->queue_ = std::make_unique<ByteQueue>(PortBufferBytes(port->client_) *
                                                       static_cast<std::size_t>(cycles));
            port->scratch_.resize(port->queue_->Capacity());
        } catch (const std::bad_alloc&) {
            status = {kMidiErrNoMemory, {}};
            return nullptr;
        }
        port->port_ =
            jack_port_register(port->client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (port->port_ == nullptr ||
            jack_set_process_callback(port->client_, &InputPort::OnCycle, port.get()) != 0) {
            status = {kMidiErrNotReady, "The JACK input port cannot be made."};
            return nullptr;
        }
        port->drain_ = std::thread([p = port.get()] { p->Drain(); });
        if (jack_activate(port->client_) != 0) {
            status = {kMidiErrNotReady, "The JACK input port cannot be made."};
            return nullptr;
        }
        port->active_ = true;
        if (jack_connect(port->client_, source.c_str(), jack_port_name(port->port_)) != 0) {
            status = {kMidiErrPortGone, {}};
            return nullptr;
        }
        return port;
    }

    ~InputPort() override {
        if (client_ != nullptr && !gone_.load() && active_) {
            jack_deactivate(client_); // no callback runs once it returns
        }
        if (drain_.joinable()) {
            stop_.store(true);
            ::sem_post(&ready_);
            drain_.join();
        }
        if (client_ != nullptr) {
            if (gone_.load()) {
                KeepForever(std::shared_ptr<void>(client_, [](void*) {}));
            } else {
                jack_client_close(client_);
            }
        }
        ::sem_destroy(&ready_);
    }

    bool StillThere() override {
        return !gone_.load() && jack_port_by_name(client_, source_.c_str()) != nullptr;
    }

private:
    InputPort(std::string source, MidiInputSink& sink) : source_(std::move(source)), sink_(sink) {
        ::sem_init(&ready_, 0, 0);
    }

    static void OnShutdown(void* arg) {
        auto* self = static_cast<InputPort*>(arg);
        self->gone_.store(true);
        ::sem_post(&self->ready_);
    }

    static int OnCycle(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<InputPort*>(arg);
        void* buffer = jack_port_get_buffer(self->port_, frames);
        const jack_nframes_t n = jack_midi_get_event_count(buffer);
        bool any = false;
        for (jack_nframes_t k = 0; k < n; ++k) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, k) != 0 || event.size == 0) {
                continue;
            }
            // After a loss nothing more is kept: the reader's ring is made anew first.
            if (self->lost_.load(std::memory_order_relaxed) > 0 ||
                !self->queue_->Push(event.buffer, static_cast<std::uint32_t>(event.size))) {
                self->lost_.fetch_add(event.size, std::memory_order_relaxed);
            }
            any = true;
        }
        if (any) {
            ::sem_post(&self->ready_);
        }
        return 0;
    }

    // The thread that hands what arrived to the sink.
    void Drain() {
        while (!stop_.load()) {
            ::sem_wait(&ready_);
            std::uint32_t size = 0;
            while (!stop_.load() && !Lost() && queue_->Front(size)) {
                const std::uint8_t* bytes = queue_->FrontInPlace(size);
                if (bytes == nullptr) {
                    queue_->ReadFront(scratch_.data(), size);
                    bytes = scratch_.data();
                }
                Deliver(bytes, size);
                queue_->Pop(size);
            }
            if (Lost() && !toldLost_) {
                // The reader starts anew after a loss: what is still queued goes with it.
                toldLost_ = true;
                sink_.OnInputLost(lost_.load(std::memory_order_relaxed));
            }
            while (toldLost_ && queue_->Front(size)) {
                queue_->Pop(size);
            }
        }
    }

    bool Lost() const { return lost_.load(std::memory_order_relaxed) > 0; }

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
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    bool active_ = false;
    std::atomic<bool> gone_{false};
    std::unique_ptr<ByteQueue> queue_;
    std::vector<std::uint8_t> scratch_; // a record that wraps round the queue's end
    std::atomic<std::uint64_t> lost_{0};
    bool toldLost_ = false;
    std::atomic<bool> stop_{false};
    sem_t ready_{};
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
        jack_status_t js{};
        port->client_ = jack_client_open((client + "-out").c_str(), JackNoStartServer, &js);
        if (port->client_ == nullptr) {
            status = {kMidiErrNotReady, "No JACK server is running."};
            return nullptr;
        }
        jack_on_shutdown(port->client_, &OutputPort::OnShutdown, port.get());
        port->period_ = PeriodOf(port->client_);
        try {
            port->queue_ =
                std::make_unique<ByteQueue>(PortBufferBytes(port->client_) * kOutputBuffers);
        } catch (const std::bad_alloc&) {
            status = {kMidiErrNoMemory, {}};
            return nullptr;
        }
        port->port_ =
            jack_port_register(port->client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (port->port_ == nullptr ||
            jack_set_process_callback(port->client_, &OutputPort::OnCycle, port.get()) != 0 ||
            jack_activate(port->client_) != 0) {
            status = {kMidiErrNotReady, "The JACK output port cannot be made."};
            return nullptr;
        }
        port->active_ = true;
        return port;
    }

    ~OutputPort() override {
        if (client_ != nullptr && gone_.load()) {
            KeepForever(std::shared_ptr<void>(client_, [](void*) {}));
            return;
        }
        if (client_ == nullptr) {
            return;
        }
        if (active_) {
            // What was handed over goes out first: the queue empties, and one more cycle passes
            // the last buffer on.
            if (WaitFor([&] { return queue_->Empty(); }).Ok()) {
                const std::uint64_t emptied = cycles_.load();
                (void)WaitFor([&] { return cycles_.load() > emptied; });
            }
            jack_deactivate(client_);
        }
        jack_client_close(client_);
    }

    MidiStatus Send(ByteView message) override {
        if (message.empty()) {
            return {};
        }
        if (MidiStatus first = WaitFor([&] { return maxEvent_.load() > 0; }); !first.Ok()) {
            return first;
        }
        const std::size_t longest = std::min(maxEvent_.load(), queue_->Capacity() - 4);
        if (message.size() > longest) {
            return {kMidiErrTooLong, "The message of " + std::to_string(message.size()) +
                                         " bytes is longer than the " + std::to_string(longest) +
                                         " bytes a JACK MIDI port can carry at once."};
        }
        const auto size = static_cast<std::uint32_t>(message.size());
        return WaitFor([&] { return queue_->Push(message.data(), size); });
    }
    bool KeepsWireTime() const override { return true; }
    MidiStatus Reset() override {
        reset_.store(true);
        return {};
    }
    bool StillThere() override { return !gone_.load(); }
    int Connections() override { return gone_.load() ? -1 : jack_port_connected(port_); }

private:
    OutputPort() = default;

    static void OnShutdown(void* arg) { static_cast<OutputPort*>(arg)->gone_.store(true); }

    static int OnCycle(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<OutputPort*>(arg);
        void* buffer = jack_port_get_buffer(self->port_, frames);
        jack_midi_clear_buffer(buffer);
        if (self->maxEvent_.load(std::memory_order_relaxed) == 0) {
            self->maxEvent_.store(jack_midi_max_event_size(buffer));
        }
        const bool reset = self->reset_.exchange(false);
        std::uint32_t size = 0;
        while (self->queue_->Front(size)) {
            if (!reset) {
                auto* room = jack_midi_event_reserve(buffer, 0, size);
                if (room == nullptr) {
                    break; // the buffer is full: the rest goes in the next cycle
                }
                self->queue_->ReadFront(room, size);
            }
            self->queue_->Pop(size);
        }
        self->cycles_.fetch_add(1, std::memory_order_release);
        return 0;
    }

    // Waits until `done` holds; an error when the server stops or stalls first.
    template <class Done>
    MidiStatus WaitFor(Done&& done) {
        const auto pause = std::chrono::duration<double>(std::clamp(period_ / 8, 50e-6, 1e-3));
        auto lastProgress = Clock::now();
        std::uint64_t seen = cycles_.load();
        while (!done()) {
            if (gone_.load()) {
                return {kMidiErrNotReady, "The JACK server has stopped."};
            }
            const std::uint64_t now = cycles_.load();
            if (now != seen) {
                seen = now;
                lastProgress = Clock::now();
            } else if (Clock::now() - lastProgress > kStallLimit) {
                return {kMidiErrNotReady, "The JACK server has stopped processing."};
            }
            std::this_thread::sleep_for(pause);
        }
        return {};
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    bool active_ = false;
    double period_ = 1024.0 / 48000.0;
    std::unique_ptr<ByteQueue> queue_;
    std::atomic<std::size_t> maxEvent_{0}; // what one event in an empty buffer can hold
    std::atomic<std::uint64_t> cycles_{0};
    std::atomic<bool> reset_{false};
    std::atomic<bool> gone_{false};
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
        jack_on_shutdown(client_, &Probe::OnShutdown, this);
    }
}

Probe::~Probe() {
    if (client_ != nullptr && !gone_.load()) {
        if (active_) {
            jack_deactivate(client_);
        }
        jack_client_close(client_);
    }
}

bool Probe::CountCycles() {
    std::lock_guard<std::mutex> lock(activation_);
    if (!active_ && Running() && jack_set_process_callback(client_, &Probe::OnCycle, this) == 0 &&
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
    static_cast<Probe*>(arg)->gone_.store(true);
}

int Probe::OnCycle(jack_nframes_t, void* arg) {
    static_cast<Probe*>(arg)->cycles_.fetch_add(1);
    return 0;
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
