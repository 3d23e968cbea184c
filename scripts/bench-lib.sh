# Shared helpers for scripts/bench and the bench/compare/*.sh scripts; source it, do not run it.
#
#   bench_row NAME ZELKON_CMD BASELINE_CMD
#     Runs both shell commands ZELKON_BENCH_RUNS times (default 5) after one untimed warm-up each,
#     alternating so that both see the same machine, and prints one table row: the name, both median
#     times in seconds and their ratio (zelkon / baseline). A command that prints a line
#     "ZELKON_TIME <seconds>" on stdout is measured by that figure (the time of the step it was asked
#     to do); otherwise by its wall-clock time. A failing command gives "failed" in its column.
#   bench_value_row NAME ZELKON_VALUE BASELINE_VALUE UNIT
#     Prints a row of two figures measured elsewhere (memory, sizes) and their ratio.
#   bench_header
#     Prints the column heads.

: "${ZELKON_BENCH_RUNS:=5}"

bench_header() {
  printf '%-48s %14s %14s %8s\n' name zelkon baseline ratio
}

# bench_time CMD: prints the seconds CMD took, or nothing when it failed.
bench_time() {
  local out start end
  start=$(date +%s%N)
  if ! out=$(bash -c "$1" 2>/dev/null); then
    return 1
  fi
  end=$(date +%s%N)
  local reported
  reported=$(printf '%s\n' "$out" | sed -n 's/^ZELKON_TIME \([0-9.]*\)$/\1/p' | tail -n 1)
  if [[ -n $reported ]]; then
    printf '%s\n' "$reported"
  else
    awk -v ns=$((end - start)) 'BEGIN { printf "%.6f\n", ns / 1e9 }'
  fi
}

# bench_median VALUES...: the median of the numbers given.
bench_median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) exit 1
    if (NR % 2) printf "%.4f\n", v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

bench_ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b + 0 == 0) print "-"; else printf "%.2f\n", a / b }'
}

bench_row() {
  local name=$1 zcmd=$2 bcmd=$3 i t zs=() bs=() zfail=0 bfail=0
  bench_time "$zcmd" >/dev/null || zfail=1
  bench_time "$bcmd" >/dev/null || bfail=1
  for ((i = 0; i < ZELKON_BENCH_RUNS; i++)); do
    if ((!zfail)); then t=$(bench_time "$zcmd") && zs+=("$t") || zfail=1; fi
    if ((!bfail)); then t=$(bench_time "$bcmd") && bs+=("$t") || bfail=1; fi
  done
  local zm=failed bm=failed ratio=-
  ((zfail)) || zm=$(bench_median "${zs[@]}")
  ((bfail)) || bm=$(bench_median "${bs[@]}")
  ((zfail || bfail)) || ratio=$(bench_ratio "$zm" "$bm")
  printf '%-48s %13ss %13ss %8s\n' "$name" "$zm" "$bm" "$ratio"
}

bench_value_row() {
  local name=$1 zv=$2 bv=$3 unit=$4
  printf '%-48s %14s %14s %8s\n' "$name" "$zv $unit" "$bv $unit" "$(bench_ratio "$zv" "$bv")"
}
