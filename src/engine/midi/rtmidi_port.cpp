// The RtMidi back end: listing and opening ALSA and JACK ports, pacing JACK output per period.
#include "engine/midi/rtmidi_port.h"

#include "engine/midi/jack_client.h"

#include <RtMidi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace orvex {

namespace {

using Clock = std::chrono::steady_clock;

RtMidi::Api ToRtApi(RtMidiApi api) {
    switch (api) {
    case RtMidiApi::Alsa:
        return RtMidi::LINUX_ALSA;
    case RtMidiApi::Jack:
        return RtMidi::UNIX_JACK;
    default:
        return RtMidi::UNSPECIFIED;
    }
}

// RtMidi's JACK ring holds 16,384 bytes, a message takes 4 more for its length, and one byte of
// a JACK ring is never used: a longer message is dropped by RtMidi without a word.
constexpr std::size_t kJackMaxMessage = 16384 - 1 - 4;
constexpr std::size_t kJackRingBytes = 16384 - 1;
// RtMidi's JACK send waits, spinning, for room in its ring, which only its process callback
// makes: once the server is gone it would spin for ever. We write only what surely fits (what
// was written more than kJackDrainCycles cycles ago has been taken out), and give up when the
// server stops or no cycle has run for this long.
constexpr int kJackDrainCycles = 3;
constexpr auto kJackStallLimit = std::chrono::milliseconds(1000);
// What we let into the ring per JACK period, and at most at once: the ring then never fills, so
// RtMidi's writer never spins against the process thread (where bursts were lost).
constexpr double kJackBytesPerPeriod = 8192;
constexpr double kJackBurst = 4096;
// A receiver's ring takes one slot per SysEx message (128 at most by default), and a JACK client
// gets a whole period's events at once: short messages are limited too, to 96 in 1024 frames at
// 48 kHz, whatever the period.
constexpr double kJackMessagesPerSecond = 4500;
constexpr double kJackMessageBurst = 16;

// Collects RtMidi's error texts instead of letting it print or throw.
struct ErrorTrap {
    std::mutex mutex;
    std::string text;
    bool error = false;

    static void Callback(RtMidiError::Type type, const std::string& errorText, void* user) {
        auto* self = static_cast<ErrorTrap*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) {
            if (self->text.empty()) {
                self->text = errorText;
            }
            return;
        }
        self->error = true;
        self->text = errorText;
    }
    // The error since the last call, if any (warnings count when `warningsToo`).
    bool Take(std::string& out, bool warningsToo = false) {
        std::lock_guard<std::mutex> lock(mutex);
        const bool had = error || (warningsToo && !text.empty());
        out = text;
        text.clear();
        error = false;
        return had;
    }
};

bool AlsaUsable() {
    return ::access("/dev/snd/seq", R_OK | W_OK) == 0;
}

bool Compiled(RtMidi::Api api) {
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), api) != apis.end();
}

std::string OwnPrefix(const std::string& clientName) {
    return clientName + "-" + std::to_string(::getpid());
}

// ALSA names end in " client:port" numbers that change from run to run; they are left out.
std::string StableName(RtMidiApi api, const std::string& raw) {
    if (api != RtMidiApi::Alsa) {
        return raw;
    }
    const auto space = raw.rfind(' ');
    if (space == std::string::npos) {
        return raw;
    }
    const std::string tail = raw.substr(space + 1);
    const auto colon = tail.find(':');
    const bool numbers = colon != std::string::npos && colon > 0 && colon + 1 < tail.size() &&
                         tail.find_first_not_of("0123456789:") == std::string::npos;
    return numbers ? raw.substr(0, space) : raw;
}

template <class Port>
std::vector<std::string> ListPorts(Port& port, RtMidiApi api, const std::string& ownPrefix) {
    std::vector<std::string> names;
    const unsigned n = port.getPortCount();
    for (unsigned i = 0; i < n; ++i) {
        const std::string name = StableName(api, port.getPortName(i));
        if (name.empty() || name.rfind(ownPrefix, 0) == 0) {
            continue;
        }
        names.push_back(name);
    }
    return names;
}

