#!/usr/bin/env bash
# Times "vantrel-cli find -a" against Debian's grepcidr doing the same check ("grepcidr -f") of
# 1,000,000 addresses, about half of them held by a range, against a range file of 1,000,000
# records made from the same ranges. Checks that both find the same addresses, then prints the
# best of several runs of each, their ratio, and the peak memory of each.
#   bench/find_vs_grepcidr.sh [BUILD_DIR]   (default build/default)
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
count=1000000
runs=5
require grepcidr

"$build/bench/vantrel-genlist" "$count" >"$work/ranges.txt"
"$build/cli/vantrel-cli" build -o "$work/ranges.ipr" "$work/ranges.txt"
# Every other address lies in a range of the list (its start), the others anywhere.
awk -F'[.-]' 'BEGIN { srand(20) }
    NR % 2 { print $1 "." $2 "." $3 "." $4; next }
    { printf "%d.%d.%d.%d\n", int(rand() * 256), int(rand() * 256), int(rand() * 256), int(rand() * 256) }' \
    "$work/ranges.txt" >"$work/addresses.txt"

best_cli=0 best_grep=0 peak_cli=0 peak_grep=0
for _ in $(seq "$runs"); do
    # Status 1: some addresses are not found.
    read -r us kib < <(measure "$work/cli.txt" "$build/cli/vantrel-cli" find -f "$work/ranges.ipr" -a "$work/addresses.txt" || true)
    { [ "$best_cli" -eq 0 ] || [ "$us" -lt "$best_cli" ]; } && best_cli=$us
    [ "$kib" -gt "$peak_cli" ] && peak_cli=$kib
    read -r us kib < <(measure "$work/grepcidr.txt" grepcidr -f "$work/ranges.txt" "$work/addresses.txt")
    { [ "$best_grep" -eq 0 ] || [ "$us" -lt "$best_grep" ]; } && best_grep=$us
    [ "$kib" -gt "$peak_grep" ] && peak_grep=$kib
done

# find prints a line per record that holds an address; grepcidr each address held once.
awk -F': ' '$2 != "not found" { print $1 }' "$work/cli.txt" | sort -u >"$work/cli-found.txt"
sort -u "$work/grepcidr.txt" >"$work/grepcidr-found.txt"
cmp -s "$work/cli-found.txt" "$work/grepcidr-found.txt" ||
    { echo "vantrel-cli and grepcidr find different addresses" >&2; exit 1; }
echo "records, addresses:         $count, $count"
echo "addresses found:            $(grep -vc ': not found$' "$work/cli.txt") lines of find, $(wc -l <"$work/grepcidr.txt") of grepcidr, the same addresses"
echo "vantrel-cli find -a:        $((best_cli / 1000)) ms (best of $runs), peak memory $((peak_cli / 1024)) MiB"
echo "grepcidr -f:                $((best_grep / 1000)) ms (best of $runs), peak memory $((peak_grep / 1024)) MiB"
awk -v a="$best_cli" -v b="$best_grep" 'BEGIN { printf "time ratio:                 %.2f\n", a / b }'
