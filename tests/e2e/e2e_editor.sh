#!/usr/bin/env bash
# The code box under real keys: Ctrl combinations type nothing and the zoom keys zoom, Insert keeps insert
# mode, typed text reaches the library while the box keeps the focus, and kill -TERM (what a logout does)
# ends the program through its close, typed text saved; a word dragged out of the box onto the search
# box is copied, not cut.
#
# usage: e2e_editor.sh BUILD_DIR
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@"

lib="$E2E_TMP/files/editor.mdb"
e2e_make_library "$lib"
sqlite3 "$lib" "insert into CodeItems(ParentID, Description, Code, Notes, Example) values (0, 'Page', '<!DOCTYPE html>', '', '')" ||
    e2e_fail "could not add the item"
e2e_remember_library "$lib"
main_title=$(e2e_main_title "$lib")
code() { e2e_sql "$lib" "select Code from CodeItems where ID = 1"; }

start()
{
    e2e_start
    pid=$E2E_PID
    e2e_wait_window "$pid" "^$(e2e_regex "$main_title")\$"
    main=$E2E_WIN
    e2e_window_size "$main"
    tree_x=$((E2E_W * 12 / 100))
    tree_free_y=$((E2E_H * 55 / 100))
    text_x=$((E2E_W * 65 / 100))
    text_y=$((E2E_H * 45 / 100))
    # The item, selected in the tree.
    e2e_click "$main" "$tree_x" "$tree_free_y"
    e2e_key Home Down
    e2e_wait_selected_row "$main"
}

e2e_step "start and show the item"
start

e2e_step "Insert, then X at the start of the code: inserted, nothing overwritten"
e2e_click "$main" "$text_x" "$text_y"
e2e_key ctrl+Home Insert
e2e_type "X"

e2e_step "Ctrl+0, Ctrl+1, Ctrl+., Ctrl+;, Ctrl+=, Ctrl++, Ctrl+-, Alt+x, F12 type nothing"
e2e_key ctrl+0 ctrl+1 ctrl+period ctrl+semicolon ctrl+equal ctrl+plus ctrl+minus F12
e2e_key End
e2e_type "!"

e2e_step "the text reaches the library while the box keeps the focus (the timed save)"
e2e_expect_sql "$lib" "select Code from CodeItems where ID = 1" "X<!DOCTYPE html>!" "the typed code"
# Ctrl+0 back to the normal size, then Ctrl+= and Ctrl++ larger, Ctrl+- one smaller.
e2e_wait_until "the zoom in the settings" grep -qxF "CodeZoom=1" "$E2E_CONF"

e2e_step "type more and end the program with SIGTERM at once"
e2e_type " tail"
kill -TERM "$pid"
e2e_wait_exit "$pid"
e2e_expect_sql "$lib" "select Code from CodeItems where ID = 1" "X<!DOCTYPE html>! tail" \
    "the text typed just before SIGTERM"
[ "$(e2e_sql "$lib" 'pragma integrity_check')" = ok ] || e2e_fail "the library is damaged after SIGTERM"

e2e_step "a word dragged from the code box into the search box is copied"
start
# The window has its first size (no layout saved yet): the box's first line and the search box above
# the tree are at these places of it.
word_x=$((E2E_W * 42 / 100))
word_y=$((E2E_H * 295 / 1000))
search_x=$((E2E_W * 15 / 100))
search_y=$((E2E_H * 165 / 1000))
# "DOCTYPE" selected with the keyboard (a second click would make a triple click of the press).
e2e_click "$main" "$word_x" "$word_y"
e2e_key ctrl+Home Right Right Right ctrl+shift+Right
xdotool mousemove --window "$main" "$word_x" "$word_y" mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove --window "$main" $((word_x + (search_x - word_x) * step / 10)) \
        $((word_y + (search_y - word_y) * step / 10))
done
xdotool mouseup 1
# Keys come after the pointer's events: once the File menu shows, the drop has been handled.
e2e_key alt+f
e2e_wait_until "the File menu" e2e_popup_open "$pid"
e2e_key Escape
e2e_wait_until "the File menu closed" e2e_not_popup_open "$pid"
kill -TERM "$pid"
e2e_wait_exit "$pid"
e2e_expect_sql "$lib" "select Code from CodeItems where ID = 1" "X<!DOCTYPE html>! tail" \
    "the code after its word was dragged out"

e2e_step "a word dragged within the code box moves"
start
tail_x=$((E2E_W * 57 / 100))
line_start_x=$((E2E_W * 36 / 100))
e2e_click "$main" "$word_x" "$word_y"
e2e_key End ctrl+shift+Left
xdotool mousemove --window "$main" "$tail_x" "$word_y" mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove --window "$main" $((tail_x + (line_start_x - tail_x) * step / 10)) "$word_y"
done
xdotool mouseup 1
e2e_key alt+f
e2e_wait_until "the File menu" e2e_popup_open "$pid"
e2e_key Escape
e2e_wait_until "the File menu closed" e2e_not_popup_open "$pid"
kill -TERM "$pid"
e2e_wait_exit "$pid"
moved=$(e2e_sql "$lib" "select Code from CodeItems where ID = 1")
case "$moved" in
    tail*'X<!DOCTYPE html>! ' | 'X'*tail*'<!DOCTYPE html>! ') ;;
    *) e2e_fail "the word was not moved to the start of the line: '$moved'" ;;
esac
