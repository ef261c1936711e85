// SysEx extraction from MIDI files next to `cat`, in the same run on the same files, for events
// of three shapes: 12-byte messages (the worst case for per-event cost), 140-byte DT1 tone
// messages and 1000-byte messages, and for a 16-track song (format 1: notes, controllers, pitch
// bends and program changes with running status, a few SysEx messages in every track). The file
// benchmarks copy IN to OUT in both cases (ours writes the SysEx file, cat the same bytes again),
// so their ratio is the cost of understanding the file. The same for `to-midi`'s writer on a
// SysEx file of 11-byte messages (to_midi/...). The memory benchmarks put the event walk next to
// the byte scan the extractor used before (and still uses for broken files), on the same bytes.
//
// Files of 64 MiB are made in ORVEX_BENCH_DIR, by default a fresh folder in /dev/shm, and removed
// at the end. Names follow GROUP/IMPLEMENTATION/SHAPE for bench/run-all's table.
#include "engine/files/midi_file.h"
#include "midi_bench.h"
#include "support/midi_bytes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using orvex::Bytes;

constexpr int kShapes[] = {12, 140, 1000};
constexpr std::size_t kFileSize = std::size_t{64} << 20;
fs::path gDir;

using orvex::bench::QuietDialogs;

std::string InPath(int shape) {
    return (gDir / ("sysex" + std::to_string(shape) + ".mid")).string();
}

// A format-0 file of SysEx events of `shape` bytes (F0 to F7), 10 ticks apart.
Bytes MakeMidiFile(int shape) {
    Bytes events{0x00, 0xFF, 0x03, 0x05, 'b', 'e', 'n', 'c', 'h'};
    const std::size_t body = static_cast<std::size_t>(shape) - 1;
    std::uint8_t n = 0;
    while (events.size() + shape + 8 + 22 <= kFileSize) {
        events.insert(events.end(), {0x0A, 0xF0});
        if (body >= 0x80) {
            events.push_back(static_cast<std::uint8_t>(0x80 | (body >> 7)));
        }
        events.push_back(static_cast<std::uint8_t>(body & 0x7F));
        for (std::size_t k = 0; k + 1 < body; ++k) {
            events.push_back(static_cast<std::uint8_t>((k + n) & 0x7F));
        }
        events.push_back(0xF7);
        ++n;
    }
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    return orvex::testing::Format0File(events);
}

std::string SongPath() {
    return (gDir / "song16.mid").string();
}

std::string SysEx11Path() {
    return (gDir / "sysex11.syx").string();
}

// A variable-length number as a MIDI file stores it.
void PutVlq(Bytes& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1) {
        out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
    }
    out.push_back(groups[0]);
}

// One track of the song: a name, a GS-style DT1 every 256 events, and notes on channel
// `channel` with running status, a controller or a pitch bend now and then, deltas of one and of
// two bytes.
Bytes SongTrack(int channel, std::size_t bytes) {
    Bytes t{0x00, 0xFF, 0x03, 0x04, 'p', 'a', 'r', 't'};
    const auto ch = static_cast<std::uint8_t>(channel);
    std::uint32_t n = 0;
    while (t.size() + 32 < bytes) {
        const std::uint8_t key = static_cast<std::uint8_t>(36 + (n * 7) % 60);
        if (n % 256 == 0) {
            const std::uint8_t dt1[] = {0xF0, 0x0B, 0x41, 0x10, 0x6A, 0x12, 0x03,
                                        0x00, ch,   0x10, 0x40, 0x33, 0xF7};
            t.push_back(0x00);
            t.insert(t.end(), dt1, dt1 + sizeof dt1);
            t.insert(t.end(), {0x00, static_cast<std::uint8_t>(0xC0 | ch),
                               static_cast<std::uint8_t>(n % 128)});
        }
        PutVlq(t, n % 16 == 0 ? 240 : 12); // a note on, with its status after anything else
        t.insert(t.end(), {static_cast<std::uint8_t>(0x90 | ch), key, 100});
        PutVlq(t, 24);
        t.insert(t.end(), {static_cast<std::uint8_t>(key + 4), 90}); // running status
        PutVlq(t, 96);
        t.insert(t.end(), {key, 0});
        PutVlq(t, 0);
        t.insert(t.end(), {static_cast<std::uint8_t>(key + 4), 0});
        if (n % 8 == 0) {
            t.insert(t.end(), {0x05, static_cast<std::uint8_t>(0xB0 | ch), 0x0B,
                               static_cast<std::uint8_t>(n % 128)});
        }
        if (n % 32 == 0) {
            t.insert(t.end(), {0x03, static_cast<std::uint8_t>(0xE0 | ch), 0x00,
                               static_cast<std::uint8_t>(0x40 + n % 16)});
        }
        ++n;
    }
    t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
    return t;
}

