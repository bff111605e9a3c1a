#!/usr/bin/env bash
# Takes docs/vantrel-window-win32.png for the README: the Windows program's window with a few
# typed ranges, under Wine on a virtual X display of its own, with a Wine prefix of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target vantrel-screenshot

# shellcheck source=tools/xvfb.sh
source tools/xvfb.sh
scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
start_xvfb "$scratch" 800x600x24
export WINEPREFIX="$PWD/build/wine-screenshot"

tools/wine-run build/windows/app/win32/vantrel-screenshot.exe 8 &
program_pid=$!
for _ in $(seq 100); do
    xwd -silent -name Vantrel >/dev/null 2>&1 && break
    sleep 0.2
done
# Time to paint, then the window as the X server shows it: Wine draws the frame itself.
sleep 2
xwd -silent -name Vantrel | xwdtopnm 2>/dev/null | pnmtopng >docs/vantrel-window-win32.png
# The program closes its window by itself; Wine's server ends before the display does.
wait "$program_pid"
wineserver --wait
echo "docs/vantrel-window-win32.png"
