#!/usr/bin/env bash
# Looks at what the real program draws on a private Xvfb display and types into it with real key presses:
# a line of 80 "m" ends exactly at the right edge, each "m" on its own 8-pixel cell, and Tab after
# "Název:" (6 characters, 7 bytes) goes to column 9, as Ctrl+S then writes it.
# Usage: glyph_grid_e2e.sh ZELKON
set -uo pipefail
zelkon=$1
# shellcheck source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"
command -v import >/dev/null && command -v convert >/dev/null || fail "ImageMagick (import, convert) is missing"

doc=$work/doc.txt
printf 'N\xc3\xa1zev:\r\n\r\n%s\r\n' "$(printf 'm%.0s' $(seq 80))" >"$doc"
"$zelkon" "$doc" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(wait_window "$doc") || exit 1
xdotool windowsize --sync "$window" 900 300
xdotool windowfocus --sync "$window"
sleep 0.5

# The picture: the right edge is the pixel column with the most silver; the row of m's is the pixel row
# with the most black left of it. Its black pixels must repeat every 8 pixels over the 80 cells before
# the edge and reach into the last cell.
import -window "$window" "$work/shot.png" || fail "no screenshot"
convert "$work/shot.png" -depth 8 txt:- | awk -F'[,: ]+' '
    /^#/ { next }
    { x = $1; y = $2; c = $0; sub(/.*#/, "", c); c = substr(c, 1, 6)
      if (c == "C0C0C0") silver[x]++
      if (c == "000000") { black[x, y] = 1; bx[n] = x; by[n] = y; n++ } }
    END {
        for (x in silver) if (silver[x] > best) { best = silver[x]; edge = x + 0 }
        if (best < 50) { print "no right edge"; exit 1 }
        for (i = 0; i < n; i++) if (bx[i] >= edge - 640 && bx[i] < edge) rowCount[by[i]]++
        for (y in rowCount) if (rowCount[y] > most) { most = rowCount[y]; row = y + 0 }
        right = -1
        for (x = edge - 640; x < edge; x++) if ((x, row) in black) right = x
        if (right < edge - 4) { printf "the m line ends at x=%d, the edge is at x=%d\n", right, edge; exit 1 }
        for (x = edge - 640; x < edge - 8; x++)
            if (((x, row) in black) != ((x + 8, row) in black)) { printf "off the 8-pixel grid at x=%d\n", x; exit 1 }
    }' || fail "the glyph grid is off (picture in $work/shot.png)"

keys() { xdotool key --delay 40 "$@"; sleep 0.2; }
keys ctrl+Home End Tab
xdotool type --delay 30 "Jan"
keys ctrl+s
want=4ec3a17a65763a20204a616e0d0a  # "Název:", two spaces, "Jan", CR LF
for _ in $(seq 50); do
    got=$(head -c 14 "$doc" | od -An -tx1 | tr -d ' \n')
    [[ $got == "$want" ]] && break
    sleep 0.1
done
[[ $got == "$want" ]] || fail "saved first line is $got"
echo "PASS: glyphs on the cell grid, Tab after Czech letters counted in columns"
