#!/usr/bin/env bash
# Builds the Debian package of a build tree, checks what it holds, unpacks it and starts the unpacked
# program from a directory it cannot write: its default library must then be made, empty, in the
# per-user data directory, and nothing may be written beside the program.
#
# usage: package_deb.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
skip() { echo "skipped: $*"; exit 0; }
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in cpack dpkg-deb dpkg-shlibdeps file sqlite3; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
done
[ -x "$build/trovella" ] || fail "no program at $build/trovella"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/trovella-deb.XXXXXX")
pid=""
cleanup()
{
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    chmod -R u+w "$tmp" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

echo "-- cpack"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log"; fail "cpack"; }
debs=("$tmp"/out/trovella_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no trovella_*.deb: $(ls "$tmp/out")"
deb=${debs[0]}
echo "   $(basename "$deb")"

echo "-- control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = trovella ] || fail "Package: $(field Package)"
[ "$(field Version)" = 2.0.0 ] || fail "Version: $(field Version)"
[ "$(field Section)" = devel ] || fail "Section: $(field Section)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ "$(field Maintainer)" = "Trovella Tool developers <developers@trovella.example.org>" ] ||
    fail "Maintainer: $(field Maintainer)"
depends=$(field Depends)
echo "   Depends: $depends"
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libqscintilla2-qt6-15 libsqlite3-0 libc6; do
    tr ',|' '\n\n' <<<"$depends" | awk '{print $1}' | grep -qxF "$lib" ||
        fail "Depends has no $lib (dpkg-shlibdeps should find it)"
done

echo "-- contents"
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./||; s|/$||' | grep -v '^$' | sort >"$tmp/contents"
{
    printf '%s\n' usr usr/bin usr/bin/trovella usr/share usr/share/applications \
        usr/share/applications/trovella.desktop usr/share/icons usr/share/icons/hicolor
    for size in 16 32 48 64 128 256; do
        printf '%s\n' "usr/share/icons/hicolor/${size}x$size" "usr/share/icons/hicolor/${size}x$size/apps" \
            "usr/share/icons/hicolor/${size}x$size/apps/trovella.png"
    done
} | sort >"$tmp/expected"
diff -u "$tmp/expected" "$tmp/contents" || fail "the package holds other files than the program needs"

echo "-- unpack"
root="$tmp/root"
dpkg-deb -x "$deb" "$root"
for size in 16 32 48 64 128 256; do
    png="$root/usr/share/icons/hicolor/${size}x$size/apps/trovella.png"
    file -b "$png" | grep -q "PNG image data, $size x $size" || fail "$png: $(file -b "$png")"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/trovella.desktop" || fail "desktop entry"
fi
desktop="$root/usr/share/applications/trovella.desktop"
for line in Type=Application "Name=Trovella Tool" Exec=trovella Icon=trovella Categories=Development\; \
    Terminal=false; do
    grep -qxF "$line" "$desktop" || fail "desktop entry lacks '$line'"
done
file -b "$root/usr/bin/trovella" | grep -q 'ELF.*executable' || fail "usr/bin/trovella is no executable"
file -b "$root/usr/bin/trovella" | grep -q 'not stripped' && fail "usr/bin/trovella is not stripped"
if ldd "$root/usr/bin/trovella" | grep -q 'not found'; then
    ldd "$root/usr/bin/trovella"
    fail "the unpacked program misses libraries"
fi

echo "-- first start of the unpacked program from a directory it cannot write"
mkdir -p "$tmp"/{home,config,data,runtime}
chmod 700 "$tmp/runtime"
chmod -R a-w "$root"
bindir="$root/usr/bin"
ls -A "$bindir" >"$tmp/bindir.before"

# chmod stops a normal user. Root (as in CI) writes anywhere whatever the modes say, so there the
# directory is made read-only with a read-only bind mount in a private mount namespace, which root
# respects too (EROFS); without the right to mount, the program runs as the unprivileged user nobody.
runner=()
if [ "$(id -u)" -eq 0 ]; then
    if unshare --mount --propagation private true 2>/dev/null; then
        runner=(unshare --mount --propagation private -- sh -c \
            'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" "$1" && shift && exec "$@"' sh "$bindir")
        echo "   as root, the program directory bind-mounted read-only"
    elif command -v setpriv >/dev/null; then
        chmod 755 "$tmp"
        chown -R 65534:65534 "$tmp"/{home,config,data,runtime}
        runner=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
        echo "   as root without mounting, the program runs as nobody"
    else
        skip "running as root with neither a mount namespace nor setpriv: cannot make the directory read-only"
    fi
fi

env -i PATH=/usr/bin:/bin HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" \
    XDG_RUNTIME_DIR="$tmp/runtime" QT_QPA_PLATFORM=offscreen QT_QPA_PLATFORMTHEME= LC_ALL=C.UTF-8 \
    "${runner[@]}" "$bindir/trovella" >"$tmp/run.log" 2>&1 &
pid=$!

library="$tmp/data/Trovella/Trovella/Trovella.mdb"
# The program is opened and upgraded once its version row is there.
deadline=$((SECONDS + 30))
until [ -f "$library" ] &&
    [ "$(sqlite3 -batch -readonly -cmd '.timeout 2000' "$library" 'select count(*) from CodeDBVersion' 2>/dev/null)" = 1 ]; do
    kill -0 "$pid" 2>/dev/null || { cat "$tmp/run.log"; fail "the program ended before its library was opened"; }
    [ $SECONDS -lt $deadline ] || { cat "$tmp/run.log"; ls -laR "$tmp/data"; fail "no library opened at $library (the first start makes it only when LoadLastDatabasePath calls DefaultLibrary::createIfMissing)"; }
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null || fail "the program ended at its first start"

q() { sqlite3 -batch -noheader -readonly -cmd '.timeout 2000' "$library" "$1"; }
tables=$(q "select lower(name) from sqlite_master where type = 'table' and name not like 'sqlite_%' order by 1" | tr '\n' ' ')
[ "$tables" = "bookmarks codedbversion codefiles codeitems " ] || fail "tables of the new library: $tables"
[ "$(q 'select count(*) from CodeItems')" = 0 ] || fail "the new library has code items"
[ "$(q 'select count(*) from Bookmarks')" = 0 ] || fail "the new library has bookmarks"
[ "$(q 'select count(*) from CodeFiles')" = 0 ] || fail "the new library has stored files"
[ "$(q 'select Version from CodeDBVersion')" = 2.0.0 ] || fail "version row: $(q 'select Version from CodeDBVersion')"
ls -A "$bindir" >"$tmp/bindir.after"
diff -u "$tmp/bindir.before" "$tmp/bindir.after" || fail "the program wrote beside itself"

kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""
echo "   library made at $library"
echo "package test passed"
