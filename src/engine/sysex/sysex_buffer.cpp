// The SysEx buffer's storage and its growth rule.
#include "engine/sysex/sysex_buffer.h"

#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace orvex {

// Keeps the message bytes in one vector and its own count of reserved bytes beside it. Append
// raises that count in whole steps before it copies, so a refused growth leaves the old content
// standing. Replace sets the count to the exact length and Clear sets it to zero, so the next
// append of at least one byte grows the block again.
void SysExBuffer::Clear() {
    Bytes().swap(data_);
    capacity_ = 0;
}

bool SysExBuffer::Append(ByteView bytes, Dialogs& dialogs) {
    const std::int64_t size = Size();
    const std::int64_t newSize = size + static_cast<std::int64_t>(bytes.size());
    if (newSize > capacity_) {
        // Rounds up to the next step strictly above the new size: 100 bytes give 16384, and 16384
        // bytes into a cleared buffer give 32768.
        const std::int64_t newCapacity = (newSize / kGrowthStep + 1) * kGrowthStep;
        // The buffer's length is a signed 32-bit number; past it the block cannot grow.
        bool ok = newCapacity <= std::numeric_limits<std::int32_t>::max();
        if (ok) {
            try {
                data_.reserve(static_cast<std::size_t>(newCapacity));
            } catch (const std::bad_alloc&) {
                ok = false;
            } catch (const std::length_error&) {
                ok = false;
            }
        }
        if (!ok) {
            dialogs.ShowMessage("Out of memory, current size " + std::to_string(size) +
                                ", new size " + std::to_string(newSize));
            return false;
        }
        capacity_ = newCapacity;
    }
    // The room is already reserved here, so the insert need not reallocate.
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return true;
}

Bytes SysExBuffer::Read(std::int64_t offset, std::int64_t length) const {
    const std::int64_t size = Size();
    if (offset < 0 || offset >= size || length <= 0) {
        return {};
    }
    // A range that runs over the end is shortened: with 10 bytes, offset 8 and length 5 give 2
    // bytes.
    if (offset + length > size) {
        length = size - offset;
    }
    return Bytes(data_.begin() + offset, data_.begin() + offset + length);
}

void SysExBuffer::Replace(Bytes&& content) {
    data_ = std::move(content);
    data_.shrink_to_fit();
    capacity_ = static_cast<std::int64_t>(data_.size());
}

} // namespace orvex
