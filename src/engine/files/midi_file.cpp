// MIDI file export of SysEx data, SysEx extraction from MIDI files, and MIDI-file recognition.
#include "engine/files/midi_file.h"

#include "engine/files/atomic_file.h"
#include "engine/files/read_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kF0 = 0xF0;
constexpr std::uint8_t kF7 = 0xF7;
constexpr std::uint8_t kDelta = 0x0A; // ticks between two events
constexpr std::size_t kTrackLengthOffset = 18;
constexpr std::size_t kChunkHeadersLength = 22; // header chunk plus the track chunk's id and length

constexpr std::uint8_t kFileStart[] = {
    'M',  'T',  'h', 'd', 0x00, 0x00, 0x00, 0x06, // header chunk, 6 bytes
    0x00, 0x00,                                   // format 0
    0x00, 0x01,                                   // one track
    0x00, 0x60,                                   // 96 ticks per quarter note
    'M',  'T',  'r', 'k', 0x00, 0x00, 0x00, 0x00, // track chunk; length filled in at the end
};
static_assert(sizeof(kFileStart) == kChunkHeadersLength);

constexpr std::uint8_t kFixedMetaEvents[] = {
    0x00, 0xFF, 0x54, 0x05, 0x60, 0x00, 0x03, 0x00, 0x00, // SMPTE offset 30 fps, 0:00:03.00.00
    0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,       // time signature 4/4
    0x00, 0xFF, 0x59, 0x02, 0x00, 0x00,                   // key signature C major
    0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,             // tempo 500000 us per quarter
};

constexpr std::uint8_t kClosingEvents[] = {
    kDelta, 0xFF, 0x06, 0x0C, 'E',  'n', 'd', ' ', 'o', 'f', ' ', 'S', 'y', 's', 'E', 'x', // marker
    0x82,   0x5B, 0xFF, 0x2F, 0x00, // 347 ticks later, end of track
};

std::string Reason(int error) {
    return std::strerror(error);
}

// The track name as stored: at most kMaxTrackNameLength bytes, never cut inside a UTF-8 character.
std::string_view FitTrackName(std::string_view name) {
    if (name.size() <= kMaxTrackNameLength) {
        return name;
    }
    std::size_t cut = kMaxTrackNameLength;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return name.substr(0, cut);
}

// Collects the output in memory.
class MemorySink {
public:
    explicit MemorySink(Bytes& out) : out_(out) {}
    void Put(const std::uint8_t* p, std::size_t n) { out_.insert(out_.end(), p, p + n); }
    void Put(std::uint8_t b) { out_.push_back(b); }
    // Room for `n` bytes written in place.
    std::uint8_t* Room(std::size_t n) {
        const std::size_t at = out_.size();
        out_.resize(at + n);
        return out_.data() + at;
    }
    std::uint64_t Size() const { return out_.size(); }
    void PatchAt(std::size_t offset, const std::uint8_t* p, std::size_t n) {
        std::memcpy(out_.data() + offset, p, n);
    }

private:
    Bytes& out_;
};

// Writes the output, buffered, through an AtomicFile, so a failed or abandoned write leaves the
// old file as it was.
class AtomicFileSink {
public:
    static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

    AtomicFileSink(const std::string& destination, Dialogs& dialogs)
        : destination_(destination), dialogs_(dialogs), file_(destination) {}
    AtomicFileSink(const AtomicFileSink&) = delete;
    AtomicFileSink& operator=(const AtomicFileSink&) = delete;

