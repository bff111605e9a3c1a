#!/usr/bin/env bash
# Sets up, builds and passes every test: a compile of the core for Windows, a 60-second fuzz run
# of the line parser, the tests under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# release build with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
jobs=$(nproc)

# The core's Windows file calls can't run here, but they must compile.
echo "Compiling the core for Windows"
x86_64-w64-mingw32-g++-posix -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow \
    -Wconversion -Wsign-conversion -Werror -Irangefile/include rangefile/src/*.cpp

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/corpus"
# New inputs go to a scratch folder and the committed seeds are only read; a failing input is
# kept in build/fuzz/. The fuzzer's progress lines reach the log only when it finds something.
echo "Fuzzing the line parser for ${VANTREL_FUZZ_SECONDS:-60} seconds"
if ! build/fuzz/fuzz/parse_range_line_fuzz -max_total_time="${VANTREL_FUZZ_SECONDS:-60}" \
    -print_final_stats=1 -artifact_prefix=build/fuzz/ "$scratch/corpus" fuzz/corpus \
    >"$scratch/fuzz.log" 2>&1; then
    cat "$scratch/fuzz.log"
    exit 1
fi
grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$scratch/fuzz.log"

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"
