#!/usr/bin/env bash
# The Windows zip as a user gets it: unpacked into an empty folder, it holds the program, its DLLs, the two
# plugins, Qt's Czech translation and ČTIMNE.txt; zelkon.exe started from there under wine on a private
# Xvfb display, with nothing else on wine's search path, opens a Czech text file (its name in the title),
# takes typed text, and Ctrl+S writes it with CR LF.
# Usage: windows_zip_test.sh ZIP WINE   (in a wine prefix of its own: WINEPREFIX)
set -uo pipefail
zip=$(realpath "$1")
export ZELKON_E2E_WINE=$2
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM_PLUGIN_PATH
# shellcheck source=../e2e/xvfb_lib.sh
source "$(dirname "$0")/../e2e/xvfb_lib.sh"

mkdir "$work/unpacked" "$work/texts"
(cd "$work/unpacked" && unzip -q "$zip") || fail "cannot unpack $zip"
name=$(basename "$zip" .zip)
folder=$work/unpacked/$name
for f in zelkon.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll \
    platforms/qwindows.dll styles/qwindowsvistastyle.dll translations/qtbase_cs.qm ČTIMNE.txt; do
    [[ -f $folder/$f ]] || fail "the zip has no $name/$f: $(cd "$folder" && find . -type f | sort | tr '\n' ' ')"
done
head -c 3 "$folder/ČTIMNE.txt" | cmp -s - <(printf '\xef\xbb\xbf') || fail "ČTIMNE.txt does not start with a UTF-8 mark"

doc="$work/texts/Žluťoučký kůň.txt"
printf 'Příliš žluťoučký kůň\núpěl ďábelské ódy\n' >"$doc"
cd "$work/unpacked" || fail "no folder"
start_zelkon "$folder/zelkon.exe" "$(app_path "$doc")"
window=$(wait_window "$(app_path "$doc")") || exit 1
xdotool windowfocus --sync "$window"
xdotool key --delay 30 ctrl+End
xdotool type --delay 30 ' a dost'
xdotool key --delay 30 ctrl+s
wait_bytes "$doc" 'Příliš žluťoučký kůň\r\núpěl ďábelské ódy a dost\r\n'
[[ -z $(ls -A "$work/texts" | grep -vx 'Žluťoučký kůň.txt') ]] || fail "something was left beside the file: $(ls -A "$work/texts")"
if [[ -n ${ZELKON_E2E_SHOTS:-} ]]; then import -window root "$ZELKON_E2E_SHOTS/zelkon-windows-zip.png"; fi
echo "PASS: the zip unpacked into an empty folder starts under wine, opens, edits and saves with CR LF"
