#!/usr/bin/env bash
# Makes the installer of a finished 64-bit Windows build as the release does (cpack -G NSIS) and
# runs it silently under Wine as a new user would: in a fresh Wine prefix with a HOME of its own
# (a new prefix links Documents and Desktop to HOME) and without winemenubuilder, which would
# write menu entries into the real ~/.local. It checks the installed files, the Start-menu
# shortcut read back through the shell, the uninstall key, a PATH longer than NSIS's strings kept
# whole, vantrel-cli writing iprange.ipr in the shortcut's working folder, a running vantrel.exe
# refused by the installer and the registered quiet uninstall, a silent uninstall that leaves
# nothing of its own (its own file, the folders the installer made, NSIS's folder in %TEMP%) and
# every file and PATH entry of the user's, folders PATH can't hold refused, installing twice and
# over an older version, and the all-users installation removed whole whatever the uninstaller's
# command line. Wine's user is always an administrator, so what an uninstaller does is seen from
# what the installer recorded. An uninstaller leaves its own file to a program that ends after it,
# so each step waits for the prefix's programs.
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
temp=$(unix_path "$(expand '%TEMP%')")
# A new user has no %LOCALAPPDATA%\Programs: the installer makes it, and records that it did.
[ ! -e "$(unix_path "$local_app_data\\Programs")" ] ||
    fail "the new prefix has %LOCALAPPDATA%\\Programs already"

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
    expect UninstallString "$(key_value UninstallString)" "\"$1\\Uninstall.exe\" _?=$1"
    expect QuietUninstallString "$(key_value QuietUninstallString)" \
        "\"$1\\Uninstall.exe\" /S _?=$1"
    expect NoModify "$(key_value NoModify)" 0x1
    expect NoRepair "$(key_value NoRepair)" 0x1
    # In KiB: the programs are hundreds of them.
    local size
    size=$(key_value EstimatedSize)
    [ $((size)) -ge 100 ] || fail "EstimatedSize $size"
}

# check_removed DIR_WIN: nothing of the installation's own is left, nor NSIS's copy of the
# uninstaller in %TEMP%.
check_removed() {
    local dir
    dir=$(unix_path "$1")
    for file in "${program_files[@]}"; do
        [ ! -e "$dir/$file" ] || fail "$1\\$file left after uninstalling"
    done
    [ ! -e "$start_menu/Vantrel.lnk" ] || fail "the Start-menu shortcut left after uninstalling"
    [ ! -e "$desktop/Vantrel.lnk" ] || fail "the desktop icon left after uninstalling"
    ! reg_key_exists "$uninstall_key" || fail "the uninstall key left after uninstalling"
    expect "NSIS's folders in %TEMP%" "$(cd "$temp" && ls -d ~nsu* 2>/dev/null)" ""
}

