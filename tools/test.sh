#!/usr/bin/env bash
# Sets up, checks that every C++ file is formatted, builds and passes every test: a fuzz run of
# every libFuzzer target (VANTREL_FUZZ_SECONDS each, 30 by default), the tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, the release build, then the 64-bit Windows
# programs with their tests under Wine (the installer's among them) and the release ZIP and
# installer, and the 32-bit Windows programs and installer built with their tests and checked
# from their files; every build with warnings as errors. Tests that need a
# privilege the machine lacks are skipped with their reasons, except under CI=true, where they
# fail.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --test
jobs=$(nproc)

# The house style is kept by the formatter, not by hand: every C++ file, committed or new, must
# be as clang-format (.clang-format) writes it. The tree is walked rather than asked of git, so
# that a release tarball is checked as a clone is; build folders hold no sources of ours.
find . \( -name .git -o -path './build*' -o -path ./out \) -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run --Werror

scratch=$(mktemp -d)
# shellcheck source=tools/xvfb.sh
source tools/xvfb.sh
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

# Runs one preset's tests. CTest names the tests it skipped (a privilege this machine lacks,
# outside CI) without their reasons: those follow from the test log.
run_tests() {
    ctest --preset "$1" -j "$jobs"
    awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3 }
         /^SKIPPED: / { print "Skipped " name ": " substr($0, 10) }
         /: Skipped$/ { getline; print "Skipped " name ": " $0 }' \
        "build/$1/Testing/Temporary/LastTest.log"
}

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
run_tests asan

cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
run_tests ci

# Wine needs an X server for programs with windows: one Xvfb on a display it finds free.
start_xvfb "$scratch" 1280x1024x24

cmake --preset windows-ci >/dev/null
cmake --build --preset windows-ci -j "$jobs"
run_tests windows-ci
(cd build/windows-ci && cpack >/dev/null && cmake -E tar tf vantrel-*-win64.zip &&
    ls vantrel-*-win64.exe)
# Its texts are for Windows editors: every line ends in CR LF.
mkdir "$scratch/zip"
(cd "$scratch/zip" && cmake -E tar xf "$OLDPWD"/build/windows-ci/vantrel-*-win64.zip)
for text in "$scratch"/zip/*/README.txt "$scratch"/zip/*/LICENSE.txt; do
    if grep -q $'[^\r]$\|^$' "$text"; then
        echo "$text: a line without CR LF" >&2
        exit 1
    fi
done
# The README fits an 80-column window, and each heading's underline is as long as the heading.
tr -d '\r' <"$scratch"/zip/*/README.txt | awk '
    length($0) > 79 { print "README.txt: over 79 columns: " $0; bad = 1 }
    /^(=+|-+)$/ && length($0) != length(last) { print "README.txt: underline of " last; bad = 1 }
    { last = $0 }
    END { exit bad }' >&2

# 32-bit Windows programs can't run here (no 32-bit code on this kernel): built with their tests,
# and their files checked.
cmake --preset windows32-ci >/dev/null
cmake --build --preset windows32-ci -j "$jobs"
(cd build/windows32-ci && cpack -G NSIS >/dev/null)
tools/check-pe.sh i386 build/windows32-ci build/windows32-ci/vantrel-*-win32.exe