    // Creates the temporary file; false with a message when that is not possible.
    bool Open() {
        if (destination_.empty()) {
            dialogs_.ShowMessage("Can't create file: no name given");
            return false;
        }
        if (!file_.Open()) {
            dialogs_.ShowMessage((file_.failure() == AtomicFile::Failure::ReadOnly
                                      ? "Can't write "
                                      : "Can't create file ") +
                                 destination_ + ": " + file_.Reason());
            return false;
        }
        buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);
        return true;
    }

    void Put(const std::uint8_t* p, std::size_t n) {
        size_ += n;
        if (used_ + n > kBufferSize) {
            Flush();
            if (n >= kBufferSize) {
                (void)file_.Write(p, n);
                return;
            }
        }
        std::memcpy(buffer_.get() + used_, p, n);
        used_ += n;
    }
    void Put(std::uint8_t b) {
        if (used_ == kBufferSize) {
            Flush();
        }
        buffer_[used_++] = b;
        ++size_;
    }
    // Room for `n` (well under kBufferSize) bytes written in place.
    std::uint8_t* Room(std::size_t n) {
        if (used_ + n > kBufferSize) {
            Flush();
        }
        std::uint8_t* at = buffer_.get() + used_;
        used_ += n;
        size_ += n;
        return at;
    }
    std::uint64_t Size() const { return size_; }

    void PatchAt(std::size_t offset, const std::uint8_t* p, std::size_t n) {
        Flush();
        (void)file_.WriteAt(offset, p, n);
    }

    // Finishes the file and puts it in place; false with a message on any write error.
    bool Commit() {
        Flush();
        if (file_.Commit()) {
            TellWritten();
            return true;
        }
        const std::string reason = file_.Reason();
        dialogs_.ShowMessage(file_.failure() == AtomicFile::Failure::Replace
                                 ? "Can't create file " + destination_ + ": " + reason
                                 : "Can't write " + destination_ + ": " + reason);
        return false;
    }

    // Removes the temporary file; the destination is not touched.
    void Discard() { file_.Discard(); }

    // Drops everything written so far and starts again at offset 0.
    void Rewind() {
        used_ = 0;
        size_ = 0;
        (void)file_.Rewind();
    }

private:
    // A front end that keeps what is written gets the file as it now stands; one larger than
    // any patch collection is left out (the library would not take it either).
    void TellWritten() {
        constexpr std::uint64_t kLargestTold = std::uint64_t{64} << 20;
        if (!dialogs_.WantsWrittenFiles() || size_ > kLargestTold) {
            return;
        }
        Bytes written;
        std::string error;
        if (ReadWholeFile(destination_, kLargestTold, written, error)) {
            dialogs_.FileWritten(destination_, written);
        }
    }

    void Flush() {
        if (used_ > 0) {
            (void)file_.Write(buffer_.get(), used_);
            used_ = 0;
        }
    }

    std::string destination_;
    Dialogs& dialogs_;
    AtomicFile file_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t used_ = 0;
    std::uint64_t size_ = 0; // bytes taken, written or still in the buffer
};

constexpr const char* kDataTooLarge = "The data are too large to convert";

std::string TooLarge(const std::string& path) {
    return path + " is too large to convert";
}

// Bytes one scanning step may look at from its position: the writer's piece; the extractor's
// piece, the length after a status byte found at its end, the longest packet and the 5 bytes
// looked at after it.
constexpr std::size_t kWriterLookahead = kMidiScanPiece;
constexpr std::size_t kExtractorLookahead = kMidiScanPiece + 4 + kMaxSysExPacket + 5;

