#!/usr/bin/env bash
# Edits a file in the real program on a private Xvfb display through real key presses and checks what
# Ctrl+S writes: typed text, a bookmark set with Shift+Ctrl+5 and reached with Ctrl+5 (digit keys that
# report another character under Shift), blanks typed at a line's end left out, CR LF line ends.
# Usage: editing_e2e.sh ZELKON
set -uo pipefail
zelkon=$1
# shellcheck source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"

doc=$work/doc.txt
printf 'one\ntwo\rthree\r\n' >"$doc"
start_zelkon "$zelkon" "$doc"
window=$(wait_window "$doc") || exit 1
xdotool windowfocus --sync "$window"
keys() { xdotool key --delay 40 "$@"; }
keys Down End shift+ctrl+5       # bookmark 5 at the end of "two"
keys ctrl+Home
xdotool type --delay 30 "X"      # "Xone"
keys ctrl+5
xdotool type --delay 30 "!   "   # "two!" and three blanks held apart
keys ctrl+s
wait_bytes "$doc" 'Xone\r\ntwo!\r\nthree\r\n'
echo "PASS: keys edited and Ctrl+S saved the document"
