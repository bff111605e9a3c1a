#!/usr/bin/env bash
# Builds the Debian package from a finished build directory and checks what a user gets from
# it: the file name, dependencies read from the binaries, a description of every command, no
# error or warning from lintian, the installed files, a desktop entry that desktops accept,
# manual pages that render cleanly, and programs that run from the unpacked tree. vantrel-cli's
# manual page is made from its option tables, so it can't miss a command or an option.
#
# usage: check-deb.sh BUILD_DIR VERSION [CPACK]
# The package goes to a private folder, so the check can run beside other tests.
set -euo pipefail

build=$(realpath "$1")
version=$2
cpack=${3:-cpack}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! (cd "$build" && "$cpack" -G DEB -B "$scratch/out") >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    echo "FAIL: cpack -G DEB failed" >&2
    exit 1
fi

deb=$scratch/out/vantrel_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
    echo "FAIL: no $(basename "$deb"); cpack made:" >&2
    ls "$scratch/out" >&2
    exit 1
fi

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = vantrel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
# dpkg-shlibdeps writes each library package with the lowest version the binaries need.
depends=$(field Depends)
for package in libc6 'libstdc++6' libqt6widgets6; do
    grep -qE "(^|, )${package//+/\\+} \(>= [^)]+\)" <<<"$depends" ||
        fail "Depends lacks a versioned $package: '$depends'"
done
grep -qE '(^|, )qt6-qpa-plugins(,|$)' <<<"$depends" || fail "Depends lacks qt6-qpa-plugins"

# The description names every command of the CLI's usage.
description=$(field Description)
usage=$(sed -n 's/^\(usage:\)\? *vantrel-cli \([a-z]\+\).*/\2/p' <<<"$("$build/cli/vantrel-cli" --help)")
[ -n "$usage" ] || fail "vantrel-cli --help shows no command"
for command in $usage; do
    grep -qE "^ +$command " <<<"$description" || fail "the description does not describe $command"
done

# What Debian's own checker says: no error and no warning; its informational notes show too.
if ! lintian --info --display-info --fail-on error,warning "$deb" >"$scratch/lintian" 2>&1; then
    fail "lintian: $(grep -v '^running with root privileges' "$scratch/lintian")"
fi

dpkg-deb --contents "$deb" | awk '{ print $6 }' >"$scratch/contents"
for path in usr/bin/vantrel usr/bin/vantrel-cli usr/share/applications/vantrel.desktop \
    usr/share/icons/hicolor/32x32/apps/vantrel.png usr/share/icons/hicolor/128x128/apps/vantrel.png \
    usr/share/man/man1/vantrel-cli.1.gz \
    usr/share/man/man1/vantrel.1.gz usr/share/doc/vantrel/copyright \
    usr/share/doc/vantrel/changelog.gz \
    usr/share/metainfo/org.vantrel.vantrel.metainfo.xml; do
    grep -qxF "./$path" "$scratch/contents" || fail "the package lacks /$path"
done
if grep -vE '^\./(usr/.*)?$' "$scratch/contents" >"$scratch/outside"; then
    fail "files outside /usr: $(tr '\n' ' ' <"$scratch/outside")"
fi

root=$scratch/root
dpkg-deb --extract "$deb" "$root"

entry=$root/usr/share/applications/vantrel.desktop
# Hints count too: an entry in two main categories shows twice in some menus.
if ! desktop-file-validate "$entry" >"$scratch/validate" 2>&1 || [ -s "$scratch/validate" ]; then
    fail "desktop-file-validate: $(cat "$scratch/validate")"
fi
metainfo=$root/usr/share/metainfo/org.vantrel.vantrel.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$scratch/appstream" 2>&1 ||
    fail "appstreamcli validate: $(cat "$scratch/appstream")"
grep -qF "<launchable type=\"desktop-id\">$(basename "$entry")</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $(basename "$entry")"
grep -qE '<image>https://[^<]+\.png</image>' "$metainfo" || fail "the metainfo shows no picture"
# What a software centre's catalogue builder makes of the package: it drops a component whose
# icon it can't find in 64 pixels or more.
appstreamcli compose --origin vantrel --result-root="$scratch/catalogue" "$root" \
    >"$scratch/compose" 2>&1 || fail "appstreamcli compose: $(cat "$scratch/compose")"
zgrep -qF '<id>org.vantrel.vantrel</id>' "$scratch"/catalogue/usr/share/swcatalog/xml/*.xml.gz ||
    fail "the software catalogue leaves the program out: $(cat "$scratch/compose")"
copyright=$root/usr/share/doc/vantrel/copyright
head -n 1 "$copyright" | grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
grep -qxF 'License: Expat' "$copyright" || fail "the copyright file names no Expat (MIT) licence"
# The changelog, made from NEWS.md, starts with this version: a new version gets its news first.
latest=$(zcat "$root/usr/share/doc/vantrel/changelog.gz" | head -n 1)
[ "$latest" = "vantrel ($version) unstable; urgency=medium" ] ||
    fail "the changelog starts with '$latest', not version $version: NEWS.md lacks its entry"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[ -x "$root/usr/bin/$exec_name" ] || fail "Exec=$exec_name is not a program of the package"
icon=$(sed -n 's/^Icon=//p' "$entry")
compgen -G "$root/usr/share/icons/hicolor/*/apps/$icon.png" >/dev/null ||
    fail "Icon=$icon has no file under /usr/share/icons/hicolor"

for page in "$root"/usr/share/man/man1/*.1.gz; do
    text=$scratch/$(basename "$page" .1.gz).txt
    MANWIDTH=80 man --warnings -l "$page" >"$text" 2>"$scratch/man.err" ||
        fail "man -l $(basename "$page") failed"
    [ ! -s "$scratch/man.err" ] ||
        fail "$(basename "$page") renders with warnings: $(cat "$scratch/man.err")"
done

cli=$root/usr/bin/vantrel-cli
[ "$("$cli" --version)" = "vantrel-cli $version" ] || fail "vantrel-cli --version from the package"

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$deb"): Depends: $depends"
