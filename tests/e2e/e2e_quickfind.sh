#!/usr/bin/env bash
# The quick-find window and the command line beside a running window, with real keys: --quick reaches
# the running program, Enter copies the hit's code to the clipboard (which keeps it after the window
# closed), Escape closes, Ctrl+Enter shows the item in the main window; `add` through the window; an
# exchange file handed over is offered for import; a file that is no library is told on stderr, exit 2,
# and the open library stays.
#
# usage: e2e_quickfind.sh BUILD_DIR
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@"
[ -x "$E2E_BUILD/e2e_clipboard" ] || e2e_fail "no e2e_clipboard at $E2E_BUILD"

lib="$E2E_TMP/files/lib.mdb"
e2e_make_library "$lib"
sqlite3 "$lib" "insert into CodeItems (ID, ParentID, Description, Code, Notes, Example) values
    (1, 0, 'Shell', 'echo hello', '', ''), (2, 1, 'Loops', 'for i in 1 2; do echo \$i; done', '', ''),
    (3, 0, 'C', 'printf(\"quick\");', '', '')"
e2e_remember_library "$lib"
main_title=$(e2e_main_title "$lib")

clipboard_is()
{
    [ "$("$E2E_BUILD/e2e_clipboard")" = "$1" ]
}

quick()
{
    "$E2E_PROG" --quick >"$E2E_TMP/quick.out" 2>&1 || e2e_fail "--quick: $(cat "$E2E_TMP/quick.out")"
    e2e_wait_window "$E2E_PID" "^Quick Find - Trovella Tool\$"
    quick_win=$E2E_WIN
    e2e_focus "$quick_win"
}

e2e_step "the main window"
e2e_start
main_pid=$E2E_PID
e2e_wait_window "$main_pid" "^$(e2e_regex "$main_title")\$"
main_win=$E2E_WIN

e2e_step "--quick reaches the running program; Enter copies and closes"
quick
e2e_type "quick"
e2e_key Return
e2e_wait_window_gone "$main_pid" "^Quick Find - Trovella Tool\$"
e2e_wait_until "the code on the clipboard" clipboard_is 'printf("quick");'
e2e_alive "$main_pid" || e2e_fail "the program ended with the quick-find window"

e2e_step "Escape closes without copying"
quick
e2e_type "hello"
e2e_key Escape
e2e_wait_window_gone "$main_pid" "^Quick Find - Trovella Tool\$"
clipboard_is 'printf("quick");' || e2e_fail "Escape changed the clipboard"

e2e_step "Ctrl+Enter shows the item in the main window"
quick
e2e_type "done"
e2e_key ctrl+Return
e2e_wait_window_gone "$main_pid" "^Quick Find - Trovella Tool\$"
e2e_wait_until "the main window in front" e2e_has_focus "$main_win"

e2e_step "add through the running window"
printf 'ls -la\n' | "$E2E_PROG" add --into Shell --name "Listing" >"$E2E_TMP/add.out" 2>&1 ||
    e2e_fail "add: $(cat "$E2E_TMP/add.out")"
id=$(cat "$E2E_TMP/add.out")
e2e_expect_sql "$lib" "select Description || ':' || ParentID from CodeItems where ID = $id" "Listing:1"

e2e_step "a file that is no library: stderr, exit 2, the library stays open"
printf '%%PDF-1.4\n' >"$E2E_TMP/files/paper.pdf"
rc=0
"$E2E_PROG" "$E2E_TMP/files/paper.pdf" >"$E2E_TMP/pdf.out" 2>"$E2E_TMP/pdf.err" || rc=$?
[ "$rc" = 2 ] || e2e_fail "exit $rc for a PDF"
[ "$(wc -l <"$E2E_TMP/pdf.err")" = 1 ] || e2e_fail "not one line on stderr: $(cat "$E2E_TMP/pdf.err")"
e2e_title_is "$main_win" "$main_title" || e2e_fail "the caption changed: $(e2e_title "$main_win")"
grep -qxF "LastDB=$lib" "$E2E_CONF" || e2e_fail "LastDB changed: $(cat "$E2E_CONF")"

e2e_step "an exchange file handed over is offered for import"
"$E2E_PROG" export --from Shell "$E2E_TMP/files/shell.trv" || e2e_fail "export"
"$E2E_PROG" "$E2E_TMP/files/shell.trv" || e2e_fail "handing over the exchange file"
e2e_wait_window "$main_pid" "^Trovella Tool\$"
e2e_focus "$E2E_WIN"
e2e_key Return
e2e_expect_sql "$lib" "select count(*) from CodeItems" 7

e2e_step "quit"
e2e_focus "$main_win"
e2e_key alt+f
e2e_wait_until "the File menu" e2e_popup_open "$main_pid"
e2e_key e
e2e_wait_exit "$main_pid"
echo "quick find passed"
