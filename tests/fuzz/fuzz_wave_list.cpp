// Fuzzes the wave-list reader (WavesExp.ini / WavesPcm.ini) on arbitrary text.
#include "engine/params/wave_cards.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

// Both list formats get the same text, so one input exercises both headers and slot tables.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& [header, slots] :
         {std::pair{orvex::kExpansionWaveHeader, orvex::kExpansionCardSlots},
          std::pair{orvex::kPcmWaveHeader, orvex::kPcmCardSlots}}) {
        // The stream and the list are new in each pass, because reading uses up the stream and
        // counts must not carry over.
        std::istringstream in(text);
        orvex::CardWaves cards(slots);
        const bool read = orvex::ReadWaveCardList(in, header, cards);
        // A failed read must leave the list empty.
        if (!read && cards.Count() != 0) {
            std::abort();
        }
        if (cards.Count() > cards.MaxCards()) {
            std::abort();
        }
    }
    return 0;
}
