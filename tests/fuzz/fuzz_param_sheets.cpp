// Fuzzes the wave-list reader and the parameter sheets of every display rule on arbitrary data:
// the input up to the first NUL byte is a wave list, the rest fills patch, performance and
// rhythm images with raw values of any size.
#include "engine/params/sheet.h"
#include "engine/params/wave_cards.h"
#include "engine/sysex/models.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace {

orvex::Bytes Image(const std::uint8_t* data, std::size_t size, std::size_t length) {
    orvex::Bytes image(length, 0);
    for (std::size_t k = 0; k < length && size > 0; ++k) {
        image[k] = data[k % size];
    }
    return image;
}

void CheckCards(const orvex::CardWaves& cards) {
    if (cards.Count() > cards.MaxCards()) {
        std::abort();
    }
    for (int g = -1; g <= orvex::kWaveGroupIds; ++g) {
        const int slot = cards.SlotOfGroup(g);
        if (slot < 0 || slot > cards.Count() || ((g < 0 || g >= orvex::kWaveGroupIds) && slot)) {
            std::abort();
        }
    }
    if (!cards.Name(cards.Count() + 1, -1).empty() ||
        !cards.Name(1, orvex::kCardWaveSlots).empty()) {
        std::abort();
    }
}

void CheckSheet(const std::vector<orvex::SheetRow>& rows, std::size_t expected) {
    if (rows.size() != expected) {
        std::abort();
    }
    for (const orvex::SheetRow& row : rows) {
        // Texts must never carry a line or field break into the sheet.
        if (row.text.find_first_of("\t\n") != std::string::npos) {
            std::abort();
        }
        if (row.raw && row.text.empty()) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t textSize = nul != nullptr ? static_cast<std::size_t>(nul - data) : size;
    const std::string text(reinterpret_cast<const char*>(data), textSize);

    orvex::WaveCards cards;
    std::istringstream pcm("[PCM CARDS]\n" + text);
    orvex::ReadWaveCardList(pcm, orvex::kPcmWaveHeader, cards.pcm);
    std::istringstream exp(text);
    orvex::ReadWaveCardList(exp, orvex::kExpansionWaveHeader, cards.expansion);
    CheckCards(cards.pcm);
    CheckCards(cards.expansion);

    const std::uint8_t* values = nul != nullptr ? nul + 1 : data + size;
    const std::size_t valueSize = static_cast<std::size_t>(data + size - values);
    CheckSheet(orvex::PatchSheet(Image(values, valueSize, orvex::kPatchLength), cards),
               1 + 29 + 32 + 4 * 128);
    CheckSheet(orvex::PerformanceSheet(Image(values, valueSize, orvex::kPerformanceLength)),
               1 + 7 + 32 + 16 * 22);
    CheckSheet(orvex::RhythmSheet(Image(values, valueSize, orvex::kRhythmLength), cards),
               1 + 64 * 57);
    return 0;
}
