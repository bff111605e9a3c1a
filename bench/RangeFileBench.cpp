// Throughput of line conversion, of the import's line reading and merge, and of whole range-file
// writes.
#include "rangefile/AddressText.h"
#include "rangefile/RangeFile.h"
#include "rangefile/RangeImport.h"
#include "rangefile/RangeSet.h"
#include "rangefile/RangeText.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> TypicalLines(std::size_t count) {
    std::vector<std::string> lines;
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string net = std::to_string(10 + i % 200) + "." + std::to_string(i % 256) + ".";
        lines.push_back(net + std::to_string((i / 256) % 256) + ".1-" + net +
                        std::to_string((i / 256) % 256) + ".254");
    }
    return lines;
}

// Converts the lines one after another, round and round, counting lines.
template <typename Convert>
void ConvertLines(benchmark::State& state, const std::vector<std::string>& lines, Convert convert) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert(lines[i]));
        i = (i + 1) % lines.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items/s = lines/s");
}

void BM_ParseRangeLine(benchmark::State& state) {
    ConvertLines(state, TypicalLines(4096),
                 [](const std::string& line) { return rangefile::ParseRangeLine(line); });
}
BENCHMARK(BM_ParseRangeLine);

// The stored form as build and the window take it: plain decimal lines take the short way.
void BM_ParseStoredRange(benchmark::State& state) {
    ConvertLines(state, TypicalLines(4096),
                 [](const std::string& line) { return rangefile::ParseStoredRange(line); });
}
BENCHMARK(BM_ParseStoredRange);

// The lines of typical lines joined into one text with line feeds.
std::string TypicalText(std::size_t count) {
    std::string text;
    for (const auto& line : TypicalLines(count))
        text.append(line).append(1, '\n');
    return text;
}

// The text reading under build: 1,000,000 lines of text handed over in 64 KiB reads, as from a
// file, and split into lines.
void BM_ReadLines(benchmark::State& state) {
    const std::string text = TypicalText(1000000);
    std::size_t lines = 0;
    for (auto _ : state) {
        std::size_t at = 0;
        rangefile::TTextReader reader([&](std::span<char> buffer) {
            const std::size_t size =
                std::min({buffer.size(), text.size() - at, std::size_t{65536}});
            std::memcpy(buffer.data(), text.data() + at, size);
            at += size;
            return size;
        });
        while (const auto line = reader.Next())
            benchmark::DoNotOptimize(line->data());
        lines += 1000000;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(lines));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.SetLabel("items/s = lines/s");
}
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond);

// Random ranges of up to 4096 addresses below 224.0.0.0, the same on every run.
std::vector<rangefile::TStoredRange> RandomRanges(std::size_t count) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::uint32_t> start(0x01000000, 0xDFFFFFFF), length(0, 4095);
    std::vector<rangefile::TStoredRange> ranges(count);
    for (auto& range : ranges) {
        range.Start = start(random);
        range.End = range.Start + length(random);
    }
    return ranges;
}

// The import's forms as lists mix them: single addresses, ranges and CIDR blocks.
void BM_ImportRangeLine(benchmark::State& state) {
    std::vector<std::string> lines;
    for (const auto& range : RandomRanges(4096)) {
        const auto start = rangefile::FormatAddress(range.Start);
        switch (lines.size() % 3) {
        case 0:
            lines.push_back(start);
            break;
        case 1:
            lines.push_back(start + "-" + rangefile::FormatAddress(range.End));
            break;
        default:
            lines.push_back(start + "/" + std::to_string(20 + range.End % 13));
        }
    }
    ConvertLines(state, lines,
                 [](const std::string& line) { return rangefile::ImportRangeLine(line); });
}
BENCHMARK(BM_ImportRangeLine);

// The merge of import --merge over ranges in no order; each run merges a fresh copy.
void BM_MergeRanges(benchmark::State& state) {
    const auto ranges = RandomRanges(static_cast<std::size_t>(state.range(0)));
    std::vector<rangefile::TStoredRange> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = ranges;
        state.ResumeTiming();
        rangefile::MergeRanges(work);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MergeRanges)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_WriteRangeFile(benchmark::State& state) {
    const auto lines = TypicalLines(static_cast<std::size_t>(state.range(0)));
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    const auto file = std::filesystem::temp_directory_path() / "vantrel-bench.ipr";
    for (auto _ : state)
        rangefile::WriteRangeFile(views, file.string());
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteRangeFile)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Range lines as dump prints them, into a block of 1,024 lines at a time: random addresses, so
// that octets of one, two and three digits mix as in real lists.
void BM_PutRangeLines(benchmark::State& state) {
    std::mt19937 random(30);
    std::vector<rangefile::TStoredRange> ranges(1024);
    for (auto& range : ranges)
        range = {static_cast<std::uint32_t>(random()), static_cast<std::uint32_t>(random())};
    std::vector<char> block(ranges.size() * rangefile::RangeLineRoom);
    for (auto _ : state) {
        char* out = block.data();
        for (const auto& range : ranges)
            out = rangefile::PutRangeLine(out, range);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ranges.size()));
}
BENCHMARK(BM_PutRangeLines);

// The same files from one text, as the window's press writes them, with no list of its lines.
void BM_WriteRangeText(benchmark::State& state) {
    const std::string text = TypicalText(static_cast<std::size_t>(state.range(0)));
    const auto file = std::filesystem::temp_directory_path() / "vantrel-bench.ipr";
    for (auto _ : state)
        rangefile::WriteRangeText(text, file.string());
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteRangeText)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same files from ranges converted beforehand, through the writer's Add(), as vantrel-cli
// build writes them: the difference to BM_WriteRangeFile is the conversion.
void BM_WriteStoredRanges(benchmark::State& state) {
    const auto lines = TypicalLines(static_cast<std::size_t>(state.range(0)));
    std::vector<rangefile::TStoredRange> ranges;
    for (const auto& line : lines)
        ranges.push_back(rangefile::ParseStoredRange(line));
    const auto file = std::filesystem::temp_directory_path() / "vantrel-bench.ipr";
    for (auto _ : state) {
        rangefile::TRangeFileWriter writer(file.string());
        for (const auto& range : ranges)
            writer.Add(range);
        writer.Commit();
    }
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteStoredRanges)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
