# Sourced by the wrapper scripts here: gives a test program a Wine prefix of its own, so that
# it gets a Wine server of its own (one that runs as its user, or inside its mount namespace).
# A copy of the initialised default prefix takes a second, where making a new one takes ten;
# without a default prefix yet, tools/wine-run makes a new one on first use.
wine_run=$(cd "$(dirname "$0")/../.." && pwd)/tools/wine-run
default_prefix=${HOME:-/tmp}/.cache/vantrel/wine

# use_own_prefix DIR: points WINEPREFIX at DIR, copied from the default prefix if DIR is new.
use_own_prefix() {
    if [ ! -f "$1/.vantrel-ready" ] && [ -f "$default_prefix/.vantrel-ready" ]; then
        mkdir -p "$(dirname "$1")"
        rm -rf "$1.new"
        cp -a "$default_prefix" "$1.new"
        # Debian's Wine names the folder of the prefix's server here; the copy needs its own.
        rm -f "$1.new/wineserver"
        rm -rf "$1"
        mv "$1.new" "$1"
    fi
    export WINEPREFIX="$1"
}

# The wrapper's variable that names the folder for these prefixes.
: "${VANTREL_WINE_DIR:?set it to a folder for the wrappers Wine prefixes (ctest does)}"
