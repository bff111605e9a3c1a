// Addresses, ranges and CIDR blocks as text in a string, and the cut of a range into CIDR blocks.
#include "rangefile/AddressText.h"

namespace rangefile {

TCidrBlock FirstCidrBlock(std::uint32_t start, std::uint32_t end) noexcept {
    // The block grows while start stays aligned to its size and its end stays within end.
    unsigned prefix = 32;
    while (prefix > 0) {
        const std::uint64_t size = std::uint64_t{1} << (33 - prefix);
        if (start % size != 0 || start + size - 1 > end)
            break;
        --prefix;
    }
    return {start, prefix};
}

std::optional<std::uint32_t> AfterCidrBlock(const TCidrBlock& block) noexcept {
    const std::uint64_t after = block.Address + (std::uint64_t{1} << (32 - block.Prefix));
    if (after > 0xFFFFFFFFu)
        return std::nullopt;
    return static_cast<std::uint32_t>(after);
}

std::string FormatAddress(std::uint32_t address) {
    char text[AddressRoom];
    return {text, PutAddress(text, address)};
}

void AppendAddress(std::string& out, std::uint32_t address) {
    char text[AddressRoom];
    out.append(text, PutAddress(text, address));
}

void AppendRangeLine(std::string& out, const TStoredRange& range) {
    char line[RangeLineRoom];
    out.append(line, PutRangeLine(line, range));
}

void AppendCidrLine(std::string& out, const TCidrBlock& block) {
    char line[CidrLineRoom];
    out.append(line, PutCidrLine(line, block.Address, block.Prefix));
}

} // namespace rangefile
