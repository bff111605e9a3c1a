#!/usr/bin/env bash
# Times "vantrel-cli import --merge" against Debian's iprange doing the same merge
# ("iprange --print-ranges") on the same 1,000,000-line list of random single addresses, ranges
# and CIDR blocks. Checks that both print the same ranges, then prints the best of several runs
# of each, their ratio, and the peak memory of each.
#   bench/import_vs_iprange.sh [BUILD_DIR]   (default build/default)
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
count=1000000
runs=9
require iprange

"$build/bench/vantrel-genlist" --mixed "$count" >"$work/list.txt"

best_cli=0 best_ipr=0 peak_cli=0 peak_ipr=0
for _ in $(seq "$runs"); do
    read -r us kib < <(measure "$work/cli.txt" "$build/cli/vantrel-cli" import --merge "$work/list.txt")
    { [ "$best_cli" -eq 0 ] || [ "$us" -lt "$best_cli" ]; } && best_cli=$us
    [ "$kib" -gt "$peak_cli" ] && peak_cli=$kib
    read -r us kib < <(measure "$work/iprange.txt" iprange --print-ranges "$work/list.txt")
    { [ "$best_ipr" -eq 0 ] || [ "$us" -lt "$best_ipr" ]; } && best_ipr=$us
    [ "$kib" -gt "$peak_ipr" ] && peak_ipr=$kib
done

# iprange may print a range of one address without its end; both then read "A-A".
awk -F- 'NF == 1 { $0 = $1 "-" $1 } { print }' "$work/iprange.txt" >"$work/iprange-ranges.txt"
cmp -s "$work/cli.txt" "$work/iprange-ranges.txt" ||
    { echo "vantrel-cli and iprange print different ranges" >&2; exit 1; }
echo "lines:                      $count ($(stat -c %s "$work/list.txt") bytes of text)"
echo "merged ranges:              $(wc -l <"$work/cli.txt"), the same from both"
echo "vantrel-cli import --merge: $((best_cli / 1000)) ms (best of $runs), peak memory $((peak_cli / 1024)) MiB"
echo "iprange --print-ranges:     $((best_ipr / 1000)) ms (best of $runs), peak memory $((peak_ipr / 1024)) MiB"
awk -v a="$best_cli" -v b="$best_ipr" 'BEGIN { printf "time ratio:                 %.2f\n", a / b }'
