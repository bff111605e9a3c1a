#!/usr/bin/env bash
# The README's tour shows the examples of vantrel-cli --help: every line of it that is a command
# alone (one starting "vantrel-cli ", where a session's lines start "$ ") must stand, whole and
# on a line of its own or before the description, in what --help prints, so that the README
# can't show an example the help lost.
#
# usage: readme-examples.sh VANTREL_CLI README
set -euo pipefail

cli=$1
readme=$2

help=$("$cli" --help)
examples=$(grep '^vantrel-cli ' "$readme" || true)
if [[ -z $examples ]]; then
    echo "FAIL: $readme shows no example of vantrel-cli --help" >&2
    exit 1
fi

failures=0
while IFS= read -r example; do
    if ! awk -v example="$example" '
        { sub(/^ +/, "") }
        $0 == example || index($0, example "  ") == 1 { found = 1 }
        END { exit !found }' <<<"$help"; then
        echo "FAIL: the README's example '$example' is not among vantrel-cli --help's" >&2
        failures=$((failures + 1))
    fi
done <<<"$examples"
exit $((failures > 0))
