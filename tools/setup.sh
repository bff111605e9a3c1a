#!/usr/bin/env bash
# Installs the Debian 12 packages that Vantrel needs, skipping those already installed, by
# purpose:
#   tools/setup.sh          building and running the Linux programs: the compiler, CMake,
#                           Ninja, Qt 6 with its platform plugins and a font, zlib
#   tools/setup.sh --test   adds what the tests need: GoogleTest, Google Benchmark, clang for
#                           the fuzzers, Xvfb and the X tools, mingw-w64, Wine and NSIS for
#                           the Windows programs and their installer, the Debian package's
#                           checkers, the formatter (the test command checks the house style),
#                           and the programs that load what export writes (nft, ipset,
#                           transmission-daemon, qbittorrent-nox), which the tests run in
#                           private network namespaces
#   tools/setup.sh --dev    adds to those the developers' tools: what the benchmark scripts
#                           measure with, compare against and load the machine with, and
#                           xclip for trying the window's clipboard by hand
# The programs' own set leaves out what the packages merely recommend, so the window does not
# bring a desktop's worth of packages with it. Runs apt-get as root, through sudo when started
# as another user.
set -euo pipefail

packages=(
    cmake ninja-build g++
    qt6-base-dev qt6-qpa-plugins fonts-dejavu-core
    zlib1g-dev
)
test_packages=(
    clang-14 libclang-rt-14-dev
    libgtest-dev googletest libbenchmark-dev
    xvfb xauth x11-apps x11-utils xdotool openbox netpbm
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 libz-mingw-w64-dev
    util-linux
    dpkg-dev file desktop-file-utils appstream appstream-compose man-db lintian nsis
    clang-format
    nftables ipset transmission-daemon qbittorrent-nox iproute2
)
dev_packages=(
    time iprange grepcidr xclip linux-perf debootstrap stress-ng
)

recommends=(--no-install-recommends)
case "$*" in
'') ;;
--test)
    packages+=("${test_packages[@]}")
    recommends=()
    ;;
--dev)
    packages+=("${test_packages[@]}" "${dev_packages[@]}")
    recommends=()
    ;;
*)
    echo "usage: tools/setup.sh [--test | --dev]" >&2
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
# Debian starts the services of the packages it installs: transmission-daemon would then run as
# a BitTorrent daemon with DHT on, where the tests only want its program. A policy-rc.d that
# refuses every start holds them back during the install (unless one is already there), and the
# unit is then disabled so that no boot starts it either.
policy=
if [ ! -e /usr/sbin/policy-rc.d ]; then
    policy=/usr/sbin/policy-rc.d
    printf '#!/bin/sh\n# Written by Vantrel'"'"'s tools/setup.sh while it installs packages.\nexit 101\n' |
        "${sudo[@]}" tee "$policy" >/dev/null
    "${sudo[@]}" chmod 755 "$policy"
    trap '"${sudo[@]}" rm -f "$policy"' EXIT
fi
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${recommends[@]}" "${missing[@]}"
if printf '%s\n' "${missing[@]}" | grep -qx transmission-daemon && command -v systemctl >/dev/null; then
    "${sudo[@]}" systemctl disable transmission-daemon.service 2>/dev/null || true
fi
