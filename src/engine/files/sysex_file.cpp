// Raw SysEx file load and atomic save.
#include "engine/files/sysex_file.h"

#include "engine/files/atomic_file.h"
#include "engine/files/midi_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {

// Reads into a local byte vector and hands it to the buffer only after the last read, so a read
// that fails halfway never leaves part of a file there.
bool BufferLoad(SysExBuffer& buffer, const std::string& path, Dialogs& dialogs) {
    const std::string cantRead = "Can't read " + path;
    struct stat st {};
    // A folder has to be caught here: opening one with O_RDONLY succeeds and only the read fails,
    // by which time the buffer has been cleared.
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
    // read may return fewer bytes than asked, so the loop goes on from `got`. EINTR means a signal
    // came before any byte was read, and the same request is repeated.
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
    // Cuts off the zeros resize put at the end when the file ended early: 100 bytes expected and
    // 60 read leave 60.
    content.resize(got);
    buffer.Replace(std::move(content));
    return true;
}

FileLoad BufferLoadFile(SysExBuffer& buffer, const std::string& path, Dialogs& dialogs) {
    FileLoad result;
    // BufferLoad clears the buffer it is given before opening the file, so it gets a local one
    // here.
    SysExBuffer file;
    if (!BufferLoad(file, path, dialogs)) {
        return result;
    }
    if (!IsMidiFile(file.Data())) {
        buffer.Replace(Bytes(file.Data()));
        result.loaded = true;
        return result;
    }
    result.midiFile = true;
    Bytes sysEx = ExtractSysExFromMidiData(file.Data());
    if (sysEx.empty()) {
        dialogs.ShowMessage("Sorry, no SysEx data found.");
        return result;
    }
    // Data bytes are below 80, so F0 appears only as the first byte of a message and counting it
    // counts messages.
    for (const std::uint8_t b : sysEx) {
        result.messages += b == 0xF0 ? 1 : 0;
    }
    buffer.Replace(std::move(sysEx));
    result.loaded = true;
    return result;
}

bool SaveBytesAtomically(ByteView bytes, const std::string& path, Dialogs& dialogs) {
    AtomicFile file(path);
    const bool reasons = dialogs.FileErrorReasons();
    auto withReason = [&](const std::string& text) {
        return reasons ? text + ": " + file.Reason() : text;
    };
    if (!file.Open()) {
        // A read-only target shows its reason whatever FileErrorReasons says; the other failures
        // add it only when that is on.
        dialogs.ShowMessage(file.failure() == AtomicFile::Failure::ReadOnly
                                ? "Can't write " + path + ": " + file.Reason()
                                : withReason("Can't create file " + path));
        return false;
    }
    // A failed Write skips Commit, so incomplete content never replaces the target.
    if (!file.Write(bytes) || !file.Commit()) {
        if (file.failure() == AtomicFile::Failure::Replace) {
            dialogs.ShowMessage(withReason("Can't create file " + path));
        } else {
            dialogs.ShowMessage(reasons ? "Can't write " + path + ": " + file.Reason()
                                        : std::string("Write Error"));
        }
        return false;
    }
    dialogs.FileWritten(path, bytes);
    return true;
}

bool BufferSave(const SysExBuffer& buffer, const std::string& path, Dialogs& dialogs) {
    // True here does not mean a file exists: `path` is not touched and FileWritten is not called.
    if (buffer.Empty()) {
        return true;
    }
    return SaveBytesAtomically(buffer.Data(), path, dialogs);
}

} // namespace orvex
