#!/usr/bin/env bash
# Measures what the README's two commands cost on a fresh Debian 12: makes one with debootstrap
# in a folder, clones this repository's last commit into it and runs, in a chroot, first
# tools/start.sh, until its window shows on an Xvfb of this machine's, and then tools/test.sh
# with CI=true, its package installation (tools/setup.sh --test) timed on its own. For each step it
# prints the time, the number of installed packages and the root's size. Downloads count:
# packages come from the Debian mirror this machine's apt uses, as on a new machine.
#
# usage: bench/fresh_setup.sh FOLDER     (as root; FOLDER must not exist, and is left behind)
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 1 ] || {
    echo "usage: bench/fresh_setup.sh FOLDER" >&2
    exit 2
}
[ "$(id -u)" -eq 0 ] || {
    echo "bench/fresh_setup.sh makes a chroot: run it as root" >&2
    exit 2
}
command -v debootstrap >/dev/null || {
    echo "debootstrap is missing: tools/setup.sh --dev installs it" >&2
    exit 1
}
root=$1
[ ! -e "$root" ] || {
    echo "$root exists already" >&2
    exit 2
}
# apt_uri SUITE: the first address this machine's apt sources give for SUITE, from either form
# (one-line entries in sources.list, or deb822 stanzas in sources.list.d/*.sources).
apt_uri() {
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        sed -e 's/\[[^]]*\]//' |
        awk -v suite="$1" '$1 == "deb" && $3 == suite { print $2; exit }'
    cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
        awk -v suite="$1" 'function found() { if (deb && hit) { print uri; done = 1; exit } }
            /^[ \t]*$/ { found(); deb = hit = 0; uri = "" }
            $1 == "Types:" { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
            $1 == "URIs:" { uri = $2 }
            $1 == "Suites:" { for (i = 2; i <= NF; i++) if ($i == suite) hit = 1 }
            END { if (!done) found() }'
}
mirror=$(apt_uri bookworm | head -1)
security=$(apt_uri bookworm-security | head -1)
[ -n "$mirror" ] && [ -n "$security" ] || {
    echo "no Debian 12 (bookworm and bookworm-security) source in /etc/apt: nothing to install from" >&2
    exit 1
}

# shellcheck source=tools/xvfb.sh
source tools/xvfb.sh
scratch=$(mktemp -d)
xvfb_pid=
window_pid=
mounts=()
cleanup() {
    [ -n "$window_pid" ] && kill -- -"$window_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$scratch"
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount -l "${mounts[i]}" || true
    done
}
trap cleanup EXIT

# step NAME COMMAND...: runs COMMAND in the chroot and prints its time and what the root holds.
step() {
    local name=$1 start end
    shift
    start=$(date +%s)
    chroot "$root" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"
    end=$(date +%s)
    report "$name" $((end - start))
}
# The size leaves out apt's cache of downloaded packages, which apt-get clean empties.
report() {
    local packages size
    chroot "$root" apt-get clean
    # shellcheck disable=SC2016
    packages=$(chroot "$root" dpkg-query -W -f '${Status}\n' | grep -c ' installed$')
    size=$(du -sxm "$root" | cut -f1)
    printf 'RESULT %-34s %5d s %5d packages %6d MiB\n' "$1" "$2" "$packages" "$size"
}

start=$(date +%s)
debootstrap bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
    tail -20 "$root.debootstrap.log" >&2
    exit 1
}
# What a new installation's sources hold: the updates and the security updates too.
cat >"$root/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
SOURCES
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The root is a mount of its own, as on a real system: the full-disk tests make the mounts of a
# namespace of their own private, starting from /.
mount --bind "$root" "$root"
mounts+=("$root")
mount -t proc proc "$root/proc"
mounts+=("$root/proc")
for fs in sys dev; do
    mount --rbind "/$fs" "$root/$fs"
    # Unmounting them must not reach the machine's own mounts below /sys and /dev.
    mount --make-rslave "$root/$fs"
    mounts+=("$root/$fs")
done
# The tests need a /tmp that allows what the host's allows (FIFOs, a tmpfs of its own).
mount -t tmpfs tmpfs "$root/tmp"
mounts+=("$root/tmp")
# Packages of the fresh system, before any of ours, are brought up to date as an installer would.
chroot "$root" apt-get update -qq
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get upgrade -y -qq >/dev/null
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq git >/dev/null
report "fresh Debian 12 (with git)" $(($(date +%s) - start))

git clone -q "file://$PWD" "$root/root/vantrel"
# The window reaches the X server through its abstract socket, which the chroot shares.
start_xvfb "$scratch" 1280x1024x24
start=$(date +%s)
setsid chroot "$root" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    DISPLAY="$DISPLAY" bash -c 'cd /root/vantrel && tools/start.sh >/root/start.log 2>&1' &
window_pid=$!
while ! xdotool search --onlyvisible --name '^Vantrel$' >/dev/null 2>&1; do
    kill -0 "$window_pid" 2>/dev/null || {
        echo "tools/start.sh ended without a window: see $root/root/start.log" >&2
        exit 1
    }
    sleep 1
done
report "tools/start.sh, until the window shows" $(($(date +%s) - start))
kill -- -"$window_pid"
wait "$window_pid" || true
window_pid=
step "tools/setup.sh --test" bash -c 'cd /root/vantrel && tools/setup.sh --test >/root/setup.log 2>&1'
step "tools/test.sh (CI=true)" bash -c 'cd /root/vantrel && CI=true tools/test.sh >/root/test.log 2>&1' ||
    echo "tools/test.sh failed: see $root/root/test.log" >&2
