// Integer conversion and the cutting of a line into octet texts, as tables of texts and what
// they give. Every row also goes through ParseStoredRange, whose short way for plain decimal
// lines must agree with the full rules.
#include "rangefile/RangeLine.h"

#include "TestSupport.h"
#include "rangefile/RangeFormat.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using rangefile::ConvertOctet;
using rangefile::EConvertError;
using rangefile::ParseRangeLine;
using rangefile::ParseStoredRange;
using rangefile::StoredRange;
using rangefile::TRangeEntry;
using rangefile::TStoredRange;

// Checks the exception's type, its message and the text it names, all together.
template <class Call> void ExpectConvertError(Call call, const std::string& text) {
    try {
        call();
        ADD_FAILURE() << "no EConvertError for '" << text << "'";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message(), "'" + text + "' is not a valid integer value");
        EXPECT_EQ(error.Text(), text);
        EXPECT_FALSE(error.LineIndex().has_value());
    }
}

struct ConvertCase {
    const char* name;
    std::string text;
    std::optional<std::int32_t> value; // empty: the text must fail

    friend void PrintTo(const ConvertCase& row, std::ostream* os) { *os << row.name; }
};

class ConvertOctetTest : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertOctetTest, ConvertsOrNamesTheTextAsHandedIn) {
    const auto& c = GetParam();
    if (c.value)
        EXPECT_EQ(ConvertOctet(c.text), *c.value);
    else
        ExpectConvertError([&] { ConvertOctet(c.text); }, c.text);
}

// The last octet of a line is the whole text after the end's third dot, so any octet text
// reaches it as it stands.
TEST_P(ConvertOctetTest, LastOctetOfAStoredRangeGivesTheSame) {
    const auto& c = GetParam();
    const std::string line = "1.2.3.4-5.6.7." + c.text;
    if (c.value)
        EXPECT_EQ(ParseStoredRange(line),
                  (TStoredRange{0x01020304,
                                0x05060700 | (static_cast<std::uint32_t>(*c.value) & 0xFFu)}));
    else
        ExpectConvertError([&] { ParseStoredRange(line); }, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertOctetTest,
    testing::Values(
        ConvertCase{"Zero", "0", 0}, ConvertCase{"Decimal", "255", 255},
        ConvertCase{"LeadingZerosAreDecimal", "00010", 10},
        ConvertCase{"LeadingSpacesSkipped", "   7", 7}, ConvertCase{"Plus", "+12", 12},
        ConvertCase{"Minus", "-12", -12}, ConvertCase{"MaxInt", "2147483647", INT32_MAX},
        ConvertCase{"MaxIntPlusOne", "2147483648", std::nullopt},
        ConvertCase{"MinInt", "-2147483648", INT32_MIN},
        ConvertCase{"MinIntMinusOne", "-2147483649", std::nullopt},
        ConvertCase{"ManyLeadingZeros", "000000000000002147483647", INT32_MAX},
        ConvertCase{"ElevenNines", "99999999999", std::nullopt},
        ConvertCase{"DollarHex", "$0b", 11}, ConvertCase{"XHex", "x0C", 12},
        ConvertCase{"UpperXHex", "XfF", 255}, ConvertCase{"ZeroXHex", "0x0A", 10},
        ConvertCase{"ZeroUpperXHex", "0X10", 16}, ConvertCase{"SpacesBeforeHex", "  $10", 16},
        ConvertCase{"HexAllOnesIsMinusOne", "$FFFFFFFF", -1},
        ConvertCase{"HexTopBit", "0x80000000", INT32_MIN},
        ConvertCase{"HexLeadingZeros", "$000000000FFFFFFFF", -1},
        ConvertCase{"HexOver32Bits", "$100000000", std::nullopt},
        ConvertCase{"Empty", "", std::nullopt}, ConvertCase{"OnlySpace", " ", std::nullopt},
        ConvertCase{"TrailingSpace", "2 ", std::nullopt},
        ConvertCase{"LeadingTab", "\t2", std::nullopt},
        ConvertCase{"TrailingTab", "8\t", std::nullopt}, ConvertCase{"SignOnly", "-", std::nullopt},
        ConvertCase{"PlusOnly", "+", std::nullopt},
        ConvertCase{"SpaceAfterSign", "- 5", std::nullopt},
        ConvertCase{"DoubleSign", "--1", std::nullopt},
        ConvertCase{"DollarOnly", "$", std::nullopt}, ConvertCase{"XOnly", "x", std::nullopt},
        ConvertCase{"ZeroXOnly", "0x", std::nullopt},
        ConvertCase{"MinusBeforeHex", "-0x10", std::nullopt},
        ConvertCase{"PlusBeforeHex", "+0x10", std::nullopt},
        ConvertCase{"MinusBeforeDollar", "-$10", std::nullopt},
        ConvertCase{"BadHexDigit", "$1G", std::nullopt},
        ConvertCase{"DotInside", "4.5", std::nullopt}, ConvertCase{"Letter", "a", std::nullopt},
        ConvertCase{"NulInside", std::string("1\0", 2), std::nullopt},
        ConvertCase{"HighByte", "1\xC3\xA9", std::nullopt}),
    testsupport::RowName{});

struct LineCase {
    const char* name;
    std::string line;
    std::optional<TRangeEntry> entry; // empty: the line fails on failingText
    std::string failingText;

    friend void PrintTo(const LineCase& row, std::ostream* os) { *os << row.name; }
};

LineCase Accepts(const char* name, std::string line, TRangeEntry entry) {
    return {name, std::move(line), entry, {}};
}

LineCase FailsOn(const char* name, std::string line, std::string text) {
    return {name, std::move(line), std::nullopt, std::move(text)};
}

class ParseRangeLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ParseRangeLineTest, GivesTheOctetsOrTheFirstFailingText) {
    const auto& c = GetParam();
    if (c.entry)
        EXPECT_EQ(ParseRangeLine(c.line), *c.entry);
    else
        ExpectConvertError([&] { ParseRangeLine(c.line); }, c.failingText);
}