// Feeds a file to `scan(window, final)` in windows of about kChunk bytes. `scan` consumes the
// window up to where it returns; when `final` is false it stops where fewer than its lookahead
// remain, and the rest is carried over into the next window. Memory stays the same whatever
// the file's size. False with a message when the file cannot be read or is too large.
template <class Scan>
bool ScanFile(const std::string& path, std::size_t lookahead, Dialogs& dialogs, Scan&& scan) {
    constexpr std::size_t kChunk = std::size_t{512} << 10;
    const std::string cantRead = "Can't read " + path + ": ";
    // Non-blocking, so that a FIFO without a writer is refused below instead of waited for.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        dialogs.ShowMessage(cantRead + (errno == EISDIR ? "it is a folder" : Reason(errno)));
        return false;
    }
    auto fail = [&](const std::string& message) {
        ::close(fd);
        dialogs.ShowMessage(message);
        return false;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return fail(cantRead + Reason(errno));
    }
    if (S_ISDIR(st.st_mode)) {
        return fail(cantRead + "it is a folder");
    }
    // A pipe or device may never end or never deliver.
    if (!S_ISREG(st.st_mode)) {
        return fail(cantRead + "it is not a regular file");
    }
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kMaxMidiFileSource) {
        return fail(TooLarge(path));
    }
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::size_t capacity = kChunk + lookahead;
    std::unique_ptr<std::uint8_t[]> buffer;
    try {
        buffer = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    } catch (const std::bad_alloc&) {
        return fail("Not enough memory to read " + path);
    }
    std::size_t have = 0;    // bytes in the window
    std::uint64_t taken = 0; // bytes read from the file so far
    bool atEnd = false;
    while (!atEnd) {
        // Fill the window (pipes deliver a little at a time).
        while (have < capacity) {
            const ssize_t n = ::read(fd, buffer.get() + have, capacity - have);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return fail(cantRead + Reason(errno));
            }
            if (n == 0) {
                atEnd = true;
                break;
            }
            have += static_cast<std::size_t>(n);
            taken += static_cast<std::uint64_t>(n);
        }
        if (taken > kMaxMidiFileSource) {
            return fail(TooLarge(path)); // a file that grew, or a pipe or device without end
        }
        const std::size_t used = scan(ByteView(buffer.get(), have), atEnd);
        if (!atEnd) {
            std::memmove(buffer.get(), buffer.get() + used, have - used);
            have -= used;
        }
    }
    ::close(fd);
    return true;
}

