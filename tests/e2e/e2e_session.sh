#!/usr/bin/env bash
# A person's session, with real keys and pointer events: open a library, add an item with Insert and
# type its description, type its code, notes and usage on their tabs, bookmark it, attach a file,
# export the library and import it under the item, drag an item under another, close with File > Exit,
# start again and find everything where it was, and see a second instance refused.
#
# usage: e2e_session.sh BUILD_DIR
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@"

lib="$E2E_TMP/files/session.mdb"
e2e_make_library "$lib"
e2e_remember_library "$lib"
main_title=$(e2e_main_title "$lib")
q() { e2e_sql "$lib" "$1"; }

e2e_step "start with the library named by LastDB"
e2e_start
first=$E2E_PID
e2e_wait_window "$first" "^$(e2e_regex "$main_title")\$"
main=$E2E_WIN
e2e_window_size "$main"
tree_x=$((E2E_W * 12 / 100))      # the left part of the window is the code tree
tree_free_y=$((E2E_H * 55 / 100)) # below the few rows of this session, still inside the tree
text_x=$((E2E_W * 65 / 100))      # the right part shows the text box or the file list
text_y=$((E2E_H * 45 / 100))

# A click on the tree's free space gives it the keyboard without changing its selection.
focus_tree()
{
    e2e_focus "$main"
    e2e_click "$main" "$tree_x" "$tree_free_y"
}

# The Edit menu as the tree's pop-up (a right click): its entries act on the selected node.
edit_menu()
{
    focus_tree
    e2e_click "$main" "$tree_x" "$tree_free_y" 3
    e2e_wait_until "the Edit pop-up menu" e2e_popup_open "$first"
    e2e_key "$1"
}

click_text_box()
{
    e2e_click "$main" "$text_x" "$text_y"
}

e2e_step "Insert on the root adds an item; its description is typed at once"
focus_tree
e2e_key Home Insert
e2e_type "Quick sort"
e2e_key Return
e2e_expect_sql "$lib" "select ID || '|' || ParentID || '|' || Description from CodeItems" "1|0|Quick sort" \
    "the new item with its typed description"

e2e_step "code, notes and usage typed on their tabs (Alt+S, Alt+N, Alt+U)"
code=$'void quickSort(int* a, int n)\n{\n\tpartition(a, n);\n}'
e2e_key alt+s
click_text_box
e2e_type "$code"
e2e_key alt+n # leaving the tab stores its text
click_text_box
e2e_type "Hoare partition, O(n log n) on average"
e2e_key alt+u
click_text_box
e2e_type "quickSort(values, count);"
e2e_key alt+s
# The box may store line breaks as CR LF; what counts is the text.
e2e_expect_sql "$lib" "select replace(Code, char(13), '') from CodeItems where ID = 1" "$code" "the code text"
e2e_expect_sql "$lib" "select Notes from CodeItems where ID = 1" "Hoare partition, O(n log n) on average" \
    "the notes"
e2e_expect_sql "$lib" "select Example from CodeItems where ID = 1" "quickSort(values, count);" "the usage text"

e2e_step "bookmark the item (Edit > BookMark Here, the Add Bookmark dialog, Alt+O)"
edit_menu b
e2e_wait_window "$first" '^Add Bookmark$'
e2e_type "Fast on average"
e2e_key alt+o
e2e_wait_window_gone "$first" '^Add Bookmark$'
e2e_expect_sql "$lib" "select CodeID || '|' || Description from Bookmarks" "1|Fast on average" "the bookmark"

e2e_step "attach a file on the Files tab (the list's pop-up menu, Qt's file dialog)"
attachment="$E2E_TMP/files/partition table.bin"
printf 'first line\r\n\0\001\002\377 bytes after a NUL\n' >"$attachment"
e2e_focus "$main"
e2e_show_files_tab "$first" "$main"
e2e_click "$main" "$text_x" "$text_y" 3
e2e_wait_until "the file list's pop-up menu" e2e_popup_open "$first"
e2e_key Down Return # "Add File"
e2e_wait_window "$first" '^Select A File To Import$'
e2e_type "$attachment"
e2e_key Return
e2e_wait_window_gone "$first" '^Select A File To Import$'
e2e_expect_sql "$lib" "select CodeID || '|' || Description || '|' || length(File) from CodeFiles" \
    "1|partition table.bin|$(stat -c %s "$attachment")" "the stored file"
e2e_expect_sql "$lib" "select hex(File) from CodeFiles" "$(e2e_hex "$attachment")" "the stored bytes"

e2e_step "export the whole library from the root"
exported="$E2E_TMP/files/all.trv"
focus_tree
e2e_key Home
edit_menu e
e2e_wait_window "$first" '^Export Data To File :$'
e2e_type "$exported"
e2e_key Return
e2e_wait_window_gone "$first" '^Export Data To File :$'
e2e_wait_until "the exchange file $exported" test -s "$exported"
[ "$(od -An -tu4 -N4 "$exported" | tr -d ' ')" = 1 ] || e2e_fail "the exchange file does not hold one record"

e2e_step "import it under the item"
focus_tree
e2e_key Home Down
edit_menu i
e2e_wait_window "$first" '^Import Data From File :$'
e2e_type "$exported"
e2e_key Return
e2e_wait_window "$first" '^Trovella Tool$' # "Successfully imported 1 Code snippets."
e2e_key Return
e2e_wait_window_gone "$first" '^Trovella Tool$'
e2e_expect_sql "$lib" "select ParentID || '|' || Description || '|' || Notes from CodeItems where ID = 2" \
    "1|Quick sort|Hoare partition, O(n log n) on average" "the imported item under the first"
