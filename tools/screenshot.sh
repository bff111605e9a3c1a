#!/usr/bin/env bash
# Renders the main window into docs/vantrel-window.png for the README. The committed picture is
# replaced only by a good capture: a failed one leaves it as it was.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --test
cmake --preset default >/dev/null
cmake --build --preset default --target vantrel-screenshot
capture=$(mktemp --suffix=.png)
trap 'rm -f "$capture"' EXIT
QT_QPA_PLATFORM=offscreen build/default/app/qt/vantrel-screenshot "$capture"
# A whole PNG starts with its signature and ends with the IEND chunk; a disk that filled up
# during the capture leaves a file with the first and without the second.
png_end=$(tail -c 12 "$capture" | od -An -tx1 | tr -d ' \n')
if ! file --brief "$capture" | grep -q '^PNG image data' || [ "$png_end" != 0000000049454e44ae426082 ]; then
    echo "screenshot.sh: the capture is not a whole PNG picture; docs/vantrel-window.png is kept" >&2
    exit 1
fi
mv "$capture" docs/vantrel-window.png
chmod 644 docs/vantrel-window.png
