#!/usr/bin/env bash
# Replace-all of 'ová' by 'ova' (letters of any case) in ~100 MB of Czech text: zelkon's replace-all inside
# the editor, with its undo step, beside `sed 's/ová/ova/gI'` under a UTF-8 locale (so that sed folds the
# letters as zelkon does) on the same file. Targets: replace <= 0.5 x sed; undo no dearer than the replace.
# Wall time is what scripts/bench compares everywhere; processor time (user + system) is shown too, since a
# machine busy with other work stretches wall times unevenly.
#
# Run by scripts/bench (which sets ZELKON_BENCH_BUILD, ZELKON_BENCH_FILE, ZELKON_BENCH_LIB), or alone:
#   bench/compare/replace.sh [BUILD_DIR [TEXT_FILE]]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-${ZELKON_BENCH_BUILD:-$root/build/bench}}
file=${2:-${ZELKON_BENCH_FILE:-}}
# shellcheck source=../../scripts/bench-lib.sh
source "${ZELKON_BENCH_LIB:-$root/scripts/bench-lib.sh}"

drive=$build/bench/drive_replace
[[ -x $drive ]] || { echo "replace.sh: $drive is not built (target drive_replace)" >&2; exit 1; }
[[ -n $file ]] || file=$("$root/scripts/bench-data")/czech-100m.txt

sed_wall="LC_ALL=C.UTF-8 sed 's/ová/ova/gI' '$file' >/dev/null"
sed_cpu="TIMEFORMAT='%U %S'; { time LC_ALL=C.UTF-8 sed 's/ová/ova/gI' '$file' >/dev/null; } 2>&1 |
  awk '{ printf \"ZELKON_TIME %.6f\\n\", \$1 + \$2 }'"

echo
echo "replace-all 'ová' -> 'ova' on $(stat -c %s "$file") bytes of Czech text: $("$drive" replace "$file" | head -n 1)"
bench_header
bench_row "replace-all: zelkon / sed (target 0.5)" "'$drive' replace '$file'" "$sed_wall"
bench_row "replace-all: zelkon / sed, cpu" "'$drive' replace-cpu '$file'" "$sed_cpu"
bench_row "replace-all: undo / replace, cpu" "'$drive' undo-cpu '$file'" "'$drive' replace-cpu '$file'"
