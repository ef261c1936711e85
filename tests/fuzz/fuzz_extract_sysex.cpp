// Fuzzes SysEx extraction from MIDI files and the MIDI-file recognition rule on arbitrary bytes.
#include "engine/files/midi_file.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const orvex::ByteView input(data, size);
    const orvex::Bytes out = orvex::ExtractSysExFromMidiData(input);
    // Every byte written comes from a distinct input byte, and what comes out is whole messages.
    if (out.size() > size) {
        std::abort();
    }
    if (!out.empty() && (out.front() != 0xF0 || out.back() != 0xF7)) {
        std::abort();
    }
    if (orvex::IsMidiFile(input) && (size < 12 || input[0] != 'M')) {
        std::abort();
    }
    return 0;
}
