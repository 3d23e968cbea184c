#!/usr/bin/env bash
# Makes the .deb with CPack, checks it with lintian, unpacks it into a scratch root and checks what a desktop
# installs: the menu entry (desktop-file-validate), the AppStream metadata (appstreamcli), the icons at
# their sizes, the manual page; then starts the installed program through the menu entry's Exec line with a
# file, edits and saves it with Ctrl+S, and closes the window: exit code 0.
# Usage: deb_test.sh CPACK-CONFIG CLOSE_WINDOW
set -uo pipefail
config=$1 closer=$2
# shellcheck source=../e2e/xvfb_lib.sh
source "$(dirname "$0")/../e2e/xvfb_lib.sh"

cpack -G DEB --config "$config" -B "$work/pkg" >"$work/cpack.log" 2>&1 || fail "cpack: $(cat "$work/cpack.log")"
deb=$(ls "$work"/pkg/zelkon_*.deb 2>/dev/null | head -n1)
[[ -n $deb ]] || fail "cpack made no .deb: $(cat "$work/cpack.log")"

# Dependencies found by dpkg-shlibdeps, plus the platform plugin that Qt loads by name.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6core6 libstdc++6 qt6-qpa-plugins; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"

root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
share=$root/usr/share
desktop=$share/applications/zelkon.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate on $desktop"
appstreamcli validate --no-net "$share/metainfo/cz.zelkon.zelkon.metainfo.xml" >"$work/as.log" 2>&1 ||
    fail "appstreamcli: $(cat "$work/as.log")"
grep -qx 'Name\[cs\]=zelkon' "$desktop" || fail "no Czech name"
grep -qx 'GenericName\[cs\]=Textový editor' "$desktop" || fail "no Czech generic name"
grep -qx 'Comment\[cs\]=Malý rychlý editor prostého textu' "$desktop" || fail "no Czech comment"
grep -qx 'MimeType=text/plain;' "$desktop" || fail "no text/plain"
grep -qx 'Categories=Utility;TextEditor;' "$desktop" || fail "categories"
[[ -s $share/icons/hicolor/scalable/apps/zelkon.svg ]] || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x${size}/apps/zelkon.png
    file "$png" | grep -q "PNG image data, $size x $size," || fail "icon $png is not $size x $size: $(file "$png")"
done
zcat "$share/man/man1/zelkon.1.gz" | grep -q '^\.TH ZELKON 1' || fail "no manual page"

# The menu entry's command, as a desktop runs it: %f becomes the file, the program is found on PATH.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[[ $exec_line == 'zelkon %f' ]] || fail "Exec line is $exec_line"
doc=$work/notes.txt
printf 'first\n' >"$doc"
# shellcheck disable=SC2086 # the Exec line is split at blanks, as the desktop does
set -- ${exec_line//%f/$doc}
PATH=$root/usr/bin:$PATH "$@" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(wait_window "$doc") || exit 1
xdotool windowfocus --sync "$window"
xdotool key --delay 40 ctrl+End Return
xdotool type --delay 30 "second"
xdotool key --delay 40 ctrl+s
for _ in $(seq 100); do
    [[ $(od -An -c "$doc" | tr -d ' \n') == 'first\r\nsecond\r\n' ]] && break
    sleep 0.1
done
[[ $(od -An -c "$doc" | tr -d ' \n') == 'first\r\nsecond\r\n' ]] || fail "saved file is $(od -An -c "$doc")"
"$closer" "$window" || fail "cannot send the close request"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the installed program is still running after the close request"
wait "$app_pid"
code=$?
app_pid=
[[ $code -eq 0 ]] || fail "exit code $code: $(cat "$work/app.log")"
echo "PASS: the .deb installs, validates and its menu entry starts the program"
