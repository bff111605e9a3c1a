#!/usr/bin/env bash
# Time and peak memory of vantrel-cli on inputs without bounds or of great size: endless devices,
# a 40 GiB sparse file, a 100 MiB line, a 1,000,000-range file, and import of 1,000,000 lines
# from a file and through a pipe. Each must end with a clear message or its output; the goals
# are under 2 s and 32 MiB for the endless and huge inputs, and under 16 MiB for the dump of
# 1,000,000 ranges. Prints one row per case: seconds, peak MiB, exit status, first message.
#   bench/bounded_input.sh [BUILD_DIR]   (default build/default)
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

"$build/bench/vantrel-genlist" 1000000 >"$work/list.txt"
"$cli" build -o "$work/million.ipr" "$work/list.txt"
truncate -s 40G "$work/sparse.ipr"
printf '1.2.3.4-5.6.7.%0104857600d\n' 9 >"$work/long-line.txt"

# row NAME COMMAND [ARG...]: runs the command with its output to a file.
row() {
    local name=$1 status=0
    shift
    /usr/bin/time -f '%e %M' -o "$work/usage" "$@" >"$work/out" 2>"$work/err" || status=$?
    # A failing command's usage comes after a line that says so.
    read -r seconds kib < <(tail -1 "$work/usage")
    awk -v n="$name" -v s="$seconds" -v k="$kib" -v x="$status" -v m="$(head -1 "$work/err" | cut -c1-90)" \
        'BEGIN { printf "%-34s %6.2f s %6.1f MiB  exit %d  %s\n", n, s, k / 1024, x, m }'
}

row "check /dev/zero" "$cli" check /dev/zero
row "dump /dev/zero" "$cli" dump /dev/zero
row "dump 40 GiB sparse file" "$cli" dump "$work/sparse.ipr"
row "check one 100 MiB line" "$cli" check "$work/long-line.txt"
row "dump 1,000,000 ranges" "$cli" dump "$work/million.ipr"
row "import 1,000,000 lines" "$cli" import "$work/list.txt"
row "import 1,000,000 lines, piped in" sh -c '"$0" import <"$1"' "$cli" "$work/list.txt"
row "import --merge 1,000,000 lines" "$cli" import --merge "$work/list.txt"
