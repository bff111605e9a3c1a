// The import line forms, as tables of lines and the ranges or kinds they give, and blocks of lines.
#include "rangefile/RangeImport.h"

#include "RangeTesting.h"
#include "TestSupport.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using rangefile::ImportRangeLine;
using rangefile::TImportKind;
using rangefile::TStoredRange;

using rangetesting::Ip;
using rangetesting::Last;

struct ImportCase {
    const char* name;
    std::string line;
    TImportKind kind;
    TStoredRange range; // when kind is Range

    friend void PrintTo(const ImportCase& row, std::ostream* os) { *os << row.name; }
};

ImportCase Imports(const char* name, std::string line, std::uint32_t start, std::uint32_t end) {
    return {name, std::move(line), TImportKind::Range, {start, end}};
}

ImportCase Gives(const char* name, std::string line, TImportKind kind) {
    return {name, std::move(line), kind, {}};
}

class ImportRangeLineTest : public testing::TestWithParam<ImportCase> {};

TEST_P(ImportRangeLineTest, GivesTheRangeOrWhyNot) {
    const auto& c = GetParam();
    const auto imported = ImportRangeLine(c.line);
    EXPECT_EQ(imported.Kind, c.kind);
    if (c.kind == TImportKind::Range || c.kind == TImportKind::Allow) {
        EXPECT_EQ(imported.Range, c.range);
    }
}

constexpr TImportKind Blank = TImportKind::Blank;
constexpr TImportKind NotARange = TImportKind::NotARange;
constexpr TImportKind StartAboveEnd = TImportKind::StartAboveEnd;
constexpr TImportKind BadNetmask = TImportKind::BadNetmask;
constexpr TImportKind IPv6 = TImportKind::IPv6;

ImportCase Allows(const char* name, std::string line, std::uint32_t start, std::uint32_t end) {
    return {name, std::move(line), TImportKind::Allow, {start, end}};
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ImportRangeLineTest,
    testing::Values(
        Imports("Single", "1.2.3.4", Ip(1, 2, 3, 4), Ip(1, 2, 3, 4)),
        Imports("Range", "1.2.3.4-5.6.7.8", Ip(1, 2, 3, 4), Ip(5, 6, 7, 8)),
        Imports("BlanksAroundDash", "1.2.3.4 \t-\t 5.6.7.8", Ip(1, 2, 3, 4), Ip(5, 6, 7, 8)),
        Imports("RangeOfOne", "1.2.3.4-1.2.3.4", Ip(1, 2, 3, 4), Ip(1, 2, 3, 4)),
        Imports("Cidr", "10.0.0.0/8", Ip(10, 0, 0, 0), Ip(10, 255, 255, 255)),
        Imports("CidrHostBitsIgnored", "10.1.2.3/8", Ip(10, 0, 0, 0), Ip(10, 255, 255, 255)),
        Imports("CidrSlash0", "1.2.3.4/0", 0, Last),
        Imports("CidrSlash31", "1.2.3.5/31", Ip(1, 2, 3, 4), Ip(1, 2, 3, 5)),
        Imports("CidrSlash32", "1.2.3.4/32", Ip(1, 2, 3, 4), Ip(1, 2, 3, 4)),
        Imports("CidrPrefixLeadingZero", "10.1.2.3/08", Ip(10, 0, 0, 0), Ip(10, 255, 255, 255)),
        Imports("Named", "Some Org, Inc.:1.2.3.0-1.2.3.255", Ip(1, 2, 3, 0), Ip(1, 2, 3, 255)),
        Imports("NamedSeveralColons", "a:b:x:1.2.3.4-1.2.3.9", Ip(1, 2, 3, 4), Ip(1, 2, 3, 9)),
        Imports("NamedBlanksAroundRange", "x: 1.2.3.4 - 1.2.3.9 ", Ip(1, 2, 3, 4), Ip(1, 2, 3, 9)),
        Imports("NamedEmptyName", ":1.2.3.4-1.2.3.9", Ip(1, 2, 3, 4), Ip(1, 2, 3, 9)),
        Imports("LeadingZeroIsDecimal", "010.08.009.000", Ip(10, 8, 9, 0), Ip(10, 8, 9, 0)),
        Imports("Lowest", "0.0.0.0", 0, 0), Imports("Highest", "255.255.255.255", Last, Last),
        Imports("WholeSpace", "0.0.0.0-255.255.255.255", 0, Last),
        Imports("BlanksAndTabsAround", " \t1.2.3.4\t ", Ip(1, 2, 3, 4), Ip(1, 2, 3, 4)),
        Imports("Comment", "1.2.3.4-1.2.3.5 # office", Ip(1, 2, 3, 4), Ip(1, 2, 3, 5)),
        Imports("CommentRightAfter", "1.2.3.0/24#x", Ip(1, 2, 3, 0), Ip(1, 2, 3, 255)),
        Imports("ColonInCommentIgnored", "1.2.3.4 # see: 5.6.7.8-5.6.7.9", Ip(1, 2, 3, 4),
                Ip(1, 2, 3, 4)),
        Gives("Empty", "", Blank), Gives("BlanksAndTabs", " \t \t", Blank),
        Gives("CommentOnly", "# blocked 2024", Blank), Gives("IndentedComment", "\t # x", Blank)),
    testsupport::RowName{});

