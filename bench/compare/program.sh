#!/usr/bin/env bash
# The real program end to end, started on a file under the offscreen platform: from exec until its first
# frame with the text is painted and its event loop is idle, then the user's commands one after another
# (typing the search and replacement texts, the button "Nahradit", Ctrl+Z, the diacritics menu command,
# Ctrl+A and Delete, Ctrl+Z, Ctrl+S on a scratch copy), each timed until its repaint is done, with the peak
# resident memory (VmHWM) during it; and in a session of its own the diacritics command straight after
# opening. zelkon_bench (the program with the benchmarks' hook, bench/program/
# bench_hook.h) reports through ZELKON_BENCH_READY. Prints the targets of the big-document work as met or
# missed, then a scaling table (time per MB and bytes per byte of file against the file size) and, with
# gnuplot, a PNG plot of it.
#
# Files (scripts/bench-data): czech-10m.txt, czech-100m.txt, with ZELKON_BENCH_BIG=1 czech-1g.txt;
# short-5m.txt (memory per line) and short-20m.txt (Ctrl+A, Delete and its undo on 20 million lines).
# Every figure is the median of ZELKON_BENCH_APP_RUNS runs (default 3, 2 for the 1 GB file), with the
# smallest and largest in brackets. Baselines run in the same script, beside the program.
#
# Run by scripts/bench, or alone (any build folder with the targets zelkon_bench and drive_files):
#   bench/compare/program.sh [BUILD_DIR]
# Environment: ZELKON_BENCH_DATA, ZELKON_BENCH_BIG, ZELKON_BENCH_APP_RUNS, ZELKON_BENCH_SIZES (only these of
# 10m, 100m, 1g), ZELKON_BENCH_PLOT (the PNG to write; default BUILD_DIR/bench-scaling.png).
set -uo pipefail
export LC_NUMERIC=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-${ZELKON_BENCH_BUILD:-$root/build/bench}}
app=$build/bench/zelkon_bench
driver=$build/bench/drive_files
[[ -x $app && -x $driver ]] || { echo "program.sh: $app or $driver is not built" >&2; exit 1; }
big=${ZELKON_BENCH_BIG:-0}
runs=${ZELKON_BENCH_APP_RUNS:-3}
plot=${ZELKON_BENCH_PLOT:-$build/bench-scaling.png}
data_args=()
((big)) && data_args+=(--big)
data=$("$root/scripts/bench-data" "${data_args[@]}") || exit 1

