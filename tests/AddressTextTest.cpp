// Address text: the formatter that dump, import, diff and find print with, against snprintf's
// text of the same numbers (every octet in every place, the ends of each number's range, and
// random values); the printed range line read back; ranges cut into CIDR blocks.
#include "rangefile/AddressText.h"

#include "RangeTesting.h"
#include "TestSupport.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using rangefile::TStoredRange;
using rangetesting::Ip;
using rangetesting::Last;

std::string Printed(std::uint32_t address) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF);
    return text;
}

// Each writer writes into a buffer exactly as large as its room, poisoned, so a write past the
// room shows under the sanitizers and a wrong length in the text.
std::string Address(std::uint32_t address) {
    std::vector<char> room(rangefile::AddressRoom, '#');
    return {room.data(), rangefile::PutAddress(room.data(), address)};
}

std::string RangeLine(const TStoredRange& range) {
    std::vector<char> room(rangefile::RangeLineRoom, '#');
    return {room.data(), rangefile::PutRangeLine(room.data(), range)};
}

std::string CidrLine(std::uint32_t address, unsigned prefix) {
    std::vector<char> room(rangefile::CidrLineRoom, '#');
    return {room.data(), rangefile::PutCidrLine(room.data(), address, prefix)};
}

std::string Decimal(std::uint64_t value) {
    std::vector<char> room(rangefile::DecimalRoom, '#');
    return {room.data(), rangefile::PutDecimal(room.data(), value)};
}

// Addresses with every octet value in each of the four places, the others at their edges.
std::vector<std::uint32_t> EdgeAddresses() {
    std::vector<std::uint32_t> addresses;
    // The mask clears one octet's place and puts the octet value there. For place 1, octet 0x12
    // and others 0xFFFFFFFF, the result is 0xFFFF12FF. This gives 256 × 4 × 3 = 3072 addresses,
    // before the random ones.
    for (std::uint32_t octet = 0; octet < 256; ++octet)
        for (unsigned place = 0; place < 4; ++place)
            for (const std::uint32_t others : {0x00000000u, 0xFFFFFFFFu, 0x09630A64u})
                addresses.push_back((others & ~(0xFFu << (8 * place))) | (octet << (8 * place)));
    // A fixed seed gives the same random addresses on every run, so a failure repeats.
    std::mt19937 random(30);
    for (int i = 0; i < 10000; ++i)
        addresses.push_back(static_cast<std::uint32_t>(random()));
    return addresses;
}

TEST(AddressTextTest, AddressesAsPrintfPrintsThem) {
    for (const std::uint32_t address : EdgeAddresses())
        ASSERT_EQ(Address(address), Printed(address)) << address;
}

TEST(AddressTextTest, RangeAndCidrLines) {
    const std::vector<std::uint32_t> addresses = EdgeAddresses();
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        // Each address is paired with the one mirrored from the other end of the list. So start
        // may be above end, and the line is still expected to print both as given.
        const std::uint32_t start = addresses[i], end = addresses[addresses.size() - 1 - i];
        std::string range = Printed(start);
        range += '-';
        range += Printed(end);
        range += '\n';
        ASSERT_EQ(RangeLine({start, end}), range);
        // The prefix cycles through 0 to 32. At 32 the block is a single address and is expected
        // bare, with no "/32". For example, i = 32 prints "a.b.c.d\n", and i = 33 wraps to "/0".
        const unsigned prefix = static_cast<unsigned>(i % 33);
        std::string block = Printed(start);
        if (prefix < 32) {
            block += '/';
            block += std::to_string(prefix);
        }
        block += '\n';
        ASSERT_EQ(CidrLine(start, prefix), block);
    }
}

TEST(AddressTextTest, DecimalsAsPrintfPrintsThem) {
    // The loop stops once power passes UINT64_MAX / 10, so power * 10 can't overflow. The last
    // power is 10^18, whose neighbours reach 19 digits. UINT64_MAX covers the 20-digit case.
    std::vector<std::uint64_t> values{0, UINT32_MAX, UINT32_MAX + std::uint64_t{1}, UINT64_MAX};
    for (std::uint64_t power = 1; power <= UINT64_MAX / 10; power *= 10)
        values.insert(values.end(), {power - 1, power, power + 1, power * 10 - 1});
    for (const std::uint64_t value : values) {
        char text[32];
        std::snprintf(text, sizeof text, "%" PRIu64, value);
        EXPECT_EQ(Decimal(value), text);
    }
}

