#!/usr/bin/env bash
# Renders the main window into docs/vantrel-window.png for the README.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target vantrel-screenshot
QT_QPA_PLATFORM=offscreen build/default/app/qt/vantrel-screenshot docs/vantrel-window.png
