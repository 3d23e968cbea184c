#!/usr/bin/env bash
# A replace-all long enough to show its progress, in the real program on a private Xvfb display: the
# window answers the desktop's "are you alive" ping within a second all along, the progress window
# changes the screen's pixels, keys typed meanwhile are dropped, and Escape takes the work back (Ctrl+S
# then writes the document exactly as it was opened).
# Usage: busy_e2e.sh ZELKON PING_WINDOW MEGABYTES
set -uo pipefail
zelkon=$1 ping=$2 megabytes=$3
# shellcheck source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"

doc=$work/doc.txt
yes 'Prilis zlutoucky kun upel dabelske ody, the quick brown fox jumps' | sed 's/$/\r/' |
    head -c $((megabytes * 1000000)) >"$doc"
printf 'end\r\n' >>"$doc"
cp "$doc" "$work/original.txt"
start_zelkon "$zelkon" "$doc"
window=$(wait_window "$doc") || exit 1
# The load itself may show its progress window (titled as the program); it goes when the load ends.
wait_for 60 "the load to end" '(($(count_windows zelkon) == 0))'
xdotool windowfocus --sync "$window"
click_search_box "$window"
xdotool type --delay 30 e
# Longer than the text found: a replacement of the same length is written in place and is over too soon.
click_replace_box "$window"
xdotool type --delay 30 EE
import -window root rgb:"$work/before.rgb"

click_nahradit "$window"
"$ping" "$window" 2 >"$work/ping.txt" &
ping_pid=$!
wait_for 10 "the progress window" '(($(count_windows zelkon) == 1))'
import -window root rgb:"$work/during.rgb"
xdotool type --delay 30 xyz
xdotool key Escape
wait "$ping_pid"
wait_for 10 "the progress window to go" '(($(count_windows zelkon) == 0))'
longest=$(cat "$work/ping.txt")
[[ -n $longest ]] && ((longest < 1000)) || fail "the ping waited ${longest:-forever} ms for an answer"
cmp -s "$work/before.rgb" "$work/during.rgb" && fail "the screen did not change while the work ran"

# The safe save renames a complete new file in: a new inode is the sign that Ctrl+S has written.
inode=$(stat -c %i "$doc")
xdotool windowfocus --sync "$window"
xdotool key ctrl+s
wait_for 60 "the save" '[[ $(stat -c %i "$doc") != "$inode" ]]'
cmp -s "$doc" "$work/original.txt" || fail "the saved document is not the one opened"
echo "PASS: the ping waited at most $longest ms, Escape took the replace-all back"
