// Standard output in chunks of its own buffer, every write checked.
#include "Output.h"

#include "Platform.h"
#include "Report.h"
#include "rangefile/RangeImport.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace vantrel::cli {

namespace {

constexpr std::size_t OutputChunk = 1 << 16;

std::string& Pending() {
    static std::string pending = [] {
        std::string buffer;
        buffer.reserve(2 * OutputChunk);
        return buffer;
    }();
    return pending;
}

} // namespace

void Print(std::string_view text) {
    std::string& pending = Pending();
    pending += text;
    if (pending.size() >= OutputChunk)
        FlushOutput();
}

void PrintRange(const rangefile::TStoredRange& range) {
    std::string& pending = Pending();
    rangefile::AppendRangeLine(pending, range);
    if (pending.size() >= OutputChunk)
        FlushOutput();
}

void FlushOutput() {
    std::string& pending = Pending();
    if (pending.empty())
        return;
    const bool written = WriteAll(stdout, pending);
    pending.clear();
    if (!written)
        throw OutputError(errno);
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