template <class Sink>
void WriteMidiStart(std::string_view trackName, Sink& sink) {
    const std::string_view name = FitTrackName(trackName);
    sink.Put(kFileStart, sizeof kFileStart);
    const std::uint8_t nameHead[] = {0x00, 0xFF, 0x03, static_cast<std::uint8_t>(name.size())};
    sink.Put(nameHead, sizeof nameHead);
    sink.Put(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
    sink.Put(kFixedMetaEvents, sizeof kFixedMetaEvents);
}

template <class Sink>
void WriteMidiEnd(Sink& sink) {
    sink.Put(kClosingEvents, sizeof kClosingEvents);
    const std::uint64_t trackLength = sink.Size() - kChunkHeadersLength;
    const std::uint8_t lengthBytes[] = {
        static_cast<std::uint8_t>(trackLength >> 24), static_cast<std::uint8_t>(trackLength >> 16),
        static_cast<std::uint8_t>(trackLength >> 8), static_cast<std::uint8_t>(trackLength)};
    sink.PatchAt(kTrackLengthOffset, lengthBytes, sizeof lengthBytes);
}

// Writes the SysEx events for the messages in `source` and returns the position reached (see
// ScanFile for `final`). A message's F0 and F7 must lie in one piece of kMidiScanPiece bytes. A
// piece that holds an F0 but no F7 is read again from that F0; when it already begins with the
// F0 the message is too long, and the scan goes on after the piece.
// Messages up to this long are looked for byte by byte (quicker than a search call for them).
constexpr std::size_t kShortMessage = 64;

template <class Sink>
std::size_t WriteSysExEvents(ByteView source, bool final, Sink& sink, std::uint32_t& messages,
                             std::uint32_t& longMessages) {
    const std::uint8_t* const src = source.data();
    const std::size_t total = source.size();
    std::size_t pos = 0;
    while (final ? pos + 1 < total : pos + kWriterLookahead <= total) {
        // The usual case, messages back to back: a short one that starts right here is written
        // at once, head and data in one piece.
        if (src[pos] == kF0) {
            const std::size_t limit = std::min({kShortMessage, kMidiScanPiece, total - pos});
            std::size_t k = 1;
            while (k < limit && src[pos + k] != kF7) {
                ++k;
            }
            if (k < limit) {
                const std::size_t length = k; // bytes after F0
                const std::size_t headLength = length < 0x80 ? 3 : 4;
                std::uint8_t* out = sink.Room(headLength + length);
                out[0] = kDelta;
                out[1] = kF0;
                if (headLength == 3) {
                    out[2] = static_cast<std::uint8_t>(length);
                } else {
                    out[2] = static_cast<std::uint8_t>((length >> 7) | 0x80);
                    out[3] = static_cast<std::uint8_t>(length & 0x7F);
                }
                std::memcpy(out + headLength, src + pos + 1, length);
                ++messages;
                pos += length + 1;
                continue;
            }
        }
        const std::size_t start = pos;
        const std::size_t n = std::min(kMidiScanPiece, total - start);
        const std::uint8_t* piece = src + start;
        pos = start + n;
        const auto* f0 = static_cast<const std::uint8_t*>(std::memchr(piece, kF0, n));
        if (f0 == nullptr) {
            continue;
        }
        const std::size_t i = static_cast<std::size_t>(f0 - piece);
        const auto* f7 = static_cast<const std::uint8_t*>(std::memchr(f0, kF7, n - i));
        if (f7 != nullptr) {
            const std::size_t length = static_cast<std::size_t>(f7 - f0); // bytes after F0
            std::uint8_t head[4] = {kDelta, kF0};
            std::size_t headLength = 2;
            if (length < 0x80) {
                head[headLength++] = static_cast<std::uint8_t>(length);
            } else {
                head[headLength++] = static_cast<std::uint8_t>((length >> 7) | 0x80);
                head[headLength++] = static_cast<std::uint8_t>(length & 0x7F);
            }
            sink.Put(head, headLength);
            sink.Put(f0 + 1, length);
            ++messages;
            pos = start + i + length + 1;
            continue;
        }
        if (i > 0) {
            pos = start + i;
            continue;
        }
        ++longMessages;
    }
    return std::min(pos, total);
}

// One message for a whole conversion, however many messages were too long.
void TellLongMessages(std::uint32_t count, Dialogs& dialogs) {
    if (count > 0) {
        dialogs.ShowMessage(kLongSysExMessage);
    }
}

// What the extractor carries from one window to the next.
struct ExtractState {
    std::uint8_t wanted = kF0; // the status byte looked for: F0, or F7 for a continuation
    std::uint32_t messages = 0;
    std::uint32_t skipped = 0; // events of kMaxSysExPacket bytes or more
};

// Appends the SysEx found in `midiFile` and returns the position reached (see ScanFile).
// After the last window, state.wanted == F7 means the last message was left open.
template <class Sink>
std::size_t ExtractSysEx(ByteView midiFile, bool final, Sink& sink, ExtractState& state) {
    const std::uint8_t* const src = midiFile.data();
    const std::size_t length = midiFile.size();
    std::size_t pos = 0;
    while (final ? pos + 1 < length : pos + kExtractorLookahead <= length) {
        const std::size_t start = pos;
        const std::size_t n = std::min(kMidiScanPiece, length - start);
        pos = start + n;
        const auto* status =
            static_cast<const std::uint8_t*>(std::memchr(src + start, state.wanted, n));
        if (status == nullptr) {
            continue;
        }
        // The length: a variable-length number of at most 4 bytes, cut short by the end of file.
        std::size_t q = static_cast<std::size_t>(status - src) + 1;
        const std::size_t vlqEnd = std::min(q + 4, length);
        std::uint32_t value = 0;
        while (q < vlqEnd) {
            const std::uint8_t b = src[q++];
            value = (value << 7) | (b & 0x7Fu);
            if (b < 0x80) {
                break;
            }
        }
        pos = q;
        if (value == 0 || value >= kMaxSysExPacket) {
            if (value >= kMaxSysExPacket) {
                ++state.skipped;
            }
            continue; // not a SysEx event we take; scan on after its length
        }
        const std::size_t dataStart = pos;
        pos += value;
        if (pos > length) {
            break; // cut off by the end of the file
        }
        const std::uint8_t* data = src + dataStart;
        if (data[value - 1] == kF7) {
            if (state.wanted == kF0) {
                sink.Put(kF0);
            }
            sink.Put(data, value);
            state.wanted = kF0;
            ++state.messages;
            continue;
        }
        // Not finished: keep the packet only when a continuation event (delta time, F7) follows.
        const std::size_t lookEnd = std::min(pos + 5, length);
        if (std::memchr(src + pos, kF7, lookEnd - pos) != nullptr) {
            if (state.wanted == kF0) {
                sink.Put(kF0);
            }
            sink.Put(data, value);
            state.wanted = kF7;
        }
    }
    return std::min(pos, length);
}

// Walks the chunks and events of a Standard MIDI File (delta times, running status, meta events,
// SysEx events and F7 packets) and takes the SysEx events only, so that an F0 in a delta time or
// a meta event is never taken for one. The rules for the events themselves are the scan's: an F0
// event of 1..1023 bytes ending with F7 is a message; one that does not end with F7 starts a
// message when the next event is an F7 packet, whose data are appended until one ends with F7;
// events of 1024 bytes or more are skipped (and counted). A file whose structure does not hold
// (no header, an event or chunk running past its end, a status byte no MIDI file holds) is
// marked broken: the caller then scans it instead.
class SmfWalker {
public:
    // Bytes one step may look at: the delta time, status and length of a packet, the longest
    // packet, and the delta time and status of the event after it.
    static constexpr std::size_t kLookahead = 4 + 1 + 4 + (kMaxSysExPacket - 1) + 4 + 1;
    static_assert(kLookahead <= kExtractorLookahead);

    // Consumes `window` as ScanFile expects and returns where it stopped.
    template <class Sink>
    std::size_t Feed(ByteView window, bool final, Sink& sink) {
        const std::uint8_t* const src = window.data();
        const std::size_t size = window.size();
        std::size_t pos = 0;
        while (pos < size && !broken_) {
            if (skip_ > 0) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, size - pos));
                pos += n;
                skip_ -= n;
                continue;
            }
            if (!final && size - pos < kLookahead) {
                break;
            }
            switch (phase_) {
            case Phase::Header:
                pos += Header(src + pos, size - pos);
                break;
            case Phase::Chunk:
                if (size - pos < 8) {
                    pos = size; // a few bytes after the last chunk: nothing to read there
                    break;
                }
                pos += Chunk(src + pos);
                break;
            case Phase::Track:
                pos += Run(src + pos, size - pos, sink);
                if (pos < size && (final || size - pos >= kLookahead)) {
                    pos += Event(src + pos, size - pos, sink);
                }
                break;
            }
        }
        if (final && !broken_ &&
            (skip_ > 0 || phase_ == Phase::Header || (phase_ == Phase::Track && trackLeft_ > 0))) {
            broken_ = true; // cut off: a chunk or event runs past the end of the file
        }
        return broken_ ? size : pos;
    }

    bool Broken() const { return broken_; }
    bool OpenAtEnd() const { return open_; }
    std::uint32_t Messages() const { return messages_; }
    std::uint32_t Skipped() const { return skipped_; }

