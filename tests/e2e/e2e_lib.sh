# Helpers for the end-to-end scenarios: each scenario runs the built program in its own X server
# (Xvfb on a free display, e2e_xserver.sh), with its own settings, data and runtime folders, and drives
# it with xdotool as a person would: keys and pointer events into the focused window. Source this file,
# then call e2e_init.
#
# Every wait is for something a person would see: a window, a text, a highlighted row, a file. The
# time limit is a guard against a hang, not the way to pass: a busy machine may take long for anything.

set -euo pipefail

E2E_TIMEOUT=${E2E_TIMEOUT:-120} # seconds; only a guard against a hang
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$E2E_DIR/e2e_xserver.sh"

e2e_skip()
{
    echo "skipped: $*"
    exit 0
}

e2e_fail()
{
    echo "FAIL: $*" >&2
    e2e_dump_state >&2 || true
    exit 1
}

e2e_step()
{
    echo "-- $*"
}

# e2e_init BUILD_DIR: checks the tools, makes the scenario's folders and starts its own X server.
e2e_init()
{
    E2E_BUILD=$(cd "$1" && pwd)
    shift
    for tool in Xvfb xdotool sqlite3; do
        command -v "$tool" >/dev/null || e2e_skip "$tool is not installed (scripts/install-deps.sh installs it)"
    done
    [ -x "$E2E_BUILD/trovella" ] || e2e_fail "no program at $E2E_BUILD/trovella"
    [ -x "$E2E_BUILD/trovella_mklib" ] || e2e_fail "no trovella_mklib at $E2E_BUILD"
    [ -x "$E2E_BUILD/e2e_rowfinder" ] || e2e_fail "no e2e_rowfinder at $E2E_BUILD"
    e2e_setup
    e2e_xserver_start "${E2E_SCREEN:-1280x800x24}" || e2e_fail "no X server"
}

# Own folders for everything the program keeps per user; a copy of the program in a folder of its own,
# so that its default library beside it is this scenario's and never the build tree's.
e2e_setup()
{
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/trovella-e2e.XXXXXX")
    mkdir -p "$E2E_TMP"/{home,config,data,runtime,prog,files}
    chmod 700 "$E2E_TMP/runtime"
    export HOME="$E2E_TMP/home"
    export XDG_CONFIG_HOME="$E2E_TMP/config"
    export XDG_DATA_HOME="$E2E_TMP/data"
    export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
    export QT_QPA_PLATFORM=xcb
    export QT_QPA_PLATFORMTHEME= # no desktop portal: Qt's own file dialog
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_TMP/no-bus"
    export LC_ALL=C.UTF-8
    unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
    # The program and the window program it starts, side by side as a build leaves them.
    cp "$E2E_BUILD/trovella" "$E2E_BUILD/trovella-window" "$E2E_TMP/prog/"
    E2E_PROG="$E2E_TMP/prog/trovella"
    E2E_CONF="$XDG_CONFIG_HOME/Trovella/Trovella.conf"
    E2E_PIDS=()
    E2E_RUN=0
    trap e2e_cleanup EXIT
}

e2e_cleanup()
{
    local pid
    for pid in "${E2E_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${E2E_PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    e2e_xserver_stop
    [ -n "${E2E_KEEP:-}" ] && echo "kept $E2E_TMP" && return
    rm -rf "$E2E_TMP"
}

e2e_dump_state()
{
    echo "windows on the display:"
    local w
    for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
        echo "  $w '$(xdotool getwindowname "$w" 2>/dev/null)'"
    done
    local f
    for f in "$E2E_TMP"/log.*; do
        [ -s "$f" ] && echo "$f:" && tail -n 30 "$f"
    done
    if [ -n "${E2E_SHOTS:-}" ] && command -v import >/dev/null; then
        import -window root "$E2E_SHOTS/failure-$(date +%s).png" 2>/dev/null || true
    fi
}

