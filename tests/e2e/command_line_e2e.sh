#!/usr/bin/env bash
# The real program's command line where no display is needed or none can be opened: --version and --help
# print and end with 0 without a display; started without a display (none set, one that refuses, a
# platform that cannot start) it prints one line and ends with 1, the status its manual page names.
# Usage: command_line_e2e.sh ZELKON
set -uo pipefail
zelkon=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# The Windows build runs under this wine (ZELKON_E2E_WINE).
wine=${ZELKON_E2E_WINE:-}

# run EXPECTED-CODE ENV... -- ARGS...: runs the program in an environment of only ENV (time-limited),
# output in $work/out and $work/err.
run() {
    local expected=$1 env=()
    shift
    while [[ $1 != -- ]]; do env+=("$1"); shift; done
    shift
    if [[ -n $wine ]]; then
        # wine needs its prefix, its search path for the DLLs and a home.
        env -i HOME="$HOME" PATH="$PATH" WINEPREFIX="${WINEPREFIX:-}" WINEPATH="${WINEPATH:-}" WINEDEBUG=-all \
            "${env[@]}" timeout 60 "$wine" "$zelkon" "$@" >"$work/out" 2>"$work/err"
    else
        env -i "${env[@]}" timeout 30 "$zelkon" "$@" >"$work/out" 2>"$work/err"
    fi
    local code=$?
    ((code == expected)) || fail "${env[*]} zelkon $*: exit code $code, not $expected; stderr: $(cat "$work/err")"
}

# --version and --help, with and without a display set, and also after a file name.
for display in "" DISPLAY=:99; do
    run 0 $display -- --version
    # A Windows program's standard output ends its lines with CR LF.
    [[ $(tr -d '\r' <"$work/out") == 3.02 && ! -s $work/err ]] || fail "--version printed '$(cat "$work/out" "$work/err")'"
    run 0 $display -- notes.txt --help
    grep -q '^Použití: zelkon \[SOUBOR\]' "$work/out" || fail "--help printed '$(cat "$work/out")'"
    grep -q -- '--version' "$work/out" || fail "--help does not name --version"
    [[ ! -s $work/err ]] || fail "--help wrote to standard error: $(cat "$work/err")"
done

if [[ -n $wine ]]; then
    # A Windows program always has its desktop: there is no display to miss.
    echo "PASS: --version and --help (no display: not on Windows)"
    exit 0
fi

# No display: none set (Qt's own choice of platform, and X11 asked for), a display nobody serves, and a
# Wayland platform without a compositor.
refused=$(mktemp -d)
for env in "XDG_RUNTIME_DIR=$work" "QT_QPA_PLATFORM=xcb" "DISPLAY=:$((RANDOM % 1000 + 5000))" \
    "QT_QPA_PLATFORM=wayland XDG_RUNTIME_DIR=$refused"; do
    # shellcheck disable=SC2086
    run 1 $env -- "$work/doc.txt"
    [[ $(wc -l <"$work/err") == 1 ]] || fail "$env: not one line on standard error: $(cat "$work/err")"
    grep -q '^zelkon: nelze otevřít displej' "$work/err" || fail "$env: $(cat "$work/err")"
done
rmdir "$refused"
echo "PASS: --version, --help and no display"
