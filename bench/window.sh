#!/usr/bin/env bash
# Pastes real-sized lists into the Qt window through the X clipboard, under a virtual display of
# its own: tor-geoipdb's ranges, then 1,000,000 generated lines, then single long lines
# (bench/WindowBench.cpp).
#   bench/window.sh [BUILD_DIR]   (default build/default)
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vantrel/tor-geoipdb
xvfb_pid=
on_exit() { [ -z "$xvfb_pid" ] || kill "$xvfb_pid"; }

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