# e2e_wait_until [-t SECONDS] DESCRIPTION COMMAND...: polls COMMAND every 0.1 s until it succeeds.
e2e_wait_until()
{
    local timeout=$E2E_TIMEOUT
    if [ "$1" = "-t" ]; then
        timeout=$2
        shift 2
    fi
    local what=$1
    shift
    local deadline=$((SECONDS + timeout))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || e2e_fail "waited ${timeout}s for: $what"
        sleep 0.1
    done
}


# Library and settings ---------------------------------------------------------------------------

# e2e_make_library PATH: an empty library made the way the build makes the default one.
e2e_make_library()
{
    "$E2E_BUILD/trovella_mklib" "$1" || e2e_fail "trovella_mklib $1"
}

# e2e_remember_library PATH: "LastDB" in [Settings], as the open-library command leaves it.
e2e_remember_library()
{
    mkdir -p "$(dirname "$E2E_CONF")"
    printf '[Settings]\nLastDB=%s\n' "$1" >"$E2E_CONF"
}

# e2e_sql DB STATEMENT: what a person sees with the sqlite3 shell (read-only, waits out a write lock).
e2e_sql()
{
    sqlite3 -batch -noheader -readonly -cmd '.timeout 60000' "$1" "$2"
}

e2e_sql_is()
{
    [ "$(e2e_sql "$1" "$2")" = "$3" ]
}

# e2e_expect_sql DB STATEMENT EXPECTED DESCRIPTION: waits until the statement gives EXPECTED.
e2e_expect_sql()
{
    local deadline=$((SECONDS + E2E_TIMEOUT)) got
    while :; do
        got=$(e2e_sql "$1" "$2" 2>&1) || true
        [ "$got" = "$3" ] && return 0
        [ $SECONDS -lt $deadline ] || e2e_fail "$4: sqlite '$2' gave '$got', expected '$3'"
        sleep 0.1
    done
}

# The program --------------------------------------------------------------------------------------

# e2e_start: starts the program (the copy beside its own default library); sets E2E_PID.
e2e_start()
{
    E2E_RUN=$((E2E_RUN + 1))
    "$E2E_PROG" >"$E2E_TMP/log.$E2E_RUN" 2>&1 &
    E2E_PID=$!
    E2E_PIDS+=("$E2E_PID")
}

e2e_alive()
{
    kill -0 "$1" 2>/dev/null
}

# e2e_find_window PID TITLE-REGEX: the id of a visible window of that process with that title.
e2e_find_window()
{
    local w
    w=$(xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | tail -n 1) || return 1
    [ -n "$w" ] && echo "$w"
}

# e2e_wait_window PID TITLE-REGEX: waits for the window, gives it the keyboard, sets E2E_WIN.
e2e_wait_window()
{
    local pid=$1 title=$2
    e2e_wait_until "a window '$title' of process $pid" e2e_find_window "$pid" "$title"
    E2E_WIN=$(e2e_find_window "$pid" "$title")
    e2e_focus "$E2E_WIN"
}

e2e_window_gone()
{
    ! e2e_find_window "$1" "$2"
}

e2e_wait_window_gone()
{
    e2e_wait_until "window '$2' of process $1 to close" e2e_window_gone "$1" "$2"
}

# The window under the keyboard, as the X server has it (no window manager runs here).
e2e_has_focus()
{
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}

e2e_focus()
{
    e2e_wait_until "keyboard focus on window $1" e2e_try_focus "$1"
}

e2e_try_focus()
{
    e2e_has_focus "$1" && return 0
    xdotool windowfocus "$1" 2>/dev/null || true
    e2e_has_focus "$1"
}

e2e_title()
{
    xdotool getwindowname "$1" 2>/dev/null
}

e2e_title_is()
{
    [ "$(e2e_title "$1")" = "$2" ]
}

# e2e_key KEY...: real key presses (XTEST) into the focused window.
e2e_key()
{
    xdotool key --clearmodifiers --delay 60 "$@"
}

