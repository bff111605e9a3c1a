#!/usr/bin/env bash
# The window started with its standard streams closed, as a launcher may start it, runs with them
# on /dev/null: nothing it opens later, its display connection included, may take their place and
# receive what it writes there.
#   tests/qt/closed-streams.sh VANTREL
set -euo pipefail
work=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
QT_QPA_PLATFORM=offscreen "$1" <&- >&- 2>&- &
pid=$!

# Each descriptor is /dev/null once the program has set it up; until then it is absent.
on_null() {
    for fd in 0 1 2; do
        [ "$(readlink "/proc/$pid/fd/$fd" 2>/dev/null)" = /dev/null ] || return 1
    done
}
for _ in $(seq 100); do
    on_null && break
    kill -0 "$pid" 2>/dev/null || { echo "the window ended at once" >&2; exit 1; }
    sleep 0.1
done
if ! on_null; then
    for fd in 0 1 2; do
        echo "descriptor $fd: $(readlink "/proc/$pid/fd/$fd" 2>/dev/null || echo closed)" >&2
    done
    exit 1
fi
# Still open a moment later: nothing it wrote meanwhile went where it broke the window.
sleep 1
kill -0 "$pid" 2>/dev/null || { echo "the window ended" >&2; exit 1; }
echo "descriptors 0, 1 and 2 on /dev/null; the window stays open"
