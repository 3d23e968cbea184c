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
"$zelkon" "$doc" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(wait_window "$doc") || exit 1
xdotool windowfocus --sync "$window"
sleep 0.3
keys() { xdotool key --delay 40 "$@"; sleep 0.2; }
keys Down End shift+ctrl+5       # bookmark 5 at the end of "two"
keys ctrl+Home
xdotool type --delay 30 "X"      # "Xone"
keys ctrl+5
xdotool type --delay 30 "!   "   # "two!" and three blanks held apart
keys ctrl+s
for _ in $(seq 50); do
    [[ $(od -An -c "$doc" | tr -d ' \n') == 'Xone\r\ntwo!\r\nthree\r\n' ]] && break
    sleep 0.1
done
got=$(od -An -c "$doc" | tr -d ' \n')
[[ $got == 'Xone\r\ntwo!\r\nthree\r\n' ]] || fail "saved file is $got"
echo "PASS: keys edited and Ctrl+S saved the document"
