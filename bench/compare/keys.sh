#!/usr/bin/env bash
# A typed key on screen: the real program beside featherpad (Debian package featherpad, another Qt editor)
# on the same files in the same run, under a private Xvfb display of 96 DPI with no window manager. Each
# editor is started on the file with a fresh HOME; once its title names the file and it is idle, its window
# is resized to 1400x700 (times the scale) and focused and the caret put at the end of line 1 (Ctrl+Home, End); then
# key_to_pixels (key_to_pixels.c) types the letter m ZELKON_BENCH_KEYS times (default 50) 100 ms apart as
# XTest key events and measures, per key, the time until the pixels of the caret's row change (polled every
# 0.5 ms) and the share of the window redrawn (X Damage). A session's figure is its median over the keys; each row gives the median of
# ZELKON_BENCH_KEY_RUNS sessions (default 3) with the smallest and largest in brackets. Files: 10 lines,
# 10 MB and 100 MB of Czech text (scripts/bench-data). Prints the targets as met or missed:
#   zelkon's latency at most featherpad's at every size; zelkon's at 100 MB within 1.1x of its 10 lines;
#   at most 20 % of the window redrawn per ordinary key.
#
# Run by scripts/bench, or alone (any build folder with the targets zelkon and key_to_pixels):
#   bench/compare/keys.sh [BUILD_DIR]
# Environment: ZELKON_BENCH_KEYS_APP (the program to measure; default BUILD_DIR/src/app/zelkon),
# ZELKON_BENCH_KEYS_SCALE (QT_SCALE_FACTOR for both editors, a whole number, e.g. 2 for 192 DPI; default none).
set -uo pipefail
export LC_NUMERIC=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-${ZELKON_BENCH_BUILD:-$root/build/bench}}
app=${ZELKON_BENCH_KEYS_APP:-$build/src/app/zelkon}
tool=$build/bench/key_to_pixels
runs=${ZELKON_BENCH_KEY_RUNS:-3}
keys=${ZELKON_BENCH_KEYS:-50}
scale=${ZELKON_BENCH_KEYS_SCALE:-}
[[ -x $app && -x $tool ]] || { echo "keys.sh: $app or $tool is not built" >&2; exit 1; }
for p in Xvfb xdotool featherpad; do
  command -v "$p" >/dev/null || { echo "keys.sh: $p is not installed (scripts/setup)" >&2; exit 1; }
done
data=$("$root/scripts/bench-data") || exit 1

