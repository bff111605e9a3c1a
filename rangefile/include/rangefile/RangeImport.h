// Reads range lists in the common text forms (single addresses, ranges, CIDR blocks, named
// ranges) one line at a time, merges ranges, and prints them as the "a.b.c.d-e.f.g.h" lines that
// ParseRangeLine accepts.
//
// An address here is strictly four decimal numbers of one to three digits, each 0..255, joined
// by dots; a leading zero is decimal. Lists from elsewhere hold no hexadecimal or signed octets.
#pragma once

#include "rangefile/RangeFormat.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rangefile {

enum class TImportKind {
    Blank,         // empty or only a comment: skipped
    Range,         // one of the forms below
    NotARange,     // none of the forms
    StartAboveEnd, // a well-formed range whose start is above its end
};

struct TImportedLine {
    TImportKind Kind = TImportKind::Blank;
    TStoredRange Range; // set when Kind is Range
};

// One line without its line break. Everything from a "#" on is a comment, and spaces and tabs
// around the rest are ignored. The rest is "A", "A-B" (blanks allowed around the dash), "A/N"
// with N from 0 to 32 (the block holding A; host bits of A ignored), or "NAME:A-B", where the
// range is what follows the last ":".
TImportedLine ImportRangeLine(std::string_view line) noexcept;

// Turns ranges into the shortest list, sorted by start, that covers exactly the same addresses:
// overlapping and adjacent ranges are joined.
void MergeRanges(std::vector<TStoredRange>& ranges);

// "a.b.c.d", leftmost octet from the most significant byte.
std::string FormatAddress(std::uint32_t address);

// Appends "a.b.c.d-e.f.g.h\n".
void AppendRangeLine(std::string& out, const TStoredRange& range);

} // namespace rangefile