INSTANTIATE_TEST_SUITE_P(
    Netmask, ImportRangeLineTest,
    testing::Values(
        Imports("ClassC", "10.1.2.3/255.255.255.0", Ip(10, 1, 2, 0), Ip(10, 1, 2, 255)),
        Imports("AllOnes", "10.1.2.3/255.255.255.255", Ip(10, 1, 2, 3), Ip(10, 1, 2, 3)),
        Imports("AllZeros", "10.1.2.3/0.0.0.0", 0, Last),
        Imports("TopBit", "200.1.2.3/128.0.0.0", Ip(128, 0, 0, 0), Last),
        Imports("LowestBitOfLeftOctets", "10.1.2.3/255.254.0.0", Ip(10, 0, 0, 0),
                Ip(10, 1, 255, 255)),
        Imports("ZeroPadded", "010.001.002.003/255.255.255.000", Ip(10, 1, 2, 0),
                Ip(10, 1, 2, 255)),
        Imports("WithComment", "10.1.2.3/255.255.0.0 # lab", Ip(10, 1, 0, 0), Ip(10, 1, 255, 255)),
        Gives("HoleInMask", "10.1.2.3/255.0.255.0", BadNetmask),
        Gives("ZerosThenOnes", "10.1.2.3/0.0.0.255", BadNetmask),
        Gives("LastBitOnly", "10.1.2.3/255.255.255.253", BadNetmask),
        Gives("MaskOctet256", "10.1.2.3/255.255.256.0", NotARange),
        Gives("MaskThreeParts", "10.1.2.3/255.255.255", NotARange),
        Gives("MaskTrailingText", "10.1.2.3/255.255.255.0x", NotARange),
        Gives("BlankInMask", "10.1.2.3/ 255.255.255.0", NotARange)),
    testsupport::RowName{});

