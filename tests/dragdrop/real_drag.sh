#!/bin/bash
# One real drag in the real program: real pointer events under a virtual X server move a code item
# under another, and the library file must show the new ParentID afterwards.
#
#   real_drag.sh PATH_TO_TROVELLA
#
# Skips (exit 0) when Xvfb, xdotool, sqlite3 or ImageMagick (import, convert) is missing. Every wait is
# for what a person would see (the window, the highlighted rows, the moved item); the time limit only
# guards against a hang.
set -u

program=${1:?usage: real_drag.sh PATH_TO_TROVELLA}
for tool in Xvfb xdotool sqlite3 import convert; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed; the real drag needs Xvfb, xdotool, sqlite3 and ImageMagick"
        exit 0
    fi
done
build=$(dirname "$program")
rowfinder="$build/e2e_rowfinder"
[ -x "$rowfinder" ] || { echo "FAIL: no e2e_rowfinder beside $program"; exit 1; }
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

fail() {
    echo "FAIL: $*"
    [ -f "$work/program.log" ] && sed "s/^/  program: /" "$work/program.log"
    exit 1
}

# wait_for DESCRIPTION COMMAND...: polls COMMAND until it succeeds.
wait_for() {
    local what=$1 deadline=$((SECONDS + timeout))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || fail "waited ${timeout}s for: $what"
        sleep 0.1
    done
}

e2e_xserver_start 1280x800x24 || fail "no X server"
mklib="$build/trovella_mklib"
library="$work/library.mdb"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/Trovella" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

"$mklib" "$library" >/dev/null || fail "could not make the library with $mklib"
# Thirty top-level items "Item 01" .. "Item 30" (IDs 1..30), shown sorted by caption, so row n of the
# tree below the root holds the item with ID n.
{
    echo "begin;"
    for i in $(seq 1 30); do
        printf "insert into CodeItems (ID, ParentID, Description, Code, Notes, Example) values (%d, 0, 'Item %02d', '', '', '');\n" "$i" "$i"
    done
    echo "commit;"
} | sqlite3 "$library" || fail "could not fill the library"

# A known place and size (twips), no bookmarks pane, nothing done to the library at exit.
cat >"$XDG_CONFIG_HOME/Trovella/Trovella.conf" <<CONF
[Settings]
LastDB=$library
MainLeft=1500
MainTop=1500
MainWidth=12000
MainHeight=10500
TreeWidth=3600
ViewBookMarks=False
CompactOnExit=False
BackupAtStart=False
SaveFormLayout=False
CONF

"$program" >"$work/program.log" 2>&1 &
pid=$!
main_window() { xdotool search --all --onlyvisible --pid "$pid" --name '^Trovella Tool' 2>/dev/null | head -1 | grep .; }
wait_for "the main window" main_window
window=$(main_window)
eval "$(xdotool getwindowgeometry --shell "$window")" # X, Y, WIDTH, HEIGHT

# The selected root row is the first highlighted band in the tree's left margin: it gives the top of
# the rows and their height. The window may still be drawing its first frame on a busy machine.
shot="$work/before.png"
find_root_row() {
    import -window root "$shot" || return 1
    convert "$shot" -crop "1x${HEIGHT}+$((X + 3))+${Y}" txt:- |
        awk -F'[ ,:()]+' 'NR > 1 { y = $2; r = $3; b = $5
            if (b > r + 60 && b > 120) { if (top == "") top = y; last = y }
            else if (top != "") { print top, last; exit } }' | grep .
}
wait_for "the selected root row of the tree" find_root_row
read -r band_top band_end < <(find_root_row)
[ -n "${band_top:-}" ] || fail "could not find the selected root row of the tree"
row_height=$((band_end - band_top + 1))
root_centre=$((Y + band_top + row_height / 2))
row_y() { echo $((root_centre + $1 * row_height)); }
x=$((X + 90))
source_row=20
target_row=5
sy=$(row_y $source_row)
ty=$(row_y $target_row)
echo "tree rows ${row_height}px from y=$((Y + band_top)); dragging row $source_row (y=$sy) onto row $target_row (y=$ty)"

# row_lit SCREEN-Y: the tree row there is highlighted (selected, or lit as the drop target).
row_lit() { "$rowfinder" --lit $(($1 - Y)) "$window" 3 0 36 "$HEIGHT"; }

xdotool mousemove "$x" "$sy"
xdotool mousedown 1
# The press selects the row under the pointer: the drag starts from there.
wait_for "the pressed row $source_row selected" row_lit "$sy"
# The first move with the button held starts the drag; the rest carry it to the target.
steps=12
for i in $(seq 1 $steps); do
    xdotool mousemove "$x" $((sy + (ty - sy) * i / steps))
done
# A person lets go once the row under the pointer lights up as the drop target.
wait_for "row $target_row lit as the drop target" row_lit "$ty"
xdotool mouseup 1
moved_to_target() {
    moved=$(sqlite3 -cmd ".timeout 60000" "$library" "select ParentID from CodeItems where ID = $source_row")
    [ "$moved" = "$target_row" ]
}
wait_for "item $source_row under item $target_row in the library" moved_to_target
moved_to_target
others=$(sqlite3 -cmd ".timeout 60000" "$library" "select count(*) from CodeItems where ParentID <> 0 and ID <> $source_row")
[ "$others" = "0" ] || fail "$others other item(s) changed their parent"
echo "PASS: item $source_row now has ParentID $moved"
