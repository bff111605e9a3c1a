#!/usr/bin/env bash
# Sets up, builds and passes every test: a 60-second fuzz run of the line parser, the tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the release build with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
jobs=$(nproc)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
# New inputs go to a scratch folder; the committed seeds are only read.
build/fuzz/fuzz/parse_range_line_fuzz -max_total_time="${VANTREL_FUZZ_SECONDS:-60}" \
    -print_final_stats=1 "$corpus" fuzz/corpus

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"