e2e_expect_sql "$lib" "select count(*) from CodeFiles" 1 "files are not part of an exchange file"

e2e_step "drag an item under another"
focus_tree
e2e_key Home Insert
e2e_type "Merge sort"
e2e_key Return
e2e_expect_sql "$lib" "select ParentID || '|' || Description from CodeItems where ID = 3" "0|Merge sort" \
    "the second top-level item"
e2e_wait_selected_row "$main"
from_y=$E2E_ROW
# The tree keeps the root's children sorted: "Merge sort" comes before "Quick sort".
selection_moved_from() { [ "$(e2e_selected_row "$main")" != "$1" ]; }
selection_at() { [ "$(e2e_selected_row "$main")" = "$1" ]; }
e2e_key Down
e2e_wait_until "the selection to move down" selection_moved_from "$from_y"
e2e_wait_selected_row "$main"
to_y=$E2E_ROW
e2e_key Up
e2e_wait_until "the selection back on Merge sort" selection_at "$from_y"
xdotool mousemove --window "$main" "$tree_x" "$from_y" mousedown 1
for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$main" "$tree_x" $((from_y + (to_y - from_y) * step / 8))
done
# A person lets go once the row under the pointer lights up as the drop target.
e2e_wait_until "Quick sort lit as the drop target" e2e_row_lit "$main" "$to_y"
xdotool mouseup 1
e2e_expect_sql "$lib" "select ParentID from CodeItems where ID = 3" 1 "Merge sort moved under Quick sort"

e2e_step "move and size the window, close with File > Exit"
# No window manager runs here: the window is moved and sized the way one would do it for the user.
window_at()
{
    local g
    g=$(xdotool getwindowgeometry "$1")
    [[ $g == *"Position: $2 "* && $g == *"Geometry: $3"* ]]
}
# A request the program's own layout answers at the same moment can be undone: ask again until it holds.
place_window()
{
    window_at "$main" 60,40 900x600 && return 0
    xdotool windowmove "$main" 60 40 windowsize "$main" 900 600
    false
}
e2e_wait_until "the window at its new place" place_window
e2e_focus "$main"
e2e_key alt+f
e2e_wait_until "the File menu" e2e_popup_open "$first"
e2e_key e
e2e_wait_exit "$first"
[ "$(q 'pragma integrity_check')" = ok ] || e2e_fail "the library is damaged after exit"
[ ! -e "$E2E_TMP/prog/dbbackup.mdb" ] || e2e_fail "the compaction left dbbackup.mdb behind"
grep -qxF "LastDB=$lib" "$E2E_CONF" || e2e_fail "LastDB was not kept: $(cat "$E2E_CONF")"
grep -qxF "ViewBookMarks=True" "$E2E_CONF" || e2e_fail "the layout was not saved: $(cat "$E2E_CONF")"

e2e_step "start again: everything is where it was"
e2e_start
first=$E2E_PID
e2e_wait_window "$first" "^$(e2e_regex "$main_title")\$"
main=$E2E_WIN
e2e_wait_until "the window back where it was (60,40 900x600)" window_at "$main" 60,40 900x600
expected=$'1|0|Quick sort\n2|1|Quick sort\n3|1|Merge sort'
e2e_expect_sql "$lib" "select ID || '|' || ParentID || '|' || Description from CodeItems order by ID" \
    "$expected" "the items and their places"
e2e_expect_sql "$lib" "select replace(Code, char(13), '') from CodeItems where ID = 1" "$code" "the code"
e2e_expect_sql "$lib" "select count(*) from Bookmarks" 1 "the bookmark"
e2e_expect_sql "$lib" "select hex(File) from CodeFiles" "$(e2e_hex "$attachment")" "the stored file"
# The tree shows the three items: the root, Merge sort's new parent and its children fill four rows
# or more once the root is expanded; a selectable second top-level row is enough to see it was filled.
e2e_window_size "$main"
focus_tree
e2e_key Home Down
e2e_wait_selected_row "$main"

e2e_step "Ctrl+F and a word of the code: Return shows the item with the match selected, typing replaces it"
e2e_window_size "$main"
# What the details pane shows: a selected word there is drawn in the selection colour.
code_marked()
{
    "$E2E_BUILD/e2e_rowfinder" --marked "$main" $((E2E_W * 33 / 100)) $((E2E_H * 22 / 100)) \
        $((E2E_W * 62 / 100)) $((E2E_H * 40 / 100))
}
e2e_focus "$main"
e2e_key ctrl+f
e2e_type "partition"
# A Return pressed before the hits are in goes to the best hit once they come.
e2e_key Return
e2e_wait_until "the match selected in the code" code_marked
e2e_type "split"
e2e_key ctrl+f # the box loses the focus: what was typed is saved
e2e_expect_sql "$lib" "select count(*) from CodeItems where Code like '%split(a, n);%'" 1 \
    "the typed word in place of the match, in one of the two items that hold it"
e2e_key Escape

e2e_step "a second instance is refused and leaves the first alone"
e2e_start
second=$E2E_PID
e2e_wait_window "$second" '^Trovella Tool$' # "An Instance of the Trovella Tool is already Running"
e2e_key Return
e2e_wait_exit "$second"
e2e_alive "$first" || e2e_fail "the first instance ended"
e2e_title_is "$main" "$main_title" || e2e_fail "the first window's caption changed: $(e2e_title "$main")"

e2e_step "close again"
e2e_focus "$main"
e2e_key alt+f
e2e_wait_until "the File menu" e2e_popup_open "$first"
e2e_key e
e2e_wait_exit "$first"
[ "$(q 'select count(*) from CodeItems')" = 3 ] || e2e_fail "items lost at the second exit"
echo "e2e session passed"
