// orvex-full-speed-peer: a JACK client that answers a data request with the virtual JV-2080's
// memory at JACK's full speed, as a sequencer replaying a dump or another librarian on the same
// server sends: every cycle it writes as many whole messages as the port buffer takes.
//
// Ports as orvex-sim's: NAME-in:in takes requests, NAME-out:out sends the answers. A request is
// answered once it has arrived whole; a second one waits for the first answer to have gone.
// Ends on SIGINT or SIGTERM, or when the server stops.
#include "engine/instrument/virtual_jv2080.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace orvex;

std::atomic<bool> gStop{false};

void OnSignal(int) {
    gStop.store(true);
}

// What the process callbacks share with the main thread. Requests come in through a byte queue
// (one producer, one consumer); an answer goes out through `answer`, which the main thread fills
// while `sending` is false and the output callback empties while it is true.
struct Peer {
    jack_port_t* in = nullptr;
    jack_port_t* out = nullptr;
    std::atomic<bool> gone{false};

    static constexpr std::size_t kQueue = 1 << 16;
    std::vector<std::uint8_t> queue = std::vector<std::uint8_t>(kQueue);
    std::atomic<std::size_t> head{0}; // written by the input callback
    std::atomic<std::size_t> tail{0}; // read by the main thread

    Bytes answer;                  // messages back to back
    std::vector<std::size_t> ends; // end offset of each message in `answer`
    std::size_t next = 0;          // first message not yet written
    std::atomic<bool> sending{false};
    std::uint32_t cycles = 0; // cycles the current answer has taken so far
    // Cycles the server ran late (a client not done in time): what a reader lost then is the
    // server's doing, not the reader's.
    std::atomic<std::uint32_t> xruns{0};
    std::atomic<std::uint32_t> allXruns{0};
};

int OnXrun(void* arg) {
    static_cast<Peer*>(arg)->xruns.fetch_add(1);
    static_cast<Peer*>(arg)->allXruns.fetch_add(1);
    return 0;
}

void Quiet(const char*) {}

int OnInput(jack_nframes_t frames, void* arg) {
    auto* peer = static_cast<Peer*>(arg);
    void* buffer = jack_port_get_buffer(peer->in, frames);
    const jack_nframes_t n = jack_midi_get_event_count(buffer);
    std::size_t head = peer->head.load(std::memory_order_relaxed);
    const std::size_t tail = peer->tail.load(std::memory_order_acquire);
    for (jack_nframes_t k = 0; k < n; ++k) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, k) != 0) {
            continue;
        }
        for (std::size_t b = 0; b < event.size && head - tail < Peer::kQueue; ++b) {
            peer->queue[head % Peer::kQueue] = event.buffer[b];
            ++head;
        }
    }
    peer->head.store(head, std::memory_order_release);
    return 0;
}

int OnOutput(jack_nframes_t frames, void* arg) {
    auto* peer = static_cast<Peer*>(arg);
    void* buffer = jack_port_get_buffer(peer->out, frames);
    jack_midi_clear_buffer(buffer);
    if (!peer->sending.load(std::memory_order_acquire)) {
        return 0;
    }
    ++peer->cycles;
    while (peer->next < peer->ends.size()) {
        const std::size_t start = peer->next == 0 ? 0 : peer->ends[peer->next - 1];
        const std::size_t size = peer->ends[peer->next] - start;
        if (jack_midi_event_write(buffer, 0, peer->answer.data() + start, size) != 0) {
            break; // the port buffer is full: the rest goes in the next cycles
        }
        ++peer->next;
    }
    if (peer->next == peer->ends.size()) {
        peer->sending.store(false, std::memory_order_release);
    }
    return 0;
}

void OnShutdown(void* arg) {
    static_cast<Peer*>(arg)->gone.store(true);
}

jack_client_t* OpenClient(const std::string& name, Peer& peer) {
    jack_status_t status{};
    jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (client != nullptr) {
        jack_on_shutdown(client, &OnShutdown, &peer);
    }
    return client;
}

} // namespace

