#!/usr/bin/env bash
# Makes a real-world range list: the IPv4 ranges of Debian's tor-geoipdb package as
# a.b.c.d-e.f.g.h lines. Downloads the package with apt-get (no installation) into CACHE, once.
#   bench/tor-geoipdb.sh CACHE > list.txt
set -euo pipefail
cache=${1:?usage: bench/tor-geoipdb.sh CACHE}
mkdir -p "$cache"
cd "$cache"
if ! compgen -G 'tor-geoipdb_*.deb' >/dev/null; then
    # apt's download user may not reach the cache folder; the package is only read, never run.
    apt-get download -q tor-geoipdb 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2 || true
fi
deb=$(compgen -G 'tor-geoipdb_*.deb' | sort | tail -1)
[ -n "$deb" ] || { echo "tor-geoipdb.sh: could not download tor-geoipdb" >&2; exit 1; }
rm -rf extract
dpkg-deb -x "$deb" extract
# Each data line is "LOW,HIGH,COUNTRY" with the addresses as decimal integers.
awk -F, '
    function dotted(n) {
        return int(n / 16777216) % 256 "." int(n / 65536) % 256 "." int(n / 256) % 256 "." n % 256
    }
    /^#/ || NF < 2 { next }
    { print dotted($1) "-" dotted($2) }
' extract/usr/share/tor/geoip
