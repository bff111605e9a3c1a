# shellcheck shell=bash
# Sourced by the benchmark scripts, which set $work to a scratch folder first.
# shellcheck disable=SC2154

# Prints "MICROSECONDS PEAK_KIB" for one run of COMMAND, its standard output sent to OUTPUT.
#   measure OUTPUT COMMAND [ARG...]
measure() {
    local output=$1 start end
    shift
    start=$(date +%s%N)
    /usr/bin/time -q -f '%M' -o "$work/rss" "$@" >"$output"
    end=$(date +%s%N)
    echo "$(((end - start) / 1000)) $(cat "$work/rss")"
}

# require COMMAND: stops the benchmark when a tool it compares with or measures by is missing.
require() {
    command -v "$1" >/dev/null || {
        echo "$1 is missing: tools/setup.sh --dev installs it" >&2
        exit 1
    }
}
require /usr/bin/time
