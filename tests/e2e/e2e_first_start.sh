#!/usr/bin/env bash
# The first start of a person who has never run the program: no settings at all. Beside a program
# whose build made the empty default library, that library opens; beside a program without one, the
# first start makes it. "LastDB" is written at once, and closing writes the layout and the options.
#
# usage: e2e_first_start.sh BUILD_DIR
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@"

default_lib="$E2E_TMP/prog/Trovella.mdb"
main_title=$(e2e_main_title "$default_lib")

close_with_exit()
{
    e2e_focus "$1"
    e2e_key alt+f
    e2e_wait_until "the File menu" e2e_popup_open "$2"
    e2e_key e
    e2e_wait_exit "$2"
}

e2e_step "first start beside the library the build made"
e2e_make_library "$default_lib"
e2e_start
e2e_wait_window "$E2E_PID" "^$(e2e_regex "$main_title")\$"
e2e_wait_until "LastDB written at once" grep -qxF "LastDB=$default_lib" "$E2E_CONF"
close_with_exit "$E2E_WIN" "$E2E_PID"
for key in MainLeft MainTop MainWidth MainHeight TreeWidth; do
    grep -qE "^$key=[0-9]+(\.[0-9]+)?\$" "$E2E_CONF" || e2e_fail "no $key saved at exit: $(cat "$E2E_CONF")"
done
for line in ViewBookMarks=True CompactOnExit=True BackupAtStart=False SaveFormLayout=True; do
    grep -qxF "$line" "$E2E_CONF" || e2e_fail "'$line' not saved at exit: $(cat "$E2E_CONF")"
done
[ ! -e "$E2E_TMP/prog/codebackup.mdb" ] || e2e_fail "a backup was made although the option is off"

e2e_step "first start beside a program without a library: the empty default library is made"
rm -f "$default_lib" "$E2E_CONF"
e2e_start
pid=$E2E_PID
deadline=$((SECONDS + E2E_TIMEOUT))
until e2e_find_window "$pid" "^$(e2e_regex "$main_title")\$" >/dev/null; do
    if e2e_find_window "$pid" '^Select a Trovella Database$' >/dev/null; then
        e2e_fail "the first start asks for a library instead of making the default one at $default_lib"
    fi
    [ $SECONDS -lt $deadline ] || e2e_fail "no main window with the default library"
    sleep 0.1
done
main=$(e2e_find_window "$pid" "^$(e2e_regex "$main_title")\$")
# The library's four tables, and the search index the program keeps beside them.
tables=$(e2e_sql "$default_lib" "select lower(name) from sqlite_master where type = 'table' and name not like 'sqlite_%' and name not like 'CodeSearch%' order by 1" | tr '\n' ' ')
[ "$tables" = "bookmarks codedbversion codefiles codeitems " ] || e2e_fail "tables of the new library: $tables"
e2e_sql_is "$default_lib" "select count(*) from sqlite_master where name = 'CodeSearchText'" 1 ||
    e2e_fail "the new library has no search index"
[ "$(e2e_sql "$default_lib" 'select count(*) from CodeItems')" = 0 ] || e2e_fail "the new library has items"
close_with_exit "$main" "$pid"
echo "e2e first start passed"
