// Converter inputs in memory and in files, and the forward window reader.
#include "engine/convert/byte_source.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace orvex {

// Hands out bytes by offset from memory or from a file, and lets a scan pass over a large input
// with one bounded buffer. ReadBytes and WindowReader rest on the virtual Size and Read alone, so
// they work for either source. A short result can mean the end or a read error; Failed tells the
// two apart, so it is worth asking after a scan.
Bytes ByteSource::ReadBytes(std::uint64_t offset, std::size_t length) {
    if (offset >= Size()) {
        return {};
    }
    Bytes out(static_cast<std::size_t>(std::min<std::uint64_t>(length, Size() - offset)));
    out.resize(Read(offset, out));
    return out;
}

std::size_t MemorySource::Read(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset >= data_.size()) {
        return 0;
    }
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), data_.size() - offset));
    if (n != 0) { // an empty span may have no storage at all
        std::memcpy(out.data(), data_.data() + offset, n);
    }
    return n;
}

FileSource::~FileSource() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool FileSource::Open(const std::string& path) {
    std::error_code ec;
    // On Linux fopen can open a folder for reading and only the first read fails, so folders are
    // refused beforehand.
    if (std::filesystem::is_directory(path, ec)) {
        return false;
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        return false;
    }
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
        return false;
    }
    size_ = size;
    position_ = 0;
    failed_ = false;
    return true;
}

std::size_t FileSource::Read(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (file_ == nullptr || offset >= size_ || out.empty()) {
        return 0;
    }
    if (offset != position_) {
        if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
            failed_ = true;
            return 0;
        }
        position_ = offset;
    }
    // `size_` was taken in Open, so bytes appended to the file later are not read.
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - offset));
    const std::size_t got = std::fread(out.data(), 1, wanted, file_);
    position_ += got;
    if (got < wanted && std::ferror(file_) != 0) {
        failed_ = true;
    }
    return got;
}

// The buffer is never larger than the source, so a small input does not cost the full capacity.
// The source is held by reference and must outlive the reader.
WindowReader::WindowReader(ByteSource& source, std::size_t capacity)
    : source_(source), size_(source.Size()),
      buffer_(static_cast<std::size_t>(std::min<std::uint64_t>(capacity, source.Size()))) {}

ByteView WindowReader::Window(std::uint64_t position, std::size_t length) {
    if (position >= size_) {
        return {};
    }
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - position));
    const std::uint64_t bufferEnd = bufferStart_ + bufferLength_;
    if (position < bufferStart_ || position + wanted > bufferEnd) {
        // Keep what is still ahead of the position and fill the rest of the buffer after it.
        std::size_t keep = 0;
        if (position >= bufferStart_ && position < bufferEnd) {
            // With 100 valid bytes from position 0 and a window of 50 at 80, the last 20 move to
            // the front and reading goes on at 100. Old and new place may overlap, hence memmove.
            keep = static_cast<std::size_t>(bufferEnd - position);
            std::memmove(buffer_.data(), buffer_.data() + (position - bufferStart_), keep);
        }
        const std::size_t got =
            source_.Read(position + keep, std::span<std::uint8_t>(buffer_).subspan(keep));
        bufferStart_ = position;
        bufferLength_ = keep + got;
    }
    const auto offset = static_cast<std::size_t>(position - bufferStart_);
    // After a short read the window is shorter than asked for, so callers must go by its size.
    const std::size_t available = std::min(wanted, bufferLength_ - offset);
    return ByteView(buffer_).subspan(offset, available);
}

} // namespace orvex
