// SysEx extraction from MIDI files next to `cat`, in the same run on the same files, for events
// of three shapes: 12-byte messages (the worst case for per-event cost), 140-byte DT1 tone
// messages and 1000-byte messages. The file benchmarks copy IN to OUT in both cases (ours writes
// the SysEx file, cat the same bytes again), so their ratio is the cost of understanding the
// file. The memory benchmarks put the event walk next to the byte scan the extractor used before
// (and still uses for broken files), on the same bytes.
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

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void FileOurs(benchmark::State& state) {
    const std::string in = InPath(static_cast<int>(state.range(0)));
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

void FileCat(benchmark::State& state) {
    const std::string in = InPath(static_cast<int>(state.range(0)));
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
        std::ofstream(InPath(shape), std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (own) {
        std::error_code ec;
        fs::remove_all(gDir, ec);
    }
    return 0;
}
