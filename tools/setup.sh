#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running Vantrel need, skipping
# those already installed (the formatter among them: the test command checks the house style).
# With --dev it adds what the benchmark scripts measure with and compare against. Runs apt-get
# as root, through sudo when started as another user.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang-14 libclang-rt-14-dev
    libgtest-dev googletest libbenchmark-dev
    qt6-base-dev fonts-dejavu-core xvfb xauth x11-apps x11-utils xdotool openbox netpbm
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64
    util-linux zlib1g-dev libz-mingw-w64-dev
    dpkg-dev file desktop-file-utils appstream appstream-compose man-db nsis
    clang-format
)
dev_packages=(
    time iprange grepcidr linux-perf
)

case "$*" in
'') ;;
--dev) packages+=("${dev_packages[@]}") ;;
*)
    echo "usage: tools/setup.sh [--dev]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
