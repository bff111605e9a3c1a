// The batch converter that build and import convert long lists with: whatever the number of
// workers, and however late they are, it hands out what converting the lines one after another
// on one thread gives, up to the first bad line, and that line's error in its turn.
#include "BatchConverter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

using vantrel::cli::BatchConverter;

struct Numbers {
    std::size_t Lines = 0;
    std::vector<std::uint64_t> Values;
    // The index in the batch of a line "BAD", which the handler throws for, as build's does.
    std::optional<std::size_t> Bad;
};

// A line is a number; "bad" throws with the line's index in the batch, "BAD" ends the batch's
// results for the handler to throw.
void ConvertNumbers(std::string_view text, Numbers& numbers) {
    numbers.Lines = 0;
    numbers.Values.clear();
    numbers.Bad.reset();
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (line.starts_with("bad"))
            throw std::runtime_error(std::to_string(numbers.Lines));
        if (line.starts_with("BAD")) {
            numbers.Bad = numbers.Lines;
            return;
        }
        numbers.Values.push_back(std::stoull(std::string(line)));
        ++numbers.Lines;
        text.remove_prefix(end == text.npos ? text.size() : end + 1);
    }
}

struct Outcome {
    std::vector<std::uint64_t> values;
    // The index in the whole input of the bad line, when one stopped the run.
    std::optional<std::size_t> badLine;

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// How the blocks are added: copied, or each a batch that takes the room the reader holds it in.
// Converts the blocks, as a reader would hand them over, with so many workers; convert may be
// slowed down. Each block is written into the room the reader holds at the time, which a batch
// still in use must never be.
// When released is given, it is set once every batch has been handed out, before the workers
// are stopped; when taken is, the blocks after the first wait (10 s at most) until it is set.
template <typename Convert>
Outcome ConvertAll(const std::vector<std::string>& blocks, unsigned workers, Convert convert,
                   std::size_t* late = nullptr, std::atomic<bool>* released = nullptr,
                   const std::atomic<bool>* taken = nullptr) {
    Outcome outcome;
    std::size_t lines = 0;
    BatchConverter<Numbers> converter(
        convert,
        [&](std::size_t firstIndex, const Numbers& numbers) {
            EXPECT_EQ(firstIndex, lines);
            outcome.values.insert(outcome.values.end(), numbers.Values.begin(),
                                  numbers.Values.end());
            if (numbers.Bad)
                throw std::runtime_error(std::to_string(*numbers.Bad));
            lines += numbers.Lines;
        },
        workers);
    std::size_t next = 0;
    std::vector<char> readerRoom;
    const auto nextBlock = [&]() -> std::optional<std::string_view> {
        if (next == blocks.size())
            return std::nullopt;
        for (int waited = 0; taken && next == 1 && !*taken && waited < 10000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::string& block = blocks[next++];
        if (readerRoom.size() < block.size())
            readerRoom.resize(block.size());
        std::copy(block.begin(), block.end(), readerRoom.begin());
        return std::string_view(readerRoom.data(), block.size());
    };
    try {
        converter.AddAllTaking(nextBlock,
                               [&readerRoom](std::vector<char>& room) { readerRoom.swap(room); });
    } catch (const std::runtime_error& error) {
        outcome.badLine = lines + std::stoull(error.what());
    }
    if (released)
        *released = true;
    if (late)
        *late = converter.Converted().late;
    return outcome;
}

// Blocks of whole lines, each just past 64 KiB as the text reader's blocks are, and each a batch
// of its own; bad lines where given, by line index.
std::vector<std::string> Blocks(std::size_t count, const std::vector<std::size_t>& bad,
                                const std::string& mark = "bad") {
    std::vector<std::string> blocks;
    std::size_t line = 0;
    for (std::size_t block = 0; block < count; ++block) {
        std::string text;
        while (text.size() < (std::size_t{1} << 16)) {
            const bool isBad = std::find(bad.begin(), bad.end(), line) != bad.end();
            // Every line as long as the others, so that every block holds as many.
            const std::string number = std::to_string(line * 7);
            text +=
                isBad ? mark + std::string(7, ' ') : std::string(10 - number.size(), '0') + number;
            text += '\n';
            ++line;
        }
        blocks.push_back(text);
    }
    return blocks;
}

// The lines of a block of Blocks(): the first and last line of each block lie at its multiples.
std::size_t LinesPerBlock() {
    const std::string block = Blocks(1, {})[0];
    return static_cast<std::size_t>(std::count(block.begin(), block.end(), '\n'));
}

class BatchConverterEdgeTest : public testing::TestWithParam<const char*> {};

// A bad line first or last in a batch, in the first batch or the last, or none: with 1, 3 or 7
// workers, the blocks copied or taken with the reader's room, the outcome is that of no worker
// at all.
TEST_P(BatchConverterEdgeTest, GivesWhatOneThreadGives) {
    const std::size_t per = LinesPerBlock();
    const std::string_view name = GetParam();
    std::vector<std::size_t> bad;
    if (name == "FirstLineOfABatch")
        bad = {5 * per};
    else if (name == "LastLineOfABatch")
        bad = {6 * per - 1};
    else if (name == "FirstLineOfAll")
        bad = {0};
    else if (name == "LastLineOfAll")
        bad = {20 * per - 1};
    else if (name == "TwoInTurn")
        bad = {9 * per - 1, 9 * per};
    const std::vector<std::string> blocks = Blocks(20, bad);
    const Outcome alone = ConvertAll(blocks, 0, ConvertNumbers);
    EXPECT_EQ(alone.badLine, bad.empty() ? std::nullopt : std::optional(bad.front()));
    for (const unsigned workers : {0u, 1u, 3u, 7u})
        EXPECT_EQ(ConvertAll(blocks, workers, ConvertNumbers), alone) << workers << " workers";
}

INSTANTIATE_TEST_SUITE_P(Table, BatchConverterEdgeTest,
                         testing::Values("None", "FirstLineOfABatch", "LastLineOfABatch",
                                         "FirstLineOfAll", "LastLineOfAll", "TwoInTurn"),
                         [](const testing::TestParamInfo<const char*>& row) {
                             return std::string(row.param);
                         });

// Workers that wait for a processor as long as the whole run: the reading thread converts their
// batches a second time rather than wait, and the outcome is still that of one thread, bad line
// included.
TEST(BatchConverterTest, LateWorkersChangeNothing) {
    const std::thread::id reader = std::this_thread::get_id();
    std::atomic<bool> released = false;
    // A worker holds the first batch before the others come, so the reading thread meets a
    // late worker however the threads are scheduled.
    std::atomic<bool> taken = false;
    const auto stuckOnWorkers = [reader, &released, &taken](std::string_view text,
                                                            Numbers& numbers) {
        if (std::this_thread::get_id() != reader)
            taken = true;
        while (std::this_thread::get_id() != reader && !released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ConvertNumbers(text, numbers);
    };
    const std::size_t per = LinesPerBlock();
    // A bad line that converting throws for, and one that the handler throws for while workers
    // still hold later batches.
    for (const auto& [bad, mark] : {std::pair{std::vector<std::size_t>{}, "bad"},
                                    std::pair{std::vector<std::size_t>{12 * per}, "bad"},
                                    std::pair{std::vector<std::size_t>{2 * per + 5}, "BAD"}}) {
        const std::vector<std::string> blocks = Blocks(16, bad, mark);
        std::size_t late = 0;
        released = taken = false;
        EXPECT_EQ(ConvertAll(blocks, 3, stuckOnWorkers, &late, &released, &taken),
                  ConvertAll(blocks, 0, ConvertNumbers));
        EXPECT_GT(late, 0u);
    }
}

} // namespace
