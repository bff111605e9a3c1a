#!/usr/bin/env bash
# Times the set operations of vantrel-cli against Debian's iprange doing the same on the same two
# lists of 1,000,000 random single addresses, ranges and CIDR blocks, which share half their
# lines, as two days of a block list may:
#   import --merge --cidr  against  iprange A B                 (CIDR blocks, iprange's default)
#   import --common        against  iprange -j A --common B
#   import --except B A    against  iprange -j A --except B
#   diff A B               against  iprange -j A --diff B       (our lines without their - and +)
# The two of each pair run in turn, several times, and must print exactly the same; then the
# median time of each, their ratio, and the peak memory of each are printed.
#   bench/sets_vs_iprange.sh [BUILD_DIR]   (default build/default)
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
count=1000000
runs=5
require iprange

"$build/bench/vantrel-genlist" --mixed $((count * 3 / 2)) >"$work/lines.txt"
head -n "$count" "$work/lines.txt" >"$work/a.txt"
tail -n "$count" "$work/lines.txt" >"$work/b.txt"
a=$work/a.txt b=$work/b.txt

# compare NAME OURS_NAME PEER_NAME -- OURS... -- PEER...: runs the two commands in turn (status 1
# is a result for diff), checks that they printed the same, and prints the figures.
compare() {
    local name=$1 ours_name=$2 peer_name=$3 ours=() peer=() times_ours=() times_peer=()
    local peak_ours=0 peak_peer=0 us kib
    shift 4
    while [ "$1" != -- ]; do ours+=("$1"); shift; done
    shift
    peer=("$@")
    for _ in $(seq "$runs"); do
        read -r us kib < <(measure "$work/ours.txt" "${ours[@]}" || true)
        times_ours+=("$us")
        [ "$kib" -gt "$peak_ours" ] && peak_ours=$kib
        read -r us kib < <(measure "$work/peer.txt" "${peer[@]}" || true)
        times_peer+=("$us")
        [ "$kib" -gt "$peak_peer" ] && peak_peer=$kib
    done
    if [ "$name" = diff ]; then
        grep -v '^[-+]' "$work/ours.txt" && { echo "diff printed a line without - or +" >&2; exit 1; }
        cut -c2- "$work/ours.txt" >"$work/ours-stripped.txt"
        mv "$work/ours-stripped.txt" "$work/ours.txt"
    fi
    [ -s "$work/peer.txt" ] || { echo "$name: iprange printed nothing" >&2; exit 1; }
    cmp -s "$work/ours.txt" "$work/peer.txt" ||
        { echo "$name: vantrel-cli and iprange print different lines" >&2; exit 1; }
    local median_ours median_peer
    median_ours=$(printf '%s\n' "${times_ours[@]}" | median)
    median_peer=$(printf '%s\n' "${times_peer[@]}" | median)
    echo "$name: $(wc -l <"$work/peer.txt") lines, the same from both"
    printf '  %-30s %6d ms (median of %d), peak memory %d MiB\n' "$ours_name" \
        $((median_ours / 1000)) "$runs" $((peak_ours / 1024))
    printf '  %-30s %6d ms (median of %d), peak memory %d MiB\n' "$peer_name" \
        $((median_peer / 1000)) "$runs" $((peak_peer / 1024))
    awk -v a="$median_ours" -v b="$median_peer" -v m="$peak_ours" -v n="$peak_peer" \
        'BEGIN { printf "  time ratio %.2f, memory ratio %.2f\n", a / b, m / n }'
}

echo "lists: $count lines each ($(stat -c %s "$a") and $(stat -c %s "$b") bytes of text), half of them shared"
compare merge "import --merge --cidr A B" "iprange A B" \
    -- "$cli" import --merge --cidr "$a" "$b" -- iprange "$a" "$b"
compare common "import --common A B" "iprange -j A --common B" \
    -- "$cli" import --common "$a" "$b" -- iprange -j "$a" --common "$b"
compare except "import --except B A" "iprange -j A --except B" \
    -- "$cli" import --except "$b" "$a" -- iprange -j "$a" --except "$b"
compare diff "diff A B" "iprange -j A --diff B" \
    -- "$cli" diff "$a" "$b" -- iprange -j "$a" --diff "$b"
