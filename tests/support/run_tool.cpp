// Runs a program of build/bin without a shell and collects its output.
#include "support/run_tool.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Starts a built program with posix_spawn, drains its output and error streams through one poll
// loop until both have ended, then reaps it and turns its wait status into an exit code. The error
// stream is a pipe or a pseudo-terminal, and the loop treats both alike.
extern char** environ;

namespace orvex::testing {

ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      bool errOnTerminal) {
    const char* binDir = std::getenv("ORVEX_TEST_BIN_DIR");
    const std::string path = std::string(binDir != nullptr ? binDir : "build/bin") + "/" + program;
    // The entries point into `path` and `args` without copying, so both must stay alive and
    // unchanged until the spawn call returns.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    int outPipe[2], errPipe[2];
    // Close-on-exec keeps these descriptors out of the program; the copies that dup2 makes as 1
    // and 2 do not carry the flag.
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
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    // The write ends are closed here too: while the parent held them, the reads below would not
    // see the end of the output.
    posix_spawn_file_actions_destroy(&actions);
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
    // Both streams are read in turn, because a program blocked on one full pipe would never finish
    // the other.
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                // A terminal's master side reads EIO once the program has closed its side.
                const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
                if (n <= 0) {
                    ::close(fds[i].fd);
                    // poll skips negative descriptors, so the finished stream drops out while the
                    // other goes on.
                    fds[i].fd = -1;
                    --open;
                } else {
                    sinks[i]->append(chunk, static_cast<std::size_t>(n));
                }
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by a signal is reported as shells do: signal 9 gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace orvex::testing