# run_uninstall KEY: runs the key's QuietUninstallString, "PROGRAM" SWITCHES, as "Installed
# apps" runs it, and prints its status.
run_uninstall() {
    local command program status=0
    command=$(reg_value "$1" QuietUninstallString)
    [ -n "$command" ] || { fail "no QuietUninstallString in $1"; return; }
    program=${command#\"}
    program=${program%%\"*}
    # shellcheck disable=SC2086 # the switches are words
    wine "$program" ${command#*\" } >/dev/null 2>&1 || status=$?
    echo "$status"
}

# uninstall KEY: the same, which must succeed; then waits for what removes its own file.
uninstall() {
    expect "status of the uninstaller of $1" "$(run_uninstall "$1")" 0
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
expect MadeFolders "$(reg_value "$uninstall_key" MadeFolders)" \
    "$instdir_win|$local_app_data\\Programs|"

# What a press of the window's button does from the shortcut, done by the installed CLI.
work=$(unix_path "$documents")
(cd "$work" && printf '10.0.0.1-10.0.0.9\r\n' | wine "$instdir/vantrel-cli.exe" build) ||
    fail "the installed vantrel-cli.exe build failed"
expect "iprange.ipr in the shortcut's working folder" "$(stat -c %s "$work/iprange.ipr" 2>&1)" 20

# A running window can't be replaced nor removed: the silent installer and the registered quiet
# uninstall end with an error instead, and change nothing.
(cd "$work" && exec "$wine_run" "$instdir/vantrel.exe") &
if wait_for_window Vantrel; then
    status=0
    wine "$installer" /S >/dev/null 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "the installer replaced a running vantrel.exe"
    expect "status of the quiet uninstall while vantrel.exe runs" \
        "$(run_uninstall "$uninstall_key")" 2
    # Started as a double click starts it, the uninstaller hands the work to its copy in %TEMP%
    # and ends with 0; the copy finds the window, changes nothing and goes with its folder.
    status=0
    wine "$instdir/Uninstall.exe" /S >/dev/null 2>&1 || status=$?
    expect "status of Uninstall.exe /S while vantrel.exe runs" "$status" 0
    for _ in $(seq 40); do
        [ -n "$(cd "$temp" && ls -d ~nsu* 2>/dev/null)" ] || break
        sleep 0.5
    done
    expect "NSIS's folders in %TEMP% while vantrel.exe runs" \
        "$(cd "$temp" && ls -d ~nsu* 2>/dev/null)" ""
    check_installed "$instdir_win" "$version"
    expect "PATH while vantrel.exe runs" "$(reg_value 'HKCU\Environment' Path)" \
        "$long_path;$instdir_win"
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

# The same version twice, the second time keeping the PATH choice of the first, on a PATH edited
# by hand (REG_SZ, an empty entry, a ";" at the end): one entry joins it, and uninstalling gives it
# back as it was.
hand_path="$long_path;;C:\\Bin;"
wine reg add 'HKCU\Environment' /v Path /t REG_SZ /d "$hand_path" /f >/dev/null 2>&1
install "$installer" /S /AddToPath
install "$installer" /S
check_installed "$instdir_win" "$version"
expect "PATH ending in ; after installing" "$(reg_value 'HKCU\Environment' Path)" \
    "$hand_path$instdir_win;"
uninstall "$uninstall_key"
check_removed "$instdir_win"
expect "PATH ending in ; after uninstalling" "$(reg_value 'HKCU\Environment' Path)" "$hand_path"

# An entry that was on PATH before, in another case, is the user's: the installer neither adds nor
# records it, and uninstalling keeps it. One the installer added goes, and a copy of it that the
# user added later in another case stays.
wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$long_path;c:\\apps\\vantrel" /f \
    >/dev/null 2>&1
install "$installer" /S /AddToPath '/D=C:\Apps\Vantrel'
expect "PATH holding the folder before" "$(reg_value 'HKCU\Environment' Path)" \
    "$long_path;c:\\apps\\vantrel"
expect "PathEntry of a folder on PATH before" "$(reg_value "$uninstall_key" PathEntry)" ""
uninstall "$uninstall_key"
check_removed 'C:\Apps\Vantrel'
expect "PATH holding the folder before, after uninstalling" \
    "$(reg_value 'HKCU\Environment' Path)" "$long_path;c:\\apps\\vantrel"
wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$long_path" /f >/dev/null 2>&1
install "$installer" /S /AddToPath
lower_instdir_win=$(tr '[:upper:]' '[:lower:]' <<<"$instdir_win")
wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ \
    /d "$long_path;$instdir_win;$lower_instdir_win" /f >/dev/null 2>&1
uninstall "$uninstall_key"
expect "PATH with the user's copy of the entry" "$(reg_value 'HKCU\Environment' Path)" \
    "$long_path;$lower_instdir_win"
wine reg add 'HKCU\Environment' /v Path /t REG_SZ /d "$hand_path" /f >/dev/null 2>&1

# PATH splits a folder with ";" in two and expands one with "%": /AddToPath refuses them with
# status 2, before anything is installed.
for folder in 'C:\Semi;colon\Vantrel' 'C:\Per%TEMP%cent\Vantrel'; do
    status=0
    wine "$installer" /S /AddToPath "/D=$folder" >/dev/null 2>&1 || status=$?
    settle
    expect "status of /AddToPath for $folder" "$status" 2
    [ ! -e "$(unix_path "${folder%\\Vantrel}")" ] || fail "$folder made though refused"
    ! reg_key_exists "$uninstall_key" || fail "registered after refusing $folder"
    expect "PATH after refusing $folder" "$(reg_value 'HKCU\Environment' Path)" "$hand_path"
done

# A folder of the user's with a file by the name of one of ours: the silent installer neither
# replaces it nor installs.
tools=$(unix_path 'C:\Tools')
mkdir -p "$tools"
echo "the user's own" >"$tools/README.txt"
status=0
wine "$installer" /S '/D=C:\Tools' >/dev/null 2>&1 || status=$?
settle
expect "status of an installation over the user's README.txt" "$status" 2
expect "the user's README.txt" "$(cat "$tools/README.txt")" "the user's own"
expect "the folder of the user's" "$(ls -A "$tools")" README.txt
! reg_key_exists "$uninstall_key" || fail "registered after refusing C:\Tools"

# A newer version over an older one in a folder of the user's, which it keeps, with the desktop
# icon asked for before.
install "$old_installer" /S /DesktopIcon '/D=C:\Apps\Vantrel'
check_installed 'C:\Apps\Vantrel' 0.0.1
[ -f "$desktop/Vantrel.lnk" ] || fail "no desktop icon when asked for"
install "$installer" /S
check_installed 'C:\Apps\Vantrel' "$version"
[ -f "$desktop/Vantrel.lnk" ] || fail "the desktop icon lost by installing over an older version"
expect "PATH without /AddToPath" "$(reg_value 'HKCU\Environment' Path)" "$hand_path"
uninstall "$uninstall_key"
check_removed 'C:\Apps\Vantrel'
[ ! -e "$(unix_path 'C:\Apps\Vantrel')" ] || fail "C:\\Apps\\Vantrel left after uninstalling"

# For all users, by an administrator (Wine's user is one): Program Files, HKLM, the Start menu of
# all users, the public desktop, the system's PATH, and each user's own Documents. Uninstall.exe
# started as a double click starts it, without /AllUsers nor _?= (NSIS's copy in %TEMP% does the
# work), removes all of it: the machine's key tells it how it was installed.
system_environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
system_path=$(reg_value "$system_environment" PATH)
install "$installer" /S /AllUsers /DesktopIcon /AddToPath
program_files_dir=$(expand '%ProgramFiles%')\\Vantrel
for file in "${program_files[@]}"; do
    [ -f "$(unix_path "$program_files_dir")/$file" ] || fail "$program_files_dir\\$file not installed"
done
common_start_menu=$(unix_path "$(expand '%ProgramData%')\\Microsoft\\Windows\\Start Menu\\Programs")
public_desktop=$(unix_path "$(expand '%PUBLIC%')\\Desktop")
expect "the all-users shortcut" "$(wine "$shortcut_info" "$(winepath -w "$common_start_menu/Vantrel.lnk")" |
    tr -d '\r' | paste -sd '|')" "$program_files_dir\\vantrel.exe|%USERPROFILE%\\Documents"
[ -f "$public_desktop/Vantrel.lnk" ] || fail "no desktop icon on the public desktop"
expect "DisplayVersion for all users" "$(reg_value "$machine_uninstall_key" DisplayVersion)" "$version"
expect "the system's PATH" "$(reg_value "$system_environment" PATH)" "$system_path;$program_files_dir"
expect "PATH of the user with an all-users installation" "$(reg_value 'HKCU\Environment' Path)" \
    "$hand_path"
! reg_key_exists "$uninstall_key" || fail "an all-users installation registered for the user"
expect "QuietUninstallString for all users" "$(reg_value "$machine_uninstall_key" QuietUninstallString)" \
    "\"$program_files_dir\\Uninstall.exe\" /S _?=$program_files_dir"
status=0
wine "$(unix_path "$program_files_dir")/Uninstall.exe" /S >/dev/null 2>&1 || status=$?
settle
expect "status of Uninstall.exe /S for all users" "$status" 0
check_removed "$program_files_dir"
[ ! -e "$(unix_path "$program_files_dir")" ] || fail "$program_files_dir left after uninstalling"
[ ! -e "$common_start_menu/Vantrel.lnk" ] || fail "the all-users shortcut left after uninstalling"
[ ! -e "$public_desktop/Vantrel.lnk" ] || fail "the public desktop icon left after uninstalling"
! reg_key_exists "$machine_uninstall_key" || fail "the all-users uninstall key left"
expect "the system's PATH after uninstalling" "$(reg_value "$system_environment" PATH)" "$system_path"

# The user's own installation, given /AllUsers, is still the user's: it goes whole, and what the
# installer made for it goes with it (%LOCALAPPDATA%\Programs once the user's iprange.ipr has
# gone from the folder, and parents made for /D=, but not C:\Apps that holds a file of the
# user's).
rm "$instdir/iprange.ipr"
rmdir "$instdir" "$(dirname "$instdir")"
install "$installer" /S /AddToPath
status=0
wine "$instdir/Uninstall.exe" /S /AllUsers "_?=$instdir_win" >/dev/null 2>&1 || status=$?
settle
expect "status of the user's uninstaller given /AllUsers" "$status" 0
check_removed "$instdir_win"
[ ! -e "$(unix_path "$local_app_data\\Programs")" ] ||
    fail "%LOCALAPPDATA%\\Programs left after uninstalling: $(ls -A "$(dirname "$instdir")")"
expect "PATH after uninstalling given /AllUsers" "$(reg_value 'HKCU\Environment' Path)" "$hand_path"
mkdir -p "$(unix_path 'C:\Apps')"
echo "the user's own" >"$(unix_path 'C:\Apps')/notes.txt"
install "$installer" /S '/D=C:\Apps\Deep\Er\Vantrel'
expect "MadeFolders of /D=" "$(reg_value "$uninstall_key" MadeFolders)" \
    'C:\Apps\Deep\Er\Vantrel|C:\Apps\Deep\Er|C:\Apps\Deep|'
uninstall "$uninstall_key"
check_removed 'C:\Apps\Deep\Er\Vantrel'
expect "C:\\Apps after uninstalling" "$(ls -A "$(unix_path 'C:\Apps')")" notes.txt

# The uninstaller's own file goes last through cmd.exe, which expands %NAME% even between quotes:
# a folder with a % in its name keeps its Uninstall.exe rather than let that line name another
# folder, here C:\Apps\USER, where another program's uninstaller stays.
user_folder=$(unix_path "C:\\Apps\\$(expand '%USERNAME%')")
mkdir -p "$user_folder"
echo "another program's" >"$user_folder/Uninstall.exe"
install "$installer" /S '/D=C:\Apps\%USERNAME%'
uninstall "$uninstall_key"
expect "another program's uninstaller" "$(cat "$user_folder/Uninstall.exe")" "another program's"
expect "C:\\Apps\\%USERNAME% after uninstalling" "$(ls -A "$(unix_path 'C:\Apps\%USERNAME%')")" \
    Uninstall.exe
! reg_key_exists "$uninstall_key" || fail "the uninstall key left after uninstalling"

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$installer"): installed, used, refused while running, replaced and removed"
