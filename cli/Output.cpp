// Standard output in chunks of its own buffer, every write checked.
#include "Output.h"

#include "Platform.h"
#include "Report.h"
#include "rangefile/AddressText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace vantrel::cli {

namespace {

// Output is written a chunk at a time; the block has room past a chunk for one more piece.
constexpr std::size_t OutputChunk = 1 << 16;

struct PendingOutput {
    std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(2 * OutputChunk);
    std::size_t used = 0;
};

PendingOutput& Pending() {
    static PendingOutput pending;
    return pending;
}

struct HeldOutput {
    std::function<void()> make;
    bool making = false;
};

HeldOutput& Held() {
    static HeldOutput held;
    return held;
}

} // namespace

void Print(std::string_view text) {
    PendingOutput& pending = Pending();
    while (!text.empty()) {
        const std::size_t count = std::min(text.size(), 2 * OutputChunk - pending.used);
        std::memcpy(pending.block.get() + pending.used, text.data(), count);
        pending.used += count;
        text.remove_prefix(count);
        if (pending.used >= OutputChunk)
            FlushOutput();
    }
}

void PrintRange(const rangefile::TStoredRange& range) {
    PrintedTo(rangefile::PutRangeLine(OutputRoom(rangefile::RangeLineRoom), range));
}

char* OutputRoom(std::size_t most) {
    PendingOutput& pending = Pending();
    if (pending.used + most > 2 * OutputChunk)
        FlushOutput();
    return pending.block.get() + pending.used;
}

void PrintedTo(char* end) {
    PendingOutput& pending = Pending();
    pending.used = static_cast<std::size_t>(end - pending.block.get());
    if (pending.used >= OutputChunk)
        FlushOutput();
}

void FlushOutput() {
    if (HeldOutput& held = Held(); held.make && !held.making) {
        held.making = true;
        try {
            held.make();
        } catch (...) {
            held.making = false;
            throw;
        }
        held.making = false;
    }
    PendingOutput& pending = Pending();
    if (pending.used == 0)
        return;
    const bool written = WriteAll(stdout, {pending.block.get(), pending.used});
    pending.used = 0;
    if (!written)
        throw OutputError(errno);
}

void HoldOutput(std::function<void()> makeHeld) {
    Held().make = std::move(makeHeld);
}

// What standard output holds goes first, so that a log of both streams keeps the input's order.
void PrintError(std::string_view text) {
    FlushOutput();
    if (!WriteAll(stderr, text) && errno == EPIPE)
        throw OutputError(EPIPE);
}

void PrintLastError(std::string_view text) noexcept {
    WriteAll(stderr, text);
}

} // namespace vantrel::cli
