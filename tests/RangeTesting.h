// Addresses and ranges in tests: an address from its octets, the last address, and how a failed
// test shows a range ("1.2.3.4-5.6.7.8" rather than its raw bytes).
#pragma once

#include "rangefile/AddressText.h"

#include <cstdint>
#include <ostream>

namespace rangefile {

inline void PrintTo(const TStoredRange& range, std::ostream* os) {
    *os << FormatAddress(range.Start) << '-' << FormatAddress(range.End);
}

} // namespace rangefile

namespace rangetesting {

constexpr std::uint32_t Ip(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}

constexpr std::uint32_t Last = Ip(255, 255, 255, 255);

} // namespace rangetesting
