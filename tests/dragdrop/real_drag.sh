#!/bin/bash
# One real drag in the real program: real pointer events under a virtual X server move a code item
# under another, and the library file must show the new ParentID afterwards.
#
#   real_drag.sh PATH_TO_TROVELLA
#
# Skips (exit 0) when xvfb-run, xdotool, sqlite3 or ImageMagick (import, convert) is missing.
set -u

program=${1:?usage: real_drag.sh PATH_TO_TROVELLA}
if [ -z "${TROVELLA_REAL_DRAG_INNER:-}" ]; then
    for tool in xvfb-run xdotool sqlite3 import convert; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: $tool is not installed; the real drag needs xvfb-run, xdotool, sqlite3 and ImageMagick"
            exit 0
        fi
    done
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    export TROVELLA_REAL_DRAG_INNER=1 TROVELLA_REAL_DRAG_WORK="$work"
    xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$program"
    exit $?
fi

# --- inside the virtual X server ---
work=$TROVELLA_REAL_DRAG_WORK
mklib="$(dirname "$program")/trovella_mklib"
library="$work/library.mdb"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/Trovella" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

fail() {
    echo "FAIL: $*"
    [ -f "$work/program.log" ] && sed "s/^/  program: /" "$work/program.log"
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    exit 1
}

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
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Trovella Tool' 2>/dev/null | head -1)
[ -n "$window" ] || fail "the main window did not appear: $(cat "$work/program.log")"
eval "$(xdotool getwindowgeometry --shell "$window")" # X, Y, WIDTH, HEIGHT

# The selected root row is the first highlighted band in the tree's left margin: it gives the top of
# the rows and their height.
shot="$work/before.png"
find_root_row() {
    import -window root "$shot" || return 1
    convert "$shot" -crop "1x${HEIGHT}+$((X + 3))+${Y}" txt:- |
        awk -F'[ ,:()]+' 'NR > 1 { y = $2; r = $3; b = $5
            if (b > r + 60 && b > 120) { if (top == "") top = y; last = y }
            else if (top != "") { print top, last; exit } }'
}
# The window may still be drawing its first frame on a busy machine.
for attempt in $(seq 1 20); do
    read -r band_top band_end < <(find_root_row) && [ -n "${band_top:-}" ] && break
    sleep 0.5
done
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

xdotool mousemove "$x" "$sy"
sleep 0.3
xdotool mousedown 1
sleep 0.2
# The first move with the button held starts the drag; the rest carry it to the target.
steps=12
for i in $(seq 1 $steps); do
    xdotool mousemove "$x" $((sy + (ty - sy) * i / steps))
    sleep 0.05
done
sleep 0.4
xdotool mouseup 1
for attempt in $(seq 1 20); do
    moved=$(sqlite3 -cmd ".timeout 5000" "$library" "select ParentID from CodeItems where ID = $source_row")
    [ "$moved" = "$target_row" ] && break
    sleep 0.25
done
others=$(sqlite3 -cmd ".timeout 5000" "$library" "select count(*) from CodeItems where ParentID <> 0 and ID <> $source_row")
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ "$moved" = "$target_row" ] || fail "ParentID of item $source_row is '$moved', expected $target_row"
[ "$others" = "0" ] || fail "$others other item(s) changed their parent"
echo "PASS: item $source_row now has ParentID $moved"