scratch=$(mktemp -d "$data/program-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$scratch/xdg}
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# --- Measuring ----------------------------------------------------------------------------------------

# session FILE COMMANDS: runs the program on FILE (none when empty) with the commands, separated by commas,
# and prints "open SECONDS LINES PEAK_KIB RSS_KIB CPU_SECONDS" (from exec to the ready window) and a line
# "COMMAND SECONDS PEAK_KIB RSS_KIB CPU_SECONDS" per command. Fails when the program reported nothing.
session() {
  local file=$1 commands=$2 report=$scratch/report start
  rm -f "$report"
  start=$EPOCHREALTIME
  ZELKON_BENCH_READY=$report ZELKON_BENCH_COMMANDS=$commands QT_QPA_PLATFORM=offscreen \
    timeout 1800 "$app" ${file:+"$file"} >/dev/null 2>&1
  [[ -s $report ]] || return 1
  awk -v s="$start" '$1 == "ready" { printf "open %.6f %s %s %s %s\n", $2 - s, $3, $4, $5, $6; next } { print }' \
    "$report"
}

# wall CMD: seconds the shell command took.
wall() {
  local start=$EPOCHREALTIME
  bash -c "$1" >/dev/null 2>&1 || return 1
  awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", e - s }'
}

# Values gathered per key ("100m open", ...), space-separated.
declare -A got=()
add() { got[$1]="${got[$1]:-} $2"; }

median() {
  printf '%s\n' $1 | awk 'NF' | sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) exit 1
    if (NR % 2) printf "%.7g\n", v[(NR + 1) / 2]; else printf "%.7g\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
spread() { printf '%s\n' $1 | awk 'NF' | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.4g-%.4g", lo, hi }'; }
# A median as shown: four significant digits.
shown() { awk -v v="$1" 'BEGIN { printf "%.4g", v }'; }
med() { median "${got[$1]:-}"; }

# measure_document KEY FILE: load and save through the core, wc -l, and the program's sessions.
measure_document() {
  local key=$1 file=$2 n=$3 i out t
  local cmds="end,search:e,replacement:E,replace-all,undo,diacritics,select-all,delete,undo"
  local copy=
  # Ctrl+S writes the document back: only on a scratch copy, and not of the 1 GB file (disk).
  if [[ $key != 1g ]]; then
    copy=$scratch/$key.txt
    cp "$file" "$copy"
    cmds+=",save"
  fi
  cmds+=",quit"
  for ((i = 0; i < n; i++)); do
    out=$("$driver" load "$file") && {
      add "$key load" "$(sed -n 's/^ZELKON_TIME //p' <<<"$out")"
      add "$key load-peak" "$(sed -n 's/^VmHWM_KiB //p' <<<"$out")"
    }
    t=$(wall "wc -l '$file'") && add "$key wc" "$t"
    # Written to /dev/null at every size: the same work at each (the lines with their CR LF through the
    # writer), and no second file of a gigabyte on the disk. scripts/bench times the save to a file.
    out=$("$driver" save "$file" /dev/null) && {
      add "$key core-save" "$(sed -n 's/^ZELKON_TIME //p' <<<"$out")"
      add "$key core-save-peak" "$(sed -n 's/^VmHWM_KiB //p' <<<"$out")"
    }
    t=$(wall "LC_ALL=C.UTF-8 sed 's/e/E/gI' '$file'") && add "$key sed" "$t"
    [[ -n $copy ]] && cp "$file" "$copy"
    out=$(session "${copy:-$file}" "$cmds") || { echo "program.sh: the program failed on $file" >&2; continue; }
    while read -r name a b c d; do
      if [[ $name == open ]]; then
        add "$key open" "$a"
        add "$key open-peak" "$c"
        add "$key open-cpu" "$(awk '{ print $6 }' <<<"$name $a $b $c $d")"
      elif [[ $name == search:e ]]; then
        add "$key search" "$a"
      elif [[ $name != replacement:E && $name != quit ]]; then
        # The second undo is the one of Ctrl+A Delete.
        [[ $name == undo && -n ${seen_undo:-} ]] && name=undo-delete
        [[ $name == undo ]] && seen_undo=1
        add "$key $name" "$a"
        add "$key $name-peak" "$b"
      fi
    done <<<"$out"
    unset seen_undo
    # Diacritics removal straight after opening: the loaded lines as they came from the file.
    out=$(session "$file" "diacritics,quit") && {
      add "$key diacritics-open" "$(awk '$1 == "diacritics" { print $2 }' <<<"$out")"
      add "$key diacritics-open-peak" "$(awk '$1 == "diacritics" { print $3 }' <<<"$out")"
    }
  done
  [[ -n $copy ]] && rm -f "$copy"
}

echo "bench: the program end to end ($runs runs each, ${ZELKON_BENCH_APP_RUNS:-2} at 1 GB; medians [smallest-largest])" >&2
for ((i = 0; i < runs; i++)); do
  out=$(session "" quit) && {
    add "empty open" "$(awk '$1 == "open" { print $2 }' <<<"$out")"
    add "empty open-peak" "$(awk '$1 == "open" { print $4 }' <<<"$out")"
    add "empty open-cpu" "$(awk '$1 == "open" { print $6 }' <<<"$out")"
  }
done
# The core drivers' own memory with no document, taken off their peaks in the scaling table.
for ((i = 0; i < runs; i++)); do
  out=$("$driver" load /dev/null) && add "empty load-peak" "$(sed -n 's/^VmHWM_KiB //p' <<<"$out")"
done
sizes=(10m 100m)
((big)) && sizes+=(1g)
# ZELKON_BENCH_SIZES (e.g. "1g") measures only those files.
[[ -n ${ZELKON_BENCH_SIZES:-} ]] && read -r -a sizes <<<"$ZELKON_BENCH_SIZES"
declare -A bytes=()
for key in "${sizes[@]}"; do
  file=$data/czech-$key.txt
  bytes[$key]=$(stat -L -c %s "$file")
  n=$runs
  [[ $key == 1g ]] && n=${ZELKON_BENCH_APP_RUNS:-2}
  measure_document "$key" "$file" "$n"
done
for ((i = 0; i < runs; i++)); do
  out=$(session "$data/short-5m.txt" quit) && {
    add "5m open-peak" "$(awk '$1 == "open" { print $4 }' <<<"$out")"
    add "5m lines" "$(awk '$1 == "open" { print $3 }' <<<"$out")"
  }
  out=$(session "$data/short-20m.txt" "select-all,delete,undo,quit") && {
    add "20m delete" "$(awk '$1 == "delete" { print $2 }' <<<"$out")"
    add "20m undo" "$(awk '$1 == "undo" { print $2 }' <<<"$out")"
    add "20m undo-peak" "$(awk '$1 == "undo" { print $3 }' <<<"$out")"
    add "20m open-peak" "$(awk '$1 == "open" { print $4 }' <<<"$out")"
  }
done

# --- The targets --------------------------------------------------------------------------------------

missed=0
# target NAME VALUES BASELINE_VALUES LIMIT UNIT: the medians, their ratio, and whether it is <= LIMIT.
target() {
  local name=$1 zv=$2 bv=$3 limit=$4 unit=$5 zm bm ratio verdict
  zm=$(median "$zv") || { printf '%-66s %s\n' "$name" "not measured"; return; }
  bm=$(median "$bv") || { printf '%-66s %s\n' "$name" "no baseline"; return; }
  # A difference of two readings that is not above zero is noise, not a figure: no verdict rests on it.
  if awk -v a="$zm" -v b="$bm" 'BEGIN { exit !(a <= 0 || b <= 0) }'; then
    printf '%-66s %s\n' "$name" "could not be measured: under the noise ($zm $unit against $bm $unit)"
    return
  fi
  ratio=$(awk -v a="$zm" -v b="$bm" 'BEGIN { if (b + 0 == 0) print "-"; else printf "%.2f", a / b }')
  verdict=$(awk -v r="$ratio" -v l="$limit" 'BEGIN { print (r != "-" && r <= l) ? "met" : "MISSED" }')
  [[ $verdict == met ]] || missed=$((missed + 1))
  printf '%-66s %10s %-15s %10s %-15s %6s <= %-4s %s\n' "$name" "$(shown "$zm") $unit" "[$(spread "$zv")]" \
    "$(shown "$bm") $unit" "[$(spread "$bv")]" "$ratio" "$limit" "$verdict"
}

# Lists: the sums, differences and scalings of the runs' values, pairwise.
sum_lists() { paste -d' ' <(printf '%s\n' $1) <(printf '%s\n' $2) | awk 'NF == 2 { print $1 + $2 }'; }
minus_kib_mib() {  # values in KiB minus a constant in KiB, in MiB
  printf '%s\n' $1 | awk -v c="$2" '{ printf "%.1f\n", ($1 - c) / 1024 }'
}
mib_of() { awk -v b="$1" 'BEGIN { printf "%.1f\n", b / 1048576 }'; }
# noise KEY...: the spreads (largest less smallest) of the keys' runs added up: what a difference of their
# medians can be off by.
noise() {
  local k
  for k in "$@"; do printf '%s\n' ${got[$k]:-}; echo; done | awk '
    NF { if (!n || $1 < lo) lo = $1; if (!n || $1 > hi) hi = $1; n++; next }
    { if (n) sum += hi - lo; n = 0 } END { printf "%.6g\n", sum }'
}

empty_kib=$(med "empty open-peak")
empty_s=$(med "empty open")
echo
printf '%-66s %-26s %-26s %s\n' "the program end to end" "zelkon [runs]" "baseline [runs]" "ratio, target"
for key in "${sizes[@]}"; do
  mb=$(mib_of "${bytes[$key]}")
  label="$key ($mb MiB)"
  # The baseline of each run: that run's core load plus the empty window's median start.
  target "$label: exec to ready window / (core load + empty start)" "${got[$key open]:-}" \
    "$(printf '%s\n' ${got[$key load]:-} | awk -v e="$empty_s" '{ print $1 + e }')" 1.5 s
  [[ $key == 1g ]] && target "$label: exec to ready window / wc -l" "${got[$key open]:-}" "${got[$key wc]:-}" 3 s
  target "$label: memory after opening - empty window / file" \
    "$(minus_kib_mib "${got[$key open-peak]:-}" "$empty_kib")" "$mb" 1.10 MiB
  target "$label: peak during replace-all 'e' -> 'E' / file" \
    "$(minus_kib_mib "${got[$key replace-all-peak]:-}" "$empty_kib")" "$mb" 2.0 MiB
  target "$label: peak during diacritics removal straight after opening / file" \
    "$(minus_kib_mib "${got[$key diacritics-open-peak]:-}" "$empty_kib")" "$mb" 2.0 MiB
  target "$label: peak during diacritics (after replace + undo) / file" \
    "$(minus_kib_mib "${got[$key diacritics-peak]:-}" "$empty_kib")" "$mb" 2.0 MiB
  target "$label: replace-all 'e' -> 'E' / sed 's/e/E/gI'" "${got[$key replace-all]:-}" "${got[$key sed]:-}" 0.5 s
  target "$label: its undo / the replace-all" "${got[$key undo]:-}" "$(med "$key replace-all")" 0.3 s
done
target "20M lines: Ctrl+A Delete / 0.5 s" "${got[20m delete]:-}" 0.5 1 s
target "20M lines: its undo / 0.5 s" "${got[20m undo]:-}" 0.5 1 s
lines5=$(med "5m lines")  # CR alone ends a line too, which wc -l does not count
bytes5=$(stat -L -c %s "$data/short-5m.txt")
target "5M short lines: bytes per line beside the file / 8" \
  "$(printf '%s\n' ${got[5m open-peak]:-} | awk -v e="$empty_kib" -v b="$bytes5" -v n="$lines5" \
    '{ printf "%.2f\n", (($1 - e) * 1024 - b) / n }')" 8 1 B

# The 1 GB open against its floor (read_floor.c: the file read into one fresh buffer, its lines counted),
# with and without huge-page advice, interleaved with opens of the program (exec to ready window); the
# faster of the two floors is the baseline.
floor_tool=$build/bench/read_floor
if [[ " ${sizes[*]} " == *" 1g "* ]]; then
  if [[ -x $floor_tool ]]; then
    for ((i = 0; i < ${ZELKON_BENCH_APP_RUNS:-3}; i++)); do
      t=$(wall "'$floor_tool' '$data/czech-1g.txt'") && add "1g floor" "$t"
      t=$(wall "'$floor_tool' --huge '$data/czech-1g.txt'") && add "1g floor-huge" "$t"
      out=$(session "$data/czech-1g.txt" quit) && add "1g open-only" "$(awk '$1 == "open" { print $2 }' <<<"$out")"
    done
    floor_key="1g floor" floor_name="floor"
    awk -v a="$(med "1g floor-huge")" -v b="$(med "1g floor")" 'BEGIN { exit !(a < b) }' &&
      floor_key="1g floor-huge" floor_name="floor, huge pages"
    target "1g: exec to ready window / $floor_name (read, count lines)" "${got[1g open-only]:-}" \
      "${got[$floor_key]:-}" 1.3 s
    echo "1 GB floor: without huge-page advice $(shown "$(med "1g floor")") s [$(spread "${got[1g floor]:-}")]," \
      "with it $(shown "$(med "1g floor-huge")") s [$(spread "${got[1g floor-huge]:-}")]"
  else
    printf '%-66s %s\n' "1g: exec to ready window / floor" "not measured: $floor_tool is not built"
  fi
fi
echo "empty window: start $(shown "$empty_s") s [$(spread "${got[empty open]:-}")], peak" \
  "$(awk -v k="$empty_kib" 'BEGIN { printf "%.1f", k / 1024 }') MiB"
echo "processor time (user + system) from exec to the ready window, medians: empty $(med "empty open-cpu") s;" \
  "$(for key in "${sizes[@]}"; do printf '%s %s s; ' "$key" "$(med "$key open-cpu")"; done)"
echo "other commands in the program (medians, seconds):"
for key in "${sizes[@]}"; do
  printf '  %-5s Ctrl+End %s, first search keystroke %s, diacritics %s (straight after opening %s), Ctrl+A Delete %s, its undo %s, Ctrl+S %s\n' \
    "$key" "$(med "$key end")" "$(med "$key search")" "$(med "$key diacritics")" \
    "$(med "$key diacritics-open" || echo -)" "$(med "$key delete")" "$(med "$key undo-delete")" \
    "$(med "$key save" || echo -)"
done

# --- Scaling ------------------------------------------------------------------------------------------

# Per size: ms per MB and bytes per byte of file for load (the core alone, peak less the driver's own),
# open (exec to ready window, less the empty window's start and memory), save (the core, to /dev/null; its
# peak with the load, less the driver's own), replace-all and diacritics (in the program, peak during the command less
# the empty window).
dat=$scratch/scaling.dat
echo
printf '%-8s %-44s %-44s\n' "" "time per MB (ms/MB)" "bytes per byte of file"
printf '%-8s %8s %8s %8s %8s %8s   %8s %8s %8s %8s %8s\n' size load open save replace diacr \
  load open save replace diacr
: >"$dat"
for key in "${sizes[@]}"; do
  mb=$(awk -v b="${bytes[$key]}" 'BEGIN { print b / 1e6 }')
  b=${bytes[$key]}
  row=$(awk -v mb="$mb" -v b="$b" -v e="$empty_s" -v ek="$empty_kib" -v dk="$(med "empty load-peak")" \
    -v lt="$(med "$key load")" -v ot="$(med "$key open")" -v st="$(med "$key core-save")" \
    -v rt="$(med "$key replace-all")" -v dt="$(med "$key diacritics")" \
    -v lm="$(med "$key load-peak")" -v om="$(med "$key open-peak")" -v sm="$(med "$key core-save-peak")" \
    -v rm="$(med "$key replace-all-peak")" -v dm="$(med "$key diacritics-peak")" \
    -v on="$(noise "empty open" "$key open")" -v ln="$(noise "empty load-peak" "$key load-peak")" \
    -v omn="$(noise "empty open-peak" "$key open-peak")" -v sn="$(noise "empty load-peak" "$key core-save-peak")" \
    -v rn="$(noise "empty open-peak" "$key replace-all-peak")" -v dn="$(noise "empty open-peak" "$key diacritics-peak")" '
    # A figure is a difference of readings; one not above the spread of those readings (the noise) is
    # under the noise and shown as "-", never as a number of either sign.
    function fig(x, n) { return x > n ? sprintf("%.3f", x) : "-" }
    BEGIN {
      print mb, fig(1000 * lt / mb, 0), fig(1000 * (ot - e) / mb, 1000 * on / mb), fig(1000 * st / mb, 0),
        fig(1000 * rt / mb, 0), fig(1000 * dt / mb, 0), fig((lm - dk) * 1024 / b, ln * 1024 / b),
        fig((om - ek) * 1024 / b, omn * 1024 / b), fig((sm - dk) * 1024 / b, sn * 1024 / b),
        fig((rm - ek) * 1024 / b, rn * 1024 / b), fig((dm - ek) * 1024 / b, dn * 1024 / b) }')
  echo "$row" >>"$dat"
  awk -v k="$key" '{ printf "%-8s", k; for (c = 2; c <= 11; c++) printf (c == 7 ? "   " : " ") "%8s",
    ($c == "-" ? "-" : sprintf("%.2f", $c)); print "" }' <<<"$row"
done
# Flat: the largest over the smallest, per column, within 1.5; "-" where a figure of the column is under
# the noise, since no ratio can be built on it.
flat=$(awk '{ for (c = 2; c <= 11; c++) { if ($c == "-") nm[c] = 1; else { if (!(c in hi) || $c > hi[c]) hi[c] = $c
    if (!(c in lo) || $c < lo[c]) lo[c] = $c } } }
  END { for (c = 2; c <= 11; c++) printf "%s ", (nm[c] || !(c in lo) ? "-" : sprintf("%.2f", hi[c] / lo[c])) }' "$dat")
