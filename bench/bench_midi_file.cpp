// Speed and peak memory of SysEx extraction from MIDI files and of MIDI file writing, file to
// file, next to the MIDI readers a user might use instead (libsmf, midicsv, Python mido), all
// measured in the same run on the same files.
//
// Inputs (8, 16, 32 and 64 MiB): a format-0 MIDI file of SysEx events of 140-byte DT1 messages,
// and a SysEx file of patch dumps (DT1 messages of 85 and 140 bytes back to back). They are made
// in ORVEX_BENCH_DIR, by default a fresh folder in /dev/shm (so the figures measure the programs,
// not the disk), and removed at the end.
//
// Names follow GROUP/IMPLEMENTATION/MiB, which bench/run-all turns into a table. Peak memory is
// measured in a fresh child process (VmHWM, or ru_maxrss of an outside program started from a
// small process) and reported as the counters peak_MiB and peak_per_input. libsmf is timed in a
// child as well (see LibSmfLoadAndWalk); midicsv and mido are timed as whole programs.
#include "engine/files/midi_file.h"
#include "engine/sysex/roland.h"
#include "midi_bench.h"
#include "support/midi_bytes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <smf.h>
}

extern char** environ;

namespace {

namespace fs = std::filesystem;
using orvex::Bytes;

constexpr int kSizesMiB[] = {8, 16, 32, 64};

fs::path gDir;
std::string gSelf;

using orvex::bench::QuietDialogs;

std::string MidiPath(int mib) {
    return (gDir / ("sysex140-" + std::to_string(mib) + ".mid")).string();
}
std::string SysExPath(int mib) {
    return (gDir / ("patches-" + std::to_string(mib) + ".syx")).string();
}
std::string OutPath(const char* what) {
    return (gDir / what).string();
}

Bytes Dt1(std::uint8_t a2, std::uint8_t a3, std::size_t length) {
    Bytes data(length - orvex::kDt1Overhead);
    for (std::size_t k = 0; k < data.size(); ++k) {
        data[k] = static_cast<std::uint8_t>((k * 7 + a2) & 0x7F);
    }
    return orvex::BuildDt1(orvex::kDefaultSysExHeader, {0x11, a2, a3, 0x00}, data);
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// A MIDI file of 140-byte SysEx events, made here rather than by the code under test.
void MakeMidiFile(int mib) {
    const std::size_t target = static_cast<std::size_t>(mib) << 20;
    Bytes events{0x00, 0xFF, 0x03, 0x05, 'b', 'e', 'n', 'c', 'h'};
    std::uint8_t n = 0;
    while (events.size() + 145 + 4 + 22 <= target) {
        const Bytes m = Dt1(n++ & 0x7F, 0x10, 140);
        events.insert(events.end(), {0x0A, 0xF0, 0x81, 0x0B}); // delta, F0, 139
        events.insert(events.end(), m.begin() + 1, m.end());
    }
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    WriteBytes(MidiPath(mib), orvex::testing::Format0File(events));
}

// Patch dumps back to back: one 85-byte common message and four 140-byte tone messages each.
void MakeSysExFile(int mib) {
    const std::size_t target = static_cast<std::size_t>(mib) << 20;
    Bytes file;
    file.reserve(target);
    std::uint8_t n = 0;
    while (file.size() + 645 <= target) {
        const std::uint8_t a2 = n++ & 0x7F;
        for (const Bytes& m : {Dt1(a2, 0x00, 85), Dt1(a2, 0x10, 140), Dt1(a2, 0x12, 140),
                               Dt1(a2, 0x14, 140), Dt1(a2, 0x16, 140)}) {
            file.insert(file.end(), m.begin(), m.end());
        }
    }
    WriteBytes(SysExPath(mib), file);
}

std::uint64_t FileSize(const std::string& path) {
    return fs::file_size(path);
}

struct ChildResult {
    double seconds = 0; // as the child reports it
    double peakMiB = 0;
    bool ok = false;
};

// Runs a program with its standard output read back; "seconds peak-kB" is expected there.
ChildResult RunChild(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    int pipeFds[2];
    ChildResult r;
    if (::pipe(pipeFds) != 0) {
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string text;
    char buf[256];
    ssize_t n = 0;
    while (err == 0 && (n = ::read(pipeFds[0], buf, sizeof buf)) > 0) {
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    if (err != 0) {
        return r;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) {
        return r;
    }
    double peakKb = 0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           std::sscanf(text.c_str(), "%lf %lf", &r.seconds, &peakKb) == 2;
    r.peakMiB = peakKb / 1024.0;
    return r;
}

// Peak resident memory of this process since it was started (exec), in kB.
long PeakRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

void ReportPeak(benchmark::State& state, const ChildResult& child, std::uint64_t inputBytes) {
    if (!child.ok) {
        state.SkipWithError("the measuring child process failed");
        return;
    }
    state.counters["peak_MiB"] = child.peakMiB;
    state.counters["peak_per_input"] = child.peakMiB * 1048576.0 / static_cast<double>(inputBytes);
}

// --- The operations, each runnable in this process or alone in a child ------------------------

bool OursExtract(const std::string& in, const std::string& out) {
    QuietDialogs dialogs;
    const auto r = orvex::ExtractSysExFromMidiFile(in, out, dialogs);
    return r.ok && r.bytesWritten > 0;
}

bool OursWrite(const std::string& in, const std::string& out) {
    QuietDialogs dialogs;
    const auto r = orvex::WriteSysExAsMidiFile(orvex::kConverterTrackName, in, out, dialogs);
    return r.ok && r.messages > 0;
}

// smf_load and a walk over every event, touching its bytes. The smf is not deleted: smf_delete
// takes time quadratic in the number of events (about 1 s for 8 MiB of SysEx events), which is
// not what is compared here, so libsmf runs in a child process that simply ends.
bool LibSmfLoadAndWalk(const std::string& in, std::uint64_t& checksum) {
    smf_t* smf = smf_load(in.c_str());
    if (smf == nullptr) {
        return false;
    }
    smf_event_t* event = nullptr;
    std::uint64_t events = 0;
    while ((event = smf_get_next_event(smf)) != nullptr) {
        checksum += event->midi_buffer_length + event->midi_buffer[0];
        ++events;
    }
    return events > 0;
}

// "--once OP IN OUT": one operation in a fresh process; prints its time and the peak memory.
int RunOnce(int argc, char** argv) {
    if (argc != 5) {
        return 2;
    }
    const std::string op = argv[2];
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    std::uint64_t sum = 0;
    if (op == "extract") {
        ok = OursExtract(argv[3], argv[4]);
    } else if (op == "write") {
        ok = OursWrite(argv[3], argv[4]);
    } else if (op == "libsmf") {
        ok = LibSmfLoadAndWalk(argv[3], sum);
    } else {
        return 2;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(sum);
    std::printf("%.6f %ld\n", seconds, PeakRssKb());
    return ok ? 0 : 1;
}

// "--measure PROGRAM ARGS...": runs an outside program (output to /dev/null) from this small
// fresh process, so that its peak memory (ru_maxrss) is its own; prints wall time and peak.
int RunMeasure(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, argv[2], &actions, nullptr, argv + 2, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        return 1;
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid) {
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f %ld\n", seconds, usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

// --- Benchmarks ---------------------------------------------------------------------------------

// Ours runs in this process, many times; its peak memory and the time of one run in a fresh
// process (cold_ms, comparable with the peers) come from one more run in a child.
void Ours(benchmark::State& state, const char* op, const std::string& in, const std::string& out) {
    bool (*run)(const std::string&, const std::string&) =
        std::strcmp(op, "extract") == 0 ? OursExtract : OursWrite;
    for (auto _ : state) {
        if (!run(in, out)) {
            state.SkipWithError("the operation failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize(in)));
    const ChildResult child = RunChild({gSelf, "--once", op, in, out});
    ReportPeak(state, child, FileSize(in));
    state.counters["cold_ms"] = child.seconds * 1000.0;
}

void ExtractOurs(benchmark::State& state) {
    Ours(state, "extract", MidiPath(static_cast<int>(state.range(0))), OutPath("extracted.syx"));
}

void WriteOurs(benchmark::State& state) {
    Ours(state, "write", SysExPath(static_cast<int>(state.range(0))), OutPath("written.mid"));
}

// A peer run in a child process per iteration, timed as the child reports it.
void Peer(benchmark::State& state, const std::vector<std::string>& command, const std::string& in) {
    ChildResult last;
    for (auto _ : state) {
        last = RunChild(command);
        if (!last.ok) {
            state.SkipWithError(("failed: " + command.back()).c_str());
            return;
        }
        state.SetIterationTime(last.seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize(in)));
    ReportPeak(state, last, FileSize(in));
}

void ExtractLibSmf(benchmark::State& state) {
    const std::string in = MidiPath(static_cast<int>(state.range(0)));
    Peer(state, {gSelf, "--once", "libsmf", in, "-"}, in);
}

// midicsv and mido: the whole program, start-up included.
void ExtractMidicsv(benchmark::State& state) {
    const std::string in = MidiPath(static_cast<int>(state.range(0)));
    Peer(state, {gSelf, "--measure", "midicsv", in, "/dev/null"}, in);
}

std::string Python() {
    return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

void ExtractMido(benchmark::State& state) {
    const std::string in = MidiPath(static_cast<int>(state.range(0)));
    Peer(state,
         {gSelf, "--measure", Python(), "-c",
          "import sys, mido\n"
          "f = mido.MidiFile(sys.argv[1])\n"
          "n = sum(len(m.bytes()) for t in f.tracks for m in t)\n",
          in},
         in);
}

void Register() {
    for (int mib : kSizesMiB) {
        // libsmf first, so that ours is compared with a peer that ran just before it.
        benchmark::RegisterBenchmark("extract/libsmf", ExtractLibSmf)
            ->Arg(mib)
            ->UseManualTime()
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
        // Wall-clock time, as for the peers: waiting for the disk counts too.
        benchmark::RegisterBenchmark("extract/ours", ExtractOurs)
            ->Arg(mib)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("extract/midicsv", ExtractMidicsv)
            ->Arg(mib)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("extract/mido", ExtractMido)
            ->Arg(mib)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("write/ours", WriteOurs)
            ->Arg(mib)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--once") == 0) {
        return RunOnce(argc, argv);
    }
    if (argc > 1 && std::strcmp(argv[1], "--measure") == 0) {
        return RunMeasure(argc, argv);
    }
    gSelf = fs::read_symlink("/proc/self/exe").string();
    bool own = false;
    if (!orvex::bench::OpenBenchDir(gDir, own)) {
        return 1;
    }
    for (int mib : kSizesMiB) {
        MakeMidiFile(mib);
        MakeSysExFile(mib);
    }
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (own) {
        std::error_code ec;
        fs::remove_all(gDir, ec);
    }
    return 0;
}
