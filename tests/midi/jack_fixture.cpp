// Processes for the JACK tests: spawning, waiting, stopping by pid; the server and the sims.
#include "jack_fixture.h"

#include "engine/midi/rtmidi_port.h"
#include "support/wait.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Spawns the helper processes of the tests, polls them without blocking, and treats a program as
// ready only once its effect can be seen through RtMidi: the JACK API being usable for the server,
// both ports being listed for a peer. A server has to be up before a peer is started or a port
// opened, since the lookups go through JACK. The server's name travels in environment variables
// that later children inherit. Failures come back as false, mostly with a text in `error`, and a
// Child that was started still owns its process then.
extern char** environ;

namespace orvex::testing {

namespace {

using Clock = std::chrono::steady_clock;

bool ListsPort(const std::vector<std::string>& names, const std::string& wanted) {
    for (const std::string& n : names) {
        if (n == wanted) {
            return true;
        }
    }
    return false;
}

} // namespace

bool Child::Start(const std::vector<std::string>& argv, const std::string& logPath) {
    // posix_spawnp wants a null-terminated array of char*; these point into the strings of `argv`,
    // which outlive the call.
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    // Standard input is a pipe already at its end; without a log the output goes to a file of no
    // name in the temporary folder. No device node of the system is opened.
    int in[2];
    // Close-on-exec keeps both ends out of other children, where a copy of the write end would
    // hold back the end of input. The duplicate made on descriptor 0 does not carry the flag, so
    // the child keeps that one.
    if (::pipe2(in, O_CLOEXEC) != 0) {
        return false;
    }
    ::close(in[1]);
    std::error_code ec;
    const std::string unnamed = std::filesystem::temp_directory_path(ec).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    if (logPath.empty()) {
        // O_TMPFILE takes a directory, not a file name; the file disappears with its last
        // descriptor.
        posix_spawn_file_actions_addopen(&actions, 1, ec ? "/tmp" : unnamed.c_str(),
                                         O_WRONLY | O_TMPFILE, 0600);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    }
    // Must follow the opening of descriptor 1. Sharing one open file, and so one offset, keeps
    // output and errors from overwriting each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    if (rc != 0) {
        pid_ = -1;
        return false;
    }
    // A Child can be started again, as the retries in StartJackServer do; the status of the
    // earlier run must not linger.
    status_ = -1;
    return true;
}

// The poll may reap the process and clear `pid_`, so it has to come before the test of `pid_`.
bool Child::Running() {
    return Wait(0) == -1 && pid_ > 0;
}

int Child::Wait(double seconds) {
    if (pid_ <= 0) {
        return status_;
    }
    const auto start = Clock::now();
    while (true) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // An exit with 2 gives 2, an end by SIGKILL (9) gives 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // Once reaped, the pid may be given to another process, so it is forgotten and later
            // calls answer from `status_`.
            pid_ = -1;
            return status_;
        }
        // Tested after the poll, so Wait(0) still looks once and returns without sleeping.
        if (r < 0 || SecondsSince(start) >= seconds) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Without a process nothing is signalled: the result is the stored status, or -1 if none ever ran.
int Child::Stop(int signal) {
    if (pid_ <= 0) {
        return status_;
    }
    ::kill(pid_, signal);
    if (Wait(5) == -1 && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // Reaps the killed process, so that no zombie stays and `status_` is set.
        Wait(5);
    }
    return status_;
}

std::string BuildProgram(const std::string& name) {
    const char* dir = std::getenv("ORVEX_TEST_BIN_DIR");
    return std::string(dir != nullptr ? dir : "build/bin") + "/" + name;
}