// The 16-track song: format 1, a tempo track and 15 instrument tracks (channel 10 left out).
Bytes MakeSongFile() {
    Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 16, 0x01, 0xE0};
    for (int track = 0; track < 16; ++track) {
        Bytes events;
        if (track == 0) {
            events = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
        } else {
            events = SongTrack(track <= 9 ? track - 1 : track, kFileSize / 15);
        }
        const auto len = static_cast<std::uint32_t>(events.size());
        file.insert(file.end(),
                    {'M', 'T', 'r', 'k', static_cast<std::uint8_t>(len >> 24),
                     static_cast<std::uint8_t>(len >> 16), static_cast<std::uint8_t>(len >> 8),
                     static_cast<std::uint8_t>(len)});
        file.insert(file.end(), events.begin(), events.end());
    }
    return file;
}

// 11-byte DT1 messages (one parameter each) back to back.
Bytes MakeSysEx11File() {
    Bytes file;
    file.reserve(kFileSize);
    std::uint8_t n = 0;
    while (file.size() + 11 <= kFileSize) {
        const auto a = static_cast<std::uint8_t>(n & 0x7F);
        const auto v = static_cast<std::uint8_t>((n >> 1) & 0x7F);
        const auto sum = static_cast<std::uint8_t>((0x80 - ((0x03 + a + v) & 0x7F)) & 0x7F);
        file.insert(file.end(), {0xF0, 0x41, 0x10, 0x6A, 0x12, 0x03, 0x00, a, v, sum, 0xF7});
        ++n;
    }
    return file;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The input of a benchmark: a shape's file, or (0) the song.
std::string InputOf(const benchmark::State& state) {
    const auto which = static_cast<int>(state.range(0));
    return which == 0 ? SongPath() : which < 0 ? SysEx11Path() : InPath(which);
}

void FileOurs(benchmark::State& state) {
    const std::string in = InputOf(state);
    const std::string out = (gDir / "ours.syx").string();
    QuietDialogs dialogs;
    for (auto _ : state) {
        const auto r = orvex::ExtractSysExFromMidiFile(in, out, dialogs);
        if (!r.ok || r.bytesWritten == 0) {
            state.SkipWithError("extraction failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(in)));
}

void ToMidiOurs(benchmark::State& state) {
    const std::string in = InputOf(state);
    const std::string out = (gDir / "ours.mid").string();
    QuietDialogs dialogs;
    for (auto _ : state) {
        const auto r = orvex::WriteSysExAsMidiFile(orvex::kConverterTrackName, in, out, dialogs);
        if (!r.ok || r.bytesWritten == 0) {
            state.SkipWithError("to-midi failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(in)));
}

void FileCat(benchmark::State& state) {
    const std::string in = InputOf(state);
    const std::string out = (gDir / "cat.out").string();
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char cat[] = "cat";
        std::string inArg = in;
        char* argv[] = {cat, inArg.data(), nullptr};
        pid_t pid = 0;
        const int err = posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (err != 0 || ::waitpid(pid, &status, 0) != pid || status != 0) {
            state.SkipWithError("cat failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(in)));
}

template <Bytes (*Extract)(orvex::ByteView)>
void Memory(benchmark::State& state) {
    const Bytes file = ReadAll(InPath(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        const Bytes out = Extract(file);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

} // namespace

int main(int argc, char** argv) {
    bool own = false;
    if (!orvex::bench::OpenBenchDir(gDir, own)) {
        return 1;
    }
    for (const int shape : kShapes) {
        const Bytes file = MakeMidiFile(shape);
        WriteFile(InPath(shape), file);
        const std::string name = std::to_string(shape) + "B";
        // cat first, then ours, so that both meet the same state of the machine.
        benchmark::RegisterBenchmark(("extract_file/cat/" + name).c_str(), FileCat)
            ->Arg(shape)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("extract_file/ours/" + name).c_str(), FileOurs)
            ->Arg(shape)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("extract_memory/scan/" + name).c_str(),
                                     Memory<orvex::ExtractSysExByScan>)
            ->Arg(shape)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("extract_memory/walk/" + name).c_str(),
                                     Memory<orvex::ExtractSysExFromMidiData>)
            ->Arg(shape)
            ->Unit(benchmark::kMillisecond);
    }
    WriteFile(SongPath(), MakeSongFile());
    WriteFile(SysEx11Path(), MakeSysEx11File());
    for (const auto& [group, which, ours] :
         {std::tuple{"extract_file", 0, &FileOurs}, std::tuple{"to_midi", -1, &ToMidiOurs}}) {
        const std::string name = which == 0 ? "song16" : "11B";
        benchmark::RegisterBenchmark((std::string(group) + "/cat/" + name).c_str(), FileCat)
            ->Arg(which)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(group) + "/ours/" + name).c_str(), ours)
            ->Arg(which)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (own) {
        std::error_code ec;
        fs::remove_all(gDir, ec);
    }
    return 0;
}
