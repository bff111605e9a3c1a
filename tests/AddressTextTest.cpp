// The formatter that dump, import, diff and find print with, against snprintf's text of the
// same numbers: every octet in every place, the ends of each number's range, and random values.
#include "rangefile/AddressText.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using rangefile::TStoredRange;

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
    for (std::uint32_t octet = 0; octet < 256; ++octet)
        for (unsigned place = 0; place < 4; ++place)
            for (const std::uint32_t others : {0x00000000u, 0xFFFFFFFFu, 0x09630A64u})
                addresses.push_back((others & ~(0xFFu << (8 * place))) | (octet << (8 * place)));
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
        const std::uint32_t start = addresses[i], end = addresses[addresses.size() - 1 - i];
        std::string range = Printed(start);
        range += '-';
        range += Printed(end);
        range += '\n';
        ASSERT_EQ(RangeLine({start, end}), range);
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
    std::vector<std::uint64_t> values{0, UINT32_MAX, UINT32_MAX + std::uint64_t{1}, UINT64_MAX};
    for (std::uint64_t power = 1; power <= UINT64_MAX / 10; power *= 10)
        values.insert(values.end(), {power - 1, power, power + 1, power * 10 - 1});
    for (const std::uint64_t value : values) {
        char text[32];
        std::snprintf(text, sizeof text, "%" PRIu64, value);
        EXPECT_EQ(Decimal(value), text);
    }
}

} // namespace
