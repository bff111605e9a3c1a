#!/usr/bin/env bash
# The rows of the speed table side by side, each against its reference and, when an anchor build
# folder is given (an earlier commit's build), against that build's vantrel-cli, in one run:
#   find --found -a   1,000,000 addresses, half of them held, against a range file of the
#                     1,000,000 ranges of a list, and "grepcidr -f" of the list (the same lines)
#   find -a           the same, a line for every address, against the same grepcidr
#   dump              of that range file, against "cat" of its text
#   import --merge    of 1,000,000 mixed lines, against "iprange --print-ranges"
# The commands of a row run in turn, PAIRS times (at least 5), every output to a file in the
# same folder; each row prints the median times, the median of the run-by-run ratios, the peak
# memory of vantrel-cli, and the load average when the row ended. The build's rows are
# bench/build_under_load.sh.
#   bench/side_by_side.sh [BUILD_DIR] [ANCHOR_BUILD_DIR] [PAIRS]   (default build/default, none, 5)
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
anchor=${2:-}
pairs=${3:-5}
count=1000000
require grepcidr
require iprange

cli=$(realpath "$build/cli/vantrel-cli")
[ -n "$anchor" ] && anchor=$(realpath "$anchor/cli/vantrel-cli")
"$build/bench/vantrel-genlist" "$count" >"$work/ranges.txt"
"$build/bench/vantrel-genlist" --mixed "$count" >"$work/mixed.txt"
"$cli" build -o "$work/ranges.ipr" "$work/ranges.txt"
"$cli" dump "$work/ranges.ipr" >"$work/ranges-dumped.txt"
# Every other address lies in a range of the list (its start), the others anywhere.
awk -F'[.-]' 'BEGIN { srand(20) }
    NR % 2 { print $1 "." $2 "." $3 "." $4; next }
    { printf "%d.%d.%d.%d\n", int(rand() * 256), int(rand() * 256), int(rand() * 256), int(rand() * 256) }' \
    "$work/ranges.txt" >"$work/addresses.txt"


# row NAME REFERENCE_NAME -- VANTREL_ARGS... -- REFERENCE_COMMAND...
# Runs vantrel-cli with the arguments, the reference, and the anchor's vantrel-cli with the same
# arguments (not for find --found, which the anchor may not have), in turn; checks that the new
# and the anchor's outputs are the same.
row() {
    local name=$1 refname=$2 args=() ref=() old_cli=$anchor
    shift 3
    while [ "$1" != -- ]; do args+=("$1"); shift; done
    shift
    ref=("$@")
    [ "${args[1]}" = --found ] && old_cli=
    : >"$work/t-new" && : >"$work/t-ref" && : >"$work/t-old" && : >"$work/r-ref" && : >"$work/r-old" && : >"$work/kib"
    local new kib refus old
    for _ in $(seq "$pairs"); do
        # Status 1 from find: some addresses are not found.
        # Warnings (import's about private addresses) go to a file of their own.
        read -r new kib < <(measure "$work/out-new" "$cli" "${args[@]}" 2>>"$work/stderr" || true)
        read -r refus _ < <(measure "$work/out-ref" "${ref[@]}")
        echo "$new" >>"$work/t-new" && echo "$refus" >>"$work/t-ref" && echo "$kib" >>"$work/kib"
        ratio "$new" "$refus" >>"$work/r-ref"
        if [ -n "$old_cli" ]; then
            read -r old _ < <(measure "$work/out-old" "$old_cli" "${args[@]}" 2>>"$work/stderr" || true)
            echo "$old" >>"$work/t-old"
            ratio "$new" "$old" >>"$work/r-old"
        fi
    done
    if [ -n "$old_cli" ]; then
        cmp -s "$work/out-new" "$work/out-old" || { echo "$name: the anchor prints otherwise" >&2; exit 1; }
    fi
    local line
    line="$name: $(($(median <"$work/t-new") / 1000)) ms against $(($(median <"$work/t-ref") / 1000)) ms for $refname"
    line+=", ratio $(median <"$work/r-ref") ($(sort -n "$work/r-ref" | head -1) to $(sort -n "$work/r-ref" | tail -1))"
    [ -n "$old_cli" ] && line+="; the anchor $(($(median <"$work/t-old") / 1000)) ms, new/anchor $(median <"$work/r-old")"
    line+="; peak $(($(sort -n "$work/kib" | tail -1) / 1024)) MiB; load average $(cut -d ' ' -f 1 /proc/loadavg)"
    echo "$line"
}

row "find --found -a" "grepcidr -f" -- find --found -f "$work/ranges.ipr" -a "$work/addresses.txt" -- \
    grepcidr -f "$work/ranges.txt" "$work/addresses.txt"
cmp -s "$work/out-new" "$work/out-ref" || { echo "find --found and grepcidr print different lines" >&2; exit 1; }
row "find -a" "grepcidr -f" -- find -f "$work/ranges.ipr" -a "$work/addresses.txt" -- \
    grepcidr -f "$work/ranges.txt" "$work/addresses.txt"
row "dump" "cat of its text" -- dump "$work/ranges.ipr" -- cat "$work/ranges-dumped.txt"
cmp -s "$work/out-new" "$work/out-ref" || { echo "dump prints otherwise" >&2; exit 1; }
row "import --merge" "iprange --print-ranges" -- import --merge "$work/mixed.txt" -- \
    iprange --print-ranges "$work/mixed.txt"
echo "(medians of $pairs runs of each, in turn; ratios run by run)"
