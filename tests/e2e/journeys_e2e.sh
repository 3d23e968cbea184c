#!/usr/bin/env bash
# Whole journeys through the real program on a private Xvfb display at 96 DPI, driven only as a person
# would: typed text, key chords, clicks on the menu titles, the boxes and the button at their places, file
# dialogs answered by typing a path. Each checks window titles, pixels or the bytes of the files.
# Usage: journeys_e2e.sh ZELKON CLOSE_WINDOW JOURNEY
set -uo pipefail
zelkon=$1 closer=$2 journey=$3
# shellcheck source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"
cd "$work" || fail "no work dir"
doc=$work/doc.txt

# open DOC-CONTENT: writes $doc (printf format), starts the program with it and focuses the window.
open_doc() {
    printf "$1" >"$doc"
    start_zelkon "$zelkon" "$(app_path "$doc")"
    window=$(wait_window "$(app_path "$doc")") || exit 1
    xdotool windowfocus --sync "$window"
}

# The number of pixels of the search highlight's yellow background inside the window.
yellow_pixels() {
    import -window "$window" png:- 2>/dev/null |
        convert - -fill black +opaque '#FFFF00' -fill white -opaque '#FFFF00' -format '%[fx:round(mean*w*h)]' info:
}

case $journey in
    command_line)
        # A file named on the command line: title, text, and a save that writes it back with CR LF.
        open_doc 'alpha\nbeta\rgamma'
        xdotool key --delay 30 ctrl+s
        wait_bytes "$doc" 'alpha\r\nbeta\r\ngamma\r\n'
        ;;
    trailing_blanks_auto_indent)
        # Blanks typed at a line's end never reach the file; Return indents like the line above.
        open_doc ''
        xdotool type --delay 20 '    if x:   '
        xdotool key --delay 30 Return
        xdotool type --delay 20 'y = 1'
        xdotool key --delay 30 ctrl+s
        wait_bytes "$doc" '    if x:\r\n    y = 1\r\n'
        ;;
    ctrl_s_from_search_box)
        # Ctrl+S saves the document while the search box has the focus.
        open_doc 'one\n'
        xdotool key --delay 30 End
        xdotool type --delay 20 ' two'
        click_search_box "$window"
        xdotool type --delay 20 'tw'
        xdotool key --delay 30 ctrl+s
        wait_bytes "$doc" 'one two\r\n'
        ;;
    highlight_while_typing)
        # Every occurrence on screen, in any case, turns yellow as the search text is typed, and goes when
        # the text no longer occurs.
        open_doc 'needle hay needle\nhay\nNEEDLE\n'
        [[ $(yellow_pixels) -eq 0 ]] || fail "yellow before any search"
        click_search_box "$window"
        xdotool type --delay 20 'needle'
        wait_for 5 "the highlight" '(($(yellow_pixels) > 300))'
        # "nee" + "z" is nowhere in the text: nothing stays yellow.
        xdotool key --delay 20 BackSpace BackSpace BackSpace
        xdotool type --delay 20 'z'
        wait_for 5 "the highlight to go" '(($(yellow_pixels) == 0))'
        ;;
    replace_all_undo)
        # "Nahradit" replaces every occurrence in one step; Ctrl+Z in the editor takes it back whole.
        open_doc 'cat dog cat\nCAT\n'
        click_search_box "$window"
        xdotool type --delay 20 'cat'
        click_replace_box "$window"
        xdotool type --delay 20 'owl'
        click_nahradit "$window"
        xdotool key --delay 30 ctrl+s
        wait_bytes "$doc" 'owl dog owl\r\nowl\r\n'
        click_editor "$window"
        xdotool key --delay 30 ctrl+z ctrl+s
        wait_bytes "$doc" 'cat dog cat\r\nCAT\r\n'
        ;;
    diacritics)
        # "Odstraň diakritiku CZ" through the menu "Upravit", then Ctrl+S.
        open_doc 'Příliš žluťoučký kůň\nĎÁBELSKÉ ÓDY\n'
        menu "$window" upravit 2
        xdotool key --delay 30 ctrl+s
        wait_bytes "$doc" 'Prilis zlutoucky kun\r\nDABELSKE ODY\r\n'
        ;;
    save_as)
        # "Uložit jako": the dialog titled "Save file as" takes a typed path; the title follows it.
        open_doc 'text\n'
        mkdir -p "$work/out"
        menu "$window" soubor 3
        dialog=$(wait_window 'Save file as') || exit 1
        xdotool windowfocus --sync "$dialog"
        xdotool type --delay 10 "$(app_path "$work/out/copy")"
        xdotool key --delay 30 Return
        wait_bytes "$work/out/copy" 'text\r\n'
        wait_title "$window" "$(app_path "$work/out/copy")"
        ;;
    open_missing)
        # "Otevřít" with a path that does not exist: the error dialog, and after OK the document, the
        # title and the path are the old ones.
        open_doc 'keep me\n'
        menu "$window" soubor 1
        dialog=$(wait_window 'Open existing file') || exit 1
        xdotool windowfocus --sync "$dialog"
        xdotool type --delay 10 "$(app_path "$work/missing.txt")"
        xdotool key --delay 30 Return
        wait_for 5 "the error dialog" '(($(count_windows zelkon) == 1))'
        error=$(wait_window zelkon) || exit 1
        xdotool windowfocus --sync "$error"
        xdotool key --delay 30 Return
        wait_for 5 "the error dialog to close" '(($(count_windows zelkon) == 0))'
        wait_title "$window" "$(app_path "$doc")"
        # Under wine without a window manager the main window gets no keys after the error dialog closed
        # (neither focusing nor clicking it gives them back): the rest is for the native build.
        [[ -z $wine ]] || skip "open_missing: after the error dialog wine gives the window no keys (no window manager)"
        xdotool windowfocus --sync "$window"
        xdotool key --delay 30 ctrl+End
        xdotool type --delay 20 '!'
        xdotool key --delay 30 ctrl+s
        wait_bytes "$doc" 'keep me!\r\n'
        ;;
    directory_argument)
        # A folder as the argument: empty editor, title "zelkon"; Ctrl+S shows the create error, and OK
        # returns to the window.
        mkdir "$work/folder"
        start_zelkon "$zelkon" "$(app_path "$work/folder")"
        window=$(wait_window zelkon) || exit 1
        xdotool windowfocus --sync "$window"
        xdotool type --delay 20 'x'
        xdotool key --delay 30 ctrl+s
        wait_for 5 "the error dialog" '(($(count_windows zelkon) == 2))'
        error=$(xdotool search --onlyvisible --name '^zelkon$' | grep -vx "$window" | head -n1)
        xdotool windowfocus --sync "$error"
        xdotool key --delay 30 Return
        wait_for 5 "the error dialog to close" '(($(count_windows zelkon) == 1))'
        # One Ctrl+S, one error: the window takes input again (no second dialog blocks it), so the search
        # box highlights the typed x.
        click_search_box "$window"
        xdotool type --delay 20 'x'
        wait_for 5 "the highlight of x" '(($(yellow_pixels) > 0))'
        ((($(count_windows zelkon)) == 1)) || fail "a second error dialog"
        [[ -z $(ls -A "$work/folder") ]] || fail "something was written into the folder"
        "$closer" "$window" || fail "cannot send the close request"
        wait_exit 0
        ;;
    read_only_file)
        # A file the user may not write: Ctrl+S shows the create error, and the file keeps its bytes, owner
        # and mode, although the folder would take a new file in its place. Made writable, it saves. Root may
        # write any file, so under root the program runs as an ordinary user (an unused id, via setpriv).
        # wine runs a program only as the owner of its prefix, and shows a file without write permission as
        # read-only to everyone, root included: that is a different journey, not this one.
        [[ -z $wine ]] || skip "read_only_file: wine starts programs only as the wine prefix's owner"
        mine=$work/mine
        mkdir "$mine" "$work/home"
        doc=$mine/doc.txt
        printf 'keep\n' >"$doc"
        chmod 0444 "$doc"
        as_user=()
        if ((EUID == 0)); then
            chmod 0755 "$work"
            chown -R 4243:4243 "$mine" "$work/home"
            as_user=(setpriv --reuid=4243 --regid=4243 --clear-groups)
        fi
        before=$(stat -c '%u:%g %a' "$doc")
        start_zelkon "${as_user[@]}" env HOME="$work/home" "$zelkon" "$doc"
        window=$(wait_window "$doc") || exit 1
        xdotool windowfocus --sync "$window"
        xdotool type --delay 20 'x'
        xdotool key --delay 30 ctrl+s
        wait_for 5 "the error dialog" '(($(count_windows zelkon) == 1))'
        error=$(wait_window zelkon) || exit 1
        xdotool windowfocus --sync "$error"
        xdotool key --delay 30 Return
        wait_for 5 "the error dialog to close" '(($(count_windows zelkon) == 0))'
        file_is "$doc" 'keep\n' || fail "the read-only file changed: $(bytes_of "$doc")"
        [[ $(stat -c '%u:%g %a' "$doc") == "$before" ]] || fail "owner or mode changed: $(stat -c '%u:%g %a' "$doc")"
        [[ $(ls -A "$mine") == doc.txt ]] || fail "something was left beside the file: $(ls -A "$mine")"
        chmod 0644 "$doc"
        xdotool windowfocus --sync "$window"
        xdotool key --delay 30 ctrl+s
        wait_bytes "$doc" 'xkeep\r\n'
        ;;
    ukoncit_unsaved)
        # "Ukončit" with unsaved text ends the program at once with exit code 0; the file stays as it was.
        open_doc 'saved\n'
        xdotool type --delay 20 'unsaved'
        menu "$window" soubor 4
        wait_exit 0
        file_is "$doc" 'saved\n' || fail "the file changed: $(bytes_of "$doc")"
        ;;
    caret_column)
        # Down keeps the caret's column over a tab and wide characters; a column block made with Shift+Alt
        # whose left edge lies inside the text, then Ctrl+U, unindents its lines.
        open_doc 'abcdefgh\na\tb\n漢字ab\nabcdefgh\n    abcd\n    čřžý\n    ABCD\n'
        xdotool key --delay 30 Right Right Right Right Right Down Down Down
        xdotool type --delay 20 'X'
        xdotool key --delay 30 Down Home Right Right Right Right Right shift+alt+Down shift+alt+Down \
            shift+alt+Right shift+alt+Right ctrl+u ctrl+s
        wait_bytes "$doc" 'abcdefgh\r\na\tb\r\n漢字ab\r\nabcdeXfgh\r\n  abcd\r\n  čřžý\r\n  ABCD\r\n'
        ;;
    dash_names)
        # File names that begin with a dash open after "--" or as ./NAME, even one that Qt knows as its own
        # option (-reverse); "--version" after "--" is a file.
        for name in -reverse --version ./-y.txt; do
            printf '%s\n' "$name" >"./${name#./}"
            if [[ $name == ./* ]]; then start_zelkon "$zelkon" "$name"; else start_zelkon "$zelkon" -- "$name"; fi
            window=$(wait_window "$name") || exit 1
            ! grep -q 'první soubor' "$work/app.log" || fail "zelkon $name said: $(cat "$work/app.log")"
            xdotool windowfocus --sync "$window"
            xdotool key --delay 30 ctrl+s
            bytes="$name\r\n"
            [[ $bytes == -* ]] && bytes="\\055${bytes#-}"  # printf takes no format for an option
            wait_bytes "./${name#./}" "$bytes"
            "$closer" "$window" || fail "cannot send the close request"
            wait_exit 0
        done
        ;;
    extra_files)
        # Two files: the first opens, and one line on standard error says that the other is not used.
        printf 'first\n' >"$doc"
        start_zelkon "$zelkon" "$(app_path "$doc")" "$(app_path "$work/second.txt")"
        window=$(wait_window "$(app_path "$doc")") || exit 1
        [[ $(grep -c 'jen první soubor' "$work/app.log") == 1 ]] || fail "standard error: $(cat "$work/app.log")"
        xdotool windowfocus --sync "$window"
        xdotool key --delay 30 ctrl+s
        wait_bytes "$doc" 'first\r\n'
        [[ ! -e $work/second.txt ]] || fail "the second file was written"
        ;;
    czech_file_name)
        # A file with a Czech name and Czech text: the title shows the name, typed Czech text, a search that
        # finds a word with diacritics, "Nahradit", and Ctrl+S writes UTF-8 with CR LF.
        doc="$work/Příliš žluťoučký kůň.txt"
        map_keys 'češtinakůňžirafa'
        open_doc 'úpěl ďábelské ódy\nkůň\n'
        xdotool key --delay 30 ctrl+End
        xdotool type --delay 30 ' čeština'
        click_search_box "$window"
        xdotool type --delay 30 'kůň'
        click_replace_box "$window"
        xdotool type --delay 30 'žirafa'
        click_nahradit "$window"
        xdotool key --delay 30 ctrl+s
        wait_bytes "$doc" 'úpěl ďábelské ódy\r\nžirafa čeština\r\n'
        ;;
    *) fail "unknown journey $journey" ;;
esac
echo "PASS: $journey"
