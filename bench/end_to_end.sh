#!/usr/bin/env bash
# Times "vantrel-cli build" of a 1,000,000-line list against its floor: a program that reads the
# same list and makes the same 1,000,001 write calls without converting anything, and saves the
# same way (a new file, fsync, rename, fsync of the folder), so the flush to disk counts on both
# sides. Prints the best of several runs of each, their ratio, and the build's peak memory.
#   bench/end_to_end.sh [BUILD_DIR]   (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
count=1000000
runs=5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/vantrel-genlist" "$count" >"$work/list.txt"

# shellcheck source=bench/measure.sh
source bench/measure.sh

best_cli=0 best_base=0 peak_cli=0
for _ in $(seq "$runs"); do
    read -r us kib < <(measure /dev/null "$build/cli/vantrel-cli" build -o "$work/cli.ipr" "$work/list.txt")
    { [ "$best_cli" -eq 0 ] || [ "$us" -lt "$best_cli" ]; } && best_cli=$us
    [ "$kib" -gt "$peak_cli" ] && peak_cli=$kib
    read -r us _ < <(measure /dev/null "$build/bench/vantrel-write-baseline" "$work/list.txt" "$work/base.ipr")
    { [ "$best_base" -eq 0 ] || [ "$us" -lt "$best_base" ]; } && best_base=$us
done

cmp -s <(stat -c %s "$work/cli.ipr") <(stat -c %s "$work/base.ipr") ||
    { echo "file sizes differ" >&2; exit 1; }
echo "lines:               $count ($(stat -c %s "$work/list.txt") bytes of text)"
echo "vantrel-cli build:   $((best_cli / 1000)) ms (best of $runs), peak memory $((peak_cli / 1024)) MiB"
echo "write-call baseline: $((best_base / 1000)) ms (best of $runs)"
awk -v a="$best_cli" -v b="$best_base" 'BEGIN { printf "ratio:               %.2f\n", a / b }'
