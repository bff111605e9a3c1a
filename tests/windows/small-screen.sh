#!/usr/bin/env bash
# Runs window tests on a 640x480 X display of their own, with a Wine prefix of their own: the
# error box on a small screen. VANTREL_TEST_SCREEN tells the tests the size they must see.
# Usage: small-screen.sh TESTS.EXE GTEST-FILTER
set -euo pipefail
. "$(dirname "$0")/wine-prefix.sh"
# shellcheck source=tools/xvfb.sh
. "$(dirname "$0")/../../tools/xvfb.sh"
program=$(realpath "$1")

scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
    timeout 20 wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

use_own_prefix "$VANTREL_WINE_DIR/small-screen"
start_xvfb "$scratch" 640x480x24
VANTREL_TEST_SCREEN=640x480 "$wine_run" "$program" "--gtest_filter=$2"
