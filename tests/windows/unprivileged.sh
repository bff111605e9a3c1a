#!/bin/sh
# Runs a Windows test program as an unprivileged user: Wine run as root ignores file
# permissions, so a read-only file would not refuse anything. As root the program runs as
# "nobody" (uid 65534) with a Wine prefix of its own that nobody owns; as any other user it
# runs as that user. The checkout may sit in a folder nobody can't enter (root's home, a private
# user home), so the program and tools/wine-run are copied into a scratch folder of nobody's,
# removed afterwards. Usage: unprivileged.sh PROGRAM.exe [ARGUMENTS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-prefix.sh"
. "$here/privilege.sh"
export VANTREL_UNPRIVILEGED=1
if [ "$(id -u)" -ne 0 ]; then
    exec "$wine_run" "$@"
fi
nobody=65534
as_nobody() {
    setpriv --reuid=$nobody --regid=$nobody --clear-groups "$@"
}
as_nobody true 2>/dev/null || missing_privilege "cannot run as the user nobody (setpriv)"

# Not TMPDIR: that may be a private folder too.
stage=$(mktemp -d /tmp/vantrel-unprivileged.XXXXXX)
cleanup() {
    as_nobody env HOME="$stage" WINEPREFIX="$stage/prefix" wineserver -k 2>/dev/null || true
    rm -rf "$stage"
}
trap cleanup EXIT
program="$stage/$(basename "$1")"
cp "$1" "$program"
cp "$wine_run" "$stage/wine-run"
use_own_prefix "$stage/prefix"
chown -R "$nobody:$nobody" "$stage"
shift
# Console programs need no display, and nobody may not reach root's.
unset DISPLAY
status=0
as_nobody env HOME="$stage" USER=nobody "$stage/wine-run" "$program" "$@" || status=$?
exit $status
