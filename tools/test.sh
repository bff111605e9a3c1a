#!/usr/bin/env bash
# Sets up, builds and passes every test: a fuzz run of every libFuzzer target
# (VANTREL_FUZZ_SECONDS each, 30 by default), the tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the release build with warnings as errors, then the 64-bit
# Windows programs with their tests under Wine and the release ZIP, and the 32-bit Windows
# programs built with their tests and checked from their files.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
jobs=$(nproc)

scratch=$(mktemp -d)
# shellcheck source=tools/xvfb.sh
source tools/xvfb.sh
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
# Every target runs from its seed corpus in fuzz/corpus/<name>/ (vantrel_add_fuzzer refuses a
# target without one, and a corpus without its target fails here). New inputs go to a scratch
# folder and the committed seeds are only read; a failing input is kept as
# build/fuzz/<name>-crash-*. The fuzzer's progress lines reach the log only when it finds
# something.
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

# Wine needs an X server for programs with windows: one Xvfb on a display it finds free.
start_xvfb "$scratch" 1280x1024x24

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"
(cd build/windows && cpack >/dev/null && cmake -E tar tf vantrel-*-win64.zip)
# Its texts are for Windows editors: every line ends in CR LF.
mkdir "$scratch/zip"
(cd "$scratch/zip" && cmake -E tar xf "$OLDPWD"/build/windows/vantrel-*-win64.zip)
for text in "$scratch"/zip/*/README.txt "$scratch"/zip/*/LICENSE.txt; do
    if grep -q $'[^\r]$\|^$' "$text"; then
        echo "$text: a line without CR LF" >&2
        exit 1
    fi
done

# 32-bit Windows programs can't run here (no 32-bit code on this kernel): built with their tests,
# and their files checked.
cmake --preset windows32 >/dev/null
cmake --build --preset windows32 -j "$jobs"
tools/check-pe.sh i386 build/windows32
