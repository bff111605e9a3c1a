#!/bin/sh
# Runs a Windows test program with a tiny disk of its own: a 64 KiB tmpfs mounted in a private
# mount namespace, named to the program in VANTREL_FULL_DISK_DIR (as Wine sees it, after
# VANTREL_WINE_PATH_PREFIX).
# The program's Wine server must run inside the namespace to see the tmpfs, so the program gets
# a Wine prefix of its own. Usage: full-disk.sh PROGRAM.exe [ARGUMENTS]
set -eu
: "${VANTREL_WINE_PATH_PREFIX:?set it to what Wine puts before a Linux path (ctest does)}"
if [ -z "${VANTREL_IN_NAMESPACE:-}" ]; then
    . "$(dirname "$0")/privilege.sh"
    # Root may mount in a new mount namespace; any other user becomes root in a user namespace
    # of its own first.
    user=
    [ "$(id -u)" -ne 0 ] && user="--user --map-root-user"
    # shellcheck disable=SC2086
    unshare $user --mount --propagation private sh -c \
        'd=$(mktemp -d) && mount -t tmpfs -o size=64k probe "$d" && umount "$d"; s=$?; rmdir "$d"; exit $s' \
        2>/dev/null || missing_privilege "cannot mount a tmpfs in a private mount namespace (unshare)"
    # shellcheck disable=SC2086
    exec env VANTREL_IN_NAMESPACE=1 unshare $user --mount --propagation private "$0" "$@"
fi
. "$(dirname "$0")/wine-prefix.sh"
use_own_prefix "$VANTREL_WINE_DIR/full-disk-$(basename "$1" .exe)"
scratch=$(mktemp -d)
mount -t tmpfs -o size=64k,mode=0700 vantrel-full-disk "$scratch"
unset DISPLAY
status=0
VANTREL_FULL_DISK_DIR="$VANTREL_WINE_PATH_PREFIX$scratch" "$wine_run" "$@" || status=$?
# The Wine server of this prefix would otherwise linger with the tmpfs for a few seconds.
wineserver -k 2>/dev/null || true
wineserver -w
umount "$scratch"
rmdir "$scratch"
exit $status
