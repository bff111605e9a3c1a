// Throughput of line conversion and of whole range-file writes.
#include "rangefile/RangeFile.h"

#include <benchmark/benchmark.h>
#include <filesystem>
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

void BM_ParseRangeLine(benchmark::State& state) {
    const auto lines = TypicalLines(4096);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rangefile::ParseRangeLine(lines[i]));
        i = (i + 1) % lines.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items/s = lines/s");
}
BENCHMARK(BM_ParseRangeLine);

// The stored form as build and the window take it: plain decimal lines take the short way.
void BM_ParseStoredRange(benchmark::State& state) {
    const auto lines = TypicalLines(4096);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rangefile::ParseStoredRange(lines[i]));
        i = (i + 1) % lines.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items/s = lines/s");
}
BENCHMARK(BM_ParseStoredRange);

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

// The same files from ranges converted beforehand, as vantrel-cli build writes them: the
// difference to BM_WriteRangeFile is the conversion.
void BM_WriteStoredRanges(benchmark::State& state) {
    const auto lines = TypicalLines(static_cast<std::size_t>(state.range(0)));
    std::vector<rangefile::TStoredRange> ranges;
    for (const auto& line : lines)
        ranges.push_back(rangefile::ParseStoredRange(line));
    const auto file = std::filesystem::temp_directory_path() / "vantrel-bench.ipr";
    for (auto _ : state)
        rangefile::WriteRangeFile(ranges, file.string());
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
