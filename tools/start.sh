#!/usr/bin/env bash
# Installs what building and running the Linux programs needs, builds the window and
# vantrel-cli (no tests, no benchmarks: tools/test.sh adds those) and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset programs >/dev/null
cmake --build --preset programs -j "$(nproc)" --target vantrel vantrel-cli
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found."
    # xvfb-run comes with the test command's packages (Debian's xvfb).
    if command -v xvfb-run >/dev/null; then
        echo "On a machine without one, run the window under a virtual display:"
        echo "    xvfb-run build/programs/app/qt/vantrel"
    fi
    echo "The command-line companion needs none:"
    build/programs/cli/vantrel-cli --help
    exit 0
fi
exec build/programs/app/qt/vantrel
