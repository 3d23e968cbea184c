#!/usr/bin/env bash
# Starts the real program on a private Xvfb display and checks that its window shows at its stored place
# and that it ends with exit code 0 by the given way out: "ukoncit" (the menu item) or "close" (the
# window manager's close request). "density" starts it on a screen of 192 pixels per inch (QT_FONT_DPI), checks
# that the window's device geometry is the 96-DPI layout doubled, and closes it.
# Usage: window_e2e.sh ZELKON CLOSE_WINDOW ukoncit|close|density
set -uo pipefail
zelkon=$1 closer=$2 way=$3
# shellcheck source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"

cd "$work" || fail "no work dir"
echo "unsaved? never asked" >notes.txt
position="546,95" width=618
if [[ $way == density ]]; then
    export QT_FONT_DPI=192
    position="1092,190" width=1236
fi
# Under wine without a window manager the X window is the client area (with the menu bar): it lies below
# the stored place by the height of the caption that wine would draw.
[[ -n $wine ]] && position="546,[0-9]*"
start_zelkon "$zelkon"

window=$(wait_window zelkon) || exit 1
geometry=$(xdotool getwindowgeometry "$window")
grep -q "Position: $position " <<<"$geometry" || fail "window not at $position: $geometry"
grep -q "Geometry: ${width}x" <<<"$geometry" || fail "window not $width pixels wide: $geometry"

# Some unsaved text: leaving never asks about it.
xdotool windowfocus --sync "$window"
xdotool type --delay 20 "abc"

case $way in
    # A click on the menu title "Soubor", then its fourth item "Ukončit".
    ukoncit) menu "$window" soubor 4 ;;
    close | density) "$closer" "$window" || fail "cannot send the close request" ;;
    *) fail "unknown way out: $way" ;;
esac
wait_exit 0
file_is notes.txt 'unsaved? never asked\n' || fail "notes.txt changed: $(bytes_of notes.txt)"
echo "PASS: $way ended the program with exit code 0"