private:
    enum class Phase { Header, Chunk, Track };

    // Channel messages (with their status or in running status) and whole SysEx messages, the
    // usual events, in a tight loop; returns the bytes taken. It stops at anything else, or at
    // anything wrong, which Event then takes or rejects.
    template <class Sink>
    std::size_t Run(const std::uint8_t* const start, std::size_t have, Sink& sink) {
        if (open_) {
            return 0;
        }
        const std::uint8_t* p = start;
        // Bytes that may be looked at; at least 8 more for each step (the longest channel
        // message after the longest delta time takes 7).
        std::size_t left = static_cast<std::size_t>(std::min<std::uint64_t>(have, trackLeft_));
        std::uint8_t running = running_;
        while (left >= 8) {
            std::size_t i = 0;
            while (i < 3 && p[i] >= 0x80) {
                ++i;
            }
            if (p[i] >= 0x80) {
                break; // a delta time of more than 4 bytes
            }
            ++i;
            const std::uint8_t status = p[i];
            if (status < 0xF0) {
                if (status >= 0x80) {
                    running = status;
                    ++i;
                } else if (running == 0) {
                    break;
                }
                if ((running & 0xE0) == 0xC0) {
                    if (p[i] >= 0x80) {
                        break;
                    }
                    i += 1;
                } else {
                    if ((p[i] | p[i + 1]) >= 0x80) {
                        break;
                    }
                    i += 2;
                }
                p += i;
                left -= i;
                continue;
            }
            if (status != kF0) {
                break;
            }
            std::size_t head = i + 2;
            std::size_t length = p[i + 1];
            if (length >= 0x80) {
                if (p[i + 2] >= 0x80) {
                    break;
                }
                length = ((length & 0x7F) << 7) | p[i + 2];
                head = i + 3;
            }
            const std::size_t end = head + length;
            if (length == 0 || length >= kMaxSysExPacket || end > left || p[end - 1] != kF7) {
                break;
            }
            sink.Put(kF0);
            sink.Put(p + head, length);
            ++messages_;
            p += end;
            left -= end;
        }
        running_ = running;
        const auto taken = static_cast<std::size_t>(p - start);
        trackLeft_ -= taken;
        return taken;
    }

    static std::uint32_t Be32(const std::uint8_t* p) {
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
               (std::uint32_t{p[2]} << 8) | p[3];
    }

    // A variable-length number of at most 4 bytes within `limit`; false when it does not end.
    static bool Vlq(const std::uint8_t* p, std::size_t limit, std::size_t& i,
                    std::uint32_t& value) {
        value = 0;
        for (int k = 0; k < 4 && i < limit; ++k) {
            const std::uint8_t b = p[i++];
            value = (value << 7) | (b & 0x7Fu);
            if (b < 0x80) {
                return true;
            }
        }
        return false;
    }

    std::size_t Fail() {
        broken_ = true;
        return 0;
    }

    std::size_t Header(const std::uint8_t* p, std::size_t have) {
        static constexpr std::uint8_t kId[] = {'M', 'T', 'h', 'd'};
        if (have < 14 || std::memcmp(p, kId, 4) != 0 || Be32(p + 4) < 6) {
            return Fail();
        }
        skip_ = Be32(p + 4) - 6;
        phase_ = Phase::Chunk;
        return 14;
    }

    std::size_t Chunk(const std::uint8_t* p) {
        static constexpr std::uint8_t kTrack[] = {'M', 'T', 'r', 'k'};
        const std::uint32_t length = Be32(p + 4);
        if (std::memcmp(p, kTrack, 4) == 0) {
            trackLeft_ = length;
            running_ = 0;
            phase_ = Phase::Track;
        } else {
            skip_ = length; // a chunk of another kind
        }
        return 8;
    }

    template <class Sink>
    std::size_t Event(const std::uint8_t* p, std::size_t have, Sink& sink) {
        if (trackLeft_ == 0) {
            phase_ = Phase::Chunk; // a track without an end-of-track event
            return 0;
        }
        const auto limit = static_cast<std::size_t>(std::min<std::uint64_t>(have, trackLeft_));
        std::size_t i = 0;
        std::uint32_t delta = 0;
        if (!Vlq(p, limit, i, delta) || i >= limit) {
            return Fail();
        }
        std::uint8_t status = p[i];
        if (status < 0x80) {
            if (running_ == 0) {
                return Fail();
            }
            status = running_;
        } else {
            ++i;
        }
        if (status < 0xF0) {
            running_ = status;
            const std::size_t need = (status & 0xE0) == 0xC0 ? 1 : 2;
            if (i + need > limit || p[i] >= 0x80 || (need == 2 && p[i + 1] >= 0x80)) {
                return Fail();
            }
            return Took(i + need);
        }
        std::uint32_t length = 0;
        if (status == 0xFF) {
            if (i >= limit) {
                return Fail();
            }
            const std::uint8_t type = p[i++];
            if (!Vlq(p, limit, i, length) || i + std::uint64_t{length} > trackLeft_) {
                return Fail();
            }
            Took(i);
            Skip(length);
            if (type == 0x2F) { // end of track: the rest of the chunk is not read
                skip_ += trackLeft_;
                trackLeft_ = 0;
                phase_ = Phase::Chunk;
            }
            return i;
        }
        if (status != 0xF0 && status != 0xF7) {
            return Fail(); // system common and real-time messages have no place in a file
        }
        if (!Vlq(p, limit, i, length) || i + std::uint64_t{length} > trackLeft_) {
            return Fail();
        }
        const bool packet = status == 0xF0 || open_; // an F7 event outside a message: escaped bytes
        if (status == 0xF0 && open_) {
            open_ = false; // a new message: the open one never ended
            pending_.clear();
        }
        if (length == 0 || length >= kMaxSysExPacket || !packet) {
            if (packet && length >= kMaxSysExPacket) {
                ++skipped_;
            }
            Took(i);
            Skip(length);
            return i;
        }
        if (i + length > limit) {
            return Fail();
        }
        const std::uint8_t* data = p + i;
        const std::size_t end = i + length;
        if (data[length - 1] == kF7) {
            if (open_) {
                pending_.insert(pending_.end(), data, data + length);
                sink.Put(pending_.data(), pending_.size());
                pending_.clear();
                open_ = false;
            } else {
                sink.Put(kF0);
                sink.Put(data, length);
            }
            ++messages_;
            return Took(end);
        }
        // Not finished: kept only when the next event is an F7 packet.
        std::size_t next = end;
        std::uint32_t nextDelta = 0;
        const bool continued = Vlq(p, limit, next, nextDelta) && next < limit && p[next] == kF7;
        if (continued) {
            if (!open_) {
                pending_.assign(1, kF0);
                open_ = true;
            }
            pending_.insert(pending_.end(), data, data + length);
        }
        return Took(end);
    }

    std::size_t Took(std::size_t n) {
        trackLeft_ -= n;
        return n;
    }
    void Skip(std::uint32_t n) {
        trackLeft_ -= n;
        skip_ += n;
    }

    Phase phase_ = Phase::Header;
    std::uint64_t skip_ = 0;      // bytes still to pass over
    std::uint64_t trackLeft_ = 0; // bytes of the track chunk not yet taken (skip_ included)
    std::uint8_t running_ = 0;
    bool open_ = false; // a split message waits for its F7 packets
    Bytes pending_;     // that message so far, from its F0
    bool broken_ = false;
    std::uint32_t messages_ = 0;
    std::uint32_t skipped_ = 0;
};

