// Temporary-file-and-rename writing, and writing in place for devices and pipes.
#include "engine/files/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {

namespace fs = std::filesystem;

namespace {

// The longest file name the usual file systems take, in bytes.
constexpr std::size_t kNameMax = 255;
constexpr const char* kTempMark = ".orvex-";
constexpr std::size_t kRandomPart = 6; // mkstemp's XXXXXX

// A pipe without a reader; told apart from the system's ENXIO text, which says nothing here.
constexpr int kNoReader = -2;
// Negative like kNoReader, so neither can collide with a system error number, which is positive.
constexpr int kNotRegular = -3;

// Writes all of `length` bytes at `offset`; false with errno set.
bool WriteAllAt(int fd, const std::uint8_t* data, std::size_t length, std::uint64_t offset) {
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, data, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            errno = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// The link is resolved up front because the temporary file must lie in the folder of the real
// file: a rename works only within one file system, and renaming onto the link would replace the
// link itself. If resolving fails, the path stays as given.
AtomicFile::AtomicFile(const std::string& destination)
    : destination_(destination), target_(destination) {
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

std::string AtomicFile::TempPrefix(const std::string& destinationName) {
    // 255 - 1 (leading dot) - 7 (mark) - 6 (random part) leaves 241 bytes for the destination's
    // name.
    const std::size_t room = kNameMax - 1 - std::strlen(kTempMark) - kRandomPart;
    std::size_t cut = std::min(destinationName.size(), room);
    // Never cut inside a UTF-8 character.
    while (cut > 0 && cut < destinationName.size() &&
           (static_cast<unsigned char>(destinationName[cut]) & 0xC0) == 0x80) {
        // With a three-byte character at bytes 240 to 242, a cut at 241 moves back to 240 and
        // drops the whole character.
        --cut;
    }
    std::string prefix(".");
    prefix.append(destinationName, 0, cut).append(kTempMark);
    return prefix;
}

// Keeps the first failure, since later ones are mostly its consequences, and turns an error of 0
// into EIO so that Reason has a real error to describe. The result is false on purpose, so callers
// can write "return Fail(...)".
bool AtomicFile::Fail(Failure where, int error) {
    if (failure_ == Failure::None) {
        failure_ = where;
        error_ = error != 0 ? error : EIO;
    }
    return false;
}

std::string AtomicFile::Reason() const {
    switch (error_) {
    case EISDIR:
        return "it is a folder";
    case kNotRegular:
        return "it is not a regular file";
    case kNoReader:
        return "nothing reads from the pipe";
    default:
        return std::strerror(error_);
    }
}

// A temporary file of ours whose program ended before it committed (killed by a signal) is no
// longer locked; one that is locked belongs to a save still running.
void AtomicFile::RemoveStaleTemporaries(const fs::path& folder, const std::string& prefix) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Only names of exactly the prefix plus six more characters are candidates, which is the
        // shape Open creates.
        if (name.size() != prefix.size() + kRandomPart || name.compare(0, prefix.size(), prefix)) {
            continue;
        }
        const fs::path path = folder / name;
        // O_NOFOLLOW refuses a symbolic link with a matching name, and O_NONBLOCK keeps a matching
        // pipe from stalling the save.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
            continue;
        }
        struct stat st {};
        // LOCK_NB makes flock fail at once when a running save holds the lock, and the file is
        // then left alone.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            (void)::unlink(path.c_str());
        }
        ::close(fd);
    }
    ::closedir(dir);
}

bool AtomicFile::Open() {
    if (target_.empty()) {
        return Fail(Failure::Create, ENOENT);
    }
    struct stat old {};
    // What the destination is, through any links (a link to /proc/self/fd/1 names a pipe whose
    // resolved "path" is no file at all).
    if (::stat(destination_.c_str(), &old) == 0 &&
        (S_ISCHR(old.st_mode) || S_ISFIFO(old.st_mode))) {
        target_ = destination_;
    }
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode)) {
            return Fail(Failure::Create, EISDIR);
        }
        if (S_ISCHR(old.st_mode) || S_ISFIFO(old.st_mode)) {
            // A rename would put a regular file in place of the device or pipe.
            fd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd_ < 0) {
                return Fail(Failure::Create, errno == ENXIO ? kNoReader : errno);
            }
            const int flags = ::fcntl(fd_, F_GETFL);
            (void)::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
            inPlace_ = true;
            return true;
        }
        if (!S_ISREG(old.st_mode)) {
            return Fail(Failure::Create, kNotRegular);
        }
        // The rename needs only the folder's permission; a file the user may not write (or that
        // nobody may write, for root) is refused as a plain write would be.
        if (::access(target_.c_str(), W_OK) != 0 || (old.st_mode & 0222) == 0) {
            return Fail(Failure::ReadOnly, EACCES);
        }
        // A new file in its place would split the names of a file with several (hard links).
        if (old.st_nlink > 1) {
            return OpenForRewrite();
        }
    }
    const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    const std::string prefix = TempPrefix(target_.filename().string());
    RemoveStaleTemporaries(folder, prefix);
    // Another save of the same name may take the new file for a stale one in the moment before
    // it is locked, and remove it: then another one is made.
    for (int attempt = 0;; ++attempt) {
        temp_ = (folder / (prefix + std::string(kRandomPart, 'X'))).string();
        fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
        if (fd_ < 0) {
            const int e = errno;
            temp_.clear();
            return Fail(Failure::Create, e);
        }
        // Waits while such a save holds it, until that one has removed it or let it be.
        (void)::flock(fd_, LOCK_EX);
        struct stat mine {};
        struct stat named {};
        if ((::fstat(fd_, &mine) == 0 && ::stat(temp_.c_str(), &named) == 0 &&
             mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) ||
            attempt == 8) {
            break;
        }
        ::close(fd_);
        fd_ = -1;
    }
    if (exists) {
        // The new file gets the old one's owner and group (root saving a user's file), or, where
        // that is not allowed (another user's file this one may write), the old file is written
        // in place. The mode comes after: a change of owner clears the set-id bits.
        if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
            Discard();
            return OpenForRewrite();
        }
        (void)::fchmod(fd_, old.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        (void)::fchmod(fd_, 0666 & ~mask);
    }
    return true;
}

