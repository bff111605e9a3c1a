#!/usr/bin/env bash
# Makes the installer of a finished 64-bit Windows build as the release does (cpack -G NSIS) and
# runs it silently under Wine as a new user would: in a fresh Wine prefix with a HOME of its own
# (a new prefix links Documents and Desktop to HOME) and without winemenubuilder, which would
# write menu entries into the real ~/.local. It checks the installed files, the Start-menu
# shortcut read back through the shell, the uninstall key, a PATH longer than NSIS's strings kept
# whole, vantrel-cli writing iprange.ipr in the shortcut's working folder, a running vantrel.exe
# refused, a silent uninstall that leaves nothing of its own and every file of the user's,
# installing twice and over an older version, and the all-users installation. A silent
# uninstaller returns before it has finished, so each step waits for the prefix's programs.
#
# usage: installer.sh BUILD_DIR VERSION CPACK SHORTCUT_INFO.exe
# The window is started on DISPLAY.
set -euo pipefail
build=$(realpath "$1")
version=$2
cpack=$3
shortcut_info=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../tools/wine-run
# shellcheck source=tools/xvfb.sh
. "$here/../../tools/xvfb.sh"

scratch=$(mktemp -d)
export HOME=$scratch/home
export WINEPREFIX=$HOME/prefix
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
mkdir "$HOME"
cleanup() {
    timeout 20 wineserver -k 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The release's installer, and one of an older version made from the same files.
make_installer() {
    if ! (cd "$build" && "$cpack" -G NSIS -B "$scratch/$1" "${@:2}") >"$scratch/$1.log" 2>&1; then
        cat "$scratch/$1.log" >&2
        echo "FAIL: cpack -G NSIS failed" >&2
        exit 1
    fi
}
make_installer new
make_installer old -D CPACK_PACKAGE_VERSION=0.0.1 -D CPACK_PACKAGE_FILE_NAME=vantrel-0.0.1-win64
installer=$scratch/new/vantrel-$version-win64.exe
old_installer=$scratch/old/vantrel-0.0.1-win64.exe

wine() { "$wine_run" "$@"; }
# Waits until every program of the prefix has ended: a silent uninstaller runs on as a copy.
settle() { wineserver -w; }
# Prints what cmd.exe makes of TEXT (%VARIABLES% expanded).
expand() { wine cmd /c echo "$1" | tr -d '\r'; }
unix_path() { winepath -u "$1" 2>/dev/null; }
# reg_value KEY NAME: the value's data as reg.exe shows it; nothing when it is missing.
reg_value() {
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        sed -n "s/^    $2    REG_[A-Z_]*    //p"
}
# key_value NAME: the same from the key last read into key_values, one start of Wine for all.
key_value() { sed -n "s/^    $1    REG_[A-Z_]*    //p" <<<"$key_values"; }
reg_key_exists() { wine reg query "$1" >/dev/null 2>&1; }
# expect WHAT ACTUAL EXPECTED
expect() { [ "$2" = "$3" ] || fail "$1: '$2', expected '$3'"; }

# install WHAT [SWITCHES]: runs the installer WHAT silently, which must succeed.
install() {
    local status=0
    wine "$@" >/dev/null 2>&1 || status=$?
    settle
    expect "status of $(basename "$1") ${*:2}" "$status" 0
}

uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrel'
machine_uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrel'
program_files=(vantrel.exe vantrel-cli.exe README.txt LICENSE.txt Uninstall.exe)

# The prefix is made here, by the first program run in it.
local_app_data=$(expand '%LOCALAPPDATA%')
documents=$(expand '%USERPROFILE%\Documents')
start_menu=$(unix_path "$(expand '%APPDATA%')\\Microsoft\\Windows\\Start Menu\\Programs")
desktop=$(unix_path "$(expand '%USERPROFILE%')\\Desktop")
instdir_win="$local_app_data\\Programs\\Vantrel"
instdir=$(unix_path "$instdir_win")

# check_installed DIR_WIN VERSION: the files, the shortcut and the uninstall key of an
# installation for the current user.
check_installed() {
    local dir
    dir=$(unix_path "$1")
    for file in "${program_files[@]}"; do
        [ -f "$dir/$file" ] || fail "$1\\$file not installed"
    done
    if [ -f "$start_menu/Vantrel.lnk" ]; then
        expect "the shortcut" "$(wine "$shortcut_info" "$(winepath -w "$start_menu/Vantrel.lnk")" |
            tr -d '\r' | paste -sd '|')" "$1\\vantrel.exe|$documents"
    else
        fail "no Start-menu shortcut Vantrel.lnk"
    fi
    local key_values
    key_values=$(wine reg query "$uninstall_key" 2>/dev/null | tr -d '\r')
    expect DisplayName "$(key_value DisplayName)" Vantrel
    expect DisplayVersion "$(key_value DisplayVersion)" "$2"
    expect Publisher "$(key_value Publisher)" "The Vantrel developers"
    expect DisplayIcon "$(key_value DisplayIcon)" "$1\\vantrel.exe,0"
    expect InstallLocation "$(key_value InstallLocation)" "$1"
    expect UninstallString "$(key_value UninstallString)" "\"$1\\Uninstall.exe\""
    expect QuietUninstallString "$(key_value QuietUninstallString)" \
        "\"$1\\Uninstall.exe\" /S"
    expect NoModify "$(key_value NoModify)" 0x1
    expect NoRepair "$(key_value NoRepair)" 0x1
    # In KiB: the programs are hundreds of them.
    local size
    size=$(key_value EstimatedSize)
    [ $((size)) -ge 100 ] || fail "EstimatedSize $size"
}