# e2e_type TEXT: types TEXT; a line break is the Return key (xdotool would send a Linefeed key).
e2e_type()
{
    local rest=$1 line
    while :; do
        line=${rest%%$'\n'*}
        [ -n "$line" ] && xdotool type --clearmodifiers --delay 15 -- "$line"
        [ "$line" = "$rest" ] && break
        rest=${rest#*$'\n'}
        xdotool key --clearmodifiers Return
    done
}

# e2e_click WIN X Y [BUTTON]: a click at a point of the window, in pixels from its top left corner.
e2e_click()
{
    xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"
}

# e2e_window_size WIN: sets E2E_W and E2E_H.
e2e_window_size()
{
    eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"
    E2E_W=$WIDTH
    E2E_H=$HEIGHT
}

# e2e_wait_exit PID: waits for the process to end and checks it ended normally.
e2e_wait_exit()
{
    e2e_wait_until "process $1 to end" e2e_not_alive "$1"
    local rc=0
    wait "$1" || rc=$?
    [ "$rc" -eq 0 ] || e2e_fail "process $1 ended with status $rc"
}

e2e_not_alive()
{
    ! e2e_alive "$1"
}

# e2e_regex TEXT: TEXT as a regular expression that matches only itself (for window titles).
e2e_regex()
{
    sed 's/[][\.*^$+?(){}|/]/\\&/g' <<<"$1"
}

# e2e_main_title LIBRARY: the caption of the main window with that library open.
e2e_main_title()
{
    echo "Trovella Tool ($1 - DB Version 2.0.0)"
}

# e2e_popup_open PID: a menu of the program is open: a window of its own whose only name is the one
# the toolkit gives it from the application ("Trovella").
e2e_popup_open()
{
    local w
    for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = Trovella ] && return 0
    done
    return 1
}

# e2e_files_tab_shown WIN: the right end of the details pane's heading, below the toolbar, shows the
# picture of the Files tab: a blue folder, where the code tab's picture has no blue at all.
e2e_files_tab_shown()
{
    local WIDTH HEIGHT scale=${QT_SCALE_FACTOR:-1}
    scale=${scale%%.*}
    eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"
    "$E2E_BUILD/e2e_rowfinder" --blue "$1" $((WIDTH - 60 * scale)) $((40 * scale)) $((59 * scale)) $((60 * scale))
}

# e2e_show_files_tab PID WIN: Alt+I on the main window shows the Files tab ("F&iles"; Alt+E is the Edit
# menu's alone).
e2e_show_files_tab()
{
    e2e_files_tab_shown "$2" && return 0
    e2e_key alt+i
    e2e_wait_until "the Files tab after Alt+I" e2e_files_tab_shown "$2"
    ! e2e_popup_open "$1" || e2e_fail "Alt+I opened a menu"
}

e2e_not_popup_open()
{
    ! e2e_popup_open "$1"
}

# e2e_selected_row WIN: the middle y (window pixels) of the highlighted row of the code tree, seen in
# the left margin of the tree where nothing but the selection has the highlight colour.
e2e_selected_row()
{
    "$E2E_BUILD/e2e_rowfinder" "$1" 3 50 36 $((E2E_H * 6 / 10 - 50))
}

# e2e_wait_selected_row WIN: waits until the tree shows a highlighted row; sets E2E_ROW.
e2e_wait_selected_row()
{
    e2e_wait_until "a highlighted row in the code tree" e2e_selected_row "$1"
    E2E_ROW=$(e2e_selected_row "$1")
}

# e2e_row_lit WIN Y: the tree row at window y Y is highlighted (selected or the drop target), whatever
# other rows are.
e2e_row_lit()
{
    "$E2E_BUILD/e2e_rowfinder" --lit "$2" "$1" 3 50 36 $((E2E_H * 6 / 10 - 50))
}

# e2e_hex FILE: the bytes of a file as sqlite3's hex() shows a blob.
e2e_hex()
{
    od -An -v -tx1 "$1" | tr -d ' \n' | tr 'a-f' 'A-F'
}