bool RecognizeMidi(std::uint64_t size, const std::uint8_t* head, const std::uint8_t* tail) {
    if (size < 12) {
        return false;
    }
    if (head[0] == kF0 && tail[2] == kF7) {
        return false;
    }
    static constexpr std::uint8_t kMagic[] = {'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06};
    if (std::memcmp(head, kMagic, sizeof kMagic) != 0) {
        return false;
    }
    const unsigned format = (unsigned{head[8]} << 8) | head[9];
    return format <= 2 && tail[0] == 0xFF && tail[1] == 0x2F && tail[2] == 0x00;
}

} // namespace

Bytes BuildMidiFileFromSysEx(std::string_view trackName, ByteView data, Dialogs& dialogs) {
    Bytes out;
    if (data.size() > kMaxMidiFileSource) {
        dialogs.ShowMessage(kDataTooLarge);
        return out;
    }
    out.reserve(data.size() + data.size() / 8 + 256);
    MemorySink sink(out);
    WriteMidiStart(trackName, sink);
    std::uint32_t messages = 0;
    std::uint32_t longMessages = 0;
    WriteSysExEvents(data, true, sink, messages, longMessages);
    TellLongMessages(longMessages, dialogs);
    WriteMidiEnd(sink);
    return out;
}

MidiFileResult WriteSysExAsMidiFile(std::string_view trackName, ByteView data,
                                    const std::string& destination, Dialogs& dialogs) {
    if (data.size() > kMaxMidiFileSource) {
        dialogs.ShowMessage(kDataTooLarge);
        return {};
    }
    AtomicFileSink sink(destination, dialogs);
    if (!sink.Open()) {
        return {};
    }
    WriteMidiStart(trackName, sink);
    std::uint32_t messages = 0;
    std::uint32_t longMessages = 0;
    WriteSysExEvents(data, true, sink, messages, longMessages);
    TellLongMessages(longMessages, dialogs);
    WriteMidiEnd(sink);
    const std::uint64_t size = sink.Size();
    if (!sink.Commit()) {
        return {};
    }
    return {true, static_cast<std::uint32_t>(size), messages, longMessages};
}