bool AtomicFile::OpenForRewrite() {
    fd_ = ::open(target_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        return Fail(errno == EACCES ? Failure::ReadOnly : Failure::Create, errno);
    }
    rewrite_ = true;
    return true;
}

// The file keeps its inode: every name of it, its owner, group and mode. Room for the new bytes is
// claimed before any byte changes, so a full disk fails with the file as it was; a write that
// fails later puts the old bytes back. A kill cannot cut one write to a regular file short; a
// power cut in it can, as for every program that writes in place.
bool AtomicFile::Rewrite(ByteView bytes) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        return Fail(Failure::Write, errno);
    }
    Bytes before(static_cast<std::size_t>(st.st_size));
    for (std::size_t got = 0; got < before.size();) {
        const ssize_t n = ::pread(fd_, before.data() + got, before.size() - got, off_t(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Fail(Failure::Write, n < 0 ? errno : EIO);
        }
        got += static_cast<std::size_t>(n);
    }
    if (bytes.size() > before.size() &&
        ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        return Fail(Failure::Write, errno);
    }
    if (!WriteAllAt(fd_, bytes.data(), bytes.size(), 0) ||
        ::ftruncate(fd_, off_t(bytes.size())) != 0 || ::fsync(fd_) != 0) {
        const int e = errno;
        (void)WriteAllAt(fd_, before.data(), before.size(), 0);
        (void)::ftruncate(fd_, off_t(before.size()));
        (void)::fsync(fd_);
        return Fail(Failure::Write, e);
    }
    return true;
}

bool AtomicFile::Write(const std::uint8_t* data, std::size_t length) {
    if (fd_ < 0 || failure_ != Failure::None) {
        return Fail(Failure::Write, EBADF);
    }
    if (Held()) {
        held_.insert(held_.end(), data, data + length);
        return true;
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
    if (Held()) {
        if (held_.size() < offset + length) {
            held_.resize(static_cast<std::size_t>(offset + length));
        }
        std::memcpy(held_.data() + offset, data, length);
        return true;
    }
    return WriteAllAt(fd_, data, length, offset) || Fail(Failure::Write, errno);
}

bool AtomicFile::Rewind() {
    if (fd_ < 0 || failure_ != Failure::None) {
        return Fail(Failure::Write, EBADF);
    }
    held_.clear();
    if (!Held() && (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0)) {
        return Fail(Failure::Write, errno);
    }
    return true;
}

bool AtomicFile::Commit() {
    return Finish(true);
}

bool AtomicFile::CommitNew() {
    return Finish(false);
}

bool AtomicFile::Finish(bool replace) {
    if (fd_ < 0 || failure_ != Failure::None) {
        Discard();
        return Fail(Failure::Write, EBADF);
    }
    if (Held() && !replace) {
        Discard();
        return Fail(Failure::Replace, EEXIST);
    }
    if (rewrite_) {
        const Bytes bytes = std::move(held_);
        held_.clear();
        const bool ok = Rewrite(bytes);
        ::close(fd_);
        fd_ = -1;
        return ok;
    }
    if (inPlace_) {
        const Bytes bytes = std::move(held_);
        held_.clear();
        bool ok = true;
        for (std::size_t done = 0; done < bytes.size() && ok;) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            ok = n > 0 || Fail(Failure::Write, n < 0 ? errno : ENOSPC);
            done += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        ::close(fd_);
        fd_ = -1;
        return ok;
    }
    if (::fsync(fd_) != 0) {
        Fail(Failure::Write, errno);
    }
    if (::close(fd_) != 0) {
        Fail(Failure::Write, errno);
    }
    fd_ = -1;
    if (failure_ == Failure::None && !replace) {
        if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) !=
            0) {
            // A file system without that kind of rename: a hard link is made only where no name
            // is, too.
            if ((errno != EINVAL && errno != ENOSYS) ||
                ::link(temp_.c_str(), target_.c_str()) != 0) {
                Fail(Failure::Replace, errno);
            } else {
                (void)::unlink(temp_.c_str());
            }
        }
    } else if (failure_ == Failure::None && ::rename(temp_.c_str(), target_.c_str()) != 0) {
        Fail(Failure::Replace, errno);
    }
    if (failure_ != Failure::None) {
        Discard();
        return false;
    }
    temp_.clear();
    return true;
}

// Each resource is released only if still held and then marked as gone, so repeated calls, such as
// the destructor's after Commit, do nothing.
void AtomicFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    held_.clear();
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    // Inode numbers are unique only within one device, so both must match.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace orvex
