#!/usr/bin/env bash
# Sets up, builds and passes every test: a compile of the core for Windows, a fuzz run of every
# libFuzzer target (VANTREL_FUZZ_SECONDS each, 30 by default), the tests under AddressSanitizer
# and UndefinedBehaviorSanitizer, and the release build with warnings as errors.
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
# Every target runs from its seed corpus in fuzz/corpus/<name>/ (vantrel_add_fuzzer refuses a
# target without one, and a corpus without its target fails here). New inputs go to a scratch folder and the committed seeds are only read; a failing input
# is kept as build/fuzz/<name>-crash-*. The fuzzer's progress lines reach the log only when it
# finds something.
seconds=${VANTREL_FUZZ_SECONDS:-30}
for corpus in fuzz/corpus/*/; do
    name=$(basename "$corpus")
    echo "Fuzzing $name for $seconds seconds"
    mkdir "$scratch/$name"
    if ! build/fuzz/fuzz/"$name" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="build/fuzz/$name-" "$scratch/$name" "$corpus" \
        >"$scratch/$name.log" 2>&1; then
        cat "$scratch/$name.log"
        exit 1
    fi
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$scratch/$name.log"
done

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"