int main(int argc, char** argv) {
    std::string name = "orvex-peer";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--name" && i + 1 < argc) {
            name = argv[++i];
        } else {
            std::fprintf(stderr, "Usage: orvex-full-speed-peer [--name NAME]\n");
            return 2;
        }
    }
    // libjack says on standard error each time the port buffer is full, which is the point here.
    jack_set_error_function(&Quiet);
    Peer peer;
    jack_client_t* inClient = OpenClient(name + "-in", peer);
    jack_client_t* outClient = OpenClient(name + "-out", peer);
    if (inClient == nullptr || outClient == nullptr) {
        std::fprintf(stderr, "orvex-full-speed-peer: no JACK server is running\n");
        return 1;
    }
    peer.in = jack_port_register(inClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    peer.out = jack_port_register(outClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (peer.in == nullptr || peer.out == nullptr ||
        jack_set_process_callback(inClient, &OnInput, &peer) != 0 ||
        jack_set_process_callback(outClient, &OnOutput, &peer) != 0 ||
        jack_set_xrun_callback(outClient, &OnXrun, &peer) != 0 || jack_activate(inClient) != 0 ||
        jack_activate(outClient) != 0) {
        std::fprintf(stderr, "orvex-full-speed-peer: the ports cannot be made\n");
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::fprintf(stderr, "orvex-full-speed-peer: ready: read from %s-out:out, write to %s-in:in\n",
                 name.c_str(), name.c_str());

    VirtualJv2080 jv(InstrumentOptions{0x10, 0, Pacing::Unthrottled(), {}});
    std::vector<TimedMessage> waiting;
    Bytes incoming;
    bool reported = false; // an answer went out and its cycles are still to be told
    while (!gStop.load() && !peer.gone.load()) {
        const std::size_t head = peer.head.load(std::memory_order_acquire);
        std::size_t tail = peer.tail.load(std::memory_order_relaxed);
        incoming.clear();
        for (; tail != head; ++tail) {
            incoming.push_back(peer.queue[tail % Peer::kQueue]);
        }
        peer.tail.store(tail, std::memory_order_release);
        if (!incoming.empty()) {
            jv.Receive(incoming, SimTime{0});
            std::vector<TimedMessage> more = jv.TakeAll();
            for (TimedMessage& m : more) {
                waiting.push_back(std::move(m));
            }
        }
        if (reported && !peer.sending.load(std::memory_order_acquire)) {
            // The cycles an answer took at this period: what the port can carry at best.
            const double period = static_cast<double>(jack_get_buffer_size(outClient)) /
                                  static_cast<double>(jack_get_sample_rate(outClient));
            std::fprintf(stderr,
                         "orvex-full-speed-peer: %zu bytes sent in %u cycles, %.3f s, %u late "
                         "cycles of the server\n",
                         peer.answer.size(), peer.cycles, peer.cycles * period,
                         peer.xruns.exchange(0));
            reported = false;
        }
        if (!waiting.empty() && !peer.sending.load(std::memory_order_acquire)) {
            peer.answer.clear();
            peer.ends.clear();
            for (const TimedMessage& m : waiting) {
                peer.answer.insert(peer.answer.end(), m.bytes.begin(), m.bytes.end());
                peer.ends.push_back(peer.answer.size());
            }
            waiting.clear();
            peer.next = 0;
            peer.cycles = 0;
            peer.xruns.store(0);
            reported = true;
            peer.sending.store(true, std::memory_order_release);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // What was handed over goes out before the ports close.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!peer.gone.load() && peer.sending.load() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::fprintf(stderr, "orvex-full-speed-peer: the server ran late %u times in all\n",
                 peer.allXruns.load());
    if (!peer.gone.load()) {
        jack_deactivate(inClient);
        jack_deactivate(outClient);
        jack_client_close(inClient);
        jack_client_close(outClient);
    }
    return peer.gone.load() ? 2 : 0;
}
