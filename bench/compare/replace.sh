#!/usr/bin/env bash
# Replace-all of 'ová' by 'ova' (letters of any case) in ~100 MB of Czech text: zelkon's replace-all inside
# the editor, with its undo step, beside `sed 's/ová/ova/gI'` on the same file. Medians of ROUNDS runs.
# Target: zelkon replace <= 0.5 x sed; undo no dearer than the replace itself.
#
#   bench/compare/replace.sh [BUILD_DIR] [TEXT_FILE]
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${1:-${ZELKON_BUILD_DIR:-$ROOT/build}}
TEXT=${2:-}
DRIVE=$BUILD/bench/drive_replace
ROUNDS=${ROUNDS:-3}
[[ -x $DRIVE ]] || { echo "replace.sh: $DRIVE not built (target drive_replace)" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Czech words of the hunspell dictionary (flags stripped, converted to UTF-8 when needed), shuffled with a
# fixed seed, ten to a line, CR LF, repeated to ~100 MB.
make_czech_text() {
    local dic=/usr/share/hunspell/cs_CZ.dic out=$1 words=$WORK/words.txt
    if iconv -f UTF-8 -t UTF-8 "$dic" >/dev/null 2>&1; then
        tail -n +2 "$dic" >"$words.raw"
    else
        tail -n +2 "$dic" | iconv -f ISO-8859-2 -t UTF-8 >"$words.raw"
    fi
    sed 's,/.*,,' "$words.raw" | grep -v '^$' |
        shuf --random-source=<(yes zelkon) | paste -d' ' - - - - - - - - - - | sed 's/$/\r/' >"$words"
    : >"$out"
    while (($(stat -c %s "$out") < 100 * 1024 * 1024)); do cat "$words" >>"$out"; done
}

if [[ -z $TEXT ]]; then
    if [[ -x $ROOT/scripts/bench-data ]]; then
        TEXT=$("$ROOT/scripts/bench-data" czech 2>/dev/null || true)
    fi
    if [[ -z $TEXT || ! -f $TEXT ]]; then
        TEXT=$WORK/czech.txt
        make_czech_text "$TEXT"
    fi
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Value following the word $1 (after "cpu:" when $2 is cpu) in the driver's line.
field() { awk -v key="$1" -v part="$2" '{ seen = 0; for (i = 1; i < NF; ++i) { if ($i == "cpu:") seen = 1;
    if ($i == key && seen == (part == "cpu")) print $(i + 1) } }'; }

# sed under a UTF-8 locale, so that /I folds the letters as zelkon does.
SED_LOCALE=${SED_LOCALE:-C.UTF-8}
TIMEFORMAT='%R %U %S'
for f in replace undo replace_cpu undo_cpu sed sed_cpu; do : >"$WORK/$f"; done
for ((r = 0; r < ROUNDS; ++r)); do
    line=$("$DRIVE" "$TEXT")
    count=$(field occurrences wall <<<"$line")
    field replace wall <<<"$line" >>"$WORK/replace"
    field undo wall <<<"$line" >>"$WORK/undo"
    field replace cpu <<<"$line" >>"$WORK/replace_cpu"
    field undo cpu <<<"$line" >>"$WORK/undo_cpu"
    t=$({ time LC_ALL=$SED_LOCALE sed 's/ová/ova/gI' "$TEXT" >/dev/null; } 2>&1)
    awk '{ print $1 }' <<<"$t" >>"$WORK/sed"
    awk '{ print $2 + $3 }' <<<"$t" >>"$WORK/sed_cpu"
done

for f in replace undo replace_cpu undo_cpu sed sed_cpu; do printf -v "M_$f" '%s' "$(median <"$WORK/$f")"; done
printf '%-30s %9s %9s %7s\n' "replace-all 'ová' -> 'ova'" seconds baseline ratio
awk -v z="$M_replace" -v s="$M_sed" -v u="$M_undo" -v zc="$M_replace_cpu" -v sc="$M_sed_cpu" -v uc="$M_undo_cpu" \
    -v n="$count" -v b="$(stat -c %s "$TEXT")" -v rounds="$ROUNDS" 'BEGIN {
    printf "%-30s %9.3f %9.3f %7.2f  (target <= 0.50)\n", "zelkon replace vs sed, wall", z, s, z / s
    printf "%-30s %9.3f %9.3f %7.2f  (target <= 0.50)\n", "zelkon replace vs sed, cpu", zc, sc, zc / sc
    printf "%-30s %9.3f %9.3f %7.2f  (target <= 1.00)\n", "zelkon undo vs replace, wall", u, z, u / z
    printf "%-30s %9.3f %9.3f %7.2f  (target <= 1.00)\n", "zelkon undo vs replace, cpu", uc, zc, uc / zc
    printf "medians of %d rounds; %d occurrences in %.0f MB\n", rounds, n, b / 1048576
}'
