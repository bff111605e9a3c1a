#!/usr/bin/env bash
# Times the list forms of "vantrel-cli import" and "vantrel-cli find" side by side with what they
# are measured against, on lists of 1,000,000 lines or ranges, best of several runs each, with
# peak memory:
#  - "import --merge" of a gzip-compressed list of random addresses, ranges and CIDR blocks
#    against "zcat | iprange --print-ranges" (Debian's iprange) on the same file, after checking
#    that both print the same ranges;
#  - "import" of the ranges of that list as a P2B list against the same ranges as text lines;
#  - "find" of one address in a range file of 1,000,000 records against "cat" of the file, and
#    of one address in 20 of its ranges (50,000) against that one address.
#   bench/import_formats.sh [BUILD_DIR]   (default build/default)
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
count=${VANTREL_BENCH_COUNT:-1000000}
runs=9
require iprange

# best NAME COMMAND...: runs COMMAND $runs times with standard output to $work/NAME.out and
# prints "BEST_MICROSECONDS PEAK_KIB" for report.
best() {
    local name=$1 best=0 peak=0 us kib
    shift
    for _ in $(seq "$runs"); do
        read -r us kib < <(measure "$work/$name.out" "$@")
        { [ "$best" -eq 0 ] || [ "$us" -lt "$best" ]; } && best=$us
        [ "$kib" -gt "$peak" ] && peak=$kib
    done
    echo "$best $peak"
}

report() {
    printf '%-34s %5d ms (best of %d), peak memory %d MiB\n' "$1" $(($2 / 1000)) "$runs" $(($3 / 1024))
}

report_ratio() {
    awk -v a="$2" -v b="$3" -v label="$1" 'BEGIN { printf "%-34s %.2f\n", label, a / b }'
}

"$build/bench/vantrel-genlist" --mixed "$count" >"$work/list.txt"
gzip -c "$work/list.txt" >"$work/list.txt.gz"
read -r gz_cli gz_cli_kib < <(best gz-cli "$cli" import --merge "$work/list.txt.gz")
read -r gz_ipr gz_ipr_kib < <(best gz-ipr sh -c 'zcat "$1" | iprange --print-ranges' sh "$work/list.txt.gz")
# iprange may print a range of one address without its end; both then read "A-A".
awk -F- 'NF == 1 { $0 = $1 "-" $1 } { print }' "$work/gz-ipr.out" | cmp -s - "$work/gz-cli.out" ||
    { echo "vantrel-cli and iprange print different ranges" >&2; exit 1; }
echo "gzip list: $count lines, $(stat -c %s "$work/list.txt.gz") bytes compressed," \
    "$(wc -l <"$work/gz-cli.out") merged ranges from both"
report "vantrel-cli import --merge" "$gz_cli" "$gz_cli_kib"
report "zcat | iprange --print-ranges" "$gz_ipr" "$gz_ipr_kib"
report_ratio "time ratio:" "$gz_cli" "$gz_ipr"

"$build/bench/vantrel-genlist" --p2b "$count" >"$work/list.p2b"
"$cli" import "$work/list.txt" >"$work/ranges.txt"
read -r p2b p2b_kib < <(best p2b "$cli" import "$work/list.p2b")
read -r text text_kib < <(best text "$cli" import "$work/ranges.txt")
cmp -s "$work/p2b.out" "$work/text.out" || { echo "P2B and text give different ranges" >&2; exit 1; }
echo "P2B list: $count ranges, $(stat -c %s "$work/list.p2b") bytes;" \
    "as text lines: $(stat -c %s "$work/ranges.txt") bytes"
report "vantrel-cli import (P2B)" "$p2b" "$p2b_kib"
report "vantrel-cli import (text)" "$text" "$text_kib"
report_ratio "time ratio:" "$p2b" "$text"

"$build/bench/vantrel-genlist" "$count" >"$work/ranges-plain.txt"
"$cli" build -o "$work/big.ipr" "$work/ranges-plain.txt"
# The start of the last range: found, as every search reads the whole file anyway.
address=$(tail -n 1 "$work/ranges-plain.txt" | cut -d- -f1)
read -r find find_kib < <(best find "$cli" find -f "$work/big.ipr" "$address")
read -r cat cat_kib < <(best cat cat "$work/big.ipr")
echo "range file: $count records, $(stat -c %s "$work/big.ipr") bytes"
report "vantrel-cli find (one address)" "$find" "$find_kib"
report "cat" "$cat" "$cat_kib"
report_ratio "time ratio:" "$find" "$cat"

# Many addresses at once: each record looks them up in the sorted addresses, so the time should
# stay near that of one address rather than grow with their number.
mapfile -t many < <(awk -F- 'NR % 20 == 0 { print $1 }' "$work/ranges-plain.txt")
read -r find_many find_many_kib < <(best find-many "$cli" find -f "$work/big.ipr" "${many[@]}")
report "vantrel-cli find (${#many[@]} addresses)" "$find_many" "$find_many_kib"
report_ratio "time ratio to one address:" "$find_many" "$find"
