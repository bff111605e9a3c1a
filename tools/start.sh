#!/usr/bin/env bash
# Sets up, builds everything and starts the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found. On a machine without one, run the window under a virtual display:"
    echo "    xvfb-run build/default/app/qt/vantrel"
    echo "The command-line companion needs none:"
    build/default/cli/vantrel-cli --help
    exit 0
fi
exec build/default/app/qt/vantrel
