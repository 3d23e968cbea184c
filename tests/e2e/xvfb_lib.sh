# Shared by the e2e scripts: a private Xvfb display, cleaned up on exit, a failure helper that keeps a
# screenshot, and polled waits (every wait polls a condition with a time-out; nothing sleeps a fixed time).
# Sets DISPLAY and work (a scratch folder); app_pid, when set by the caller, is killed on exit.
# A failure's screenshot goes to $ZELKON_E2E_SHOTS (default: the system's temporary folder).
# With ZELKON_E2E_WINE set (the Windows build), the program is a Windows one started through that wine:
# it gets Windows paths (app_path), and wine draws its window's frame inside the X window (frame_*).
work=$(mktemp -d)
xvfb_pid= app_pid=
wine=${ZELKON_E2E_WINE:-}
cleanup() {
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
    # The next test starts wine on a display of its own: nothing of this one may stay.
    [[ -n $wine ]] && timeout 20 wineserver -w 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
# skip REASON: the test cannot run here; CTest counts it as skipped (SKIP_RETURN_CODE 77).
skip() {
    echo "SKIP: $*"
    exit 77
}
# The path as the program gets and shows it: under wine the Windows name of the file (drive Z: is /).
app_path() {
    if [[ -n $wine ]]; then
        printf 'Z:%s' "${1//\//\\}"
    else
        printf '%s' "$1"
    fi
}
trap cleanup EXIT
fail() {
    local shot
    shot="${ZELKON_E2E_SHOTS:-${TMPDIR:-/tmp}}/zelkon-e2e-$(basename "$0" .sh)-$$.png"
    if [[ -n ${DISPLAY:-} ]] && import -display "$DISPLAY" -window root "$shot" 2>/dev/null; then
        echo "FAIL: $* (screenshot kept in $shot)" >&2
    else
        echo "FAIL: $*" >&2
    fi
    exit 1
}

# wait_for SECONDS DESCRIPTION CONDITION: evaluates the shell text CONDITION every 50 ms until it holds;
# fails the test with DESCRIPTION once SECONDS have passed.
wait_for() {
    local seconds=$1 what=$2 condition=$3
    local deadline=$((SECONDS + seconds))
    until eval "$condition"; do
        ((SECONDS < deadline)) || fail "timed out waiting for $what"
        sleep 0.05
    done
}

# Xvfb picks a free display and writes its number to the file descriptor given.
exec 3>"$work/display"
Xvfb -displayfd 3 -dpi 96 -screen 0 2560x1600x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI

# A title as a pattern that matches only itself.
title_pattern() { printf '^%s$' "$(sed 's/[][\\.*^$()+?{}|]/\\&/g' <<<"$1")"; }
# wait_window TITLE: prints the id of the visible window with that exact title.
wait_window() {
    local window= pattern tries=200
    pattern=$(title_pattern "$1")
    # wine's first window in a prefix also starts wine's desktop process: give it longer.
    [[ -n $wine ]] && tries=600
    for _ in $(seq "$tries"); do
        window=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1)
        [[ -n $window ]] && break
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended early: $(cat "$work/app.log")"
        sleep 0.05
    done
    [[ -n $window ]] || fail "no window titled $1"
    echo "$window"
}