template <class Port>
int FindPort(Port& port, RtMidiApi api, const std::string& wanted) {
    const unsigned n = port.getPortCount();
    for (unsigned i = 0; i < n; ++i) {
        if (StableName(api, port.getPortName(i)) == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void OnRtMidiInput(double, std::vector<unsigned char>* message, void* user) {
    if (message != nullptr && !message->empty()) {
        static_cast<MidiInputSink*>(user)->OnMidiBytes(ByteView(message->data(), message->size()));
    }
}

class RtInputPort : public MidiInputPort {
public:
    RtInputPort(RtMidiApi api, std::unique_ptr<RtMidiIn> in, std::unique_ptr<ErrorTrap> trap,
                std::string source, std::shared_ptr<jack::Probe> probe)
        : api_(api), in_(std::move(in)), trap_(std::move(trap)), source_(std::move(source)),
          probe_(std::move(probe)) {}
    ~RtInputPort() override {
        // Deleting the RtMidiIn closes its client, so no callback runs once we return.
        in_->cancelCallback();
        if (api_ == RtMidiApi::Jack && probe_ && !probe_->Running()) {
            jack::Abandon(std::move(in_));
        }
        in_.reset();
    }
    bool StillThere() override {
        if (source_.empty()) {
            return true; // a port of our own that others connect to
        }
        if (api_ == RtMidiApi::Jack && probe_) {
            return probe_->PortExists(source_);
        }
        return FindPort(*in_, api_, source_) >= 0;
    }

private:
    RtMidiApi api_;
    std::unique_ptr<RtMidiIn> in_;
    std::unique_ptr<ErrorTrap> trap_;
    std::string source_;
    std::shared_ptr<jack::Probe> probe_;
};

class RtOutputPort : public MidiOutputPort {
public:
    RtOutputPort(RtMidiApi api, std::unique_ptr<RtMidiOut> out, std::unique_ptr<ErrorTrap> trap,
                 std::string target, std::shared_ptr<jack::Probe> probe, std::string ownPrefix = {})
        : api_(api), out_(std::move(out)), trap_(std::move(trap)), target_(std::move(target)),
          probe_(std::move(probe)), ownPrefix_(std::move(ownPrefix)) {
        if (api_ == RtMidiApi::Jack) {
            const double period = probe_ ? probe_->PeriodSeconds() : 1024.0 / 48000.0;
            period_ = period;
            rate_ = kJackBytesPerPeriod / period;
            tokens_ = kJackBurst;
            messageTokens_ = kJackMessageBurst;
            lastRefill_ = Clock::now();
        }
    }
    ~RtOutputPort() override {
        // What was handed over last is still in RtMidi's ring until the next period or two;
        // closing the client now would lose it.
        if (api_ == RtMidiApi::Jack && sentAny_ && probe_ && probe_->Running()) {
            std::this_thread::sleep_until(lastSend_ +
                                          std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(3 * period_)));
        }
        if (api_ == RtMidiApi::Jack && probe_ && !probe_->Running()) {
            jack::Abandon(std::move(out_));
        }
        out_.reset();
    }

    MidiStatus Send(ByteView message) override {
        if (message.empty()) {
            return {};
        }
        if (api_ == RtMidiApi::Jack) {
            if (message.size() > kJackMaxMessage) {
                return {kMidiErrTooLong, "The message of " + std::to_string(message.size()) +
                                             " bytes is longer than the " +
                                             std::to_string(kJackMaxMessage) +
                                             " bytes a JACK MIDI port can carry at once."};
            }
            WaitForRoom(static_cast<double>(message.size()));
            if (MidiStatus ring = WaitForRing(message.size() + 4); !ring.Ok()) {
                return ring;
            }
        }
        try {
            jack::RunUnwatched([&] { out_->sendMessage(message.data(), message.size()); });
        } catch (const RtMidiError& e) {
            return {kMidiErrUnspecified, e.getMessage()};
        }
        lastSend_ = Clock::now();
        sentAny_ = true;
        if (api_ == RtMidiApi::Jack && probe_) {
            inRing_.push_back({probe_->Cycles(), message.size() + 4});
            ringBytes_ += message.size() + 4;
        }
        std::string text;
        if (trap_->Take(text)) {
            return {kMidiErrUnspecified, text};
        }
        return {};
    }
    bool KeepsWireTime() const override { return true; }
    bool StillThere() override {
        if (target_.empty()) {
            // A port of our own is there as long as its server runs.
            return api_ != RtMidiApi::Jack || !probe_ || probe_->Running();
        }
        if (api_ == RtMidiApi::Jack && probe_) {
            return ownPrefix_.empty() ? probe_->PortExists(target_)
                                      : probe_->FedBy(target_, ownPrefix_);
        }
        return FindPort(*out_, api_, target_) >= 0;
    }

private:
    struct Written {
        std::uint64_t cycle;
        std::size_t bytes;
    };

    // Waits until `bytes` surely fit into RtMidi's ring; an error when the server has stopped or
    // stalled (then nothing is handed to RtMidi, which would never return).
    MidiStatus WaitForRing(std::size_t bytes) {
        if (!probe_ || !probe_->CountCycles()) {
            return {kMidiErrNotReady, "The JACK server has stopped."};
        }
        auto lastProgress = Clock::now();
        std::uint64_t seen = probe_->Cycles();
        while (true) {
            if (!probe_->Running()) {
                return {kMidiErrNotReady, "The JACK server has stopped."};
            }
            const std::uint64_t now = probe_->Cycles();
            while (!inRing_.empty() && now - inRing_.front().cycle >= kJackDrainCycles) {
                ringBytes_ -= inRing_.front().bytes;
                inRing_.pop_front();
            }
            if (ringBytes_ + bytes <= kJackRingBytes) {
                return {};
            }
            if (now != seen) {
                seen = now;
                lastProgress = Clock::now();
            } else if (Clock::now() - lastProgress > kJackStallLimit) {
                return {kMidiErrNotReady, "The JACK server has stopped processing."};
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    // Two token buckets: `rate_` bytes and kJackMessagesPerSecond messages a second, at most
    // kJackBurst bytes and kJackMessageBurst messages ahead (a message larger than the burst
    // waits for a full bucket and goes alone; later ones wait for what it took).
    void WaitForRoom(double bytes) {
        const double need = std::min(bytes, kJackBurst);
        while (true) {
            const auto now = Clock::now();
            const double elapsed = std::chrono::duration<double>(now - lastRefill_).count();
            tokens_ = std::min(kJackBurst, tokens_ + rate_ * elapsed);
            messageTokens_ =
                std::min(kJackMessageBurst, messageTokens_ + kJackMessagesPerSecond * elapsed);
            lastRefill_ = now;
            if (tokens_ >= need && messageTokens_ >= 1) {
                tokens_ -= bytes;
                messageTokens_ -= 1;
                return;
            }
            const double wait =
                std::max(tokens_ >= need ? 0.0 : (need - tokens_) / rate_,
                         messageTokens_ >= 1 ? 0.0 : (1 - messageTokens_) / kJackMessagesPerSecond);
            std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
    }

    RtMidiApi api_;
    std::unique_ptr<RtMidiOut> out_;
    std::unique_ptr<ErrorTrap> trap_;
    std::string target_;
    std::shared_ptr<jack::Probe> probe_;
    std::string ownPrefix_; // how the names of this program's clients begin
    double rate_ = 0;
    double tokens_ = 0;
    double messageTokens_ = 0;
    Clock::time_point lastRefill_;
    double period_ = 1024.0 / 48000.0;
    Clock::time_point lastSend_;
    bool sentAny_ = false;
    std::deque<Written> inRing_; // what may still be in RtMidi's ring
    std::size_t ringBytes_ = 0;
};

struct ApiLists {
    RtMidiApi api;
    std::unique_ptr<ErrorTrap> trap;
    std::unique_ptr<RtMidiIn> in;   // lists the ports we can read from
    std::unique_ptr<RtMidiOut> out; // lists the ports we can write to
    std::shared_ptr<jack::Probe> probe;
};

std::unique_ptr<RtMidiIn> MakeIn(RtMidiApi api, const std::string& client, ErrorTrap& trap) {
    try {
        auto in = std::make_unique<RtMidiIn>(ToRtApi(api), client);
        in->setErrorCallback(&ErrorTrap::Callback, &trap);
        return in;
    } catch (const RtMidiError& e) {
        trap.Callback(RtMidiError::DRIVER_ERROR, e.getMessage(), &trap);
        return nullptr;
    }
}

std::unique_ptr<RtMidiOut> MakeOut(RtMidiApi api, const std::string& client, ErrorTrap& trap) {
    try {
        auto out = std::make_unique<RtMidiOut>(ToRtApi(api), client);
        out->setErrorCallback(&ErrorTrap::Callback, &trap);
        return out;
    } catch (const RtMidiError& e) {
        trap.Callback(RtMidiError::DRIVER_ERROR, e.getMessage(), &trap);
        return nullptr;
    }
}

class RtBackend : public MidiBackend {
public:
    ~RtBackend() override {
        for (ApiLists& a : apis_) {
            if (a.api == RtMidiApi::Jack && a.probe && !a.probe->Running()) {
                jack::Abandon(std::move(a.in));
                jack::Abandon(std::move(a.out));
            }
        }
    }

    RtBackend(const std::string& clientName, RtMidiApi only)
        : prefix_(OwnPrefix(clientName)), only_(only) {
        if (Compiled(RtMidi::LINUX_ALSA) && AlsaUsable() && only != RtMidiApi::Jack) {
            AddLists(RtMidiApi::Alsa, nullptr);
        }
        RefreshJack();
    }

    // Each listing looks at JACK again: its server may start after the program, or stop.
    std::vector<std::string> InputNames() override {
        RefreshJack();
        std::vector<std::string> names;
        for (ApiLists& a : apis_) {
            const auto more = ListPorts(*a.in, a.api, prefix_);
            names.insert(names.end(), more.begin(), more.end());
        }
        return names;
    }

    std::vector<std::string> OutputNames() override {
        RefreshJack();
        std::vector<std::string> names;
        for (ApiLists& a : apis_) {
            const auto more = ListPorts(*a.out, a.api, prefix_);
            names.insert(names.end(), more.begin(), more.end());
        }
        return names;
    }

    std::unique_ptr<MidiInputPort> OpenInput(const std::string& name, MidiInputSink& sink,
                                             MidiStatus& status) override {
        for (ApiLists& a : apis_) {
            if (FindPort(*a.in, a.api, name) < 0) {
                continue;
            }
            if (a.api == RtMidiApi::Jack) {
                return jack::OpenInput(prefix_ + "-in", name, sink, status);
            }
            auto trap = std::make_unique<ErrorTrap>();
            auto in = MakeIn(a.api, prefix_ + "-in", *trap);
            std::string text;
            if (!in) {
                trap->Take(text, true);
                status = {kMidiErrNotReady, text};
                return nullptr;
            }
            const int index = FindPort(*in, a.api, name);
            if (index < 0) {
                status = {kMidiErrPortGone, {}};
                return nullptr;
            }
            in->ignoreTypes(false, false, false);
            in->setCallback(&OnRtMidiInput, &sink);
            in->openPort(static_cast<unsigned>(index), "in");
            if (trap->Take(text) || !in->isPortOpen()) {
                status = {kMidiErrNotReady, text};
                return nullptr;
            }
            return std::make_unique<RtInputPort>(a.api, std::move(in), std::move(trap), name,
                                                 a.probe);
        }
        status = {kMidiErrPortGone, {}};
        return nullptr;
    }

    std::unique_ptr<MidiOutputPort> OpenOutput(const std::string& name,
                                               MidiStatus& status) override {
        for (ApiLists& a : apis_) {
            if (FindPort(*a.out, a.api, name) < 0) {
                continue;
            }
            auto trap = std::make_unique<ErrorTrap>();
            auto out = MakeOut(a.api, prefix_ + "-out", *trap);
            std::string text;
            if (!out) {
                trap->Take(text, true);
                status = {kMidiErrNotReady, text};
                return nullptr;
            }
            const int index = FindPort(*out, a.api, name);
            if (index < 0) {
                status = {kMidiErrPortGone, {}};
                return nullptr;
            }
            out->openPort(static_cast<unsigned>(index), "out");
            if (trap->Take(text) || !out->isPortOpen()) {
                status = {kMidiErrNotReady, text};
                return nullptr;
            }
            return std::make_unique<RtOutputPort>(a.api, std::move(out), std::move(trap), name,
                                                  a.probe, prefix_);
        }
        status = {kMidiErrPortGone, {}};
        return nullptr;
    }

private:
    void AddLists(RtMidiApi api, std::shared_ptr<jack::Probe> probe) {
        ApiLists lists;
        lists.api = api;
        lists.trap = std::make_unique<ErrorTrap>();
        lists.in = MakeIn(api, prefix_ + "-list", *lists.trap);
        lists.out = MakeOut(api, prefix_ + "-list", *lists.trap);
        lists.probe = std::move(probe);
        if (lists.in && lists.out) {
            apis_.push_back(std::move(lists));
        }
    }

    // Keeps the JACK lists while their server runs; otherwise drops them (their clients kept,
    // as a dead server's must be) and takes a server that runs now. The probe that finds a
    // server running is kept: each client costs a round trip.
    void RefreshJack() {
        if (!Compiled(RtMidi::UNIX_JACK) || only_ == RtMidiApi::Alsa) {
            return;
        }
        const auto jack = std::find_if(apis_.begin(), apis_.end(),
                                       [](const ApiLists& a) { return a.api == RtMidiApi::Jack; });
        if (jack != apis_.end()) {
            if (jack->probe && jack->probe->Running()) {
                return;
            }
            jack::Abandon(std::move(jack->in));
            jack::Abandon(std::move(jack->out));
            apis_.erase(jack);
        }
        auto probe = std::make_shared<jack::Probe>(prefix_ + "-probe");
        if (probe->Running()) {
            AddLists(RtMidiApi::Jack, std::move(probe));
        }
    }

    std::string prefix_;
    RtMidiApi only_;
    std::vector<ApiLists> apis_;
};

} // namespace

bool ParseRtMidiApi(const std::string& text, RtMidiApi& api) {
    if (text == "alsa") {
        api = RtMidiApi::Alsa;
        return true;
    }
    if (text == "jack") {
        api = RtMidiApi::Jack;
        return true;
    }
    return false;
}

std::vector<RtMidiApi> UsableRtMidiApis() {
    std::vector<RtMidiApi> apis;
    if (Compiled(RtMidi::LINUX_ALSA) && AlsaUsable()) {
        apis.push_back(RtMidiApi::Alsa);
    }
    if (Compiled(RtMidi::UNIX_JACK)) {
        jack::Probe probe("orvex-" + std::to_string(::getpid()) + "-check");
        if (probe.Running()) {
            apis.push_back(RtMidiApi::Jack);
        }
    }
    return apis;
}

std::unique_ptr<MidiBackend> MakeRtMidiBackend(const std::string& clientName, RtMidiApi api) {
    return std::make_unique<RtBackend>(clientName, api);
}

namespace {

bool ApiUsable(RtMidiApi api, MidiStatus& status) {
    const auto apis = UsableRtMidiApis();
    if (std::find(apis.begin(), apis.end(), api) == apis.end()) {
        status = {kMidiErrNotReady, api == RtMidiApi::Jack
                                        ? "No JACK server is running."
                                        : "The ALSA sequencer (/dev/snd/seq) is not available."};
        return false;
    }
    return true;
}

} // namespace

std::string CheckClientName(const std::string& client) {
    if (client.empty()) {
        return "the name is empty";
    }
    if (client.find(':') != std::string::npos) {
        return "'" + client + "' holds a ':', which separates client and port in a port's name";
    }
    // JACK's limit counts the terminating NUL; ALSA's is the same 64 bytes.
    const std::size_t longest =
        static_cast<std::size_t>(jack_client_name_size()) - 1 - std::string("-probe").size();
    if (client.size() > longest) {
        return "'" + client + "' is " + std::to_string(client.size()) +
               " bytes long; a client name here can have at most " + std::to_string(longest);
    }
    return {};
}

std::unique_ptr<MidiInputPort> OpenRtMidiVirtualInput(RtMidiApi api, const std::string& client,
                                                      MidiInputSink& sink, MidiStatus& status) {
    if (!ApiUsable(api, status)) {
        return nullptr;
    }
    auto trap = std::make_unique<ErrorTrap>();
    auto in = MakeIn(api, client + "-in", *trap);
    std::string text;
    if (!in) {
        trap->Take(text, true);
        status = {kMidiErrNotReady, text};
        return nullptr;
    }
    in->ignoreTypes(false, false, false);
    in->setCallback(&OnRtMidiInput, &sink);
    in->openVirtualPort("in");
    if (trap->Take(text)) {
        status = {kMidiErrNotReady, text};
        return nullptr;
    }
    return std::make_unique<RtInputPort>(api, std::move(in), std::move(trap), std::string(),
                                         nullptr);
}

std::unique_ptr<MidiOutputPort> OpenRtMidiVirtualOutput(RtMidiApi api, const std::string& client,
                                                        MidiStatus& status) {
    if (!ApiUsable(api, status)) {
        return nullptr;
    }
    if (api == RtMidiApi::Jack) {
        // Our own port, which passes on as much as the port buffer takes each cycle.
        return jack::OpenVirtualOutput(client, status);
    }
    auto trap = std::make_unique<ErrorTrap>();
    auto out = MakeOut(api, client + "-out", *trap);
    std::string text;
    if (!out) {
        trap->Take(text, true);
        status = {kMidiErrNotReady, text};
        return nullptr;
    }
    out->openVirtualPort("out");
    if (trap->Take(text)) {
        status = {kMidiErrNotReady, text};
        return nullptr;
    }
    return std::make_unique<RtOutputPort>(api, std::move(out), std::move(trap), std::string(),
                                          nullptr);
}

} // namespace orvex