MidiFileResult WriteSysExAsMidiFile(std::string_view trackName, const std::string& sourcePath,
                                    const std::string& destination, Dialogs& dialogs) {
    AtomicFileSink sink(destination, dialogs);
    if (!sink.Open()) {
        return {};
    }
    WriteMidiStart(trackName, sink);
    std::uint32_t messages = 0;
    std::uint32_t longMessages = 0;
    const bool read = ScanFile(sourcePath, kWriterLookahead, dialogs, [&](ByteView w, bool final) {
        return WriteSysExEvents(w, final, sink, messages, longMessages);
    });
    if (!read) {
        return {};
    }
    TellLongMessages(longMessages, dialogs);
    if (messages == 0) {
        // A MIDI file without a message is worth nothing; the file that was there may be.
        sink.Discard();
        return {true, 0, 0, longMessages};
    }
    WriteMidiEnd(sink);
    const std::uint64_t size = sink.Size();
    if (!sink.Commit()) {
        return {};
    }
    return {true, static_cast<std::uint32_t>(size), messages, longMessages};
}

Bytes ExtractSysExByScan(ByteView midiFile) {
    Bytes out;
    out.reserve(midiFile.size()); // never more than the file
    MemorySink sink(out);
    ExtractState state;
    ExtractSysEx(midiFile, true, sink, state);
    if (state.wanted != kF0) {
        out = Bytes();
    }
    return out;
}

