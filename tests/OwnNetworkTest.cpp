// The count of loopback, private and link-local addresses: each address once, however the ranges
// overlap, at the edges of the words and pieces it keeps them in.
#include "import/OwnNetwork.h"

#include "TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using rangefile::TStoredRange;
using vantrel::cli::OwnNetworkCount;

struct CountCase {
    const char* name;
    std::vector<TStoredRange> ranges;
    std::uint64_t addresses;

    friend void PrintTo(const CountCase& row, std::ostream* os) { *os << row.name; }
};

class OwnNetworkCountTest : public testing::TestWithParam<CountCase> {};

// As ranges, and as bits from the first range on.
TEST_P(OwnNetworkCountTest, CountsEachAddressOnce) {
    for (const std::size_t mostKept : {OwnNetworkCount::MostKept, std::size_t{1}}) {
        OwnNetworkCount count(mostKept);
        for (const TStoredRange& range : GetParam().ranges)
            count.Add(range);
        EXPECT_EQ(count.Addresses(), GetParam().addresses) << mostKept;
    }
}

constexpr std::uint32_t Ten = 0x0A000000;

INSTANTIATE_TEST_SUITE_P(
    Table, OwnNetworkCountTest,
    testing::Values(CountCase{"Nothing", {}, 0},
                    CountCase{"Outside", {{0, Ten - 1}, {0x0B000000, 0x7EFFFFFF}}, 0},
                    CountCase{"AcrossAWordEdge", {{Ten + 63, Ten + 64}}, 2},
                    CountCase{"WordAfterWord", {{Ten, Ten + 63}, {Ten + 64, Ten + 127}}, 128},
                    CountCase{"AcrossAPieceEdge", {{Ten + 65535, Ten + 65536}}, 2},
                    CountCase{"PartThenWhole", {{Ten + 5, Ten + 5}, {Ten, Ten + 65535}}, 65536},
                    CountCase{"WholeThenPart", {{Ten, Ten + 65535}, {Ten + 256, Ten + 511}}, 65536},
                    CountCase{"PartWholePart", {{Ten + 1, Ten + 2 * 65536}}, 2 * 65536},
                    CountCase{"Repeated", {{Ten + 1, Ten + 200}, {Ten + 1, Ten + 200}}, 200},
                    CountCase{"Everything", {{0, 0xFFFFFFFF}}, 34734080},
                    CountCase{"EverythingTwice", {{0, 0xFFFFFFFF}, {0, 0xFFFFFFFF}}, 34734080}),
    testsupport::RowName{});

// Random ranges, many overlapping, in the first 32 pieces of 10.0.0.0/8 and across its start,
// against a bit per address: kept as ranges throughout, and going over to bits on the way.
TEST(OwnNetworkRandomTest, AgreesWithABitPerAddress) {
    std::mt19937 random(20);
    constexpr std::uint32_t Low = Ten - 1000, High = Ten + 32 * 65536;
    for (const std::size_t mostKept : {OwnNetworkCount::MostKept, std::size_t{256}}) {
        OwnNetworkCount count(mostKept);
        std::vector<bool> held(High - Ten + 1);
        for (int i = 0; i < 20000; ++i) {
            const std::uint32_t size =
                std::uniform_int_distribution<std::uint32_t>(0, i % 500 == 0 ? 100000 : 70)(random);
            const std::uint32_t start =
                std::uniform_int_distribution<std::uint32_t>(Low, High - size)(random);
            count.Add({start, start + size});
            for (std::uint32_t address = std::max(start, Ten); address <= start + size; ++address)
                held[address - Ten] = true;
        }
        EXPECT_EQ(count.Addresses(),
                  static_cast<std::uint64_t>(std::count(held.begin(), held.end(), true)))
            << mostKept;
    }
}

} // namespace
