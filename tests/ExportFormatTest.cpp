// The formats of export byte for byte, and the checks of the names that go into scripts run as
// root. That the programs load them is ConsumerTest's part.
#include "export/ExportFormat.h"

#include "ListFixtures.h"
#include "TestSupport.h"
#include "export/NamedRanges.h"
#include "rangefile/AddressText.h"
#include "rangefile/RangeImport.h"
#include "rangefile/RangeList.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using rangefile::TStoredRange;
using vantrel::cli::ExportFormat;
using vantrel::cli::ExportOut;
using vantrel::cli::ExportRanges;
using vantrel::cli::ExportSettings;

// Gathers everything WriteExport emits through the ExportOut callback into one string, so each
// test can compare the whole output. Ranges in allowed go to ExportRanges as the addresses to
// leave out; by default there are none.
std::string Written(ExportFormat format, const ExportSettings& settings,
                    const std::vector<TStoredRange>& ranges,
                    const std::vector<TStoredRange>& allowed = {}) {
    std::string written;
    ExportOut out([&written](std::string_view text) { written += text; });
    vantrel::cli::WriteExport(format, settings, ExportRanges(ranges, allowed), out);
    return written;
}

// The result of ParseAddress is dereferenced without a check, so both texts must be valid dotted
// addresses.
TStoredRange Range(const char* start, const char* end) {
    return {*rangefile::ParseAddress(start), *rangefile::ParseAddress(end)};
}

// Only replace differs from the defaults. The ipset row below needs this to expect the create of
// vantrel-new, then swap, then destroy.
ExportSettings Replacing() {
    ExportSettings settings;
    settings.replace = true;
    return settings;
}

// Name, family and table are set; every other setting keeps its default, and replace stays off
// unless the caller turns it on.
ExportSettings Named(std::string name, std::string family, std::string table) {
    ExportSettings settings;
    settings.name = std::move(name);
    settings.tableFamily = std::move(family);
    settings.table = std::move(table);
    return settings;
}

// A row of the byte-for-byte table: expected is the complete text the format writes for ranges
// under settings.
struct FormatCase {
    std::string name;
    ExportFormat format;
    ExportSettings settings;
    std::vector<TStoredRange> ranges;
    std::string expected;
};

const std::vector<TStoredRange> Mixed = {Range("1.2.3.4", "1.2.3.10"),
                                         Range("10.0.0.0", "10.255.255.255"),
                                         Range("11.0.0.1", "11.0.0.1")};
const std::vector<TStoredRange> Whole = {Range("0.0.0.0", "255.255.255.255")};

class ExportFormatTest : public testing::TestWithParam<FormatCase> {};

