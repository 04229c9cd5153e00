#!/bin/bash
# Pictures of the options dialog and the about box for the documentation, taken from the real
# program under a virtual X server:
#
#   tests/dialogs/screenshots.sh PATH_TO_TROVELLA OUTPUT_DIRECTORY
#
# Needs Xvfb, xdotool and ImageMagick's import. There is no window manager, so the pictures show
# the dialogs' client areas without a title bar. Every wait is for what the screen shows.
set -eu

program=$(realpath "${1:?usage: screenshots.sh PATH_TO_TROVELLA OUTPUT_DIRECTORY}")
out=$(realpath "${2:?usage: screenshots.sh PATH_TO_TROVELLA OUTPUT_DIRECTORY}")
timeout=${E2E_TIMEOUT:-120}
source "$(dirname "$0")/../e2e/e2e_xserver.sh"

work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    e2e_xserver_stop
    rm -rf "$work"
}
trap cleanup EXIT

# wait_for DESCRIPTION COMMAND...: polls COMMAND until it succeeds; the time limit guards against a hang.
wait_for() {
    local what=$1 deadline=$((SECONDS + timeout))
    shift
    until "$@" >/dev/null 2>&1; do
        if [ $SECONDS -ge $deadline ]; then
            echo "waited ${timeout}s for: $what" >&2
            exit 1
        fi
        sleep 0.1
    done
}

e2e_xserver_start 1280x800x24
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/Trovella" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
"$(dirname "$program")/trovella_mklib" "$work/library.mdb" >/dev/null
cat >"$XDG_CONFIG_HOME/Trovella/Trovella.conf" <<CONF
[Settings]
LastDB=$work/library.mdb
CompactOnExit=False
BackupAtStart=False
SaveFormLayout=False
CONF

"$program" >"$work/program.log" 2>&1 &
pid=$!
window_named() { xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null | tail -1 | grep .; }
# A menu is a window of its own named only after the application.
menu_open() { local w; for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = Trovella ] && return 0; done; return 1; }
gone() { ! window_named "$1"; }
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] || { xdotool windowfocus "$1"; false; }; }
# The window has settled when two pictures of it in a row show the same.
settled() {
    import -window "$1" "rgb:$work/now" || return 1
    cmp -s "$work/now" "$work/last" 2>/dev/null && return 0
    mv "$work/now" "$work/last"
    false
}

wait_for "the main window" window_named '^Trovella Tool'
main=$(window_named '^Trovella Tool')

shoot() { # menu key, the entry's key, the dialog's caption, the picture
    wait_for "keyboard focus on the main window" has_focus "$main"
    xdotool key --clearmodifiers "$1"
    wait_for "the menu of $1" menu_open
    xdotool key --clearmodifiers "$2"
    wait_for "the dialog $3" window_named "^$3\$"
    local dialog
    dialog=$(window_named "^$3\$")
    rm -f "$work/last"
    wait_for "the dialog $3 drawn" settled "$dialog"
    import -window "$dialog" "$4"
    wait_for "keyboard focus on the dialog $3" has_focus "$dialog"
    xdotool key --clearmodifiers Escape
    wait_for "the dialog $3 to close" gone "^$3\$"
}

shoot alt+v a "Trovella Options" "$out/options.png"
shoot alt+h a "About Trovella" "$out/about.png"
echo "wrote $out/options.png and $out/about.png"
