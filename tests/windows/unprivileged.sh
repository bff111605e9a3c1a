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

# In /tmp, not TMPDIR: that may be a private folder too. The folder is named after this
# script's process, so a run that was killed (a copied prefix is hundreds of megabytes) is
# cleared by the next one.
for old in /tmp/vantrel-unprivileged.*; do
    [ -d "$old" ] && ! kill -0 "${old##*.}" 2>/dev/null && rm -rf "$old"
done
stage=/tmp/vantrel-unprivileged.$$
rm -rf "$stage"
mkdir -m 700 "$stage"
cleanup() {
    as_nobody env HOME="$stage" WINEPREFIX="$stage/prefix" wineserver -k 2>/dev/null || true
    rm -rf "$stage"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
program="$stage/$(basename "$1")"
cp "$1" "$program"
cp "$wine_run" "$stage/wine-run"
use_own_prefix "$stage/prefix"
chown -R "$nobody:$nobody" "$stage"
shift
# Console programs need no display, and nobody may not reach root's.
unset DISPLAY
as_nobody env HOME="$stage" USER=nobody "$stage/wine-run" "$program" "$@"
