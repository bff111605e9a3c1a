// The addresses of a result that lie in the network's own space: loopback, private and
// link-local. A block list that holds them cuts its users off their own network, so import
// counts them and warns.
#pragma once

#include "rangefile/AddressText.h"
#include "rangefile/RangeLine.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::cli {

// The network's own blocks, in address order: the one table that the count and the warning read.
inline constexpr std::array<rangefile::TCidrBlock, 5> OwnNetworkBlocks{{
    {0x0A000000, 8},  // private
    {0x7F000000, 8},  // loopback
    {0xA9FE0000, 16}, // link-local
    {0xAC100000, 12}, // private
    {0xC0A80000, 16}, // private
}};

// Counts each address of the blocks once, however often the ranges added hold it, as the
// overlapping ranges of an unmerged import may, in memory that stays bounded whatever the ranges.
//
// The parts of the ranges inside the blocks are kept first, 8 bytes each, and squeezed (merged)
// when they pile up: most lists hold few such ranges, and then cost little. When even squeezed
// they pile up, the count goes over to a bit per address: the blocks hold 34,734,080 addresses,
// 530 pieces of 65,536; a piece that a range covers whole is only marked, and one covered in part
// gets its bits (8 KiB) when it is first touched. So at most 512 KiB of ranges or 4.3 MiB of bits
// are held, and a range costs at most the bits of its two partial pieces and a mark per whole
// piece.
class OwnNetworkCount {
public:
    static constexpr std::size_t MostKept = std::size_t{1} << 16;
    static constexpr std::size_t BlockCount = OwnNetworkBlocks.size();

    // Ranges go over to bits when more than half of mostKept remain after a squeeze.
    explicit OwnNetworkCount(std::size_t mostKept = MostKept);
    ~OwnNetworkCount();
    OwnNetworkCount(const OwnNetworkCount&) = delete;
    OwnNetworkCount& operator=(const OwnNetworkCount&) = delete;

    void Add(const rangefile::TStoredRange& range) {
        // Most ranges of a block list lie within one /8 that none of the blocks is in.
        const std::uint32_t octet = range.Start >> 24;
        if (octet == range.End >> 24 && !BlockOctets[octet])
            return;
        AddInBlocks(range);
    }

    // The distinct addresses of the blocks among all the ranges added.
    std::uint64_t Addresses();

private:
    static constexpr std::size_t Pieces = 530;
    // The blocks as ranges, in address order.
    static constexpr std::array<rangefile::TStoredRange, BlockCount> Blocks = [] {
        std::array<rangefile::TStoredRange, BlockCount> blocks{};
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const rangefile::TCidrBlock& block = OwnNetworkBlocks[i];
            blocks[i] = {block.Address, block.Address | ~std::uint32_t{0} >> block.Prefix};
        }
        return blocks;
    }();
    // The first octets of the blocks' addresses.
    static constexpr std::array<bool, 256> BlockOctets = [] {
        std::array<bool, 256> octets{};
        for (const rangefile::TStoredRange& block : Blocks)
            for (std::uint32_t octet = block.Start >> 24; octet <= block.End >> 24; ++octet)
                octets[octet] = true;
        return octets;
    }();
    using Bits = std::array<std::uint64_t, 1024>;

    void AddInBlocks(const rangefile::TStoredRange& range);
    void Keep(const rangefile::TStoredRange& part);
    // Sets the bits of a part of a range that lies in one block.
    void Mark(const rangefile::TStoredRange& part);
    void MarkPiece(std::size_t piece, std::uint32_t first, std::uint32_t last);

    std::size_t mostKept_;
    std::vector<rangefile::TStoredRange> kept_;
    bool marking_ = false;
    // The part last marked in each block: a part within it is marked already. Lists repeat their
    // lines, and a part that covers a piece in part costs the piece's 8 KiB of bits each time.
    // 0.0.0.0-0.0.0.0 at first, which no part lies within.
    std::array<rangefile::TStoredRange, BlockCount> lastMarked_{};
    std::bitset<Pieces> whole_;
    std::array<std::unique_ptr<Bits>, Pieces> parts_;
};

// The warning for a count above zero: what the addresses are, how many, and the way out.
std::string OwnNetworkWarning(std::uint64_t addresses);

} // namespace vantrel::cli
