// The line forms of range lists: a line in the common text forms (single addresses, ranges, CIDR
// blocks with a prefix length or a netmask, named ranges, DAT lines) as the range it names, a
// block of such lines at a time, and a line of a list of addresses to look up.
//
// An address here is strictly four decimal numbers of one to three digits, each 0..255, joined
// by dots; a leading zero is decimal. Lists from elsewhere hold no hexadecimal or signed octets.
#pragma once

#include "rangefile/RangeLine.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace rangefile {

enum class TImportKind {
    Blank,         // empty or only a comment: skipped
    Range,         // one of the forms below
    NotARange,     // none of the forms
    StartAboveEnd, // a well-formed range whose start is above its end
    BadNetmask,    // "A/M" with M an address that is not ones followed by zeros
    Allow,         // a DAT line whose level is above 127: an allow entry, not a range to block
    IPv6,          // an IPv6 address, range or CIDR block, which a range file can't hold
};

// DAT lines with a level above this one allow their range rather than block it.
inline constexpr std::uint32_t HighestBlockingLevel = 127;

struct TImportedLine {
    TImportKind Kind = TImportKind::Blank;
    TStoredRange Range; // set when Kind is Range or Allow
};

// One line without its line break. Everything from a "#" on is a comment, and spaces and tabs
// around the rest are ignored. The rest is "A", "A-B" (blanks allowed around the dash), "A/N"
// with N from 0 to 32 (the block holding A; host bits of A ignored), "A/M" with M a netmask
// address (ones, then zeros), "A-B,LEVEL,DESCRIPTION" (the DAT form: blanks allowed around the
// dash and the commas, LEVEL a decimal number from 0 to 255 of one to three digits, the
// description anything), or "NAME:A-B", where the range is what follows the last ":".
//
// IPv6 is recognised strictly (groups of one to four hexadecimal digits, "::" once at most, the
// last 32 bits as an IPv4 address allowed), so that "Name:1.2.3.4-1.2.3.5" stays a named range.
// An IPv6 address, bare, in brackets ("[::1]") or with a zone ("fe80::1%eth0"), a range "A-B" of
// two, or a block "A/N" with N from 0 to 128, alone or after "NAME:" (a name not made only of
// hexadecimal digits, ":" and "."), is of kind IPv6, and so is "NAME:A-B" whose name with A is,
// or ends after a ":" in, an IPv6 address ("2001:db8::1:1.2.3.4-1.2.3.9"). An IPv4-mapped
// address (::ffff:a.b.c.d) is the IPv4 address itself: alone, a range of two, or a block of /96
// or longer gives that IPv4 range; after a name, a range of two.
TImportedLine ImportRangeLine(std::string_view line) noexcept;

// A line of a block that is no range, with its index in the block, and how many of the block's
// ranges came before it, so that a reader can tell them in the lines' order.
struct TBlockProblem {
    std::size_t Index = 0;
    TImportKind Kind = TImportKind::NotARange;
    std::string_view Line;
    std::size_t RangesBefore = 0;
};

// What ImportRangeBlock made of a block of lines.
struct TImportedBlock {
    std::size_t Lines = 0;
    std::size_t RangeLines = 0;
    std::size_t AllowEntries = 0;
    std::size_t IPv6Entries = 0;
    // The ranges in the lines' order; with TJoinRanges::Continuing, each range that continues the
    // one before is joined to it.
    std::vector<TStoredRange> Ranges;
    // In the lines' order; each Line lies in the block's text.
    std::vector<TBlockProblem> Problems;
    // Room reused from block to block.
    std::vector<std::string_view> LineViews;
};

// What a block makes of DAT allow entries: in a list to block they are skipped and counted; in an
// allow-list they name addresses like any other range.
enum class TAllowEntries { AreSkipped, AreRanges };

// Whether a block's ranges are joined where one continues the one before (for a merge, which
// then keeps fewer), or kept one per line, as a list is printed when it is not merged.
enum class TJoinRanges { Continuing, Never };

// ImportRangeLine over each line of text, split as SplitLines splits it: the one place where
// import tells the lines of a text list apart. Long lists are converted a block at a time, on
// any thread.
void ImportRangeBlock(std::string_view text, TImportedBlock& block,
                      TAllowEntries allowEntries = TAllowEntries::AreSkipped,
                      TJoinRanges join = TJoinRanges::Continuing);

// The address "a.b.c.d" alone, in the form above; nothing for any other text.
std::optional<std::uint32_t> ParseAddress(std::string_view text) noexcept;

enum class TAddressLineKind {
    Blank,        // empty or only a comment: skipped
    Address,      // an IPv4 address, or an IPv4-mapped IPv6 address
    IPv6,         // an IPv6 address, range or block, which no range file holds
    NotAnAddress, // anything else
};

struct TAddressLine {
    TAddressLineKind Kind = TAddressLineKind::Blank;
    std::uint32_t Address = 0;
    // The line without its comment and the blanks around it; it lies in the line given.
    std::string_view Text;
};

// One line of a list of addresses to look up: everything from a "#" on is a comment, and spaces
// and tabs around the rest are ignored; the rest is one address, IPv4 or IPv4-mapped. A line
// that ImportRangeLine takes for IPv6 is of kind IPv6.
TAddressLine ParseAddressLine(std::string_view line) noexcept;

} // namespace rangefile
