// The addresses of a result that lie in the network's own space: loopback, private and
// link-local. A block list that holds them cuts its users off their own network, so import
// counts them and warns.
#pragma once

#include "rangefile/RangeLine.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vantrel::cli {

// Counts each address of 10.0.0.0/8, 127.0.0.0/8, 169.254.0.0/16, 172.16.0.0/12 and
// 192.168.0.0/16 once, however often the ranges added hold it, as the overlapping ranges of an
// unmerged import may. The blocks hold 34,734,080 addresses, 530 pieces of 65,536: a piece that a
// range covers whole is only marked, and one covered in part gets a bit per address (8 KiB) when
// it is first touched. So the memory stays under 4.3 MiB whatever the ranges, and a range costs
// at most the bits of its two partial pieces and a mark per whole piece.
class OwnNetworkCount {
public:
    OwnNetworkCount();
    ~OwnNetworkCount();
    OwnNetworkCount(const OwnNetworkCount&) = delete;
    OwnNetworkCount& operator=(const OwnNetworkCount&) = delete;

    void Add(const rangefile::TStoredRange& range);

    // The distinct addresses of the blocks among all the ranges added.
    std::uint64_t Addresses() const;

private:
    static constexpr std::size_t Pieces = 530;
    using Bits = std::array<std::uint64_t, 1024>;

    void MarkPart(std::size_t piece, std::uint32_t first, std::uint32_t last);

    std::bitset<Pieces> whole_;
    std::array<std::unique_ptr<Bits>, Pieces> parts_;
};

// The warning for a count above zero: what the addresses are, how many, and the way out.
std::string OwnNetworkWarning(std::uint64_t addresses);

} // namespace vantrel::cli
