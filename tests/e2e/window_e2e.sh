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
"$zelkon" >"$work/app.log" 2>&1 &
app_pid=$!

window=$(wait_window zelkon) || exit 1
geometry=$(xdotool getwindowgeometry "$window")
grep -q "Position: $position " <<<"$geometry" || fail "window not at $position: $geometry"
grep -q "Geometry: ${width}x" <<<"$geometry" || fail "window not $width pixels wide: $geometry"

# Some unsaved text: leaving never asks about it.
xdotool windowfocus --sync "$window"
xdotool type --delay 20 "abc"
sleep 0.3

case $way in
    ukoncit)
        # Alt opens the menu bar, Down opens "Soubor", Up wraps to its last item "Ukončit".
        xdotool key Alt_L; sleep 0.3
        xdotool key Down; sleep 0.3
        xdotool key Up; sleep 0.3
        xdotool key Return
        ;;
    close | density) "$closer" "$window" || fail "cannot send the close request" ;;
    *) fail "unknown way out: $way" ;;
esac

for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program is still running after $way"
wait "$app_pid"
code=$?
app_pid=
[[ $code -eq 0 ]] || fail "exit code $code after $way: $(cat "$work/app.log")"
echo "PASS: $way ended the program with exit code 0"