Bytes ExtractSysExFromMidiData(ByteView midiFile) {
    Bytes out;
    out.reserve(midiFile.size()); // never more than the file
    MemorySink sink(out);
    SmfWalker walker;
    walker.Feed(midiFile, true, sink);
    if (walker.Broken()) {
        return ExtractSysExByScan(midiFile);
    }
    if (walker.OpenAtEnd()) {
        out = Bytes();
    }
    return out;
}

MidiFileResult ExtractSysExFromMidiFile(const std::string& sourcePath,
                                        const std::string& destination, Dialogs& dialogs) {
    // The output streams into the sink's temporary file, which is simply dropped when nothing
    // is found; so memory does not depend on the file's size.
    AtomicFileSink sink(destination, dialogs);
    if (!sink.Open()) {
        return {};
    }
    SmfWalker walker;
    if (!ScanFile(sourcePath, kExtractorLookahead, dialogs,
                  [&](ByteView w, bool final) { return walker.Feed(w, final, sink); })) {
        return {};
    }
    bool open = walker.OpenAtEnd();
    std::uint32_t messages = walker.Messages();
    std::uint32_t skipped = walker.Skipped();
    if (walker.Broken()) {
        // Not a well-formed MIDI file: what the walk found is dropped and the bytes are scanned.
        sink.Rewind();
        ExtractState state;
        if (!ScanFile(sourcePath, kExtractorLookahead, dialogs, [&](ByteView w, bool final) {
                return ExtractSysEx(w, final, sink, state);
            })) {
            return {};
        }
        open = state.wanted != kF0;
        messages = state.messages;
        skipped = state.skipped;
    }
    if (open || sink.Size() == 0) {
        sink.Discard();
        return {true, 0, 0, skipped};
    }
    const std::uint64_t size = sink.Size();
    if (!sink.Commit()) {
        return {};
    }
    return {true, static_cast<std::uint32_t>(size), messages, skipped};
}

bool IsMidiFile(ByteView content) {
    if (content.size() < 12) {
        return false;
    }
    return RecognizeMidi(content.size(), content.data(), content.data() + content.size() - 3);
}

bool FileIsMidiFile(const std::string& path) {
    // Non-blocking, so that probing a named pipe without a writer does not wait for one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    std::uint8_t head[10];
    std::uint8_t tail[3];
    const bool ok =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 12 &&
        ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
        ::pread(fd, tail, sizeof tail, st.st_size - 3) == static_cast<ssize_t>(sizeof tail);
    ::close(fd);
    return ok && RecognizeMidi(static_cast<std::uint64_t>(st.st_size), head, tail);
}

} // namespace orvex
