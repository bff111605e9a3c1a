# Sourced by the scripts whose Windows programs need an X server for their windows.
# start_xvfb SCRATCH SCREEN: starts one Xvfb with screen SCREEN (e.g. 1280x1024x24) on a display
# it finds free, exports DISPLAY, and leaves the server's process id in xvfb_pid for the
# caller's cleanup. Fails, showing the server's log, when no display comes up.
start_xvfb() {
    Xvfb -displayfd 3 -nolisten tcp -screen 0 "$2" 3>"$1/display" 2>"$1/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$1/display" ] && break
        sleep 0.1
    done
    if [ ! -s "$1/display" ]; then
        cat "$1/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$(cat "$1/display")"
}

# wait_for_window NAME: sets window to the id of the first visible window titled exactly NAME,
# waiting up to 30 seconds for it to show; fails when none does.
wait_for_window() {
    window=
    for _ in $(seq 150); do
        window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) &&
            [ -n "$window" ] && return 0
        sleep 0.2
    done
    return 1
}
