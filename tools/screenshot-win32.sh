#!/usr/bin/env bash
# Takes docs/vantrel-window-win32.png for the README: the real vantrel.exe with a few typed
# ranges, under Wine on a virtual X display of its own, with a Wine prefix of its own. The
# picture is replaced only by a good capture: one of the window's size, taken after typing.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --test
cmake --preset windows >/dev/null
cmake --build --preset windows --target vantrel

# shellcheck source=tools/xvfb.sh
source tools/xvfb.sh
scratch=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
start_xvfb "$scratch" 800x600x24
export WINEPREFIX="$PWD/build/wine-screenshot"

# It writes nothing, but runs in the scratch folder all the same.
(cd "$scratch" && exec "$OLDPWD/tools/wine-run" "$OLDPWD/build/windows/app/win32/vantrel.exe") &
program_pid=$!
if ! wait_for_window Vantrel; then
    echo "screenshot-win32.sh: the window did not show" >&2
    exit 1
fi
# The memo has the focus while the window is active.
sleep 1
xdotool type --delay 20 $'192.168.0.1-192.168.0.254\n10.0.0.1-10.0.255.255\n172.16.0.1-172.31.255.254\n'
# Time to paint, then the window as the X server shows it: Wine draws the frame itself.
sleep 1
xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$scratch/window.png"
read -r width height < <(pngtopnm "$scratch/window.png" | pnmfile | sed -n 's/.*, \([0-9]*\) by \([0-9]*\) .*/\1 \2/p')
if [ "${width:-0}" -lt 200 ] || [ "${height:-0}" -lt 200 ]; then
    echo "screenshot-win32.sh: the capture is ${width:-0}x${height:-0}, not the window" >&2
    exit 1
fi
mv "$scratch/window.png" docs/vantrel-window-win32.png
# Alt+F4 closes the window, which ends the program; Wine's server ends before the display does.
xdotool key alt+F4
wait "$program_pid" || true
program_pid=
wineserver --wait
echo "docs/vantrel-window-win32.png (${width}x${height})"