# map_keys TEXT: gives each character of TEXT beyond ASCII an unused key of the display's keyboard, before
# the program starts. xdotool would otherwise bind a spare key for each such character while typing and
# take it back at once, and a busy program can read the keyboard's map only after it was taken back and
# lose the character.
map_keys() {
    xkbcomp "$DISPLAY" "$work/keymap.xkb" 2>/dev/null || fail "cannot read the keyboard map"
    python3 - "$work/keymap.xkb" "$1" <<'PY' || fail "no unused keys for '$1'"
import re, sys
path, text = sys.argv[1], sys.argv[2]
xkb = open(path, encoding="utf-8").read()
keycodes = re.search(r"xkb_keycodes[^{]*\{(.*?)\n\};", xkb, re.S).group(1)
start = xkb.index("xkb_symbols")
used = set(re.findall(r"key\s+<(\w+)>", xkb[start:]))
free = [name for name, _ in re.findall(r"<(\w+)>\s*=\s*(\d+);", keycodes) if name not in used]
chars = sorted({c for c in text if ord(c) > 127})
if len(chars) > len(free):
    sys.exit(1)
keys = "".join("    key <%s> { [ U%04X ] };\n" % (free[i], ord(c)) for i, c in enumerate(chars))
end = xkb.index("\n};", start)
open(path, "w", encoding="utf-8").write(xkb[:end + 1] + keys + xkb[end + 1:])
PY
    xkbcomp "$work/keymap.xkb" "$DISPLAY" 2>/dev/null || fail "cannot load the keyboard map"
}

# The number of visible windows with exactly this title.
count_windows() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
# The number of visible top-level windows of the program (the main window, menus, dialogs).
count_app_windows() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | wc -l; }

# The file's bytes as od -c shows them, for messages.
bytes_of() { od -An -c "$1" 2>/dev/null | tr -s ' \n' ' '; }
# file_is FILE FORMAT: the file holds exactly the bytes that printf makes of FORMAT.
file_is() { [[ -f $1 ]] && cmp -s "$1" <(printf "$2"); }
# wait_bytes FILE FORMAT: waits until the file holds exactly the bytes that printf makes of FORMAT.
wait_bytes() {
    local deadline=$((SECONDS + 10))
    until file_is "$1" "$2"; do
        ((SECONDS < deadline)) || fail "$1 holds '$(bytes_of "$1")', not '$2'"
        sleep 0.05
    done
}
# wait_title WINDOW TITLE: waits until the window's title is TITLE.
wait_title() {
    local deadline=$((SECONDS + 10))
    until [[ $(xdotool getwindowname "$1" 2>/dev/null) == "$2" ]]; do
        ((SECONDS < deadline)) || fail "the title is '$(xdotool getwindowname "$1")', not '$2'"
        sleep 0.05
    done
}

# start_zelkon ZELKON ARGS...: starts the program and prints nothing; sets app_pid.
start_zelkon() {
    if [[ -n $wine ]]; then
        "$wine" "$@" >"$work/app.log" 2>&1 &
    else
        "$@" >"$work/app.log" 2>&1 &
    fi
    app_pid=$!
}

# Places in the window at 96 DPI, from its bottom edge: the client area is 581 pixels high below the
# menu bar, and the bottom row sits at 552 (boxes) and 550 (button) in it.
window_height() { xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p'; }
click_at() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
click_search_box() { click_at "$1" 88 $(($(window_height "$1") - 581 + 563)); }
click_replace_box() { click_at "$1" 280 $(($(window_height "$1") - 581 + 563)); }
click_nahradit() { click_at "$1" 405 $(($(window_height "$1") - 581 + 562)); }
click_editor() { click_at "$1" 300 200; }

# menu WINDOW soubor|upravit N: clicks the menu's title in the menu bar, waits for its list to open and
# picks its N-th item (1 = the first; the separator is no item) with the arrow keys and Return.
menu() {
    local window=$1 title=$2 item=$3 x before
    case $title in
        soubor) x=28 ;;
        upravit) x=82 ;;
        *) fail "no menu $title" ;;
    esac
    before=$(count_app_windows)
    click_at "$window" "$x" 10
    wait_for 5 "the menu $title to open" '(($(count_app_windows) > before))'
    xdotool key --delay 30 $(for ((i = 0; i < item; i++)); do printf 'Down '; done) Return
}

# wait_exit CODE: waits for the program to end and checks its exit code.
wait_exit() {
    wait_for 10 "the program to end" '! kill -0 "$app_pid" 2>/dev/null'
    wait "$app_pid"
    local code=$?
    app_pid=
    [[ $code -eq $1 ]] || fail "exit code $code, not $1: $(cat "$work/app.log")"
}
