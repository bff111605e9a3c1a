#!/usr/bin/env bash
# Pastes real-sized lists into the Qt window through the X clipboard, under a virtual display of
# its own: tor-geoipdb's ranges, then 1,000,000 generated lines, then single long lines
# (bench/WindowBench.cpp).
#   bench/window.sh [BUILD_DIR]   (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vantrel/tor-geoipdb
work=$(mktemp -d)
xvfb_pid=
trap '[ -z "$xvfb_pid" ] || kill "$xvfb_pid"; rm -rf "$work"' EXIT

bench/tor-geoipdb.sh "$cache" >"$work/tor-geoipdb.txt"
"$build/bench/vantrel-genlist" 1000000 >"$work/generated.txt"

# shellcheck source=tools/xvfb.sh
source tools/xvfb.sh
start_xvfb "$work" 1280x1024x24
for list in tor-geoipdb generated; do
    QT_QPA_PLATFORM=xcb "$build/bench/vantrel-window-bench" "$work/$list.txt"
    echo
done
QT_QPA_PLATFORM=xcb "$build/bench/vantrel-window-bench" --long-lines