TEST(AppendRangeLineTest, PrintsWhatTheLineParserReadsBack) {
    const std::vector<TStoredRange> ranges = {{0, Last},
                                              {Ip(1, 10, 100, 255), Ip(9, 99, 199, 0)},
                                              {Ip(200, 0, 50, 7), Ip(200, 0, 50, 7)}};
    std::string out;
    for (const auto& range : ranges)
        AppendRangeLine(out, range);
    EXPECT_EQ(out, "0.0.0.0-255.255.255.255\n"
                   "1.10.100.255-9.99.199.0\n"
                   "200.0.50.7-200.0.50.7\n");
    for (const auto& range : ranges) {
        std::string line;
        AppendRangeLine(line, range);
        // The parser is given the line without the newline that the writer appends.
        line.pop_back();
        EXPECT_EQ(rangefile::StoredRange(rangefile::ParseRangeLine(line)), range) << line;
    }
}

struct CidrCase {
    const char* name;
    rangefile::TStoredRange range;
    std::string lines;

    // Makes a failing row show its name rather than its bytes.
    friend void PrintTo(const CidrCase& row, std::ostream* os) { *os << row.name; }
};

class CidrBlocksTest : public testing::TestWithParam<CidrCase> {};

// The fewest blocks that cover exactly the range, in order, a single address bare.
TEST_P(CidrBlocksTest, CoverTheRangeWithTheFewestBlocks) {
    const auto [start, end] = GetParam().range;
    std::string lines;
    // Each block starts where the previous one ended. The loop stops when AfterCidrBlock gives no
    // address, as well as when it passes end.
    for (std::optional<std::uint32_t> at = start; at && *at <= end;) {
        const rangefile::TCidrBlock block = rangefile::FirstCidrBlock(*at, end);
        rangefile::AppendCidrLine(lines, block);
        at = rangefile::AfterCidrBlock(block);
    }
    EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CidrBlocksTest,
    testing::Values(
        CidrCase{"Everything", {0, 0xFFFFFFFF}, "0.0.0.0/0\n"},
        CidrCase{"FirstAddress", {0, 0}, "0.0.0.0\n"},
        CidrCase{"LastAddress", {0xFFFFFFFF, 0xFFFFFFFF}, "255.255.255.255\n"},
        CidrCase{"AllButTheFirst",
                 {1, 0xFFFFFFFF},
                 "0.0.0.1\n0.0.0.2/31\n0.0.0.4/30\n0.0.0.8/29\n0.0.0.16/28\n0.0.0.32/27\n"
                 "0.0.0.64/26\n0.0.0.128/25\n0.0.1.0/24\n0.0.2.0/23\n0.0.4.0/22\n0.0.8.0/21\n"
                 "0.0.16.0/20\n0.0.32.0/19\n0.0.64.0/18\n0.0.128.0/17\n0.1.0.0/16\n0.2.0.0/15\n"
                 "0.4.0.0/14\n0.8.0.0/13\n0.16.0.0/12\n0.32.0.0/11\n0.64.0.0/10\n0.128.0.0/9\n"
                 "1.0.0.0/8\n2.0.0.0/7\n4.0.0.0/6\n8.0.0.0/5\n16.0.0.0/4\n32.0.0.0/3\n"
                 "64.0.0.0/2\n128.0.0.0/1\n"},
        CidrCase{"UpperHalf", {0x80000000, 0xFFFFFFFF}, "128.0.0.0/1\n"},
        CidrCase{"AllButTheLast",
                 {0xFFFFFF00, 0xFFFFFFFE},
                 "255.255.255.0/25\n255.255.255.128/26\n255.255.255.192/27\n"
                 "255.255.255.224/28\n255.255.255.240/29\n255.255.255.248/30\n"
                 "255.255.255.252/31\n255.255.255.254\n"},
        CidrCase{"TwoAddressesAcrossABoundary", {0x0A0000FF, 0x0A000100}, "10.0.0.255\n10.0.1.0\n"},
        CidrCase{"AlignedPair", {0x0A000002, 0x0A000003}, "10.0.0.2/31\n"},
        CidrCase{"ClassC", {0xC0A80000, 0xC0A800FF}, "192.168.0.0/24\n"},
        CidrCase{"OddRange",
                 {0xC0A80001, 0xC0A800FE},
                 "192.168.0.1\n192.168.0.2/31\n192.168.0.4/30\n192.168.0.8/29\n192.168.0.16/28\n"
                 "192.168.0.32/27\n192.168.0.64/26\n192.168.0.128/26\n192.168.0.192/27\n"
                 "192.168.0.224/28\n192.168.0.240/29\n192.168.0.248/30\n192.168.0.252/31\n"
                 "192.168.0.254\n"}),
    testsupport::RowName{});

} // namespace