bool StartJackServer(Child& jackd, const std::string& serverName, std::string& error) {
    ::setenv("JACK_DEFAULT_SERVER", serverName.c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    const std::string log =
        (std::filesystem::temp_directory_path() / ("orvex-" + serverName + ".log")).string();
    // jackd refuses to start while too many servers are registered ("Too many servers already
    // active"), for instance while another user's test run holds some; try again a few times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Each attempt reuses `jackd` and truncates the log, so the text read below belongs to
        // this attempt alone.
        if (!jackd.Start({"jackd", "--no-realtime", "-n", serverName, "-d", "dummy", "-r", "48000",
                          "-p", "1024"},
                         log)) {
            error = "jackd cannot be started (is jackd2 installed?)";
            return false;
        }
        const auto start = Clock::now();
        bool ended = false;
        while (SecondsSince(start) < 10 && !ended) {
            if (!jackd.Running()) {
                ended = true;
                break;
            }
            for (RtMidiApi a : UsableRtMidiApis()) {
                if (a == RtMidiApi::Jack) {
                    // jackd keeps writing to its open descriptor; only the name goes away.
                    std::filesystem::remove(log);
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ended) {
            // A server that is still running but not usable is not retried; `jackd` keeps the
            // process until it is stopped or destroyed.
            error = "the JACK server did not come up within 10 s";
            return false;
        }
        std::ifstream in(log);
        // jackd's first complaint says why ("Too many servers already active", ...).
        std::string line, last;
        // Stops at the first matching line; "rror" matches both "Error" and "error".
        while (last.empty() && std::getline(in, line)) {
            if (line.find("Too many") != std::string::npos ||
                line.find("Failed") != std::string::npos ||
                line.find("rror") != std::string::npos) {
                last = line;
            }
        }
        error = "jackd ended at start" + (last.empty() ? std::string() : ": " + last);
        // The pause grows with each attempt: 500 ms, 1000 ms, up to 2500 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(500 * (attempt + 1)));
    }
    std::filesystem::remove(log);
    return false;
}

namespace {

// Starts `argv` and waits until the ports NAME-out:out and NAME-in:in are listed.
bool StartPortPair(Child& child, const std::vector<std::string>& argv, const std::string& name,
                   std::string& error) {
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    if (!child.Start(argv)) {
        error = program + " cannot be started";
        return false;
    }
    auto lister = MakeRtMidiBackend("orvex-test", RtMidiApi::Jack);
    const auto start = Clock::now();
    while (SecondsSince(start) < 10) {
        // Checked on every pass, so a program that exits early is reported at once instead of
        // after 10 s.
        if (!child.Running()) {
            error = program + " ended at start";
            return false;
        }
        // The directions cross over: what the peer puts out is an input here, and the reverse.
        // Both must be listed, as one may appear before the other.
        if (ListsPort(lister->InputNames(), name + "-out:out") &&
            ListsPort(lister->OutputNames(), name + "-in:in")) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error = "the ports of " + program + " did not appear within 10 s";
    return false;
}

} // namespace

bool StartSim(Child& sim, const std::string& name, const std::vector<std::string>& extra,
              std::string& error) {
    std::vector<std::string> argv{BuildProgram("orvex-sim"), "--api", "jack", "--name", name};
    // The extra options come after the fixed ones.
    argv.insert(argv.end(), extra.begin(), extra.end());
    return StartPortPair(sim, argv, name, error);
}

bool StartFullSpeedPeer(Child& peer, const std::string& name, std::string& error) {
    return StartPortPair(peer, {BuildProgram("orvex-full-speed-peer"), "--name", name}, name,
                         error);
}

// The devices must be enumerated before they can be looked up by name, and the ring size is set
// before the input opens. If either port is missing, nothing is opened.
bool JackMidi::Open(const std::string& simName, int recBufCount, int recBufSize) {
    midi.AddBackend(MakeRtMidiBackend("orvex-test", RtMidiApi::Jack));
    midi.EnumerateMidiDevices();
    midi.SetRingSize(recBufCount, recBufSize);
    midi.selectedInputDevice.index = midi.FindInputDevice(simName + "-out:out");
    midi.selectedOutputDevice.index = midi.FindOutputDevice(simName + "-in:in");
    if (midi.selectedInputDevice.index < 0 || midi.selectedOutputDevice.index < 0) {
        return false;
    }
    midi.OpenMidi();
    return midi.InputActive() && midi.selectedOutputDevice.handle > 0;
}

Bytes ReceiveUntilQuiet(Midi& midi, int quietMs, double limitSeconds) {
    Bytes got;
    midi.onLongData = [&] {
        got.insert(got.end(), midi.ReceivedData().begin(), midi.ReceivedData().end());
    };
    const auto start = Clock::now();
    auto last = start;
    std::size_t seen = 0;
    while (SecondsSince(last) * 1000 < quietMs && SecondsSince(start) < limitSeconds) {
        midi.WaitForInput(5);
        midi.ProcessInput();
        // The handler only appends, so a changed size means new bytes, and the silence is counted
        // afresh.
        if (got.size() != seen) {
            seen = got.size();
            last = Clock::now();
        }
    }
    // The handler refers to the local `got`, so it must not outlive this call.
    midi.onLongData = nullptr;
    return got;
}

} // namespace orvex::testing