# check_removed DIR_WIN: nothing of the installation's own is left.
check_removed() {
    local dir
    dir=$(unix_path "$1")
    for file in "${program_files[@]}"; do
        [ ! -e "$dir/$file" ] || fail "$1\\$file left after uninstalling"
    done
    [ ! -e "$start_menu/Vantrel.lnk" ] || fail "the Start-menu shortcut left after uninstalling"
    [ ! -e "$desktop/Vantrel.lnk" ] || fail "the desktop icon left after uninstalling"
    ! reg_key_exists "$uninstall_key" || fail "the uninstall key left after uninstalling"
}

# uninstall KEY: runs the key's QuietUninstallString, "PROGRAM" SWITCHES, as "Installed apps"
# runs it.
uninstall() {
    local command program
    command=$(reg_value "$1" QuietUninstallString)
    [ -n "$command" ] || { fail "no QuietUninstallString in $1"; return; }
    program=${command#\"}
    program=${program%%\"*}
    # shellcheck disable=SC2086 # the switches are words
    wine "$program" ${command#*\" } >/dev/null 2>&1 || fail "$command failed"
    settle
}

# A PATH of the user's far beyond NSIS's 1,024 characters, with a variable in it.
long_path=$(for i in $(seq 150); do printf 'C:\\Tools\\entry%04d;' "$i"; done)%SystemRoot%\\bin
wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$long_path" /f >/dev/null 2>&1

# A new user's silent installation with vantrel-cli on the PATH.
install "$installer" /S /AddToPath
check_installed "$instdir_win" "$version"
"$here/../../tools/check-pe.sh" x86-64 "$build" "$installer" "$instdir/Uninstall.exe" >/dev/null ||
    fail "the installer or the uninstaller lacks its icon or version information"
[ ! -e "$desktop/Vantrel.lnk" ] || fail "a desktop icon that was not asked for"
expect "PATH after installing" "$(reg_value 'HKCU\Environment' Path)" "$long_path;$instdir_win"
expect PathEntry "$(reg_value "$uninstall_key" PathEntry)" "$instdir_win"

# What a press of the window's button does from the shortcut, done by the installed CLI.
work=$(unix_path "$documents")
(cd "$work" && printf '10.0.0.1-10.0.0.9\r\n' | wine "$instdir/vantrel-cli.exe" build) ||
    fail "the installed vantrel-cli.exe build failed"
expect "iprange.ipr in the shortcut's working folder" "$(stat -c %s "$work/iprange.ipr" 2>&1)" 20

# A running window can't be replaced: the silent installer ends with an error instead.
(cd "$work" && exec "$wine_run" "$instdir/vantrel.exe") &
if wait_for_window Vantrel; then
    status=0
    wine "$installer" /S >/dev/null 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "the installer replaced a running vantrel.exe"
    [ -f "$instdir/vantrel.exe" ] || fail "vantrel.exe gone while it ran"
else
    fail "the installed vantrel.exe showed no window"
fi
wine taskkill /f /im vantrel.exe >/dev/null 2>&1 || true
wait
settle

# Started from its folder, as Explorer does, the window writes there: the uninstaller keeps that
# file, and with it the folder.
cp "$work/iprange.ipr" "$instdir/iprange.ipr"
uninstall "$uninstall_key"
check_removed "$instdir_win"
expect "PATH after uninstalling" "$(reg_value 'HKCU\Environment' Path)" "$long_path"
[ -f "$work/iprange.ipr" ] || fail "the uninstaller removed Documents\\iprange.ipr"
expect "the folder after uninstalling" "$(ls -A "$instdir" 2>&1)" iprange.ipr

# The same version twice, then a newer one over an older one in a folder of the user's, which it
# keeps, with the desktop icon asked for before.
install "$installer" /S
install "$installer" /S
check_installed "$instdir_win" "$version"
uninstall "$uninstall_key"
check_removed "$instdir_win"
install "$old_installer" /S /DesktopIcon '/D=C:\Apps\Vantrel'
check_installed 'C:\Apps\Vantrel' 0.0.1
[ -f "$desktop/Vantrel.lnk" ] || fail "no desktop icon when asked for"
install "$installer" /S
check_installed 'C:\Apps\Vantrel' "$version"
[ -f "$desktop/Vantrel.lnk" ] || fail "the desktop icon lost by installing over an older version"
expect "PATH without /AddToPath" "$(reg_value 'HKCU\Environment' Path)" "$long_path"
uninstall "$uninstall_key"
check_removed 'C:\Apps\Vantrel'
[ ! -e "$(unix_path 'C:\Apps\Vantrel')" ] || fail "C:\\Apps\\Vantrel left after uninstalling"

# For all users, by an administrator (Wine's user is one): Program Files, HKLM, the Start menu of
# all users, and each user's own Documents.
install "$installer" /S /AllUsers
program_files_dir=$(expand '%ProgramFiles%')\\Vantrel
for file in "${program_files[@]}"; do
    [ -f "$(unix_path "$program_files_dir")/$file" ] || fail "$program_files_dir\\$file not installed"
done
common_start_menu=$(unix_path "$(expand '%ProgramData%')\\Microsoft\\Windows\\Start Menu\\Programs")
expect "the all-users shortcut" "$(wine "$shortcut_info" "$(winepath -w "$common_start_menu/Vantrel.lnk")" |
    tr -d '\r' | paste -sd '|')" "$program_files_dir\\vantrel.exe|%USERPROFILE%\\Documents"
expect "DisplayVersion for all users" "$(reg_value "$machine_uninstall_key" DisplayVersion)" "$version"
! reg_key_exists "$uninstall_key" || fail "an all-users installation registered for the user"
command=$(reg_value "$machine_uninstall_key" QuietUninstallString)
expect "QuietUninstallString for all users" "$command" "\"$program_files_dir\\Uninstall.exe\" /S /AllUsers"
uninstall "$machine_uninstall_key"
[ ! -e "$(unix_path "$program_files_dir")" ] || fail "$program_files_dir left after uninstalling"
[ ! -e "$common_start_menu/Vantrel.lnk" ] || fail "the all-users shortcut left after uninstalling"
! reg_key_exists "$machine_uninstall_key" || fail "the all-users uninstall key left"

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$installer"): installed, used, refused while running, replaced and removed"
