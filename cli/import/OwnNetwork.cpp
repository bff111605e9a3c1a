// Loopback, private and link-local addresses counted once each, in bounded memory.
#include "import/OwnNetwork.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace vantrel::cli {

namespace {

using rangefile::TStoredRange;

constexpr std::uint32_t PieceSize = 65536;

// In address order.
constexpr std::array<TStoredRange, 5> Blocks{{
    {0x0A000000, 0x0AFFFFFF},
    {0x7F000000, 0x7FFFFFFF},
    {0xA9FE0000, 0xA9FEFFFF},
    {0xAC100000, 0xAC1FFFFF},
    {0xC0A80000, 0xC0A8FFFF},
}};

constexpr std::size_t PiecesOf(const TStoredRange& block) {
    return (block.End - block.Start) / PieceSize + 1;
}

// Bits first to last (from 0) of a word set.
constexpr std::uint64_t WordBits(unsigned first, unsigned last) {
    return (~std::uint64_t{0} >> (63 - last)) & (~std::uint64_t{0} << first);
}

} // namespace

OwnNetworkCount::OwnNetworkCount() {
    static_assert(std::accumulate(Blocks.begin(), Blocks.end(), std::size_t{0},
                                  [](std::size_t sum, const TStoredRange& block) {
                                      return sum + PiecesOf(block);
                                  }) == Pieces);
}
OwnNetworkCount::~OwnNetworkCount() = default;

void OwnNetworkCount::Add(const TStoredRange& range) {
    std::size_t firstPiece = 0;
    for (const TStoredRange& block : Blocks) {
        const std::uint32_t first = std::max(range.Start, block.Start);
        const std::uint32_t last = std::min(range.End, block.End);
        for (std::uint32_t piece = (first - block.Start) / PieceSize;
             first <= last && piece <= (last - block.Start) / PieceSize; ++piece) {
            const std::uint32_t pieceStart = block.Start + piece * PieceSize;
            const std::uint32_t from = std::max(first, pieceStart) - pieceStart;
            const std::uint32_t to = std::min(last, pieceStart + (PieceSize - 1)) - pieceStart;
            const std::size_t index = firstPiece + piece;
            if (from == 0 && to == PieceSize - 1) {
                whole_.set(index);
                parts_[index].reset();
            } else if (!whole_.test(index)) {
                MarkPart(index, from, to);
            }
        }
        firstPiece += PiecesOf(block);
    }
}

void OwnNetworkCount::MarkPart(std::size_t piece, std::uint32_t first, std::uint32_t last) {
    if (!parts_[piece])
        parts_[piece] = std::make_unique<Bits>();
    Bits& bits = *parts_[piece];
    const std::uint32_t firstWord = first / 64, lastWord = last / 64;
    if (firstWord == lastWord) {
        bits[firstWord] |= WordBits(first % 64, last % 64);
        return;
    }
    bits[firstWord] |= WordBits(first % 64, 63);
    std::fill(bits.begin() + firstWord + 1, bits.begin() + lastWord, ~std::uint64_t{0});
    bits[lastWord] |= WordBits(0, last % 64);
}

std::uint64_t OwnNetworkCount::Addresses() const {
    std::uint64_t addresses = std::uint64_t{whole_.count()} * PieceSize;
    for (const auto& part : parts_)
        if (part)
            addresses +=
                std::accumulate(part->begin(), part->end(), std::uint64_t{0},
                                [](std::uint64_t sum, std::uint64_t word) {
                                    return sum + static_cast<std::uint64_t>(std::popcount(word));
                                });
    return addresses;
}

std::string OwnNetworkWarning(std::uint64_t addresses) {
    return "vantrel-cli: warning: the result holds " + std::to_string(addresses) +
           " loopback, private or link-local " + (addresses == 1 ? "address" : "addresses") +
           " (10.0.0.0/8, 127.0.0.0/8, 169.254.0.0/16, 172.16.0.0/12, 192.168.0.0/16); to keep "
           "them out, add --except with those blocks\n";
}

} // namespace vantrel::cli