// Each row is checked against the whole output, headers and line breaks included.
TEST_P(ExportFormatTest, WritesTheList) {
    const FormatCase& row = GetParam();
    EXPECT_EQ(Written(row.format, row.settings, row.ranges), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ExportFormatTest,
    testing::Values(
        // A range that is one block is written as the block, a single address alone.
        FormatCase{"NftDefinesTheSet",
                   ExportFormat::Nft,
                   {},
                   Mixed,
                   "#!/usr/sbin/nft -f\n# 3 ranges, written by vantrel-cli export\n"
                   "add table inet vantrel\n"
                   "add set inet vantrel vantrel { type ipv4_addr; flags interval; }\n"
                   "add element inet vantrel vantrel {\n"
                   "\t1.2.3.4-1.2.3.10, 10.0.0.0/8, 11.0.0.1\n}\n"},
        FormatCase{"NftReplacesInItsTable", ExportFormat::Nft,
                   [] {
                       // The name mixes a dash and an underscore, the family is ip and the table
                       // is filter. replace adds the flush set line before the elements, so
                       // loading the script again empties the set first.
                       ExportSettings settings = Named("drop-list_2", "ip", "filter");
                       settings.replace = true;
                       return settings;
                   }(),
                   Whole,
                   "#!/usr/sbin/nft -f\n# 1 ranges, written by vantrel-cli export\n"
                   "add table ip filter\n"
                   "add set ip filter drop-list_2 { type ipv4_addr; flags interval; }\n"
                   "flush set ip filter drop-list_2\n"
                   "add element ip filter drop-list_2 {\n\t0.0.0.0/0\n}\n"},
        FormatCase{"NftWithoutRanges",
                   ExportFormat::Nft,
                   {},
                   {},
                   "#!/usr/sbin/nft -f\n# 0 ranges, written by vantrel-cli export\n"
                   "add table inet vantrel\n"
                   "add set inet vantrel vantrel { type ipv4_addr; flags interval; }\n"},
        FormatCase{"IpsetAsTheFewestBlocks",
                   ExportFormat::Ipset,
                   {},
                   Mixed,
                   "# 5 blocks, written by vantrel-cli export\n"
                   "create vantrel hash:net family inet hashsize 1024 maxelem 65536\n"
                   "add vantrel 1.2.3.4/30\nadd vantrel 1.2.3.8/31\nadd vantrel 1.2.3.10\n"
                   "add vantrel 10.0.0.0/8\nadd vantrel 11.0.0.1\n"},
        // hash:net holds no /0.
        FormatCase{"IpsetWholeSpaceAsTwoHalvesSwappedIn", ExportFormat::Ipset, Replacing(), Whole,
                   "# 2 blocks, written by vantrel-cli export\n"
                   "create vantrel-new hash:net family inet hashsize 1024 maxelem 65536\n"
                   "add vantrel-new 0.0.0.0/1\nadd vantrel-new 128.0.0.0/1\n"
                   "swap vantrel-new vantrel\ndestroy vantrel-new\n"},
        FormatCase{"P2p", ExportFormat::P2p, Named("Bad_peers", "inet", "vantrel"), Mixed,
                   "Bad_peers:1.2.3.4-1.2.3.10\nBad_peers:10.0.0.0-10.255.255.255\n"
                   "Bad_peers:11.0.0.1-11.0.0.1\n"},
        FormatCase{"DatWithThreeDigitOctets",
                   ExportFormat::Dat,
                   {},
                   Mixed,
                   "001.002.003.004 - 001.002.003.010 , 000 , vantrel\n"
                   "010.000.000.000 - 010.255.255.255 , 000 , vantrel\n"
                   "011.000.000.001 - 011.000.000.001 , 000 , vantrel\n"},
        FormatCase{"DatWholeSpace",
                   ExportFormat::Dat,
                   {},
                   Whole,
                   "000.000.000.000 - 255.255.255.255 , 000 , vantrel\n"},
        FormatCase{"RangesAsImportMergePrintsThem",
                   ExportFormat::Ranges,
                   {},
                   Mixed,
                   "1.2.3.4-1.2.3.10\n10.0.0.0-10.255.255.255\n11.0.0.1-11.0.0.1\n"},
        FormatCase{"CidrAsImportMergeCidrPrintsThem",
                   ExportFormat::Cidr,
                   {},
                   Mixed,
                   "1.2.3.4/30\n1.2.3.8/31\n1.2.3.10\n10.0.0.0/8\n11.0.0.1\n"}),
    testsupport::RowName());

// Version 3, as the test fixtures write it: one name in the table, every range pointing at it.
TEST(ExportP2bTest, IsVersionThreeWithOneName) {
    // The expected image puts every range of Mixed under the one name vantrel. The empty list must
    // still give a version-3 image, with no entries.
    std::vector<testsupport::P2bEntry> entries;
    for (const TStoredRange& range : Mixed)
        entries.push_back({"vantrel", range.Start, range.End});
    const testsupport::Bytes expected = testsupport::P2bImage(3, entries);
    const std::string written = Written(ExportFormat::P2b, {}, Mixed);
    EXPECT_EQ(testsupport::Bytes(written.begin(), written.end()), expected);
    const std::string empty = Written(ExportFormat::P2b, {}, {});
    EXPECT_EQ(testsupport::Bytes(empty.begin(), empty.end()), testsupport::P2bImage(3, {}));
}

std::vector<TStoredRange> Spaced(std::size_t count) {
    std::vector<TStoredRange> ranges;
    for (std::uint32_t i = 0; i < count; ++i)
        ranges.push_back({0x01000000u + 4 * i, 0x01000000u + 4 * i + 2});
    return ranges;
}

// nft parses each statement whole: a long list goes in statements of 4,096 elements, eight to a
// line, and every element once.
TEST(ExportNftTest, LongListsGoInStatementsOfShortLines) {
    // At 4,096 elements a statement, 10,000 elements take 4096 + 4096 + 1808, which is 3
    // statements.
    const std::string script = Written(ExportFormat::Nft, {}, Spaced(10000));
    std::size_t statements = 0, elements = 0, longest = 0;
    // Walks the script line by line. This relies on the last line ending in '\n', which the
    // ends_with check below also requires.
    for (std::size_t from = 0; from < script.size();) {
        const std::size_t end = script.find('\n', from);
        const std::string_view line(script.data() + from, end - from);
        statements += line.starts_with("add element ");
        // Only element lines start with a tab. Each element there holds a single '-', so counting
        // dashes counts elements.
        if (line.starts_with("\t"))
            elements += static_cast<std::size_t>(std::count(line.begin(), line.end(), '-'));
        longest = std::max(longest, line.size());
        from = end + 1;
    }
    EXPECT_EQ(statements, 3u);
    EXPECT_EQ(elements, 10000u);
    // Eight elements of at most 23 characters each, with their ", ", stay below 8 * 32.
    EXPECT_LT(longest, 8 * 32u);
    // The last range, i = 9999, starts at offset 39996, which is 156 * 256 + 60. So this checks
    // that the last element closes the final statement.
    EXPECT_NE(script.find("1.0.156.60-1.0.156.62\n}\n"), std::string::npos);
    EXPECT_TRUE(script.ends_with("\n}\n"));
}

// maxelem holds every block, at least ipset's default; the hash starts large enough that loading
// does not rehash it over and over.
TEST(ExportIpsetTest, SetIsSizedForTheList) {
    // Each spaced range becomes a /31 and a single address, so 100,000 ranges give 200,000 blocks:
    // maxelem is exactly that, and hashsize grows from the 1024 seen for five blocks to 65536.
    const std::string script = Written(ExportFormat::Ipset, {}, Spaced(100000));
    EXPECT_NE(script.find("create vantrel hash:net family inet hashsize 65536 maxelem 200000\n"),
              std::string::npos)
        << script.substr(0, 200);
}

// The allow-lists' addresses are left out in every format, and counted as left out where a
// count is written.
TEST(ExportFormatTest, AllowListsAreLeftOut) {
    const std::vector<TStoredRange> allowed = {Range("1.2.3.5", "1.2.3.5"),
                                               Range("10.0.0.0", "10.255.255.255")};
    EXPECT_EQ(Written(ExportFormat::Ranges, {}, Mixed, allowed),
              "1.2.3.4-1.2.3.4\n1.2.3.6-1.2.3.10\n11.0.0.1-11.0.0.1\n");
    EXPECT_NE(Written(ExportFormat::Nft, {}, Mixed, allowed).find("# 3 ranges"), std::string::npos);
}

// accepted is true when IdentifierProblem reports nothing for text.
struct NameCase {
    std::string name;
    std::string text;
    bool accepted;
};

class ExportNameTest : public testing::TestWithParam<NameCase> {};

// Names reach scripts that run as root: anything that a shell, nft or ipset would read as more
// than a name is refused, and so is what nft reads as a number.
TEST_P(ExportNameTest, OnlyIdentifiersPass) {
    // IdentifierProblem returns something that tests false when the name passes, hence the
    // negation.
    EXPECT_EQ(!vantrel::cli::IdentifierProblem(GetParam().text), GetParam().accepted);
}

// 27 characters pass and 28 fail. With the "-new" of the temporary set, 27 gives 31 characters,
// the longest set name ipset takes.
INSTANTIATE_TEST_SUITE_P(
    Names, ExportNameTest,
    testing::Values(NameCase{"Plain", "vantrel", true}, NameCase{"Mixed", "Drop_list-2", true},
                    NameCase{"OneLetter", "a", true},
                    NameCase{"LongestForIpsetsTemporarySet", std::string(27, 'x'), true},
                    NameCase{"Empty", "", false},
                    NameCase{"LongerThanIpsetAllows", std::string(28, 'x'), false},
                    NameCase{"DigitFirst", "1list", false}, NameCase{"DashFirst", "-list", false},
                    NameCase{"Space", "a b", false}, NameCase{"Semicolon", "a;reboot", false},
                    NameCase{"LineBreak", "a\nflush ruleset", false},
                    NameCase{"Brace", "a}", false}, NameCase{"Colon", "a:b", false},
                    NameCase{"Comma", "a,b", false}, NameCase{"Hash", "a#b", false},
                    NameCase{"Quote", "a\"b", false}, NameCase{"Dollar", "a$b", false},
                    NameCase{"NotAscii", "n\xC3\xA4me", false},
                    NameCase{"ControlByte", std::string("a\0b", 3), false}),
    testsupport::RowName());

// ParseTable returns something that tests false on success. A lone name takes the family inet, and
// "family name" sets both.
TEST(ExportTableTest, FamilyAndName) {
    ExportSettings settings;
    EXPECT_FALSE(vantrel::cli::ParseTable("filter", settings));
    EXPECT_EQ(settings.tableFamily + " " + settings.table, "inet filter");
    EXPECT_FALSE(vantrel::cli::ParseTable("ip6 blocks", settings));
    EXPECT_EQ(settings.tableFamily + " " + settings.table, "ip6 blocks");
    // Every refused text must leave the settings as the last accepted call wrote them.
    for (const char* refused : {"inet6 x", "inet 1x", "inet x y", "inet ", " x", "", "inet x;y"})
        EXPECT_TRUE(vantrel::cli::ParseTable(refused, settings)) << refused;
    EXPECT_EQ(settings.tableFamily + " " + settings.table, "ip6 blocks");
}

// --keep-names: ranges join only under the same name, each name is stored once and cleaned, and
// the allow-lists still apply.
TEST(ExportNamesTest, JoinOnlyUnderTheSameName) {
    // Ranges whose name cleans to nothing go under "vantrel". Names keep the order they first
    // appear in, after the default.
    vantrel::cli::NamedRangeStore store("vantrel");
    store.Add(Range("1.2.3.4", "1.2.3.10"), "Evil: Inc");
    store.Add(Range("1.2.3.5", "1.2.3.6"), "Other");
    store.Add(Range("1.2.3.11", "1.2.3.20"), "Evil: Inc");
    store.Add(Range("1.2.3.21", "1.2.3.21"), "");
    store.Add(Range("9.0.0.0", "9.0.0.255"), " Evil: Inc ");
    store.Add(Range("9.0.0.10", "9.0.0.20"), "\t#,\n");
    store.Finish(std::vector<TStoredRange>{Range("9.0.0.128", "9.0.0.128")});
    EXPECT_EQ(std::vector<std::string>(store.Names().begin(), store.Names().end()),
              (std::vector<std::string>{"vantrel", "Evil  Inc", "Other"}));
    const ExportRanges ranges(store.Ranges(), store.Names());
    // With no ranges, p2p writes nothing, not even a header.
    EXPECT_EQ(Written(ExportFormat::P2p, {}, {}, {}), "");
    std::string written;
    ExportOut out([&written](std::string_view text) { written += text; });
    vantrel::cli::WriteExport(ExportFormat::P2p, {}, ranges, out);
    const std::string p2p = "Evil  Inc:1.2.3.4-1.2.3.20\n"
                            "Other:1.2.3.5-1.2.3.6\n"
                            "vantrel:1.2.3.21-1.2.3.21\n"
                            "Evil  Inc:9.0.0.0-9.0.0.127\n"
                            "vantrel:9.0.0.10-9.0.0.20\n"
                            "Evil  Inc:9.0.0.129-9.0.0.255\n";
    EXPECT_EQ(written, p2p);
    written.clear();
    vantrel::cli::WriteExport(ExportFormat::P2b, {}, ranges, out);
    // Read back by the reader of import, names kept: each name once in the table.
    EXPECT_NE(written.find(std::string("\0\0\0\x03vantrel\0Evil  Inc\0Other\0", 28)),
              std::string::npos);
    std::string_view rest = written;
    // Hands the reader up to buffer.size() bytes from what is left of written, and 0 once it is
    // used up.
    rangefile::TByteStream stream([&rest](std::span<char> buffer) {
        const std::size_t size = std::min(buffer.size(), rest.size());
        std::copy_n(rest.begin(), size, buffer.begin());
        rest.remove_prefix(size);
        return size;
    });
    rangefile::TP2bReader reader(stream, true);
    std::string read;
    // Rebuilding p2p lines from the records read back must give the text p2p wrote, so the two
    // formats agree.
    while (const auto record = reader.Next()) {
        read.append(record->Name).append(":");
        rangefile::AppendRangeLine(read, record->Range);
    }
    EXPECT_EQ(read, p2p);
}

TEST(ExportNamesTest, CleanedForTheListsParsers) {
    using vantrel::cli::CleanedName;
    EXPECT_EQ(CleanedName("Plain name"), "Plain name");
    // ':', ',' and '#' each become a space, the separators of the p2p and dat lines.
    EXPECT_EQ(CleanedName("a:b,c#d"), "a b c d");
    // Control bytes, DEL and NUL become spaces and the ends are trimmed. " \x01x" leaves "x", and
    // "\x7F\0" leaves two spaces before y.
    EXPECT_EQ(CleanedName(std::string(" \x01x\x7F\0y \t", 8)), "x  y");
    EXPECT_EQ(CleanedName(" :, "), "");
    // Bytes above 0x7F are kept as they are, so UTF-8 names pass whole.
    EXPECT_EQ(CleanedName("\xD0\xB8\xD0\xBC\xD1\x8F"), "\xD0\xB8\xD0\xBC\xD1\x8F");
    // Cut at a character's start.
    std::string long1(200, 'x'), kept = long1;
    for (int i = 0; i < 30; ++i)
        long1 += "\xC3\xA9";
    for (int i = 0; i < 27; ++i)
        kept += "\xC3\xA9";
    EXPECT_EQ(CleanedName(long1), kept);
    const std::string longName = std::string(254, 'x') + "\xD0\xB8";
    // 254 'x' and one two-byte character would make 256 bytes, so the character is dropped whole.
    EXPECT_EQ(CleanedName(longName), std::string(254, 'x'));
}

} // namespace
