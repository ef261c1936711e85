// The performance editor's question for the part names: 16 requests of the first 12 bytes of each
// part's temporary patch, sent together, answered with one 23-byte DT1 each, in order.
#include "engine/instrument/virtual_jv2080.h"
#include "instrument_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex {
namespace {

using namespace orvex::testing;

TEST(InstrumentAnswers, PartNameRequestsGetTheNamesInsideTheirBlocks) {
    VirtualJv2080 jv;
    // Names of our own on parts 1, 10 (the rhythm part's patch block) and 16.
    for (const auto& [part, name] : {std::pair{0, "First Name  "}, std::pair{9, "Tenth Name  "},
                                     std::pair{15, "Last Name   "}}) {
        Exchange(jv, Dt1({0x02, static_cast<std::uint8_t>(part), 0, 0}, Bytes(name, name + 12)));
    }
    Bytes requests;
    for (int k = 0; k < 16; ++k) {
        const Bytes r = Rq1({0x02, static_cast<std::uint8_t>(k), 0, 0}, {0, 0, 0, 0x0C});
        requests.insert(requests.end(), r.begin(), r.end());
    }
    const Bytes answer = Exchange(jv, requests);
    ASSERT_EQ(answer.size(), 16u * 23u);
    const std::vector<Bytes> messages = SplitMessages(answer);
    ASSERT_EQ(messages.size(), 16u);
    for (std::size_t k = 0; k < 16; ++k) {
        const Bytes& m = messages[k];
        ASSERT_EQ(m.size(), 23u) << k;
        EXPECT_EQ(MessageAddress(m), (Address{0x02, static_cast<std::uint8_t>(k), 0, 0})) << k;
        EXPECT_EQ(m[4], kCmdDt1);
        EXPECT_EQ(RolandChecksum(ByteView(m).first(21)), m[21]);
    }
    EXPECT_EQ(std::string(messages[0].begin() + 9, messages[0].begin() + 21), "First Name  ");
    EXPECT_EQ(std::string(messages[9].begin() + 9, messages[9].begin() + 21), "Tenth Name  ");
    EXPECT_EQ(std::string(messages[15].begin() + 9, messages[15].begin() + 21), "Last Name   ");
}

} // namespace
} // namespace orvex
