// Temporary-file-and-rename writing.
#include "engine/files/atomic_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {

namespace fs = std::filesystem;

AtomicFile::AtomicFile(const std::string& destination) : target_(destination) {
    std::error_code ec;
    if (fs::is_symlink(target_, ec)) {
        const fs::path resolved = fs::weakly_canonical(target_, ec);
        if (!ec) {
            target_ = resolved;
        }
    }
}

AtomicFile::~AtomicFile() {
    Discard();
}

bool AtomicFile::Fail(Failure where, int error) {
    if (failure_ == Failure::None) {
        failure_ = where;
        error_ = error != 0 ? error : EIO;
    }
    return false;
}

bool AtomicFile::Open() {
    std::error_code ec;
    if (target_.empty()) {
        return Fail(Failure::Create, ENOENT);
    }
    if (fs::is_directory(target_, ec)) {
        return Fail(Failure::Create, EISDIR);
    }
    const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    // Built by appending: GCC 12 warns falsely (-Wrestrict) about "." + string at -O3.
    std::string hidden(".");
    hidden.append(target_.filename().string()).append(".XXXXXX");
    temp_ = (folder / hidden).string();
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) {
        const int e = errno;
        temp_.clear();
        return Fail(Failure::Create, e);
    }
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0) {
        (void)::fchmod(fd_, old.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        (void)::fchmod(fd_, 0666 & ~mask);
    }
    return true;
}

bool AtomicFile::Write(const std::uint8_t* data, std::size_t length) {
    if (fd_ < 0 || failure_ != Failure::None) {
        return Fail(Failure::Write, EBADF);
    }
    while (length > 0) {
        const ssize_t n = ::write(fd_, data, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Fail(Failure::Write, n < 0 ? errno : ENOSPC);
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFile::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t length) {
    if (fd_ < 0 || failure_ != Failure::None) {
        return Fail(Failure::Write, EBADF);
    }
    while (length > 0) {
        const ssize_t n = ::pwrite(fd_, data, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Fail(Failure::Write, n < 0 ? errno : ENOSPC);
        }
        data += n;
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFile::Commit() {
    if (fd_ < 0 || failure_ != Failure::None) {
        Discard();
        return Fail(Failure::Write, EBADF);
    }
    if (::fsync(fd_) != 0) {
        Fail(Failure::Write, errno);
    }
    if (::close(fd_) != 0) {
        Fail(Failure::Write, errno);
    }
    fd_ = -1;
    if (failure_ == Failure::None && ::rename(temp_.c_str(), target_.c_str()) != 0) {
        Fail(Failure::Replace, errno);
    }
    if (failure_ != Failure::None) {
        Discard();
        return false;
    }
    temp_.clear();
    return true;
}

void AtomicFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

} // namespace orvex
