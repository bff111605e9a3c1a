// The import line reader, written for lists of millions of lines: no allocation per line and no
// exceptions.
#include "rangefile/RangeImport.h"

#include "rangefile/RangeSet.h"
#include "rangefile/RangeText.h"

#include <algorithm>
#include <array>

namespace rangefile {

namespace {

constexpr TImportedLine NotARange{TImportKind::NotARange, {}};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view TrimFront(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string_view Trim(std::string_view text) {
    text = TrimFront(text);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Reads up to maxDigits decimal digits at the front of text; false when there is none.
bool TakeNumber(std::string_view& text, std::size_t maxDigits, std::uint32_t& value) {
    std::size_t digits = 0;
    value = 0;
    while (digits < maxDigits && digits < text.size() && IsDigit(text[digits]))
        value = value * 10 + static_cast<std::uint32_t>(text[digits++] - '0');
    text.remove_prefix(digits);
    return digits > 0;
}

// The digit value of c, or a value above 9 for any other character.
unsigned DigitValue(char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

// Reads one to three digits at p, before end, as an octet, and moves p past them; false when
// there is no digit or the value is above 255. Octets of one, two and three digits come mixed
// in real lists, so the number of digits is worked out with selections rather than branches,
// which would be mispredicted about every other octet.
bool TakeOctet(const char*& p, const char* end, std::uint32_t& octet) {
    if (p == end || DigitValue(p[0]) > 9)
        return false;
    const unsigned first = DigitValue(p[0]);
    const unsigned second = end - p > 1 ? DigitValue(p[1]) : 10;
    const unsigned third = end - p > 2 ? DigitValue(p[2]) : 10;
    const bool two = second <= 9;
    const bool three = two && third <= 9;
    octet = three ? first * 100 + second * 10 + third : two ? first * 10 + second : first;
    p += 1 + static_cast<int>(two) + static_cast<int>(three);
    return octet <= 255;
}

// Reads the address at the front of text and leaves what follows it. A fourth digit or a fifth
// part right after it means the text is no address.
bool TakeAddress(std::string_view& text, std::uint32_t& address) {
    const char* p = text.data();
    const char* const end = p + text.size();
    address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (p == end || *p != '.')
                return false;
            ++p;
        }
        std::uint32_t octet = 0;
        if (!TakeOctet(p, end, octet))
            return false;
        address = address << 8 | octet;
    }
    text.remove_prefix(static_cast<std::size_t>(p - text.data()));
    return text.empty() || !(IsDigit(text.front()) || text.front() == '.');
}

TImportedLine Accept(std::uint32_t start, std::uint32_t end) {
    if (start > end)
        return {TImportKind::StartAboveEnd, {}};
    return {TImportKind::Range, {start, end}};
}

// ",LEVEL,DESCRIPTION" after the range of a DAT line, blanks allowed around the commas.
TImportedLine ImportDatRest(std::uint32_t start, std::uint32_t end, std::string_view rest) {
    rest = TrimFront(rest.substr(1));
    std::uint32_t level = 0;
    if (!TakeNumber(rest, 3, level) || level > 255)
        return NotARange;
    rest = TrimFront(rest);
    if (rest.empty() || rest.front() != ',')
        return NotARange;
    const TImportedLine range = Accept(start, end);
    if (range.Kind == TImportKind::Range && level > HighestBlockingLevel)
        return {TImportKind::Allow, range.Range};
    return range;
}

// "-B" after a start address, with blanks allowed around the dash, and the rest of a DAT line
// when a comma follows.
TImportedLine ImportRangeEnd(std::uint32_t start, std::string_view rest, bool datAllowed) {
    rest = TrimFront(rest);
    if (rest.empty() || rest.front() != '-')
        return NotARange;
    rest = TrimFront(rest.substr(1));
    std::uint32_t end = 0;
    if (!TakeAddress(rest, end))
        return NotARange;
    if (rest.empty())
        return Accept(start, end);
    rest = TrimFront(rest);
    if (datAllowed && !rest.empty() && rest.front() == ',')
        return ImportDatRest(start, end, rest);
    return NotARange;
}

TImportedLine AcceptBlock(std::uint32_t address, std::uint32_t mask) {
    return Accept(address & mask, address | ~mask);
}

// "/N" or "/M" after an address: the whole block that holds it, by prefix length or netmask.
TImportedLine ImportBlock(std::uint32_t address, std::string_view rest) {
    rest.remove_prefix(1);
    std::uint32_t mask = 0;
    if (rest.size() > 2) {
        // A netmask is ones followed by zeros: adding its lowest one bit carries through all
        // the ones, and leaves nothing when no one follows a zero.
        if (!TakeAddress(rest, mask) || !rest.empty())
            return NotARange;
        if ((mask & (~mask + 1)) + mask != 0)
            return {TImportKind::BadNetmask, {}};
        return AcceptBlock(address, mask);
    }
    std::uint32_t prefix = 0;
    if (!TakeNumber(rest, 2, prefix) || prefix > 32 || !rest.empty())
        return NotARange;
    // Shifting a 32-bit value by 32 is undefined, so /0 gets its mask directly.
    return AcceptBlock(address, prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix));
}

// "A", "A-B", "A/N", "A/M" or a DAT line.
TImportedLine ImportPlainForm(std::string_view text) {
    std::uint32_t start = 0;
    if (!TakeAddress(text, start))
        return NotARange;
    if (text.empty())
        return Accept(start, start);
    if (text.front() == '/')
        return ImportBlock(start, text);
    return ImportRangeEnd(start, text, true);
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

using TIPv6Groups = std::array<std::uint16_t, 8>;

// The longest texts that the IPv6 forms can take: an address
// ("ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255"), a zone (far beyond any interface's name),
// and a whole entry, a range of two in brackets with their zones and blanks around the dash.
// Longer text is refused before it is searched, so that a long bad line costs a few passes over
// it, however many colons and dashes it holds.
constexpr std::size_t MaxIPv6AddressLength = 45;
constexpr std::size_t MaxZoneLength = 64;
constexpr std::size_t MaxIPv6TextLength = MaxIPv6AddressLength + MaxZoneLength + 3;
constexpr std::size_t MaxIPv6EntryLength = 2 * MaxIPv6TextLength + 32;

// The 16-bit groups of one side of an IPv6 address's "::", appended to groups from count on:
// groups of one to four hexadecimal digits joined by ":", the last of which may be an IPv4
// address worth two when ipv4Last is set. False when text is no such list or they pass eight.
bool TakeIPv6Groups(std::string_view text, bool ipv4Last, TIPv6Groups& groups, std::size_t& count) {
    if (text.empty())
        return true;
    for (;;) {
        const auto colon = text.find(':');
        const std::string_view group = text.substr(0, colon);
        if (colon == text.npos && ipv4Last && group.find('.') != group.npos) {
            const auto address = ParseAddress(group);
            if (!address || count > 6)
                return false;
            groups[count++] = static_cast<std::uint16_t>(*address >> 16);
            groups[count++] = static_cast<std::uint16_t>(*address & 0xFFFF);
            return true;
        }
        if (group.empty() || group.size() > 4 || count == 8 ||
            !std::all_of(group.begin(), group.end(), IsHexDigit))
            return false;
        unsigned value = 0;
        for (const char c : group)
            value = value * 16 +
                    (IsDigit(c) ? DigitValue(c) : (static_cast<unsigned>(c) | 0x20) - 'a' + 10);
        groups[count++] = static_cast<std::uint16_t>(value);
        if (colon == text.npos)
            return true;
        text.remove_prefix(colon + 1);
    }
}

// An IPv6 address in its text forms: eight groups, or fewer with "::" once standing for one group
// of zeros at least; the last 32 bits may be written as an IPv4 address.
std::optional<TIPv6Groups> ParseIPv6Address(std::string_view text) {
    if (text.size() > MaxIPv6AddressLength)
        return std::nullopt;
    TIPv6Groups groups{};
    std::size_t count = 0;
    const auto gap = text.find("::");
    if (gap == text.npos) {
        if (!TakeIPv6Groups(text, true, groups, count) || count != 8)
            return std::nullopt;
        return groups;
    }
    const std::string_view after = text.substr(gap + 2);
    if (after.find("::") != after.npos ||
        !TakeIPv6Groups(text.substr(0, gap), false, groups, count))
        return std::nullopt;
    const std::size_t before = count;
    TIPv6Groups tail{};
    count = 0;
    if (!TakeIPv6Groups(after, true, tail, count) || before + count > 7)
        return std::nullopt;
    std::copy_n(tail.begin(), count, groups.end() - static_cast<std::ptrdiff_t>(count));
    return groups;
}

// A zone names the link of a link-local address: letters, digits and "-._~".
bool IsZone(std::string_view zone) {
    return !zone.empty() && std::all_of(zone.begin(), zone.end(), [](char c) {
        return IsHexDigit(c) || (c >= 'g' && c <= 'z') || (c >= 'G' && c <= 'Z') || c == '-' ||
               c == '.' || c == '_' || c == '~';
    });
}

struct TIPv6Address {
    TIPv6Groups Groups{};
    bool Zone = false;
};

// An IPv6 address as lists and logs write it: bare or in brackets ("[::1]"), with or without a
// zone ("fe80::1%eth0").
std::optional<TIPv6Address> ParseIPv6Text(std::string_view text) {
    if (text.size() > MaxIPv6TextLength || text.starts_with('[') != text.ends_with(']'))
        return std::nullopt;
    if (text.starts_with('['))
        text = text.substr(1, text.size() - 2);
    TIPv6Address address;
    if (const auto percent = text.find('%'); percent != text.npos) {
        if (!IsZone(text.substr(percent + 1)))
            return std::nullopt;
        address.Zone = true;
        text = text.substr(0, percent);
    }
    const auto groups = ParseIPv6Address(text);
    if (!groups)
        return std::nullopt;
    address.Groups = *groups;
    return address;
}

// The IPv4 address that an IPv4-mapped IPv6 address (::ffff:a.b.c.d) stands for, as servers
// write their IPv4 clients.
std::optional<std::uint32_t> MappedIPv4(const TIPv6Address& address) {
    const TIPv6Groups& g = address.Groups;
    if (address.Zone || g[0] != 0 || g[1] != 0 || g[2] != 0 || g[3] != 0 || g[4] != 0 ||
        g[5] != 0xFFFF)
        return std::nullopt;
    return std::uint32_t{g[6]} << 16 | g[7];
}

constexpr TImportedLine IPv6Line{TImportKind::IPv6, {}};

// An IPv6 address, range "A-B" (blanks allowed around the dash) or block "A/N" (N from 0 to
// 128), in the forms of ParseIPv6Text. Written with IPv4-mapped addresses, it is the IPv4 range:
// a range of two, a block of /96 or longer, or one alone; after a name, as an IPv4 range is,
// only a range.
TImportedLine ImportIPv6Entry(std::string_view text, bool named) {
    if (text.size() > MaxIPv6EntryLength)
        return NotARange;
    if (const auto address = ParseIPv6Text(text)) {
        const auto mapped = MappedIPv4(*address);
        return !mapped ? IPv6Line : named ? NotARange : Accept(*mapped, *mapped);
    }
    if (const auto slash = text.rfind('/'); slash != text.npos) {
        std::string_view prefix = text.substr(slash + 1);
        std::uint32_t length = 0;
        const auto address = ParseIPv6Text(text.substr(0, slash));
        if (!address || !TakeNumber(prefix, 3, length) || !prefix.empty() || length > 128)
            return NotARange;
        const auto mapped = MappedIPv4(*address);
        if (!mapped || length < 96)
            return IPv6Line;
        if (named)
            return NotARange;
        return AcceptBlock(*mapped, length == 96 ? 0 : ~std::uint32_t{0} << (128 - length));
    }
    for (auto dash = text.find('-'); dash != text.npos; dash = text.find('-', dash + 1)) {
        const auto start = ParseIPv6Text(Trim(text.substr(0, dash)));
        const auto end = ParseIPv6Text(Trim(text.substr(dash + 1)));
        if (!start || !end)
            continue;
        const auto first = MappedIPv4(*start), last = MappedIPv4(*end);
        return first && last ? Accept(*first, *last) : IPv6Line;
    }
    return NotARange;
}

// Whether the text before the range of "NAME:A-B", with A, is an IPv6 address, or ends in one
// after a ":" (and blanks, as a name's entry may start), that is not IPv4-mapped:
// "2001:db8::1:1.2.3.4-1.2.3.9" is IPv6 with an IPv4 tail, not a range named "2001:db8::1", and
// so is "Net: ::1.2.3.4-1.2.3.9".
bool EndsInIPv6(std::string_view text) {
    for (std::size_t from = 0;;) {
        if (const auto address = ParseIPv6Address(Trim(text.substr(from)));
            address && !MappedIPv4({*address, false}))
            return true;
        const auto colon = text.find(':', from);
        if (colon == text.npos)
            return false;
        from = colon + 1;
    }
}

} // namespace

TAddressLine ParseAddressLine(std::string_view line) noexcept {
    const std::string_view text = Trim(line.substr(0, line.find('#')));
    if (text.empty())
        return {};
    if (const auto address = ParseAddress(text))
        return {TAddressLineKind::Address, *address, text};
    if (const auto address = ParseIPv6Text(text))
        if (const auto mapped = MappedIPv4(*address))
            return {TAddressLineKind::Address, *mapped, text};
    return {ImportRangeLine(text).Kind == TImportKind::IPv6 ? TAddressLineKind::IPv6
                                                            : TAddressLineKind::NotAnAddress,
            0, text};
}

TImportedLine ImportRangeLine(std::string_view line) noexcept {
    // Most lines are a plain form without a comment, so a comment is looked for only when the
    // whole line is no plain form. A "#" inside a plain form can only lie in the description of
    // a DAT line, and the line cut there gives the same range.
    if (const TImportedLine whole = ImportPlainForm(Trim(line));
        whole.Kind != TImportKind::NotARange)
        return whole;
    const std::string_view text = Trim(line.substr(0, line.find('#')));
    if (text.empty())
        return {};
    const TImportedLine plain = ImportPlainForm(text);
    // Only a line that is no plain form can hold a ":", so most lines are never searched for one.
    if (plain.Kind != TImportKind::NotARange || text.find(':') == text.npos)
        return plain;
    if (const TImportedLine ipv6 = ImportIPv6Entry(text, false);
        ipv6.Kind != TImportKind::NotARange)
        return ipv6;
    // "NAME:A-B", the range after the last ":".
    const auto colon = text.rfind(':');
    std::string_view range = TrimFront(text.substr(colon + 1));
    std::uint32_t start = 0;
    if (TakeAddress(range, start))
        if (const TImportedLine named = ImportRangeEnd(start, range, false);
            named.Kind != TImportKind::NotARange)
            return EndsInIPv6(text.substr(0, static_cast<std::size_t>(range.data() - text.data())))
                       ? IPv6Line
                       : named;
    // "NAME:" before an IPv6 entry, which holds colons of its own. A name made only of the
    // characters of addresses is taken for part of a malformed address ("1:2:3:4:5:6:7:8:9"), so
    // a name ends after the first other character.
    const auto nameCharacter = static_cast<std::size_t>(
        std::find_if(text.begin(), text.end(),
                     [](char c) { return !IsHexDigit(c) && c != ':' && c != '.'; }) -
        text.begin());
    for (auto at = text.find(':', nameCharacter); at != text.npos; at = text.find(':', at + 1)) {
        if (const TImportedLine ipv6 = ImportIPv6Entry(TrimFront(text.substr(at + 1)), true);
            ipv6.Kind != TImportKind::NotARange)
            return ipv6;
    }
    return NotARange;
}

void ImportRangeBlock(std::string_view text, TImportedBlock& block, TAllowEntries allowEntries,
                      TJoinRanges join) {
    SplitLines(text, block.LineViews);
    block.Lines = block.LineViews.size();
    block.RangeLines = 0;
    block.AllowEntries = 0;
    block.IPv6Entries = 0;
    block.Ranges.clear();
    block.Problems.clear();
    for (std::size_t index = 0; index < block.LineViews.size(); ++index) {
        TImportedLine imported = ImportRangeLine(block.LineViews[index]);
        if (imported.Kind == TImportKind::Allow && allowEntries == TAllowEntries::AreRanges)
            imported.Kind = TImportKind::Range;
        switch (imported.Kind) {
        case TImportKind::Blank:
            break;
        case TImportKind::Range:
            ++block.RangeLines;
            if (join == TJoinRanges::Never || block.Ranges.empty() ||
                !JoinRange(block.Ranges.back(), imported.Range))
                block.Ranges.push_back(imported.Range);
            break;
        case TImportKind::Allow:
            ++block.AllowEntries;
            break;
        case TImportKind::IPv6:
            ++block.IPv6Entries;
            break;
        default:
            block.Problems.push_back(
                {index, imported.Kind, block.LineViews[index], block.Ranges.size()});
        }
    }
}

std::optional<std::uint32_t> ParseAddress(std::string_view text) noexcept {
    std::uint32_t address = 0;
    if (!TakeAddress(text, address) || !text.empty())
        return std::nullopt;
    return address;
}

} // namespace rangefile
