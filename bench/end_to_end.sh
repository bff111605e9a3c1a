#!/usr/bin/env bash
# Times "vantrel-cli build" of a 1,000,000-line list against the disk's floor: dd copying the same
# list to the same folder with one flush to disk at the end (bs=1M conv=fsync). The two run in
# turn, build first, so that a change in the machine's load touches both alike. Prints the
# median of each, the median of the ratios run by run, and the build's peak memory.
#   bench/end_to_end.sh [BUILD_DIR] [LINES]   (default build/default, 1000000)
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
count=${2:-1000000}
runs=5

"$build/bench/vantrel-genlist" "$count" >"$work/list.txt"

require dd

: >"$work/cli" && : >"$work/dd" && : >"$work/ratio" && : >"$work/kib"
for _ in $(seq "$runs"); do
    read -r cli kib < <(measure /dev/null "$build/cli/vantrel-cli" build -o "$work/cli.ipr" "$work/list.txt")
    read -r dd _ < <(measure /dev/null dd if="$work/list.txt" of="$work/dd.txt" bs=1M conv=fsync status=none)
    echo "$cli" >>"$work/cli"
    echo "$dd" >>"$work/dd"
    echo "$kib" >>"$work/kib"
    awk -v a="$cli" -v b="$dd" 'BEGIN { printf "%.3f\n", a / b }' >>"$work/ratio"
done

cmp -s "$work/list.txt" "$work/dd.txt" || { echo "dd's copy differs" >&2; exit 1; }
[ "$(stat -c %s "$work/cli.ipr")" -eq $((6 + 14 * count)) ] || { echo "wrong file size" >&2; exit 1; }
echo "lines:                   $count ($(stat -c %s "$work/list.txt") bytes of text)"
echo "vantrel-cli build:       $(($(median <"$work/cli") / 1000)) ms (median of $runs), peak memory $(($(sort -n "$work/kib" | tail -1) / 1024)) MiB"
echo "dd bs=1M conv=fsync:     $(($(median <"$work/dd") / 1000)) ms (median of $runs)"
echo "ratio, run by run:       $(median <"$work/ratio") (median; $(sort -n "$work/ratio" | head -1) to $(sort -n "$work/ratio" | tail -1))"
