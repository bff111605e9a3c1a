#!/usr/bin/env bash
# The README for Windows users (docs/README-windows.txt, the ZIP's README.txt) writes out each
# command's synopsis by hand: each must be the one vantrel-cli's usage prints, and every command
# of the usage must have one, so that the README can't leave out an option the program takes.
# A synopsis is its "    vantrel-cli COMMAND" line and the lines under it that start with "[",
# compared with the spaces between words squeezed.
#
# usage: windows-readme-synopses.sh VANTREL_CLI README
set -euo pipefail

cli=$1
readme=$2

# Prints each synopsis of the lines on standard input that FIRST matches on one line.
synopses() {
    awk -v first="$1" '
        $0 ~ first { if (s != "") print s; sub(/^.*vantrel-cli /, "vantrel-cli "); s = $0; next }
        s != "" && /^ +\[/ { sub(/^ +/, ""); s = s " " $0; next }
        { if (s != "") print s; s = "" }
        END { if (s != "") print s }' | tr -s ' '
}

usage=$("$cli" --help | synopses '^(usage: |       )vantrel-cli [a-z]+')
shown=$(synopses '^    vantrel-cli [a-z]+' <"$readme")
if [[ -z $usage ]]; then
    echo "FAIL: vantrel-cli --help shows no usage" >&2
    exit 1
fi

failures=0
while IFS= read -r line; do
    command=$(cut -d ' ' -f 2 <<<"$line")
    readme_line=$(awk -v c="$command" '$2 == c' <<<"$shown")
    if [[ $readme_line != "$line" ]]; then
        echo "FAIL: $readme shows '$readme_line' where the usage shows '$line'" >&2
        failures=$((failures + 1))
    fi
done <<<"$usage"
exit $((failures > 0))
