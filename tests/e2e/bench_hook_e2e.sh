#!/usr/bin/env bash
# The benchmark hook of zelkon_bench (ZELKON_BENCH_READY, ZELKON_BENCH_COMMANDS) under the offscreen
# platform: the ready line comes once with the document's line count, every command does what the user's
# keys, button and menu do (the saved file shows it), each reports its time and memory, and quit ends the
# program with code 0. The program users run, zelkon, has no hook: it holds none of the hook's variable
# names, and with them set it writes no report and runs no command.
# Usage: bench_hook_e2e.sh ZELKON_BENCH ZELKON
set -uo pipefail
zelkon=$1
user_program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

doc=$work/doc.txt
printf 'Žena\nvede\rkoně' >"$doc"
commands=end,search:e,replacement:X,replace-all,undo,redo,diacritics,select-all,delete,undo,save,quit
XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=offscreen ZELKON_BENCH_READY=$work/report ZELKON_BENCH_COMMANDS=$commands \
    timeout 60 "$zelkon" "$doc" >/dev/null 2>&1
code=$?
((code == 0)) || fail "exit code $code"

# Replaced (not ě: another letter), undone, redone, stripped of diacritics, deleted whole, restored, saved
# with CR LF.
expected=$'ZXna\r\nvXdX\r\nkone\r\n'
[[ $(cat "$doc"; echo .) == "$expected." ]] || fail "saved: $(od -c "$doc" | head -n 3)"

report=$(cat "$work/report")
[[ $(grep -c '^ready ' <<<"$report") == 1 ]] || fail "ready lines: $report"
read -r _ clock lines peak rss cpu < <(grep '^ready ' <<<"$report")
[[ $lines == 3 ]] || fail "ready with $lines lines"
awk -v c="$clock" -v now="$(date +%s)" 'BEGIN { exit !(c > now - 120 && c <= now + 1) }' || fail "ready clock $clock"
((peak >= rss && rss > 0)) || fail "ready memory $peak $rss"
[[ $cpu =~ ^[0-9]+\.[0-9]+$ ]] || fail "ready processor time $cpu"
# One line per command, in order: name, seconds, peak KiB, resident KiB, processor seconds.
names=$(sed 1d <<<"$report" | awk '{ print $1 }' | paste -sd,)
[[ $names == "$commands" ]] || fail "commands reported: $names"
sed 1d <<<"$report" | awk 'NF != 5 || $2 !~ /^[0-9]+\.[0-9]+$/ || $5 !~ /^[0-9]+\.[0-9]+$/ || $3 < $4 || $4 <= 0 {
    bad = 1; print "bad: " $0 }
    END { exit bad }' >&2 || fail "command lines"

# An unknown command is reported as such and ends the list.
printf 'a\n' >"$doc"
rm -f "$work/report"
XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=offscreen ZELKON_BENCH_READY=$work/report ZELKON_BENCH_COMMANDS=jump,quit \
    timeout 5 "$zelkon" "$doc" >/dev/null 2>&1
code=$?
((code == 124)) || fail "after an unknown command the program should wait for the user (code $code)"
grep -qx 'jump unknown' "$work/report" || fail "unknown command: $(cat "$work/report")"

# The program users run: the hook's commands would empty the file and quit; they must do nothing.
if strings "$user_program" | grep -q 'ZELKON_BENCH_'; then
  fail "zelkon holds $(strings "$user_program" | grep 'ZELKON_BENCH_' | head -n 3 | paste -sd' ')"
fi
printf 'keep me\n' >"$doc"
rm -f "$work/report"
XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=offscreen ZELKON_BENCH_READY=$work/report \
    ZELKON_BENCH_COMMANDS=select-all,delete,save,quit timeout 5 "$user_program" "$doc" >/dev/null 2>&1
code=$?
((code == 124)) || fail "zelkon with the hook's variables should wait for the user (code $code)"
[[ ! -e $work/report ]] || fail "zelkon wrote a report: $(cat "$work/report")"
[[ $(cat "$doc") == "keep me" ]] || fail "zelkon changed the file: $(od -c "$doc" | head -n 3)"
echo PASS
