// Standard output and standard error of vantrel-cli. Every write to standard output is checked,
// so a full disk or a closed pipe never passes for a success (OutputError, Report.h); all of it
// goes through here, and through Platform's WriteAll below.
#pragma once

#include "rangefile/RangeFormat.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace vantrel::cli {

// Appends to standard output, which is written in chunks; throws OutputError.
void Print(std::string_view text);

// Appends the range as "a.b.c.d-e.f.g.h" and a line feed, made in place: lists print millions.
void PrintRange(const rangefile::TStoredRange& range);

// Room for at most `most` bytes (OutputRoomMost at most) at the end of standard output, for
// lines written straight into it (rangefile/AddressText.h); PrintedTo(end) then keeps the
// bytes up to end. Nothing else may be printed in between.
inline constexpr std::size_t OutputRoomMost = std::size_t{1} << 12;
char* OutputRoom(std::size_t most);
void PrintedTo(char* end);

// Writes out what standard output holds; throws OutputError.
void FlushOutput();

// Output held back to be made faster together (find answers addresses in batches): while set,
// FlushOutput calls makeHeld first, so that what it makes still goes out before every read that
// may wait and before every message. Nothing while it runs; an empty function ends it.
void HoldOutput(std::function<void()> makeHeld);

// Writes out what standard output holds, then a message to standard error at once, whole, so
// that the two streams merged into one log keep their order. A closed standard error (the reader of
// "2>&1 | head" has gone) throws OutputError, so that the command ends as for a closed standard
// output; any other refused write has nowhere to be told.
void PrintError(std::string_view text);

// The last message of a run, written where nothing may be thrown any more: a refused write is
// ignored.
void PrintLastError(std::string_view text) noexcept;

} // namespace vantrel::cli
