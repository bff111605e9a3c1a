#!/usr/bin/env bash
# Times "vantrel-cli export" in each format on the same 1,000,000-line list of random single
# addresses, ranges and CIDR blocks, side by side with Debian's iprange printing the same merged
# list in the same shape (its --print-prefix and --print-suffix make such scripts) and with cat
# copying the output; gives each one's peak memory beside that of "import --merge". Then loads
# the nft script with "nft -f" in a private network namespace, beside a script of the same
# addresses as the unmerged CIDR blocks of each line (the way a naive script writes them, which
# needs auto-merge to load at all). Best of several runs; output to files on the same disk.
#   bench/export_formats.sh [BUILD_DIR]   (default build/default; nft as root or in a user
#                                          namespace)
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
count=1000000
runs=${VANTREL_BENCH_RUNS:-5}
require iprange

"$build/bench/vantrel-genlist" --mixed "$count" >"$work/list.txt"

# best VAR_TIME VAR_PEAK OUTPUT COMMAND...: the best time and the highest peak of the runs.
best() {
    local -n best_us=$1 peak_kib=$2
    local output=$3 run_us run_kib
    shift 3
    best_us=0 peak_kib=0
    for _ in $(seq "$runs"); do
        read -r run_us run_kib < <(measure "$output" "$@")
        if [ "$best_us" -eq 0 ] || [ "$run_us" -lt "$best_us" ]; then best_us=$run_us; fi
        if [ "$run_kib" -gt "$peak_kib" ]; then peak_kib=$run_kib; fi
    done
}

best merge_us merge_kib "$work/merged.txt" "$cli" import --merge "$work/list.txt"
best iprange_ranges_us unused "$work/iprange-ranges.txt" iprange --print-ranges "$work/list.txt"
best iprange_cidr_us unused "$work/iprange-cidr.txt" iprange "$work/list.txt"
echo "lines: $count ($(stat -c %s "$work/list.txt") bytes), merged ranges: $(wc -l <"$work/merged.txt")"
echo "import --merge: $((merge_us / 1000)) ms, peak $((merge_kib / 1024)) MiB;" \
    "iprange --print-ranges: $((iprange_ranges_us / 1000)) ms; iprange (CIDR): $((iprange_cidr_us / 1000)) ms"
printf '%-7s %10s %9s %9s %11s %7s %9s %11s\n' format bytes export iprange "/iprange" cat "/cat" "peak MiB"
for format in nft ipset p2p dat p2b ranges cidr; do
    out=$work/out.$format
    best export_us export_kib "$out" "$cli" export --to "$format" "$work/list.txt"
    best cat_us unused "$work/copy" cat "$out"
    # iprange printing the same merged list in the same shape: ranges or CIDR blocks, with the
    # line's start and end around them.
    case $format in
    nft) best ipr_us unused "$work/ipr" iprange --print-ranges --print-prefix "	" --print-suffix "," "$work/list.txt" ;;
    ipset) best ipr_us unused "$work/ipr" iprange --print-prefix "add vantrel " "$work/list.txt" ;;
    p2p) best ipr_us unused "$work/ipr" iprange --print-ranges --print-prefix "vantrel:" "$work/list.txt" ;;
    dat | p2b) best ipr_us unused "$work/ipr" iprange --print-ranges --print-suffix " , 000 , vantrel" "$work/list.txt" ;;
    ranges) ipr_us=$iprange_ranges_us ;;
    cidr) ipr_us=$iprange_cidr_us ;;
    esac
    awk -v f="$format" -v b="$(stat -c %s "$out")" -v e="$export_us" -v i="$ipr_us" -v c="$cat_us" -v k="$export_kib" \
        'BEGIN { printf "%-7s %10d %7d ms %7d ms %10.2f× %4d ms %8.2f× %11d\n", f, b, e / 1000, i / 1000, e / i, c / 1000, e / c, k / 1024 }'
done

# The nft script of the merged list, and the naive one: each line's own CIDR blocks, unmerged.
if unshare --net true 2>/dev/null; then
    netns=(unshare --net)
elif unshare --user --map-root-user --net true 2>/dev/null; then
    netns=(unshare --user --map-root-user --net)
else
    echo "nft load: skipped, no private network namespace (needs root or user namespaces)"
    exit 0
fi
require nft
{
    echo "add table inet naive"
    echo "add set inet naive naive { type ipv4_addr; flags interval; auto-merge; }"
    "$cli" import --cidr "$work/list.txt" 2>/dev/null |
        awk 'NR % 4096 == 1 { if (NR > 1) print "}"; print "add element inet naive naive {" }
             { print "\t" $0 "," } END { print "}" }'
} >"$work/naive.nft"
naive_blocks=$(grep -c '^	' "$work/naive.nft")
load() {
    local start end
    start=$(date +%s%N)
    "${netns[@]}" nft -f "$1"
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
echo "nft -f, merged ($(wc -l <"$work/merged.txt") ranges): $(load "$work/out.nft") ms"
echo "nft -f, naive ($naive_blocks unmerged CIDR blocks, auto-merge): $(load "$work/naive.nft") ms"
