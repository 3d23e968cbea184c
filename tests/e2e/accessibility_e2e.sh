#!/usr/bin/env bash
# The real program on the accessibility bus, read the way a screen reader's tools read it: on a private
# session bus (dbus-run-session) with AT-SPI, under Xvfb, the editor is a text object named
# "Text dokumentu" whose text is the document's, whose caret offset follows Ctrl+End and which announces a
# typed letter; the two boxes carry their names. Prints the accessible tree it read.
# Usage: accessibility_e2e.sh ZELKON. Exits 77 (skipped) when the bus or pyatspi cannot be had.
set -uo pipefail
zelkon=$1
here=$(dirname "$0")

skip() {
    echo "SKIP: $*"
    exit 77
}
command -v dbus-run-session >/dev/null || skip "dbus-run-session is missing (package dbus)"
[[ -x /usr/libexec/at-spi-bus-launcher ]] || skip "the AT-SPI bus is missing (package at-spi2-core)"
# The system Python: pyatspi comes as a Debian package.
python=/usr/bin/python3
"$python" -c "import pyatspi" 2>/dev/null || skip "pyatspi is missing (package python3-pyatspi)"

if [[ -z ${ZELKON_A11Y_SESSION:-} ]]; then
    # A private session bus for this test alone; the bus launcher and registry start on demand on it.
    ZELKON_A11Y_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

# shellcheck source=xvfb_lib.sh
source "$here/xvfb_lib.sh"
doc=$work/doc.txt
printf 'P\305\231\303\255li\305\241 \305\276lu\305\245ou\304\215k\303\275\r\n\tk\305\257\305\210 \303\272p\304\233l\r\nkonec' >"$doc"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
# The letter the test types has a key of its own, so that none is lost while xdotool would remap one.
map_keys "ž"
start_zelkon "$zelkon" "$doc"
window=$(wait_window "$doc") || exit 1
xdotool windowfocus --sync "$window"
"$python" "$here/accessibility_e2e.py" "$app_pid" "$window" || fail "the accessible view of the program is not right"
echo "PASS: the document, its caret and an edit read through the accessibility bus"
