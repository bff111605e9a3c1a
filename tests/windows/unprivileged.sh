#!/bin/sh
# Runs a Windows test program as an unprivileged user: Wine run as root ignores file
# permissions, so a read-only file would not refuse anything. As root the program runs as
# "nobody" (uid 65534) with a Wine prefix of its own that nobody owns; as any other user it
# runs as that user. Usage: unprivileged.sh PROGRAM.exe [ARGUMENTS]
set -eu
. "$(dirname "$0")/wine-prefix.sh"
export VANTREL_UNPRIVILEGED=1
if [ "$(id -u)" -ne 0 ]; then
    exec "$wine_run" "$@"
fi
nobody=65534
home="$VANTREL_WINE_DIR/nobody"
mkdir -p "$home"
use_own_prefix "$home/prefix"
chown -R "$nobody:$nobody" "$home"
# Console programs need no display, and nobody may not reach root's.
unset DISPLAY
exec setpriv --reuid=$nobody --regid=$nobody --clear-groups env HOME="$home" USER=nobody \
    "$wine_run" "$@"
