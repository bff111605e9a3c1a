#!/usr/bin/env bash
# check-pe.sh ARCH BUILD_DIR [INSTALLER...]: checks the Windows programs of a build that can't be
# run on this machine (the 32-bit ones: the kernel here runs no 32-bit code) from their files
# alone. Every .exe of the build, the tests included (but not the Wine prefixes that the tests'
# wrappers keep in BUILD_DIR/wine), must have the PE header of ARCH (i386 or
# x86-64) and import only DLLs that every Windows has; the two programs of the release,
# vantrel.exe and vantrel-cli.exe, must carry their manifest and version information, and each
# INSTALLER (an installer, or the uninstaller it wrote) those and its icon too. Reads the files
# with mingw-w64's objdump.
set -euo pipefail
arch=$1
build=$2
installers=("${@:3}")
case $arch in
i386) objdump=i686-w64-mingw32-objdump format=pei-i386 magic=010b machine=i386 ;;
x86-64) objdump=x86_64-w64-mingw32-objdump format=pei-x86-64 magic=020b machine=i386:x86-64 ;;
*)
    echo "check-pe.sh: unknown architecture $arch" >&2
    exit 2
    ;;
esac
# What a clean Windows has: a statically linked program needs nothing else.
system_dlls='^(advapi32|comctl32|comdlg32|gdi32|kernel32|msvcrt|oleacc|ole32|oleaut32|shell32|shlwapi|user32|version|ws2_32)\.dll$'

status=0
fail() {
    echo "check-pe.sh: $1: $2" >&2
    status=1
}

check() {
    local exe=$1 resources=$2 headers types dll
    if ! headers=$("$objdump" -f -p "$exe" 2>&1) || ! grep -q "file format $format\$" <<<"$headers"; then
        fail "$exe" "not a $format file"
        return
    fi
    grep -q "^architecture: $machine," <<<"$headers" || fail "$exe" "machine is not $machine"
    grep -q "^Magic[[:space:]]*$magic" <<<"$headers" || fail "$exe" "optional header magic is not $magic"
    while read -r dll; do
        grep -Eqi "$system_dlls" <<<"$dll" || fail "$exe" "imports $dll, which Windows does not have"
    done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
    [ -n "$resources" ] || return 0
    # The resource directory's type table: 0x10 is the version information, 0x18 the manifest.
    types=$(awk '/^The .rsrc Resource Directory section:/ { on = 1 }
                 on && /^[0-9a-f]+   Entry: ID: / { print $4 }' <<<"$headers")
    grep -qx '0x000010,' <<<"$types" || fail "$exe" "no version information"
    grep -qx '0x000018,' <<<"$types" || fail "$exe" "no manifest"
    [ "$resources" = installer ] || return 0
    # 0x0e: the icon group, whose images are of type 0x03.
    grep -qx '0x00000e,' <<<"$types" || fail "$exe" "no icon"
}

programs=("$build/app/win32/vantrel.exe" "$build/cli/vantrel-cli.exe")
for exe in "${programs[@]}"; do
    check "$exe" yes
done
count=${#programs[@]}
while IFS= read -r -d '' exe; do
    { [ "$exe" = "${programs[0]}" ] || [ "$exe" = "${programs[1]}" ]; } && continue
    check "$exe" ""
    count=$((count + 1))
done < <(find "$build" -name '*.exe' -not -path '*/CMakeFiles/*' -not -path "$build/wine/*" -print0)
for exe in "${installers[@]}"; do
    check "$exe" installer
done
[ "$status" -eq 0 ] || exit 1
echo "check-pe.sh: $count programs in $build are $format with system DLLs only; vantrel.exe and vantrel-cli.exe carry their manifest and version information"
for exe in "${installers[@]}"; do
    echo "check-pe.sh: $exe is $format with system DLLs only, its manifest, version information and icon"
done
