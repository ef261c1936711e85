// Runs a program of build/bin without a shell and collects its output.
#include "support/run_tool.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Starts a program with posix_spawn on replaced standard streams and gathers its output until both
// streams close or the time limit passes. One poll loop reads both outputs, so the program cannot
// block on a full pipe while the other is being read, and the same loop delivers the optional
// signal. The child is reaped last, and its wait status becomes the exit code. Failing to set up
// or start throws, while a program that fails is an ordinary result.
extern char** environ;

namespace orvex::testing {

std::string ProgramPath(const std::string& program) {
    const char* binDir = std::getenv("ORVEX_TEST_BIN_DIR");
    return std::string(binDir != nullptr ? binDir : "build/bin") + "/" + program;
}

ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      SignalLater later, bool errOnTerminal, int limitSeconds) {
    const std::string path =
        program.find('/') != std::string::npos ? program : ProgramPath(program);
    // These pointers refer into `path` and `args`, which both outlive the spawn; the list must end
    // with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    // Standard input is a pipe already at its end, so no device node is opened for it.
    int inPipe[2], outPipe[2], errPipe[2];
    // Close-on-exec keeps the pipe ends out of the program, while the dup2 copies on 0, 1 and 2 do
    // not inherit the flag and stay open.
    if (::pipe2(inPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    ::close(inPipe[1]);
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (errOnTerminal) {
        // errPipe[0] is the terminal's master side, errPipe[1] the side the program writes to.
        if (::openpty(&errPipe[0], &errPipe[1], nullptr, nullptr, nullptr) != 0 ||
            ::fcntl(errPipe[0], F_SETFD, FD_CLOEXEC) != 0 ||
            ::fcntl(errPipe[1], F_SETFD, FD_CLOEXEC) != 0) {
            throw std::runtime_error("openpty failed");
        }
    } else if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    // The child's ends are closed here next, even after a failed spawn. A write end left open in
    // this process would keep the output from ever reaching its end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ToolResult result;
    if (rc != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        throw std::runtime_error("cannot start " + path);
    }
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char chunk[65536];
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + std::chrono::seconds(limitSeconds);
    // With no signal requested this starts as true, and the loop never sends one.
    bool signalled = later.signal == 0;
    while (open > 0) {
        const auto now = std::chrono::steady_clock::now();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        if (left <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            result.err += "\n[" + program + " still running after " + std::to_string(limitSeconds) +
                          " s: killed]\n";
            break;
        }
        int timeout = static_cast<int>(left);
        if (!signalled) {
            const auto ran =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count();
            if (ran >= later.afterMs) {
                ::kill(pid, later.signal);
                signalled = true;
            } else {
                // Wakes poll in time for the signal: with afterMs 500 and 200 ms gone, it waits at
                // most 300 ms.
                timeout = std::min(timeout, static_cast<int>(later.afterMs - ran));
            }
        }
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            break;
        }
        // Only the timeout passed, so go round again to check the signal and the deadline.
        if (ready == 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            // A closed stream may report POLLHUP without POLLIN, and the read is what then
            // discovers the end.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                // A terminal's master side reads EIO once the program has closed its side.
                const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
                if (n <= 0) {
                    ::close(fds[i].fd);
                    // poll skips negative descriptors, and the cleanup below sees that this one is
                    // already closed.
                    fds[i].fd = -1;
                    --open;
                } else {
                    sinks[i]->append(chunk, static_cast<std::size_t>(n));
                }
            }
        }
    }
    // Descriptors are still open here only when the loop was left early.
    for (pollfd& f : fds) {
        if (f.fd >= 0) {
            ::close(f.fd);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program killed by a signal reports as a shell would: SIGKILL, number 9, gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace orvex::testing