INSTANTIATE_TEST_SUITE_P(
    Dat, ImportRangeLineTest,
    testing::Values(
        Imports("ZeroPadded", "001.009.106.186 - 001.009.106.190 , 000 , Some Net",
                Ip(1, 9, 106, 186), Ip(1, 9, 106, 190)),
        Imports("NoBlanks", "1.2.3.4-1.2.3.5,100,x", Ip(1, 2, 3, 4), Ip(1, 2, 3, 5)),
        Imports("HighestBlockingLevel", "1.2.3.4 - 1.2.3.5 , 127 , x", Ip(1, 2, 3, 4),
                Ip(1, 2, 3, 5)),
        Allows("LowestAllowLevel", "1.2.3.4 - 1.2.3.5 , 128 , x", Ip(1, 2, 3, 4), Ip(1, 2, 3, 5)),
        Allows("HighestLevel", "1.2.3.4 - 1.2.3.5 , 255 , x", Ip(1, 2, 3, 4), Ip(1, 2, 3, 5)),
        Imports("EmptyDescription", "1.2.3.4 - 1.2.3.5 , 0 ,", Ip(1, 2, 3, 4), Ip(1, 2, 3, 5)),
        Imports("DescriptionWithCommasAndColons", "1.2.3.4 - 1.2.3.5 , 5 , a, b: 9.9.9.9-9.9.9.9",
                Ip(1, 2, 3, 4), Ip(1, 2, 3, 5)),
        Imports("Tabs", "1.2.3.4\t-\t1.2.3.5\t,\t001\t,\tx", Ip(1, 2, 3, 4), Ip(1, 2, 3, 5)),
        Imports("DescriptionCutByComment", "1.2.3.4 - 1.2.3.5 , 000 , x # y", Ip(1, 2, 3, 4),
                Ip(1, 2, 3, 5)),
        Imports("WholeSpace", "000.000.000.000 - 255.255.255.255 , 000 , all", 0, Last),
        Gives("Level256", "1.2.3.4 - 1.2.3.5 , 256 , x", NotARange),
        Gives("LevelFourDigits", "1.2.3.4 - 1.2.3.5 , 0000 , x", NotARange),
        Gives("LevelMissing", "1.2.3.4 - 1.2.3.5 , , x", NotARange),
        Gives("LevelSigned", "1.2.3.4 - 1.2.3.5 , -1 , x", NotARange),
        Gives("NoDescriptionComma", "1.2.3.4 - 1.2.3.5 , 000", NotARange),
        Gives("SingleAddress", "1.2.3.4 , 000 , x", NotARange),
        Gives("CidrWithLevel", "1.2.3.0/24 , 000 , x", NotARange),
        Gives("StartAboveEnd", "1.2.3.5 - 1.2.3.4 , 000 , x", StartAboveEnd),
        Gives("AllowStartAboveEnd", "1.2.3.5 - 1.2.3.4 , 200 , x", StartAboveEnd),
        Gives("NamedWithLevel", "x:1.2.3.4-1.2.3.5,000,y", NotARange)),
    testsupport::RowName{});

INSTANTIATE_TEST_SUITE_P(
    Errors, ImportRangeLineTest,
    testing::Values(
        Gives("Octet256", "1.2.3.256", NotARange), Gives("Octet256First", "256.0.0.0", NotARange),
        Gives("FourDigitsLast", "1.2.3.0004", NotARange),
        Gives("FourDigitsInside", "1.2345.3.4", NotARange), Gives("ThreeParts", "1.2.3", NotARange),
        Gives("EmptyPart", "1..3.4", NotARange), Gives("FifthPart", "1.2.3.4.5", NotARange),
        Gives("TrailingDot", "1.2.3.4.", NotARange), Gives("Slash33", "1.2.3.4/33", NotARange),
        Gives("SlashNothing", "1.2.3.4/", NotARange),
        Gives("SlashThreeDigits", "1.2.3.4/024", NotARange),
        Gives("BlankBeforeSlash", "1.2.3.4 /8", NotARange),
        Gives("CidrEndOfRange", "1.2.3.4-1.2.3.9/8", NotARange),
        Gives("NamedSingle", "x:1.2.3.4", NotARange), Gives("NamedCidr", "x:1.2.3.0/24", NotARange),
        Gives("NameAfterRange", "1.2.3.4-1.2.3.9:x", NotARange),
        Gives("NothingAfterDash", "1.2.3.4-", NotARange),
        Gives("NothingBeforeDash", "-1.2.3.4", NotARange),
        Gives("TwoDashes", "1.2.3.4--1.2.3.5", NotARange),
        Gives("TextAfter", "1.2.3.4 x", NotARange), Gives("BlankInside", "1.2. 3.4", NotARange),
        Gives("Sign", "+1.2.3.4", NotARange), Gives("Hex", "0x1.2.3.4", NotARange),
        Gives("Word", "localhost", NotARange),
        Gives("CarriageReturnIsNoBlank", "1.2.3.4\r", NotARange),
        Gives("Nul", std::string("1.2.3.4\0", 8), NotARange),
        Gives("StartAboveEnd", "1.2.3.5-1.2.3.4", StartAboveEnd),
        Gives("LastAboveFirst", "255.255.255.255-0.0.0.0", StartAboveEnd),
        Gives("NamedStartAboveEnd", "x:2.0.0.0-1.0.0.0", StartAboveEnd),
        Gives("MalformedBeatsOrder", "2.0.0.0-1.0.0.256", NotARange)),
    testsupport::RowName{});

