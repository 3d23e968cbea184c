# Shared by the e2e scripts: a private Xvfb display, cleaned up on exit, and a failure helper.
# Sets DISPLAY and work (a scratch folder); app_pid, when set by the caller, is killed on exit.
work=$(mktemp -d)
xvfb_pid= app_pid=
cleanup() {
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Xvfb picks a free display and writes its number to the file descriptor given.
exec 3>"$work/display"
Xvfb -displayfd 3 -dpi 96 -screen 0 2560x1600x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI

# wait_window TITLE: prints the id of the visible window with that exact title.
wait_window() {
    local window=
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
        [[ -n $window ]] && break
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended early: $(cat "$work/app.log")"
        sleep 0.1
    done
    [[ -n $window ]] || fail "no window titled $1"
    echo "$window"
}
