#!/usr/bin/env bash
# Builds the Debian package of a build tree and checks it as Debian's tools do: lintian --pedantic with
# no error or warning, the desktop entry, the AppStream metainfo, the manual page and the hardening of
# the program. Unpacks it and starts the unpacked program from a directory it cannot write: its
# default library must then be made, empty, in the per-user data directory, nothing may be written
# beside the program, and its window's WM_CLASS must be the desktop entry's StartupWMClass. Finally
# installs the package with apt-get, runs `trovella --version` from it and removes it again.
#
# usage: package_deb.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
skip() { echo "skipped: $*"; exit 0; }
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in cpack dpkg-deb dpkg-shlibdeps file sqlite3 readelf lintian appstreamcli desktop-file-validate man; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
done
[ -x "$build/trovella" ] || fail "no program at $build/trovella"
[ -x "$build/trovella-window" ] || fail "no window program at $build/trovella-window"

app_id=org.example.trovella
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/trovella-deb.XXXXXX")
pid=""
installed=""
cleanup()
{
    if [ -n "$installed" ]; then
        apt-get remove -y -qq -o DPkg::Lock::Timeout=300 trovella >/dev/null 2>&1 || true
    fi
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
[ "$(field Version)" = "$version-1" ] || fail "Version: $(field Version)"
[ "$(field Section)" = devel ] || fail "Section: $(field Section)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ "$(field Maintainer)" = "Trovella Tool developers <developers@trovella.example.org>" ] ||
    fail "Maintainer: $(field Maintainer)"
depends=$(field Depends)
echo "   Depends: $depends"
# grep reads all of its input (no -q): a writer ended early by a closed pipe would fail under pipefail.
depends_on() { tr ',|' '\n\n' <<<"$depends" | awk '{print $1}' | grep -xF "$1" >/dev/null; }
# Qt loads its platform plugins at run time, where dpkg-shlibdeps cannot see them.
depends_on qt6-qpa-plugins || fail "Depends has no qt6-qpa-plugins"
# Every library the program links must come from a package it depends on.
for built in "$build/trovella" "$build/trovella-window"; do
    readelf -d "$built" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' >"$tmp/needed"
    [ -s "$tmp/needed" ] || fail "readelf found no NEEDED libraries in $built"
    while read -r soname; do
        # The dynamic loader is listed by its path, not its name ("/lib64/ld-linux-x86-64.so.2 (0x...)").
        # awk reads all of ldd's output: leaving early would end ldd by SIGPIPE and fail the pipeline.
        path=$(ldd "$built" | awk -v n="$soname" '!found && $1 == n { print $3; found = 1 }
            !found && $1 ~ ("/" n "$") { print $1; found = 1 }')
        [ -n "$path" ] || fail "ldd does not resolve $soname"
        owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "$path" 2>/dev/null) ||
            fail "no package owns $path ($soname)"
        pkg=${owner%%:*}
        depends_on "$pkg" || fail "Depends lacks $pkg, which holds $soname"
    done <"$tmp/needed"
done

echo "-- contents"
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./||; s|/$||' | grep -v '^$' | sort >"$tmp/contents"
{
    printf '%s\n' usr usr/bin usr/bin/trovella usr/libexec usr/libexec/trovella-window usr/share usr/share/applications \
        "usr/share/applications/$app_id.desktop" usr/share/metainfo "usr/share/metainfo/$app_id.metainfo.xml" \
        usr/share/doc usr/share/doc/trovella usr/share/doc/trovella/copyright \
        usr/share/doc/trovella/changelog.Debian.gz usr/share/lintian usr/share/lintian/overrides \
        usr/share/lintian/overrides/trovella usr/share/man usr/share/man/man1 usr/share/man/man1/trovella.1.gz \
        usr/share/icons usr/share/icons/hicolor usr/share/mime usr/share/mime/packages \
        "usr/share/mime/packages/$app_id.xml" usr/share/bash-completion usr/share/bash-completion/completions \
        usr/share/bash-completion/completions/trovella
    for size in 16 32 48 64 128 256; do
        printf '%s\n' "usr/share/icons/hicolor/${size}x$size" "usr/share/icons/hicolor/${size}x$size/apps" \
            "usr/share/icons/hicolor/${size}x$size/apps/trovella.png"
    done
} | sort >"$tmp/expected"
diff -u "$tmp/expected" "$tmp/contents" || fail "the package holds other files than the program needs"

echo "-- lintian --pedantic"
# Overrides (O:) are listed with their reasons; errors and warnings fail, info and pedantic tags are
# shown. --fail-on would count the overridden tags too, so the lines decide.
lintian --pedantic --display-info --display-experimental --show-overrides --fail-on none "$deb" \
    >"$tmp/lintian.log" 2>&1 || { cat "$tmp/lintian.log"; fail "lintian"; }
grep -v '^running with root privileges' "$tmp/lintian.log" | sed 's/^/   /' || true
grep -E '^[EW]: ' "$tmp/lintian.log" && fail "lintian reports errors or warnings"
grep -E '^[IPX]: .*hardening-' "$tmp/lintian.log" && fail "lintian finds the program built without hardening"

echo "-- unpack"
root="$tmp/root"
dpkg-deb -x "$deb" "$root"
for size in 16 32 48 64 128 256; do
    png="$root/usr/share/icons/hicolor/${size}x$size/apps/trovella.png"
    file -b "$png" | grep -q "PNG image data, $size x $size" || fail "$png: $(file -b "$png")"
done
desktop="$root/usr/share/applications/$app_id.desktop"
desktop-file-validate "$desktop" || fail "desktop entry"
for line in Type=Application "Name=Trovella Tool" "Exec=trovella %f" Icon=trovella Categories=Development\; \
    Terminal=false StartupWMClass=Trovella "MimeType=application/x-trovella-exchange;" Actions=QuickFind\; \
    "[Desktop Action QuickFind]" "Name=Quick Find" "Exec=trovella --quick"; do
    grep -qxF "$line" "$desktop" || fail "desktop entry lacks '$line'"
done

mime="$root/usr/share/mime/packages/$app_id.xml"
xmllint --noout "$mime" 2>/dev/null || fail "the MIME type's XML"
grep -qF '<mime-type type="application/x-trovella-exchange">' "$mime" || fail "no MIME type for exchange files"
grep -qF '<glob pattern="*.trv"/>' "$mime" || fail "the MIME type does not match *.trv"
bash -n "$root/usr/share/bash-completion/completions/trovella" || fail "the bash completion is no bash"

echo "-- AppStream metainfo"
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
# Without a network the screenshot and home page addresses cannot be fetched; everything else is checked.
appstreamcli validate --pedantic --no-net "$metainfo" || fail "appstreamcli validate --pedantic --no-net"
grep -qF "<id>$app_id</id>" "$metainfo" || fail "the metainfo's id is not $app_id"
grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $app_id.desktop"
for png in $(sed -n 's|.*<image>.*/docs/\([^<]*\)</image>.*|\1|p' "$metainfo"); do
    [ -f "$source_dir/docs/$png" ] || fail "the metainfo shows docs/$png, which is not in docs/"
done

echo "-- manual page"
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/trovella.1.gz" 2>&1 >"$tmp/man.txt") ||
    fail "man cannot format trovella.1"
[ -z "$man_warnings" ] || { echo "$man_warnings"; fail "man --warnings is not quiet"; }
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS"; do
    grep -qx "$section" "$tmp/man.txt" || fail "the manual page has no $section section"
done

echo "-- the programs: stripped and hardened"
# usr/bin/trovella answers find and show itself and starts usr/libexec/trovella-window for the rest.
for name in bin/trovella libexec/trovella-window; do
    program="$root/usr/$name"
    file -b "$program" | grep -q 'ELF.*executable' || fail "usr/$name is no executable"
    file -b "$program" | grep -q 'not stripped' && fail "usr/$name is not stripped"
    # Into a file first: grep -q ends early, and pipefail would take readelf's broken pipe for a failure.
    readelf -W -h -S -l -d --dyn-syms "$program" >"$tmp/readelf.txt"
    grep -qF ' .comment' "$tmp/readelf.txt" && fail "usr/$name keeps its .comment section"
    grep -q 'Type:.*DYN' "$tmp/readelf.txt" || fail "usr/$name is no position-independent executable"
    grep -q GNU_RELRO "$tmp/readelf.txt" || fail "usr/$name has no read-only relocations (relro)"
    grep -Eq '\((BIND_NOW|FLAGS_1)\).*NOW' "$tmp/readelf.txt" || fail "usr/$name is not linked with -z now"
    grep -q __stack_chk_fail "$tmp/readelf.txt" || fail "usr/$name has no stack protector"
    if ldd "$program" | grep -q 'not found'; then
        ldd "$program"
        fail "the unpacked usr/$name misses libraries"
    fi
done
# The lean half loads no toolkit beyond Qt Core: that is what makes find and show quick.
readelf -d "$root/usr/bin/trovella" | grep -E 'NEEDED.*libQt6(Gui|Widgets|Network)' &&
    fail "usr/bin/trovella links more of Qt than Qt Core"

echo "-- first start of the unpacked program from a directory it cannot write"
mkdir -p "$tmp"/{home,config,data,runtime}
chmod 700 "$tmp/runtime"
chmod -R a-w "$root"
bindir="$root/usr/bin"
# Both programs' folders: the window program, started from usr/bin/trovella, lives in usr/libexec.
ls -A "$bindir" "$root/usr/libexec" >"$tmp/bindir.before"

# chmod stops a normal user. Root (as in CI) writes anywhere whatever the modes say, so there the
# directory is made read-only with a read-only bind mount in a private mount namespace, which root
# respects too (EROFS); without the right to mount, the program runs as the unprivileged user nobody.
# readonly_runner DIR: sets runner to the command prefix that starts a program with DIR read-only.
readonly_runner()
{
    runner=()
    [ "$(id -u)" -eq 0 ] || return 0
    if unshare --mount --propagation private true 2>/dev/null; then
        runner=(unshare --mount --propagation private -- sh -c \
            'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" "$1" && shift && exec "$@"' sh "$1")
        echo "   as root, $1 bind-mounted read-only"
    elif command -v setpriv >/dev/null; then
        chmod 755 "$tmp"
        chown -R 65534:65534 "$tmp"/{home,config,data,runtime}
        runner=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
        echo "   as root without mounting, the program runs as nobody"
    else
        skip "running as root with neither a mount namespace nor setpriv: cannot make $1 read-only"
    fi
}
readonly_runner "$root/usr"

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
# The four tables of a library; the search index the program keeps beside them is not counted.
tables=$(q "select lower(name) from sqlite_master where type = 'table' and name not like 'sqlite_%' and name not like 'CodeSearch%' order by 1" | tr '\n' ' ')
[ "$tables" = "bookmarks codedbversion codefiles codeitems " ] || fail "tables of the new library: $tables"
[ "$(q 'select count(*) from CodeItems')" = 0 ] || fail "the new library has code items"
[ "$(q 'select count(*) from Bookmarks')" = 0 ] || fail "the new library has bookmarks"
[ "$(q 'select count(*) from CodeFiles')" = 0 ] || fail "the new library has stored files"
[ "$(q 'select Version from CodeDBVersion')" = 2.0.0 ] || fail "version row: $(q 'select Version from CodeDBVersion')"
ls -A "$bindir" "$root/usr/libexec" >"$tmp/bindir.after"
diff -u "$tmp/bindir.before" "$tmp/bindir.after" || fail "the program wrote beside itself"

kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""
echo "   library made at $library"

echo "-- WM_CLASS of the program's window"
# The desktop matches a window to its entry by StartupWMClass; read the real one from an X server.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xprop >/dev/null; then
    rm -rf "$tmp/runtime"/*
    cat >"$tmp/wmclass.sh" <<'SCRIPT'
out=$1
shift
env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" HOME="$out/home" \
    XDG_CONFIG_HOME="$out/config" XDG_DATA_HOME="$out/data" XDG_RUNTIME_DIR="$out/runtime" \
    QT_QPA_PLATFORMTHEME= LC_ALL=C.UTF-8 "$@" >"$out/x11.log" 2>&1 &
p=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Trovella Tool' | head -n 1)
[ -n "$window" ] && xprop -id "$window" WM_CLASS
kill "$p" 2>/dev/null
wait "$p" 2>/dev/null
exit 0
SCRIPT
    # shellcheck source=e2e_xserver.sh
    . "$source_dir/tests/e2e/e2e_xserver.sh"
    e2e_xserver_start 1024x768x24 || fail "no X server for the window"
    wm_class=$(bash "$tmp/wmclass.sh" "$tmp" "${runner[@]}" "$bindir/trovella")
    e2e_xserver_stop
    [ -n "$wm_class" ] || { cat "$tmp/x11.log"; fail "no window 'Trovella Tool' appeared on the X server"; }
    echo "   $wm_class"
    class=$(sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p' <<<"$wm_class")
    startup=$(sed -n 's/^StartupWMClass=//p' "$desktop")
    [ "$class" = "$startup" ] || fail "the window's class is '$class', the desktop entry's StartupWMClass '$startup'"
else
    echo "   not checked: Xvfb, xdotool or xprop is missing"
fi

echo "-- install with apt-get, trovella --version, remove"
[ "$(id -u)" -eq 0 ] || skip "installing the package needs root (everything before this step passed)"
# Two runs of this test on one machine (two build trees) take turns: the package is one for the machine.
exec 9>/tmp/trovella-package-test.lock
flock 9
if dpkg-query -W -f='${Status}' trovella 2>/dev/null | grep -q 'ok installed'; then
    skip "trovella is installed on this machine already; the test installs and removes only its own"
fi
installed=1
apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 "$deb" >"$tmp/apt.log" 2>&1 ||
    { cat "$tmp/apt.log"; fail "apt-get install $deb"; }
[ "$(dpkg-query -W -f='${Version}' trovella)" = "$version-1" ] || fail "installed version: $(dpkg-query -W -f='${Version}' trovella)"
[ -x /usr/bin/trovella ] || fail "no /usr/bin/trovella after installing"
ls -A /usr/bin >"$tmp/usrbin.before"
# Run as root from /usr/bin, a program that opened its window would keep its library beside itself.
readonly_runner /usr/bin
rc=0
out=$(cd "$tmp/home" && env -i PATH=/usr/bin:/bin HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" \
    XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/runtime" QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 \
    timeout 30 "${runner[@]}" trovella --version 2>"$tmp/version.err") || rc=$?
[ "$rc" -ne 124 ] || { cat "$tmp/version.err"; fail "trovella --version did not end within 30 s: it ignores the option and runs"; }
[ "$rc" -eq 0 ] || { cat "$tmp/version.err"; fail "trovella --version exited with $rc"; }
[ "$out" = "trovella $version" ] || fail "trovella --version printed '$out', not 'trovella $version'"
echo "   $out"
ls -A /usr/bin >"$tmp/usrbin.after"
diff -u "$tmp/usrbin.before" "$tmp/usrbin.after" || fail "trovella --version wrote into /usr/bin"
apt-get remove -y -qq -o DPkg::Lock::Timeout=300 trovella >"$tmp/apt.log" 2>&1 ||
    { cat "$tmp/apt.log"; fail "apt-get remove trovella"; }
installed=""
dpkg-query -W -f='${Status}' trovella 2>/dev/null | grep -q 'ok installed' && fail "trovella is still installed"
[ ! -e /usr/bin/trovella ] || fail "/usr/bin/trovella is left after removing the package"
[ ! -e /usr/libexec/trovella-window ] || fail "/usr/libexec/trovella-window is left after removing the package"
echo "package test passed"