// IPv6 entries are skipped, but only when they are one strictly: a named range may hold colons
// and hexadecimal names.
INSTANTIATE_TEST_SUITE_P(
    IPv6Entries, ImportRangeLineTest,
    testing::Values(Gives("Full", "2001:0db8:0000:0000:0000:ff00:0042:8329", IPv6),
                    Gives("Compressed", "2001:db8::ff00:42:8329", IPv6),
                    Gives("Loopback", "::1", IPv6), Gives("Unspecified", "::", IPv6),
                    Gives("GapAtEnd", "fe80::", IPv6), Gives("UpperCase", "2001:DB8::A", IPv6),
                    Imports("MappedIPv4", "::ffff:1.2.3.4", Ip(1, 2, 3, 4), Ip(1, 2, 3, 4)),
                    Gives("IPv4AfterSixGroups", "1:2:3:4:5:6:1.2.3.4", IPv6),
                    Gives("Block", "2001:db8::/32", IPv6), Gives("Slash0", "::/0", IPv6),
                    Gives("Slash128", "2001:db8::1/128", IPv6),
                    Gives("Range", "2001:db8::1-2001:db8::ff", IPv6),
                    Gives("RangeBlanksAroundDash", "2001:db8::1 - 2001:db8::ff", IPv6),
                    Gives("WithComment", "  2001:db8::1 # office", IPv6),
                    Gives("Slash129", "2001:db8::/129", NotARange),
                    Gives("SevenGroups", "1:2:3:4:5:6:7", NotARange),
                    Gives("NineGroups", "1:2:3:4:5:6:7:8:9", NotARange),
                    Gives("EightGroupsAndGap", "1:2:3:4::5:6:7:8", NotARange),
                    Gives("TwoGaps", "1::2::3", NotARange),
                    Gives("TripleColon", "1:::2", NotARange),
                    Gives("FiveHexDigits", "2001:db8::12345", NotARange),
                    Gives("NotHex", "2001:db8::g", NotARange), Gives("Zone", "fe80::1%eth0", IPv6),
                    Gives("Brackets", "[::1]", IPv6),
                    Gives("LeadingColon", ":1:2:3:4:5:6:7", NotARange),
                    Gives("IPv4NotLast", "::1.2.3.4:5", NotARange),
                    Gives("IPv4Octet256", "::ffff:1.2.3.256", NotARange),
                    Gives("HalfRange", "2001:db8::1-1.2.3.4", NotARange),
                    Gives("BlankInside", "2001:db8:: 1", NotARange),
                    Imports("NamedHexName", "cafe:1.2.3.4-1.2.3.5", Ip(1, 2, 3, 4), Ip(1, 2, 3, 5)),
                    Gives("NamedGroupsName", "a:b:c:d:e:f:1.2.3.4-1.2.3.5", IPv6)),
    testsupport::RowName{});

