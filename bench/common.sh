# shellcheck shell=bash
# The benchmark scripts' common start, which each sources first:
#   source "$(dirname "$0")/common.sh"
# It stops the script at the first failing command, runs it from the top of the tree, takes the
# build folder from its first argument ($build, build/default by default; $cli is that build's
# vantrel-cli), and gives it a scratch folder ($work) that is removed when the script ends, after
# on_exit (a script that starts something redefines it to stop it). Then the measures that the
# scripts take.
# shellcheck disable=SC2034
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
cli=$build/cli/vantrel-cli
work=$(mktemp -d)
on_exit() { :; }
trap 'on_exit || true; rm -rf "$work"' EXIT

# Prints "MICROSECONDS PEAK_KIB" for one run of COMMAND, its standard output sent to OUTPUT.
#   measure OUTPUT COMMAND [ARG...]
measure() {
    local output=$1 start end
    shift
    start=$(date +%s%N)
    /usr/bin/time -q -f '%M' -o "$work/rss" "$@" >"$output"
    end=$(date +%s%N)
    echo "$(((end - start) / 1000)) $(cat "$work/rss")"
}

# The middle of the numbers on standard input, one a line (the mean of the two middle ones for
# an even count).
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# ratio A B: A / B with three decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", a / b }'; }

# require COMMAND: stops the benchmark when a tool it compares with or measures by is missing.
require() {
    command -v "$1" >/dev/null || {
        echo "$1 is missing: tools/setup.sh --dev installs it" >&2
        exit 1
    }
}
require /usr/bin/time
