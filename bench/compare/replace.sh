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

: >"$WORK/replace" && : >"$WORK/undo" && : >"$WORK/sed"
for ((r = 0; r < ROUNDS; ++r)); do
    line=$("$DRIVE" "$TEXT")
    count=$(awk '{ for (i = 1; i < NF; ++i) if ($i == "occurrences") print $(i + 1) }' <<<"$line")
    awk '{ for (i = 1; i < NF; ++i) if ($i == "replace") print $(i + 1) }' <<<"$line" >>"$WORK/replace"
    awk '{ for (i = 1; i < NF; ++i) if ($i == "undo") print $(i + 1) }' <<<"$line" >>"$WORK/undo"
    t0=$(date +%s.%N)
    sed 's/ová/ova/gI' "$TEXT" >/dev/null
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }' >>"$WORK/sed"
done

REPLACE=$(median <"$WORK/replace")
UNDO=$(median <"$WORK/undo")
SED=$(median <"$WORK/sed")
printf '%-34s %10s %10s %8s\n' "replace-all 'ová' -> 'ova'" seconds baseline ratio
awk -v z="$REPLACE" -v s="$SED" -v u="$UNDO" -v n="$count" -v b="$(stat -c %s "$TEXT")" 'BEGIN {
    printf "%-34s %10.3f %10.3f %8.2f  (target <= 0.50; %d occurrences in %.0f MB)\n", "zelkon replace vs sed", z, s, z / s, n, b / 1048576
    printf "%-34s %10.3f %10.3f %8.2f  (target <= 1.00)\n", "zelkon undo vs replace", u, z, u / z
}'