// Every form in which lists and logs write IPv6 is skipped, never a bad line: in brackets, with
// a zone, after a P2P name, and a range whose "name" is an IPv6 address before an IPv4 part. An
// IPv4-mapped address is the IPv4 address itself, alone, in a range of two, or in a block of /96
// or longer.
INSTANTIATE_TEST_SUITE_P(
    IPv6Forms, ImportRangeLineTest,
    testing::Values(
        Gives("ZoneWithDash", "fe80::1%br-lan", IPv6), Gives("ZoneNumber", "fe80::1%12", IPv6),
        Gives("BracketedBlock", "[2001:db8::]/32", IPv6),
        Gives("BracketedZone", "[fe80::1%eth0]", IPv6),
        Gives("BlockWithZone", "fe80::%eth0/64", IPv6),
        Gives("RangeOfZoned", "fe80::1%br-lan-fe80::2%br-lan", IPv6),
        Gives("RangeBracketed", "[2001:db8::1] - [2001:db8::ff]", IPv6),
        Gives("NamedRange", "Office v6:2001:db8::-2001:db8::ffff", IPv6),
        Gives("NamedAddress", "Office v6: 2001:db8::1 # lab", IPv6),
        Gives("NamedBlock", "p2p list:2001:db8::/32", IPv6),
        Gives("NamedBracketed", "Office:[::1]-[::2]", IPv6),
        Gives("NameIsIPv6", "2001:db8::1:1.2.3.4-1.2.3.9", IPv6),
        Gives("NameIsSixGroups", "1:2:3:4:5:6:1.2.3.4-1.2.3.5", IPv6),
        Gives("NameWithGap", "a:b::c:1.2.3.4-1.2.3.9", IPv6),
        Gives("NameEndsInIPv6", "Net:2001:db8::1:1.2.3.4-1.2.3.9", IPv6),
        Gives("NamedCompatibleRange", "Net v6: ::10.0.0.1 - 10.0.0.255", IPv6),
        Gives("MappedBlockBelow96", "::ffff:1.2.3.0/95", IPv6),
        Gives("MappedToUnmapped", "::ffff:1.2.3.4-::1", IPv6),
        Gives("MappedWithZone", "::ffff:1.2.3.4%eth0", IPv6),
        Imports("Mapped", "::ffff:1.2.3.4", Ip(1, 2, 3, 4), Ip(1, 2, 3, 4)),
        Imports("MappedUpperCase", "::FFFF:1.2.3.4", Ip(1, 2, 3, 4), Ip(1, 2, 3, 4)),
        Imports("MappedInHex", "::ffff:102:304", Ip(1, 2, 3, 4), Ip(1, 2, 3, 4)),
        Imports("MappedWhole", "0:0:0:0:0:ffff:1.2.3.4", Ip(1, 2, 3, 4), Ip(1, 2, 3, 4)),
        Imports("MappedBracketed", "[::ffff:1.2.3.4]", Ip(1, 2, 3, 4), Ip(1, 2, 3, 4)),
        Imports("MappedRange", "::ffff:1.2.3.4 - ::ffff:1.2.3.9", Ip(1, 2, 3, 4), Ip(1, 2, 3, 9)),
        Imports("MappedThenIPv4", "::ffff:1.2.3.4-1.2.3.9", Ip(1, 2, 3, 4), Ip(1, 2, 3, 9)),
        Imports("MappedBlock", "::ffff:1.2.3.77/120", Ip(1, 2, 3, 0), Ip(1, 2, 3, 255)),
        Imports("MappedBlock96", "::ffff:0:0/96", 0, Last),
        Imports("MappedBlock128", "::ffff:1.2.3.4/128", Ip(1, 2, 3, 4), Ip(1, 2, 3, 4)),
        Imports("NamedMappedRange", "Office:::ffff:1.2.3.4-::ffff:1.2.3.9", Ip(1, 2, 3, 4),
                Ip(1, 2, 3, 9)),
        Gives("MappedStartAboveEnd", "::ffff:1.2.3.9-::ffff:1.2.3.4", StartAboveEnd),
        Gives("NamedMappedSingle", "Office:::ffff:1.2.3.4", NotARange),
        Gives("UnclosedBracket", "[::1", NotARange), Gives("EmptyZone", "fe80::1%", NotARange),
        Gives("BlankInZone", "fe80::1%eth 0", NotARange),
        Gives("RangeInBrackets", "[::1-::2]", NotARange),
        Gives("NameOfAddressCharacters", "1.2.3.4:::1", NotARange),
        Gives("Time", "12:30", NotARange)),
    testsupport::RowName{});

struct AddressLineCase {
    const char* name;
    std::string line;
    rangefile::TAddressLineKind kind;
    std::uint32_t address;
    std::string text;