scratch=$(mktemp -d "$data/keys-XXXXXX")
xvfb_pid= editor_pid=
cleanup() {
  [[ -n $editor_pid ]] && kill -KILL "$editor_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
head -n 10 "$data/czech-10m.txt" >"$scratch/ten-lines.txt"

exec 3>"$scratch/display"
Xvfb -displayfd 3 -dpi 96 -screen 0 3000x1600x24 -nolisten tcp -noreset >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [[ -s $scratch/display ]] && break; sleep 0.1; done
[[ -s $scratch/display ]] || { echo "keys.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$scratch/display")"
unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI
export XDG_RUNTIME_DIR=$scratch/xdg
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# CPU ticks the process has used so far.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }
# wait_idle PID SECONDS: until the process used no CPU for a second (a caret's blink costs less than a tick).
wait_idle() {
  local pid=$1 deadline=$((SECONDS + $2)) last now calm=0
  last=$(ticks "$pid")
  while ((calm < 4)); do
    ((SECONDS < deadline)) || return 1
    sleep 0.25
    now=$(ticks "$pid") || return 1
    if ((now - last <= 1)); then calm=$((calm + 1)); else calm=0; fi
    last=$now
  done
}

# session EDITOR FILE: prints "LATENCY_MS SHARE_PERCENT", the medians over the keys of one fresh session.
session() {
  local editor=$1 file=$2 home window= out
  home=$(mktemp -d "$scratch/home-XXXXXX")
  local cmd=("$app" "$file")
  [[ $editor == featherpad ]] && cmd=(featherpad "$file")
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" ${scale:+QT_SCALE_FACTOR=$scale} "${cmd[@]}" >"$scratch/editor.log" 2>&1 &
  editor_pid=$!
  for _ in $(seq 1200); do
    window=$(xdotool search --onlyvisible --pid "$editor_pid" 2>/dev/null | head -n 1)
    [[ -n $window ]] && break
    kill -0 "$editor_pid" 2>/dev/null || break
    sleep 0.25
  done
  # Both editors name the file in the window's title once it is loaded.
  local deadline=$((SECONDS + 600))
  while [[ -n $window && $(xdotool getwindowname "$window" 2>/dev/null) != *"$(basename "$file")"* ]]; do
    ((SECONDS < deadline)) && kill -0 "$editor_pid" 2>/dev/null || window=
    sleep 0.25
  done
  if [[ -n $window ]] && wait_idle "$editor_pid" 600; then
    xdotool windowmove "$window" 0 0 windowsize "$window" $((1400 * ${scale:-1})) $((700 * ${scale:-1}))
    xdotool windowfocus --sync "$window" key ctrl+Home End
    wait_idle "$editor_pid" 60 && out=$("$tool" "$window" m "$keys" 100 2>>"$scratch/editor.log")
  fi
  kill -TERM "$editor_pid" 2>/dev/null
  for _ in $(seq 40); do kill -0 "$editor_pid" 2>/dev/null || break; sleep 0.25; done
  kill -KILL "$editor_pid" 2>/dev/null
  wait "$editor_pid" 2>/dev/null
  editor_pid=
  rm -rf "$home"
  [[ -n ${out:-} ]] || { echo "keys.sh: $editor on $file measured nothing: $(tail -n 3 "$scratch/editor.log")" >&2; return 1; }
  awk '$1 == "median" { print $2, $3 }' <<<"$out"
}

median() {
  printf '%s\n' $1 | awk 'NF' | sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) exit 1
    if (NR % 2) printf "%.4g\n", v[(NR + 1) / 2]; else printf "%.4g\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
spread() { printf '%s\n' $1 | awk 'NF' | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.3g-%.3g", lo, hi }'; }

declare -A got=()
add() { got[$1]="${got[$1]:-} $2"; }
sizes=("10 lines:$scratch/ten-lines.txt" "10 MB:$data/czech-10m.txt" "100 MB:$data/czech-100m.txt")
echo "bench: key to pixels, $runs sessions of $keys keys per editor and file${scale:+, QT_SCALE_FACTOR=$scale}" >&2
for ((r = 0; r < runs; r++)); do
  for entry in "${sizes[@]}"; do
    label=${entry%%:*} file=${entry#*:}
    for editor in zelkon featherpad; do
      if out=$(session "$editor" "$file"); then
        add "$editor $label ms" "${out% *}"
        add "$editor $label share" "${out#* }"
      fi
    done
  done
done

# verdict VALUE LIMIT: met or MISSED; every MISSED adds a line to $scratch/missed.
verdict() {
  if awk -v v="$1" -v l="$2" 'BEGIN { exit !(v != "" && v != "-" && v <= l) }'; then echo met; else
    echo x >>"$scratch/missed"
    echo MISSED
  fi
}
echo
echo "key to pixels${scale:+ at QT_SCALE_FACTOR=$scale} (ms; medians of $runs sessions [smallest-largest])"
printf '%-34s %22s %22s %7s %s\n' "" zelkon featherpad ratio target
for entry in "${sizes[@]}"; do
  label=${entry%%:*}
  zv=${got[zelkon $label ms]:-} fv=${got[featherpad $label ms]:-}
  zm=$(median "$zv") || zm=- ; fm=$(median "$fv") || fm=-
  ratio=$(awk -v a="$zm" -v b="$fm" 'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f", a / b }')
  printf '%-34s %8s %-13s %8s %-13s %7s <= 1   %s\n' "key to pixels, $label" "$zm" "[$(spread "$zv")]" "$fm" \
    "[$(spread "$fv")]" "$ratio" "$(verdict "$ratio" 1)"
done
for entry in "${sizes[@]}"; do
  label=${entry%%:*}
  zv=${got[zelkon $label share]:-} fv=${got[featherpad $label share]:-}
  zm=$(median "$zv") || zm=- ; fm=$(median "$fv") || fm=-
  printf '%-34s %7s%% %-13s %7s%% %-13s %7s <= 20%% %s\n' "window redrawn per key, $label" "$zm" "[$(spread "$zv")]" \
    "$fm" "[$(spread "$fv")]" "" "$(verdict "$zm" 20)"
done
small=$(median "${got[zelkon 10 lines ms]:-}") || small=
large=$(median "${got[zelkon 100 MB ms]:-}") || large=
ratio=$(awk -v a="$large" -v b="$small" 'BEGIN { if (a == "" || b == "" || b + 0 == 0) print "-"; else printf "%.2f", a / b }')
printf '%-34s %-45s %7s <= 1.1 %s\n' "zelkon, 100 MB / 10 lines" "$large ms / $small ms" "$ratio" \
  "$(verdict "$ratio" 1.1)"
echo "key to pixels targets missed: $(cat "$scratch/missed" 2>/dev/null | wc -l)"
