#!/bin/bash
# Pictures of the options dialog and the about box for the documentation, taken from the real
# program under a virtual X server:
#
#   tests/dialogs/screenshots.sh PATH_TO_TROVELLA OUTPUT_DIRECTORY
#
# Needs xvfb-run, xdotool and ImageMagick's import. There is no window manager, so the pictures show
# the dialogs' client areas without a title bar.
set -eu

program=$(realpath "${1:?usage: screenshots.sh PATH_TO_TROVELLA OUTPUT_DIRECTORY}")
out=$(realpath "${2:?usage: screenshots.sh PATH_TO_TROVELLA OUTPUT_DIRECTORY}")
if [ -z "${TROVELLA_SHOTS_INNER:-}" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    TROVELLA_SHOTS_INNER=1 TROVELLA_SHOTS_WORK="$work" xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$program" "$out"
    exit $?
fi

work=$TROVELLA_SHOTS_WORK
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
trap 'kill $pid 2>/dev/null || true' EXIT
main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Trovella Tool' | head -1)
sleep 1

shoot() { # keys to open the dialog, its caption, the picture, then the key that closes it
    xdotool windowfocus --sync "$main" 2>/dev/null || true
    xdotool key --clearmodifiers $1
    sleep 0.3
    xdotool key --clearmodifiers $2
    local dialog
    dialog=$(timeout 10 xdotool search --sync --onlyvisible --name "^$3\$" | head -1)
    sleep 0.7
    import -window "$dialog" "$4"
    xdotool key --clearmodifiers Escape
    sleep 0.3
}

shoot alt+v a "Trovella Options" "$out/options.png"
shoot alt+h a "About Trovella" "$out/about.png"
echo "wrote $out/options.png and $out/about.png"