    friend void PrintTo(const AddressLineCase& row, std::ostream* os) { *os << row.name; }
};

class ParseAddressLineTest : public testing::TestWithParam<AddressLineCase> {};

TEST_P(ParseAddressLineTest, GivesTheAddressOrWhyNot) {
    const auto& c = GetParam();
    const auto parsed = rangefile::ParseAddressLine(c.line);
    EXPECT_EQ(parsed.Kind, c.kind);
    EXPECT_EQ(parsed.Address, c.address);
    EXPECT_EQ(parsed.Text, c.text);
}

constexpr auto AddressLine = rangefile::TAddressLineKind::Address;
constexpr auto NotAnAddress = rangefile::TAddressLineKind::NotAnAddress;
constexpr auto IPv6Line = rangefile::TAddressLineKind::IPv6;

INSTANTIATE_TEST_SUITE_P(
    Table, ParseAddressLineTest,
    testing::Values(
        AddressLineCase{"Address", "1.2.3.4", AddressLine, Ip(1, 2, 3, 4), "1.2.3.4"},
        AddressLineCase{"Lowest", "0.0.0.0", AddressLine, 0, "0.0.0.0"},
        AddressLineCase{"Highest", "255.255.255.255", AddressLine, Last, "255.255.255.255"},
        AddressLineCase{"BlanksAround", " 	1.2.3.4	 ", AddressLine, Ip(1, 2, 3, 4), "1.2.3.4"},
        AddressLineCase{"Comment", "1.2.3.4 # web", AddressLine, Ip(1, 2, 3, 4), "1.2.3.4"},
        AddressLineCase{"Empty", "", rangefile::TAddressLineKind::Blank, 0, ""},
        AddressLineCase{"CommentOnly", "  # log of May", rangefile::TAddressLineKind::Blank, 0, ""},
        AddressLineCase{"IPv6", "2001:db8::1", rangefile::TAddressLineKind::IPv6, 0, "2001:db8::1"},
        AddressLineCase{"IPv6Block", "2001:db8::/32", IPv6Line, 0, "2001:db8::/32"},
        AddressLineCase{"IPv6Zone", "fe80::1%eth0 # router", IPv6Line, 0, "fe80::1%eth0"},
        AddressLineCase{"IPv6Bracketed", "[::1]", IPv6Line, 0, "[::1]"},
        AddressLineCase{"IPv6Named", "Office v6:2001:db8::-2001:db8::ffff", IPv6Line, 0,
                        "Office v6:2001:db8::-2001:db8::ffff"},
        AddressLineCase{"IPv6WithIPv4Tail", "2001:db8::1:1.2.3.4-1.2.3.9", IPv6Line, 0,
                        "2001:db8::1:1.2.3.4-1.2.3.9"},
        AddressLineCase{"Mapped", " ::ffff:1.2.3.4 ", AddressLine, Ip(1, 2, 3, 4),
                        "::ffff:1.2.3.4"},
        AddressLineCase{"MappedBracketed", "[::FFFF:1.2.3.4]", AddressLine, Ip(1, 2, 3, 4),
                        "[::FFFF:1.2.3.4]"},
        AddressLineCase{"MappedRange", "::ffff:1.2.3.4-::ffff:1.2.3.5", NotAnAddress, 0,
                        "::ffff:1.2.3.4-::ffff:1.2.3.5"},
        AddressLineCase{"Range", "1.2.3.4-1.2.3.5", NotAnAddress, 0, "1.2.3.4-1.2.3.5"},
        AddressLineCase{"Cidr", "1.2.3.0/24", NotAnAddress, 0, "1.2.3.0/24"},
        AddressLineCase{"Octet256", "1.2.3.256", NotAnAddress, 0, "1.2.3.256"},
        AddressLineCase{"TextAfter", "1.2.3.4 x", NotAnAddress, 0, "1.2.3.4 x"},
        AddressLineCase{"CarriageReturn", "1.2.3.4\r", NotAnAddress, 0, "1.2.3.4\r"}),
    testsupport::RowName{});

