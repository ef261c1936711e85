// Fuzzes the virtual JV-2080 with arbitrary MIDI streams fed in pieces of random size: it must
// never crash, keep its memory image whole and its sound mode valid, and answer only with
// well-formed DT1 messages.
#include "engine/instrument/memory_map.h"
#include "engine/instrument/virtual_jv2080.h"
#include "engine/sysex/roland.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    using namespace orvex;
    // The first byte sets the boards and the patch channel, the second how the input is cut.
    InstrumentOptions options;
    options.patchReceiveChannel = data[0] & 0x0F;
    options.boards.groupId[data[0] >> 5] = static_cast<std::uint8_t>(1 + (data[0] & 0x1F));
    if (data[0] & 0x10) {
        options.boards.groupId[kCardSlot] = 1;
    }
    options.pacing = (data[1] & 1) ? Pacing::Unthrottled() : Pacing{};
    const std::size_t piece = 1 + (data[1] >> 1);
    VirtualJv2080 jv(options);
    if (data[1] & 0x80) {
        (void)jv.StartPanelDump(1 + data[1] % 15, SimTime{0});
    }

    SimTime now{0};
    for (std::size_t pos = 2; pos < size; pos += piece) {
        const std::size_t n = std::min(piece, size - pos);
        jv.Receive(ByteView(data + pos, n), now);
        now += SimTime{static_cast<std::int64_t>(n) * 320};
        for (const TimedMessage& m : jv.TakeDue(now)) {
            const std::size_t len = m.bytes.size();
            if (len < 11 || m.bytes[0] != kSysExStart || m.bytes[len - 1] != kSysExEnd ||
                RolandChecksum(ByteView(m.bytes).first(len - 2)) != m.bytes[len - 2]) {
                std::abort();
            }
        }
    }
    if (jv.MemoryImage().size() != Jv2080MemoryBytes() || static_cast<int>(jv.Mode()) > 2) {
        std::abort();
    }
    (void)jv.TakeAll();
    return 0;
}
