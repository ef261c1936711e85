// Fuzzes the MIDI file writer on arbitrary SysEx data: the file must always be well formed, and
// extracting from it must give back the messages it holds.
#include "engine/files/midi_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class CountingDialogs : public orvex::Dialogs {
public:
    void ShowMessage(const std::string& text) override {
        if (text != orvex::kLongSysExMessage) {
            std::abort();
        }
        ++shown;
    }
    bool AskYesNo(const std::string&, const std::string&) override { std::abort(); }
    int shown = 0;
};

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks a track name length, so names of every length (and cut ones) occur.
    std::string name;
    if (size > 0) {
        name.assign(static_cast<std::size_t>(data[0]), 'n');
        ++data;
        --size;
    }
    CountingDialogs dialogs;
    const orvex::Bytes file = orvex::BuildMidiFileFromSysEx(name, {data, size}, dialogs);

    // Walk the file: headers, the five meta events, SysEx events, marker, end of track.
    Check(file.size() >= 22 + 4 + 30 + 21);
    Check(orvex::IsMidiFile(file));
    const std::uint32_t trackLength =
        (std::uint32_t{file[18]} << 24) | (file[19] << 16) | (file[20] << 8) | file[21];
    Check(trackLength == file.size() - 22);
    const std::size_t nameLength = file[25];
    Check(nameLength == std::min<std::size_t>(name.size(), orvex::kMaxTrackNameLength));
    std::size_t pos = 26 + nameLength + 30;
    orvex::Bytes messages;
    bool bodiesHoldF0 = false;
    while (pos + 21 < file.size()) {
        Check(file[pos] == 0x0A && file[pos + 1] == 0xF0);
        pos += 2;
        std::size_t length = file[pos++];
        if (length >= 0x80) {
            length = ((length & 0x7F) << 7) | file[pos++];
        }
        Check(length >= 1 && length <= 511 && pos + length + 21 <= file.size());
        Check(file[pos + length - 1] == 0xF7);
        messages.push_back(0xF0);
        messages.insert(messages.end(), file.begin() + static_cast<long>(pos),
                        file.begin() + static_cast<long>(pos + length));
        bodiesHoldF0 = bodiesHoldF0 || std::memchr(&file[pos], 0xF0, length) != nullptr;
        pos += length;
    }
    Check(pos + 21 == file.size());
    Check(std::memcmp(&file[pos],
                      "\x0A\xFF\x06\x0C"
                      "End of SysEx"
                      "\x82\x5B\xFF\x2F\x00",
                      21) == 0);

    // The extractor takes any F0 for a SysEx status, so the round trip holds when no F0 stands
    // anywhere but in front of a message: not in a body and not in the track length.
    const bool f0InLength = std::memchr(&file[18], 0xF0, 4) != nullptr;
    if (!bodiesHoldF0 && !f0InLength) {
        Check(orvex::ExtractSysExFromMidiData(file) == messages);
    }
    return 0;
}
