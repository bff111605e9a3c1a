// Loopback, private and link-local addresses counted once each, in bounded memory.
#include "import/OwnNetwork.h"

#include "Report.h"
#include "rangefile/AddressText.h"
#include "rangefile/RangeSet.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <string>

namespace vantrel::cli {

namespace {

using rangefile::TStoredRange;

// A piece is 65,536 addresses, one /16. Each block is a whole number of pieces: 256 for a /8, 16
// for the /12 and 1 for a /16. A piece's bits fill 1024 words of 64.
constexpr std::uint32_t PieceSize = 65536;

// "10.0.0.0/8, 127.0.0.0/8, ...".
std::string BlockList() {
    std::string list;
    // The list is built from the same table the count reads, so the warning names exactly the
    // blocks counted.
    for (const rangefile::TCidrBlock& block : OwnNetworkBlocks) {
        if (!list.empty())
            list += ", ";
        rangefile::AppendAddress(list, block.Address);
        list += '/' + std::to_string(block.Prefix);
    }
    return list;
}

constexpr std::size_t PiecesOf(const TStoredRange& block) {
    return (block.End - block.Start) / PieceSize + 1;
}

// Bits first to last (from 0) of a word set.
constexpr std::uint64_t WordBits(unsigned first, unsigned last) {
    // For example, WordBits(3, 5): the right shift by 58 keeps bits 0-5, and the left shift clears
    // bits 0-2, leaving 0b111000. first must not exceed last, and last must not exceed 63.
    return (~std::uint64_t{0} >> (63 - last)) & (~std::uint64_t{0} << first);
}

} // namespace

OwnNetworkCount::OwnNetworkCount(std::size_t mostKept) : mostKept_(mostKept) {
    // Compilation stops if the table and Pieces disagree (256+256+1+16+1 = 530), since whole_ and
    // parts_ are sized by Pieces.
    static_assert(std::accumulate(Blocks.begin(), Blocks.end(), std::size_t{0},
                                  [](std::size_t sum, const TStoredRange& block) {
                                      return sum + PiecesOf(block);
                                  }) == Pieces);
}

OwnNetworkCount::~OwnNetworkCount() = default;

void OwnNetworkCount::AddInBlocks(const TStoredRange& range) {
    for (std::size_t i = 0; i < Blocks.size(); ++i) {
        // A range may cross several blocks, so it is clipped to each in turn.
        const TStoredRange part{std::max(range.Start, Blocks[i].Start),
                                std::min(range.End, Blocks[i].End)};
        if (part.Start > part.End)
            continue;
        if (!marking_) {
            Keep(part);
        } else if (part.Start < lastMarked_[i].Start || part.End > lastMarked_[i].End) {
            Mark(part);
            lastMarked_[i] = part;
        }
    }
}

void OwnNetworkCount::Keep(const TStoredRange& part) {
    if (!kept_.empty() && rangefile::JoinRange(kept_.back(), part))
        return;
    kept_.push_back(part);
    if (kept_.size() < mostKept_)
        return;
    // Once mostKept_ ranges are held, they are squeezed. If more than half remain, counting
    // switches to bits for good. The swap frees the vector's memory, which clear would keep.
    rangefile::MergeRanges(kept_);
    if (kept_.size() <= mostKept_ / 2)
        return;
    marking_ = true;
    for (const TStoredRange& kept : kept_)
        Mark(kept);
    std::vector<TStoredRange>().swap(kept_);
}

void OwnNetworkCount::Mark(const TStoredRange& part) {
    std::size_t firstPiece = 0;
    const TStoredRange* block = Blocks.data();
    // This finds the block holding the part and the index of that block's first piece. The part
    // lies within one block, so the loop stops inside the table.
    for (; block->End < part.Start; ++block)
        firstPiece += PiecesOf(*block);
    const std::uint32_t first = part.Start - block->Start, last = part.End - block->Start;
    for (std::uint32_t piece = first / PieceSize; piece <= last / PieceSize; ++piece) {
        const std::uint32_t from = std::max(first, piece * PieceSize) - piece * PieceSize;
        const std::uint32_t to =
            std::min(last, piece * PieceSize + (PieceSize - 1)) - piece * PieceSize;
        const std::size_t index = firstPiece + piece;
        if (from == 0 && to == PieceSize - 1) {
            // A covered piece keeps only its mark, and its bits are freed. A partial part of an
            // already whole piece adds nothing.
            whole_.set(index);
            parts_[index].reset();
        } else if (!whole_.test(index)) {
            MarkPiece(index, from, to);
        }
    }
}

void OwnNetworkCount::MarkPiece(std::size_t piece, std::uint32_t first, std::uint32_t last) {
    if (!parts_[piece])
        parts_[piece] = std::make_unique<Bits>();
    Bits& bits = *parts_[piece];
    const std::uint32_t firstWord = first / 64, lastWord = last / 64;
    if (firstWord == lastWord) {
        // For example, first 100 and last 300 touch words 1-4: word 1 gets bits 36-63, words 2-3
        // are filled, and word 4 gets bits 0-44.
        bits[firstWord] |= WordBits(first % 64, last % 64);
        return;
    }
    bits[firstWord] |= WordBits(first % 64, 63);
    std::fill(bits.begin() + firstWord + 1, bits.begin() + lastWord, ~std::uint64_t{0});
    bits[lastWord] |= WordBits(0, last % 64);
}

std::uint64_t OwnNetworkCount::Addresses() {
    if (!marking_) {
        rangefile::MergeRanges(kept_);
        return std::accumulate(kept_.begin(), kept_.end(), std::uint64_t{0},
                               [](std::uint64_t sum, const TStoredRange& range) {
                                   return sum + rangefile::AddressCount(range);
                               });
    }
    // No piece is counted twice. Marking a piece whole frees its bits, and later partial parts
    // skip whole pieces.
    std::uint64_t addresses = std::uint64_t{whole_.count()} * PieceSize;
    for (const std::unique_ptr<Bits>& part : parts_)
        if (part)
            addresses +=
                std::accumulate(part->begin(), part->end(), std::uint64_t{0},
                                [](std::uint64_t sum, std::uint64_t word) {
                                    return sum + static_cast<std::uint64_t>(std::popcount(word));
                                });
    return addresses;
}

std::string OwnNetworkWarning(std::uint64_t addresses) {
    return std::string(ProgramName) + ": warning: the result holds " + std::to_string(addresses) +
           " loopback, private or link-local " + (addresses == 1 ? "address" : "addresses") + " (" +
           BlockList() + "); to keep them out, add --except with those blocks\n";
}

} // namespace vantrel::cli