TEST_P(ParseRangeLineTest, StoredRangeIsTheEntrysLowBytesOrTheSameError) {
    const auto& c = GetParam();
    if (c.entry)
        EXPECT_EQ(ParseStoredRange(c.line), StoredRange(*c.entry));
    else
        ExpectConvertError([&] { ParseStoredRange(c.line); }, c.failingText);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseRangeLineTest,
    testing::Values(
        Accepts("Plain", "10.0.0.1-10.0.0.255", {{10, 0, 0, 1}, {10, 0, 0, 255}}),
        Accepts("LeadingBlank", " 10.0.0.1-10.0.0.2", {{10, 0, 0, 1}, {10, 0, 0, 2}}),
        Accepts("BlankAfterDash", "10.0.0.1- 10.0.0.2", {{10, 0, 0, 1}, {10, 0, 0, 2}}),
        FailsOn("BlankBeforeDash", "10.0.0.1 -10.0.0.2", "1 "),
        FailsOn("TrailingBlank", "10.0.0.1-10.0.0.2 ", "2 "), FailsOn("NoDash", "10.0.0.1", ""),
        FailsOn("NothingAfterDash", "10.0.0.1-", ""), FailsOn("EmptyLine", "", ""),
        FailsOn("FiveOctets", "1.2.3.4.5-6.7.8.9", "4.5"),
        FailsOn("TwoDotsInStart", "1.2.3-4.5.6.7", ""),
        Accepts("OctetAbove255", "300.0.0.1-10.0.0.2", {{300, 0, 0, 1}, {10, 0, 0, 2}}),
        Accepts("AllZero", "0.0.0.0-0.0.0.0", {{0, 0, 0, 0}, {0, 0, 0, 0}}),
        Accepts("All255", "255.255.255.255-255.255.255.255",
                {{255, 255, 255, 255}, {255, 255, 255, 255}}),
        Accepts("ThreeDigitsAbove255", "999.256.1.1-1.1.1.512", {{999, 256, 1, 1}, {1, 1, 1, 512}}),
        Accepts("FourDigitOctets", "0001.1.1.1-1.1.1.1000", {{1, 1, 1, 1}, {1, 1, 1, 1000}}),
        // Plain lines are read by where their separators lie, a line of 16 bytes or more in two
        // overlapping halves.
        Accepts("SixteenBytes", "1.2.3.4-5.6.7.89", {{1, 2, 3, 4}, {5, 6, 7, 89}}),
        FailsOn("DashAsFirstSeparator", "1-2.3.4.5.6.7.8", ""),
        FailsOn("DashAsLastSeparator", "1.2.3.4-5.6.7-8", ""),
        FailsOn("EightSeparators", "1.2.3.4-5.6.7.8.9", "8.9"),
        FailsOn("TrailingDot", "1.2.3.4-5.6.7.8.", "8."),
        FailsOn("EmptyLastStartOctet", "1.2.3.-4.5.6.7", ""),
        FailsOn("DashInsteadOfDot", "1.2-3.4-5.6.7.8", ""),
        Accepts("OnlyFirstDashSplits", "1.2.3.4--1.0.0.0", {{1, 2, 3, 4}, {-1, 0, 0, 0}}),
        Accepts("HexForms", "0x0A.$0b.x0C.13-1.2.3.4", {{10, 11, 12, 13}, {1, 2, 3, 4}}),
        FailsOn("LetterOctet", "1.2.3.4-5.6.7.x", "x"),
        FailsOn("PrefixWithoutDigits", "1.2.3.4-5.6.7.$", "$"),
        FailsOn("Overflow", "1.2.3.99999999999-5.6.7.8", "99999999999"),
        FailsOn("SecondDashStaysInEnd", "1.2.3.4-5.6.7.8-9", "8-9"),
        FailsOn("LeadingDash", "-1.2.3.4", ""), FailsOn("NoDotBeforeDash", "a-1.2.3.4", ""),
        FailsOn("EmptySecondOctet", "1..2.3.4-5.6.7.8", ""),
        Accepts("BlanksAfterDotsAndDash", "1. 2. 3. 4- 5. 6. 7. 8", {{1, 2, 3, 4}, {5, 6, 7, 8}}),
        Accepts("LeadingZeros", "01.002.0003.00004-5.6.7.08", {{1, 2, 3, 4}, {5, 6, 7, 8}}),
        Accepts("MaxInt", "1.2.3.4-5.6.7.2147483647", {{1, 2, 3, 4}, {5, 6, 7, INT32_MAX}}),
        FailsOn("MaxIntPlusOne", "1.2.3.4-5.6.7.2147483648", "2147483648"),
        Accepts("MinInt", "1.2.3.4-5.6.7.-2147483648", {{1, 2, 3, 4}, {5, 6, 7, INT32_MIN}}),
        Accepts("HexMinusOne", "$FFFFFFFF.0.0.1-1.2.3.4", {{-1, 0, 0, 1}, {1, 2, 3, 4}}),
        FailsOn("HexOver32Bits", "1.2.3.4-5.6.7.$100000000", "$100000000"),
        FailsOn("SignBeforeHex", "1.2.3.4-5.6.7.-0x10", "-0x10"),
        FailsOn("OnlyBlank", "1.2.3.4-5.6.7. ", " "),
        FailsOn("TrailingTab", "1.2.3.4-5.6.7.8\t", "8\t"),
        FailsOn("FirstFailureWins", "1.x.3.y-5.6.7.8", "x"),
        FailsOn("EndFailsAfterGoodStart", "1.2.3.4-5.z.7.8", "z"),
        FailsOn("NulIsAnOrdinaryByte", std::string("1.2.3.4-5.6\0.7.8", 16), std::string("6\0", 2)),
        FailsOn("Utf8TextKeptWhole", "1.2.3.4-5.6.7.\xD0\xAB", "\xD0\xAB")),
    testsupport::RowName{});

} // namespace