// A block gives what its lines give one by one: problems with their index and text, allow
// entries counted, and the ranges in order, each joined to the one before where it continues it.
TEST(ImportRangeBlockTest, GivesWhatTheLinesGiveInOrder) {
    const std::string text = "10.0.0.0-10.0.0.9\r\n"
                             "10.0.0.10\n"
                             "# note\n"
                             "\n"
                             "bad\n"
                             "10.0.0.5/32\n"
                             "1.2.3.4-1.2.3.5,200,allowed\n"
                             "2.0.0.0-1.0.0.0\r"
                             "9.9.9.9/255.0.255.0\n"
                             "10.0.0.11-10.0.0.20\r"
                             "5.5.5.5";
    rangefile::TImportedBlock block;
    // Filled twice, so that nothing of the first filling stays.
    for (int round = 0; round < 2; ++round) {
        rangefile::ImportRangeBlock(text, block);
        EXPECT_EQ(block.Lines, 11u);
        EXPECT_EQ(block.RangeLines, 5u);
        EXPECT_EQ(block.AllowEntries, 1u);
        EXPECT_EQ(block.Ranges,
                  (std::vector<TStoredRange>{{0x0A000000, 0x0A000014}, {0x05050505, 0x05050505}}));
        ASSERT_EQ(block.Problems.size(), 3u);
        EXPECT_EQ(block.Problems[0].Index, 4u);
        EXPECT_EQ(block.Problems[0].Kind, TImportKind::NotARange);
        EXPECT_EQ(block.Problems[0].Line, "bad");
        EXPECT_EQ(block.Problems[1].Index, 7u);
        EXPECT_EQ(block.Problems[1].Kind, TImportKind::StartAboveEnd);
        EXPECT_EQ(block.Problems[2].Index, 8u);
        EXPECT_EQ(block.Problems[2].Kind, TImportKind::BadNetmask);
        EXPECT_EQ(block.Problems[2].Line, "9.9.9.9/255.0.255.0");
    }
}

// IPv6 entries are counted, and are no problem.
TEST(ImportRangeBlockTest, CountsIPv6Entries) {
    rangefile::TImportedBlock block;
    for (int round = 0; round < 2; ++round) {
        rangefile::ImportRangeBlock("2001:db8::/32\n1.2.3.4\n::1\nx:1.2.3.4-1.2.3.5\n", block);
        EXPECT_EQ(block.IPv6Entries, 2u);
        EXPECT_EQ(block.RangeLines, 2u);
        EXPECT_TRUE(block.Problems.empty());
    }
}

// Unjoined, each range line gives its range, and each problem says how many came before it.
TEST(ImportRangeBlockTest, KeepsARangePerLineWhenNotJoining) {
    rangefile::TImportedBlock block;
    rangefile::ImportRangeBlock("10.0.0.0-10.0.0.9\n10.0.0.10\nbad\n10.0.0.5/32\n", block,
                                rangefile::TAllowEntries::AreSkipped,
                                rangefile::TJoinRanges::Never);
    EXPECT_EQ(block.Ranges,
              (std::vector<TStoredRange>{
                  {0x0A000000, 0x0A000009}, {0x0A00000A, 0x0A00000A}, {0x0A000005, 0x0A000005}}));
    ASSERT_EQ(block.Problems.size(), 1u);
    EXPECT_EQ(block.Problems[0].Index, 2u);
    EXPECT_EQ(block.Problems[0].RangesBefore, 2u);
}

// In an allow-list a DAT allow entry names addresses like any range.
TEST(ImportRangeBlockTest, AllowEntriesAreRangesWhenAsked) {
    rangefile::TImportedBlock block;
    rangefile::ImportRangeBlock("1.0.0.0 - 1.0.0.9 , 200 , office\n2.0.0.0\n", block,
                                rangefile::TAllowEntries::AreRanges);
    EXPECT_EQ(block.RangeLines, 2u);
    EXPECT_EQ(block.AllowEntries, 0u);
    EXPECT_EQ(block.Ranges,
              (std::vector<TStoredRange>{{0x01000000, 0x01000009}, {0x02000000, 0x02000000}}));
}

} // namespace
