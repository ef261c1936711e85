// Raw SysEx file load and atomic save.
#include "engine/files/sysex_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {

namespace fs = std::filesystem;

bool BufferLoad(SysExBuffer& buffer, const std::string& path, Dialogs& dialogs) {
    const std::string cantRead = "Can't read " + path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        dialogs.ShowMessage(cantRead);
        return false;
    }
    if (st.st_size == 0) {
        dialogs.ShowMessage("Input file is empty");
        return false;
    }
    buffer.Clear();
    // The buffer's length is a signed 32-bit number.
    if (st.st_size > std::numeric_limits<std::int32_t>::max()) {
        dialogs.ShowMessage("Not enough memory to load file");
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        dialogs.ShowMessage(cantRead);
        return false;
    }
    Bytes content;
    try {
        content.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        dialogs.ShowMessage("Not enough memory to load file");
        return false;
    }
    std::size_t got = 0;
    while (got < content.size()) {
        const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            dialogs.ShowMessage(cantRead);
            return false;
        }
        if (n == 0) {
            break; // the file shrank since its length was taken
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    content.resize(got);
    buffer.Replace(std::move(content));
    return true;
}

bool SaveBytesAtomically(ByteView bytes, const std::string& path, Dialogs& dialogs) {
    const std::string cantCreate = "Can't create file " + path;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        dialogs.ShowMessage(cantCreate);
        return false;
    }
    // Saving through a symbolic link replaces the file it points to, not the link.
    fs::path target(path);
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::canonical(target, ec);
        if (!ec) {
            target = resolved;
        }
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string hidden = target.filename().string();
    hidden.insert(0, 1, '.');
    hidden.append(".XXXXXX");
    std::string tmpl = (folder / hidden).string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        dialogs.ShowMessage(cantCreate);
        return false;
    }
    // Keep the permissions of the file being replaced; a new file gets the usual ones.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        (void)::fchmod(fd, old.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        (void)::fchmod(fd, 0666 & ~mask);
    }
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(tmpl.c_str());
        dialogs.ShowMessage("Write Error");
        return false;
    }
    if (::rename(tmpl.c_str(), target.c_str()) != 0) {
        ::unlink(tmpl.c_str());
        dialogs.ShowMessage(cantCreate);
        return false;
    }
    return true;
}

bool BufferSave(const SysExBuffer& buffer, const std::string& path, Dialogs& dialogs) {
    if (buffer.Empty()) {
        return true;
    }
    return SaveBytesAtomically(buffer.Data(), path, dialogs);
}

} // namespace orvex
