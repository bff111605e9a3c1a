#!/usr/bin/env bash
# Runs the real vantrel.exe under a window manager (openbox) on an X display of its own, with a
# Wine prefix of its own in which the window manager manages Wine's windows, and reads the
# main window's caption from the screen's pixels: a dialog frame's caption shows no icon. Wine
# draws the frame itself (Decorated=N), as Windows does; a window manager's own frame would show
# whatever icon it likes. Usage: window-manager.sh VANTREL.EXE
set -euo pipefail
. "$(dirname "$0")/wine-prefix.sh"
# shellcheck source=tools/xvfb.sh
. "$(dirname "$0")/../../tools/xvfb.sh"
program=$(realpath "$1")

scratch=$(mktemp -d)
xvfb_pid=
wm_pid=
program_pid=
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    timeout 20 wineserver -k 2>/dev/null || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

use_own_prefix "$VANTREL_WINE_DIR/window-manager"
start_xvfb "$scratch" 1024x768x24
openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
"$wine_run" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d Y /f >/dev/null 2>&1
"$wine_run" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1

(cd "$scratch" && exec "$wine_run" "$program") &
program_pid=$!
wait_for_window Vantrel || { echo "FAIL: the window did not show" >&2; exit 1; }
# The window manager lists the window a moment after it shows, later on a busy machine.
managed=
for _ in $(seq 100); do
    xprop -root _NET_CLIENT_LIST | grep -qi "$(printf '0x%x' "$window")" && managed=1 && break
    sleep 0.1
done
[ -n "$managed" ] || { echo "FAIL: the window manager does not manage the window" >&2; exit 1; }
sleep 1

# The caption: the rows whose pixel at x = 3 has the caption's colour, left of the close box.
# The icon is dark red with a grey outline; nothing else in the caption is red.
xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtoplainpnm >"$scratch/window.ppm"
read -r caption_rows red < <(awk '
    NR == 2 { width = $1; height = $2 }
    NR > 3 { for (i = 1; i <= NF; i++) v[n++] = $i }
    END {
        p = (4 * width + 3) * 3; cr = v[p]; cg = v[p + 1]; cb = v[p + 2]
        rows = 0; red = 0
        for (y = 0; y < 40 && y < height; y++) {
            p = (y * width + 3) * 3
            if (v[p] != cr || v[p + 1] != cg || v[p + 2] != cb) continue
            rows++
            for (x = 3; x < width - 24; x++) {
                p = (y * width + x) * 3
                if (v[p] > v[p + 1] + 60 && v[p] > v[p + 2] + 60) red++
            }
        }
        print rows, red
    }' "$scratch/window.ppm")
# Alt+F4 closes the window, which ends the program; whatever is left ends with the cleanup.
xdotool key alt+F4
for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
if [ "$caption_rows" -lt 12 ]; then
    echo "FAIL: no caption found (${caption_rows} rows)" >&2
    exit 1
fi
if [ "$red" -ne 0 ]; then
    echo "FAIL: the caption shows the icon ($red red pixels)" >&2
    exit 1
fi
echo "caption of $caption_rows rows under openbox, no icon"
