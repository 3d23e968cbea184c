#!/usr/bin/env bash
# Diacritics removal beside command-line tools on the same ~100 MB of Czech text: zelkon's
# RemoveDiacritics alone and the whole command (the new lines built block by block and put in place) against
# iconv -f UTF-8 -t ASCII//TRANSLIT and sed with the same 42 replacements, and the command against the
# load of the same file. Different tools, same amount of text.
#
# Run by scripts/bench (which sets ZELKON_BENCH_BUILD, ZELKON_BENCH_FILE, ZELKON_BENCH_LIB), or alone:
#   bench/compare/diacritics.sh [BUILD_DIR [TEXT_FILE]]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-${ZELKON_BENCH_BUILD:-$root/build/bench}}
file=${2:-${ZELKON_BENCH_FILE:-}}
# shellcheck source=../../scripts/bench-lib.sh
source "${ZELKON_BENCH_LIB:-$root/scripts/bench-lib.sh}"

drive=$build/bench/drive_diacritics_app
[[ -x $drive ]] || { echo "diacritics.sh: $drive is not built (target drive_diacritics_app)" >&2; exit 1; }
[[ -n $file ]] || file=$("$root/scripts/bench-data")/czech-100m.txt

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed_script=$work/diacritics.sed
cat >"$sed_script" <<'SED'
s/á/a/g;s/č/c/g;s/ď/d/g;s/é/e/g;s/ě/e/g;s/í/i/g;s/ň/n/g;s/ó/o/g;s/ř/r/g;s/š/s/g;s/ť/t/g
s/ú/u/g;s/ů/u/g;s/ý/y/g;s/ž/z/g;s/ä/a/g;s/ĺ/l/g;s/ľ/l/g;s/ń/n/g;s/ô/o/g;s/ŕ/r/g
s/Á/A/g;s/Č/C/g;s/Ď/D/g;s/É/E/g;s/Ě/E/g;s/Í/I/g;s/Ň/N/g;s/Ó/O/g;s/Ř/R/g;s/Š/S/g;s/Ť/T/g
s/Ú/U/g;s/Ů/U/g;s/Ý/Y/g;s/Ž/Z/g;s/Ä/A/g;s/Ĺ/L/g;s/Ľ/L/g;s/Ń/N/g;s/Ô/O/g;s/Ŕ/R/g
SED

iconv_cmd="iconv -f UTF-8 -t ASCII//TRANSLIT '$file' >/dev/null"
sed_cmd="LC_ALL=C sed -f '$sed_script' '$file' >/dev/null"

echo
echo "diacritics removal on $(stat -c %s "$file") bytes of Czech text"
bench_header
bench_row "diacritics: RemoveDiacritics / iconv" "'$drive' remove '$file'" "$iconv_cmd"
bench_row "diacritics: RemoveDiacritics / sed" "'$drive' remove '$file'" "$sed_cmd"
bench_row "diacritics: command / iconv" "'$drive' command '$file'" "$iconv_cmd"
bench_row "diacritics: command / sed" "'$drive' command '$file'" "$sed_cmd"
bench_row "diacritics: command / load" "'$drive' command '$file'" "'$drive' load '$file'"