printf '%-8s' "max/min"
for v in $flat; do printf ' %8s' "$v"; done
echo
names=(load open save replace-all diacritics)
for c in 0 1 2 3 4 5 6 7 8 9; do
  v=$(awk -v i=$((c + 1)) '{ print $i }' <<<"$flat")
  what="time"
  ((c >= 5)) && what="memory"
  if [[ $v == - ]]; then
    echo "flat within 1.5 from ${sizes[0]} to ${sizes[-1]}: ${names[c % 5]} $what: could not be measured" \
      "(a figure under the noise)"
    continue
  fi
  verdict=$(awk -v r="$v" 'BEGIN { print r <= 1.5 ? "met" : "MISSED" }')
  [[ $verdict == met ]] || missed=$((missed + 1))
  echo "flat within 1.5 from ${sizes[0]} to ${sizes[-1]}: ${names[c % 5]} $what: $v $verdict"
done

if command -v gnuplot >/dev/null; then
  gnuplot <<GP && echo "plot: $plot"
set terminal pngcairo size 1100,440 font "Sans,10"
set output "$plot"
set multiplot layout 1,2 title "zelkon on Czech text, $(date +%Y-%m-%d), $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
set datafile missing "-"
set logscale x
set xlabel "file size (MB)"
set key top right
set grid
set yrange [0:*]
set ylabel "ms per MB"
set title "time per MB of file"
plot "$dat" using 1:2 with linespoints title "load (core)", "" using 1:3 with linespoints title "open to window", \
  "" using 1:4 with linespoints title "save (core, to /dev/null)", "" using 1:5 with linespoints title "replace-all", \
  "" using 1:6 with linespoints title "diacritics removal"
set ylabel "bytes per byte"
set title "peak memory per byte of file (less the empty window)"
plot "$dat" using 1:7 with linespoints title "load (core)", "" using 1:8 with linespoints title "open to window", \
  "" using 1:9 with linespoints title "save (core)", "" using 1:10 with linespoints title "replace-all", \
  "" using 1:11 with linespoints title "diacritics removal"
unset multiplot
GP
else
  echo "plot: gnuplot is not installed (scripts/setup installs it)" >&2
fi
echo "targets missed: $missed"
