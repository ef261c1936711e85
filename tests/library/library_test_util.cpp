// Child processes for the library tests: dropped capabilities, and a kill at a chosen moment.
#include "library/library_test_util.h"

#include <csignal>
#include <linux/capability.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvex::testing {

namespace {

// Clears CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and CAP_FOWNER from the effective set.
bool DropOverride() {
    // Version 3 of the capability interface splits each set over two 32-bit words, hence the array
    // of two.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    // Each capability number picks a word and a bit: CAP_FOWNER is 3, so word 0, bit 3. Clearing
    // the permitted set too keeps the child from raising them again.
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        data[cap / 32].effective &= ~(1U << (cap % 32));
        data[cap / 32].permitted &= ~(1U << (cap % 32));
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

int RunWithoutOverride(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        return -1;
    }
    // 100 is the exit code when the capabilities could not be dropped. An exit status carries only
    // 8 bits, so `body` should return 0 to 255, and not 100.
    if (pid == 0) {
        ::_exit(DropOverride() ? body() : 100);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

bool RunAndKillWhenSignalled(const std::function<void(const std::function<void()>&)>& body) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        const auto signal = [fd = fds[1]]() {
            const char c = 'k';
            (void)!::write(fd, &c, 1);
            for (;;) {
                ::pause(); // until the parent's SIGKILL
            }
        };
        body(signal);
        ::_exit(0);
    }
    ::close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    // The parent has closed its write end, so a child that exits without signalling gives end of
    // file: poll wakes, but read returns 0 and not 1.
    const bool signalled = ::poll(&p, 1, 60000) == 1 && ::read(fds[0], &c, 1) == 1;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(fds[0]);
    return signalled && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace orvex::testing
