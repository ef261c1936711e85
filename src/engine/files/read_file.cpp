// Whole-file reading with limits, refusing what is not a regular file.
#include "engine/files/read_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {

namespace {

std::string CantRead(const std::string& path, const std::string& reason) {
    return "Can't read " + path + ": " + reason;
}

std::string TooLarge(const std::string& path, std::uint64_t limit, const std::string& why) {
    // `why` is joined on without a separator, so it has to bring its own leading punctuation.
    return path + " is too large: more than " + std::to_string(limit) + " bytes" + why;
}

// Reads up to `want` bytes at the descriptor's position; the count, or -1 with errno.
ssize_t ReadFully(int fd, std::uint8_t* into, std::size_t want) {
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = ::read(fd, into + got, want - got);
        // A signal that arrives before any data is not an error; the same read is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            // Zero means end of file. Short reads are otherwise continued, so a count below `want`
            // tells the callers that the end was reached.
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

} // namespace

int OpenRegularFile(const std::string& path, std::uint64_t& size, std::string& error) {
    // Non-blocking, so that a FIFO without a writer is refused instead of waited for.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = CantRead(path, errno == EISDIR ? "it is a folder" : std::strerror(errno));
        return -1;
    }
    struct stat st {};
    // Checking the descriptor rather than the path makes the answer apply to the very file that
    // was opened, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        // The message is built before the close, which may overwrite errno.
        error = CantRead(path, std::strerror(errno));
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = CantRead(path, S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file");
        ::close(fd);
        return -1;
    }
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size = static_cast<std::uint64_t>(st.st_size);
    // The caller now owns the descriptor and has to close it; on the failure paths above it is
    // already closed.
    return fd;
}

bool ReadWholeFile(const std::string& path, std::uint64_t limit, Bytes& out, std::string& error,
                   const std::string& limitReason) {
    std::uint64_t size = 0;
    const int fd = OpenRegularFile(path, size, error);
    if (fd < 0) {
        return false;
    }
    // The argument is evaluated before the body runs, so a caller's strerror(errno) is taken
    // before the close can change it.
    auto fail = [&](std::string text) {
        ::close(fd);
        error = std::move(text);
        return false;
    };
    // A file already known to be too large is refused before any memory is set aside for it.
    if (size > limit) {
        return fail(TooLarge(path, limit, limitReason));
    }
    // One byte more than wanted tells a file that grew (or reports no size) from one that fits.
    const std::uint64_t cap = limit + 1;
    try {
        // A size of 100 under a limit of 1000 gives a buffer of 101 bytes; reading 100 leaves it
        // unfilled, which proves the end without another pass. A reported size of 0 starts at
        // 65536 bytes, or at `cap` if that is smaller.
        out.assign(
            static_cast<std::size_t>(std::min<std::uint64_t>(cap, size > 0 ? size + 1 : 65536)), 0);
    } catch (const std::bad_alloc&) {
        return fail("Not enough memory to read " + path);
    }
    std::uint64_t got = 0;
    while (true) {
        const ssize_t n = ReadFully(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            return fail(CantRead(path, std::strerror(errno)));
        }
        got += static_cast<std::uint64_t>(n);
        // The buffer never exceeds `limit` + 1 bytes, so this holds only when that one extra byte
        // was really read.
        if (got > limit) {
            return fail(TooLarge(path, limit, limitReason));
        }
        if (got < out.size()) {
            break; // the end
        }
        try {
            // Reached only with a full buffer no larger than `limit`, so it always grows by at
            // least one byte. With a limit of 100000, 65536 doubles to 131072 and is cut to
            // 100001.
            out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(cap, out.size() * 2)));
        } catch (const std::bad_alloc&) {
            return fail("Not enough memory to read " + path);
        }
    }
    ::close(fd);
    // Drops the unused zero-filled tail. `out` holds the file's content only when true is
    // returned; a failed read can leave partial data in it.
    out.resize(static_cast<std::size_t>(got));
    return true;
}

bool ReadableFileSize(const std::string& path, std::uint64_t limit, std::uint64_t& size,
                      std::string& error, const std::string& limitReason) {
    std::uint64_t reported = 0;
    const int fd = OpenRegularFile(path, reported, error);
    if (fd < 0) {
        return false;
    }
    constexpr std::size_t kWindow = 4096;
    std::uint8_t window[kWindow];
    std::uint64_t counted = 0;
    while (true) {
        const ssize_t n = ReadFully(fd, window, kWindow);
        if (n < 0) {
            error = CantRead(path, std::strerror(errno));
            ::close(fd);
            return false;
        }
        counted += static_cast<std::uint64_t>(n);
        // A file with a size needs only its first window; one without is counted to its end.
        if (reported > 0 || static_cast<std::size_t>(n) < kWindow) {
            break;
        }
        if (counted > limit) {
            error = TooLarge(path, limit, limitReason);
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    // `size` is set only on success. With nothing reported, windows of 4096 and 100 bytes give
    // 4196; a reported size is passed on without being compared with `limit`.
    size = reported > 0 ? reported : counted;
    return true;
}

} // namespace orvex
