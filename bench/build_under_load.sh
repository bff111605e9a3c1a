#!/usr/bin/env bash
# Times "vantrel-cli build" of a 1,000,000-line list at named loads of the machine: none added
# ("idle"; other work on a shared machine goes on), "stress-ng --cpu 4", "stress-ng --cpu 8"
# (every processor of an 8-core machine busy), and "taskset -c 0" (the build held to one
# processor). At each load it runs, in turn and as many times each: the build as it comes
# (workers as the machine allows), the same build on one thread (under a memory limit far
# above its need, which turns the workers off), dd copying the list with one flush to disk (the
# disk's floor), and, when an anchor build folder is given, that build's vantrel-cli. Prints the
# medians and the median of the run-by-run ratios, with the load average when the load ended.
#   bench/build_under_load.sh [BUILD_DIR] [ANCHOR_BUILD_DIR] [PAIRS]
#   (default build/default, no anchor, 5 pairs)
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
anchor=${2:-}
pairs=${3:-5}
count=1000000
stress=
on_exit() { [ -n "$stress" ] && kill "$stress" 2>/dev/null && wait "$stress" 2>/dev/null; }
require dd
require stress-ng
require taskset

"$build/bench/vantrel-genlist" "$count" >"$work/list.txt"
cli=$(realpath "$build/cli/vantrel-cli")
[ -n "$anchor" ] && anchor=$(realpath "$anchor/cli/vantrel-cli")

# Microseconds of one run of COMMAND under the load's prefix.
run() { measure /dev/null "${prefix[@]}" "$@" | cut -d ' ' -f 1; }

for load in idle "stress-ng --cpu 4" "stress-ng --cpu 8" "taskset -c 0"; do
    prefix=()
    case $load in
    stress-ng*)
        # shellcheck disable=SC2086
        $load --quiet &
        stress=$!
        sleep 2
        ;;
    taskset*) prefix=(taskset -c 0) ;;
    esac
    for name in threads one dd anchor threads-dd one-threads anchor-threads; do : >"$work/$name"; done
    for _ in $(seq "$pairs"); do
        threads=$(run "$cli" build -o "$work/cli.ipr" "$work/list.txt")
        one=$(run bash -c 'ulimit -v 100000000 && exec "$0" "$@"' "$cli" build -o "$work/one.ipr" "$work/list.txt")
        dd=$(run dd if="$work/list.txt" of="$work/dd.txt" bs=1M conv=fsync status=none)
        echo "$threads" >>"$work/threads"
        echo "$one" >>"$work/one"
        ratio "$threads" "$dd" >>"$work/threads-dd"
        ratio "$threads" "$one" >>"$work/one-threads"
        if [ -n "$anchor" ]; then
            old=$(run "$anchor" build -o "$work/anchor.ipr" "$work/list.txt")
            echo "$old" >>"$work/anchor"
            ratio "$threads" "$old" >>"$work/anchor-threads"
        fi
    done
    cmp -s "$work/cli.ipr" "$work/one.ipr" || { echo "the builds differ" >&2; exit 1; }
    loadavg=$(cut -d ' ' -f 1 /proc/loadavg)
    if [ -n "$stress" ]; then
        kill "$stress"
        wait "$stress" 2>/dev/null || true
        stress=
    fi
    line="$load (load average $loadavg): build $(($(median <"$work/threads") / 1000)) ms, one thread $(($(median <"$work/one") / 1000)) ms"
    line+="; build/dd $(median <"$work/threads-dd"), build/one thread $(median <"$work/one-threads")"
    [ -n "$anchor" ] && line+=", build/anchor $(median <"$work/anchor-threads")"
    echo "$line"
done
echo "(medians of $pairs runs each, in turn; ratios run by run)"
